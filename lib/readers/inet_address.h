#pragma once
// Addresses and dates of Internet message headers, written straight into
// the staging record that the calling parser is filling.
#include <cstdint>
#include <string_view>

#include "lib/files/records.h"

namespace vm {

// Which side of the staged record SplitAddress fills.
enum AddressSide : int { ReceiverSide = 1, SenderSide = 2 };

// Whether SplitAddress decodes the encoded words of the name
// (encoded_words.h) before it is cut to its field.
enum class NameWords { AsWritten, Decoded };

// Splits a header value (left-justified) into an address and a display name
// and stores them in the side's fields: the address lower-cased and cut to
// 60, the name cut to 40. Accepts "Name <addr>", "addr (Name)", "addr Name"
// and "Name addr"; a text without "@" is taken whole as the address. Any
// other side stores nothing.
void SplitAddress(NewHRRecord& r, int side, std::string_view text,
                  NameWords words = NameWords::AsWritten);

// The first address of an address list ("a@x.org, b@y.org",
// `"Name" <a@x.org>, b@y.org`): the text up to the first comma outside
// quotes, angle brackets and parentheses, when an "@" stands before it. A
// comma with no address before it ("Doe, John <j@x.org>") is part of the
// name, and a single address comes back unchanged.
std::string_view FirstAddress(std::string_view list);

// Sets DATE and TIME from the value of a Date: header ("12-JAN-98 10:11",
// "2 Jan 1998 10:11:12", "Mon, 2 Jan 1998 10:11:12 +0100",
// "Monday, January 12, 1998 10:11"); a blank value gives 0 and 0.
void ParseHeaderDate(NewHRRecord& r, std::string_view text);

// Sets DATE and TIME from a short date: layout 1 is a separator line's date
// "MMM dd hh:mm:ss yyyy" (weekday removed), layout 0 a Date: header
// "[Wkd, ]d MMM yy[yy] hh:mm[:ss]".
void ParseShortDate(NewHRRecord& r, std::string_view text, int layout);

// Sets TIME from "hh:mm" or "hh:mm:ss" at the 1-based position of the
// prepared (upper-cased, blank-padded) date text; 0 when it is no time.
void ParseHeaderTime(NewHRRecord& r, std::string_view text, int64_t pos);

}  // namespace vm

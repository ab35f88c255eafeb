#pragma once
// What the two readers of the online service's own message files (the CIM
// message files and the 3.x filing cabinet) share: the clean-up of a mail's
// names and addresses, the text clean-up of a message text, and the staging
// of a mail by the number of its recipients.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/readers/reader_frame.h"
#include "lib/readers/reader_services.h"

namespace vm {

// Longest text the CIM files keep; the filing cabinet keeps kMaxMessageText.
inline constexpr std::size_t kCimMaxText = 63998;

// One recipient of a mail as the file lists it.
struct CisRecipient {
  std::string name;     // up to 40 kept
  std::string address;  // up to 60 kept
  std::string type;     // "TO", "CC" or "BC"
  uint8_t direction = MailReceived;
};

// A mail's person cleaned: a name in double quotes loses them, a name equal
// to the first 40 characters of the address becomes blank, and the address
// goes through CleanAddress.
void cleanCisPerson(std::string& name, std::string& address);

// A forum name without a leading "CIS:" in any case.
std::string withoutCisPrefix(std::string_view forum);

// A subject without a leading "Copy of:" and the blank after it (exact case).
std::string withoutCopyOf(std::string_view subject);

// The message text cleaned as both readers do: a text that begins with "@l"
// loses it and goes through ReflowLF, then ReflowAt when nothing changed;
// any other text through ReflowAt first, then ReflowLF. `mode` is the kind
// of the target database.
void cleanCisText(uint8_t mode, std::string& text);

// How a received mail with several recipients lists them in CCRTemp.
enum class CarbonCopyType : uint8_t {
  EntryType,  // each row with its entry's type (CIM files)
  AlwaysCC,   // every row "CC" and the staged record "TO" (filing cabinet)
};

// Stages a mail whose header is in `m` (number, sender, direction, text
// set) by its recipients: none (received: once, to the mailbox, "NN"; sent:
// not at all), one, or several (received: once to the mailbox plus a
// CCRTemp row per entry; sent: once per entry, each further one numbered by
// the run). Answers the number of records staged.
int stageCisMail(ReaderServices& services, StagedMessage& m,
                 const std::vector<CisRecipient>& recipients, CarbonCopyType ccType);

}  // namespace vm

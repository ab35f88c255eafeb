#pragma once
// The header grammar shared by the text capture, Golden Compass and NavCIS
// Save readers: 1-based column access, the "#:" line, dates and times, the
// subject with its reply number, the section, and the two ways of splitting
// a person into name and address.
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/files/records.h"

namespace vm {

class ReaderServices;

namespace capture {

// Largest forum message number a reader stages (the first one skipped).
inline constexpr uint32_t kNumberLimit = 9000000;
// How far below the message number a reply number may lie.
inline constexpr uint32_t kReplyReach = 30000;

// Character at 1-based column p; a blank past the end.
char at(std::string_view s, std::size_t p);
// Columns from .. to (1-based, inclusive), clipped to the text.
std::string_view cols(std::string_view s, std::size_t from, std::size_t to);
// The text from column p to the end.
std::string_view from(std::string_view s, std::size_t p);
bool startsWith(std::string_view s, std::string_view prefix);
// The value of a text of digits only (at least one, at most nine); -1
// otherwise.
int64_t digitsValue(std::string_view s);
// A trailing "@b" removed.
std::string_view withoutAtB(std::string_view s);

// The forum message number of a "#:" line: columns 4 up to the first blank
// (looked for up to column 15); 0 when missing, not numeric or too large.
// `blank` receives the column of that blank, 0 when the number ends the
// line.
uint32_t forumNumber(std::string_view line, std::size_t& blank);

// A "dd-Mmm-yy" date (nine characters, month in English or German); 0 when
// it is none.
int32_t shortDate(std::string_view nine);
// The date line of TAPCIS 5.x and Golden Compass: a one- or two-digit day
// from column 5, or from column 6 when 5 is blank. `end` is the column of
// its last character (0 when there is no date).
int32_t flexibleDate(std::string_view line, std::size_t& end);
// The time after a flexible date: the first non-blank character within five
// columns from two after the date's end, as h:mm, hh:mm, h:mm:ss or
// hh:mm:ss; 0 when none.
int32_t flexibleTime(std::string_view line, std::size_t dateEnd);
// "hh:mm" or "hh:mm:ss" (a one-digit hour allowed); 0 when it is none.
int32_t clockText(std::string_view text);

// The "Sb:" line of a forum message: a reply number right after "Sb: "
// (after a "#" or at once) that lies at most kReplyReach below the message
// number goes to REFNUMBER and the subject follows it; otherwise the whole
// text from column 5 is the subject. A leading "#" is dropped, and with
// `atCodes` a trailing "@b". Sets REFNUMBER and HEADING.
void subjectAndReply(NewHRRecord& r, std::string_view line, uint32_t number, bool atCodes);

// SECTIONNUMBER and SEC_DESCRIPTION from a section text such as
// "S8/Tech/Programming": a leading "(X) " dropped; of the first 30
// characters, the number between the first character and the first "/",
// and the text after it.
void section(NewHRRecord& r, std::string_view text);

// A forum person ("Name 70123,456 (X)"): the "(X)" dropped, the rest split
// by the run's forum split.
void forumPerson(ReaderServices& s, std::string_view value, char (&address)[60], char (&name)[40]);
// A mail person: a gateway address after the word INTERNET, else the run's
// mail split; a blank name has its address looked at once more.
void mailPerson(ReaderServices& s, std::string_view value, char (&address)[60], char (&name)[40]);

// The text of an "(...)" forum name at the end of a header line, without a
// leading "CIS:"; empty when there is none. `open` receives the column of
// the "(".
std::string parenthesisedForum(std::string_view line, std::size_t& open);

}  // namespace capture
}  // namespace vm

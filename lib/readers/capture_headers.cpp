/*
 * Turns the header lines of a captured message into record fields. Column access that tolerates
 * short lines lies at the bottom, numbers, dates and times are parsed on top of it, and the rest
 * fills subject, section and person fields. No state is kept between calls: results go back as
 * return values, through out parameters or into the record passed in. Two results feed later
 * calls: flexibleTime needs the end column from flexibleDate, and subjectAndReply needs the
 * message number.
 */
#include "lib/readers/capture_headers.h"

#include "lib/files/substring.h"
#include "lib/readers/month_date.h"
#include "lib/readers/reader_services.h"
#include "platform/core/clock.h"
#include "platform/core/text.h"

namespace vm::capture {

char at(std::string_view s, std::size_t p) { return p >= 1 && p <= s.size() ? s[p - 1] : ' '; }

// A start past the end and an empty range both end in `from > to`: on "abc", columns 2 to 9 give
// "bc" and columns 4 to 9 give nothing. The result is a view, so the text behind `s` must outlive
// it.
std::string_view cols(std::string_view s, std::size_t from, std::size_t to) {
  if (from < 1) from = 1;
  if (to > s.size()) to = s.size();
  if (from > to) return {};
  return s.substr(from - 1, to - from + 1);
}

std::string_view from(std::string_view s, std::size_t p) {
  if (p < 1) p = 1;
  return p > s.size() ? std::string_view() : s.substr(p - 1);
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }

int64_t digitsValue(std::string_view s) {
  // Nine digits stay below 1,000,000,000, so a non-negative result fits 32 bits. Blanks are
  // refused like other non-digits, so padded columns must be trimmed first.
  if (s.empty() || s.size() > 9) return -1;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string_view withoutAtB(std::string_view s) {
  s = clip(s);
  if (s.ends_with("@b")) s.remove_suffix(2);
  return s;
}

uint32_t forumNumber(std::string_view line, std::size_t& blank) {
  blank = 0;
  // For "#: 12345 S8/Tech" the digits fill columns 4 to 8 and `blank` becomes 9. A blank already
  // in column 4 leaves no digits, which digitsValue reports as -1 and this function as 0.
  for (std::size_t p = 4; p <= 15 && p <= line.size(); ++p)
    if (line[p - 1] == ' ') {
      blank = p;
      break;
    }
  std::string_view digits = blank ? cols(line, 4, blank - 1) : cols(line, 4, 15);
  int64_t n = digitsValue(digits);
  if (n <= 0 || n >= kNumberLimit) return 0;
  return static_cast<uint32_t>(n);
}

int32_t shortDate(std::string_view nine) {
  int64_t day = digitsValue(trim(cols(nine, 1, 2)));
  int64_t year = digitsValue(cols(nine, 8, 9));
  if (day < 1 || year < 0 || at(nine, 3) != '-' || at(nine, 7) != '-') return 0;
  return MonthDate(day, year, cols(nine, 4, 6));
}

int32_t flexibleDate(std::string_view line, std::size_t& end) {
  end = 0;
  std::size_t start = 0;
  if (at(line, 5) != ' ')
    start = 5;
  else if (at(line, 6) != ' ')
    start = 6;
  if (start == 0) return 0;
  std::string nine;
  // "5-Jan-95" from column 5 has its dash in column 6, so it is padded to "05-Jan-95" and ends in
  // column 12. shortDate can then rely on fixed columns.
  if (at(line, start + 1) == '-') {
    nine = "0" + std::string(cols(line, start, start + 7));
    end = start + 7;
  } else {
    nine = std::string(cols(line, start, start + 8));
    end = start + 8;
  }
  return shortDate(nine);
}

int32_t clockText(std::string_view text) {
  text = trim(text);
  std::size_t c1 = text.find(':');
  if (c1 == std::string_view::npos || c1 == 0 || c1 > 2) return 0;
  int64_t h = digitsValue(text.substr(0, c1));
  std::string_view rest = text.substr(c1 + 1);
  int64_t m = digitsValue(rest.substr(0, 2));
  int64_t sec = 0;
  if (rest.size() > 2) {
    if (rest[2] != ':' || rest.size() != 5) return 0;
    sec = digitsValue(rest.substr(3, 2));
  } else if (rest.size() != 2) {
    return 0;
  }
  if (h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59) return 0;
  return clockValue(static_cast<int>(h), static_cast<int>(m), static_cast<int>(sec));
}

int32_t flexibleTime(std::string_view line, std::size_t dateEnd) {
  if (dateEnd == 0) return 0;
  std::size_t t = 0;
  for (std::size_t p = dateEnd + 2; p < dateEnd + 7; ++p)
    if (at(line, p) != ' ') {
      t = p;
      break;
    }
  if (t == 0) return 0;
  // The length is found by the first blank after the time, and at() gives a blank past the end of
  // the line too. "10:15:30" has none 4, 5 or 7 columns on but one 8 on, so its length is 8.
  std::size_t len = at(line, t + 4) == ' '   ? 4
                    : at(line, t + 5) == ' ' ? 5
                    : at(line, t + 7) == ' ' ? 7
                    : at(line, t + 8) == ' ' ? 8
                                             : 0;
  if (len == 0) return 0;
  return clockText(cols(line, t, t + len - 1));
}

void subjectAndReply(NewHRRecord& r, std::string_view line, uint32_t number, bool atCodes) {
  std::size_t start = at(line, 5) == '#' ? 6 : (at(line, 5) >= '0' && at(line, 5) <= '9') ? 5 : 0;
  std::string_view subject = from(line, 5);
  r.REFNUMBER = 0;
  if (start != 0) {
    // A reply number has at most as many digits as the message number, which bounds the search.
    // With number 12345, "Sb: #12300-Hello" gives start 6 and end 11, so REFNUMBER is 12300 and
    // the subject "Hello".
    std::size_t width = std::to_string(number).size();
    std::size_t end = 0;
    for (std::size_t p = start; p <= start + width; ++p)
      if (at(line, p) == ' ' || at(line, p) == '-') {
        // A blank past the end of the line ends nothing.
        if (p <= line.size()) end = p;
        break;
      }
    if (end > start) {
      int64_t ref = digitsValue(cols(line, start, end - 1));
      // A title such as "1995 plans" in message 500000 lies 498005 away, beyond kReplyReach, and
      // stays whole.
      if (ref > 0 && ref <= number && number - ref <= kReplyReach) {
        r.REFNUMBER = static_cast<uint32_t>(ref);
        subject = from(line, end + 1);
      }
    }
  }
  if (subject.starts_with('#')) subject.remove_prefix(1);
  if (atCodes) subject = withoutAtB(subject);
  setField(r.HEADING, clip(subject));
}

void section(NewHRRecord& r, std::string_view text) {
  if (text.size() >= 4 && text[0] == '(' && text[2] == ')' && text[3] == ' ') text.remove_prefix(4);
  text = cols(text, 1, 30);
  std::size_t slash = text.find('/');
  r.SECTIONNUMBER = 0;
  if (slash == std::string_view::npos) {
    setField(r.SEC_DESCRIPTION, text);
    return;
  }
  if (slash >= 2) {
    // "S8/Tech/Programming" has its slash at index 2, so "8" is the section number and
    // "Tech/Programming" the description. A value above 255 does not fit the field, which then
    // stays 0.
    int64_t n = digitsValue(trim(text.substr(1, slash - 1)));
    if (n > 0 && n <= 255) r.SECTIONNUMBER = static_cast<uint8_t>(n);
  }
  setField(r.SEC_DESCRIPTION, text.substr(slash + 1));
}

namespace {

template <std::size_t A, std::size_t N>
void putPerson(char (&address)[A], char (&name)[N], std::string_view a, std::string_view n) {
  setField(address, a);
  setField(name, n);
}

// The gateway form: "Name INTERNET:address". False when the word is absent.
bool internetPerson(std::string_view value, std::string& address, std::string& name) {
  int c = AISINB(value, "INTERNET", true);
  if (c <= 0) return false;
  std::string_view rest = from(value, static_cast<std::size_t>(c) + 8);
  if (rest.starts_with(':')) rest.remove_prefix(1);
  address = std::string(trim(rest));
  std::string_view n = cols(value, 1, static_cast<std::size_t>(c) - 1);
  while (!n.empty() &&
         (n.back() == '>' || n.back() == ' ' || static_cast<unsigned char>(n.back()) == 0xB3))
    n.remove_suffix(1);
  n = trim(n);
  if (n.size() >= 2 && n.front() == '"' && n.back() == '"') n = n.substr(1, n.size() - 2);
  name = std::string(n);
  return true;
}

}  // namespace

void forumPerson(ReaderServices& s, std::string_view value, char (&address)[60], char (&name)[40]) {
  value = clip(value);
  if (value.ends_with("(X)")) value.remove_suffix(3);
  // "To: ALL," (a receiver list's comma with nothing after it).
  if (clip(value).ends_with(',')) value = clip(clip(value).substr(0, clip(value).size() - 1));
  std::string a, n;
  s.FindCISAdress(1, a, sizeof address, n, sizeof name, std::string(value));
  putPerson(address, name, a, n);
}

void mailPerson(ReaderServices& s, std::string_view value, char (&address)[60], char (&name)[40]) {
  std::string a, n;
  if (!internetPerson(value, a, n))
    s.FindCISAdress(2, a, sizeof address, n, sizeof name, std::string(clip(value)));
  if (trim(n).empty()) {
    // Separate strings are needed because internetPerson reads through a view of `a`: writing the
    // address into `a` would change the text before the name is cut from it.
    std::string a2, n2;
    if (internetPerson(a, a2, n2)) {
      a = a2;
      n = n2;
    }
  }
  putPerson(address, name, a, n);
}

std::string parenthesisedForum(std::string_view line, std::size_t& open) {
  open = 0;
  std::size_t p = line.rfind('(');
  if (p == std::string_view::npos) return {};
  std::size_t q = line.find(')', p + 1);
  if (q == std::string_view::npos) return {};
  open = p + 1;
  std::string_view name = trim(line.substr(p + 1, q - p - 1));
  if (name.size() >= 4 && equalNoCase(name.substr(0, 4), "CIS:")) name.remove_prefix(4);
  return std::string(trim(name));
}

}  // namespace vm::capture

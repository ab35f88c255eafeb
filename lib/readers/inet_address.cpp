/*
 * Turns address and date values of message headers into fields of the staging record. FirstAddress
 * only narrows a list to a view of its first entry, which the caller can then pass to
 * SplitAddress; that cuts the text into address and name and stores both. The date parsers first
 * bring their text into the fixed, 1-based columns of DateText, pick day, month and year out by
 * position, and hand the same prepared text with a time position to ParseHeaderTime. The code here
 * keeps nothing between calls.
 */
#include "lib/readers/inet_address.h"

#include <algorithm>
#include <string>

#include "lib/readers/encoded_words.h"
#include "lib/readers/month_date.h"
#include "platform/core/clock.h"
#include "platform/core/text.h"

namespace vm {

namespace {

// Removes one pair of enclosing characters from a name of 3 or more.
std::string_view unwrap(std::string_view name, char open, char close) {
  std::string_view c = clip(name);
  // The minimum of three characters leaves a bare pair such as () untouched, so unwrapping cannot
  // turn a name into an empty one.
  if (c.size() >= 3 && c.front() == open && c.back() == close) return c.substr(1, c.size() - 2);
  return name;
}

// Stores address and name in the chosen side's fields.
void storeSide(NewHRRecord& r, int side, std::string_view address, std::string_view name) {
  std::string a = lower(address);
  if (side == ReceiverSide) {
    setField(r.R_CISADRESS, a);
    setField(r.R_NAME, name);
  } else if (side == SenderSide) {
    setField(r.S_CISADRESS, a);
    setField(r.S_NAME, name);
  }
}

}  // namespace

// The forms are tried in the order: angle brackets, a blank after the "@",
// a blank before it.
void SplitAddress(NewHRRecord& r, int side, std::string_view text, NameWords words) {
  text = clip(text);
  std::size_t at = text.find('@');
  if (at == std::string_view::npos || text.empty()) {
    storeSide(r, side, text, {});
    return;
  }
  std::string_view address = text, name;
  if (text.back() == '>') {
    // A closing bracket without an opening one leaves the whole text as the address and the name
    // empty.
    std::size_t k = text.rfind('<', text.size() - 1);
    if (k != std::string_view::npos) {
      address = text.substr(k + 1, text.size() - k - 2);
      name = text.substr(0, k);
    }
  } else if (std::size_t k = text.find(' ', at); k != std::string_view::npos) {
    address = text.substr(0, k);
    name = text.substr(k + 1);
  } else if (std::size_t b = text.rfind(' ', at); b != std::string_view::npos) {
    address = text.substr(b + 1);
    name = text.substr(0, b);
  }
  name = trim(name);
  std::string_view unquoted = unwrap(name, '"', '"');
  // A quoted name's quoted pairs ("O\"Brien", "a\\b") stand for their
  // second character.
  std::string plain;
  // The sizes differ only when a pair of quotes was removed, because the name is already trimmed;
  // backslashes in an unquoted name therefore stay as written.
  if (unquoted.size() != name.size()) {
    for (std::size_t i = 0; i < unquoted.size(); ++i) {
      if (unquoted[i] == '\\' && i + 1 < unquoted.size()) ++i;
      plain.push_back(unquoted[i]);
    }
    // The name now views plain, which is declared outside this block so that it lives until the
    // name is stored.
    name = plain;
  } else {
    name = unwrap(name, '(', ')');
  }
  // Decoding comes after the split, so an "@", a blank or a bracket hidden in an encoded word
  // cannot move the border between address and name.
  if (words == NameWords::Decoded && name.find("=?") != std::string_view::npos) {
    std::string decoded = DecodeEncodedWords(name);
    storeSide(r, side, address, decoded);
    return;
  }
  storeSide(r, side, address, name);
}

// The result is a view into the caller's text, which must outlive it. An unclosed quote, bracket
// or parenthesis hides the commas after it, and the list then comes back whole.
std::string_view FirstAddress(std::string_view list) {
  bool quoted = false;
  int angle = 0, paren = 0;
  bool at = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    char c = list[i];
    if (quoted) {
      if (c == '\\' && i + 1 < list.size())
        ++i;
      else if (c == '"')
        quoted = false;
      continue;
    }
    switch (c) {
      case '"':
        quoted = true;
        break;
      case '<':
        ++angle;
        break;
      case '>':
        if (angle > 0) --angle;
        break;
      case '(':
        ++paren;
        break;
      case ')':
        if (paren > 0) --paren;
        break;
      case '@':
        at = true;
        break;
      case ',':
        if (angle == 0 && paren == 0 && at) return clip(list.substr(0, i));
        break;
      default:
        break;
    }
  }
  return list;
}

namespace {

// A date text as the parsers read it: upper case, blank-padded to 100, with
// 1-based access that yields a blank beyond its end.
struct DateText {
  // Holds exactly 100 characters once built, which at() and sub() rely on; length leaves out the
  // blank padding.
  std::string d;
  int64_t length = 0;
  explicit DateText(std::string_view text) {
    std::string_view t = text;
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= 32) t.remove_prefix(1);
    d = upper(t.substr(0, std::min<std::size_t>(t.size(), 100)));
    length = static_cast<int64_t>(clip(d).size());
    d.resize(100, ' ');
  }
  char at(int64_t k) const { return k >= 1 && k <= 100 ? d[static_cast<std::size_t>(k - 1)] : ' '; }
  std::string_view sub(int64_t from, int64_t count) const {
    if (from < 1 || from > 100 || count <= 0) return {};
    return std::string_view(d).substr(
        static_cast<std::size_t>(from - 1),
        static_cast<std::size_t>(std::min<int64_t>(count, 101 - from)));
  }
};

// The number written in a field; 0 when it holds no digit.
int64_t number(std::string_view s) {
  s = trim(s);
  int64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    // Stops long digit runs early, so n stays far below overflow.
    if (n > 100000) break;
  }
  return n;
}

// Index (1-based) of the next blank at or after pos, or length + 1.
int64_t nextBlank(const DateText& t, int64_t pos) {
  while (pos <= t.length && t.at(pos) != ' ') ++pos;
  return pos;
}

// Layout C: a weekday first. Sets day, month, year and the time position.
void weekdayLayout(const DateText& t, int64_t& day, std::string& month, int64_t& year,
                   int64_t& timePos) {
  std::size_t comma = t.d.substr(0, static_cast<std::size_t>(t.length)).find(',');
  int64_t pos = comma == std::string::npos ? 1 : static_cast<int64_t>(comma) + 1;
  // A comma in column 4 means a three-letter weekday. "MON, 2 JAN 1998 10:11:12" gives day 2 from
  // column 6, month JAN from column 8, year 1998 from column 12 and time position 17.
  if (pos == 4) {
    pos = 5;
    SkipBlanks(pos, t.length, t.d);
    if (t.at(pos + 1) == ' ') {
      day = number(t.sub(pos, 1));
      pos += 1;
    } else {
      day = number(t.sub(pos, 2));
      pos += 2;
    }
    SkipBlanks(pos, t.length, t.d);
    month = std::string(t.sub(pos, 3));
    pos += 3;
  } else {
    // Here the month comes before the day. "MONDAY, JANUARY 12, 1998 10:11" has commas in columns
    // 7 and 19: the month is read from column 9, the day from the two columns before the second
    // comma, the year from column 21, and the time position is 26.
    if (comma != std::string::npos) ++pos;
    SkipBlanks(pos, t.length, t.d);
    month = std::string(t.sub(pos, 3));
    pos += 3;
    std::size_t next = t.d.find(',', static_cast<std::size_t>(pos - 1));
    if (next != std::string::npos && static_cast<int64_t>(next) < t.length) {
      int64_t k = static_cast<int64_t>(next) + 1;
      day = number(t.sub(k - 2, 2));
      pos = k + 1;
    }
  }
  SkipBlanks(pos, t.length, t.d);
  int64_t end = nextBlank(t, pos);
  year = number(t.sub(pos, end - pos));
  timePos = end;
  SkipBlanks(timePos, t.length, t.d);
}

}  // namespace

// hh:mm becomes hh:mm:00; the fields are read by the colons.
void ParseHeaderTime(NewHRRecord& r, std::string_view text, int64_t pos) {
  std::string d(text.substr(0, std::min<std::size_t>(text.size(), 100)));
  // Ten blanks beyond the last permitted position keep the look-ahead and the eight-character
  // field inside the string.
  d.resize(110, ' ');
  r.TIME = 0;
  if (pos < 1 || pos > 100) return;
  std::size_t from = static_cast<std::size_t>(pos - 1);
  std::string_view s = std::string_view(d).substr(from, d[from + 5] == ' ' ? 5 : 8);
  int fields[3] = {0, 0, 0};
  int n = 0;
  bool digits = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      fields[n] = fields[n] * 10 + (c - '0');
      digits = true;
    } else if (c == ':' && n < 2) {
      ++n;
    } else {
      break;
    }
  }
  // A field out of range, as in "24:00", rejects the whole time and leaves TIME at 0.
  if (!digits || fields[0] > 23 || fields[1] > 59 || fields[2] > 59) return;
  r.TIME = clockValue(fields[0], fields[1], fields[2]);
}

// The layout is chosen by two equal separators, both "-" or both blank, around a three-letter
// month: columns 3 and 7 for a two-digit day, 2 and 6 for a one-digit day. Anything else is read
// as starting with a weekday.
void ParseHeaderDate(NewHRRecord& r, std::string_view text) {
  r.DATE = 0;
  r.TIME = 0;
  if (trim(text).empty()) return;
  DateText t(text);
  int64_t day = 0, year = 0, timePos = 0;
  std::string month;
  auto sepPair = [&](int64_t a, int64_t b) {
    return (t.at(a) == '-' && t.at(b) == '-') || (t.at(a) == ' ' && t.at(b) == ' ');
  };
  if (sepPair(3, 7)) {
    day = number(t.sub(1, 2));
    month = std::string(t.sub(4, 3));
    // In "12-JAN-98 10:11" column 10 is blank, so the year is 98 and the time starts at 11; in
    // "12-JAN-1998 10:11" it holds a digit, and the time starts at 13.
    bool twoDigits = t.at(10) == ' ';
    year = number(twoDigits ? t.sub(8, 2) : t.sub(8, 4));
    timePos = twoDigits ? 11 : 13;
  } else if (sepPair(2, 6)) {
    day = number(t.sub(1, 1));
    month = std::string(t.sub(3, 3));
    bool twoDigits = t.at(9) == ' ';
    year = number(twoDigits ? t.sub(7, 2) : t.sub(7, 4));
    timePos = twoDigits ? 10 : 12;
  } else {
    weekdayLayout(t, day, month, year, timePos);
  }
  // The position counts columns of the prepared text, so t.d must be passed here and not the raw
  // text, which may have leading blanks.
  ParseHeaderTime(r, t.d, timePos);
  r.DATE = MonthDate(day, year, month);
}

void ParseShortDate(NewHRRecord& r, std::string_view text, int layout) {
  r.DATE = 0;
  r.TIME = 0;
  if (trim(text).empty()) return;
  DateText t(text);
  int64_t day = 0, year = 0;
  std::string month;
  if (layout == 1) {
    month = std::string(t.sub(1, 3));
    day = number(t.sub(5, 2));
    ParseHeaderTime(r, t.d, 8);
    year = number(t.sub(17, 4));
  } else {
    std::string d = t.d;
    if (t.at(4) == ',') d = d.substr(5);
    // Padding a one-digit day lets one set of columns serve both: "MON, 2 JAN 98 10:11" becomes
    // "02 JAN 98 10:11", with the month at 4, the year at 8 and the time at 11.
    if (d.size() > 1 && d[1] == ' ') d = "0" + d;
    d.resize(100, ' ');
    DateText u("");
    u.d = d;
    u.length = static_cast<int64_t>(clip(d).size());
    bool twoDigits = u.at(10) == ' ';
    year = number(twoDigits ? u.sub(8, 2) : u.sub(8, 4));
    day = number(u.sub(1, 2));
    month = std::string(u.sub(4, 3));
    ParseHeaderTime(r, u.d, twoDigits ? 11 : 13);
  }
  r.DATE = MonthDate(day, year, month);
}

}  // namespace vm

/*
 * Turns the parts of a header date into a day number. MonthDate looks up the month name, widens a
 * short year and only then checks the day, because the length of February depends on the full
 * year. Zero is the failure value of both lookups. SkipBlanks stands apart and moves a 1-based
 * position through a line.
 */
#include "lib/readers/month_date.h"

#include "platform/core/clock.h"
#include "platform/core/text.h"

namespace vm {

// Skips characters with codes up to 32.
void SkipBlanks(int64_t& pos, int64_t length, std::string_view text) {
  if (pos < 1 || pos >= length) return;
  int64_t limit =
      length < static_cast<int64_t>(text.size()) ? length : static_cast<int64_t>(text.size());
  for (int64_t i = pos; i <= limit; ++i) {
    // Without the unsigned cast, characters from 0x80 up would be negative where char is signed
    // and pass for blanks.
    if (static_cast<unsigned char>(text[static_cast<std::size_t>(i - 1)]) > 32) {
      pos = i;
      return;
    }
  }
}

// The names as the table lists them; case as written.
int monthNumber(std::string_view name) {
  static const char* const kNames[12][4] = {
      {"JAN", "Jan", nullptr, nullptr},   {"FEB", "Feb", nullptr, nullptr},
      {"MAR", "Mar", "M\xC4R", "M\xE4r"}, {"APR", "Apr", nullptr, nullptr},
      {"MAY", "May", "MAI", "Mai"},       {"JUN", "Jun", nullptr, nullptr},
      {"JUL", "Jul", nullptr, nullptr},   {"AUG", "Aug", nullptr, nullptr},
      {"SEP", "Sep", nullptr, nullptr},   {"OCT", "Oct", "OKT", "Okt"},
      {"NOV", "Nov", nullptr, nullptr},   {"DEC", "Dec", "DEZ", "Dez"}};
  std::string_view clipped = clip(name);
  for (int m = 0; m < 12; ++m)
    for (const char* n : kNames[m])
      if (n && clipped == n) return m + 1;
  return 0;
}

namespace {
// Days in a month of the Gregorian calendar.
int daysInMonth(int64_t year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // So 2000 is a leap year and 1900 is not.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}
}  // namespace

// Two-digit years come from headers such as 12-JAN-98.
int32_t MonthDate(int64_t day, int64_t year, std::string_view monthName) {
  int month = monthNumber(monthName);
  if (month == 0) return 0;
  // 79 becomes 2079, 80 becomes 1980 and 98 becomes 1998.
  if (year >= 0 && year < 100) year += year < 80 ? 2000 : 1900;
  if (year < 1801 || year > 9999) return 0;
  if (day < 1 || day > daysInMonth(year, month)) return 0;
  return dayNumber(static_cast<int>(year), month, static_cast<int>(day));
}

}  // namespace vm

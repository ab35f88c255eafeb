/*
 * Converts between calendar dates, day numbers and clock values, and turns the latter two into
 * text. Dates pass through a count of days from 1970-01-01, which kEpoch shifts to the runtime's
 * own numbering. Today and now come from the installed source where it supplies them, otherwise
 * from the system clock in local time; one mutex guards that source.
 */
#include "platform/core/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace vm {
namespace {

// Days from 1970-01-01 to a civil date (Howard Hinnant's algorithm).
int64_t daysFromCivil(int y, unsigned m, unsigned d) {
  // January and February count as the end of the year before, so that the leap day comes last in
  // its year.
  y -= m <= 2;
  // Integer division truncates towards zero, so a negative year is shifted first to round down: -1
  // gives era -1.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

CivilDate civilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing: day 1460, a 29 February, gives 1459 / 365 = 3, not 4.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp + (mp < 10 ? 3 : -9);
  return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

const int64_t kEpoch = daysFromCivil(1801, 1, 1) - 4;  // day number 0

std::mutex g_mutex;
ClockSource g_source;

}  // namespace

int32_t dayNumber(int year, int month, int day) {
  // Accepted dates start at day number 4, so 0 is free to mean no date.
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1801 || year > 9999) return 0;
  return static_cast<int32_t>(daysFromCivil(year, month, day) - kEpoch);
}

CivilDate civilDate(int32_t n) {
  if (n <= 0) return {};
  return civilFromDays(n + kEpoch);
}

// The second remainder brings negative numbers into range: -1 gives 6.
int dayOfWeek(int32_t n) { return static_cast<int>(((n % 7) + 7) % 7); }

int32_t clockValue(int hour, int minute, int second, int hundredths) {
  // The 1 added keeps midnight apart from 0, which means no time; 23:59:59.99 gives 8640000.
  return ((hour * 60 + minute) * 60 + second) * 100 + hundredths + 1;
}

void setClockSource(ClockSource source) {
  std::lock_guard lock(g_mutex);
  g_source = std::move(source);
}

int32_t today() {
  {
    std::lock_guard lock(g_mutex);
    // Called with the lock held, so a source must not itself call today(), clockNow() or
    // setClockSource().
    if (g_source.today) return g_source.today();
  }
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return dayNumber(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

int32_t clockNow() {
  {
    std::lock_guard lock(g_mutex);
    if (g_source.clock) return g_source.clock();
  }
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return clockValue(tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms / 10));
}

std::string formatDate(int32_t day, const std::string& picture) {
  if (day <= 0) return "";
  CivilDate c = civilDate(day);
  char buf[32];
  if (picture == "@D2-")
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", c.month, c.day, c.year);
  else if (picture == "@D6-")
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", c.day, c.month, c.year);
  else if (picture == "@D10-")
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
  else  // @D17 and anything else: the system's short date
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
  return buf;
}

std::string formatTime(int32_t clock, const std::string& picture) {
  if (clock <= 0) return "";
  // Takes off the added 1 and leaves whole seconds: 4680001 gives 46800, which @T3 shows as
  // 1:00PM.
  int32_t h = (clock - 1) / 100;
  int hour = h / 3600, minute = (h / 60) % 60;
  char buf[32];
  if (picture == "@T3") {
    int h12 = hour % 12 == 0 ? 12 : hour % 12;
    std::snprintf(buf, sizeof buf, "%d:%02d%s", h12, minute, hour < 12 ? "AM" : "PM");
  } else {
    std::snprintf(buf, sizeof buf, "%02d:%02d", hour, minute);
  }
  return buf;
}

}  // namespace vm

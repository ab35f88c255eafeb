#pragma once
// The runtime's dates and times: a date is a day number (day 4 is
// 1 January 1801) and a time a clock value, hundredths of a second since
// midnight plus 1 (0 means no time). Today and now are injectable.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/export.h"

namespace vm {

struct CivilDate {
  int year = 0, month = 0, day = 0;
};

VM_API int32_t dayNumber(int year, int month, int day);  // 0 when out of range
VM_API CivilDate civilDate(int32_t dayNumber);
int dayOfWeek(int32_t dayNumber);  // 0 Sunday .. 6 Saturday
VM_API int32_t clockValue(int hour, int minute, int second, int hundredths = 0);

// Today's day number and the current clock value, from the installed source.
VM_API int32_t today();
VM_API int32_t clockNow();

struct ClockSource {
  std::function<int32_t()> today;
  std::function<int32_t()> clock;
};
// Replaces the system clock (tests); an empty source restores it.
VM_API void setClockSource(ClockSource source);

// "mm-dd-yyyy" style pictures of the settings: @D2-, @D6-, @D10-, @D17, @T1, @T3, @T7.
VM_API std::string formatDate(int32_t day, const std::string& picture);
VM_API std::string formatTime(int32_t clock, const std::string& picture);

}  // namespace vm

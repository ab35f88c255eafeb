// The stopwatch of 20 slots and the scale of progress bars.
#include <array>
#include <cmath>
#include <limits>

#include "lib/files/services.h"
#include "platform/core/clock.h"

namespace vm {
namespace {

constexpr int kSlots = 20;
constexpr int64_t kDayHundredths = 8640000;

// One slot: start and stop, each a clock value and a day number.
struct StopwatchSlot {
  int32_t startClock = 0, startDate = 0;
  int32_t stopClock = 0, stopDate = 0;
};

std::array<StopwatchSlot, kSlots> g_slots;

// Whole seconds from the slot's start to its stop; the days between add a
// full day of hundredths each.
int32_t elapsedSeconds(const StopwatchSlot& s) {
  int64_t hundredths =
      int64_t(s.stopClock) - s.startClock + (int64_t(s.stopDate) - s.startDate) * kDayHundredths;
  return static_cast<int32_t>(hundredths / 100);
}

}  // namespace

// Action 0 clears, 1 starts, 2 stops and measures.
int32_t StartStop(int action, int slot) {
  if (action == 0) {
    g_slots.fill(StopwatchSlot{});
    return 0;
  }
  if (slot < 1 || slot > kSlots) return 0;
  StopwatchSlot& s = g_slots[slot - 1];
  if (action == 1) {
    s.startClock = clockNow();
    s.startDate = today();
    return 0;
  }
  if (action == 2) {
    s.stopClock = clockNow();
    s.stopDate = today();
    return elapsedSeconds(s);
  }
  return 0;
}

// The smallest divisor that brings the value within 32767.
void CalcMax(int32_t& count, int16_t& maximum, double value) {
  constexpr double kLimit = 32767.0;
  if (!(value > kLimit)) {  // also NaN and negative values
    count = 1;
    maximum = static_cast<int16_t>(std::isnan(value) ? 0 : std::max(value, -32768.0));
    return;
  }
  double n = std::ceil(value / kLimit);
  while (n > 1 && value / (n - 1) <= kLimit) --n;  // rounding of the division
  while (value / n > kLimit) ++n;
  if (n > std::numeric_limits<int32_t>::max()) n = std::numeric_limits<int32_t>::max();
  count = static_cast<int32_t>(n);
  maximum = static_cast<int16_t>(std::min(std::trunc(value / n), kLimit));
}

}  // namespace vm

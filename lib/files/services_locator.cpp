// The type-ahead locator of the lists: keys typed in quick succession build
// up a prefix that the list with the focus is located at.
#include <string>

#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "platform/core/clock.h"

namespace vm {
namespace {

constexpr std::size_t kBufferSize = 10;
constexpr int32_t kDefaultDelay = 15;  // tenths of a second
constexpr int32_t kMaxDelay = 35;

// The locator state, process-wide: it serves the list with the focus.
struct LocatorState {
  std::string buffer;
  int32_t lastClock = 0;
  int32_t delay = 0;
};

LocatorState g_locator;

// The character a key stands for; 0 when the key is not taken.
char keyCharacter(int keyCode) {
  if (keyCode >= 96 && keyCode <= 105) keyCode -= 48;  // keypad digits
  if (keyCode == 32) return ' ';
  if ((keyCode >= 48 && keyCode <= 90) || (keyCode >= 304 && keyCode <= 346))
    return static_cast<char>(keyCode & 0xFF);
  return 0;
}

// The reset delay of general setting 3.
int32_t delaySetting() {
  int32_t value = 0;
  std::string text;
  if (!Konfig(3, 3, value, text) || value <= 0) return kDefaultDelay;
  return value;
}

}  // namespace

// Takes the key into the buffer and hands the buffer to the caller.
bool IncrementStep(int keyCode, std::string& locator, std::size_t size) {
  char c = keyCharacter(keyCode);
  if (c == 0) return false;
  LocatorState& s = g_locator;
  if (s.delay > kMaxDelay) s.delay = kDefaultDelay;
  int32_t now = clockNow();
  int32_t since = now - s.lastClock;
  if (!s.buffer.empty() && since >= 0 && since <= s.delay * 10) {
    if (s.buffer.size() < kBufferSize) s.buffer.push_back(c);
  } else {
    s.buffer.assign(1, c);
    s.delay = delaySetting();
  }
  locator = s.buffer.substr(0, size);
  s.lastClock = now;
  return true;
}

// The typed keys forgotten (tests).
void resetLocator() { g_locator = LocatorState{}; }

}  // namespace vm

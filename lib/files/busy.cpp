#include "lib/files/busy.h"

#include <utility>

namespace vm {
namespace {

// Every window runs on the GUI thread: a plain counter is enough.
long g_busyCount = 0;
std::function<int(int)> g_handler;
CleanUpHandler g_cleanUp;

}  // namespace

// Actions 12 to 14 on the busy count; the rest to the task runner.
int NextTask(int action) {
  switch (action) {
    case BusyRaise:
      ++g_busyCount;
      return 0;
    case BusyTest:
      return g_busyCount != 0 ? 1 : 0;
    case BusyLower:
      if (--g_busyCount <= 0) g_busyCount = 0;
      return 0;
    default:
      return g_handler ? g_handler(action) : 0;
  }
}

// Plugs in the task runner's actions.
std::function<int(int)> setNextTaskHandler(std::function<int(int)> handler) {
  return std::exchange(g_handler, std::move(handler));
}

void CleanUp(int action, int32_t seconds, int result, int stepKind, uint32_t forum) {
  if (g_cleanUp) g_cleanUp(action, seconds, result, stepKind, forum);
}

CleanUpHandler setCleanUpHandler(CleanUpHandler handler) {
  return std::exchange(g_cleanUp, std::move(handler));
}

// The count as it stands.
long busyCount() { return g_busyCount; }

// The count as at process start.
void resetBusyCount() { g_busyCount = 0; }

}  // namespace vm

namespace vm {

void BusyHold::raise() {
  if (held_) return;
  NextTask(BusyRaise);
  held_ = true;
}

void BusyHold::release() {
  if (!held_) return;
  held_ = false;
  NextTask(BusyLower);
}

}  // namespace vm

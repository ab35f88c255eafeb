#pragma once
// The busy count: windows whose work a scheduled task must not disturb raise
// it while they are open and lower it when they close; the task check and
// the task start window test it. The count belongs to the task runner's
// service procedure NextTask, whose other actions the runner plugs in.
#include <cstdint>
#include <functional>

#include "platform/core/export.h"

namespace vm {

enum BusyAction : int {
  BusyRaise = 12,  // count + 1, result 0
  BusyTest = 13,   // result 1 when the count is not 0, else 0
  BusyLower = 14,  // count - 1, never below 0; result 0
};

// The task runner's action that fetches the batch image of the running task.
constexpr int TaskBatchImage = 18;

// The task runner's service procedure. Actions 12, 13 and 14 work the busy
// count; any other action goes to the handler the task runner installed
// (result 0 when there is none).
VM_API int NextTask(int action);

// Installs the task runner's handler of the other actions; returns the
// previous one.
std::function<int(int)> setNextTaskHandler(std::function<int(int)> handler);

// The task runner's CleanUp, action 4: the result of one clean-up step of
// an unattended run (the step's seconds, result 1 done or 2 not, the step
// kind, the database). The task runner installs the handler; until then a
// test installs a recording double, and with none installed nothing is sent.
using CleanUpHandler =
    std::function<void(int action, int32_t seconds, int result, int stepKind, uint32_t forum)>;
VM_API void CleanUp(int action, int32_t seconds, int result, int stepKind, uint32_t forum);
// Installs the handler of CleanUp; returns the previous one.
VM_API CleanUpHandler setCleanUpHandler(CleanUpHandler handler);

// The count as it stands (tests and diagnostics).
VM_API long busyCount();

// Sets the count back to 0, as at process start (tests).
VM_API void resetBusyCount();

// One window's hold on the busy count: raised once when its work starts,
// released once, and only when it was raised, so that a window closed
// before its work started never drops a hold that another window keeps.
class VM_API BusyHold {
 public:
  BusyHold() = default;
  BusyHold(const BusyHold&) = delete;
  BusyHold& operator=(const BusyHold&) = delete;
  ~BusyHold() { release(); }
  void raise();
  void release();
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

}  // namespace vm

#pragma once
// The task start window's logic: the 60-second countdown, the processing
// options and what OK, Abort and the end of the countdown do. The window
// (lib/import/ui) shows it and feeds it the timer.
#include <cstdint>
#include <string>

#include "lib/files/records.h"
#include "platform/core/export.h"

namespace vm {

// The event to the main window when the start window closes without
// starting the task.
constexpr int EventTaskNotStarted = 1331;

enum TaskOption : int {
  OptionRunNow = 0,
  OptionPostpone = 1,
  OptionSkip = 2,
  OptionDeactivateTask = 3,
  OptionDeactivateAll = 4
};

class VM_API StartTaskModel {
 public:
  // Opening: the due task is looked for; false when there is none (the
  // window closes at once with answer 2).
  bool open();
  // A timer event at the clock; true when the window must close.
  bool tick();
  void choose(int option);
  void setHours(int hours);
  // OK; true when the window closes (the task may still start on the next
  // tick when the answer is 1).
  bool ok();
  void abort();
  // The window closes: Mem.DoTask and the event of answer 2.
  void closed();

  const std::string& title() const { return title_; }
  int answer() const { return answer_; }
  int state() const { return state_; }
  int option() const { return option_; }
  int hours() const { return hours_; }
  const TasksRecord& task() const { return task_; }
  // The one row: the next date and time shown.
  int32_t shownDate() const { return shownDate_; }
  int32_t shownTime() const { return shownTime_; }
  // The box of a Run now refused while the busy count is held.
  static constexpr const char* BusyTitle = " Task Start Error ";
  static constexpr const char* BusyText = "Another Task is already active!";

 private:
  void startUp();
  void postponeTitle();
  int32_t elapsed() const;

  TasksRecord task_{};
  std::string title_ = " Task processing";
  int option_ = OptionRunNow;
  int hours_ = 0;
  int state_ = 0;  // 0 idle, 1 counting, 2 starting
  int answer_ = 2;
  int32_t startClock_ = 0;
  int32_t shownDate_ = 0, shownTime_ = 0;
  int lastShown_ = -1;
  bool closedDone_ = false;
};

}  // namespace vm

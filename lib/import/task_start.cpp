// The task start window's logic.
#include "lib/import/task_start.h"

#include <cstdio>

#include "lib/files/busy.h"
#include "lib/files/globals.h"
#include "lib/files/settings.h"
#include "lib/import/task_runner.h"
#include "lib/import/task_schedule.h"
#include "platform/core/clock.h"
#include "platform/core/messages.h"

namespace vm {
namespace {

constexpr int32_t kCountdown = 6000;  // hundredths

std::string twoDigits(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", n < 0 ? 0 : n);
  return b;
}

}  // namespace

bool StartTaskModel::open() {
  if (!FindDueTask(task_)) {
    answer_ = 2;
    return false;
  }
  // A run-now task may have no next run at all, so the present moment is shown for it.
  if (hasRunNowStamp(task_)) {
    shownDate_ = today();
    shownTime_ = clockNow();
  } else {
    shownDate_ = task_.RUNNEXTDATE;
    shownTime_ = task_.RUNNEXTTIME;
  }
  startClock_ = clockNow();
  state_ = 1;
  title_ = " Task processing starts in 60 seconds";
  lastShown_ = 60;
  return true;
}

// Hundredths since opening, also across midnight.
int32_t StartTaskModel::elapsed() const {
  int32_t e = clockNow() - startClock_;
  if (e < 0) e += HundredthsPerDay;
  return e;
}

// Only prepares the start: state 2 makes the next tick call startTask, which leaves the window
// time to show the new title. Answer 1 keeps closed() from setting Mem.DoTask back.
void StartTaskModel::startUp() {
  Mem.DoTask = TaskMode::Unattended;
  title_ = " Task processing starting up!";
  answer_ = 1;
  state_ = 2;
}

bool StartTaskModel::tick() {
  if (state_ == 2) {
    startTask(task_);  // NextTask 15
    return true;
  }
  if (state_ != 1) return false;
  const int32_t left = kCountdown - elapsed();
  if (left > 0) {
    const int seconds = left / 100;
    // The title changes at multiples of five only: 5550 hundredths left give 55 and a new title,
    // 5400 give 54 and none. lastShown_ stops repeats within the same second, and a postponement
    // keeps its own title.
    if (seconds % 5 == 0 && seconds != lastShown_ && option_ != OptionPostpone) {
      title_ = " Task processing starts in " + twoDigits(seconds) + " seconds";
      lastShown_ = seconds;
    }
    return false;
  }
  // At zero only Run now starts the task, and only when nothing is busy. A chosen postponement
  // already holds; the skip and deactivate options take effect through ok() alone, so here they
  // just close the window.
  if (option_ == OptionRunNow && NextTask(BusyTest) == 0) {
    startUp();
    return false;
  }
  state_ = 0;
  answer_ = 2;
  return true;
}

void StartTaskModel::postponeTitle() {
  title_ = " Task processing postponed " + std::to_string(hours_) + " hour(s)";
}

void StartTaskModel::choose(int option) {
  option_ = option;
  if (option == OptionPostpone) {
    setHours(1);
    return;
  }
  hours_ = 0;
  // Any option other than Postpone withdraws a postponement chosen before it.
  postponement() = Postponement{};
}

void StartTaskModel::setHours(int hours) {
  // Out-of-range hours leave the last valid postponement and title as they were.
  if (hours < 1 || hours > 24) return;
  hours_ = hours;
  postponement() = postponeBy(hours, today(), clockNow());
  postponeTitle();
}

bool StartTaskModel::ok() {
  switch (option_) {
    case OptionRunNow:
      if (NextTask(BusyTest) == 0) {
        startUp();
        return false;  // the task starts on the next tick
      }
      if (!unattended()) message(BusyText, BusyTitle, Icon::Exclamation);
      break;
    case OptionSkip: {
      // Skipping a run-now stamp keeps the regular next run, while skipping a regular run moves on
      // to the following date through SetNextRun.
      if (hasRunNowStamp(task_)) {
        TasksRecord t = task_;
        t.RUNNOWDATE = t.RUNNOWTIME = 0;
        // A run-now task without a next run would be offered again at
        // once: skipping it leaves it inactive.
        if (t.RUNNEXTDATE == 0) t.ACTIVE = 0;
        (void)StoreTask(t);
      } else {
        (void)SetNextRun(task_);
      }
      break;
    }
    case OptionDeactivateTask: {
      TasksRecord t = task_;
      t.ACTIVE = 0;
      (void)StoreTask(t);
      break;
    }
    case OptionDeactivateAll: {
      // Stored at once, so that it holds after a restart.
      int32_t on = 1;
      std::string text;
      if (Konfig(7, TasksSwitchedOffSetting, on, text)) (void)Konfig(9, 0, on, text);
      break;
    }
    default:
      break;  // the postponement was set when chosen
  }
  state_ = 0;
  answer_ = 2;
  return true;
}

void StartTaskModel::abort() {
  postponement() = Postponement{};
  state_ = 0;
  answer_ = 2;
}

void StartTaskModel::closed() {
  // Runs once only; a second call could reset Mem.DoTask and post the event again.
  if (closedDone_) return;
  closedDone_ = true;
  GlobalResponse = answer_;
  if (answer_ == 2) {
    Mem.DoTask = TaskMode::Interactive;
    postTaskEvent(EventTaskNotStarted);
  }
}

}  // namespace vm

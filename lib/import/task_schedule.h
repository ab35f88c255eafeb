#pragma once
// The schedule of tasks: when a task is due, when it runs next, whether the
// task check may offer a task now, and the postponement of the task start
// window. The rules are plain functions over a task image, today and the
// clock, so that they can be tested with any date; FindDueTask and
// SetNextRun add the record files around them.
#include <cstdint>
#include <functional>

#include "lib/files/records.h"
#include "platform/core/export.h"

namespace vm {

// Settings of the display group read by the task check.
constexpr int RestrictFromSetting = 46;      // clock value; 0 = no restriction
constexpr int RestrictToSetting = 47;        // clock value
constexpr int TasksSwitchedOffSetting = 48;  // 1 = the task manager is off

// Hundredths of a second in a day.
constexpr int32_t HundredthsPerDay = 8640000;

// The next run date of a task after today by its weekly or monthly repeat;
// 0 when it has none. Weekly flags are Sunday first (DAYS[0] is Sunday).
VM_API int32_t nextRunDate(const TasksRecord& task, int32_t today);

// The next-run computation on an image: the next date from the repeats; with
// none the next time and the active flag become 0 (a task without repeats
// is deactivated after its run).
VM_API void computeNextRun(TasksRecord& task, int32_t today);

// True when the task carries a run-now stamp (date and time both set).
inline bool hasRunNowStamp(const TasksRecord& task) {
  return task.RUNNOWDATE != 0 && task.RUNNOWTIME != 0;
}

// True when the stored next run lies after the moment (today, clock).
VM_API bool nextRunInFuture(const TasksRecord& task, int32_t today, int32_t clock);

// The due rule for one task that has (or has not) items.
VM_API bool taskIsDue(const TasksRecord& task, bool hasItems, int32_t today, int32_t clock);

// The postponement of the task start window; date 1 and time 1 = none.
struct Postponement {
  int32_t date = 1;
  int32_t time = 1;
};
VM_API Postponement& postponement();
// Now + hours, carried into the next day past midnight.
VM_API Postponement postponeBy(int hours, int32_t today, int32_t clock);

// Why the task check offers nothing (Offer when it may look for a task).
enum class CheckBlock { Offer, TaskPending, Busy, SwitchedOff, Postponed, Restricted };

// The conditions of the task check before a task is looked for, in order.
struct CheckInputs {
  int doTask = 0;
  bool busy = false;
  int32_t switchedOff = 0;
  Postponement postponed;
  int32_t restrictFrom = 0;
  int32_t restrictTo = 0;
  int32_t today = 0;
  int32_t clock = 0;
};
VM_API CheckBlock taskCheckBlock(const CheckInputs& in);

// Where the task check and the task runner post their events to the main
// window (installed by the program; a test records them).
VM_API void setTaskPoster(std::function<void(int event)> post);
VM_API void postTaskEvent(int event);
// The event of the task check: a task is due.
constexpr int EventTaskDue = 1369;

// The first due task in the file's record order (Tasks and TaskItem are
// opened and closed here): true and the task in found, else false and a
// cleared found.
VM_API bool FindDueTask(TasksRecord& found);

// The task check (the idle procedure of the main window's thread): when
// nothing blocks it and a task is due, Mem.DoTask becomes 1 and the due
// event goes to the main window through post.
VM_API void CheckTasks();

// Computes the next run of the image and stores it with the run-now stamp
// cleared and the last run set to today and now; false when the record
// could not be held or written.
VM_API bool SetNextRun(const TasksRecord& task);

// Replaces the stored task (read by id under hold) by the image: the
// runner's and the start window's stored changes. False when it failed.
VM_API bool StoreTask(const TasksRecord& task);

}  // namespace vm

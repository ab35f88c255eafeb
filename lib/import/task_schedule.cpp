// The task schedule: the next-run rule, the due rule, the task check and
// the stored changes of a task.
#include "lib/import/task_schedule.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "lib/files/busy.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/settings.h"
#include "platform/core/clock.h"

namespace vm {
namespace {

// The static inside the function is made on first use and shared by setTaskPoster and
// postTaskEvent. Until a poster is installed it is empty, and posted events are dropped.
std::function<void(int)>& poster() {
  static std::function<void(int)> post;
  return post;
}

// A day of the month in month/year, carried forward past the month's end
// (day 31 of a 30-day month is the 1st of the next) and past December.
int32_t carriedDate(int year, int month, int day) {
  // A loop, so month 13 of one year becomes month 1 of the next.
  while (month > 12) {
    month -= 12;
    ++year;
  }
  // Counting on from the first of the month gives the carry: day 31 in April is 1 April plus 30,
  // which is 1 May. A first day that dayNumber gives as 0 makes the result 0, no date.
  int32_t first = dayNumber(year, month, 1);
  return first == 0 ? 0 : first + day - 1;
}

int32_t displaySetting(int xType) {
  int32_t value = 0;
  std::string text;
  if (!Konfig(8, xType, value, text)) return 0;
  return value;
}

// Starts reading at the lowest key of the task, item 0, and looks at one record only. The id must
// be compared, since a task without items lands on the next task's first item. The caller keeps
// TaskItem open.
bool taskHasItems(uint32_t taskId) {
  auto& items = TaskItem();
  items.clear();
  items.rec().TASKID = taskId;
  items.rec().BATCHID = 0;
  items.setFrom(TIM::TASKKEY);
  return items.next() == store::Ok && items.rec().TASKID == taskId;
}

}  // namespace

void setTaskPoster(std::function<void(int event)> post) { poster() = std::move(post); }

void postTaskEvent(int event) {
  if (poster()) poster()(event);
}

int32_t nextRunDate(const TasksRecord& task, int32_t today) {
  const bool weekly = std::any_of(std::begin(task.DAYS), std::end(task.DAYS),
                                  [](uint8_t flag) { return flag != 0; });
  // Weekly flags take precedence: with one of them set the days of the month are not looked at.
  if (weekly) {
    const int t = dayOfWeek(today) + 1;  // 1 Sunday .. 7 Saturday
    int32_t best = 0;
    for (int p = 1; p <= 7; ++p) {
      if (task.DAYS[p - 1] == 0) continue;
      // The result is never today. On a Wednesday (t = 4) with Monday (2) and Friday (6) flagged,
      // the candidates are 5 and 2 days ahead, so Friday wins; Wednesday itself would be 7 days
      // ahead.
      int32_t candidate = p > t ? today + p - t : p == t ? today + 7 : today + p - t + 7;
      if (best == 0 || candidate < best) best = candidate;
    }
    return best;
  }
  std::vector<int> days;
  for (uint8_t d : task.MONTHDAYS)
    if (d >= 1 && d <= 31) days.push_back(d);
  if (days.empty()) return 0;
  std::sort(days.begin(), days.end());
  const CivilDate now = civilDate(today);
  // The days are sorted, so the first one past today is the nearest. With days 5 and 20, the 15th
  // gives the 20th of this month and the 25th falls through to the 5th of the next.
  for (int d : days)
    if (d > now.day) return carriedDate(now.year, now.month, d);
  return carriedDate(now.year, now.month + 1, days.front());
}

void computeNextRun(TasksRecord& task, int32_t today) {
  task.RUNNEXTDATE = nextRunDate(task, today);
  if (task.RUNNEXTDATE == 0) {
    task.RUNNEXTTIME = 0;
    task.ACTIVE = 0;
  }
}

bool nextRunInFuture(const TasksRecord& task, int32_t today, int32_t clock) {
  if (task.RUNNEXTDATE == 0) return false;
  return task.RUNNEXTDATE > today || (task.RUNNEXTDATE == today && task.RUNNEXTTIME > clock);
}

bool taskIsDue(const TasksRecord& task, bool hasItems, int32_t today, int32_t clock) {
  if (task.ACTIVE == 0 || !hasItems) return false;
  // A stamp of today or yesterday decides alone, without comparing its time with the clock. An
  // older stamp is ignored and the stored next run counts.
  if (task.RUNNOWDATE != 0 && (task.RUNNOWDATE == today || task.RUNNOWDATE == today - 1))
    return task.RUNNOWTIME != 0;
  if (task.RUNNEXTDATE < today) return true;  // a next date of 0 as well
  return task.RUNNEXTDATE == today && task.RUNNEXTTIME <= clock;
}

Postponement& postponement() {
  static Postponement p;
  return p;
}

Postponement postponeBy(int hours, int32_t today, int32_t clock) {
  // At 22:00 the clock is 7920000; three hours add 1080000 and make 9000000, which the loop turns
  // into 360000, 01:00 of the next day.
  Postponement p{today, clock + hours * 360000};
  while (p.time > HundredthsPerDay) {
    p.time -= HundredthsPerDay;
    ++p.date;
  }
  return p;
}

CheckBlock taskCheckBlock(const CheckInputs& in) {
  if (in.doTask != 0) return CheckBlock::TaskPending;
  if (in.busy) return CheckBlock::Busy;
  if (in.switchedOff != 0) return CheckBlock::SwitchedOff;
  if (in.today < in.postponed.date ||
      (in.today == in.postponed.date && in.clock < in.postponed.time))
    return CheckBlock::Postponed;
  // Both ends are exclusive, and a range whose end is not after its start restricts nothing.
  if (in.restrictFrom != 0 && in.restrictTo > in.restrictFrom && in.restrictFrom < in.clock &&
      in.clock < in.restrictTo)
    return CheckBlock::Restricted;
  return CheckBlock::Offer;
}

bool FindDueTask(TasksRecord& found) {
  found = TasksRecord{};
  OP_CLOSE(OpenShared, {FileNo::Tasks, FileNo::TaskItem});
  const int32_t day = today(), clock = clockNow();
  auto& tasks = Tasks();
  bool due = false;
  tasks.set();
  while (!due && tasks.next() == store::Ok) {
    TasksRecord task = tasks.rec();
    if (task.ACTIVE == 0) continue;
    if (taskIsDue(task, taskHasItems(task.ID), day, clock)) {
      found = task;
      due = true;
    }
  }
  OP_CLOSE(CloseCounted, {FileNo::Tasks, FileNo::TaskItem});
  return due;
}

void CheckTasks() {
  CheckInputs in;
  in.doTask = Mem.DoTask;
  if (in.doTask != 0) return;
  in.busy = NextTask(BusyTest) != 0;
  in.switchedOff = displaySetting(TasksSwitchedOffSetting);
  in.postponed = postponement();
  in.restrictFrom = displaySetting(RestrictFromSetting);
  in.restrictTo = displaySetting(RestrictToSetting);
  in.today = today();
  in.clock = clockNow();
  if (taskCheckBlock(in) != CheckBlock::Offer) return;
  TasksRecord task;
  if (!FindDueTask(task)) return;
  // Set before the event is posted: while it is not 0, later checks return at once, so the same
  // task is not announced twice.
  Mem.DoTask = TaskMode::Due;
  postTaskEvent(EventTaskDue);
}

bool StoreTask(const TasksRecord& task) {
  OP_CLOSE(OpenShared, {FileNo::Tasks});
  auto& tasks = Tasks();
  tasks.clear();
  tasks.rec().ID = task.ID;
  // The hold reads the stored record into the buffer, so the image may be copied in only
  // afterwards.
  bool ok = HoldRec(tasks, TAS::IDKEY, true);
  if (ok) {
    tasks.rec() = task;
    ok = UppDat(tasks, OpPut, ReportMode);
  }
  OP_CLOSE(CloseCounted, {FileNo::Tasks});
  return ok;
}

bool SetNextRun(const TasksRecord& task) {
  TasksRecord image = task;
  const int32_t day = today();
  computeNextRun(image, day);
  image.RUNNOWDATE = 0;
  image.RUNNOWTIME = 0;
  image.LASTRUNDATE = day;
  image.LASTRUNTIME = clockNow();
  return StoreTask(image);
}

}  // namespace vm

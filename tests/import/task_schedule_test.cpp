// The schedule of tasks: the next run after a run, the due rule, the task
// check's conditions and the postponement; then FindDueTask and SetNextRun
// over the record files of a fresh program directory.
#include "lib/import/task_schedule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/files/busy.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "platform/core/clock.h"
#include "platform/core/text.h"
#include "tests/support/program_dir.h"

namespace vm::test {
namespace {

// Checks the scheduling rules in two layers. The plain tests build task records or check inputs by
// hand and pass the date and clock as arguments, so the next run, the due rule, the task check and
// the postponement are judged without files. The TaskFiles tests then write rows into a program
// directory, put their own date and clock behind the clock source, and go through FindDueTask,
// CheckTasks and SetNextRun. There the files must be open before rows are added, and process-wide
// state is put back after each test.
int32_t D(int y, int m, int d) { return dayNumber(y, m, d); }
int32_t T(int h, int m) { return clockValue(h, m, 0); }

// Positions count from 1 while DAYS counts from 0, so position 4 sets DAYS[3]. Callers must keep
// to 1 to 7.
TasksRecord weekly(std::initializer_list<int> positions) {  // 1 Sunday .. 7 Saturday
  TasksRecord t{};
  for (int p : positions) t.DAYS[p - 1] = 1;
  t.RUNNEXTTIME = T(9, 0);
  t.ACTIVE = 1;
  return t;
}

// Fills MONTHDAYS from the front in the order given, unsorted, so a caller can store 20 before 5
// or pass 0 for an empty entry. The list must not be longer than the array.
TasksRecord monthly(std::initializer_list<int> days) {
  TasksRecord t{};
  int i = 0;
  for (int d : days) t.MONTHDAYS[i++] = static_cast<uint8_t>(d);
  t.RUNNEXTTIME = T(9, 0);
  t.ACTIVE = 1;
  return t;
}

// Weekdays count from 0 for Sunday. The first example is the day number modulo 7: 82533 = 7 *
// 11790 + 3, a Wednesday.
TEST(TaskSchedule, DayNumbersAndWeekdaysAreThoseOfTheStoredDates) {
  EXPECT_EQ(D(1801, 1, 1), 4);
  EXPECT_EQ(dayOfWeek(82533), 3);            // a Wednesday
  EXPECT_EQ(dayOfWeek(D(2026, 12, 13)), 0);  // a Sunday
}

struct NextRunCase {
  const char* what;
  TasksRecord task;
  int32_t today;
  int32_t expected;  // 0: no next run, the task deactivated
};

TEST(TaskSchedule, NextRunOverEveryRepeat) {
  // 2026-12-16 is a Wednesday (position 4).
  const int32_t wed = D(2026, 12, 16);
  // From Wednesday, position 6 is two days on, while position 2 has passed and falls on Monday the
  // 21st. A day the month lacks is carried over by its excess: 30 February becomes 1 March in
  // 2028, with 29 days, and 2 March in 2027, with 28.
  const std::vector<NextRunCase> cases = {
      {"weekly, only today's weekday: a week on", weekly({4}), wed, wed + 7},
      {"weekly, a later weekday this week", weekly({6}), wed, D(2026, 12, 18)},
      {"weekly, an earlier weekday: next week", weekly({2}), wed, D(2026, 12, 21)},
      {"weekly, Sunday first as stored", weekly({1}), wed, D(2026, 12, 20)},
      {"weekly, the nearest of several", weekly({2, 4, 7}), wed, D(2026, 12, 19)},
      {"weekly, on Saturday with Sunday ticked", weekly({1}), D(2026, 12, 19), D(2026, 12, 20)},
      {"monthly 5 and 20 on the 20th", monthly({20, 5}), D(2026, 4, 20), D(2026, 5, 5)},
      {"monthly 5 and 20 on the 4th", monthly({5, 20}), D(2026, 4, 4), D(2026, 4, 5)},
      {"monthly 31 on 10 April: 31 April runs into May", monthly({31}), D(2026, 4, 10),
       D(2026, 5, 1)},
      {"monthly 31 on 31 May: 31 June runs into July", monthly({31}), D(2026, 5, 31),
       D(2026, 7, 1)},
      {"monthly 31 on 31 December: January", monthly({31}), D(2026, 12, 31), D(2027, 1, 31)},
      {"monthly 3 on 31 December: next year", monthly({3}), D(2026, 12, 31), D(2027, 1, 3)},
      {"monthly 30 in February of a leap year", monthly({30}), D(2028, 2, 10), D(2028, 3, 1)},
      {"monthly 30 in February of a common year", monthly({30}), D(2027, 2, 10), D(2027, 3, 2)},
      {"monthly, empty entries skipped", monthly({0, 0, 12, 0, 0}), D(2026, 6, 12), D(2026, 7, 12)},
      {"no repeat: deactivated", TasksRecord{}, wed, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TasksRecord t = c.task;
    // Each row starts active and with a clock, even the empty record of the last one, so the zeros
    // expected without a repeat must come from computeNextRun.
    t.RUNNEXTTIME = T(9, 0);
    t.ACTIVE = 1;
    computeNextRun(t, c.today);
    EXPECT_EQ(t.RUNNEXTDATE, c.expected);
    if (c.expected == 0) {
      EXPECT_EQ(t.RUNNEXTTIME, 0);
      EXPECT_EQ(t.ACTIVE, 0);
    } else {
      // Strictly after today: the clock stays 09:00, so a next run left on today would be due
      // again once that clock had passed.
      EXPECT_GT(t.RUNNEXTDATE, c.today);
      EXPECT_EQ(t.RUNNEXTTIME, T(9, 0));
      EXPECT_EQ(t.ACTIVE, 1);
    }
  }
}

TEST(TaskSchedule, TheNextDateIsAlwaysAfterTodayOverAYearOfDays) {
  for (int32_t day = D(2027, 1, 1); day < D(2028, 1, 1); ++day) {
    // Day 1 is in the list, so the first of the next month, at most 31 days off, caps the gap.
    TasksRecord m = monthly({1, 15, 28, 29, 31});
    EXPECT_GT(nextRunDate(m, day), day);
    EXPECT_LE(nextRunDate(m, day), day + 31);
    // dayOfWeek gives 0 to 6 and weekly wants 1 to 7, hence the + 1. With only today's weekday
    // ticked the gap is exactly a week.
    TasksRecord w = weekly({dayOfWeek(day) + 1});
    EXPECT_EQ(nextRunDate(w, day), day + 7);
  }
}

struct DueCase {
  const char* what;
  int32_t active, runNowDate, runNowTime, nextDate, nextTime;
  bool items;
  bool due;
};

TEST(TaskSchedule, TheDueRule) {
  const int32_t today = D(2026, 12, 16), noon = T(12, 0);
  // The date counts before the clock, so 23:00 yesterday is due at noon. A run-now stamp of today
  // or yesterday with a clock is due whatever the next run says, even at 13:00, still an hour
  // ahead. In the row with stamp time 0, the next date 0 alone would be due at once, yet the
  // stamp's date prevents it.
  const std::vector<DueCase> cases = {
      {"next run earlier today", 1, 0, 0, today, T(11, 0), true, true},
      {"next run at this very clock", 1, 0, 0, today, noon, true, true},
      {"next run later today", 1, 0, 0, today, T(13, 0), true, false},
      {"next run tomorrow", 1, 0, 0, today + 1, T(1, 0), true, false},
      {"next run yesterday", 1, 0, 0, today - 1, T(23, 0), true, true},
      {"next date 0 without a stamp: at once", 1, 0, 0, 0, 0, true, true},
      {"inactive", 0, 0, 0, today - 1, T(1, 0), true, false},
      {"no items", 1, 0, 0, today - 1, T(1, 0), false, false},
      {"run-now stamp today", 1, today, T(13, 0), today + 5, T(9, 0), true, true},
      {"run-now stamp yesterday", 1, today - 1, T(1, 0), today + 5, T(9, 0), true, true},
      {"run-now stamp today with time 0", 1, today, 0, 0, 0, true, false},
      {"run-now stamp of the day before yesterday: judged by the next run", 1, today - 2, T(1, 0),
       today + 1, T(9, 0), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TasksRecord t{};
    t.ACTIVE = static_cast<uint8_t>(c.active);
    t.RUNNOWDATE = c.runNowDate;
    t.RUNNOWTIME = c.runNowTime;
    t.RUNNEXTDATE = c.nextDate;
    t.RUNNEXTTIME = c.nextTime;
    EXPECT_EQ(taskIsDue(t, c.items, today, noon), c.due);
  }
}

TEST(TaskSchedule, TheTaskCheckConditionsInOrder) {
  const int32_t today = D(2026, 12, 16);
  // The defaults with only a date and a clock give Offer, so each block in the table comes from
  // what its own row sets.
  CheckInputs base;
  base.today = today;
  base.clock = T(12, 0);
  EXPECT_EQ(taskCheckBlock(base), CheckBlock::Offer);
  struct Case {
    const char* what;
    std::function<void(CheckInputs&)> set;
    CheckBlock block;
  };
  // Both ends of the restriction are open: 12:00 lies after 09:00 and before 17:00, but each end
  // itself fails one of the two tests. No clock is both after 22:00 and before 06:00, so 23:00 is
  // still offered.
  const std::vector<Case> cases = {
      {"a task pending", [](CheckInputs& in) { in.doTask = 1; }, CheckBlock::TaskPending},
      {"a task running", [](CheckInputs& in) { in.doTask = 2; }, CheckBlock::TaskPending},
      {"the busy count held", [](CheckInputs& in) { in.busy = true; }, CheckBlock::Busy},
      {"tasks switched off", [](CheckInputs& in) { in.switchedOff = 1; }, CheckBlock::SwitchedOff},
      {"09:00-17:00 blocks 12:00",
       [](CheckInputs& in) {
         in.restrictFrom = T(9, 0);
         in.restrictTo = T(17, 0);
       },
       CheckBlock::Restricted},
      {"09:00-17:00 does not block 09:00",
       [](CheckInputs& in) {
         in.restrictFrom = T(9, 0);
         in.restrictTo = T(17, 0);
         in.clock = T(9, 0);
       },
       CheckBlock::Offer},
      {"09:00-17:00 does not block 17:00",
       [](CheckInputs& in) {
         in.restrictFrom = T(9, 0);
         in.restrictTo = T(17, 0);
         in.clock = T(17, 0);
       },
       CheckBlock::Offer},
      {"22:00-06:00 restricts nothing",
       [](CheckInputs& in) {
         in.restrictFrom = T(22, 0);
         in.restrictTo = T(6, 0);
         in.clock = T(23, 0);
       },
       CheckBlock::Offer},
      {"postponed until 14:00 today",
       [today](CheckInputs& in) {
         in.postponed = {today, T(14, 0)};
       },
       CheckBlock::Postponed},
      {"postponed until 11:00 today: passed",
       [today](CheckInputs& in) {
         in.postponed = {today, T(11, 0)};
       },
       CheckBlock::Offer},
      {"postponed until yesterday: never blocks a later day",
       [today](CheckInputs& in) {
         // 23:59 is later than the current 12:00, so only the date makes this postponement a
         // passed one.
         in.postponed = {today - 1, T(23, 59)};
       },
       CheckBlock::Offer},
      {"postponed until tomorrow",
       [today](CheckInputs& in) {
         // The reverse: a clock value of 1 is far below noon, but tomorrow's date still blocks.
         in.postponed = {today + 1, 1};
       },
       CheckBlock::Postponed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CheckInputs in = base;
    c.set(in);
    EXPECT_EQ(taskCheckBlock(in), c.block);
  }
}

// 23:30 plus one hour would be 24:30, which has to be stored as 00:30 with the date moved on by
// one.
TEST(TaskSchedule, APostponementPastMidnightEndsTheNextDay) {
  const int32_t today = D(2026, 12, 16);
  Postponement p = postponeBy(2, today, T(10, 0));
  EXPECT_EQ(p.date, today);
  EXPECT_EQ(p.time, T(12, 0));
  p = postponeBy(1, today, T(23, 30));
  EXPECT_EQ(p.date, today + 1);
  EXPECT_EQ(p.time, T(0, 30));
}

class TaskFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambdas read the members at each call, so a test moves time just by assigning today_ or
    // clock_.
    setClockSource({[this] { return today_; }, [this] { return clock_; }});
    OP_CLOSE(OpenShared, {FileNo::Tasks, FileNo::TaskItem});
  }
  void TearDown() override {
    OP_CLOSE(CloseCounted, {FileNo::Tasks, FileNo::TaskItem});
    // The clock source captures this fixture and would outlive it, so it is dropped here along
    // with the other state shared between tests.
    setClockSource({});
    setTaskPoster({});
    resetGlobals();
    resetBusyCount();
  }
  // Stores the task and one TaskItem row per batch, tied to it by TASKID; an empty list gives a
  // task without items. A failed ASSERT leaves this helper only, not the calling test.
  void addTask(TasksRecord t, std::initializer_list<uint32_t> batches) {
    auto& f = Tasks();
    f.rec() = t;
    ASSERT_EQ(f.add(), store::Ok);
    for (uint32_t b : batches) {
      auto& i = TaskItem();
      i.clear();
      i.rec().TASKID = t.ID;
      i.rec().BATCHID = b;
      ASSERT_EQ(i.add(), store::Ok);
    }
  }
  // Looks the row up by id and returns a copy of the record buffer. EXPECT is used because ASSERT
  // cannot leave a function that returns a value.
  TasksRecord stored(uint32_t id) {
    auto& f = Tasks();
    f.clear();
    f.rec().ID = id;
    EXPECT_EQ(f.get(TAS::IDKEY), store::Ok);
    return f.rec();
  }
  ProgramDir dir_;
  int32_t today_ = D(2026, 12, 16);
  int32_t clock_ = T(12, 0);
};

// Task 5 has next date 0 and would be due at once but for its missing items. Tasks 9 and 3 are
// both due, and 9 was added first.
TEST_F(TaskFiles, TheFirstDueTaskInRecordOrderWithItemsIsFound) {
  TasksRecord noItems{};
  noItems.ID = 5;
  noItems.ACTIVE = 1;
  addTask(noItems, {});
  TasksRecord later{};
  later.ID = 9;
  later.ACTIVE = 1;
  later.RUNNEXTDATE = today_;
  later.RUNNEXTTIME = T(11, 0);
  addTask(later, {700});
  TasksRecord first{};
  first.ID = 3;
  first.ACTIVE = 1;
  setField(first.DESCRIPTION, "Nightly");
  addTask(first, {701, 702});
  TasksRecord found;
  ASSERT_TRUE(FindDueTask(found));
  EXPECT_EQ(found.ID, 9u);  // record order, not id order
}

TEST_F(TaskFiles, TheCheckOffersADueTaskOnceAndNotWhileBusy) {
  TasksRecord t{};
  t.ID = 4;
  t.ACTIVE = 1;
  t.RUNNEXTDATE = today_;
  t.RUNNEXTTIME = T(12, 30);
  addTask(t, {800});
  std::vector<int> posted;
  setTaskPoster([&](int e) { posted.push_back(e); });
  CheckTasks();
  EXPECT_TRUE(posted.empty());  // not before its clock
  clock_ = T(12, 30);
  // The task is due at exactly this clock, so the raised busy count alone holds the offer back
  // until it is lowered.
  NextTask(BusyRaise);
  CheckTasks();
  EXPECT_TRUE(posted.empty());
  NextTask(BusyLower);
  CheckTasks();
  EXPECT_EQ(posted, std::vector<int>{EventTaskDue});
  EXPECT_EQ(Mem.DoTask, TaskMode::Due);
  CheckTasks();  // pending: no second offer
  EXPECT_EQ(posted.size(), 1u);
}

// On 16 December day 5 has passed, so the next run is 5 January. The run-now stamp must be
// cleared, since left on today it would make the task due again.
TEST_F(TaskFiles, SetNextRunStoresTheNextRunAndTheLastRun) {
  TasksRecord t = monthly({5});
  t.ID = 11;
  t.RUNNOWDATE = today_;
  t.RUNNOWTIME = T(8, 0);
  addTask(t, {900});
  ASSERT_TRUE(SetNextRun(t));
  TasksRecord s = stored(11);
  EXPECT_EQ(s.RUNNEXTDATE, D(2027, 1, 5));
  EXPECT_EQ(s.RUNNEXTTIME, T(9, 0));
  EXPECT_EQ(s.RUNNOWDATE, 0);
  EXPECT_EQ(s.RUNNOWTIME, 0);
  EXPECT_EQ(s.LASTRUNDATE, today_);
  EXPECT_EQ(s.LASTRUNTIME, clock_);
  EXPECT_EQ(s.ACTIVE, 1);

  // No weekday and no month day means no next run. The row must end inactive, because an active
  // task with items, next date 0 and no stamp is due at once.
  TasksRecord once{};
  once.ID = 12;
  once.ACTIVE = 1;
  once.RUNNEXTDATE = today_;
  once.RUNNEXTTIME = T(9, 0);
  addTask(once, {901});
  ASSERT_TRUE(SetNextRun(once));
  s = stored(12);
  EXPECT_EQ(s.RUNNEXTDATE, 0);
  EXPECT_EQ(s.RUNNEXTTIME, 0);
  EXPECT_EQ(s.ACTIVE, 0);  // stored, not only in memory
}

}  // namespace
}  // namespace vm::test

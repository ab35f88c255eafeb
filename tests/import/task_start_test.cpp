// The task start window's logic: the countdown, its options and the due
// task it hands to the runner.
#include "lib/import/task_start.h"

#include <gtest/gtest.h>

#include <vector>

#include "lib/files/busy.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/settings.h"
#include "lib/import/task_runner.h"
#include "lib/import/task_schedule.h"
#include "platform/core/clock.h"
#include "tests/support/program_dir.h"

namespace vm::test {
namespace {

// Drives StartTaskModel by hand, with no real window or waiting. A test stores a due task, opens
// the model, then either moves the clock and calls tick() or picks an option and calls ok(). The
// outcome is read from the title, the state, the posted events, the globals and the stored rows.
// open() comes first, because it picks the due task, and closed() comes last, after which
// GlobalResponse and Mem.DoTask hold the result. The fixture starts in Due mode and undoes the
// handlers and the postponement after each test.
class StartWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    setClockSource({[this] { return today_; }, [this] { return clock_; }});
    installTaskRunner();
    setTaskPoster([this](int e) { posted_.push_back(e); });
    Mem.DoTask = TaskMode::Due;
  }
  void TearDown() override {
    setTaskPoster({});
    setCleanUpHandler({});
    setNextTaskHandler({});
    setClockSource({});
    // The postponement is shared by the whole process, so one left behind would reach into the
    // next test.
    postponement() = Postponement{};
    resetGlobals();
    resetBusyCount();
  }
  // Adds one item as well, since a task without items is not due. The files are closed again
  // before the model is opened.
  void addTask(TasksRecord t) {
    OP_CLOSE(OpenShared, {FileNo::Tasks, FileNo::TaskItem});
    Tasks().rec() = t;
    ASSERT_EQ(Tasks().add(), store::Ok);
    TaskItem().clear();
    TaskItem().rec().TASKID = t.ID;
    TaskItem().rec().BATCHID = 77;
    ASSERT_EQ(TaskItem().add(), store::Ok);
    OP_CLOSE(CloseCounted, {FileNo::Tasks, FileNo::TaskItem});
  }
  TasksRecord stored(uint32_t id) {
    OP_CLOSE(OpenShared, {FileNo::Tasks});
    Tasks().clear();
    Tasks().rec().ID = id;
    EXPECT_EQ(Tasks().get(TAS::IDKEY), store::Ok);
    TasksRecord t = Tasks().rec();
    OP_CLOSE(CloseCounted, {FileNo::Tasks});
    return t;
  }
  // Due at exactly the fixture's starting clock, 09:00, and without a repeat unless the test adds
  // one.
  TasksRecord dueTask(uint32_t id) {
    TasksRecord t{};
    t.ID = id;
    t.ACTIVE = 1;
    t.RUNNEXTDATE = today_;
    t.RUNNEXTTIME = clockValue(9, 0, 0);
    return t;
  }

  ProgramDir dir_;
  int32_t today_ = dayNumber(2026, 12, 16);
  int32_t clock_ = clockValue(9, 0, 0);
  std::vector<int> posted_;
};

TEST_F(StartWindow, TheCountdownStartsTheTaskAfterSixtySecondsAndNotBefore) {
  addTask(dueTask(1));
  StartTaskModel m;
  ASSERT_TRUE(m.open());
  EXPECT_EQ(m.title(), " Task processing starts in 60 seconds");
  // The clock counts hundredths of a second, so the four steps 1250, 250, 4400 and 100 add up to
  // 6000, the full 60 seconds.
  clock_ += 1250;  // 47.5 s left: shown at multiples of five only
  EXPECT_FALSE(m.tick());
  EXPECT_EQ(m.title(), " Task processing starts in 60 seconds");
  clock_ += 250;  // 45 s left
  EXPECT_FALSE(m.tick());
  EXPECT_EQ(m.title(), " Task processing starts in 45 seconds");
  clock_ += 4400;  // 1 s left
  EXPECT_FALSE(m.tick());
  EXPECT_EQ(m.state(), 1);
  clock_ += 100;
  // The tick that reaches zero changes the title and the mode but still returns false; the one
  // after it hands the task over and returns true.
  EXPECT_FALSE(m.tick());
  EXPECT_EQ(m.title(), " Task processing starting up!");
  EXPECT_EQ(Mem.DoTask, TaskMode::Unattended);
  EXPECT_TRUE(m.tick());  // handed to the runner
  EXPECT_EQ(runningTask().task.ID, 1u);
  EXPECT_EQ(posted_, std::vector<int>{task_event::NextBatch});
  m.closed();
  EXPECT_EQ(GlobalResponse, 1);
}

TEST_F(StartWindow, ACountdownAcrossMidnightLastsSixtySeconds) {
  TasksRecord t = dueTask(2);
  t.RUNNEXTTIME = clockValue(23, 0, 0);
  clock_ = clockValue(23, 59, 30);
  addTask(t);
  StartTaskModel m;
  ASSERT_TRUE(m.open());
  // The clock value drops at midnight, so the elapsed time has to take in the date: 30 seconds
  // before midnight plus 29 after make 59, one short of the end.
  today_ += 1;
  clock_ = clockValue(0, 0, 29);
  EXPECT_FALSE(m.tick());
  EXPECT_EQ(m.state(), 1);
  clock_ = clockValue(0, 0, 30);
  m.tick();
  EXPECT_EQ(m.state(), 2);
}

TEST_F(StartWindow, AHeldBusyCountAtTheEndStartsNothing) {
  addTask(dueTask(3));
  StartTaskModel m;
  ASSERT_TRUE(m.open());
  // Raised only after open(), so the countdown is under way and the busy count is met at its end.
  NextTask(BusyRaise);
  clock_ += 6000;
  EXPECT_TRUE(m.tick());
  EXPECT_EQ(m.answer(), 2);
  m.closed();
  EXPECT_EQ(Mem.DoTask, TaskMode::Interactive);
  EXPECT_EQ(posted_, std::vector<int>{EventTaskNotStarted});
}

TEST_F(StartWindow, RunNowWhileBusyIsRefusedWithTheBox) {
  addTask(dueTask(4));
  StartTaskModel m;
  ASSERT_TRUE(m.open());
  NextTask(BusyRaise);
  EXPECT_TRUE(m.ok());
  ASSERT_EQ(dir_.boxes().shown.size(), 1u);
  EXPECT_EQ(dir_.boxes().shown[0].title, " Task Start Error ");
  EXPECT_EQ(dir_.boxes().shown[0].text, "Another Task is already active!");
}

TEST_F(StartWindow, PostponeSetsTheMomentAndItsTitle) {
  addTask(dueTask(5));
  StartTaskModel m;
  ASSERT_TRUE(m.open());
  // Moved after open(), so the expected 12:00 is two hours from the present clock and not from
  // 09:00. No tick() follows, so the jump does not end the countdown.
  clock_ = clockValue(10, 0, 0);
  m.choose(OptionPostpone);
  m.setHours(2);
  EXPECT_EQ(m.title(), " Task processing postponed 2 hour(s)");
  EXPECT_TRUE(m.ok());
  EXPECT_EQ(postponement().date, today_);
  EXPECT_EQ(postponement().time, clockValue(12, 0, 0));
  m.choose(OptionSkip);  // any other option removes it
  // Day 1 lies long before today, and a postponement to an earlier day never blocks the task
  // check.
  EXPECT_EQ(postponement().date, 1);
}

TEST_F(StartWindow, SkipGivesTheNextRunOrDropsTheStampAndDeactivatesARunNowWithoutOne) {
  TasksRecord weekly = dueTask(6);
  // Index 3 is Wednesday, the weekday of today_, so the skipped run moves on by exactly seven
  // days.
  weekly.DAYS[3] = 1;
  addTask(weekly);
  {
    StartTaskModel m;
    ASSERT_TRUE(m.open());
    m.choose(OptionSkip);
    m.ok();
    m.closed();
  }
  EXPECT_EQ(stored(6).RUNNEXTDATE, today_ + 7);
  EXPECT_EQ(stored(6).LASTRUNDATE, today_);

  // This task has only a run-now stamp. Once skipping drops the stamp, next date 0 would make it
  // due at once, so it must be deactivated too.
  TasksRecord runNow{};
  runNow.ID = 7;
  runNow.ACTIVE = 1;
  runNow.RUNNOWDATE = today_;
  runNow.RUNNOWTIME = clockValue(8, 0, 0);
  addTask(runNow);
  Mem.DoTask = TaskMode::Due;
  StartTaskModel m;
  ASSERT_TRUE(m.open());
  EXPECT_EQ(m.task().ID, 7u);
  m.choose(OptionSkip);
  m.ok();
  m.closed();
  TasksRecord s = stored(7);
  EXPECT_EQ(s.RUNNOWDATE, 0);
  EXPECT_EQ(s.ACTIVE, 0);
  TasksRecord again;
  EXPECT_FALSE(FindDueTask(again));  // not offered again 15 seconds later
}

TEST_F(StartWindow, DeactivateTaskAndTaskManagerAreStored) {
  addTask(dueTask(8));
  {
    StartTaskModel m;
    ASSERT_TRUE(m.open());
    m.choose(OptionDeactivateTask);
    m.ok();
  }
  EXPECT_EQ(stored(8).ACTIVE, 0);
  // Task 8 is inactive by now, which leaves task 9 as the due one.
  addTask(dueTask(9));
  int32_t unused = 0;
  std::string none;
  ASSERT_TRUE(Konfig(6, 0, unused, none));  // loaded at program start
  StartTaskModel m;
  ASSERT_TRUE(m.open());
  m.choose(OptionDeactivateAll);
  m.ok();
  // With the settings in memory dropped, the 1 read below has to come from what ok() stored.
  resetSettings();  // as after a restart
  int32_t off = 0;
  std::string text;
  ASSERT_TRUE(Konfig(6, 0, off, text));
  ASSERT_TRUE(Konfig(8, TasksSwitchedOffSetting, off, text));
  EXPECT_EQ(off, 1);
}

TEST_F(StartWindow, NoDueTaskClosesAtOnce) {
  StartTaskModel m;
  EXPECT_FALSE(m.open());
  // closed() is called even though open() failed, and takes the mode from Due back to Interactive;
  // a mode left at Due would hold back later offers.
  m.closed();
  EXPECT_EQ(GlobalResponse, 2);
  EXPECT_EQ(Mem.DoTask, TaskMode::Interactive);
}

}  // namespace
}  // namespace vm::test

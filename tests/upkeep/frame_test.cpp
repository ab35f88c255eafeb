// The upkeep run frame without a screen: a stand-in window with one batched
// step over counted records, a view that records what it is told, and a
// recording double of the task runner's report.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/upkeep/upkeep_codes.h"
#include "app/upkeep/upkeep_frame.h"
#include "lib/files/busy.h"
#include "lib/files/globals.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "tests/support/program_dir.h"

namespace vm::upkeep::test {
namespace {

// Takes the place of the window and only stores what the frame tells it. The posts go into
// vectors, so a test can compare a whole list and notice an extra or repeated event as well as a
// missing one.
struct RecordingView : UpkeepView {
  std::vector<std::string> statuses;
  std::vector<int> selfPosts, mainPosts;
  std::vector<std::pair<std::string, int>> namedPosts;
  std::vector<int16_t> bars;
  // Stays -1 until the frame asks for a timer, so a run that sets none can be told from one that
  // does.
  int timer = -1;
  bool startDisabled = false, running = false, closed = false;
  std::string title;
  void setTitle(const std::string& t) override { title = t; }
  void showStatus(const std::string& t) override { statuses.push_back(t); }
  void newProgressBar(int16_t high) override { bars.push_back(high); }
  void setTimer(int h) override { timer = h; }
  void disableStart() override { startDisabled = true; }
  void showRunning() override { running = true; }
  void postSelf(int e) override { selfPosts.push_back(e); }
  void postMain(int e) override { mainPosts.push_back(e); }
  void postNamed(const std::string& n, int e) override { namedPosts.emplace_back(n, e); }
  void closeWindow() override { closed = true; }
};

// The values are filled in by position, so their order must follow FrameValues. The tests below
// expect several of them back: the 100 as the timer, "BrowseMail" as the target of the named post,
// and the box title, box text and step kinds.
const FrameValues kValues = {"PurgeTest",
                             27,
                             100,
                             8,
                             "BrowseMail",
                             " MailBox marked for deletion!",
                             "Delete all?",
                             StepKindPurge,
                             StepKindCount,
                             " Obsolete Message Purging ",
                             " Count Messages "};

// One batched step 1 over `records` records, each costing `each`, then the
// end step 2.
class StandIn : public UpkeepFrame {
 public:
  // The third argument is what each record costs against the batch size, not a number of records.
  // The last one is what databaseStatus() answers; the tests of a database marked for deletion
  // pass 2.
  StandIn(UpkeepView& v, int records, int each = 1, int dbStatus = 0)
      : UpkeepFrame(kValues, v), records_(records), each_(each), dbStatus_(dbStatus) {}
  int visited = 0;
  int filesOpened = 0, filesClosed = 0;
  std::vector<int> visitedPerTick;
  using UpkeepFrame::newProgress;

 protected:
  bool openFiles() override { return ++filesOpened > 0; }
  void closeFiles() override { ++filesClosed; }
  // Leaves the run at step 1, so the first tick goes into the batched branch of runStep.
  bool fillCounters() override {
    setStep(1);
    return true;
  }
  void prepareFirstStep() override { newProgress(records_); }
  int databaseStatus() const override { return dbStatus_; }
  void runStep(int step) override {
    if (step == 1) {
      int before = visited;
      // The first lambda says whether a record is left, the second handles one and returns its
      // cost. The position is the member visited, so a batch cut short by the tick limit goes on
      // at the next record in the next tick, still in step 1. Only StepEnded moves the run to step
      // 2.
      Batch b = batch(
          {}, [&] { return visited < records_; },
          [&] {
            ++visited;
            progressTick();
            return each_;
          });
      visitedPerTick.push_back(visited - before);
      if (b == Batch::StepEnded) setStep(2);
    } else if (step == 2) {
      // Reached only after all records were visited. A run that is closed early or fails never
      // gets here and so never counts as completed.
      setCompleted();
      endStep();
    }
  }

 private:
  int records_, each_, dbStatus_;
};

// The speed level of count and purge (display setting 27), as the
// preferences store it and the program derives the batch sizes.
void setSpeedLevel(int32_t level) {
  std::string unused;
  // ASSERT_TRUE returns from this helper alone: on failure the batch sizes are not derived, the
  // test is marked failed, and SetUp still carries on.
  ASSERT_TRUE(Konfig(7, 27, level, unused));
  // Must follow the Konfig call, because the batch sizes are derived from the stored level.
  SpeedVal(2, 0, 0);
}

// The fields stand in the order of the report callback's arguments, which SetUp passes straight
// into a braced initializer.
struct Report {
  int action;
  int32_t seconds;
  int completed, kind;
  uint32_t forum;
};

class FrameTest : public ::testing::Test {
 protected:
  vm::test::ProgramDir dir;
  RecordingView view;
  std::vector<Report> reports;

  void SetUp() override {
    // Globals, settings and the busy count outlive a single test, so they are reset first. The
    // speed level and the Mem fields are set after the resets, which would otherwise wipe them
    // out.
    resetGlobals();
    resetSettings();
    resetBusyCount();
    setSpeedLevel(4);
    Mem.ForumNumber = 9;
    Mem.Description = "Office Mail";
    setTaskReport([this](int a, int32_t s, int c, int k, uint32_t f) {
      reports.push_back({a, s, c, k, f});
    });
  }
  void TearDown() override {
    // The callback holds a pointer to this fixture, so it has to be taken out before the fixture
    // is destroyed.
    setTaskReport({});
    resetBusyCount();
    resetGlobals();
  }
  // Runs ticks until the frame stops running (at most n).
  void runTicks(StandIn& f, int n = 1000) {
    // The limit turns a frame that never stops into a failed expectation instead of a hanging
    // test.
    for (int i = 0; i < n && f.running(); ++i) f.tick();
  }
};

TEST_F(FrameTest, ClosingWithoutStartLeavesAnotherWindowsHold) {
  NextTask(BusyRaise);  // another window works
  GlobalRequest = RequestPurge;
  StandIn f(view, 10);
  ASSERT_TRUE(f.open());
  f.close();
  EXPECT_TRUE(f.ended());
  // The 1 left over is the other window's hold. A close that released without having raised would
  // bring it to 0.
  EXPECT_EQ(busyCount(), 1);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(f.filesClosed, 1);
  EXPECT_EQ(f.visited, 0);
}

TEST_F(FrameTest, StartHoldsTheBusyCountOnceAndTheEndReleasesItOnce) {
  NextTask(BusyRaise);  // another window works
  GlobalRequest = RequestCount;
  StandIn f(view, 10);
  ASSERT_TRUE(f.open());
  EXPECT_EQ(GlobalRequest, 0);
  f.start();
  f.start();  // a second Accepted raises nothing
  // One hold from the other window and one from this run, although start was called twice.
  EXPECT_EQ(busyCount(), 2);
  runTicks(f);
  // The frame only posts the request to close itself, so the test calls close() in the window's
  // place. The second close() must not release the busy count again.
  EXPECT_EQ(view.selfPosts, std::vector<int>{ev::CloseWindow});
  f.close();
  f.close();
  EXPECT_EQ(busyCount(), 1);
  EXPECT_EQ(f.run().Completed, 1);
  ASSERT_EQ(view.namedPosts.size(), 1u);
  EXPECT_EQ(view.namedPosts[0].first, "BrowseMail");
  EXPECT_EQ(view.namedPosts[0].second, EventRecount);
  EXPECT_EQ(GlobalResponse, 2);
}

TEST_F(FrameTest, TitlesFollowRequestAndTaskMode) {
  struct Case {
    int request, doTask;
    const char* title;
  } cases[] = {{RequestPurge, 0, " Message Purging [Office Mail]"},
               {RequestCount, 0, " Message Counting [Office Mail]"},
               {RequestPurge, 2, " Scheduled Message Purging [Office Mail]"},
               {RequestCount, 2, " Scheduled Message Counting [Office Mail]"}};
  for (const Case& c : cases) {
    RecordingView v;
    Mem.DoTask = c.doTask;
    GlobalRequest = c.request;
    StandIn f(v, 0);
    ASSERT_TRUE(f.open());
    EXPECT_EQ(v.title, c.title);
    f.close();
  }
}

// Speed level 4 gives 275 records per tick: a tick stops after the record
// that takes TickCount past 275.
TEST_F(FrameTest, ATickHandlesTheRecordThatPassesTheBatchSize) {
  // With cost 1, 275 records reach the limit but do not pass it, so the 276th is still handled.
  // With cost 2, 137 records make 274 and the 138th makes 276. The 1000 records make sure that the
  // limit ends the tick, not the end of the data.
  struct Case {
    int each;
    int firstTick;
  } cases[] = {{1, 276}, {2, 138}};
  for (const Case& c : cases) {
    RecordingView v;
    GlobalRequest = RequestPurge;
    StandIn f(v, 1000, c.each);
    ASSERT_TRUE(f.open());
    EXPECT_EQ(f.run().TickLimit, 275);
    f.start();
    f.tick();
    EXPECT_EQ(f.visitedPerTick.at(0), c.firstTick) << "cost " << c.each;
    f.close();
  }
}

// A transaction commits when more than 5000 records were counted since it
// began, at the end of that tick, and at the end of the step.
TEST_F(FrameTest, CommitsPast5000RecordsAndAtTheEndOfAStep) {
  GlobalRequest = RequestPurge;
  // 18 full ticks of 276 = 4968; the 19th tick brings it to 5244.
  StandIn f(view, 6000);
  ASSERT_TRUE(f.open());
  f.start();
  for (int i = 0; i < 18; ++i) f.tick();
  EXPECT_EQ(f.run().SinceCommit, 4968);
  EXPECT_EQ(f.commits(), 0);
  f.tick();
  EXPECT_EQ(f.commits(), 1);
  EXPECT_EQ(f.run().SinceCommit, 0);
  EXPECT_EQ(f.run().InTransaction, 0);
  runTicks(f);
  // After 5244 records 756 are left, done in ticks of 276, 276 and 204. That stays below 5000, so
  // only the end of the step can cause this second commit.
  EXPECT_EQ(f.commits(), 2);  // the end of the step
  f.close();
}

TEST_F(FrameTest, ProgressBarRangeFromCalcMax) {
  // The upper end of the bar is a 16-bit number, so totals above 32767 are scaled down. For
  // 100000, dividing by 2 gives 50000 and by 3 gives 33333, both too large; 4 gives 25000, which
  // fits.
  struct Case {
    double total;
    int16_t high;
    int32_t divisor;
  } cases[] = {{0, 0, 1}, {32767, 32767, 1}, {32768, 16384, 2}, {100000, 25000, 4}};
  for (const Case& c : cases) {
    StandIn f(view, 0);
    f.newProgress(c.total);
    EXPECT_EQ(f.run().ProgressHigh, c.high) << c.total;
    EXPECT_EQ(f.run().ProgressDivisor, c.divisor) << c.total;
  }
}

TEST_F(FrameTest, UnattendedRunStartsByItselfAndReportsOnce) {
  // Has to be set before open(), because an unattended frame starts itself there; this test never
  // calls start().
  Mem.DoTask = TaskMode::Unattended;
  GlobalRequest = RequestPurge;
  StandIn f(view, 10);
  ASSERT_TRUE(f.open());
  EXPECT_TRUE(view.running);
  EXPECT_EQ(view.timer, 100);
  EXPECT_EQ(busyCount(), 1);
  runTicks(f);
  f.close();
  // An ASSERT, since the lines below read reports[0] and must not run on an empty list.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].action, CleanUpReport);
  EXPECT_EQ(reports[0].completed, ResultCompleted);
  EXPECT_EQ(reports[0].kind, StepKindPurge);
  EXPECT_EQ(reports[0].forum, 9u);
  EXPECT_TRUE(view.mainPosts.empty());
  EXPECT_EQ(Mem.DoTask, TaskMode::Unattended);
  EXPECT_EQ(busyCount(), 0);
  EXPECT_TRUE(dir.boxes().shown.empty());
}

TEST_F(FrameTest, UnattendedRunClosedEarlyEndsTheTaskUnreported) {
  Mem.DoTask = TaskMode::Unattended;
  GlobalRequest = RequestCount;
  // One tick handles 276 of the 1000 records, so the close below comes in the middle of the run.
  StandIn f(view, 1000);
  ASSERT_TRUE(f.open());
  f.tick();
  f.close();
  EXPECT_EQ(Mem.DoTask, TaskMode::EndedEarly);
  EXPECT_EQ(view.mainPosts, std::vector<int>{EventEndTask});
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(busyCount(), 0);
}

// A step that fails: its transaction is rolled back and the run ends.
class FailingStandIn : public StandIn {
 public:
  using StandIn::StandIn;

 protected:
  // Fails on the first tick without visiting a record, so a single tick is enough to end the run.
  void runStep(int step) override { fail(); }
};

// Every way an unattended window ends tells the task runner exactly once:
// a CleanUp report, or the early end (1393), never both, never twice.
TEST_F(FrameTest, AnUnattendedWindowTellsTheRunnerExactlyOnceHoweverItEnds) {
  enum End { Success, Failure, EarlyClose };
  struct Case {
    const char* what;
    End end;
    int reported;    // CleanUp reports
    int endedEarly;  // 1393 posts
    int completed;   // the reported result
  };
  const Case cases[] = {
      {"success", Success, 1, 0, ResultCompleted},
      {"a failing step", Failure, 1, 0, 2},
      {"closed before its end", EarlyClose, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All rows share one fixture, so reports, view, busy count and task mode are put back before
    // each frame is built. Otherwise the exact counts below would include the previous row's.
    reports.clear();
    view = RecordingView{};
    resetBusyCount();
    Mem.DoTask = TaskMode::Unattended;
    GlobalRequest = RequestPurge;
    // The failing frame is held and deleted through a pointer to its base class, which relies on
    // the frame having a virtual destructor.
    std::unique_ptr<StandIn> f = c.end == Failure ? std::make_unique<FailingStandIn>(view, 10)
                                                  : std::make_unique<StandIn>(view, 1000);
    ASSERT_TRUE(f->open());
    if (c.end == Success) {
      runTicks(*f, 100000);
    } else {
      f->tick();
    }
    f->close();
    f->close();  // a second close request changes nothing
    EXPECT_EQ(static_cast<int>(reports.size()), c.reported);
    EXPECT_EQ(std::count(view.mainPosts.begin(), view.mainPosts.end(), EventEndTask), c.endedEarly);
    if (c.reported == 1) {
      EXPECT_EQ(reports[0].action, CleanUpReport);
      EXPECT_EQ(reports[0].completed, c.completed);
    }
    EXPECT_EQ(busyCount(), 0);
  }
}

TEST_F(FrameTest, DatabaseMarkedForDeletionAsksAndCancelRunsNothing) {
  GlobalRequest = RequestPurge;
  StandIn f(view, 10, 1, 2);
  ASSERT_TRUE(f.open());
  // The answer must be queued before start(), which is the call that shows the box.
  dir.boxes().answers = {BtnCancel};
  f.start();
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_EQ(dir.boxes().shown[0].title, " MailBox marked for deletion!");
  EXPECT_EQ(dir.boxes().shown[0].text, "Delete all?");
  EXPECT_TRUE(view.startDisabled);
  EXPECT_FALSE(f.running());
  // A tick that still arrives after the refusal must not touch a record.
  f.tick();
  EXPECT_EQ(f.visited, 0);
  EXPECT_EQ(busyCount(), 0);
  EXPECT_TRUE(view.mainPosts.empty());
  f.close();
}

TEST_F(FrameTest, DatabaseMarkedForDeletionAnsweredOkHandsItToTheMainWindow) {
  GlobalRequest = RequestPurge;
  StandIn f(view, 10, 1, 2);
  ASSERT_TRUE(f.open());
  dir.boxes().answers = {BtnOk};
  f.start();
  EXPECT_EQ(view.mainPosts, std::vector<int>{EventDeleteDatabase});
  EXPECT_EQ(view.selfPosts, std::vector<int>{ev::CloseWindow});
  // Here start() itself has already closed the files, so the later close() must leave the count at
  // 1.
  EXPECT_EQ(f.filesClosed, 1);
  EXPECT_FALSE(f.running());
  f.close();
  EXPECT_EQ(f.filesClosed, 1);
  EXPECT_EQ(f.visited, 0);
}

TEST_F(FrameTest, CompletionBoxOnlyWithShowTimeAndNeverUnattended) {
  struct Case {
    int showTime, doTask;
    size_t boxes;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {1, 2, 0}};
  for (const Case& c : cases) {
    dir.boxes().clear();
    // Takes back the display setting of the previous row, so that each row depends on its own
    // value only.
    resetSettings();
    int32_t v = c.showTime;
    std::string t;
    ASSERT_TRUE(Konfig(7, 32, v, t));
    Mem.DoTask = c.doTask;
    GlobalRequest = RequestCount;
    RecordingView rv;
    StandIn f(rv, 3);
    ASSERT_TRUE(f.open());
    f.start();
    runTicks(f);
    f.close();
    EXPECT_EQ(dir.boxes().shown.size(), c.boxes) << c.showTime << "/" << c.doTask;
    if (c.boxes == 1) {
      EXPECT_EQ(dir.boxes().shown[0].title, " Count Messages ");
    }
  }
}

}  // namespace
}  // namespace vm::upkeep::test

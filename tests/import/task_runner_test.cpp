// The task runner's chain without the windows: the events it posts are
// pumped here the way the main window relays them, the imports and the
// clean-up windows replaced by their reports.
#include "lib/import/task_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lib/files/busy.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/import/task_schedule.h"
#include "platform/core/clock.h"
#include "platform/core/text.h"
#include "tests/support/program_dir.h"

namespace vm::test {
namespace {

namespace fs = std::filesystem;

// Runs whole tasks without windows. startTask and the calls after it post events, which the poster
// only queues in events_; pump takes them out one by one and answers each as a window would, with
// a made-up import or clean-up report that lets the runner post the next. The chain ends with
// RunOver, which sets over_. Mem.DoTask must be Unattended before startTask. The log, the stored
// task and the trace are then compared with what was expected.
class TaskRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock functions read the fixture's fields at each call, so every date and time in a run
    // is fixed and known.
    setClockSource({[this] { return today_; }, [this] { return clock_; }});
    installTaskRunner();
    // Posting only queues the event. Nothing is handled inside the post, so a step has returned
    // before the next one begins.
    setTaskPoster([this](int e) { events_.push_back(e); });
    setTaskTrace([this](const std::string& l) { trace_.push_back(l); });
  }
  // The poster, trace and clock functions capture this fixture, so they are taken out before it is
  // destroyed.
  void TearDown() override {
    setTaskPoster({});
    setTaskTrace({});
    setCleanUpHandler({});
    setNextTaskHandler({});
    setClockSource({});
    resetGlobals();
  }

  // With onDisk false the record is written but the directory is not made, which gives a database
  // that is listed but missing.
  void addDatabase(uint32_t id, const std::string& name, uint8_t indexType, uint32_t dir,
                   bool onDisk = true) {
    OP_CLOSE(OpenShared, {FileNo::Forums});
    auto& f = Forums();
    f.clear();
    f.rec().ID = id;
    setField(f.rec().DESCRIPTION, name);
    f.rec().DIRNUMBER = dir;
    f.rec().TYPE = 1;
    f.rec().INDEXTYPE = indexType;
    ASSERT_EQ(f.add(), store::Ok);
    OP_CLOSE(CloseCounted, {FileNo::Forums});
    if (onDisk) fs::create_directories(fs::path(Mem.FileDir) / ("F" + std::to_string(dir)));
  }
  void addProcedure(uint32_t id, const std::string& name) {
    OP_CLOSE(OpenShared, {FileNo::Batch});
    auto& b = Batch();
    b.clear();
    b.rec().ID = id;
    b.rec().TYPE = 1;
    setField(b.rec().DESCRIPTION, name);
    ASSERT_EQ(b.add(), store::Ok);
    OP_CLOSE(CloseCounted, {FileNo::Batch});
  }
  // Stores the task and one item for each procedure, in the order given, which need not be the
  // order they run in.
  void addTask(const TasksRecord& t, std::vector<uint32_t> batches) {
    OP_CLOSE(OpenShared, {FileNo::Tasks, FileNo::TaskItem});
    Tasks().rec() = t;
    ASSERT_EQ(Tasks().add(), store::Ok);
    for (uint32_t b : batches) {
      TaskItem().clear();
      TaskItem().rec().TASKID = t.ID;
      TaskItem().rec().BATCHID = b;
      TaskItem().rec().RESULTCODE = 2;  // an old result, reset at the start
      ASSERT_EQ(TaskItem().add(), store::Ok);
    }
    OP_CLOSE(CloseCounted, {FileNo::Tasks, FileNo::TaskItem});
  }
  // Reads the task back from the file, to check what was stored and not what the runner holds in
  // memory. The copy is taken before the file is closed.
  TasksRecord stored(uint32_t id) {
    OP_CLOSE(OpenShared, {FileNo::Tasks});
    Tasks().clear();
    Tasks().rec().ID = id;
    EXPECT_EQ(Tasks().get(TAS::IDKEY), store::Ok);
    TasksRecord t = Tasks().rec();
    OP_CLOSE(CloseCounted, {FileNo::Tasks});
    return t;
  }
  // The lines of the log after the heading line of the last entry.
  std::vector<std::string> logLines() {
    std::ifstream in(taskLogPath(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string all = ss.str();
    std::vector<std::string> lines;
    std::size_t start = 0, end;
    // Splits the log at each CR LF and skips the two bytes. After the last pair start equals the
    // length, which is what the check below relies on. In a log of one run, index 0 is an empty
    // line and index 1 the heading with the task's name.
    while ((end = all.find("\r\n", start)) != std::string::npos) {
      lines.push_back(all.substr(start, end - start));
      start = end + 2;
    }
    EXPECT_EQ(start, all.size());  // every line ends in CR LF
    return lines;
  }

  // Relays the posted events as the main window does; the import of a
  // procedure reports the databases of touches_ and the result of results_.
  void pump() {
    // The guard stops a chain that keeps posting events; over_ then stays false and the tests that
    // check it fail.
    int guard = 0;
    while (!events_.empty() && ++guard < 1000) {
      int e = events_.front();
      // The event is removed before it is handled, because handling it usually queues the next
      // one.
      events_.pop_front();
      switch (e) {
        case task_event::NextBatch:
          RunNextBatch();
          break;
        case task_event::RunImport: {
          uint32_t id = runningTask().batch.ID;
          // An aborted import records no result. It only changes the mode and posts the event, and
          // the runner has to work out what was not run. The default of 0 matches none of the
          // procedures used here.
          if (aborts_ == id) {
            Mem.DoTask = TaskMode::EndedEarly;
            events_.push_back(task_event::RunEndedEarly);
            break;
          }
          // The touched databases are reported before the result, because the result ends this
          // procedure's turn. A procedure without an entry in touches_ reports none.
          for (uint32_t db : touches_[id]) CleanUp(CleanUpTouched, 0, 0, 0, db);
          // Without an entry in results_ the import reports result 1, logged as no errors, and
          // 1234 seconds.
          RecordBatchResult(results_.count(id) ? results_[id] : 1, 1234);
          break;
        }
        case task_event::StartCleanUp:
          // Builds the clean-up steps from the databases the imports reported as touched.
          CleanUp(CleanUpBuild, 0, 0, 0, 0);
          break;
        case task_event::StepPurge:
        case task_event::StepKeyWords:
        case task_event::StepWordIndex:
        case task_event::StepCount:
        case task_event::StepDuplicates: {
          const BatchRecord& step = runningTask().batch;
          steps_.push_back(e);
          // All five kinds of step are answered alike: 7 seconds, result 1, and the type and
          // database of the step the runner has current. That report moves the runner on.
          CleanUp(CleanUpReport, 7, 1, static_cast<int>(step.TYPE), step.DATABASE);
          break;
        }
        case task_event::RunEndedEarly:
          CleanUp(CleanUpAbort, 0, 0, 0, 0);
          break;
        case task_event::RunOver:
          Mem.DoTask = TaskMode::Interactive;
          over_ = true;
          break;
      }
    }
  }

  ProgramDir dir_;
  // 16 December 2026 is a Wednesday; the expected next runs are worked out from this day.
  int32_t today_ = dayNumber(2026, 12, 16);
  int32_t clock_ = clockValue(9, 0, 0);
  std::deque<int> events_;
  std::vector<std::string> trace_;
  // For each procedure id, the databases its made-up import reports as touched.
  std::map<uint32_t, std::vector<uint32_t>> touches_;
  std::map<uint32_t, int> results_;
  uint32_t aborts_ = 0;
  std::vector<int> steps_;
  // Set only by RunOver, so it tells a finished chain from one that ran dry. A test that runs two
  // tasks must reset it.
  bool over_ = false;
};

// Every choice of the task but one leaves its mark: counting is asked for, yet no count step runs
// beside the indexing.
TEST_F(TaskRun, AWholeRunImportsCleansUpLogsAndStoresTheNextRun) {
  addDatabase(500, "Alpha", 1, 4);
  // The index type differs from Alpha's, and so does the last step for each database: 1380 for
  // Alpha and 1379 for Beta.
  addDatabase(600, "Beta", 0, 5);
  addProcedure(20, "Second import");
  addProcedure(10, "First import");
  TasksRecord t{};
  t.ID = 1;
  setField(t.DESCRIPTION, "Nightly");
  t.ACTIVE = 1;
  t.RUNNEXTDATE = today_;
  t.RUNNEXTTIME = clockValue(9, 0, 0);
  t.DAYS[3] = 1;  // Wednesday: a week on
  t.DODUPELIM = t.DOPURGE = t.DOCOUNT = t.DOINDEX = 1;
  // The items are stored as 20 and 10 but run as 10 and 20, so the order of storing does not
  // decide.
  addTask(t, {20, 10});
  touches_[10] = {600};
  // Database 600 is touched by both imports and still cleaned once. Alpha's steps come first
  // although Beta was touched first.
  touches_[20] = {500, 600};
  Mem.DoTask = TaskMode::Unattended;
  startTask(t);
  pump();
  ASSERT_TRUE(over_);
  // Six steps, database by database, duplicates, purge, indexing (no count).
  EXPECT_EQ(steps_, (std::vector<int>{1382, 1378, 1380, 1382, 1378, 1379}));
  std::vector<std::string> lines = logLines();
  // An empty line, the heading, the import title with two lines and the clean-up title with six
  // make twelve.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1].rfind("Nightly ", 0), 0u);
  const std::vector<std::string> rest(lines.begin() + 2, lines.end());
  EXPECT_EQ(rest, (std::vector<std::string>{
                      "Import procedures:",
                      " First import Result: No errors Time: 1,234 s",
                      " Second import Result: No errors Time: 1,234 s",
                      "Cleanup procedures:",
                      " Alpha/Merging Duplicates Result: No errors Time: 7 s",
                      " Alpha/Purging Messages Result: No errors Time: 7 s",
                      " Alpha/Indexing Words Result: No errors Time: 7 s",
                      " Beta/Merging Duplicates Result: No errors Time: 7 s",
                      " Beta/Purging Messages Result: No errors Time: 7 s",
                      " Beta/Indexing Words Result: No errors Time: 7 s",
                  }));
  TasksRecord s = stored(1);
  EXPECT_EQ(s.RESULTCODE, 1);
  // The run falls on the very weekday it repeats on, so the next one is a full week later and not
  // the same day again.
  EXPECT_EQ(s.RUNNEXTDATE, today_ + 7);
  EXPECT_EQ(s.LASTRUNDATE, today_);
  EXPECT_EQ(s.ACTIVE, 1);
  // The event chain.
  auto at = [&](const std::string& l) {
    return std::find(trace_.begin(), trace_.end(), l) - trace_.begin();
  };
  EXPECT_LT(at("start task 1"), at("import procedure 10"));
  EXPECT_LT(at("import procedure 10"), at("import procedure 20"));
  EXPECT_LT(at("import procedure 20"), at("imports done"));
  EXPECT_LT(at("imports done"), at("post 1392"));
  EXPECT_LT(at("post 1392"), at("finish"));
  EXPECT_LT(at("log entry written"), at("post 1394"));
  EXPECT_LT(at("post 1394"), static_cast<long>(trace_.size()));
}

// Three databases are touched, one in order, one without its directory and one without a record.
// The last two are logged without a time, and no step event is posted for them.
TEST_F(TaskRun, AMissingDatabaseIsLoggedAsFailedAndTheRunGoesOn) {
  addDatabase(500, "Alpha", 1, 4);
  addDatabase(700, "Gone", 1, 9, false);  // its directory is not there
  addProcedure(10, "Import");
  TasksRecord t{};
  t.ID = 2;
  setField(t.DESCRIPTION, "Purge");
  t.ACTIVE = 1;
  t.DOPURGE = 1;
  addTask(t, {10});
  touches_[10] = {500, 700, 800};  // 800 is not in the list at all
  Mem.DoTask = TaskMode::Unattended;
  startTask(t);
  pump();
  ASSERT_TRUE(over_);
  EXPECT_EQ(steps_, std::vector<int>{1378});  // only Alpha's step ran
  std::vector<std::string> lines = logLines();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[5], " Alpha/Purging Messages Result: No errors Time: 7 s");
  EXPECT_EQ(lines[6], " Gone/Purging Messages Result: Errors reported");
  // Database 800 has no record to take a name from, so the part before the slash is empty.
  EXPECT_EQ(lines[7], " /Purging Messages Result: Errors reported");
  EXPECT_EQ(stored(2).ACTIVE, 0);  // no repeat: deactivated after its run
}

// The first import keeps its result, while the aborted one and the one after it are both logged as
// not run. The clean-up title is still written, with nothing below it.
TEST_F(TaskRun, AnAbortedImportIsLoggedAsNotRunAndTheTaskDeactivatedOnDisk) {
  addProcedure(10, "Works");
  addProcedure(20, "Cannot run");
  addProcedure(30, "After it");
  TasksRecord t{};
  t.ID = 3;
  setField(t.DESCRIPTION, "Broken");
  t.ACTIVE = 1;
  t.RUNNEXTDATE = today_;
  t.RUNNEXTTIME = 1;
  t.DAYS[0] = 1;
  addTask(t, {10, 20, 30});
  aborts_ = 20;
  Mem.DoTask = TaskMode::Unattended;
  startTask(t);
  pump();
  ASSERT_TRUE(over_);
  std::vector<std::string> lines = logLines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[3], " Works Result: No errors Time: 1,234 s");
  EXPECT_EQ(lines[4], " Cannot run Result: Batch not run");
  EXPECT_EQ(lines[5], " After it Result: Batch not run");
  EXPECT_EQ(lines[6], "Cleanup procedures:");
  TasksRecord s = stored(3);
  // The task would repeat, by its weekday, but an aborted run switches it off all the same and
  // leaves the date of its next run alone.
  EXPECT_EQ(s.ACTIVE, 0);
  EXPECT_EQ(s.RUNNEXTDATE, today_);  // the copy taken at the start
}

TEST_F(TaskRun, ARunNowWithANextRunInThePastGetsANewNextRun) {
  addProcedure(10, "Import");
  TasksRecord t{};
  t.ID = 4;
  t.ACTIVE = 1;
  t.RUNNOWDATE = today_;
  t.RUNNOWTIME = clockValue(8, 0, 0);
  t.RUNNEXTDATE = today_ - 3;
  t.RUNNEXTTIME = clockValue(7, 0, 0);
  // The task repeats on the first of the month. From 16 December the next such day is 1 January
  // 2027, so the past date is not merely moved on by a few days.
  t.MONTHDAYS[0] = 1;
  addTask(t, {10});
  Mem.DoTask = TaskMode::Unattended;
  startTask(t);
  pump();
  TasksRecord s = stored(4);
  EXPECT_EQ(s.RUNNEXTDATE, dayNumber(2027, 1, 1));
  EXPECT_EQ(s.RUNNOWDATE, 0);
  EXPECT_EQ(s.ACTIVE, 1);
  // The request to run now is cleared and the next run lies ahead, so the same task does not start
  // again at once.
  EXPECT_FALSE(taskIsDue(s, true, today_, clock_));

  // A run-now of a repeating task whose next run lies ahead keeps it.
  TasksRecord ahead = t;
  ahead.ID = 5;
  ahead.RUNNEXTDATE = today_ + 2;
  addTask(ahead, {10});
  over_ = false;
  // The mode is set again because the end of the first run put it back to Interactive.
  Mem.DoTask = TaskMode::Unattended;
  startTask(ahead);
  pump();
  // Working the date out anew would have given 1 January; a next run that is still to come is left
  // as it is.
  EXPECT_EQ(stored(5).RUNNEXTDATE, today_ + 2);
}

// The values lie around the places where a comma comes in: none up to 999, one from 1234, two for
// 1234567. The leading group may have one to three digits.
TEST_F(TaskRun, SecondsAreWrittenWithCommasBetweenThousands) {
  EXPECT_EQ(logSeconds(0), "0");
  EXPECT_EQ(logSeconds(999), "999");
  EXPECT_EQ(logSeconds(1234), "1,234");
  EXPECT_EQ(logSeconds(99999), "99,999");
  EXPECT_EQ(logSeconds(1234567), "1,234,567");
}

TEST_F(TaskRun, TheLogIsAppendedWhileAReaderHoldsItOpen) {
  addProcedure(10, "Import");
  TasksRecord t{};
  t.ID = 6;
  t.ACTIVE = 1;
  addTask(t, {10});
  // No run has written the log yet, so its directory and an empty file are made first, to have
  // something to hold open.
  fs::create_directories(fs::path(taskLogPath()).parent_path());
  std::ifstream reader(taskLogPath());  // the log window holds it
  { std::ofstream(taskLogPath(), std::ios::app); }
  std::ifstream holder(taskLogPath());
  ASSERT_TRUE(holder.is_open());
  Mem.DoTask = TaskMode::Unattended;
  startTask(t);
  pump();
  // An empty line, the heading, the import title with one line and the clean-up title: the whole
  // entry was written despite the open reader.
  EXPECT_EQ(logLines().size(), 5u);
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

// Checks reading and deleting the log by themselves, with no runner installed. The tests write the
// log's content directly, in a program directory of their own.
class TaskLogText : public ::testing::Test {
 protected:
  ProgramDir dir_;
};

// Reading a log that does not exist succeeds with an empty text and creates the file, so the
// caller need not treat the first use specially.
TEST_F(TaskLogText, AMissingLogIsCreatedEmptyAndDeleteRemovesIt) {
  std::string text;
  ASSERT_TRUE(readTaskLog(text));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(fs::exists(taskLogPath()));
  EXPECT_TRUE(deleteTaskLog());
  EXPECT_FALSE(fs::exists(taskLogPath()));
}

TEST_F(TaskLogText, TheLogIsReadableByItsOwnerOnly) {
  std::string text;
  ASSERT_TRUE(readTaskLog(text));
  // The permissions are compared as a whole: any right for the group or others, or a right to
  // execute, fails the test.
  EXPECT_EQ(fs::status(taskLogPath()).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(TaskLogText, LinesLoseTrailingBlanksAndALongLogShowsItsNewestPart) {
  {
    std::ofstream out(taskLogPath(), std::ios::binary);
    out << "\r\nfirst   \r\n\r\nsecond\t\r\n";
  }
  std::string text;
  ASSERT_TRUE(readTaskLog(text));
  // Spaces and tabs at the ends of lines go, but the empty lines stay, since they separate the
  // entries.
  EXPECT_EQ(text, "\r\nfirst\r\n\r\nsecond\r\n");
  {
    // Opening without append empties the file, so the ten lines replace the earlier text. Each is
    // 8 bytes long, 80 in all.
    std::ofstream out(taskLogPath(), std::ios::binary);
    for (int i = 0; i < 10; ++i) out << "line " << i << "\r\n";
  }
  ASSERT_TRUE(readTaskLog(text, 20));
  EXPECT_EQ(text, "line 8\r\nline 9\r\n");  // whole lines, the newest
}

}  // namespace
}  // namespace vm::test

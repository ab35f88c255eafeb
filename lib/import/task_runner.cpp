// The task runner: the import phase, the clean-up phase and the task log.
#include "lib/import/task_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <utility>

#include "lib/files/busy.h"
#include "lib/files/database_list.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/import/imp_forum.h"
#include "lib/import/import_worker.h"
#include "lib/import/task_schedule.h"
#include "platform/core/clock.h"
#include "platform/core/text.h"
#include "platform/store/transaction.h"

namespace vm {
namespace {

// Makes the log, when it is not there, readable by its owner only (it names
// the databases and their mail); false when it cannot be made.
bool createTaskLog(const std::string& path) {
  // The mode applies only when the file is created; an existing log keeps its content and its
  // rights, since nothing is truncated here.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  return ::close(fd) == 0;
}

namespace fs = std::filesystem;

// The one task run of the process, shared by all functions below. As a function's static it exists
// from the first call on, whatever the order of initialization.
RunningTask& state() {
  static RunningTask r;
  return r;
}

std::function<void(const std::string&)>& tracer() {
  static std::function<void(const std::string&)> t;
  return t;
}

// The runner advances by events alone: startTask posts NextBatch, RunNextBatch posts RunImport or,
// when the imports are over, StartCleanUp, and nextStep posts one clean-up step at a time until
// finish posts RunOver.
void post(int event) {
  taskTrace("post " + std::to_string(event));
  postTaskEvent(event);
}

// NextTask 11: the images of the import phase cleared.
void clearImages() {
  state().task = TasksRecord{};
  state().batch = BatchRecord{};
  state().item = TaskItemRecord{};
}

// The place of a step within its database, also used to match a report to its step. Both kinds of
// indexing share place 4, which is unambiguous because buildSteps adds at most one of them per
// database.
int orderOf(int code) {
  switch (code) {
    case StepCodeDuplicates:
      return 1;
    case StepCodePurge:
      return 2;
    case StepCodeCount:
      return 3;
    default:
      return 4;  // key-word or word indexing
  }
}

int eventOf(int code) {
  switch (code) {
    case StepCodePurge:
      return task_event::StepPurge;
    case StepCodeKeyWords:
      return task_event::StepKeyWords;
    case StepCodeWordIndex:
      return task_event::StepWordIndex;
    case StepCodeCount:
      return task_event::StepCount;
    default:
      return task_event::StepDuplicates;
  }
}

// Both kinds of indexing appear under one name in the log.
const char* logName(int code) {
  switch (code) {
    case StepCodeDuplicates:
      return "Merging Duplicates";
    case StepCodePurge:
      return "Purging Messages";
    case StepCodeCount:
      return "Counting";
    default:
      return "Indexing Words";
  }
}

// Result 0, the state before a run, falls to the last text, so steps left over by an early finish
// are logged as not run.
std::string resultText(int result) {
  return result == 1   ? "Result: No errors"
         : result == 2 ? "Result: Errors reported"
                       : "Result: Batch not run";
}

// A time is given for an error-free run only, as in "Time: 1,234 s". The blank left before an
// empty time is cut by rtrim when the log is written.
std::string timeText(int result, int32_t seconds) {
  return result == 1 ? "Time: " + logSeconds(seconds) + " s" : std::string();
}

std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

// The database's record, or false when it is not in the list or its
// directory is gone (its steps cannot run).
bool readDatabase(uint32_t id, ForumsRecord& out) {
  // The record is handed out before the directory is tested, so a database with a missing
  // directory still delivers its INDEXTYPE. A file system error counts as a missing directory and
  // does not throw.
  auto& f = Forums();
  f.clear();
  f.rec().ID = id;
  if (f.get(FOR::ForumKey) != store::Ok) return false;
  out = f.rec();
  std::error_code ec;
  return fs::is_directory(fs::path(clipped(Mem.FileDir)) / databaseDirectory(out.DIRNUMBER), ec);
}

// Crosses the touched databases with the task's clean-up flags. Databases 3 and 7 with purge and
// indexing give purge 3, index 3, purge 7, index 7; nextStep runs them in this sequence.
void buildSteps() {
  RunningTask& r = state();
  const TasksRecord& t = r.cleanUpTask;
  OP_CLOSE(OpenShared, {FileNo::Forums});
  for (uint32_t db : r.touched) {
    ForumsRecord rec{};
    const bool usable = readDatabase(db, rec);
    auto add = [&](int code) {
      // Result 0 marks the step as still to run, which is what nextStep looks for.
      CleanupStep s{db, code, orderOf(code), 0, 0};
      if (!usable) {
        // Nothing can run on a database that is gone: the step failed.
        s.result = 2;
        std::cerr << "Task step " << logName(code) << " on database " << db
                  << " not run: the database is missing\n";
        taskTrace("step " + std::to_string(code) + " database " + std::to_string(db) +
                  " missing: failed");
      }
      r.steps.push_back(s);
    };
    if (t.DODUPELIM) add(StepCodeDuplicates);
    if (t.DOPURGE) add(StepCodePurge);
    // With both flags set the purge takes the place of the count, and no counting step is added.
    if (t.DOCOUNT && !t.DOPURGE) add(StepCodeCount);
    // A database that is not in the list leaves rec empty, so its failed step is entered as
    // key-word indexing.
    if (t.DOINDEX) add(rec.INDEXTYPE != 0 ? StepCodeWordIndex : StepCodeKeyWords);
  }
  OP_CLOSE(CloseCounted, {FileNo::Forums});
  r.touched.clear();
}

// Collects the whole entry before touching the log. Import results come from the stored task
// items, clean-up results from the steps in memory, so this has to run before finish clears them.
void appendLog() {
  RunningTask& r = state();
  std::vector<std::string> lines;
  lines.emplace_back();
  lines.push_back(clipped(fieldText(r.cleanUpTask.DESCRIPTION)) + " " +
                  formatDate(today(), "@D18") + " " + formatTime(clockNow(), "@T7"));
  lines.emplace_back("Import procedures:");
  OP_CLOSE(OpenShared, {FileNo::TaskItem, FileNo::Batch, FileNo::Forums});
  auto& items = TaskItem();
  const uint32_t id = r.cleanUpTask.ID;
  items.clear();
  items.rec().TASKID = id;
  items.setFrom(TIM::TASKKEY);
  while (items.next() == store::Ok && items.rec().TASKID == id) {
    const TaskItemRecord item = items.rec();
    auto& b = Batch();
    b.clear();
    b.rec().ID = item.BATCHID;
    // A procedure that no longer exists keeps its line, with an empty name.
    std::string name =
        b.get(BAT::IDKEY) == store::Ok ? clipped(fieldText(b.rec().DESCRIPTION)) : "";
    // What the import did, where this run recorded it.
    auto figures = r.figures.find(item.BATCHID);
    lines.push_back(" " + name + " " + resultText(item.RESULTCODE) + " " +
                    timeText(item.RESULTCODE, item.EVENTTIME) +
                    (figures == r.figures.end() ? "" : " - " + figures->second));
  }
  lines.emplace_back("Cleanup procedures:");
  for (const auto& s : r.steps) {
    auto& f = Forums();
    f.clear();
    f.rec().ID = s.database;
    std::string name =
        f.get(FOR::ForumKey) == store::Ok ? clipped(fieldText(f.rec().DESCRIPTION)) : "";
    lines.push_back(" " + name + "/" + logName(s.code) + " " + resultText(s.result) + " " +
                    timeText(s.result, s.seconds));
  }
  OP_CLOSE(CloseCounted, {FileNo::Forums, FileNo::Batch, FileNo::TaskItem});
  // Opened for every entry and closed at once: readers (the log window)
  // may hold it open meanwhile.
  const std::string path = taskLogPath();
  std::ofstream out;
  // The file is made first because the stream alone would create it with the default rights
  // instead of the owner's only.
  if (createTaskLog(path)) out.open(path, std::ios::binary | std::ios::app);
  if (!out) {
    // No prompt while unattended: the error goes to standard error and the
    // trace, and the finish goes on without an entry.
    std::string text = "TaskLog.Txt could not be opened: " + std::string(std::strerror(errno));
    std::cerr << text << '\n';
    taskTrace(text);
    return;
  }
  for (const auto& l : lines) out << rtrim(l) << "\r\n";
  // Pushes the buffered text out now, so that a write error shows in the stream's state for the
  // test below and not only at closing.
  out.flush();
  if (!out) {
    std::cerr << "TaskLog.Txt could not be written\n";
    taskTrace("TaskLog.Txt could not be written");
    return;
  }
  taskTrace("log entry written");
}

// The log entry comes first because it needs the steps, figures and task image emptied below. An
// early end also switches the task off and removes its stamp, so that it does not start again by
// itself. RunOver is posted last, when the state is ready for another task.
void finish(bool early) {
  RunningTask& r = state();
  taskTrace(early ? "finish early" : "finish");
  appendLog();
  if (early) {
    TasksRecord t = r.cleanUpTask;
    t.ACTIVE = 0;
    t.RUNNOWDATE = t.RUNNOWTIME = 0;
    if (!StoreTask(t)) taskTrace("task could not be deactivated");
  }
  r.cleanUpTask = TasksRecord{};
  r.batch = BatchRecord{};
  r.touched.clear();
  r.steps.clear();
  r.figures.clear();
  r.started = false;
  clearImages();
  post(task_event::RunOver);
}

// Posts the first step without a result and returns. The step is not marked as under way, so a
// second call before its report would post it again. Steps preset as failed are passed over, and
// with none left, or none built, the run is finished.
void nextStep() {
  RunningTask& r = state();
  for (const auto& s : r.steps) {
    if (s.result != 0) continue;
    // The batch image describes the step to whoever handles the event: the step code as its type,
    // and the database.
    r.batch = BatchRecord{};
    r.batch.TYPE = static_cast<uint32_t>(s.code);
    r.batch.DATABASE = s.database;
    taskTrace("step " + std::to_string(s.code) + " database " + std::to_string(s.database));
    post(eventOf(s.code));
    return;
  }
  finish(false);
}

// During a run the imports report the databases they used, then Build makes the steps once and
// each step answers with Report, which leads to the next. An interactive program has no task run,
// so the calls do nothing there.
void cleanUp(int action, int32_t seconds, int result, int code, uint32_t database) {
  if (Mem.DoTask == TaskMode::Interactive) return;
  RunningTask& r = state();
  switch (action) {
    case CleanUpTouched: {
      // Keeps the list sorted and free of repeats: 5 added to 2 and 7 gives 2, 5, 7, and a second
      // 5 changes nothing. Each database is therefore cleaned up once, however many imports used
      // it.
      auto at = std::lower_bound(r.touched.begin(), r.touched.end(), database);
      if (at == r.touched.end() || *at != database) r.touched.insert(at, database);
      break;
    }
    case CleanUpBuild:
      // A second Build would post the step under way once more. startTask and finish reset the
      // flag.
      if (r.started) return;
      r.started = true;
      buildSteps();
      nextStep();
      break;
    case CleanUpReport: {
      taskTrace("report step " + std::to_string(code) + " database " + std::to_string(database) +
                " result " + std::to_string(result));
      const int order = orderOf(code);
      auto match = std::find_if(r.steps.begin(), r.steps.end(), [&](const CleanupStep& s) {
        return s.database == database && s.order == order;
      });
      // A report that matches no step answers for the first unrun one, so
      // that no step is posted again without end.
      if (match == r.steps.end())
        match = std::find_if(r.steps.begin(), r.steps.end(),
                             [](const CleanupStep& s) { return s.result == 0; });
      if (match != r.steps.end()) {
        // Any result other than 1 is stored as 2. A 0 taken over as it is would leave the step
        // unrun, and nextStep would post it again.
        match->result = result == 1 ? 1 : 2;
        match->seconds = result == 1 ? seconds : 0;
      }
      nextStep();
      break;
    }
    case CleanUpNext:
      // Moves on without recording a result.
      nextStep();
      break;
    case CleanUpAbort:
      finish(true);
      break;
    default:
      break;
  }
}

}  // namespace

const RunningTask& runningTask() { return state(); }

void setTaskTrace(std::function<void(const std::string&)> trace) { tracer() = std::move(trace); }

void taskTrace(const std::string& line) {
  // Without a tracer set, the line is dropped.
  if (tracer()) tracer()(line);
}

std::string taskLogPath() { return (fs::path(clipped(Mem.Net)) / "CFG" / "TaskLog.Txt").string(); }

// On failure the text holds the error message instead of the log, so the caller has something to
// show either way. A log that does not exist yet is created and read as empty.
bool readTaskLog(std::string& text, std::size_t limit) {
  text.clear();
  const std::string path = taskLogPath();
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    // An error here is not looked at; a directory that could not be made shows as the failure to
    // create the file.
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (!createTaskLog(path)) {
      text = "TaskLog.Txt could not be created: " + std::string(std::strerror(errno));
      return false;
    }
  }
  // Read without excluding anyone: the runner may append meanwhile.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    text = "TaskLog.Txt could not be opened: " + std::string(std::strerror(errno));
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    // The CR has to go before rtrim, which stops at it and would keep the blanks in front. Each
    // line then gets CR LF again, also a last line that had no line end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text += rtrim(line) + "\r\n";
  }
  // Keeps the end of the log and starts it at a whole line. With "ab", "cd" and "ef", 12
  // characters with their line ends, and a limit of 9, from is 3; the search starts at 2, finds
  // the first line end there and erases 4 characters, leaving 8.
  if (text.size() > limit) {
    std::size_t from = text.size() - limit;
    std::size_t lineStart = text.find("\r\n", from > 0 ? from - 1 : 0);
    text.erase(0, lineStart == std::string::npos ? from : lineStart + 2);
  }
  return true;
}

// Removing a log that does not exist sets no error and counts as success.
bool deleteTaskLog() {
  std::error_code ec;
  fs::remove(taskLogPath(), ec);
  return !ec;
}

std::string logSeconds(int32_t seconds) {
  std::string digits = std::to_string(seconds < 0 ? 0 : seconds);
  std::string out;
  int n = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it, ++n) {
    // Counted from the right, a comma goes in before the fourth, seventh and so on: 86400 becomes
    // 86,400. The test for n keeps a comma from the end. Negative seconds were already turned into
    // 0.
    if (n > 0 && n % 3 == 0) out.insert(out.begin(), ',');
    out.insert(out.begin(), *it);
  }
  return out;
}

void startTask(const TasksRecord& task) {
  RunningTask& r = state();
  // Two copies of the task are kept: this one serves the import phase and is emptied by
  // clearImages, while cleanUpTask lasts until finish has written the log.
  r.task = task;
  taskTrace("start task " + std::to_string(task.ID));
  OP_CLOSE(OpenShared, {FileNo::TaskItem});
  auto& items = TaskItem();
  store::Transaction tx;
  tx.begin({&items}, 5);
  if (!CheckTransaction(tx)) {
    items.clear();
    items.rec().TASKID = task.ID;
    items.setFrom(TIM::TASKKEY);
    bool ok = true;
    // RunNextBatch takes a result of 0 as not yet run, so the results of the previous run are
    // wiped here. One transaction covers all items; when one cannot be stored, none is committed.
    while (ok && items.next() == store::Ok && items.rec().TASKID == task.ID) {
      items.rec().RESULTCODE = 0;
      items.rec().EVENTTIME = 0;
      ok = UppDat(items, OpPut, TransactionMode);
    }
    if (ok) (void)tx.commit();
  }
  OP_CLOSE(CloseCounted, {FileNo::TaskItem});
  // CleanUp 1.
  r.cleanUpTask = task;
  r.touched.clear();
  r.steps.clear();
  r.started = false;
  post(task_event::NextBatch);
}

// Scans the task's items from the start on every call and posts the first one without a result.
// The finished ones before it only feed the summary, which is used once no item is left to run.
void RunNextBatch() {
  if (Mem.DoTask == TaskMode::EndedEarly) return;
  RunningTask& r = state();
  OP_CLOSE(OpenShared, {FileNo::Tasks, FileNo::Batch, FileNo::TaskItem});
  int summary = 0;
  bool posted = false;
  auto& items = TaskItem();
  const uint32_t id = r.task.ID;
  items.clear();
  items.rec().TASKID = id;
  items.setFrom(TIM::TASKKEY);
  while (items.next() == store::Ok && items.rec().TASKID == id) {
    const TaskItemRecord item = items.rec();
    if (item.RESULTCODE != 0) {
      // One item with errors decides the whole task: results 1, 2, 1 give 1, then 2, and stay at
      // 2.
      if (summary == 0 || item.RESULTCODE == 2) summary = item.RESULTCODE == 2 ? 2 : 1;
      continue;
    }
    auto& b = Batch();
    b.clear();
    b.rec().ID = item.BATCHID;
    if (b.get(BAT::IDKEY) != store::Ok) {
      // The items from here on keep result 0 and are logged as not run; the summary covers those
      // before.
      taskTrace("procedure " + std::to_string(item.BATCHID) + " missing");
      break;  // the import phase ends here
    }
    // RecordBatchResult later completes this copy of the item and stores it, so it must stay in
    // place until the import has reported.
    r.batch = b.rec();
    r.item = item;
    taskTrace("import procedure " + std::to_string(item.BATCHID));
    posted = true;
    break;
  }
  OP_CLOSE(CloseCounted, {FileNo::TaskItem, FileNo::Batch, FileNo::Tasks});
  if (posted) {
    post(task_event::RunImport);
    return;
  }
  // Worked on as a copy, so cleanUpTask still shows the task as it was when it started.
  TasksRecord t = r.task;
  t.RESULTCODE = static_cast<uint8_t>(summary);
  const int32_t day = today(), clock = clockNow();
  if (hasRunNowStamp(t)) {
    // An extra run: the repeats stay, but a next run that is not in the
    // future would start the task again at once, so it is computed anew.
    if (t.RUNNEXTDATE == 0) {
      // No repeat is planned and the stamp is cleared below, so nothing is left to start the task;
      // it goes inactive by the same rule as in the task form.
      t.RUNNEXTTIME = 0;
      t.ACTIVE = 0;
    } else if (!nextRunInFuture(t, day, clock)) {
      computeNextRun(t, day);
    }
    t.RUNNOWDATE = t.RUNNOWTIME = 0;
    t.LASTRUNDATE = day;
    t.LASTRUNTIME = clock;
    if (!StoreTask(t)) taskTrace("task could not be stored");
  } else if (!SetNextRun(t)) {
    taskTrace("task could not be stored");
  }
  taskTrace("imports done");
  // Only the import images go. The clean-up phase still needs cleanUpTask, the touched databases
  // and the figures.
  clearImages();
  post(task_event::StartCleanUp);
}

void RecordBatchResult(int result, int32_t seconds, const std::string& figures) {
  if (Mem.DoTask == TaskMode::EndedEarly) return;
  RunningTask& r = state();
  // The figures have no place in the item's record; they stay in memory under the batch id until
  // the log entry is written.
  if (!figures.empty()) r.figures[r.item.BATCHID] = figures;
  r.item.RESULTCODE = static_cast<uint8_t>(result);
  // A time is kept for an error-free import only, as timeText shows no other.
  r.item.EVENTTIME = result == 1 ? seconds : 0;
  taskTrace("import result " + std::to_string(result));
  OP_CLOSE(OpenShared, {FileNo::TaskItem});
  auto& items = TaskItem();
  items.clear();
  items.rec().TASKID = r.item.TASKID;
  items.rec().BATCHID = r.item.BATCHID;
  if (HoldRec(items, TIM::TASKKEY, true)) {
    items.rec() = r.item;
    (void)UppDat(items, OpPut, ReportMode);
  }
  OP_CLOSE(CloseCounted, {FileNo::TaskItem});
  post(task_event::NextBatch);  // NextTask 10
}

// Connects the runner to the import code through handlers, so it has to be called before a task is
// started.
void installTaskRunner() {
  setNextTaskHandler([](int action) {
    switch (action) {
      case 10:
        // Asks for the next item without recording a result, unlike RecordBatchResult; after an
        // early end nothing more is posted.
        if (Mem.DoTask != TaskMode::EndedEarly) post(task_event::NextBatch);
        break;
      case 11:
        clearImages();
        break;
      default:
        break;
    }
    return 0;
  });
  setCleanUpHandler(cleanUp);
  setTargetUsedReporter([](uint32_t id) { CleanUp(CleanUpTouched, 0, 0, 0, id); });
  ImportWorker::setBatchResultReporter(
      [](uint8_t result, int32_t seconds, const std::string& figures) {
        RecordBatchResult(result, seconds, figures);
      });
}

}  // namespace vm

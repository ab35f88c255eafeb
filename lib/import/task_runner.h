#pragma once
// The task runner: carries a started task to its end without a user. It
// runs the task's predefined imports one after the other (RunNextBatch,
// RecordBatchResult), then the clean-up steps on every database that
// received messages (CleanUp 3 and 4), and appends the run's entry to
// TaskLog.Txt. Each link ends by posting an event to the main window, which
// relays it into the next call (the main window's task relays).
//
//   startTask  -> 1385 -> RunNextBatch -> 1377 import ... RecordBatchResult
//              -> 1385 ... -> (no item left: next run stored) 1392
//   1392 -> CleanUp 3 -> 1378..1382 step ... CleanUp 4 -> next step ...
//        -> finish: log entry, 1394
//   a window that ends the run early: Mem.DoTask 6, 1393 -> CleanUp 6:
//        log entry with what was done, the task deactivated and stored, 1394
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "lib/files/records.h"
#include "platform/core/export.h"

namespace vm {

namespace task_event {
constexpr int RunImport = 1377;
constexpr int StepPurge = 1378;
constexpr int StepKeyWords = 1379;
constexpr int StepWordIndex = 1380;
constexpr int StepCount = 1381;
constexpr int StepDuplicates = 1382;
constexpr int NextBatch = 1385;
constexpr int StartCleanUp = 1392;
constexpr int RunEndedEarly = 1393;
constexpr int RunOver = 1394;
}  // namespace task_event

// Step codes of the clean-up steps.
enum StepCode : int {
  StepCodePurge = 2,
  StepCodeKeyWords = 3,
  StepCodeWordIndex = 4,
  StepCodeCount = 5,
  StepCodeDuplicates = 6
};

// CleanUp actions.
enum CleanUpAction : int {
  CleanUpOpen = 1,
  CleanUpTouched = 2,
  CleanUpBuild = 3,
  CleanUpReport = 4,
  CleanUpNext = 5,
  CleanUpAbort = 6
};

struct CleanupStep {
  uint32_t database = 0;
  int code = 0;
  int order = 0;
  int result = 0;
  int32_t seconds = 0;
};

// The runner's state (NextTask's images and the clean-up record).
struct RunningTask {
  TasksRecord task{};
  BatchRecord batch{};
  TaskItemRecord item{};
  TasksRecord cleanUpTask{};
  std::vector<uint32_t> touched;
  std::map<uint32_t, std::string> figures;  // per procedure id: what its import did
  std::vector<CleanupStep> steps;
  bool started = false;
};
VM_API const RunningTask& runningTask();

// Installs the runner: NextTask's actions 10, 11, 15-20, CleanUp, the
// import's reports of touched databases and of its result.
VM_API void installTaskRunner();

// NextTask 15: start the task (items reset, CleanUp 1, 1385 posted).
VM_API void startTask(const TasksRecord& task);
// The procedure starter's code 208.
VM_API void RunNextBatch();
// The import worker's end in task mode.
// The figures (converted, skipped, imported) go into the log's line of the
// procedure.
VM_API void RecordBatchResult(int result, int32_t seconds, const std::string& figures = {});

// The log's name: the program directory's CFG/TaskLog.Txt.
VM_API std::string taskLogPath();
// The log window's text: the log read shared (created empty when missing),
// each line without its trailing blanks and ended by CR LF; a log longer
// than the limit shows its newest part, from a line start. False (and the
// error in text) when the log cannot be created or read.
VM_API bool readTaskLog(std::string& text, std::size_t limit = 64000);
// The log window's Delete; the next run creates the log again.
VM_API bool deleteTaskLog();

// "1,234": the seconds with a comma between thousands.
VM_API std::string logSeconds(int32_t seconds);

// A trace of the run's links (tests, and standard error in the program).
VM_API void setTaskTrace(std::function<void(const std::string&)> trace);
VM_API void taskTrace(const std::string& line);

}  // namespace vm

/*
 * Drives one run of an upkeep window in timer ticks. Opening takes over the request and opens the
 * files; the first step is then prepared at once in an unattended run, or when the user starts it.
 * Ticks run the current step, which works through records in batches until its tick limit, while
 * its transaction may stay open across ticks. Failures and the window's close both lead to endRun,
 * which releases what the run holds. The list of databases being worked on is shared by all
 * windows and guarded by a mutex.
 */
#include "app/upkeep/upkeep_frame.h"

#include <mutex>
#include <set>

#include "app/upkeep/upkeep_codes.h"
#include "app/upkeep/upkeep_marker.h"
#include "lib/files/busy.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm::upkeep {
namespace {

// Display settings read at opening.
constexpr int kShowTime = 32;
// Records counted since the begin after which a batch commits.
constexpr int32_t kCommitAfter = 5000;
// Seconds a transaction waits for its files.
constexpr int kWaitSeconds = 5;

// The databases upkeep runs work on now (several windows, several threads).
std::mutex& runningLock() {
  static std::mutex m;
  return m;
}
// A multiset, since two windows may work on the same database: each adds its own entry, and the
// database counts as busy until the last one is gone. Read and change it only while holding
// runningLock.
std::multiset<uint32_t>& runningOn() {
  static std::multiset<uint32_t> s;
  return s;
}

}  // namespace

bool upkeepRunning(uint32_t forum) {
  std::lock_guard<std::mutex> hold(runningLock());
  return runningOn().count(forum) != 0;
}

// One report interface for every task-mode window: the task runner's CleanUp.
void setTaskReport(TaskReport report) { setCleanUpHandler(std::move(report)); }

// ---- opening ----------------------------------------------------------------

UpkeepFrame::UpkeepFrame(FrameValues values, UpkeepView& view) : values_(values), view_(view) {}

UpkeepFrame::~UpkeepFrame() {
  // A window torn down without its close sequence still gives its hold back
  // and leaves no transaction open.
  if (tx_.active()) tx_.rollback();
}

bool UpkeepFrame::unattendedRun() const { return Mem.DoTask == TaskMode::Unattended; }

int UpkeepFrame::stepKind() const {
  return run_.Request == RequestPurge ? values_.stepKindRequest1 : values_.stepKindRequest2;
}

bool UpkeepFrame::open() {
  run_.Request = GlobalRequest;
  GlobalRequest = 0;
  // Stands for "not completed" until the run's steps say otherwise; close and the task report read
  // it.
  run_.Completed = 2;
  run_.Seconds = 0;
  if (!openFiles()) {
    endRun();
    return false;
  }
  filesClosed_ = false;
  view_.setTimer(0);
  view_.setTitle(waitingTitle(Mem.DoTask != TaskMode::Interactive));
  if (Mem.DoTask != TaskMode::Interactive) view_.floatOnTop();
  if (!fillCounters()) {
    endRun();
    return false;
  }
  int32_t showTime = 0;
  std::string unused;
  run_.ShowTime = Konfig(8, kShowTime, showTime, unused) ? showTime : 0;
  run_.TickLimit = SpeedVal(3, values_.speedKind, 300);
  if (unattendedRun()) {
    view_.showRunning();
    view_.setTimer(values_.periodHundredths);
    // The timer already runs here, but ticks are ignored until startRunning sets running_, so no
    // step runs half prepared.
    prepareFirstStep();
    // A first step that could not be prepared has ended the run.
    if (ended_) return false;
    startRunning();
  }
  return true;
}

std::string UpkeepFrame::waitingTitle(bool scheduled) const {
  const bool purge = run_.Request == RequestPurge;
  std::string title =
      scheduled ? (purge ? " Scheduled Message Purging [" : " Scheduled Message Counting [")
                : (purge ? " Message Purging [" : " Message Counting [");
  return title + clipped(Mem.Description) + "]";
}

void UpkeepFrame::opened(int ownThread) { run_.OwnThread = ownThread; }

// The work starts: the busy hold and the stopwatch.
void UpkeepFrame::startRunning() {
  running_ = true;
  // One entry per run. The number is kept in workingOn_ so that endRun removes the same entry even
  // if Mem.ForumNumber has changed by then.
  if (!tallied_) {
    tallied_ = true;
    workingOn_ = Mem.ForumNumber;
    std::lock_guard<std::mutex> hold(runningLock());
    runningOn().insert(workingOn_);
  }
  busy_.raise();
  StartStop(1, values_.stopwatchSlot);
}

// ---- Start and Abort ----------------------------------------------------------

void UpkeepFrame::start() {
  if (ended_ || running_) return;
  if (!mayStart()) return;
  view_.disableStart();
  // A database marked for deletion is not purged message by message: after the user agrees, the
  // main window is told to delete it whole. The files are closed before that event is posted, and
  // filesClosed_ keeps endRun from closing them again.
  if (run_.Request == RequestPurge && databaseStatus() == 2) {
    unsigned answer = vm::message(values_.deletionQuestion, values_.deletionTitle, Icon::Question,
                                  BtnOk | BtnCancel, BtnOk);
    if (answer != BtnOk) return;  // Start stays disabled; nothing runs
    closeFiles();
    filesClosed_ = true;
    view_.postMain(EventDeleteDatabase);
    view_.postSelf(ev::CloseWindow);
    return;
  }
  view_.setTimer(values_.periodHundredths);
  prepareFirstStep();
  if (ended_) return;  // the first step could not be prepared: the run has ended
  startRunning();
  view_.showRunning();
}

void UpkeepFrame::abort() { view_.postSelf(ev::CloseWindow); }

// ---- the timer ----------------------------------------------------------------

void UpkeepFrame::tick() {
  // A tick still queued after the timer was stopped must not run a step.
  if (ended_ || !running_) return;
  runStep(run_.Step);
}

bool UpkeepFrame::beginTransaction(const std::vector<store::RecordFile*>& files) {
  // A transaction left open by an earlier tick is continued and `files` is then ignored, so a step
  // that needs other files must start after a commit.
  if (run_.InTransaction == 1) return true;
  tx_.begin(files, kWaitSeconds);
  if (CheckTransaction(tx_)) {
    endRun();
    return false;
  }
  run_.InTransaction = 1;
  run_.SinceCommit = 0;
  return true;
}

// True when the tick has done enough. With a limit of 300 and records costing 2 each, 150 records
// reach 300 and go on; the 151st makes 302 and ends the tick.
bool UpkeepFrame::cost(int32_t records) {
  run_.TickCount += records;
  run_.SinceCommit += records;
  if (run_.TickCount > run_.TickLimit) {
    run_.TickCount = 0;
    return true;
  }
  return false;
}

// A commit that fails has rolled everything back: the run ends as after a
// failed write.
bool UpkeepFrame::commitIfDue() {
  // Asked by batch at the end of a tick, so a transaction can exceed the threshold by part of a
  // tick: at 302 per tick, 16 ticks give 4832 and stay open, the 17th gives 5134 and commits.
  if (run_.InTransaction != 1 || run_.SinceCommit <= kCommitAfter) return true;
  return commitStep();
}

bool UpkeepFrame::commitStep() {
  if (run_.InTransaction == 1) {
    // Cleared before the commit, as the transaction is over whether it succeeds or fails.
    run_.InTransaction = 0;
    run_.SinceCommit = 0;
    if (tx_.commit() != 0) {
      if (!unattended())
        vm::message("Transaction commit failed!|" + tx_.lastErrorText() +
                        "|The last transaction is rolled back.",
                    "Transaction Frame Error!", Icon::Stop);
      endRun();
      return false;
    }
    ++commits_;
  }
  run_.SinceCommit = 0;
  return true;
}

// One tick's share of a step. `next` reads a record and returns false at the end; `visit` returns
// its cost, or a negative value after a failure. More means call again at the next tick; after
// Failed the run has ended and the caller must return at once.
UpkeepFrame::Batch UpkeepFrame::batch(const std::vector<store::RecordFile*>& files,
                                      const std::function<bool()>& next,
                                      const std::function<int()>& visit) {
  if (!beginTransaction(files)) return Batch::Failed;
  bool stepEnded = false;
  for (;;) {
    if (!next()) {
      stepEnded = true;
      break;
    }
    int c = visit();
    if (c < 0 || ended_) return Batch::Failed;
    if (cost(c)) break;
  }
  if (!commitIfDue()) return Batch::Failed;
  // The end of a step commits even a small batch, so that the next step can open a transaction
  // over its own files, and it starts with a full tick allowance.
  if (stepEnded) {
    if (!commitStep()) return Batch::Failed;
    run_.TickCount = 0;
    return Batch::StepEnded;
  }
  return Batch::More;
}

// False means that the transaction is rolled back and the run ended, so the caller must not go on
// with its record.
bool UpkeepFrame::write(store::RecordFile& file, int operation) {
  if (UppDat(file, operation, TransactionMode)) return true;
  run_.InTransaction = 0;
  fail();
  return false;
}

void UpkeepFrame::fail() {
  if (tx_.active()) tx_.rollback();
  run_.InTransaction = 0;
  endRun();
}

// ---- progress ---------------------------------------------------------------

void UpkeepFrame::newProgress(double total) {
  run_.ProgressTotal = total;
  CalcMax(run_.ProgressDivisor, run_.ProgressHigh, total);
  // progressTick divides by this.
  if (run_.ProgressDivisor < 1) run_.ProgressDivisor = 1;
  run_.ProgressValue = 0;
  run_.ProgressSum = 0;
  run_.ProgressSince = 0;
  view_.newProgressBar(run_.ProgressHigh);
}

void UpkeepFrame::progressTick() {
  run_.ProgressSum += 1.0 / run_.ProgressDivisor;
  ++run_.ProgressSince;
  // Redraws only after more than a hundredth of the total: with 1000 records at every 11th, with
  // 50 at each one.
  if (run_.ProgressSince > run_.ProgressTotal / 100) {
    run_.ProgressSince = 0;
    run_.ProgressValue = static_cast<int16_t>(run_.ProgressSum);
    view_.showProgress(run_.ProgressValue);
  }
}

void UpkeepFrame::removeProgress() { view_.removeProgressBar(); }

// ---- the end ------------------------------------------------------------------

void UpkeepFrame::endStep() {
  if (run_.Seconds == 0) run_.Seconds = StartStop(2, values_.stopwatchSlot);
  if (values_.browseName) view_.postNamed(values_.browseName, EventRecount);
  if (run_.ShowTime == 1 && Mem.DoTask != TaskMode::Unattended && !silent_) {
    vm::message(
        "The time for completion was: " + std::to_string(run_.Seconds) + " seconds",
        run_.Request == RequestPurge ? values_.timeTitleRequest1 : values_.timeTitleRequest2,
        Icon::Information);
  }
  // Cleared before the close is posted, so that close does not take a finished run for one closed
  // early.
  running_ = false;
  view_.setTimer(0);
  view_.postSelf(ev::CloseWindow);
}

void UpkeepFrame::close() {
  if (ended_) return;
  if (running_) closingEarly();
  // closingEarly may itself have ended the run.
  if (ended_) return;
  // Keeps the work done since the last commit; endRun would roll it back.
  if (!commitStep()) return;  // the failure has ended the run
  if (run_.OwnThread != 0) view_.keepPlace();
  if (Mem.DoTask == TaskMode::Unattended && run_.Completed == 2 && !silent_) {
    // With the mode changed, endRun sends no task report; the main window learns of the early end
    // from the event instead.
    Mem.DoTask = TaskMode::EndedEarly;
    view_.postMain(EventEndTask);
  }
  endRun();
}

void UpkeepFrame::endRun() {
  if (ended_) return;
  // Set first, so that a call arriving during the teardown returns at once.
  ended_ = true;
  running_ = false;
  if (tx_.active()) tx_.rollback();
  run_.InTransaction = 0;
  view_.setTimer(0);
  freeQueues();
  if (tallied_) {
    std::lock_guard<std::mutex> hold(runningLock());
    auto at = runningOn().find(workingOn_);
    // Erased by iterator: erasing by value would also drop the entries of other windows on the
    // same database.
    if (at != runningOn().end()) runningOn().erase(at);
    tallied_ = false;
  }
  if (Mem.DoTask == TaskMode::Unattended && !silent_)
    CleanUp(CleanUpReport, run_.Seconds, run_.Completed, stepKind(), Mem.ForumNumber);
  busy_.release();
  if (!filesClosed_) closeFiles();
  filesClosed_ = true;
  GlobalResponse = 2;
  view_.closeWindow();
}

}  // namespace vm::upkeep

#pragma once
// The run frame that every upkeep window shares: one numbered step per
// timer tick, a batch of records per tick, transactions held across ticks,
// a progress bar per step, Start and Abort, and the unattended mode of a
// scheduled task with its report to the task runner.
//
// States and what moves the frame between them:
//
//   Waiting   open() has run (interactive): counters shown, timer off.
//             start()  -> Running (or, for a purge of a database marked for
//                         deletion: the question; OK -> Refused, Cancel
//                         stays Waiting with Start disabled)
//             close()  -> Closed, nothing done, nothing reported
//   Running   open() (unattended) or start(): the busy count is held;
//             tick() runs runStep(Step) of the window.
//             endStep() (the chain's last step) posts 513 -> Closed
//             abort()/close request -> close(): the open transaction is
//                         committed -> Closed early
//             fail()   (a write, transaction or queue error) -> Failed:
//                         rolled back, endRun() at once
//   Closed    endRun() has run: the busy hold released (only when it was
//             raised), the task runner told, the files closed.
//
// The window's Part supplies the steps (runStep), what the window opens and
// shows at opening, and how the first step is prepared; a batched step goes
// through batch(), which begins the transaction, counts what each record
// cost, ends the tick past the batch size and commits past 5000 records.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lib/files/busy.h"
#include "platform/store/record_file.h"
#include "platform/store/transaction.h"

namespace vm::upkeep {

// The run state of one upkeep window.
struct UpkeepRun {
  int32_t Request = 0;          // 1 purge, 2 count
  int Step = 0;                 // the step the next tick runs
  uint8_t InTransaction = 0;    // 1 while the window's transaction is open
  int32_t TickLimit = 0;        // records per tick
  int32_t TickCount = 0;        // records counted in the current tick
  int32_t SinceCommit = 0;      // records counted since the transaction began
  uint8_t Completed = 2;        // 2 from the start, 1 once the chain has run
  int32_t Seconds = 0;          // whole seconds of the run (end step)
  int32_t ShowTime = 0;         // display setting 32
  int OwnThread = 0;            // the window's thread once registered
  double ProgressTotal = 0;     // records the current step visits
  int32_t ProgressDivisor = 1;  // n of CalcMax
  int16_t ProgressHigh = 0;     // the bar's range
  double ProgressSum = 0;       // 1/n per record
  int16_t ProgressValue = 0;    // the value shown
  int32_t ProgressSince = 0;    // records since the last redraw
};

// The task runner's CleanUp action 4: the step's seconds, result (1 or 2),
// step kind and database. Every task-mode window reports through the one
// CleanUp of lib/files/busy.h; this installs its handler (the same as
// setCleanUpHandler), for the tests that record the reports.
using TaskReport = CleanUpHandler;
void setTaskReport(TaskReport report);

// One window's hold on the busy count (lib/files/busy.h).
using vm::BusyHold;

// The texts of a purge window: the title line, the three labels of the
// values and the tool tips of the values and of Start.
struct WindowTexts {
  std::string titleLine;
  std::string labels[3];
  std::string valueTips[3];
  std::string startTip;
};

// What the frame shows and posts; the window implements it, a test records
// it. Every call has a default that does nothing.
class UpkeepView {
 public:
  virtual ~UpkeepView() = default;
  virtual void setTitle(const std::string& title) {}
  virtual void setTexts(const WindowTexts& texts) {}
  virtual void showStatus(const std::string& text) {}
  virtual void showCounters(int32_t inDatabase, int32_t deleted, int32_t remaining) {}
  virtual void newProgressBar(int16_t high) {}  // replaces the previous bar
  virtual void showProgress(int16_t value) {}
  virtual void removeProgressBar() {}
  virtual void setTimer(int hundredths) {}
  virtual void disableStart() {}
  virtual void showRunning() {}  // Start hidden, Abort shown
  virtual void enableAbort(bool enabled) {}
  virtual void floatOnTop() {}
  // Posts to the window's own thread, to the main window, to the thread
  // registered under a name.
  virtual void postSelf(int event) {}
  virtual void postMain(int event) {}
  virtual void postNamed(const std::string& registryName, int event) {}
  // Stores the window's place (when it is not minimised).
  virtual void keepPlace() {}
  // Unregisters and closes the window.
  virtual void closeWindow() {}
};

// The values that differ between the windows sharing the frame.
struct FrameValues {
  const char* registryName;
  int speedKind;              // SpeedVal kind
  int periodHundredths;       // timer period while running
  int stopwatchSlot;          // StartStop slot
  const char* browseName;     // told to recount at the end (1330); nullptr: none
  const char* deletionTitle;  // title of the question of a database marked for deletion
  const char* deletionQuestion;
  int stepKindRequest1;           // step kind reported for request 1
  int stepKindRequest2;           // and for request 2
  const char* timeTitleRequest1;  // title of the completion box
  const char* timeTitleRequest2;
};

class UpkeepFrame {
 public:
  UpkeepFrame(FrameValues values, UpkeepView& view);
  virtual ~UpkeepFrame();
  UpkeepFrame(const UpkeepFrame&) = delete;
  UpkeepFrame& operator=(const UpkeepFrame&) = delete;

  // The opening sequence (request taken from GlobalRequest, files opened,
  // counters filled, batch size read, the unattended start). False when the
  // window ended at once.
  bool open();
  // The window has opened and registered on its thread.
  void opened(int ownThread);
  // Accepted on Start.
  void start();
  // Accepted on Abort: a close request to itself.
  void abort();
  // The timer: the routine of Step.
  void tick();
  // A close request (513, 514): commit, keep the place, end the task run
  // when closed early unattended, endRun.
  void close();

  // A run without a window that asks and reports nothing: no completion
  // box, no report to the task runner, and a run that stops does not end
  // the task run (the clean-up of a database marked as pending).
  void setSilent() { silent_ = true; }

  const UpkeepRun& run() const { return run_; }
  bool running() const { return running_; }
  bool ended() const { return ended_; }
  bool busyHeld() const { return busy_.held(); }
  // Commits made so far (tests: the batches commit as the frame says).
  int commits() const { return commits_; }
  const FrameValues& values() const { return values_; }

 protected:
  // ---- supplied by the window ----
  // Opening step 2: the window's record files; false ends the window.
  virtual bool openFiles() = 0;
  virtual void closeFiles() = 0;
  // Opening step 5: counters, first step; false ends the window at once.
  virtual bool fillCounters() = 0;
  // At Start, or at opening when unattended.
  virtual void prepareFirstStep() {}
  // The routine of a step; a step without one does nothing.
  virtual void runStep(int step) = 0;
  // The window's work lists, freed when the window ends.
  virtual void freeQueues() {}
  // The status of the database (CurrentDbStatus) read at opening.
  virtual int databaseStatus() const { return 0; }
  // The title while waiting (scheduled: the task runner's run).
  virtual std::string waitingTitle(bool scheduled) const;
  // Start: false when the window refuses to start (it has said why).
  virtual bool mayStart() { return true; }
  // A close request arrives while the run is not ended: the window may
  // finish its work first (the frame then commits and ends the run).
  virtual void closingEarly() {}

  // ---- the frame's services for the steps ----
  // Begins the step's transaction when none is open (5-second wait, the
  // transaction check); false when it failed and the run has ended.
  bool beginTransaction(const std::vector<store::RecordFile*>& files);
  // A batched step. next() reads the next record of the scan (false at its
  // end); visit() handles it (ProgressTick included) and returns what it
  // cost, or -1 when it failed and the run has ended.
  enum class Batch { More, StepEnded, Failed };
  Batch batch(const std::vector<store::RecordFile*>& files, const std::function<bool()>& next,
              const std::function<int()>& visit);
  // Adds a cost to the tick and the transaction; true when the tick is full
  // (TickCount has gone past TickLimit, then reset).
  bool cost(int32_t records);
  // Commits when more than 5000 records were counted since the begin.
  bool commitIfDue();
  // Commits the open transaction at the end of a step.
  bool commitStep();
  // A record write inside the step's transaction (UppDat mode 8): false
  // after the failure was handled and the run ended.
  bool write(store::RecordFile& file, int operation);
  // A failure of a step: roll back, end the run at once.
  void fail();
  // A new progress bar over the records the step visits.
  void newProgress(double total);
  void progressTick();
  void removeProgress();
  void setStep(int step) { run_.Step = step; }
  void showStatus(const std::string& text) { view_.showStatus(text); }
  // The end step: seconds, 1330 to the browse, the completion box, close.
  void endStep();
  void setCompleted() { run_.Completed = 1; }
  bool unattendedRun() const;
  UpkeepView& view() { return view_; }
  UpkeepRun& state() { return run_; }

 private:
  void startRunning();
  void endRun();
  int stepKind() const;

  FrameValues values_;
  UpkeepView& view_;
  UpkeepRun run_;
  store::Transaction tx_;
  BusyHold busy_;
  bool running_ = false;
  bool ended_ = false;
  bool silent_ = false;
  bool tallied_ = false;    // in the tally of running runs (upkeepRunning)
  uint32_t workingOn_ = 0;  // on this database
  bool filesClosed_ = true;
  int commits_ = 0;
};

}  // namespace vm::upkeep

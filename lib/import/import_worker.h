#pragma once
// IMPORTIT, the import worker: one import run after the wizard has filled
// the import-run context, as plain logic stepped by timer ticks. Its window
// shows what this object holds and forwards the timer and the Abort button.
//
// States (the run starts at 105; one batch per step()):
//   105 start of conversion: reserve the counter, load the targets, reset
//       the staging files, list the files             -> 104   (convertStart)
//   104 next directory                                -> 101; at the end
//       of conversion 102, or 7 when nothing is left   (nextDirectory)
//   101 next source file: open it, first reader call  -> 10; 101 (skipped);
//                                                        104 (none left) (nextFile)
//   10  one reader call                               -> 10 or 101  (readerCall)
//   102 next target database                          -> 0; 88 when none (nextTarget)
//   0   store a batch of the target's staged messages -> 0; 1 (forum, news);
//                                                        22 or 1 (mail); 7 (disk)
//                                                        (storeBatch)
//   22  add carbon copies (mail)                      -> 22; 1    (carbonCopies)
//   1   person counts                                 -> 1; 6 (forum, news);
//                                                        102 (mail) (personCounts)
//   6   thread counts                                 -> 6; 12 (forum); 102 (news)
//   12  section counts                                -> 12; 102  (countStep)
//   88  build the save file's keys                    -> 7        (saveFileKeys)
//   7   end: completion message, close the wizard     (closes)    (endRun)
// Ending at once (failed target, transaction error, failed store, failed
// reservation) posts 1313 to the wizard and closes without waiting for 514.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/import/import_run.h"
#include "lib/import/import_types.h"
#include "lib/import/reader_factory.h"
#include "lib/import/staging_lock.h"
#include "lib/import/store_message.h"
#include "lib/readers/reader_frame.h"
#include "platform/core/export.h"
#include "platform/store/transaction.h"

namespace vm {

class RunServices;

// Events the worker posts: (registry name or "" for itself, event number).
struct PostedEvent {
  std::string target;
  int event;
};

// The tolerance for unreadable records of a source table, counted in
// `badRecords` (the run's, for the current file): action 0 resets the
// count; any other action counts one and returns 0 (skip the rest of the
// file) at the fifth, with the NavCIS warning for the NavCIS types.
[[nodiscard]] uint8_t CheckBadRecs(int& badRecords, const std::string& typeName, int action,
                                   int64_t recordsRead, int64_t recordCount,
                                   const std::string& driverText);

class VM_API ImportWorker {
 public:
  enum State : int {
    ConvStart = 105,
    NextDir = 104,
    NextFile = 101,
    ReaderStep = 10,
    NextTarget = 102,
    Store = 0,
    CarbonCopies = 22,
    PersonCounts = 1,
    ThreadCounts = 6,
    SectionCounts = 12,
    SaveFileKeys = 88,
    End = 7,
  };
  static constexpr const char* kRegistryName = "ImportIt";
  static constexpr const char* kRegistryGroup = "ImportGroup";
  static constexpr const char* kWizard = "ImportMeny";

  // `readers` makes the reader of each source file.
  explicit ImportWorker(ReaderFactory readers);
  ~ImportWorker();
  ImportWorker(const ImportWorker&) = delete;
  ImportWorker& operator=(const ImportWorker&) = delete;

  // Start, before the first timer event.
  void start();
  // The first of opening and gaining the focus: the timer starts.
  void opened();
  // One timer event; false once the timer is stopped.
  bool step();
  // The Abort button; false when the user chose to go on.
  bool abort();
  // Close request (513 or 1280).
  void closeRequest();
  // Close down (514): everything the run holds is released.
  void closeDown();

  // ---- what the window shows ----
  int state() const { return state_; }
  bool timerRunning() const { return timer_; }
  bool closed() const { return closed_; }
  const std::string& status() const { return status_; }
  const std::string& title() const { return title_; }
  const std::string& heading() const { return heading_; }
  const std::string& fromCaption() const { return fromCaption_; }
  const std::string& toCaption() const { return toCaption_; }
  bool storingControlsEnabled() const { return storingEnabled_; }
  int16_t progressMaximum() const { return progressMax_; }
  int16_t progressValue() const { return progressValue_; }
  uint8_t runResult() const { return runResult_; }
  int32_t seconds() const { return seconds_; }
  uint32_t runCounter() const { return run_.counter; }
  // The figures of the run: existing, skipped, converted, imported, the
  // "from" and "to" texts.
  const ImportFigures& figures() const { return run_.figures; }
  const std::vector<PostedEvent>& posted() const { return posted_; }
  // Called for every posted event (the window forwards them).
  std::function<void(const PostedEvent&)> onPost;
  // The task runner's RecordBatchResult (result, seconds, the run's
  // figures as one line), called at close while a task runs unattended;
  // installed by the task runner.
  using BatchResultReporter = std::function<void(uint8_t, int32_t, const std::string&)>;
  static void setBatchResultReporter(BatchResultReporter report);

 private:
  // conversion (import_conversion.cpp)
  void convertStart();
  void nextDirectory();
  void nextFile();
  void readerCall();
  void endConversion();
  bool openSource(const std::string& path);
  void showReaderProgress();
  void closeSource();
  void tableStep();
  bool tempDriveLow();
  int64_t stagedCount();
  bool listFiles(const std::string& dir);
  // storing (import_storing.cpp)
  void nextTarget();
  void storeBatch();
  bool storeOne(StagedMessage& message);
  void endOfTarget();
  void carbonCopies();
  bool copyCarbonCopy();
  void personCounts();
  void countStep(bool threads);
  void afterCounts();
  void saveFileKeys();
  bool beginTransaction(std::vector<store::RecordFile*> files);
  bool commit();
  void failStep();
  bool dataDriveLow();
  void openKindFiles(int kind);
  void closeKindFiles(int kind);
  uint32_t sectionFor(const NewHRRecord& n);
  // end (import_worker.cpp)
  void endRun();
  std::string endFigures(const std::string& separator) const;
  void endAtOnce();
  void post(const std::string& target, int event);
  void newBar(double total);
  void showProgress(double value);
  bool lowSpaceBox(int64_t freeBytes, const std::string& dir, const std::string& tail);

  ReaderFactory readers_;
  ImportRunState run_;
  std::unique_ptr<RunServices> services_;
  std::unique_ptr<Reader> reader_;  // the reader of the open source file
  int state_ = ConvStart;
  bool timer_ = false;
  bool closed_ = false;
  bool openedOnce_ = false;
  std::string status_, title_, heading_, fromCaption_, toCaption_;
  bool storingEnabled_ = false;
  int32_t request_ = 0;
  bool sessionReserved_ = false;
  StagingLock staging_;          // this run's hold on the staging files
  bool stagingRefused_ = false;  // another run holds them: leave them alone
  int32_t perTick_ = 50;
  int32_t importDate_ = 0, importTime_ = 0;
  int32_t showCompletion_ = 1;
  uint8_t runResult_ = 2;
  int32_t seconds_ = 0;
  bool storingBegun_ = false;
  bool idsRefused_ = false;  // the ids to hold ahead could not be taken: draw each
  std::unique_ptr<store::Transaction> transaction_;
  int32_t sinceCommit_ = 0;
  // The staged message being stored, its text's memory kept from one to the next.
  StagedMessage storing_;
  // The mail persons the open transaction has met (forgotten at its end).
  PersonsMet personsMet_;
  int32_t uncommitted_ = 0;    // counted as imported, not yet committed
  bool countsMarked_ = false;  // the target's clean-up marker is this run's
  bool dataLowAccepted_ = false, tempLowAccepted_ = false;            // low space asked once
  std::optional<std::chrono::steady_clock::time_point> tempAskedAt_;  // the temporary drive
  int32_t thisTick_ = 0;
  std::size_t queuePos_ = 0;
  uint32_t currentTarget_ = 0;
  int currentKind_ = 0;
  struct Section {
    uint8_t number;
    uint32_t id;
    std::string name;
  };
  std::vector<Section> sections_;
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> personCounts_;
  std::map<uint32_t, uint32_t> threadCounts_, sectionCounts_;
  uint32_t lastCcMail_ = 0;
  bool skipCc_ = false;
  std::vector<PostedEvent> posted_;
  // conversion items
  struct Dir {
    std::string path;
    bool tree;
  };
  std::vector<Dir> dirs_;
  struct QueuedFile {
    std::string name;
    int64_t size;
  };
  std::vector<QueuedFile> files_;
  int64_t totalSize_ = 0;
  double sizeDone_ = 0;
  int64_t currentSize_ = 0;
  int sourceOpen_ = 0;  // file number of the open source table, 12 raw, -1 LineFile
  int64_t recordsRead_ = 0, recordCount_ = 0;
  int64_t stagedAtFlush_ = 0;
  int64_t staged_ = 0;
  double progress_ = 0, progressTotal_ = 32767;
  int32_t progressScale_ = 1;
  int16_t progressMax_ = 32767, progressValue_ = 0;
  int typeNumber_ = 0;
  const ImportTypeRow* type_ = nullptr;
  int32_t budget_ = 1;  // messages per reader step
  int badRecords_ = 0;  // unreadable records of the current table
};

}  // namespace vm

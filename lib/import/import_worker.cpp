// The import worker's start, timer dispatch, abort, close and end. The
// conversion steps are in import_conversion.cpp, the storing steps in
// import_storing.cpp.
#include "lib/import/import_worker.h"

#include <cstdio>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "lib/import/disk_space.h"
#include "lib/import/file_selection.h"
#include "lib/import/imp_forum.h"
#include "lib/import/import_types.h"
#include "lib/import/run_services.h"
#include "platform/core/clock.h"
#include "platform/core/events.h"
#include "platform/core/messages.h"
#include "platform/core/status_line.h"
#include "platform/core/text.h"

namespace vm {

namespace {
ImportWorker::BatchResultReporter& batchResultReporter() {
  static ImportWorker::BatchResultReporter report;
  return report;
}
constexpr int kStopwatchSlot = 2;
constexpr int kSpeedRecords = 30;
constexpr int kShowCompletion = 32;
}  // namespace

ImportWorker::ImportWorker(ReaderFactory readers)
    : readers_(std::move(readers)), services_(std::make_unique<RunServices>(run_)) {}

ImportWorker::~ImportWorker() {
  if (!closed_) closeDown();
}

// Takes the request and the import definition, clears the figures, reads
// the settings and prepares the window's texts; the timer stays off until
// opened().
void ImportWorker::start() {
  request_ = GlobalRequest;
  GlobalRequest = 0;
  run_.options = ImportRun;
  run_.figures = ImportFigures{};
  run_.figures.fromText = "Temporary File";
  run_.figures.toText = "Temporary File";
  importDate_ = today();
  importTime_ = clockNow();
  std::string text;
  showCompletion_ = 0;
  (void)Konfig(8, kShowCompletion, showCompletion_, text);  // a defined display setting
  perTick_ = SpeedVal(3, kSpeedRecords, 50);
  if (perTick_ < 1) perTick_ = 1;
  budget_ = messagesPerCall();
  StartStop(1, kStopwatchSlot);
  typeNumber_ = importTypeNumber(run_.options.ImpTypeName);
  type_ = importTypeRow(typeNumber_);
  title_ = Mem.DoTask != TaskMode::Interactive ? "Scheduled import" : " Import Wizard";
  heading_ = clipped(run_.options.ImpTypeName) + " Import Processing";
  fromCaption_ = " Converting from: ";
  toCaption_ = " Converting to: ";
  status_ = "Import preparations";
  state_ = ConvStart;
  storingEnabled_ = false;
  timer_ = false;
  runResult_ = 2;
  newBar(32767);
}

// The timer starts at the first opening or focus.
void ImportWorker::opened() {
  if (openedOnce_) return;
  openedOnce_ = true;
  timer_ = true;
  status_ = "Pre-import message conversion";
}

// Runs the step of the current state.
bool ImportWorker::step() {
  if (!timer_ || closed_) return false;
  switch (state_) {
    case ConvStart:
      convertStart();
      break;
    case NextDir:
      nextDirectory();
      break;
    case NextFile:
      nextFile();
      break;
    case ReaderStep:
      readerCall();
      break;
    case NextTarget:
      nextTarget();
      break;
    case Store:
      storeBatch();
      break;
    case CarbonCopies:
      carbonCopies();
      break;
    case PersonCounts:
      personCounts();
      break;
    case ThreadCounts:
      countStep(true);
      break;
    case SectionCounts:
      countStep(false);
      break;
    case SaveFileKeys:
      saveFileKeys();
      break;
    case End:
      endRun();
      break;
    default:
      break;
  }
  return timer_ && !closed_;
}

// Asks once storing has begun; then releases the staging lock and the
// counter lock, commits, and closes through 1280.
bool ImportWorker::abort() {
  if (storingBegun_) {
    unsigned a = message(
        "Stopping at this stage will cause message counts \r\nper section, thread and person "
        "to be incorrect.\r\nIf you do quit, please run the Count Messages process to correct "
        "the numbers! Are you sure you want to quit?",
        "Import process interrupted", Icon::Question, BtnYes | BtnNo, BtnNo);
    if (a != BtnYes) return false;
  }
  // The staged records stay for a later run: a failed save is reported.
  FlushDat(NewHR(), OpAdd);
  NewHR().unlock();
  Control().unlock();
  commit();
  post("", ev::SecondStep);
  return true;
}

// 513 or 1280: an unfinished task run is marked as ended early.
void ImportWorker::closeRequest() {
  if (Mem.DoTask == TaskMode::Unattended && runResult_ == 2) Mem.DoTask = TaskMode::EndedEarly;
  post(kWizard, ev::WorkerStoppedEarly);
  post("", ev::CloseDown);
}

void ImportWorker::setBatchResultReporter(BatchResultReporter report) {
  batchResultReporter() = std::move(report);
}

// Releases the queues, the files and the staging files.
void ImportWorker::closeDown() {
  if (closed_) return;
  closed_ = true;
  timer_ = false;
  if (Mem.DoTask == TaskMode::Unattended && batchResultReporter())
    batchResultReporter()(runResult_, seconds_, endFigures(", "));
  commit();
  ReleaseIds();
  setImportIdSource(nullptr);
  if (sessionReserved_) Control().unlock();
  uint32_t id = 0;
  uint8_t kind = 0, allowed = 0;
  ImpForum(ImpForumClose, run_.targets, id, kind, allowed);
  dirs_.clear();
  files_.clear();
  personCounts_.clear();
  threadCounts_.clear();
  sectionCounts_.clear();
  closeSource();
  closeKindFiles(currentKind_);
  // A run refused the staging files opened nothing: closing counted files
  // would close them under their other users, deleting the staging files
  // would destroy the other run's.
  if (!stagingRefused_) {
    OP_CLOSE(CloseCounted, {FileNo::Control, FileNo::Forums});
    OP_CLOSE(CloseCounted,
             {FileNo::DbfNavMsg, FileNo::SaveFile, FileNo::DbfForumMsg, FileNo::DbfMailMsg});
    NewHR().unlock();
    OP_CLOSE(DeleteFromDisk, {FileNo::NewHR, FileNo::CCRTemp, FileNo::TempID});
  }
  staging_.release();
}

// The run's figures as its window shows them, joined by the separator.
std::string ImportWorker::endFigures(const std::string& separator) const {
  return "Messages converted: " + std::to_string(run_.figures.converted) + separator +
         "Messages skipped: " + std::to_string(run_.figures.skipped) + separator +
         "New messages imported: " + std::to_string(run_.figures.imported);
}

// State 7: the completion texts and the wizard's close.
void ImportWorker::endRun() {
  seconds_ = StartStop(2, kStopwatchSlot);
  status_ =
      run_.figures.imported != 0 ? "The import process has finished!" : "No messages to import!";
  timer_ = false;
  // Files of the chosen directories that were no plain readable files.
  if (int passed = filesPassedOver(); passed > 0 && !unattended())
    message(std::to_string(passed) +
                (passed == 1 ? " file in the chosen directories could not be read and was"
                             : " files in the chosen directories could not be read and were") +
                " passed over!",
            " Import Error ", Icon::Information);
  // The window closes with the run: the main window's status line keeps
  // what it showed last (a run without the completion box, a task's run).
  showStatusText(status_ + " " + endFigures(", "));
  if (showCompletion_ == 1 && Mem.DoTask != TaskMode::Unattended)
    // The box, when shown, says the same.
    message("The time for completion was: " + std::to_string(seconds_) + " seconds\r\n\r\n" +
                status_ + "\r\n" + endFigures("\r\n"),
            " Import Processing ", Icon::Information);
  post(kWizard, ev::CloseWindow);
  post("", ev::CloseDown);
}

// Ending at once: the wizard hears of the early stop, the window closes.
void ImportWorker::endAtOnce() {
  timer_ = false;
  post(kWizard, ev::WorkerStoppedEarly);
  closeDown();
}

void ImportWorker::post(const std::string& target, int event) {
  posted_.push_back({target, event});
  if (onPost) onPost(posted_.back());
}

// A new bar for a known total.
void ImportWorker::newBar(double total) {
  progressTotal_ = total > 0 ? total : 1;
  CalcMax(progressScale_, progressMax_, progressTotal_);
  if (progressScale_ < 1) progressScale_ = 1;
  progressValue_ = 0;
}

void ImportWorker::showProgress(double value) {
  double v = value / progressScale_;
  if (v > progressMax_) v = progressMax_;
  if (v < 0) v = 0;
  progressValue_ = static_cast<int16_t>(v);
}

// The low-space question; true when the run is to stop (Cancel, or the low
// space itself while a task runs unattended).
bool ImportWorker::lowSpaceBox(int64_t freeBytes, const std::string& dir, const std::string& tail) {
  if (Mem.DoTask == TaskMode::Unattended) return true;
  unsigned a = message(lowSpaceText(freeBytes, dir, tail), "Warning", Icon::Exclamation,
                       BtnOk | BtnCancel, BtnCancel);
  return a != BtnOk;
}

}  // namespace vm

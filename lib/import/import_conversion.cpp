// Conversion: the source files are listed by the selection method, opened
// as the import-type table says, and each is read by a reader of its own,
// made for the file and stepped once per timer tick; the readers stage into
// NewHR (through the run's services), CCRTemp and TempID and name their
// targets.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/import/disk_space.h"
#include "lib/import/file_selection.h"
#include "lib/import/imp_forum.h"
#include "lib/import/import_session.h"
#include "lib/import/import_types.h"
#include "lib/import/import_worker.h"
#include "lib/import/reader_factory.h"
#include "lib/import/run_services.h"
#include "platform/core/join_path.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"
#include "platform/store/errors.h"

namespace vm {

namespace {

constexpr int64_t kFlushAfter = 400;

// Raw-file types whose bar measures all files of the run.
bool progressAcrossFiles(SourceForm f) {
  return f == SourceForm::WholeFile || f == SourceForm::Windowed;
}

}  // namespace

// 1 go on, 0 skip the rest of the file (at the fifth bad record).
uint8_t CheckBadRecs(int& badRecords, const std::string& typeName, int action, int64_t recordsRead,
                     int64_t recordCount, const std::string& driverText) {
  if (action == 0) {
    badRecords = 0;
    return 1;
  }
  if (++badRecords < 5) return 1;
  std::string type = clipped(typeName);
  if ((type == "NavCIS 1.6x" || type == "NavCIS 1.7x-") && !unattended()) {
    int64_t percent = recordCount > 0 ? recordsRead * 100 / recordCount : 0;
    message(
        "Vellumar has processed " + std::to_string(percent) + " % of this NavCIS file " +
            "and have encountered 5 bad records! They are probably deleted records that are "
            "still " +
            "retained in the file. To ensure data integrity this file will be skipped! \r\n\r\n" +
            "To physically remove deleted records from your NavCIS file, always use the EXIT "
            "and PACK " +
            "option when closing your NavCIS session after records have been purged!",
        clipped(driverText), Icon::Exclamation);
  }
  return 0;
}

namespace {

// Why a source file that is there cannot be read as a plain file; empty
// when it can.
std::string notPlainFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISFIFO(st.st_mode)) return "The file is a pipe (FIFO), not a plain file";
  if (!S_ISREG(st.st_mode)) return "Not a plain file";
  return {};
}

}  // namespace

// State 105: reserve, load the targets, reset the staging files, list.
void ImportWorker::convertStart() {
  // The staging files have fixed names in the temporary directory: a run
  // that cannot have them to itself stops before it reserves or stages.
  if (staging_.take(Mem.TempDir) == StagingLock::Busy) {
    stagingRefused_ = true;
    if (!unattended())
      message("Another import is running!\r\nImport will not proceed!\r\n", "Warning!",
              Icon::Exclamation);
    endAtOnce();
    return;
  }
  if (!ImportSession(SessionReserve, run_.counter)) {
    endAtOnce();
    return;
  }
  sessionReserved_ = true;
  resetFilesPassedOver();
  setImportIdSource(&run_.counter);
  uint32_t id = 0;
  uint8_t kind = 0, allowed = 0;
  ImpForum(ImpForumLoad, run_.targets, id, kind, allowed);
  ImportHousekeep(HousekeepReset);
  if (!StagingFilesOpen()) {
    endAtOnce();  // the file layer has said why
    return;
  }
  currentKind_ = 0;
  currentSize_ = 0;
  sizeDone_ = 0;
  dirs_.clear();
  files_.clear();
  std::string path = clipped(run_.options.ImpPath);
  totalSize_ = 0;
  if (run_.options.ImpMethod == 0) {
    dirs_.push_back({path, true});
    std::vector<WalkedDir> walked = {{path, true}};
    totalSize_ = ScanDirTree(walked);
    for (std::size_t i = 1; i < walked.size(); ++i) dirs_.push_back({walked[i].path, false});
  } else {
    dirs_.push_back({path, false});
    if (run_.options.ImpMethod == 2 || ScanDir(false, ImportRun.ImpMasks)) listFiles(path);
  }
  if (type_ && progressAcrossFiles(type_->form)) newBar(static_cast<double>(totalSize_));
  state_ = NextDir;
}

// The file queue of a directory from ImpFileList.
bool ImportWorker::listFiles(const std::string& dir) {
  std::vector<QueuedSource> q;
  int64_t total = BuildFileQueue(q, dir);
  if (run_.options.ImpMethod != 0) totalSize_ = total;
  files_.clear();
  for (auto& s : q) files_.push_back({s.name, s.size});
  return !files_.empty();
}

// State 104: the next directory, or the end of conversion.
void ImportWorker::nextDirectory() {
  if (dirs_.empty()) {
    endConversion();
    return;
  }
  Dir d = dirs_.front();
  dirs_.erase(dirs_.begin());
  // The file selection walks the directory of the definition.
  ImportRun.ImpPath = d.path;
  if (run_.options.ImpMethod == 0) {
    if (!ScanDir(false, ImportRun.ImpMasks)) return;  // next directory on the next step
    listFiles(d.path);
  }
  state_ = NextFile;
}

// The end of conversion: counter back, staging keys, disk check, targets.
void ImportWorker::endConversion() {
  progressValue_ = progressMax_;
  status_ = "Building Temporary File Index!";
  uint8_t ok = ImportSession(SessionFinish, run_.counter);
  setImportIdSource(nullptr);
  sessionReserved_ = false;
  if (!ok) {
    state_ = End;
    return;
  }
  int64_t staged = GetFSize(joinPath(clipped(Mem.TempDir), "IDX010.TPS"));
  if (CheckDiskSpace(staged, Mem.FileDir)) {
    state_ = End;
    return;
  }
  uint32_t id = 0;
  uint8_t kind = 0, allowed = 0;
  if (ImpForum(ImpForumPrune, run_.targets, id, kind, allowed)) {
    state_ = NextTarget;
    progress_ = 0;
    newBar(static_cast<double>(NewHR().records()));
  } else {
    if (!unattended())
      message("No messages found in selected file(s)!\r\nImport unsuccessful!", "Warning!",
              Icon::Exclamation);
    state_ = End;
  }
  fromCaption_ = " Importing from: ";
  toCaption_ = " Importing to: ";
  run_.figures.fromText = "Temporary File";
  storingEnabled_ = true;
  status_ = "Importing messages";
}

// Closes whatever source is open; the file's reader ends with it.
void ImportWorker::closeSource() {
  reader_.reset();
  services_->file().close();
  LineFile().close();
  OP_CLOSE(ForceClose, {FileNo::DbfNavMsg, FileNo::DbfForumMsg, FileNo::DbfMailMsg});
  sourceOpen_ = 0;
}

// State 101: the next source file.
void ImportWorker::nextFile() {
  closeSource();
  if (files_.empty()) {
    state_ = NextDir;
    return;
  }
  QueuedFile f = files_.front();
  files_.erase(files_.begin());
  sizeDone_ += static_cast<double>(currentSize_);
  std::string path = joinPath(ImportRun.ImpPath, f.name);
  run_.figures.fromText = path;
  currentSize_ = f.size;
  run_.figures.fileSize = static_cast<uint32_t>(f.size);
  // A file cannot draw more ids than it has bytes (every staged message or
  // Message-ID takes some); the block is made large enough before it is read.
  constexpr int64_t kMostIds = int64_t{1} << 28;  // a file's share of the id range at most
  if (!ReserveRunIds(run_.counter,
                     static_cast<uint32_t>(std::clamp<int64_t>(f.size, 0, kMostIds)))) {
    endAtOnce();
    return;
  }
  // Only a file that is not there "does not exist"; one that is there but
  // cannot be read as a plain file (a FIFO, a device, a link into a loop)
  // cannot be opened. It is never opened to find out: a FIFO would block.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    if (!unattended())
      message("The file " + clipped(path) + " does not exist and will be skipped!",
              " Import Error ", Icon::Information);
    return;
  }
  std::string unreadable = notPlainFile(path);
  if (!unreadable.empty()) {
    if (!unattended())
      message(clipped(path) + " cannot be opened\r\n" + unreadable + "\r\n" +
                  "This file will be skipped!",
              "Warning!", Icon::Exclamation);
    return;
  }
  if (!openSource(path)) {
    closeSource();
    return;
  }
  stagedAtFlush_ = 0;
  state_ = ReaderStep;
}

// Opens the file as its type says, makes its reader and opens that;
// false when the file is skipped.
bool ImportWorker::openSource(const std::string& path) {
  FileTmpName = path;
  reader_ = type_ && readers_ ? readers_(typeNumber_) : nullptr;
  if (!reader_) return false;  // no reader for the type: passed over as done
  auto cannotOpen = [&](const std::string& why) {
    if (!unattended())
      message(clipped(path) + " cannot be opened\r\n" + clipped(why) + "\r\n" +
                  "This file will be skipped!",
              "Warning!", Icon::Exclamation);
    return false;
  };
  RunServices& s = *services_;
  ReaderSource source{path, static_cast<uint64_t>(currentSize_), nullptr, request_};
  progress_ = 0;
  switch (type_->form) {
    case SourceForm::SniffedText: {
      auto& lf = LineFile();
      lf.close();
      lf.setName(path);
      if (lf.open(store::Access::ReadOnlyDenyAll) != 0) return cannotOpen(lf.lastErrorText());
      lf.sendOption("QUICKSCAN=ON");
      sourceOpen_ = -1;
      StepResult r = reader_->open(source, s);
      if (r == StepResult::Skipped) {
        if (!unattended())
          message("Not a Forum message or mail file!\r\nMessages will not be imported!", "Warning!",
                  Icon::Exclamation);
        return false;
      }
      if (r != StepResult::More) return false;
      lf.set();
      return true;
    }
    case SourceForm::Table: {
      int number = typeNumber_ == 2 ? (run_.options.ImpTargetKind == 2 ? 21 : 20) : 11;
      store::RecordFile* t = fileByNumber(number);
      t->close();
      t->setName(path);
      if (t->open(store::Access::ReadOnlyDenyAll) != 0) return cannotOpen(t->lastErrorText());
      sourceOpen_ = number;
      recordCount_ = t->records();
      newBar(static_cast<double>(recordCount_));
      badRecords_ = 0;  // CheckBadRecs action 0
      recordsRead_ = 0;
      thisTick_ = 0;
      t->set();
      return reader_->open(source, s) == StepResult::More;
    }
    default:
      break;
  }
  if (!s.file().open(path)) return cannotOpen("The file cannot be read.");
  sourceOpen_ = 12;
  source.bytes = &s.file();
  if (type_->form == SourceForm::ScanPass || type_->form == SourceForm::WindowedKind)
    newBar(static_cast<double>(currentSize_));
  StepResult r = reader_->open(source, s);
  if (r == StepResult::Skipped && type_->form == SourceForm::ScanPass) {
    if (!unattended())
      message(clipped(path) + " is not a CompuServe 3.x file!\r\n" + "This file will be skipped!",
              "Warning!", Icon::Exclamation);
    return false;
  }
  showReaderProgress();
  return r == StepResult::More;
}

// The bar from the reader's progress, as the type's form measures it.
void ImportWorker::showReaderProgress() {
  switch (type_->form) {
    case SourceForm::WholeFile:
      showProgress(sizeDone_ + static_cast<double>(currentSize_));
      break;
    case SourceForm::Windowed:
      showProgress(sizeDone_ + reader_->progress());
      break;
    case SourceForm::ScanPass:
    case SourceForm::WindowedKind:
      showProgress(reader_->progress());
      break;
    default:
      break;
  }
}

// Records staged so far. NewHR is recreated empty for every run and only
// appended to while converting, and record positions are never reused, so
// the last position written is the count; counting the table at every step
// would make the conversion quadratic in the number of messages.
int64_t ImportWorker::stagedCount() {
  store::Position p = NewHR().position();
  if (p > staged_) staged_ = p;
  return staged_;
}

// State 10: one reader call.
void ImportWorker::readerCall() {
  // A reader that drew past the block has the block extended at once.
  if (!ReserveRunIds(run_.counter, 0)) {
    endAtOnce();
    return;
  }
  int64_t staged = stagedCount();
  if (staged - stagedAtFlush_ > kFlushAfter) {
    stagedAtFlush_ = staged;
    for (store::RecordFile* f :
         {static_cast<store::RecordFile*>(&NewHR()), static_cast<store::RecordFile*>(&CCRTemp()),
          static_cast<store::RecordFile*>(&TempID())}) {
      if (!FlushDat(*f, OpAdd)) {
        endAtOnce();
        return;
      }
      f->stream();
    }
  }
  bool done = false;
  if (!reader_) {
    done = true;
  } else if (type_->form == SourceForm::Table) {
    tableStep();
  } else {
    bool scanPass = type_->form == SourceForm::ScanPass;
    if (scanPass && reader_->scanning()) status_ = "Pre-import first pass";
    done = reader_->step(budget_) != StepResult::More;
    if (scanPass && !done && !reader_->scanning()) status_ = "Pre-import message conversion";
    showReaderProgress();
  }
  if (done) {
    closeSource();
    state_ = NextFile;
  }
  run_.figures.converted = static_cast<int32_t>(stagedCount());
  if (state_ == ReaderStep && tempDriveLow()) state_ = End;
}

// Up to the records per tick of the open table, and no more than a tick's
// bytes of records and memos (at least one record): a table of long texts,
// or one whose records are all skipped on a re-import, never freezes the
// window in one tick.
void ImportWorker::tableStep() {
  constexpr uint64_t kTableBytesPerTick = 256 * 1024;
  store::RecordFile* t = fileByNumber(sourceOpen_);
  bool nav = sourceOpen_ == 11;
  bool fileDone = false;
  uint64_t bytes = 0;
  for (int32_t n = 0; n < perTick_ && !fileDone && bytes < kTableBytesPerTick; ++n) {
    int err = t->next();
    if (err == 0) {
      showProgress(++progress_);
      ++recordsRead_;
      bytes += t->bytesRead();
      if (reader_->step(1) != StepResult::More) fileDone = true;
    } else if (err != store::NotAvailable && recordsRead_ < recordCount_) {
      ++recordsRead_;
      if (!nav) {
        ++run_.figures.skipped;
      } else if (!CheckBadRecs(badRecords_, run_.options.ImpTypeName, 1, recordsRead_, recordCount_,
                               t->lastErrorText())) {
        fileDone = true;
      }
    } else {
      fileDone = true;
    }
  }
  if (fileDone) {
    closeSource();
    state_ = NextFile;
  }
}

// Free space of the temporary directory's drive; true when the run stops.
// Asked once per run, like the data drive's question. The steps of a reader
// follow each other without waiting for a timer tick: the drive is asked
// once per hundredth of a second at most, as often as ticks would come.
bool ImportWorker::tempDriveLow() {
  const auto now = std::chrono::steady_clock::now();
  if (tempAskedAt_ && now - *tempAskedAt_ < std::chrono::milliseconds(10)) return false;
  tempAskedAt_ = now;
  int64_t freeBytes = 0, totalBytes = 0;
  if (tempLowAccepted_ || !GetDiskFree(Mem.TempDir, freeBytes, totalBytes)) return false;
  if (freeBytes >= kLowDiskSpace) return false;
  tempLowAccepted_ = true;
  return lowSpaceBox(freeBytes, Mem.TempDir,
                     "This may be too little for the temporary importfile. Running out of "
                     "diskspace may corrupt the currently accessed data file(s).Press OK if you "
                     "want to continue and Cancel if you want to abort the import!");
}

}  // namespace vm

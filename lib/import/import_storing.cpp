// Storing: database by database, the staged messages of the target are
// stored in NewHR key order inside transactions, then (mail) carbon copies
// are added, and the counts of persons, threads and sections are written
// once per entry. Every step handles one batch per timer tick.
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/files/word_counts_marker.h"
#include "lib/import/disk_space.h"
#include "lib/import/imp_forum.h"
#include "lib/import/import_session.h"
#include "lib/import/import_worker.h"
#include "lib/import/own_address.h"
#include "lib/import/store_message.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"
#include "platform/store/errors.h"

namespace vm {

namespace {

constexpr int32_t kCommitAfter = 400;

// The ids the storing holds ahead at a time for its new persons, threads
// and sections (the rest is given back at its end).
constexpr uint32_t kHeldIds = 4096;

// The record files of a kind of database, in opening order.
std::initializer_list<int> kindFiles(int kind) {
  static const std::initializer_list<int> mail = {13, 4, 5, 17, 23, 9};
  static const std::initializer_list<int> forum = {3, 4, 5, 6, 7, 23};
  static const std::initializer_list<int> news = {3, 4, 5, 6, 7, 23, 25};
  if (kind == 2) return mail;
  if (kind == 3) return news;
  return forum;
}

// The files a storing transaction covers.
std::vector<store::RecordFile*> storeFiles(int kind) {
  if (kind == 2) return {&Mail(), &MsgText(), &Person(), &Control(), &SIndex()};
  std::vector<store::RecordFile*> v = {&MsgNmbr(),  &MsgText(), &Person(),
                                       &Sections(), &Threads(), &Control()};
  v.push_back(kind == 3 ? static_cast<store::RecordFile*>(&MsgIdIndex())
                        : static_cast<store::RecordFile*>(&SaveFile()));
  return v;
}

}  // namespace

// While a database's messages are stored their texts are written once, in
// order: a few of the text file's pages stay in memory.
void ImportWorker::openKindFiles(int kind) {
  if (kind == 0) return;
  OP_CLOSE(OpenShared, kindFiles(kind));
  MsgText().setFewPages(true);
}

void ImportWorker::closeKindFiles(int kind) {
  if (kind == 0) return;
  MsgText().setFewPages(false);
  OP_CLOSE(CloseCounted, kindFiles(kind));
}

// Begins a transaction over the files; an error ends the run at once.
bool ImportWorker::beginTransaction(std::vector<store::RecordFile*> files) {
  if (transaction_ && transaction_->active()) return true;
  personsMet_.forget();
  transaction_ = std::make_unique<store::Transaction>();
  transaction_->begin(std::move(files), 5);
  if (CheckTransaction(*transaction_)) {
    transaction_.reset();
    endAtOnce();
    return false;
  }
  sinceCommit_ = 0;
  return true;
}

// Commits the open transaction, if any. A failed commit (a full disk) has
// rolled everything back: it is reported, the messages stored in the
// transaction are taken off the imported count again, so that the count
// says what was stored, and false is returned; the caller ends the run.
bool ImportWorker::commit() {
  bool committed = true;
  if (transaction_ && transaction_->active()) {
    committed = transaction_->commit() == 0;
    if (!committed) CheckTransaction(*transaction_);
  }
  transaction_.reset();
  personsMet_.forget();
  sinceCommit_ = 0;
  if (!committed) run_.figures.imported -= uncommitted_;
  uncommitted_ = 0;
  return committed;
}

// Rolls back whatever the failed step left open (its messages are not
// imported) and ends the run at once.
void ImportWorker::failStep() {
  transaction_.reset();
  personsMet_.forget();
  run_.figures.imported -= uncommitted_;
  uncommitted_ = 0;
  endAtOnce();
}

// State 102: the next target database in name order.
void ImportWorker::nextTarget() {
  if (run_.targets.empty()) {
    ReleaseIds();
    state_ = SaveFileKeys;
    closeKindFiles(currentKind_);
    currentKind_ = 0;
    return;
  }
  ImportTarget t = run_.targets.entries.front();
  currentTarget_ = t.id;
  uint32_t id = 0;
  uint8_t kind = 0, allowed = 0;
  if (!ImpForum(ImpForumSelect, run_.targets, id, kind, allowed, t.name)) {
    endAtOnce();
    return;
  }
  closeKindFiles(currentKind_);
  currentKind_ = t.kind;
  openKindFiles(currentKind_);
  run_.figures.toText = t.name;
  run_.targets.entries.erase(run_.targets.entries.begin());
  sections_.clear();
  if (currentKind_ == 2) {
    run_.figures.existing = static_cast<int32_t>(Mail().records());
  } else {
    run_.figures.existing = static_cast<int32_t>(MsgNmbr().records());
    auto& s = Sections();
    s.set();
    while (s.next() == 0)
      sections_.push_back(
          {s.rec().SECTIONNUMBER, s.rec().SECSYSID, fieldText(s.rec().DESCRIPTION)});
  }
  personCounts_.clear();
  threadCounts_.clear();
  sectionCounts_.clear();
  // The target's counts are written only after its last message: until
  // then the marker says they must be made again (a kill or a full disk
  // between the first commit and the counts leaves it for the count run).
  countsMarked_ = false;
  std::error_code ec;
  if (!std::filesystem::exists(UpkeepMarkerPath(), ec)) {
    if (!SetMarkerFile(UpkeepMarkerPath())) {
      const std::string reason = std::strerror(errno);
      if (!unattended())
        message("The database state could not be written to disk.|" + reason, "Warning!",
                Icon::Stop);
      endAtOnce();
      return;
    }
    countsMarked_ = true;
  }
  thisTick_ = 0;
  NewHR().clear();
  NewHR().rec().INTERNAL = currentTarget_;
  NewHR().rec().MSGNUMBER = 0;
  NewHR().setFrom(NHR::MSGKEY);
  state_ = Store;
}

// The section of the staged record; a missing one is added. 0 for mail;
// UINT32_MAX when the section could not be added.
uint32_t ImportWorker::sectionFor(const NewHRRecord& n) {
  if (currentKind_ == 2) return 0;
  std::string name = fieldText(n.SEC_DESCRIPTION);
  for (const Section& s : sections_) {
    if (currentKind_ == 3) return s.id;
    if (s.number == n.SECTIONNUMBER && s.name == name) return s.id;
  }
  uint32_t id = currentKind_ == 1 ? NextNr() : 1;
  if (id == 0) return UINT32_MAX;
  auto& f = Sections();
  f.clear();
  f.rec().SECSYSID = id;
  f.rec().SECTIONNUMBER = n.SECTIONNUMBER;
  setField(f.rec().DESCRIPTION, name);
  f.rec().MSGCOUNT = 0;
  if (!UppDat(f, OpAdd, TransactionMode)) return UINT32_MAX;
  sections_.push_back({n.SECTIONNUMBER, id, name});
  return id;
}

// Stores one staged message and gathers its counts; false when the run
// must end.
bool ImportWorker::storeOne(StagedMessage& message) {
  showProgress(++progress_);
  uint32_t section = sectionFor(message.rec);
  if (section == UINT32_MAX) return false;
  StoredIds ids;
  uint8_t r = StoreMessage(run_.options, currentKind_, section, message, ids, importTime_,
                           importDate_, &personsMet_);
  if (r == StoreDuplicate) {
    ++run_.figures.skipped;
    return true;
  }
  if (r != StoreStored) return false;
  ++run_.figures.imported;
  ++uncommitted_;
  ++sinceCommit_;
  if (currentKind_ == 2 || ids.isNew) {
    ++personCounts_[ids.senderId].first;
    ++personCounts_[ids.receiverId].second;
  }
  if (currentKind_ != 2 && ids.isNew) {
    ++threadCounts_[ids.threadId];
    ++sectionCounts_[section];
  }
  return true;
}

// State 0: one batch of the target's staged messages. The ids the batch
// may draw are held before its transaction begins, so that the counter's
// file is written once per few thousand ids rather than at every commit
// (without them the draws write it as before).
void ImportWorker::storeBatch() {
  if (!(transaction_ && transaction_->active()) && !idsRefused_ && !IdsHeld())
    idsRefused_ = !HoldIds(kHeldIds);
  if (!beginTransaction(storeFiles(currentKind_))) return;
  storingBegun_ = true;
  thisTick_ = 0;
  bool targetDone = false;
  while (thisTick_ <= perTick_) {
    if (NewHR().next() != 0 || NewHR().rec().INTERNAL != currentTarget_) {
      targetDone = true;
      break;
    }
    ++thisTick_;
    storing_.rec = NewHR().rec();
    storing_.text = NewHR().memo(NHR::MSGTEXT);
    if (!storeOne(storing_)) {
      failStep();
      return;
    }
  }
  if (targetDone) endOfTarget();
  if (sinceCommit_ > kCommitAfter && !commit()) {
    endAtOnce();
    return;
  }
  if (state_ == PersonCounts || state_ == CarbonCopies) {
    queuePos_ = 0;
    if (!commit()) endAtOnce();
  } else if (state_ == Store && dataDriveLow()) {
    if (!commit()) {
      endAtOnce();
      return;
    }
    state_ = End;
  }
}

// The target's records are done: counts next, or carbon copies for mail.
void ImportWorker::endOfTarget() {
  state_ = PersonCounts;
  status_ = "Counting messages per person";
  if (currentKind_ != 2) return;
  auto& c = CCRTemp();
  if (c.records() == 0) return;
  if (!FlushDat(c, OpAdd)) {
    endAtOnce();
    return;
  }
  c.lock(5);
  int err = c.buildKeys();
  c.unlock();
  if (err != 0 && err != store::DuplicateKey) return;
  state_ = CarbonCopies;
  status_ = "Adding InBox CarbonCopies";
  progress_ = 0;
  newBar(static_cast<double>(c.records()));
  c.set(CCT::IDKEY);
  lastCcMail_ = 0;
  skipCc_ = false;
}

// One carbon copy of the CCRTemp buffer: its mail is marked (once per
// mail), an own address is left out, any other becomes a CCR record
// appended without key update. False when a write failed.
bool ImportWorker::copyCarbonCopy() {
  auto& t = CCRTemp();
  if (t.rec().MAILID != lastCcMail_) {
    lastCcMail_ = t.rec().MAILID;
    auto& m = Mail();
    m.clear();
    m.rec().MAILID = lastCcMail_;
    skipCc_ = m.get(MAI::IdKey) != 0;
    if (!skipCc_) {
      m.rec().CCR = 1;
      if (!UppDat(m, OpPut, TransactionMode)) return false;
    }
  }
  if (skipCc_) return true;
  std::string address = fieldText(t.rec().R_CISADRESS), unused;
  uint8_t foreign = 1;
  OwnAddress(OwnIsForeign, 0, foreign, address, unused);
  if (foreign == 0) return true;
  auto& c = CCR();
  c.clear();
  c.rec().MAILID = t.rec().MAILID;
  std::memcpy(c.rec().R_NAME, t.rec().R_NAME, sizeof c.rec().R_NAME);
  std::memcpy(c.rec().R_CISADRESS, t.rec().R_CISADRESS, sizeof c.rec().R_CISADRESS);
  std::memcpy(c.rec().RECIPTYPE, t.rec().RECIPTYPE, sizeof c.rec().RECIPTYPE);
  ++sinceCommit_;
  return UppDat(c, OpAppend, TransactionMode);
}

// State 22: carbon copies of the stored mail, one batch per tick.
void ImportWorker::carbonCopies() {
  if (!beginTransaction({&Mail(), &CCR()})) return;
  for (thisTick_ = 0; thisTick_ <= perTick_; ++thisTick_) {
    if (CCRTemp().next() != 0) {
      state_ = PersonCounts;
      status_ = "Counting messages per person";
      break;
    }
    showProgress(++progress_);
    if (!copyCarbonCopy()) {
      failStep();
      return;
    }
  }
  if (!commit()) {
    endAtOnce();
    return;
  }
  if (state_ == PersonCounts) {
    CCR().lock(5);
    CCR().buildKeys();
    CCR().unlock();
    queuePos_ = 0;
  }
}

// After a kind's last count: the database's message count, next target.
void ImportWorker::afterCounts() {
  ImportHousekeep(currentKind_ == 2 ? HousekeepMailCount : HousekeepMsgCount);
  // A marker that cannot be removed only costs a count run.
  if (countsMarked_) (void)ClearMarkerFile(UpkeepMarkerPath());
  countsMarked_ = false;
  state_ = NextTarget;
  status_ = "Importing messages";
}

// State 1: sent and received counts of the persons.
void ImportWorker::personCounts() {
  if (!beginTransaction({&Person()})) return;
  thisTick_ = 0;
  auto it = personCounts_.begin();
  std::advance(it, std::min(queuePos_, personCounts_.size()));
  for (; it != personCounts_.end() && thisTick_ <= perTick_; ++it, ++queuePos_, ++thisTick_) {
    auto& p = Person();
    p.clear();
    p.rec().PERSONID = it->first;
    if (p.get(PER::PersonKey) != 0) continue;
    p.rec().FROMCOUNT += it->second.first;
    p.rec().TOCOUNT += it->second.second;
    if (!UppDat(p, OpPut, TransactionMode)) {
      failStep();
      return;
    }
  }
  if (!commit()) {
    endAtOnce();
    return;
  }
  if (it != personCounts_.end()) return;
  queuePos_ = 0;
  if (currentKind_ == 2) {
    afterCounts();
  } else {
    state_ = ThreadCounts;
    status_ = "Counting messages per thread";
  }
}

// States 6 and 12: message counts of threads or sections.
void ImportWorker::countStep(bool threads) {
  auto& counts = threads ? threadCounts_ : sectionCounts_;
  store::RecordFile& file = threads ? static_cast<store::RecordFile&>(Threads())
                                    : static_cast<store::RecordFile&>(Sections());
  if (!beginTransaction({&file})) return;
  thisTick_ = 0;
  auto it = counts.begin();
  std::advance(it, std::min(queuePos_, counts.size()));
  for (; it != counts.end() && thisTick_ <= perTick_; ++it, ++queuePos_, ++thisTick_) {
    bool found;
    if (threads) {
      Threads().clear();
      Threads().rec().THREADNUMBER = it->first;
      found = Threads().get(THR::ThreadKey) == 0;
      if (found) Threads().rec().MSGCOUNT += it->second;
    } else {
      Sections().clear();
      Sections().rec().SECSYSID = it->first;
      found = Sections().get(SEC::SysIdKey) == 0;
      if (found) Sections().rec().MSGCOUNT += it->second;
    }
    if (found && !UppDat(file, OpPut, TransactionMode)) {
      failStep();
      return;
    }
  }
  if (!commit()) {
    endAtOnce();
    return;
  }
  if (it != counts.end()) return;
  queuePos_ = 0;
  if (threads && currentKind_ == 1) {
    state_ = SectionCounts;
    status_ = "Counting messages per section";
  } else {
    afterCounts();
  }
}

// State 88: the save file's keys, unless re-import is allowed.
void ImportWorker::saveFileKeys() {
  if (!run_.options.ImpReimport) {
    status_ = "Building SaveFile Index!\r\n";
    auto& s = SaveFile();
    s.lock(5);
    int err = s.buildKeys();
    s.unlock();
    if (err != 0 && err != store::DuplicateKey) {
      if (!unattended())
        message(clipped(s.lastErrorText()) + "\r\n" + "Message SaveFile can not be built!",
                "Key Build Error!", Icon::Exclamation);
      state_ = End;
      return;
    }
  }
  runResult_ = 1;
  state_ = End;
}

// Free space of the data directory's drive; true when the run is to stop.
// The question is asked once per run: an OK holds for the rest of it.
bool ImportWorker::dataDriveLow() {
  int64_t freeBytes = 0, totalBytes = 0;
  if (dataLowAccepted_ || !GetDiskFree(Mem.FileDir, freeBytes, totalBytes)) return false;
  if (freeBytes >= kLowDiskSpace) return false;
  dataLowAccepted_ = true;
  return lowSpaceBox(freeBytes, Mem.FileDir,
                     "This may be too little to allow import. Running out of diskspace may "
                     "corrupt the currently accessed data file(s).Press OK if you want to "
                     "continue and Cancel if you want to abort the import!");
}

}  // namespace vm

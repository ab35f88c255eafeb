// The merge request, MERGEMENY's choice and start, and the worker's
// opening, preparation, conversion and end. Storing is in merge_store.cpp.
#include "lib/import/merge_run.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lib/files/database_list.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/persons.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "lib/import/find_cis_address.h"
#include "lib/import/import_session.h"
#include "lib/readers/reader_frame.h"
#include "platform/core/clock.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm {

namespace {

constexpr int kSpeedKind = 30;  // the import and merge speed
constexpr int kProgressHigh = 32767;

MergeRequest& storedRequest() {
  static MergeRequest request;
  return request;
}

std::string cut(const std::string& s, std::size_t n) { return s.substr(0, std::min(n, s.size())); }

// The record files of a kind of database, as the import opens them.
std::vector<int> kindFiles(int kind) {
  if (kind == 2) return {13, 4, 5, 17, 23, 9, 1};
  if (kind == 3) return {3, 4, 5, 6, 7, 23, 25, 1};
  return {3, 4, 5, 6, 7, 23, 1};
}

// The name and address of a stored person, as its identity string was made
// of them; the identity string split as the header texts are otherwise.
void personParts(uint32_t personId, int splitMode, std::string& address, std::string& name) {
  address.clear();
  name.clear();
  auto& p = Person();
  p.clear();
  p.rec().PERSONID = personId;
  if (personId == 0 || p.get(PER::PersonKey) != 0) return;
  const std::string first = fieldText(p.rec().FIRSTNAME);
  const std::string last = fieldText(p.rec().LASTNAME);
  std::string whole = first.empty() ? last : first + " " + last;
  std::string addr = fieldText(p.rec().ADDRESS);
  if (PersonString(whole, addr) == fieldText(p.rec().PERSONSTRING)) {
    address = cut(addr, 60);
    name = cut(whole, 40);
    return;
  }
  FindCISAdress(splitMode, 60, address, 40, name, fieldText(p.rec().PERSONSTRING));
}

}  // namespace

void MergeParms(int action, MergeRequest& block) {
  if (action == MergeStore) storedRequest() = block;
  if (action == MergeFetch) block = storedRequest();
}

// ---- MERGEMENY --------------------------------------------------------------

MergeMenu::MergeMenu() {
  GlobalRequest = 0;
  GlobalResponse = 0;
  OP_CLOSE(OpenShared, {FileNo::Forums});
  forumsOpen_ = true;
  request_ = MergeRequest{};
}

MergeMenu::~MergeMenu() { end(); }

void MergeMenu::end() {
  busy_.release();
  if (forumsOpen_) OP_CLOSE(CloseCounted, {FileNo::Forums});
  forumsOpen_ = false;
}

bool MergeMenu::chooseSource(const std::string& typed, bool force) {
  return choose(true, typed, force);
}

bool MergeMenu::chooseTarget(const std::string& typed, bool force) {
  return choose(false, typed, force);
}

// A look-up of one side. Only a database the user chose counts: a
// cancelled look-up or an emptied field leaves that side unchosen, with
// no id and no kind. Two chosen sides of different kinds are refused and
// the side just chosen is cleared.
bool MergeMenu::choose(bool source, const std::string& typed, bool force) {
  uint32_t& id = source ? request_.sourceId : request_.targetId;
  std::string& name = source ? request_.sourceName : request_.targetName;
  uint8_t& kind = source ? request_.sourceKind : request_.targetKind;
  bool& chosen = source ? sourceChosen_ : targetChosen_;
  const int entry = source ? SourceEntry : TargetEntry;
  focus_ = 0;
  name = typed;
  auto clearSide = [&] {
    id = 0;
    name.clear();
    kind = 0;
    chosen = false;
    (source ? request_.sourceAddress : request_.targetAddress).clear();
    focus_ = entry;
  };
  if (!force && clip(typed).empty()) {
    clearSide();
    return false;
  }
  uint8_t found = 0;
  if (ForumLup(id, name, 100, 0, force ? 1 : 0, found) == 0 || id == 0) {
    clearSide();
    return false;
  }
  kind = found;
  chosen = true;
  if (sourceChosen_ && targetChosen_ && request_.sourceKind != request_.targetKind) {
    clearSide();
    message(merge_text::IllegalText, merge_text::IllegalTitle, Icon::Exclamation);
    return false;
  }
  return true;
}

MergeMenu::Start MergeMenu::start() {
  const MergeRequest& r = request_;
  if (!sourceChosen_ || !targetChosen_ || r.sourceId == 0 || r.targetId == 0 ||
      r.sourceId == r.targetId || r.sourceKind == 0 || r.sourceKind != r.targetKind)
    return Start::Refused;
  busy_.raise();
  request_.targetAddress.clear();
  if (r.targetKind == 2) {
    auto& f = Forums();
    f.clear();
    f.rec().ID = r.targetId;
    if (f.get(FOR::ForumKey) == 0) request_.targetAddress = fieldText(f.rec().MAILADDRESS);
  }
  MergeParms(MergeStore, request_);
  return Start::Started;
}

// ---- MERGEIT: opening and the end -------------------------------------------

MergeWorker::MergeWorker() {
  GlobalRequest = 0;
  MergeParms(MergeFetch, request_);
  figures_ = MergeFigures{};
  figures_.fromText = request_.sourceName;
  figures_.toText = "Temporary File";
  mergeDate_ = today();
  mergeTime_ = clockNow();
  perTick_ = std::max<int32_t>(1, SpeedVal(3, kSpeedKind, 50));
  fromCaption_ = " Converting from: ";
  toCaption_ = " Converting to: ";
  status_ = "Merge preparations";
  state_ = Prepare;
}

MergeWorker::~MergeWorker() {
  onPost = nullptr;
  if (!closed_) closeDown();
}

void MergeWorker::opened() {
  if (openedOnce_ || closed_) return;
  openedOnce_ = true;
  OP_CLOSE(OpenShared, {FileNo::Forums, FileNo::Control});
  filesOpen_ = true;
  if (!readDatabase(request_.sourceId, "source")) return;
  figures_.fromText = fieldText(Forums().rec().DESCRIPTION);
  makeCurrent();
  openKind(Mem.ForumType);
  timer_ = true;
  state_ = Prepare;
}

// The list record of a database into Forums' buffer; a missing one ends
// the merge with the reason.
bool MergeWorker::readDatabase(uint32_t id, const std::string& what) {
  auto& f = Forums();
  f.clear();
  f.rec().ID = id;
  if (id != 0 && f.get(FOR::ForumKey) == 0) return true;
  endEarly("The " + what + " database of the merge is no longer in the database list.\r\n" +
           "Nothing was merged.");
  return false;
}

// The database in Forums' buffer becomes the current one.
void MergeWorker::makeCurrent() {
  const ForumsRecord& r = Forums().rec();
  Mem.ForumNumber = r.ID;
  Mem.Description = fieldText(r.DESCRIPTION);
  Mem.Dirnamn = databaseDirectory(r.DIRNUMBER);
  Mem.ForumType = r.TYPE;
  Mem.PersonID = r.PERSONID;
}

void MergeWorker::openKind(int kind) {
  closeKind();
  if (kind == 0) return;
  OP_CLOSE(OpenShared, kindFiles(kind));
  openKind_ = kind;
}

void MergeWorker::closeKind() {
  if (openKind_ == 0) return;
  if (storingBegun_ && filesOpen_) storeTargetCount();
  OP_CLOSE(CloseCounted, kindFiles(openKind_));
  openKind_ = 0;
}

// The target's list record takes its message count as it now stands, and
// is marked as not counted: the counts of its persons, threads and sections
// are left to the counting process.
void MergeWorker::storeTargetCount() {
  store::RecordFile& headers =
      Mem.ForumType == 2 ? static_cast<store::RecordFile&>(Mail()) : MsgNmbr();
  const int64_t count = headers.records();
  auto& f = Forums();
  f.clear();
  f.rec().ID = Mem.ForumNumber;
  if (!HoldRec(f, FOR::ForumKey, true)) return;  // HoldRec has said why
  f.rec().MSGCOUNT = static_cast<uint32_t>(count);
  f.rec().COUNTFLAG = 1;
  // ReportMode: UppDat has reported a failure; the merge has ended anyway.
  (void)UppDat(f, OpPut, ReportMode);
}

void MergeWorker::step() {
  if (closed_ || !timer_) return;
  switch (state_) {
    case Prepare:
      prepare();
      break;
    case Convert:
      convert();
      break;
    case Target:
      target();
      break;
    case Store:
      store();
      break;
    case ClearCodes:
      clearCodes();
      break;
    case End:
      finish();
      break;
    default:
      break;
  }
}

// State 225: the source counted and positioned, the session reserved, the
// staging files fresh.
void MergeWorker::prepare() {
  const bool mail = Mem.ForumType == 2;
  store::RecordFile& headers = mail ? static_cast<store::RecordFile&>(Mail()) : MsgNmbr();
  figures_.existing = static_cast<int32_t>(headers.records());
  newBar(figures_.existing);
  headers.set();
  if (staging_.take(Mem.TempDir) != StagingLock::Taken) {
    endEarly(
        "The temporary files are in use by an import or another merge.\r\n"
        "Please try again when it has finished.");
    return;
  }
  stagingMine_ = true;
  if (ImportSession(SessionReserve, runCounter_) == 0) {
    endEarly("");  // the session has said why
    return;
  }
  sessionReserved_ = true;
  ImportHousekeep(HousekeepReset);
  stagingOpen_ = true;
  if (!StagingFilesOpen()) {
    endEarly("");  // the file layer has said why
    return;
  }
  status_ = "Pre-merge message conversion";
  state_ = Convert;
}

// State 10: a batch of source records into NewHR.
void MergeWorker::convert() {
  store::RecordFile& headers =
      Mem.ForumType == 2 ? static_cast<store::RecordFile&>(Mail()) : MsgNmbr();
  for (int32_t n = 0; n < perTick_; ++n) {
    if (headers.next() != 0) {
      figures_.converted = static_cast<int32_t>(NewHR().records());
      closeKind();
      state_ = Target;
      return;
    }
    advance();
    if (!convertOne()) return;
    if (++converted_ % 100 == 0) figures_.converted = static_cast<int32_t>(NewHR().records());
  }
}

// MergeConvert: the source record in its buffer as one staged record.
// Articles also stage their Message-ID (and that of the article they
// answer) from the source's MsgIdIndex, which the target's duplicate test
// and reference resolution read.
bool MergeWorker::convertOne() {
  StagedMessage s;
  clearStaged(s);
  NewHRRecord& n = s.rec;
  n.INTERNAL = 1;
  uint32_t textNumber = 0;
  std::string address, name;
  if (Mem.ForumType == 2) {
    const MailRecord m = Mail().rec();
    n.MSGNUMBER = n.REFNUMBER = m.MAILID;
    std::memcpy(n.HEADING, m.SUBJECT, sizeof n.HEADING);
    if (m.TOID != m.PAIRID) {
      n.MAILTYPE = 1;
      setField(n.R_CISADRESS, request_.targetAddress);
      setField(n.R_NAME, cut(request_.targetName, 40));
      personParts(m.FROMID, 2, address, name);
      setField(n.S_CISADRESS, address);
      setField(n.S_NAME, name);
    } else {
      n.MAILTYPE = 2;
      setField(n.S_CISADRESS, request_.targetAddress);
      setField(n.S_NAME, cut(request_.targetName, 40));
      personParts(m.TOID, 2, address, name);
      setField(n.R_CISADRESS, address);
      setField(n.R_NAME, name);
    }
    n.DUMMY = m.DUMMY;
    setField(n.RECIPTYPE, "TO");
    n.DATE = m.DATE;
    n.TIME = m.TIME;
    textNumber = m.MAILID;
  } else {
    const MsgNmbrRecord m = MsgNmbr().rec();
    n.MSGNUMBER = m.MSGNUMBER;
    n.REFNUMBER = m.REFNUMBER;
    auto& sec = Sections();
    sec.clear();
    sec.rec().SECSYSID = m.SECSYSID;
    if (sec.get(SEC::SysIdKey) == 0) {
      n.SECTIONNUMBER = sec.rec().SECTIONNUMBER;
      std::memcpy(n.SEC_DESCRIPTION, sec.rec().DESCRIPTION, sizeof n.SEC_DESCRIPTION);
    }
    auto& thr = Threads();
    thr.clear();
    thr.rec().THREADNUMBER = m.THREADNUMBER;
    if (thr.get(THR::ThreadKey) == 0)
      setField(n.HEADING, fieldText(thr.rec().ALPHA) + std::string(thr.rec().BETA, 40));
    personParts(m.FROMID, 1, address, name);
    setField(n.S_CISADRESS, address);
    setField(n.S_NAME, name);
    personParts(m.TOID, 1, address, name);
    setField(n.R_CISADRESS, address);
    setField(n.R_NAME, name);
    n.DUMMY = m.DUMMY;
    n.DATE = m.DATE;
    textNumber = m.MSGNUMBER;
    if (Mem.ForumType == 3) {
      for (uint32_t number : {m.MSGNUMBER, m.REFNUMBER}) {
        if (number == 0 || !stagedIds_.insert(number).second) continue;
        auto& ids = MsgIdIndex();
        ids.clear();
        ids.rec().MSGNUMBER = number;
        if (ids.get(MST::IDKEY) == 0) (void)appendToTempID(fieldText(ids.rec().IDSTRING), number);
      }
    }
  }
  auto& t = MsgText();
  t.clear();
  t.rec().MSGNUMBER = textNumber;
  if (t.get(TXT::IdKey) == 0) {
    s.text = t.memo(TXT::MSGTEXT);
    n.IMPDATE = t.rec().DATE;
    n.IMPTIME = t.rec().TIME;
  }
  // A failed append has been reported (mode 7); the conversion goes on.
  (void)appendToNewHR(s);
  return true;
}

// State 7: the closing status; the menu is told and the worker closes.
void MergeWorker::finish() {
  status_ = figures_.imported != 0 ? merge_text::Finished : merge_text::NothingMerged;
  post(MergeMenu::kRegistryName, 513);
  timer_ = false;
  post("", 514);
}

// An early end: the reason (when there is one to give), 1313 to the menu,
// the worker closes.
void MergeWorker::endEarly(const std::string& why) {
  if (early_ || closed_) return;
  early_ = true;
  timer_ = false;
  if (transaction_ && transaction_->active()) transaction_->rollback();
  transaction_.reset();
  if (!why.empty() && !unattended()) message(why, merge_text::EndedTitle, Icon::Exclamation);
  post(MergeMenu::kRegistryName, 1313);
  closeDown();
}

bool MergeWorker::abort() {
  if (closed_) return true;
  if (storingBegun_ && !unattended()) {
    const bool mail = request_.targetKind == 2;
    unsigned a = message(
        mail ? "Stopping at this stage will cause message counts \r\nper mailpartner to be "
               "incorrect.\r\nIf you do quit, please run the Count Messages process to correct "
               "the numbers! Are you sure you want to quit?"
             : "Stopping at this stage will cause message counts \r\nper section, thread and "
               "person to be incorrect.\r\nIf you do quit, please run the Count Messages "
               "process to correct the numbers! Are you sure you want to quit?",
        "Import process interrupted", Icon::Question, BtnYes | BtnNo, BtnNo);
    if (a != BtnYes) return false;
  }
  timer_ = false;
  post("", 1280);
  return true;
}

void MergeWorker::closeRequest() {
  if (closed_ || closeRequested_) return;
  closeRequested_ = true;
  timer_ = false;
  post(MergeMenu::kRegistryName, 1313);
  post("", 514);
}

// What the run holds is released. What was stored is committed: an
// interrupted merge keeps every message stored so far.
void MergeWorker::closeDown() {
  if (closed_) return;
  closed_ = true;
  timer_ = false;
  commit();
  if (sessionReserved_) {
    Control().unlock();
    NewHR().unlock();
  }
  sections_.clear();
  closeKind();
  if (filesOpen_) OP_CLOSE(CloseCounted, {FileNo::Forums, FileNo::Control});
  filesOpen_ = false;
  sessionReserved_ = false;
  if (stagingOpen_)
    OP_CLOSE(CloseCounted, {FileNo::NewHR, FileNo::SaveFile, FileNo::CCRTemp, FileNo::TempID});
  stagingOpen_ = false;
  if (stagingMine_) OP_CLOSE(DeleteFromDisk, {FileNo::NewHR, FileNo::CCRTemp, FileNo::TempID});
  stagingMine_ = false;
  staging_.release();
}

void MergeWorker::post(const std::string& target, int event) {
  posted_.push_back({target, event});
  if (onPost) onPost(posted_.back());
}

void MergeWorker::newBar(double total) {
  progress_ = 0;
  progressTotal_ = total;
  int32_t count = 1;
  int16_t high = 0;
  CalcMax(count, high, total);
  progressScale_ = std::max<int32_t>(1, count);
  progressMax_ = high;
  progressValue_ = 0;
}

void MergeWorker::advance() {
  progress_ += 1;
  progressValue_ =
      static_cast<int16_t>(std::min<double>(progress_ / progressScale_, kProgressHigh));
}

}  // namespace vm

// The merge worker's storing: the target opened after the staging keys are
// built, every staged record stored by the target's kind unless the target
// holds it already, transactions committed past 400 messages and at the
// end, and the indexing dates of the target's key words cleared.
#include <algorithm>
#include <cstring>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/persons.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/import/import_session.h"
#include "lib/import/merge_run.h"
#include "lib/import/message_threads.h"
#include "lib/import/store_message.h"
#include "platform/core/text.h"

namespace vm {

namespace {

constexpr int32_t kCommitAfter = 400;
constexpr int kWait = 5;
constexpr char kNameUnknown[] = "Name Unknown";

std::string cut(const std::string& s, std::size_t n) { return s.substr(0, std::min(n, s.size())); }

// AddPers of a staged address and name; false when it failed (rolled back).
template <std::size_t A, std::size_t N>
bool party(const char (&address)[A], const char (&name)[N], MailParty& out) {
  if (AddPers(fieldText(address), fieldText(name)) != 0) return false;
  out.id = Person().rec().PERSONID;
  out.lastName = fieldText(Person().rec().LASTNAME);
  return true;
}

bool headerStored(uint32_t number) {
  auto& m = MsgNmbr();
  m.clear();
  m.rec().MSGNUMBER = number;
  return m.get(MSG::IdKey) == 0;
}

// Header and text of a forum message or article.
bool writeMessage(const NewHRRecord& n, uint32_t number, uint32_t ref, uint32_t sectionId,
                  uint32_t threadId, const std::string& alpha, const MailParty& from,
                  const MailParty& to, const std::string& text, int32_t date, int32_t time) {
  auto& m = MsgNmbr();
  m.clear();
  m.rec().SECSYSID = sectionId;
  m.rec().MSGNUMBER = number;
  m.rec().REFNUMBER = ref;
  m.rec().THREADNUMBER = threadId;
  setField(m.rec().THREADALPHA, alpha);
  m.rec().FROMID = from.id;
  setField(m.rec().FROMALPHA, cut(from.lastName, 10));
  m.rec().TOID = to.id;
  setField(m.rec().TOALPHA, cut(to.lastName, 10));
  m.rec().DATE = n.DATE;
  m.rec().DUMMY = 0;
  if (!UppDat(m, OpAdd, TransactionMode)) return false;
  auto& t = MsgText();
  t.clear();
  t.rec().MSGNUMBER = number;
  t.memo(TXT::MSGTEXT) = text;
  t.rec().DATE = date;
  t.rec().TIME = time;
  return UppDat(t, OpAdd, TransactionMode);
}

}  // namespace

// State 101: the staging keys, the target and its owner.
void MergeWorker::target() {
  status_ = "Building Temporary File Index!";
  const uint8_t finished = ImportSession(SessionFinish, runCounter_);
  sessionReserved_ = false;  // the session has unlocked Control and NewHR
  if (finished == 0) {
    state_ = End;
    return;
  }
  if (!readDatabase(request_.targetId, "target")) return;
  figures_.fromText = "TemporaryFile";
  figures_.toText = fieldText(Forums().rec().DESCRIPTION);
  makeCurrent();
  openKind(Mem.ForumType);
  sections_.clear();
  if (Mem.ForumType == 2) {
    ownerId_ = Forums().rec().PERSONID;
    auto& p = Person();
    p.clear();
    p.rec().PERSONID = ownerId_;
    if (ownerId_ == 0 || p.get(PER::PersonKey) != 0) {
      endEarly("The owner of the mailbox " + figures_.toText +
               " is not in the mailbox's person file.\r\n"
               "Without its owner no mail can be merged into it; nothing was merged.");
      return;
    }
    ownerLast_ = fieldText(p.rec().LASTNAME);
    figures_.existing = static_cast<int32_t>(Mail().records());
  } else {
    figures_.existing = static_cast<int32_t>(MsgNmbr().records());
    auto& s = Sections();
    s.set();
    while (s.next() == 0)
      sections_.push_back(
          {s.rec().SECTIONNUMBER, s.rec().SECSYSID, fieldText(s.rec().DESCRIPTION)});
  }
  newBar(static_cast<double>(NewHR().records()));
  fromCaption_ = " Merging from: ";
  toCaption_ = " Merging to: ";
  storingEnabled_ = true;
  status_ = "Merging messages";
  NewHR().clear();
  NewHR().rec().INTERNAL = 1;
  NewHR().rec().MSGNUMBER = 0;
  NewHR().setFrom(NHR::MSGKEY);
  state_ = Store;
}

bool MergeWorker::beginTransaction() {
  if (transaction_ && transaction_->active()) return true;
  std::vector<store::RecordFile*> files;
  if (Mem.ForumType == 2)
    files = {&Mail(), &MsgText(), &Person(), &Control(), &PLINK()};
  else
    files = {&MsgNmbr(), &MsgText(), &Person(), &Sections(), &Threads(), &Control(), &PLINK()};
  if (Mem.ForumType == 3) files.push_back(&MsgIdIndex());
  transaction_ = std::make_unique<store::Transaction>();
  transaction_->begin(std::move(files), kWait);
  if (CheckTransaction(*transaction_)) {
    transaction_.reset();
    endEarly("");  // the check has said why
    return false;
  }
  sinceCommit_ = 0;
  uncommitted_ = 0;
  return true;
}

// Commits the open transaction; a failed commit has rolled it back and
// is reported, and what it held is no longer counted as merged.
bool MergeWorker::commit() {
  bool ok = true;
  if (transaction_ && transaction_->active()) {
    ok = transaction_->commit() == 0;
    if (!ok) CheckTransaction(*transaction_);
  }
  transaction_.reset();
  if (!ok) figures_.imported -= uncommitted_;
  sinceCommit_ = 0;
  uncommitted_ = 0;
  return ok;
}

// State 0: a batch of staged records inside the transaction.
void MergeWorker::store() {
  if (!beginTransaction()) return;
  storingBegun_ = true;
  for (int32_t n = 0; n <= perTick_; ++n) {
    if (NewHR().next() != 0) {
      if (!commit()) {
        endEarly("");
        return;
      }
      status_ = "Merge complete";
      state_ = ClearCodes;
      return;
    }
    advance();
    const int r = storeOne();
    if (r == 2) {
      // The write has been reported and rolled back.
      transaction_.reset();
      figures_.imported -= uncommitted_;
      uncommitted_ = 0;
      endEarly("");
      return;
    }
  }
  if (sinceCommit_ > kCommitAfter && !commit()) endEarly("");
}

// One staged record by the target's kind: 0 stored, 1 skipped, 2 failed.
int MergeWorker::storeOne() {
  bool skipped = false;
  bool ok = Mem.ForumType == 2   ? storeMailOne(skipped)
            : Mem.ForumType == 3 ? storeNews(skipped)
                                 : storeForum(skipped);
  if (!ok) return 2;
  if (skipped) {
    ++figures_.skipped;
    return 1;
  }
  ++figures_.imported;
  ++uncommitted_;
  ++sinceCommit_;
  return 0;
}

// The section of the staged number and name; a new one is added.
uint32_t MergeWorker::sectionFor(uint8_t number, const std::string& name) {
  for (const Section& s : sections_)
    if (s.number == number && s.name == name) return s.id;
  const uint32_t id = NextNr();
  if (id == 0) return 0;
  auto& f = Sections();
  f.clear();
  f.rec().SECSYSID = id;
  f.rec().SECTIONNUMBER = number;
  setField(f.rec().DESCRIPTION, name);
  f.rec().MSGCOUNT = 0;
  if (!UppDat(f, OpAdd, TransactionMode)) return 0;
  sections_.push_back({number, id, name});
  return id;
}

// A forum message whose number the target holds is skipped.
bool MergeWorker::storeForum(bool& skipped) {
  const NewHRRecord n = NewHR().rec();
  const std::string text = NewHR().memo(NHR::MSGTEXT);
  if (headerStored(n.MSGNUMBER)) {
    skipped = true;
    return true;
  }
  const uint32_t section = sectionFor(n.SECTIONNUMBER, fieldText(n.SEC_DESCRIPTION));
  if (section == 0) return false;
  uint32_t thread = 0;
  std::string alpha;
  if (n.REFNUMBER != 0 && headerStored(n.REFNUMBER)) {
    thread = MsgNmbr().rec().THREADNUMBER;
    alpha = fieldText(MsgNmbr().rec().THREADALPHA);
  } else if (GetThread(fieldText(n.HEADING), section, thread, alpha) != 0) {
    return false;
  }
  MailParty from, to;
  if (!party(n.S_CISADRESS, n.S_NAME, from) || !party(n.R_CISADRESS, n.R_NAME, to)) return false;
  return writeMessage(n, n.MSGNUMBER, n.REFNUMBER, section, thread, alpha, from, to, text,
                      mergeDate_, mergeTime_);
}

// An article whose Message-ID the target holds is skipped; a reply joins
// the thread of the article it answers when the target holds that one.
bool MergeWorker::storeNews(bool& skipped) {
  NewHRRecord n = NewHR().rec();
  const std::string text = NewHR().memo(NHR::MSGTEXT);
  // A number the target holds already is that article (or one of another
  // database's numbering): skipped before its Message-ID is recorded.
  uint32_t number = n.MSGNUMBER;
  uint8_t flag = 1;
  if (headerStored(number) || !MsgIdLookup(MsgIdIsNew, false, number, flag) ||
      headerStored(number)) {
    skipped = true;
    return true;
  }
  const uint32_t section = sectionFor(n.SECTIONNUMBER, fieldText(n.SEC_DESCRIPTION));
  if (section == 0) return false;
  uint32_t thread = 0, ref = n.REFNUMBER == n.MSGNUMBER ? 0 : n.REFNUMBER;
  std::string alpha;
  bool joined = false;
  if (ref != 0) {
    uint8_t parentFlag = 1;
    std::string address, name;
    if (MsgIdLookup(MsgIdResolve, false, ref, parentFlag, &thread, &address, &name, &alpha) &&
        parentFlag == 0)
      joined = true;
  }
  if (!joined && GetThread(fieldText(n.HEADING), section, thread, alpha) != 0) return false;
  MailParty from, to;
  if (!party(n.S_CISADRESS, n.S_NAME, from) || !party(n.R_CISADRESS, n.R_NAME, to)) return false;
  return writeMessage(n, number, ref, section, thread, alpha, from, to, text, mergeDate_,
                      mergeTime_);
}

// A mail keeps its id; one the target holds by id, or an equal one
// (subject, date, minute, persons, text), is skipped. The mailbox owner is
// the target's own owner on its side of the mail.
bool MergeWorker::storeMailOne(bool& skipped) {
  NewHRRecord& n = NewHR().rec();
  if (fieldBlank(n.R_NAME)) setField(n.R_NAME, kNameUnknown);
  if (fieldBlank(n.S_NAME)) setField(n.S_NAME, kNameUnknown);
  const MailParty owner{ownerId_, ownerLast_};
  MailParty from, to;
  if (n.MAILTYPE == 1)
    to = owner;
  else if (!party(n.R_CISADRESS, n.R_NAME, to))
    return false;
  if (n.MAILTYPE == 2)
    from = owner;
  else if (!party(n.S_CISADRESS, n.S_NAME, from))
    return false;
  const MailParty& partner = n.MAILTYPE == 2 ? to : from;
  const int32_t r = n.TIME % 6000;
  if (r != 0) n.TIME = n.TIME - r + 1;
  auto& m = Mail();
  m.clear();
  m.rec().MAILID = n.REFNUMBER;
  if (m.get(MAI::IdKey) == 0 || isDuplicateMail(n, from.id, to.id)) {
    skipped = true;
    return true;
  }
  return writeMailHeader(n, from, to, partner) &&
         writeMailText(NewHR().memo(NHR::MSGTEXT), n.REFNUMBER, mergeTime_, mergeDate_);
}

// State 88: every key word and topic of the target counts as never indexed.
void MergeWorker::clearCodes() {
  auto& c = Codes();
  if (c.lock(kWait) == 0) {
    c.stream();
    c.set();
    while (c.next() == 0) {
      if (c.rec().DATE == 0 && c.rec().TIME == 0) continue;
      c.rec().DATE = 0;
      c.rec().TIME = 0;
      // ReportMode: a refused change is reported and the others go on.
      (void)UppDat(c, OpPut, ReportMode);
    }
    (void)FlushDat(c, OpPut);
    c.unlock();
  }
  closeKind();
  state_ = End;
}

}  // namespace vm

#include "app/upkeep/mail_purge.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <tuple>

#include "app/frame/current_db.h"
#include "app/upkeep/upkeep_codes.h"
#include "app/upkeep/upkeep_window.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "platform/core/procedures.h"
#include "platform/core/text.h"

namespace vm::upkeep {
namespace {

// The files the window opens: Mail, MsgText, Person, CCR, Forums, PLINK,
// SIndex, Codes, then WordList and MasIdx.
const std::vector<int> kFiles = {13, 4, 5, 17, 2, 23, 9, 1, 28, 29};
constexpr int kPositionSlot = 1;
constexpr int kSpeedKind = 27;
constexpr int kStopwatchSlot = 8;
// A time holds the first hundredth of its minute.
constexpr int32_t kMinute = 6000;

const FrameValues kValues = {
    "PurgeMail",
    kSpeedKind,
    100,
    kStopwatchSlot,
    MailBrowseName,
    " MailBox marked for deletion!",
    "Do you really want to delete all messages in this MailBox? If you do, the entire MailBox "
    "directory will be removed.",
    StepKindPurge,
    StepKindCount,
    " Obsolete Message Purging ",
    " Count Messages "};

// Clean-up step numbers of this window.
const PurgeFrame::CleanUpSteps kSteps = {9, 10, 25, 8, 26, 7};

bool sameGroup(const DupCandidate& a, const DupCandidate& b) {
  return a.subject == b.subject && a.date == b.date && a.time == b.time && a.sender == b.sender &&
         a.receiver == b.receiver && a.text == b.text;
}

}  // namespace

MailPurge::MailPurge(UpkeepView& view) : PurgeFrame(kValues, view, kSteps, Mail(), MAI::IdKey) {}

bool MailPurge::openFiles() {
  OP_CLOSE(OpenShared, kFiles);
  return true;
}

void MailPurge::closeFiles() { OP_CLOSE(CloseCounted, kFiles); }

bool MailPurge::messageExists(uint32_t number) {
  auto& mail = Mail();
  mail.clear();
  mail.rec().MAILID = number;
  return mail.get(MAI::IdKey) == 0;
}

bool MailPurge::listNumbers(std::vector<uint32_t>& numbers) {
  auto& mail = Mail();
  numbers.reserve(static_cast<size_t>(mail.records()));
  mail.set(MAI::IdKey);
  while (mail.next() == 0) numbers.push_back(mail.rec().MAILID);
  return mail.lastError() == 0 || mail.lastError() == store::NotAvailable;
}

void MailPurge::showCounters() {
  view().showCounters(inDatabase_, deleted_, inDatabase_ - deleted_);
}

bool MailPurge::fillCounters() {
  notePending();
  auto& forums = Forums();
  forums.clear();
  forums.rec().ID = Mem.ForumNumber;
  if (forums.get(FOR::ForumKey) != 0) return false;
  dbStatus_ = forums.rec().DUMMY;
  CurrentDbStatus = forums.rec().DUMMY;
  owner_ = forums.rec().PERSONID;
  WindowTexts t;
  if (run().Request == RequestPurge) {
    t.titleLine = "Purge Deleted Mail Messages";
    t.labels[0] = "Number of messages in database:";
    t.labels[1] = "Number of deleted messages:";
    t.labels[2] = "Number of remaining messages:";
    t.valueTips[0] = "Messages before purging";
    t.valueTips[1] = "Deleted during this session";
    t.valueTips[2] = "Messages after purging";
    t.startTip = "Start the purging process";
    view().setTexts(t);
    inDatabase_ = static_cast<int32_t>(Mail().records());
    showCounters();
    setStep(98);
    newProgress(inDatabase_);
    showStatus(StatusPreparing);
    Mail().set();
  } else {
    t.titleLine = "Message Counting";
    t.labels[0] = "Number of messages:";
    t.labels[1] = "Number of mailpartners:";
    t.labels[2] = "Number of persons:";
    t.valueTips[0] = "Number of messages in database";
    t.valueTips[1] = "Number of mail partners in database";
    t.valueTips[2] = "Number of persons in database";
    t.startTip = "Start the counting process";
    view().setTexts(t);
    const auto persons = static_cast<int32_t>(Person().records());
    view().showCounters(static_cast<int32_t>(Mail().records()), persons - 1, persons);
    setStep(5);
  }
  return true;
}

void MailPurge::prepareFirstStep() {
  const bool purge = run().Request == RequestPurge;
  if (!unattendedRun())
    view().setTitle(purge ? " Purging Messages .. Please Wait!"
                          : " Counting Messages .. Please Wait!");
  if (purge) return;
  if (pendingAtOpen()) {
    // A run left its clean-up undone: the clean-up steps come first.
    CCR().set(CCR::IdKey);
    setStep(3);
    return;
  }
  beginPersons(StatusPartnerCounts);
}

void MailPurge::runStep(int step) {
  switch (step) {
    case 98:
      return stepTimes();
    case 99:
      return stepDuplicates();
    case 0:
      return stepCountMarkedPartners();
    case 1:
      return stepPartners();
    case 2:
      return stepMarkedMail();
    case 3:
      return stepCarbonCopies();
    case 7:
      return stepAliasOrphans();
    case 25:
      return stepWordPurge();
    case 8:
      return stepWordCounts();
    case 26:
      return stepRebuild();
    case 9:
      return stepSearchOrphans();
    case 10:
      return stepCodeCounts();
    case 5:
      return stepPersons();
    case 6:
      setCompleted();
      return endStep();
    default:
      return;
  }
}

void MailPurge::handOver(int from) {
  switch (from) {
    case 7:
      setStep(25);
      break;
    case 26:
      beginSearchOrphans();
      break;
    case 9:
      beginCodeCounts();
      break;
    case 10:
      beginPersons(StatusPersonCounts);
      break;
    default:
      break;
  }
}

// ---- step 98: mail times to the minute ----------------------------------------------

// A time is rewritten only when cutting it changes it: one already on its
// minute stays as stored.
void MailPurge::stepTimes() {
  auto& mail = Mail();
  Batch b = batch(
      {&mail, &MsgText()}, [&] { return mail.next() == 0; },
      [&] {
        progressTick();
        const int32_t t = mail.rec().TIME;
        const int32_t m = t % kMinute;
        if (m != 0 && t - m + 1 != t) {
          mail.rec().TIME = t - m + 1;
          if (!write(mail, OpPut)) return -1;
        }
        return 1;
      });
  if (b == Batch::StepEnded) setStep(99);
}

// ---- step 99: duplicate mail ---------------------------------------------------------------

void MailPurge::stepDuplicates() {
  view().enableAbort(false);
  auto& mail = Mail();
  newProgress(static_cast<double>(mail.records()));
  showStatus(StatusIdentifying);
  std::vector<DupCandidate> candidates;
  // A candidate's text is read only once its run has a second member.
  auto candidateOf = [&](const MailRecord& r) {
    DupCandidate c;
    c.id = r.MAILID;
    c.subject = upper(clip(fieldView(r.SUBJECT)));
    c.date = r.DATE;
    c.time = r.TIME;
    c.sender = r.FROMID;
    c.receiver = r.TOID;
    c.status = r.DUMMY;
    auto& text = MsgText();
    text.clear();
    text.rec().MSGNUMBER = c.id;
    if (text.get(TXT::IdKey) == 0) c.text = text.memo(TXT::MSGTEXT).substr(0, 30);
    c.text.resize(30, ' ');
    return c;
  };
  // Runs of equal subject (whatever the case), date and time.
  mail.set(MAI::SubjectKey);
  MailRecord first{};
  std::string firstSubject;
  int members = 0;
  while (mail.next() == 0) {
    progressTick();
    const std::string subject = upper(clip(fieldView(mail.rec().SUBJECT)));
    if (members > 0 && subject == firstSubject && mail.rec().DATE == first.DATE &&
        mail.rec().TIME == first.TIME) {
      const MailRecord member = mail.rec();
      if (++members == 2) candidates.push_back(candidateOf(first));
      candidates.push_back(candidateOf(member));
    } else {
      first = mail.rec();
      firstSubject = subject;
      members = 1;
    }
  }
  if (!candidates.empty()) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const DupCandidate& a, const DupCandidate& b) {
                       return std::tie(a.subject, a.date, a.time, a.sender, a.receiver, a.text) <
                              std::tie(b.subject, b.date, b.time, b.sender, b.receiver, b.text);
                     });
    const DupCandidate* reference = nullptr;
    std::vector<uint32_t> marked;
    for (DupCandidate& c : candidates) {
      if (c.status == 2) continue;
      if (reference && sameGroup(c, *reference) && DupString(2, c.id, reference->id)) {
        c.status = 2;
        marked.push_back(c.id);
      } else {
        reference = &c;
      }
    }
    showStatus(StatusMarkingDuplicates);
    if (!marked.empty()) {
      if (!beginTransaction({&mail})) return;
      for (uint32_t id : marked) {
        if (!messageExists(id) || mail.rec().DUMMY != 0) continue;
        mail.rec().DUMMY = 2;
        if (!write(mail, OpPut)) return;
      }
      if (!commitStep()) return;
    }
  }
  setStep(0);
}

// ---- steps 0 to 3: deleting ----------------------------------------------------------------

void MailPurge::stepCountMarkedPartners() {
  auto& persons = Person();
  int32_t marked = 0;
  persons.set();
  while (persons.next() == 0)
    if (persons.rec().DUMMY == 2) ++marked;
  newProgress(marked);
  persons.set();
  setStep(1);
  showStatus(StatusDeleting);
  state().InTransaction = 0;
  state().TickCount = 0;
}

// A partner marked for deletion: its mail not marked keep goes; the person
// goes when none of its mail is kept, except the mailbox owner.
void MailPurge::stepPartners() {
  view().enableAbort(true);
  auto& persons = Person();
  auto& mail = Mail();
  Batch b = batch(
      {&mail, &MsgText(), &persons, &MasIdx(), &PLINK()}, [&] { return persons.next() == 0; },
      [&]() -> int {
        if (persons.rec().DUMMY != 2) return 0;
        progressTick();
        int cost = 0;
        bool kept = false;
        const std::string alpha = clipped(fieldView(persons.rec().LASTNAME));
        const uint32_t id = persons.rec().PERSONID;
        mail.clear();
        setField(mail.rec().PAIRALPHA, alpha);
        mail.rec().PAIRID = id;
        // The key runs date, time and id downwards: start above them all.
        mail.rec().DATE = INT32_MAX;
        mail.rec().TIME = INT32_MAX;
        mail.rec().MAILID = UINT32_MAX;
        mail.setFrom(MAI::PairKey);
        while (mail.next() == 0 && mail.rec().PAIRID == id &&
               clip(fieldView(mail.rec().PAIRALPHA)) == alpha) {
          if (mail.rec().DUMMY == 1) {
            kept = true;
            continue;
          }
          int c = deleteMessage(mail.rec().MAILID);
          if (c < 0) return -1;
          cost += c;
        }
        if (!kept && id != owner_) {
          const int aliases = deleteAliases(id);
          if (aliases < 0 || !write(persons, OpDelete)) return -1;
          cost += 1 + aliases;
        }
        return cost;
      });
  showCounters();
  if (b != Batch::StepEnded) return;
  countMarkedAndRewind(mail, MAI::StatusKey);
  setStep(2);
}

// Mail marked for deletion, whether its text is there or not.
void MailPurge::stepMarkedMail() {
  auto& mail = Mail();
  Batch b = batch(
      {&mail, &MsgText(), &MasIdx()}, [&] { return mail.next() == 0 && mail.rec().DUMMY == 2; },
      [&] {
        progressTick();
        return deleteMessage(mail.rec().MAILID);
      });
  showCounters();
  if (b != Batch::StepEnded) return;
  CCR().set(CCR::IdKey);
  setStep(3);
}

void MailPurge::stepCarbonCopies() {
  auto& ccr = CCR();
  lastCcrMail_ = 0;
  lastCcrMissing_ = false;
  Batch b = batch(
      {&ccr}, [&] { return ccr.next() == 0; },
      [&] {
        progressTick();
        const uint32_t id = ccr.rec().MAILID;
        if (id != lastCcrMail_ || lastCcrMail_ == 0) {
          lastCcrMail_ = id;
          lastCcrMissing_ = !messageExists(id);
        }
        if (lastCcrMissing_ && !write(ccr, OpDelete)) return -1;
        return 1;
      });
  if (b == Batch::StepEnded) beginAliasOrphans();
}

// ---- step 5: persons and the database count ----------------------------------------------

void MailPurge::beginPersons(const char* status) {
  forgetReferences();
  Person().set();
  newProgress(static_cast<double>(Person().records()));
  showStatus(status);
  setStep(5);
}

// A person without mail goes with the alias links that name it (the alias
// step ran before this one).
void MailPurge::stepPersons() {
  auto& persons = Person();
  Batch b = batch(
      {&persons, &PLINK()}, [&] { return persons.next() == 0; },
      [&] {
        progressTick();
        const bool isOwner = persons.rec().PERSONID == owner_;
        int result = CFromToMail(isOwner ? 1 : 0);
        if (result == 3 && referredById(persons.rec().PERSONID)) {
          // Named by mail whose sort fields went stale: kept, with no count.
          result = persons.rec().FROMCOUNT != 0 || persons.rec().TOCOUNT != 0 ? 2 : 0;
          persons.rec().FROMCOUNT = 0;
          persons.rec().TOCOUNT = 0;
        }
        if (result == 2 && !write(persons, OpPut)) return -1;
        if (result == 3 && !isOwner) {
          const int aliases = deleteAliases(persons.rec().PERSONID);
          if (aliases < 0 || !write(persons, OpDelete)) return -1;
          return 1 + aliases;
        }
        return 1;
      });
  if (b != Batch::StepEnded) return;
  auto& forums = Forums();
  forums.clear();
  forums.rec().ID = Mem.ForumNumber;
  if (HoldRec(forums, FOR::ForumKey, true)) {
    forums.rec().MSGCOUNT = static_cast<uint32_t>(Mail().records());
    forums.rec().COUNTFLAG = 0;
    (void)UppDat(forums, OpPut, ReportMode);
  }
  finishPending();
  removeProgress();
  setStep(6);
}

// ---- the window ---------------------------------------------------------------------------

void PURGEMAIL() {
  auto* w = new UpkeepWindow("PurgeMail", kPositionSlot, [](UpkeepView& v) {
    return std::unique_ptr<UpkeepFrame>(new MailPurge(v));
  });
  (void)w->openWindow();
}

void registerPurgeMail() {
  registerProcedure("PURGEMAIL", [] { PURGEMAIL(); });
}

}  // namespace vm::upkeep

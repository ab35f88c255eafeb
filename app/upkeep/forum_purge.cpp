#include "app/upkeep/forum_purge.h"

#include <climits>
#include <cstdint>

#include "app/frame/current_db.h"
#include "app/upkeep/upkeep_codes.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "platform/core/clock.h"
#include "platform/core/text.h"

namespace vm::upkeep {
namespace {

// The files the window opens: Threads, MsgNmbr, MsgText, SIndex, Codes,
// Person, Sections, Forums, PLINK, then WordList and MasIdx.
const std::vector<int> kFiles = {7, 3, 4, 9, 1, 5, 6, 2, 23, 28, 29};
constexpr int kSpeedKind = 27;
constexpr int kStopwatchSlot = 7;
constexpr int kMaxWeeks = 999;
// The range of the bar of step 21, which has nothing to count.
constexpr double kSectionListRange = 32767;

const FrameValues kValues = {
    "PurgeMess",
    kSpeedKind,
    100,
    kStopwatchSlot,
    MessageBrowseName,
    " Forum marked for deletion!",
    "Do you really want to delete all messages in this Forum? If you do, the entire Forum "
    "directory will be removed.",
    StepKindPurge,
    StepKindCount,
    " Obsolete Message Purging ",
    " Count Messages "};

// Clean-up step numbers of this window.
const PurgeFrame::CleanUpSteps kSteps = {3, 4, 25, 24, 26, 8};

// Positions MSG:Threadkey at the first message of a thread.
void seekThread(const std::string& alpha, uint32_t thread) {
  auto& msg = MsgNmbr();
  msg.clear();
  setField(msg.rec().THREADALPHA, alpha);
  msg.rec().THREADNUMBER = thread;
  msg.rec().MSGNUMBER = 0;
  msg.setFrom(MSG::Threadkey);
}

// True while the message just read belongs to the thread.
bool inThread(const std::string& alpha, uint32_t thread) {
  const auto& m = MsgNmbr().rec();
  return m.THREADNUMBER == thread && clipped(fieldView(m.THREADALPHA)) == alpha;
}

// Positions THR:SecKey at the first thread of a section.
void seekSection(uint32_t section) {
  auto& thr = Threads();
  thr.clear();
  thr.rec().SECSYSID = section;
  thr.setFrom(THR::SecKey);
}

}  // namespace

ForumPurge::ForumPurge(UpkeepView& view, AgingView& aging)
    : PurgeFrame(kValues, view, kSteps, MsgNmbr(), MSG::IdKey), aging_view_(aging) {}

bool ForumPurge::newsgroup() const { return Mem.ForumType == 3; }

bool ForumPurge::openFiles() {
  OP_CLOSE(OpenShared, kFiles);
  return true;
}

void ForumPurge::closeFiles() { OP_CLOSE(CloseCounted, kFiles); }

void ForumPurge::freeQueues() {
  purgeSections_.clear();
  PurgeFrame::freeQueues();
}

bool ForumPurge::messageExists(uint32_t number) {
  auto& msg = MsgNmbr();
  msg.clear();
  msg.rec().MSGNUMBER = number;
  return msg.get(MSG::IdKey) == 0;
}

void ForumPurge::showCounters() {
  view().showCounters(inDatabase_, deleted_, inDatabase_ - deleted_);
}

// ---- the aging option ---------------------------------------------------------------

void ForumPurge::setAging(bool ticked) {
  aging_ = ticked;
  if (ticked) {
    if (weeks_ == 0) weeks_ = kMaxWeeks;
  } else {
    weeks_ = 0;
  }
  aging_view_.showWeeks(weeks_, ticked);
}

void ForumPurge::setWeeks(int weeks) {
  weeks_ = weeks < 0 ? 0 : weeks > kMaxWeeks ? kMaxWeeks : weeks;
}

// ---- opening ----------------------------------------------------------------------------

bool ForumPurge::fillCounters() {
  notePending();
  auto& forums = Forums();
  forums.clear();
  forums.rec().ID = Mem.ForumNumber;
  // An unreadable row counts as a database not marked for deletion.
  dbStatus_ = forums.get(FOR::ForumKey) == 0 ? forums.rec().DUMMY : 0;
  CurrentDbStatus = static_cast<uint8_t>(dbStatus_);
  aging_ = false;
  weeks_ = 0;
  WindowTexts t;
  if (run().Request == RequestPurge) {
    t.titleLine = "Purge Deleted Forum Messages";
    t.labels[0] = "Number of messages in database:";
    t.labels[1] = "Number of deleted messages:";
    t.labels[2] = "Number of remaining messages:";
    t.valueTips[0] = "Messages before purging";
    t.valueTips[1] = "Deleted during this session";
    t.valueTips[2] = "Messages after purging";
    t.startTip = "Start the purging process";
    view().setTexts(t);
    inDatabase_ = static_cast<int32_t>(MsgNmbr().records());
    showCounters();
    aging_view_.showWeeks(0, false);
    setStep(0);
  } else {
    t.titleLine = "Message Counting";
    t.labels[0] = "Number of messages:";
    t.labels[1] = "Number of threads:";
    t.labels[2] = "Number of Forum members:";
    t.valueTips[0] = "Number of messages in database";
    t.valueTips[1] = "Number of threads in database";
    t.valueTips[2] = "Number of Forum members in database";
    t.startTip = "Start the counting process";
    view().setTexts(t);
    aging_view_.hideAging();
    view().showCounters(static_cast<int32_t>(MsgNmbr().records()),
                        static_cast<int32_t>(Threads().records()),
                        static_cast<int32_t>(Person().records()));
    setStep(newsgroup() ? 10 : 5);
  }
  return true;
}

// An unattended purge never ages: the option is clear whenever the window
// opens.
void ForumPurge::prepareFirstStep() {
  if (run().Request == RequestPurge) {
    if (aging_) setStep(99);
    return;
  }
  if (pendingAtOpen()) {
    // A run left its clean-up undone: the clean-up steps come first.
    beginSearchOrphans();
    return;
  }
  if (newsgroup())
    beginReceivers();
  else
    beginPersons();
}

void ForumPurge::runStep(int step) {
  switch (step) {
    case 99:
      return stepAging();
    case 0:
      return stepCountMarkedThreads();
    case 1:
      return stepMarkedThreads();
    case 2:
      return stepMarkedMessages();
    case 21:
      return stepListSections();
    case 22:
      return stepNextSection();
    case 23:
      return stepEmptySection();
    case 3:
      return stepSearchOrphans();
    case 4:
      return stepCodeCounts();
    case 25:
      return stepWordPurge();
    case 24:
      return stepWordCounts();
    case 26:
      return stepRebuild();
    case 8:
      return stepAliasOrphans();
    case 10:
      return stepReceivers();
    case 5:
      return stepPersons();
    case 6:
      return stepThreads();
    case 7:
      return stepSections();
    case 9:
      return endStep();
    default:
      return;
  }
}

void ForumPurge::handOver(int from) {
  switch (from) {
    case 3:
      beginCodeCounts();
      break;
    case 4:
      setStep(25);
      break;
    case 26:
      beginAliasOrphans();
      break;
    case 8:
      if (newsgroup())
        beginReceivers();
      else
        beginPersons();
      break;
    default:
      break;
  }
}

// ---- step 99: aged threads ------------------------------------------------------------

// A thread is aged when its highest-numbered message is dated on or before
// the cutoff; threads marked keep or already marked are left alone.
void ForumPurge::stepAging() {
  showStatus(StatusAging);
  const int32_t cutoff = today() - 7 * weeks_;
  auto& msg = MsgNmbr();
  auto& thr = Threads();
  std::set<uint32_t> aged;
  msg.clear();
  msg.rec().DATE = cutoff;
  msg.rec().MSGNUMBER = UINT32_MAX;  // the key runs date and number downwards
  msg.setFrom(MSG::DateKey);
  while (msg.next() == 0) aged.insert(msg.rec().THREADNUMBER);
  if (!aged.empty()) newProgress(static_cast<double>(aged.size()));
  std::vector<uint32_t> marked;
  for (auto it = aged.rbegin(); it != aged.rend(); ++it) {
    progressTick();
    thr.clear();
    thr.rec().THREADNUMBER = *it;
    if (thr.get(THR::ThreadKey) != 0 || thr.rec().DUMMY != 0) continue;
    const std::string alpha = clipped(fieldView(thr.rec().ALPHA));
    bool found = false;
    int32_t lastDate = 0;
    seekThread(alpha, *it);
    while (msg.next() == 0 && inThread(alpha, *it)) {
      found = true;
      lastDate = msg.rec().DATE;  // the key runs the numbers upwards
    }
    if (found && lastDate <= cutoff) marked.push_back(*it);
  }
  if (!marked.empty()) {
    newProgress(static_cast<double>(marked.size()));
    if (!beginTransaction({&thr})) return;
    for (uint32_t number : marked) {
      progressTick();
      thr.clear();
      thr.rec().THREADNUMBER = number;
      if (thr.get(THR::ThreadKey) != 0) continue;
      thr.rec().DUMMY = 2;
      if (!write(thr, OpPut)) return;
    }
    if (!commitStep()) return;
  }
  setStep(0);
}

// ---- steps 0 to 2: threads and messages marked for deletion -----------------------------

void ForumPurge::stepCountMarkedThreads() {
  auto& thr = Threads();
  countMarkedAndRewind(thr, THR::StatusKey);
  setStep(1);
  showStatus(StatusDeletingMessages);
  state().InTransaction = 0;
  state().TickCount = 0;
}

int ForumPurge::purgeThread() {
  auto& thr = Threads();
  auto& msg = MsgNmbr();
  const std::string alpha = clipped(fieldView(thr.rec().ALPHA));
  const uint32_t number = thr.rec().THREADNUMBER;
  int cost = 0;
  bool kept = false;
  seekThread(alpha, number);
  while (msg.next() == 0 && inThread(alpha, number)) {
    if (msg.rec().DUMMY == 1) {
      kept = true;
      continue;
    }
    const int c = deleteMessage(msg.rec().MSGNUMBER);
    if (c < 0) return -1;
    cost += c;
  }
  if (!kept) {
    if (!write(thr, OpDelete)) return -1;
    cost += 1;
  }
  return cost;
}

void ForumPurge::stepMarkedThreads() {
  auto& thr = Threads();
  auto& msg = MsgNmbr();
  Batch b = batch(
      {&msg, &MsgText(), &thr, &MasIdx()}, [&] { return thr.next() == 0 && thr.rec().DUMMY == 2; },
      [&] {
        progressTick();
        return purgeThread();
      });
  showCounters();
  if (b != Batch::StepEnded) return;
  countMarkedAndRewind(msg, MSG::StatusKey);
  setStep(2);
}

// Messages marked for deletion, whether their text is there or not; the
// threads and sections they empty go in steps 6 and 7.
void ForumPurge::stepMarkedMessages() {
  auto& msg = MsgNmbr();
  Batch b = batch(
      {&msg, &MsgText(), &MasIdx()}, [&] { return msg.next() == 0 && msg.rec().DUMMY == 2; },
      [&] {
        progressTick();
        return deleteMessage(msg.rec().MSGNUMBER);
      });
  showCounters();
  if (b == Batch::StepEnded) setStep(21);
}

// ---- steps 21 to 23: sections to empty ------------------------------------------------

// The sections marked for deletion; in a database marked for deletion (a
// scheduled run) every section not marked keep.
void ForumPurge::stepListSections() {
  newProgress(kSectionListRange);
  setStep(22);
  purgeSections_.clear();
  auto& sec = Sections();
  sec.set();
  while (sec.next() == 0) {
    const uint8_t status = sec.rec().DUMMY;
    if (status == 1) continue;
    if (status == 0 && CurrentDbStatus != 2) continue;
    purgeSections_.emplace_back(sec.rec().SECSYSID, status);
  }
  state().InTransaction = 0;
  state().SinceCommit = 0;
  state().TickCount = 0;
  if (purgeSections_.empty()) {
    beginSearchOrphans();
    return;
  }
  sectionAt_ = 0;
}

void ForumPurge::stepNextSection() {
  if (sectionAt_ >= purgeSections_.size()) {
    if (!commitStep()) return;
    beginSearchOrphans();
    return;
  }
  const uint32_t section = purgeSections_[sectionAt_].first;
  setStep(23);
  auto& thr = Threads();
  int32_t threads = 0;
  seekSection(section);
  while (thr.next() == 0 && thr.rec().SECSYSID == section)
    if (thr.rec().DUMMY != 1) ++threads;
  newProgress(threads);
  seekSection(section);
}

// Every thread of the section not marked keep, whatever its status, is
// handled as a thread marked for deletion.
void ForumPurge::stepEmptySection() {
  auto& thr = Threads();
  const uint32_t section = purgeSections_[sectionAt_].first;
  Batch b = batch(
      {&MsgNmbr(), &MsgText(), &thr, &MasIdx()},
      [&] { return thr.next() == 0 && thr.rec().SECSYSID == section; },
      [&] {
        if (thr.rec().DUMMY == 1) return 0;
        progressTick();
        return purgeThread();
      });
  showCounters();
  if (b != Batch::StepEnded) return;
  ++sectionAt_;
  setStep(22);
}

// ---- step 10: receivers of replies (newsgroups) -------------------------------------

void ForumPurge::beginReceivers() {
  MsgNmbr().set();
  newProgress(static_cast<double>(MsgNmbr().records()));
  showStatus(StatusReceivers);
  setStep(10);
}

// A reply's receiver is the sender of the message it answers.
void ForumPurge::stepReceivers() {
  auto& msg = MsgNmbr();
  Batch b = batch(
      {&msg}, [&] { return msg.next() == 0; },
      [&] {
        progressTick();
        const uint32_t ref = msg.rec().REFNUMBER;
        if (ref == 0) return 1;
        const store::Position reply = msg.position();
        const uint32_t toId = msg.rec().TOID;
        msg.clear();
        msg.rec().MSGNUMBER = ref;
        const bool found = msg.get(MSG::IdKey) == 0;
        const uint32_t fromId = msg.rec().FROMID;
        const std::string fromAlpha = std::string(fieldView(msg.rec().FROMALPHA));
        // Back to the reply: the scan goes on after it.
        msg.setPosition(reply);
        if (msg.next() != 0) return -1;
        if (found && fromId != toId) {
          msg.rec().TOID = fromId;
          setField(msg.rec().TOALPHA, fromAlpha);
          if (!write(msg, OpPut)) return -1;
        }
        return 1;
      });
  if (b == Batch::StepEnded) beginPersons();
}

// ---- steps 5 to 7: the counts ----------------------------------------------------------------

void ForumPurge::beginPersons() {
  forgetReferences();
  Person().set();
  newProgress(static_cast<double>(Person().records()));
  showStatus(StatusPersons);
  setStep(5);
}

// A person who neither sent nor received a message is deleted, and the
// alias links that name it go with it, so that no alias is left naming a
// missing person (the alias step ran before this one).
void ForumPurge::stepPersons() {
  auto& persons = Person();
  Batch b = batch(
      {&persons, &PLINK()}, [&] { return persons.next() == 0; },
      [&] {
        progressTick();
        int result = CFromToMsg();
        if (result == 3 && referredById(persons.rec().PERSONID)) {
          // Named by messages whose sort fields went stale: kept, with no count.
          result = persons.rec().FROMCOUNT != 0 || persons.rec().TOCOUNT != 0 ? 2 : 0;
          persons.rec().FROMCOUNT = 0;
          persons.rec().TOCOUNT = 0;
        }
        if (result == 2 && !write(persons, OpPut)) return -1;
        if (result == 3) {
          const int aliases = deleteAliases(persons.rec().PERSONID);
          if (aliases < 0 || !write(persons, OpDelete)) return -1;
          return 1 + aliases;
        }
        return 1;
      });
  if (b != Batch::StepEnded) return;
  Threads().set();
  newProgress(static_cast<double>(Threads().records()));
  showStatus(StatusThreads);
  setStep(6);
}

// A thread without messages is deleted; the others get their count.
void ForumPurge::stepThreads() {
  auto& thr = Threads();
  auto& msg = MsgNmbr();
  Batch b = batch(
      {&thr}, [&] { return thr.next() == 0; },
      [&] {
        progressTick();
        const std::string alpha = clipped(fieldView(thr.rec().ALPHA));
        const uint32_t number = thr.rec().THREADNUMBER;
        uint32_t count = 0;
        seekThread(alpha, number);
        while (msg.next() == 0 && inThread(alpha, number)) ++count;
        if (count == 0) return write(thr, OpDelete) ? 1 : -1;
        if (count != thr.rec().MSGCOUNT) {
          thr.rec().MSGCOUNT = count;
          if (!write(thr, OpPut)) return -1;
        }
        return 1;
      });
  if (b != Batch::StepEnded) return;
  Sections().set();
  newProgress(static_cast<double>(Sections().records()));
  showStatus(StatusSections);
  setStep(7);
}

// A section whose threads hold no message is deleted; the others get the
// sum of their threads' counts. Then the database's count.
void ForumPurge::stepSections() {
  auto& sec = Sections();
  auto& thr = Threads();
  Batch b = batch(
      {&sec}, [&] { return sec.next() == 0; },
      [&] {
        progressTick();
        const uint32_t section = sec.rec().SECSYSID;
        uint32_t sum = 0;
        seekSection(section);
        while (thr.next() == 0 && thr.rec().SECSYSID == section) sum += thr.rec().MSGCOUNT;
        if (sum == 0) return write(sec, OpDelete) ? 1 : -1;
        if (sum != sec.rec().MSGCOUNT) {
          sec.rec().MSGCOUNT = sum;
          if (!write(sec, OpPut)) return -1;
        }
        return 1;
      });
  if (b != Batch::StepEnded) return;
  auto& forums = Forums();
  forums.clear();
  forums.rec().ID = Mem.ForumNumber;
  if (HoldRec(forums, FOR::ForumKey, true)) {
    forums.rec().MSGCOUNT = static_cast<uint32_t>(MsgNmbr().records());
    forums.rec().COUNTFLAG = 0;
    // ReportMode: a failure is shown and the run goes on.
    (void)UppDat(forums, OpPut, ReportMode);
  }
  finishPending();
  setCompleted();
  removeProgress();
  setStep(9);
}

}  // namespace vm::upkeep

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

constexpr int kSpeedKind = 27;
constexpr int kStopwatchSlot = 7;
constexpr int kMaxWeeks = 999;
// The range of the bar of step 21, which has nothing to count.
constexpr double kSectionListRange = 32767;

// The forum and newsgroup kind: Threads, MsgNmbr, MsgText, SIndex, Codes,
// Person, Sections, Forums, PLINK, then WordList and MasIdx; the clean-up
// steps under their numbers.
const PurgeKind kForum = {
    {"PurgeMess", kSpeedKind, 100, kStopwatchSlot, MessageBrowseName, " Forum marked for deletion!",
     "Do you really want to delete all messages in this Forum? If you do, the entire Forum "
     "directory will be removed.",
     StepKindPurge, StepKindCount, " Obsolete Message Purging ", " Count Messages "},
    {7, 3, 4, 9, 1, 5, 6, 2, 23, 28, 29},
    9,
    {3, 4, 25, 24, 26, 8, 5, 9},
    []() -> store::RecordFile& { return MsgNmbr(); },
    MSG::IdKey,
    []() -> uint32_t& { return MsgNmbr().rec().MSGNUMBER; },
    [] { return MsgNmbr().rec().DUMMY; },
    [](PersonTally& t) { t.addAll(MsgNmbr(), MSG::FromKey, MSG::ToKey); },
    [](PersonTally&) {},
    false,
    "Purge Deleted Forum Messages",
    {"Message Counting",
     {"Number of messages:", "Number of threads:", "Number of Forum members:"},
     {"Number of messages in database", "Number of threads in database",
      "Number of Forum members in database"},
     "Start the counting process"}};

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
    : PurgeFrame(kForum, view), aging_view_(aging) {}

// Purge: (99) -> 0 -> 1 -> 2 -> 21 -> 22 <-> 23 -> 3 -> 4 -> 25 (-> 24)
// -> 26 -> 8 -> (10) -> 5 -> 6 -> 7 -> 9; count: (10) -> 5 -> 6 -> 7 -> 9,
// after the clean-up from 3 when it is pending.
const std::vector<PurgeFrame::ChainStep>& ForumPurge::chain() const {
  static const std::vector<ChainStep> steps = {
      {99, own(&ForumPurge::stepAging)},
      {0, own(&ForumPurge::stepCountMarkedThreads)},
      {1, own(&ForumPurge::stepMarkedThreads)},
      {2, &ForumPurge::stepMarked, own(&ForumPurge::beginSectionList)},
      {21, own(&ForumPurge::stepListSections)},
      {22, own(&ForumPurge::stepNextSection)},
      {23, own(&ForumPurge::stepEmptySection)},
      {3, &ForumPurge::stepSearchOrphans, &ForumPurge::beginCodeCounts},
      {4, &ForumPurge::stepCodeCounts, &ForumPurge::beginWordPurge},
      {25, &ForumPurge::stepWordPurge},
      {24, &ForumPurge::stepWordCounts},
      {26, &ForumPurge::stepRebuild, &ForumPurge::beginAliasOrphans},
      {8, &ForumPurge::stepAliasOrphans, own(&ForumPurge::beginRecount)},
      {10, own(&ForumPurge::stepReceivers), &ForumPurge::beginPersonCounts},
      {5, &ForumPurge::stepPersons, own(&ForumPurge::beginThreads)},
      {6, own(&ForumPurge::stepThreads), own(&ForumPurge::beginSections)},
      {7, own(&ForumPurge::stepSections), own(&ForumPurge::finishSections)},
      {9, &ForumPurge::stepEnd}};
  return steps;
}

bool ForumPurge::newsgroup() const { return Mem.ForumType == 3; }

void ForumPurge::freeQueues() {
  purgeSections_.clear();
  threadCounts_.clear();
  PurgeFrame::freeQueues();
}

// CFromToMsg over the tally: one scan of the messages for every person.
int ForumPurge::personResult() {
  const auto [from, to] = personCounts();
  return StoreMessageCounts(from, to);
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

void ForumPurge::opening() {
  aging_ = false;
  weeks_ = 0;
}

void ForumPurge::openedForPurge() {
  aging_view_.showWeeks(0, false);
  setStep(0);
}

void ForumPurge::openedForCount() {
  aging_view_.hideAging();
  view().showCounters(static_cast<int32_t>(MsgNmbr().records()),
                      static_cast<int32_t>(Threads().records()),
                      static_cast<int32_t>(Person().records()));
  setStep(newsgroup() ? 10 : 5);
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
  beginRecount();
}

void ForumPurge::beginRecount() {
  if (newsgroup())
    beginScan(MsgNmbr(), StatusReceivers, 10);
  else
    beginPersons(StatusPersons);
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
  beginDeleting();
}

int ForumPurge::purgeThread() {
  auto& thr = Threads();
  auto& msg = MsgNmbr();
  const std::string alpha = clipped(fieldView(thr.rec().ALPHA));
  const uint32_t number = thr.rec().THREADNUMBER;
  bool kept = false;
  seekThread(alpha, number);
  int cost = deleteUnkept([&] { return msg.next() == 0 && inThread(alpha, number); }, kept);
  if (cost < 0) return -1;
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

// A reply's receiver is the sender of the message it answers.
void ForumPurge::stepReceivers() {
  auto& msg = MsgNmbr();
  scanStep(10, {&msg}, [&] {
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
}

// ---- steps 6 and 7: the thread and section counts -----------------------------------

void ForumPurge::beginThreads() {
  threadCounts_.clear();
  threadsCounted_ = false;
  beginScan(Threads(), StatusThreads, 6);
}

uint32_t ForumPurge::threadCount(const std::string& alpha, uint32_t number) {
  if (!threadsCounted_) {
    threadsCounted_ = true;
    threadCounts_.clear();
    threadsGrouped_ = MsgNmbr().countGroups(MSG::Threadkey, 2, [&](const uint8_t* r, int64_t n) {
      const auto& m = *reinterpret_cast<const MsgNmbrRecord*>(r);
      threadCounts_[{clipped(fieldView(m.THREADALPHA)), m.THREADNUMBER}] +=
          static_cast<uint32_t>(n);
    }) == 0;
  }
  if (threadsGrouped_) {
    const auto it = threadCounts_.find({alpha, number});
    return it == threadCounts_.end() ? 0 : it->second;
  }
  uint32_t count = 0;
  seekThread(alpha, number);
  while (MsgNmbr().next() == 0 && inThread(alpha, number)) ++count;
  return count;
}

// A thread without messages is deleted; the others get their count.
void ForumPurge::stepThreads() {
  auto& thr = Threads();
  scanStep(6, {&thr}, [&] {
    const std::string alpha = clipped(fieldView(thr.rec().ALPHA));
    const uint32_t count = threadCount(alpha, thr.rec().THREADNUMBER);
    if (count == 0) return write(thr, OpDelete) ? 1 : -1;
    if (count != thr.rec().MSGCOUNT) {
      thr.rec().MSGCOUNT = count;
      if (!write(thr, OpPut)) return -1;
    }
    return 1;
  });
}

void ForumPurge::beginSections() { beginScan(Sections(), StatusSections, 7); }

// A section whose threads hold no message is deleted; the others get the
// sum of their threads' counts. Then the database's count.
void ForumPurge::stepSections() {
  auto& sec = Sections();
  auto& thr = Threads();
  scanStep(7, {&sec}, [&] {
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
}

void ForumPurge::finishSections() {
  finishCounts();
  if (!ended()) setCompleted();
}

}  // namespace vm::upkeep

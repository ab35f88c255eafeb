#include "app/keywords/keyword_indexing.h"

#include <algorithm>
#include <limits>
#include <map>

#include "app/upkeep/upkeep_codes.h"
#include "app/upkeep/upkeep_window.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/files/substring.h"
#include "platform/core/messages.h"
#include "platform/core/procedures.h"
#include "platform/core/text.h"

namespace vm::keywords {
namespace {

// Links added since the begin after which the scan commits.
constexpr int32_t kCommitAfter = 5000;
// Slot of the window-position table.
constexpr int kPositionSlot = 10;

const upkeep::FrameValues kValues = {"BuildBatch",
                                     28,  // SpeedVal kind
                                     1,   // ticks follow one another
                                     3,   // stopwatch slot
                                     nullptr,
                                     "",
                                     "",
                                     upkeep::StepKindKeyWords,
                                     upkeep::StepKindKeyWords,
                                     " Key Word Indexing ",
                                     " Key Word Indexing "};

bool before(int32_t d1, int32_t t1, int32_t d2, int32_t t2) {
  return d1 < d2 || (d1 == d2 && t1 < t2);
}

}  // namespace

// ---- matching -------------------------------------------------------------------

bool PreparedText::matches(const CodeEntry& code) {
  if (code.pattern.empty()) return false;
  if (code.matchCase) {
    return findSubstring(subject_, code.pattern, code.wholeWord) != 0 ||
           findSubstring(text_, code.pattern, code.wholeWord) != 0;
  }
  if (!subjectDone_) {
    subjectUpper_ = upper(subject_);
    subjectDone_ = true;
  }
  if (findSubstring(subjectUpper_, code.pattern, code.wholeWord) != 0) return true;
  if (!textDone_) {
    textUpper_ = upper(text_);
    textDone_ = true;
  }
  return findSubstring(textUpper_, code.pattern, code.wholeWord) != 0;
}

// ---- opening ----------------------------------------------------------------------

KeyWordIndexing::KeyWordIndexing(upkeep::UpkeepView& view) : UpkeepFrame(kValues, view) {}

std::vector<int> KeyWordIndexing::files() const {
  if (mail_) return {FileNo::Codes, FileNo::SIndex, FileNo::MsgText, FileNo::Mail};
  return {FileNo::Codes, FileNo::SIndex, FileNo::MsgText, FileNo::Threads, FileNo::MsgNmbr};
}

bool KeyWordIndexing::openFiles() {
  mail_ = Mem.ForumType == 2;
  OP_CLOSE(OpenShared, files());
  for (int f : files())
    if (!fileByNumber(f)->isOpen()) {
      OP_CLOSE(CloseCounted, files());
      return false;
    }
  return true;
}

void KeyWordIndexing::closeFiles() { OP_CLOSE(CloseCounted, files()); }

std::string KeyWordIndexing::waitingTitle(bool scheduled) const {
  return std::string(scheduled ? " Scheduled Standard Word Indexing ["
                               : " Standard Word Indexing [") +
         clipped(Mem.Description) + "]";
}

bool KeyWordIndexing::fillCounters() {
  upkeep::WindowTexts texts;
  texts.labels[0] = "Number of Key Words:";
  texts.labels[1] = "Existing number of indexes:";
  texts.labels[2] = "New indexes added:";
  texts.valueTips[0] = "User defined key words";
  texts.valueTips[1] = "Indexes already available";
  texts.valueTips[2] = "Indexes added in this session";
  texts.startTip = "Start the indexing process";
  view().setTexts(texts);
  codesAtOpening_ = static_cast<int32_t>(Codes().records());
  linksAtOpening_ = static_cast<int32_t>(SIndex().records());

  // Every row takes part, key words and topics alike.
  queue_.clear();
  auto& codes = Codes();
  codes.set();
  while (codes.next() == store::Ok) {
    CodeEntry e;
    const auto& r = codes.rec();
    e.matchCase = r.CHARCASE == 1;
    e.wholeWord = r.WORDONLY == 1;
    e.pattern = e.matchCase ? fieldText(r.INDEX) : upper(fieldText(r.INDEX));
    e.id = r.ID;
    e.date = r.DATE;
    e.time = r.DATE == 0 ? 0 : r.TIME;
    e.position = codes.position();
    queue_.push_back(std::move(e));
  }
  std::sort(queue_.begin(), queue_.end(),
            [](const CodeEntry& a, const CodeEntry& b) { return a.id < b.id; });
  // The start mark: the earliest mark; a row never indexed makes it (0, 0).
  int32_t d = 0, t = 0;
  for (std::size_t i = 0; i < queue_.size(); ++i) {
    const auto& e = queue_[i];
    if (i == 0 || before(e.date, e.time, d, t)) {
      d = e.date;
      t = e.time;
    }
  }
  markDate_ = latestDate_ = d;
  markTime_ = latestTime_ = t;
  startDate_ = nextDate_ = d;
  startTime_ = t;
  endOfTexts_ = false;
  day_.clear();
  dayIndex_ = 0;
  newLinks_ = 0;
  newProgress(static_cast<double>(MsgText().records()));
  state().InTransaction = 0;
  setStep(0);
  showCounters();
  return true;
}

void KeyWordIndexing::showCounters() {
  view().showCounters(codesAtOpening_, linksAtOpening_, static_cast<int32_t>(newLinks_));
}

bool KeyWordIndexing::mayStart() {
  if (Codes().records() > 0) return true;
  message(NoCodesText, NoCodesTitle, Icon::Information);
  return false;
}

void KeyWordIndexing::prepareFirstStep() { view().setTitle(RunningTitle); }

void KeyWordIndexing::freeQueues() {
  queue_.clear();
  day_.clear();
  deleted_.clear();
}

// ---- the steps -----------------------------------------------------------------------

void KeyWordIndexing::runStep(int step) {
  switch (step) {
    case 0:
      return stepFindStart();
    case 1:
      return stepScan();
    case 2:
      return stepCount();
    case 3:
      return endStep();
    default:
      return;
  }
}

// The texts of the next date at or after nextDate_, sorted by time and
// position; those before the start mark are left out.
bool KeyWordIndexing::loadDay() {
  day_.clear();
  dayIndex_ = 0;
  if (endOfTexts_) return false;
  auto& txt = MsgText();
  txt.clear();
  txt.rec().DATE = nextDate_;
  txt.setFrom(TXT::DateKey);
  if (txt.next() != store::Ok) {
    endOfTexts_ = true;
    return false;
  }
  dayDate_ = txt.rec().DATE;
  do {
    if (!before(dayDate_, txt.rec().TIME, startDate_, startTime_))
      day_.push_back({txt.rec().TIME, txt.position()});
  } while (txt.next() == store::Ok && txt.rec().DATE == dayDate_);
  std::sort(day_.begin(), day_.end(), [](const Slot& a, const Slot& b) {
    return a.time < b.time || (a.time == b.time && a.position < b.position);
  });
  if (dayDate_ == std::numeric_limits<int32_t>::max())
    endOfTexts_ = true;
  else
    nextDate_ = dayDate_ + 1;
  return true;
}

// The next text of the scan, read with its memo; false at the end.
bool KeyWordIndexing::nextText() {
  for (;;) {
    while (dayIndex_ >= day_.size())
      if (!loadDay()) return false;
    // A text deleted since its date was read is passed over.
    if (MsgText().getByPosition(day_[dayIndex_++].position) == store::Ok) return true;
  }
}

// Step 0: the first date at or after the start mark.
void KeyWordIndexing::stepFindStart() {
  showStatus(StatusIndexing);
  while (loadDay())
    if (!day_.empty()) {
      setStep(1);
      return;
    }
  setStep(2);
}

// The subject of a text: the mail's subject, or the heading of the forum
// text's thread; false when the header or the thread is missing.
bool KeyWordIndexing::readSubject(uint32_t number, std::string& subject) {
  if (mail_) {
    auto& m = Mail();
    m.clear();
    m.rec().MAILID = number;
    if (m.get(MAI::IdKey) != store::Ok) return false;
    subject.assign(m.rec().SUBJECT, sizeof m.rec().SUBJECT);
    return true;
  }
  auto& msg = MsgNmbr();
  msg.clear();
  msg.rec().MSGNUMBER = number;
  if (msg.get(MSG::IdKey) != store::Ok) return false;
  auto& thr = Threads();
  thr.clear();
  thr.rec().THREADNUMBER = msg.rec().THREADNUMBER;
  if (thr.get(THR::ThreadKey) != store::Ok) return false;
  subject.assign(thr.rec().ALPHA, sizeof thr.rec().ALPHA);
  subject.append(thr.rec().BETA, sizeof thr.rec().BETA);
  return true;
}

// A code deleted since the run opened is never linked.
bool KeyWordIndexing::codeStillThere(const CodeEntry& code) {
  auto& codes = Codes();
  return codes.getByPosition(code.position) == store::Ok && codes.rec().ID == code.id;
}

// One text: its cost in work units (1 + one per code tried; 0 for a text
// without header), or -1 when a link could not be added.
int KeyWordIndexing::visitText() {
  progressTick();
  auto& txt = MsgText();
  const int32_t date = txt.rec().DATE, time = txt.rec().TIME;
  const uint32_t number = txt.rec().MSGNUMBER;
  if (before(latestDate_, latestTime_, date, time)) {
    markDate_ = latestDate_;
    markTime_ = latestTime_;
    latestDate_ = date;
    latestTime_ = time;
  }
  std::string subject;
  if (!readSubject(number, subject)) return 0;
  // The codes this text is linked to already: one read for all codes.
  std::vector<uint32_t> linked;
  auto& links = SIndex();
  links.clear();
  links.rec().MSGNUMBER = number;
  links.setFrom(SIN::MsgKey);
  while (links.next() == store::Ok && links.rec().MSGNUMBER == number)
    linked.push_back(links.rec().ID);
  std::sort(linked.begin(), linked.end());

  int cost = 1;
  PreparedText text(subject, txt.memo(TXT::MSGTEXT));
  for (const CodeEntry& code : queue_) {
    if (before(date, time, code.date, code.time)) continue;
    if (std::binary_search(linked.begin(), linked.end(), code.id)) continue;
    if (deleted_.count(code.id)) continue;
    ++cost;
    if (!text.matches(code)) continue;
    if (!codeStillThere(code)) {
      deleted_.insert(code.id);
      continue;
    }
    links.clear();
    links.rec().ID = code.id;
    links.rec().MSGNUMBER = number;
    if (!write(links, OpAdd)) return -1;
    ++state().SinceCommit;
    ++newLinks_;
    showCounters();
  }
  if (text.textUpperCased()) ++upperCased_;
  return cost;
}

// Step 1: a batch of texts in one transaction over SIndex.
void KeyWordIndexing::stepScan() {
  showStatus(StatusIndexing);
  auto& st = state();
  st.TickCount = 0;
  if (st.InTransaction == 0) {
    // Links committed before their count leave the marker for the clean-up.
    if (!pending_.set()) {
      fail();
      return;
    }
    if (!beginTransaction({&SIndex()})) return;
    st.SinceCommit = 0;
  }
  for (;;) {
    if (!nextText()) {
      setStep(2);
      break;
    }
    const int c = visitText();
    if (c < 0 || ended()) return;
    st.TickCount += c;
    if (st.TickCount > st.TickLimit) break;
  }
  st.TickCount = 0;
  if (st.SinceCommit > kCommitAfter && !commitStep()) return;
  if (run().Step == 2) {
    // Every text up to the latest read has been tried.
    markDate_ = latestDate_;
    markTime_ = latestTime_;
    if (!commitStep()) return;
  }
}

// Step 2: every code's count from its links, the mark on the codes tried,
// the links of codes deleted meanwhile removed; one transaction.
void KeyWordIndexing::stepCount() {
  showStatus(StatusCounting);
  std::map<uint32_t, uint32_t> counts;
  auto& links = SIndex();
  links.set(SIN::IdKey);
  while (links.next() == store::Ok) ++counts[links.rec().ID];
  for (auto& e : queue_) e.count = counts.count(e.id) ? counts[e.id] : 0;

  if (!beginTransaction({&Codes(), &SIndex()})) return;
  std::set<uint32_t> present;
  auto& codes = Codes();
  codes.set();
  while (codes.next() == store::Ok) {
    const uint32_t id = codes.rec().ID;
    present.insert(id);
    auto it = counts.find(id);
    codes.rec().COUNT = it == counts.end() ? 0 : it->second;
    const auto at = std::lower_bound(queue_.begin(), queue_.end(), id,
                                     [](const CodeEntry& e, uint32_t v) { return e.id < v; });
    const bool tried = at != queue_.end() && at->id == id;
    if (tried) {
      codes.rec().DATE = markDate_;
      codes.rec().TIME = markTime_;
    }
    if (!write(codes, OpPut)) return;
  }
  // A code deleted meanwhile: whatever links it still has go.
  for (const auto& e : queue_) {
    if (present.count(e.id) || !counts.count(e.id)) continue;
    std::vector<store::Position> orphans;
    links.clear();
    links.rec().ID = e.id;
    links.rec().MSGNUMBER = std::numeric_limits<uint32_t>::max();
    links.setFrom(SIN::IdKey);
    while (links.next() == store::Ok && links.rec().ID == e.id) orphans.push_back(links.position());
    for (auto pos : orphans) {
      if (links.getByPosition(pos) != store::Ok) continue;
      if (!write(links, OpDelete)) return;
    }
  }
  if (!commitStep()) return;
  (void)pending_.clear();
  setCompleted();
  setStep(3);
}

// Closed during the scan: what was read is committed, counted and stamped.
void KeyWordIndexing::closingEarly() {
  if (run().Step != 1) return;
  if (!commitStep()) return;
  stepCount();
  setStep(3);
}

// ---- the window ----------------------------------------------------------------------

void BUILDBATCH() {
  auto* w = new upkeep::UpkeepWindow("BuildBatch", kPositionSlot, [](upkeep::UpkeepView& v) {
    return std::unique_ptr<upkeep::UpkeepFrame>(new KeyWordIndexing(v));
  });
  (void)w->openWindow();
}

void registerBuildBatch() {
  registerProcedure("BUILDBATCH", [] { BUILDBATCH(); });
}

}  // namespace vm::keywords

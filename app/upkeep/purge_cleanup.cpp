#include "app/upkeep/purge_cleanup.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "app/frame/current_db.h"
#include "app/upkeep/upkeep_codes.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "lib/files/word_counts_marker.h"
#include "platform/core/messages.h"

namespace vm::upkeep {
namespace {

constexpr int kWaitSeconds = 5;
// Index entries the recount of every word reads per tick.
constexpr int64_t kRecountPerTick = 1000000;

// Positions MAS:by_SysID at the first entry of the message `from` or after.
void seekIndexFrom(uint32_t from) {
  auto& mas = MasIdx();
  mas.clear();
  mas.rec().SYSID = from;
  mas.rec().WORDID = 0;
  mas.setFrom(MAS::by_SysID);
}

// The message number of the first entry at `from` or after; false when there is none.
bool firstIndexedFrom(uint32_t from, uint32_t& id) {
  seekIndexFrom(from);
  if (MasIdx().next() != 0) return false;
  id = MasIdx().rec().SYSID;
  return true;
}

}  // namespace

PurgeFrame::PurgeFrame(const PurgeKind& kind, UpkeepView& view)
    : UpkeepFrame(kind.values, view),
      kind_(kind),
      steps_(kind.steps),
      header_(kind.header()),
      headerIdKey_(kind.headerIdKey) {}

bool PurgeFrame::openFiles() {
  notePending();
  opened_ = kind_.files;
  if (run().Request != RequestPurge && !pendingAtOpen()) opened_.resize(kind_.countFiles);
  OP_CLOSE(OpenShared, opened_);
  return true;
}

void PurgeFrame::closeFiles() { OP_CLOSE(CloseCounted, opened_); }

bool PurgeFrame::messageExists(uint32_t number) {
  header_.clear();
  kind_.number() = number;
  return header_.get(headerIdKey_) == 0;
}

bool PurgeFrame::listNumbers(std::vector<uint32_t>& numbers) {
  numbers.reserve(static_cast<size_t>(header_.records()));
  // The numbers alone, from the key's index, without reading the headers.
  const auto& decl = header_.decl();
  const uint32_t at = decl.fields[decl.keys[headerIdKey_].parts[0].field].offset;
  if (header_.countGroups(headerIdKey_, 1, [&](const uint8_t* r, int64_t) {
        uint32_t n;
        std::memcpy(&n, r + at, sizeof n);
        numbers.push_back(n);
      }) == 0)
    return true;
  numbers.clear();
  header_.set(headerIdKey_);
  while (header_.next() == 0) numbers.push_back(kind_.number());
  return header_.lastError() == 0 || header_.lastError() == store::NotAvailable;
}

// ---- opening and the chain ------------------------------------------------------

bool PurgeFrame::fillCounters() {
  auto& forums = Forums();
  forums.clear();
  forums.rec().ID = Mem.ForumNumber;
  const bool read = forums.get(FOR::ForumKey) == 0;
  if (!read && kind_.needsDatabaseRow) return false;
  dbStatus_ = read ? forums.rec().DUMMY : 0;
  countKeyStale_ = read && forums.rec().WORDLISTINDEXNEEDSUPDATE == 1;
  CurrentDbStatus = static_cast<uint8_t>(dbStatus_);
  opening();
  if (run().Request == RequestPurge) {
    view().setTexts(
        {kind_.purgeTitle,
         {"Number of messages in database:", "Number of deleted messages:",
          "Number of remaining messages:"},
         {"Messages before purging", "Deleted during this session", "Messages after purging"},
         "Start the purging process"});
    inDatabase_ = static_cast<int32_t>(header_.records());
    showCounters();
    openedForPurge();
  } else {
    view().setTexts(kind_.countTexts);
    openedForCount();
  }
  return true;
}

void PurgeFrame::runStep(int step) {
  for (const ChainStep& s : chain())
    if (s.step == step) return (this->*s.run)();
}

void PurgeFrame::handOver(int from) {
  for (const ChainStep& s : chain())
    if (s.step == from && s.next) return (this->*s.next)();
}

void PurgeFrame::scanStep(int step, const std::vector<store::RecordFile*>& files,
                          const std::function<int()>& visit) {
  store::RecordFile& file = *files.front();
  Batch b = batch(
      files, [&] { return file.next() == 0; },
      [&] {
        progressTick();
        return visit();
      });
  if (b == Batch::StepEnded) handOver(step);
}

void PurgeFrame::beginScan(store::RecordFile& file, const char* status, int step, int key) {
  if (key < 0)
    file.set();
  else
    file.set(key);
  newProgress(static_cast<double>(file.records()));
  showStatus(status);
  setStep(step);
}

void PurgeFrame::freeQueues() {
  forgetReferences();
  wordCounts_.clear();
  wordPlaces_.clear();
  recount_ = WordRecount{};
}

// ---- deleting one message -------------------------------------------------------

// Set once per run, before the first index entry is removed, so that a kill
// after that commit and before the counts are lowered leaves the marker.
bool PurgeFrame::markCountsDirty() {
  if (markerSet_) return true;
  // A marker already on disk was left by a run that ended before its counts
  // were repaired: its committed deletions are not in this run's tally, so
  // this run sets every count from MasIdx instead of lowering them.
  if (CountsDirty()) recountAll_ = true;
  if (!SetCountsDirty()) {
    if (!unattended())
      vm::message("The word index state could not be written to disk.", "Warning!", Icon::Stop);
    fail();
    return false;
  }
  markerSet_ = true;
  return true;
}

// The entries of one message along MAS:by_SysID; each word is counted once
// its entry's delete has succeeded.
bool PurgeFrame::removeIndexEntries(uint32_t number) {
  auto& mas = MasIdx();
  seekIndexFrom(number);
  while (mas.next() == 0 && mas.rec().SYSID == number) {
    const int32_t word = static_cast<int32_t>(mas.rec().WORDID);
    if (!markCountsDirty()) return false;
    if (!write(mas, OpDelete)) return false;
    ++wordCounts_[word];
  }
  return true;
}

int PurgeFrame::deleteMessage(uint32_t number) {
  // Before the first deletion commits: what points at deleted messages, and
  // the counts, are repaired by the steps that follow, or by whoever finds
  // the marker when this run does not reach its end.
  if (!pending_.set()) {
    fail();
    return -1;
  }
  auto& text = MsgText();
  text.clear();
  text.rec().MSGNUMBER = number;
  const bool hasText = text.get(TXT::IdKey) == 0;
  if (hasText && !write(text, OpDelete)) return -1;
  if (!removeIndexEntries(number)) return -1;
  if (!write(header_, OpDelete)) return -1;
  ++deleted_;
  return hasText ? 2 : 1;
}

void PurgeFrame::beginDeleting() {
  setStep(1);
  showStatus(StatusDeleting);
  state().InTransaction = 0;
  state().TickCount = 0;
}

// Headers marked for deletion, whether their text is there or not.
void PurgeFrame::stepMarked() {
  Batch b = batch(
      {&header_, &MsgText(), &MasIdx()}, [&] { return header_.next() == 0 && kind_.status() == 2; },
      [&] {
        progressTick();
        return deleteMessage(kind_.number());
      });
  showCounters();
  if (b == Batch::StepEnded) handOver(run().Step);
}

int PurgeFrame::deleteUnkept(const std::function<bool()>& nextInGroup, bool& kept) {
  int cost = 0;
  kept = false;
  while (nextInGroup()) {
    if (kind_.status() == 1) {
      kept = true;
      continue;
    }
    const int c = deleteMessage(kind_.number());
    if (c < 0) return -1;
    cost += c;
  }
  return cost;
}

const PersonTally& PurgeFrame::tally() {
  if (!tallied_) {
    tally_ = PersonTally{};
    kind_.tally(tally_);
    tallied_ = true;
  }
  return tally_;
}

bool PurgeFrame::referredById(uint32_t person) {
  tally();
  if (tally_.named.count(person) == 0 && !tally_.partnersNamed) kind_.partners(tally_);
  return tally_.named.count(person) != 0;
}

std::pair<uint32_t, uint32_t> PurgeFrame::personCounts() {
  const PersonTally& t = tally();
  const uint32_t id = Person().rec().PERSONID;
  const std::string_view alpha = fieldView(Person().rec().LASTNAME).substr(0, 10);
  const std::string key = PersonTally::key(alpha, id);
  const auto sent = t.sent.find(key);
  const auto received = t.received.find(key);
  return {sent == t.sent.end() ? 0 : sent->second,
          received == t.received.end() ? 0 : received->second};
}

// The alias links of the person just read, deleted in the open
// transaction; the cost, or -1 after a failure.
int PurgeFrame::deleteAliases(uint32_t person) {
  auto& links = PLINK();
  int cost = 0;
  links.clear();
  links.rec().PERSONID = person;
  links.setFrom(PLI::PersonKey);
  while (links.next() == 0 && links.rec().PERSONID == person) {
    if (!write(links, OpDelete)) return -1;
    ++cost;
  }
  return cost;
}

// ---- search-index orphans ---------------------------------------------------------

void PurgeFrame::beginSearchOrphans() {
  beginScan(SIndex(), StatusSearchOrphans, steps_.searchOrphans, SIN::MsgKey);
}

bool PurgeFrame::sweepRowsOfGone(store::RecordFile& file, const std::function<uint32_t()>& number) {
  uint32_t last = 0;
  bool missing = false;
  Batch b = batch(
      {&file}, [&] { return file.next() == 0; },
      [&] {
        progressTick();
        const uint32_t n = number();
        if (n != last || last == 0) {
          last = n;
          missing = !messageExists(n);
        }
        if (missing && !write(file, OpDelete)) return -1;
        return 1;
      });
  return b == Batch::StepEnded;
}

void PurgeFrame::stepSearchOrphans() {
  auto& sin = SIndex();
  if (!sweepRowsOfGone(sin, [&] { return sin.rec().MSGNUMBER; })) return;
  // Links whose key word or topic is gone.
  std::map<uint32_t, bool> codeIds;
  sin.set(SIN::IdKey);
  while (sin.next() == 0) codeIds.emplace(sin.rec().ID, false);
  if (!codeIds.empty()) {
    auto& codes = Codes();
    codes.set();
    while (codes.next() == 0) {
      auto it = codeIds.find(codes.rec().ID);
      if (it != codeIds.end()) it->second = true;
    }
  }
  for (auto it = codeIds.rbegin(); it != codeIds.rend(); ++it) {
    if (it->second) continue;
    if (!beginTransaction({&sin})) return;
    sin.clear();
    sin.rec().ID = it->first;
    sin.setFrom(SIN::IdKey);
    while (sin.next() == 0 && sin.rec().ID == it->first)
      if (!write(sin, OpDelete)) return;
    if (!commitStep()) return;
  }
  handOver(steps_.searchOrphans);
}

// ---- key-word and topic counts ---------------------------------------------------

void PurgeFrame::beginCodeCounts() { beginScan(Codes(), StatusCodeCounts, steps_.codeCounts); }

void PurgeFrame::stepCodeCounts() {
  auto& codes = Codes();
  auto& sin = SIndex();
  scanStep(steps_.codeCounts, {&codes}, [&] {
    const uint32_t id = codes.rec().ID;
    uint32_t count = 0;
    sin.clear();
    sin.rec().ID = id;
    sin.rec().MSGNUMBER = 0xFFFFFFFFu;  // the key runs MSGNUMBER downwards
    sin.setFrom(SIN::IdKey);
    while (sin.next() == 0 && sin.rec().ID == id) ++count;
    if (count != codes.rec().COUNT) {
      codes.rec().COUNT = count;
      if (!write(codes, OpPut)) return -1;
    }
    return 1;
  });
}

// ---- the word index ------------------------------------------------------------------

// Index entries whose message no longer exists (left by runs of older
// versions, or by another writer).
bool PurgeFrame::sweepOrphanEntries() {
  std::vector<uint32_t> orphans;
  if (!findOrphansByNumbers(orphans)) findOrphansBySeeking(orphans);
  if (orphans.empty()) return true;
  if (!markCountsDirty()) return false;
  auto& mas = MasIdx();
  if (!beginTransaction({&mas})) return false;
  for (uint32_t id : orphans) {
    progressTick();
    if (!removeIndexEntries(id)) return false;
  }
  return commitStep();
}

// Along MAS:by_SysID, seeking only where a number is not a message: from
// the first number after each run of existing messages, to the next entry.
// A database whose numbers run without gaps costs a few seeks.
bool PurgeFrame::findOrphansByNumbers(std::vector<uint32_t>& orphans) {
  std::vector<uint32_t> numbers;
  if (!listNumbers(numbers)) return false;
  std::sort(numbers.begin(), numbers.end());
  size_t at = 0;
  uint32_t from = 0;
  uint32_t id = 0;
  while (firstIndexedFrom(from, id)) {
    while (at < numbers.size() && numbers[at] < id) ++at;
    if (at < numbers.size() && numbers[at] == id) {
      // Past the run of existing messages that starts here.
      while (at < numbers.size() && numbers[at] == id) {
        ++at;
        if (id == 0xFFFFFFFFu) return true;
        ++id;
      }
      from = id;
      continue;
    }
    orphans.push_back(id);
    if (id == 0xFFFFFFFFu) break;
    from = id + 1;
  }
  return true;
}

// Each distinct SYSID along MAS:by_SysID visited once, by seeking past it.
void PurgeFrame::findOrphansBySeeking(std::vector<uint32_t>& orphans) {
  uint32_t from = 0;
  uint32_t id = 0;
  while (firstIndexedFrom(from, id)) {
    if (!messageExists(id)) orphans.push_back(id);
    if (id == 0xFFFFFFFFu) break;
    from = id + 1;
  }
}

void PurgeFrame::stepWordPurge() {
  // A marker left by a run that did not finish, found by a run that has
  // deleted nothing so far: the counts are set from MasIdx.
  if (!markerSet_ && CountsDirty()) {
    recountAll_ = true;
    markerSet_ = true;
  }
  showStatus(StatusWordPurge);
  newProgress(static_cast<double>(deleted_));
  if (!sweepOrphanEntries()) return;
  if (recountAll_ || !wordCounts_.empty()) {
    beginWordCounts();
    return;
  }
  handOver(steps_.rebuild);
}

void PurgeFrame::beginWordCounts() {
  wordAt_ = wordCounts_.begin();
  wordPlaces_.clear();
  for (const auto& [word, removed] : wordCounts_) wordPlaces_.emplace(word, 0);
  wordsPlaced_ = false;
  newProgress(static_cast<double>(recountAll_ ? WordList().records() : wordCounts_.size()));
  showStatus(StatusWordCounts);
  setStep(steps_.wordCounts);
}

void PurgeFrame::stepWordCounts() {
  auto& words = WordList();
  if (recountAll_) {
    // The index is read in parts, one per tick; the counts are set at its end.
    if (!CountWordEntries(recount_, kRecountPerTick)) return;
    if (!ApplyWordRecount(recount_)) {
      fail();
      return;
    }
    recount_ = WordRecount{};
    markerSet_ = true;  // cleared by the recount; the rebuild clears nothing more
    wordCounts_.clear();
    showStatus(StatusFlushing);
    showStatus(StatusRebuilding);
    setStep(steps_.rebuild);
    return;
  }
  // Only the words whose entries this run removed are read: the step costs
  // what the purge deleted, not the size of the word list. Each is looked
  // up by its id before the first write (a look-up along a key after a
  // write sorts the whole list again), then read at its place and written.
  if (!wordsPlaced_) {
    for (auto& [word, place] : wordPlaces_) {
      words.clear();
      words.rec().WORDID = word;
      place = words.get(WOR::by_WordId) == 0 ? words.position() : 0;
    }
    wordsPlaced_ = true;
  }
  Batch b = batch(
      {&words}, [&] { return wordAt_ != wordCounts_.end(); },
      [&] {
        progressTick();
        const auto [word, removed] = *wordAt_++;
        const store::Position place = wordPlaces_[word];
        if (place == 0) return 1;
        if (words.getByPosition(place) != 0 || words.rec().WORDID != word) {
          // Moved since it was looked up (another writer): by its id again.
          words.clear();
          words.rec().WORDID = word;
          if (words.get(WOR::by_WordId) != 0) return 1;
        }
        const int32_t left = words.rec().WORDCOUNT - removed;
        if (left <= 0) {
          if (!write(words, OpDelete)) return -1;
        } else {
          words.rec().WORDCOUNT = left;
          if (!write(words, OpPut)) return -1;
        }
        return 1;
      });
  if (b != Batch::StepEnded) return;
  showStatus(StatusFlushing);
  showStatus(StatusRebuilding);
  setStep(steps_.rebuild);
}

void PurgeFrame::stepRebuild() {
  auto& words = WordList();
  bool flushed = true;
  // The writes of the word-count step keep every key of the word list in
  // order: the count key is built again only when the database says that
  // it is out of date (as the word list's window does), so that a purge of
  // a few messages does not sort the whole vocabulary.
  const bool stale = Mem.WordListIndexNeedsUpdate == 1 || countKeyStale_;
  if (words.lock(kWaitSeconds) == 0) {
    words.stream();
    if (stale && words.buildKey(WOR::by_WordCount) == 0) {
      Mem.WordListIndexNeedsUpdate = 0;
      countKeyStale_ = false;
      auto& forums = Forums();
      forums.clear();
      forums.rec().ID = Mem.ForumNumber;
      if (HoldRec(forums, FOR::ForumKey, true)) {
        forums.rec().WORDLISTINDEXNEEDSUPDATE = 0;
        (void)UppDat(forums, OpPut, ReportMode);
      }
    }
    flushed = words.flush() == 0;
    words.unlock();
  }
  // The counts agree with MasIdx again once the word list is on disk.
  if (markerSet_ && !recountAll_) {
    if (!flushed || !SyncWordList() || !ClearCountsDirty()) {
      if (!unattended())
        vm::message("The word index state could not be written to disk.", "Warning!", Icon::Stop);
      fail();
      return;
    }
  }
  markerSet_ = false;
  recountAll_ = false;
  wordCounts_.clear();
  wordPlaces_.clear();
  handOver(steps_.rebuild);
}

// ---- alias-link orphans ------------------------------------------------------------------

void PurgeFrame::beginAliasOrphans() {
  beginScan(PLINK(), StatusAliasOrphans, steps_.aliasOrphans);
}

void PurgeFrame::stepAliasOrphans() {
  auto& links = PLINK();
  auto& persons = Person();
  scanStep(steps_.aliasOrphans, {&links}, [&] {
    persons.clear();
    persons.rec().PERSONID = links.rec().PERSONID;
    if (persons.get(PER::PersonKey) != 0 && !write(links, OpDelete)) return -1;
    return 1;
  });
}

// ---- persons and the database count ----------------------------------------------------

void PurgeFrame::beginPersons(const char* status) {
  forgetReferences();
  beginScan(Person(), status, steps_.persons);
}

void PurgeFrame::stepPersons() {
  auto& persons = Person();
  scanStep(steps_.persons, {&persons, &PLINK()}, [&] {
    const uint32_t id = persons.rec().PERSONID;
    int result = personResult();
    if (result == 3 && referredById(id)) {
      // Named by messages whose sort fields went stale: kept, with no count.
      result = persons.rec().FROMCOUNT != 0 || persons.rec().TOCOUNT != 0 ? 2 : 0;
      persons.rec().FROMCOUNT = 0;
      persons.rec().TOCOUNT = 0;
    }
    if (result == 2 && !write(persons, OpPut)) return -1;
    if (result == 3 && mayDeletePerson(id)) {
      const int aliases = deleteAliases(id);
      if (aliases < 0 || !write(persons, OpDelete)) return -1;
      return 1 + aliases;
    }
    return 1;
  });
}

void PurgeFrame::finishCounts() {
  auto& forums = Forums();
  forums.clear();
  forums.rec().ID = Mem.ForumNumber;
  if (HoldRec(forums, FOR::ForumKey, true)) {
    forums.rec().MSGCOUNT = static_cast<uint32_t>(header_.records());
    forums.rec().COUNTFLAG = 0;
    // ReportMode: a failure is shown. The run then ends without completing
    // and the clean-up marker stays, so that the count is made again
    // before anything reads the database (a full disk here once ended the
    // run as completed, its count stale and no marker left).
    if (!UppDat(forums, OpPut, ReportMode)) {
      fail();
      return;
    }
  }
  finishPending();
  removeProgress();
  setStep(steps_.end);
}

void PurgeFrame::stepEnd() {
  setCompleted();
  endStep();
}

}  // namespace vm::upkeep

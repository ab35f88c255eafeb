// The indexer's flush: pending index entries appended to MasIdx with one key
// build (state 1), then the cached words written to WordList (state 2). A
// failure undoes what this flush wrote and ends the run.
#include <algorithm>

#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/wordindex/index_run.h"
#include "platform/core/messages.h"
#include "platform/core/radix_sort.h"
#include "platform/core/text.h"

namespace vm {

// Snapshots what is pending; the flush writes it over the next ticks.
void IndexRun::startFlush() {
  status_ = "Flushing Buffers/Building Indexes";
  flushState_ = 1;
  nextEntry_ = 0;
  nextWord_ = 0;
  // Entries in (message, word) order, each once (see indexWord): a radix
  // sort over their varying bits, a few passes, beats sorting each
  // message's words apart.
  flushEntries_.clear();
  radixSort(pending_, flushEntries_);
  flushEntries_.swap(pending_);
  pending_.clear();
  orderFlushWords();
}

// The changed words as they are written: those WordList holds in the order
// of their records (their new counts written where they lie, one after
// another), then the new ones in alphabetical order, which the records
// they are appended as follow.
void IndexRun::orderFlushWords() {
  const std::vector<WordCache::Ref> changed = wordCache_.takeChanged();
  // Counted words as (record << 32) | their place in changed.
  std::vector<uint64_t> counted, scratch;
  flushWords_.clear();
  flushWords_.reserve(changed.size());
  constexpr size_t kAhead = 8;  // words fetched ahead of their turn
  for (size_t i = 0; i < changed.size(); ++i) {
    if (i + kAhead < changed.size()) wordCache_.prefetchWord(changed[i + kAhead]);
    const WordCache::Word& w = wordCache_[changed[i]];
    if (w.state == WordCache::Counted)
      counted.push_back((uint64_t{w.record} << 32) | i);
    else
      flushWords_.push_back(changed[i]);
  }
  radixSort(counted, scratch);
  std::vector<WordCache::Ref> ordered;
  ordered.reserve(changed.size());
  flushRecords_.clear();
  flushRecords_.reserve(changed.size());
  for (uint64_t k : counted) {
    ordered.push_back(changed[static_cast<uint32_t>(k)]);
    flushRecords_.push_back(static_cast<uint32_t>(k >> 32));
  }
  ordered.insert(ordered.end(), flushWords_.begin(), flushWords_.end());
  flushRecords_.resize(ordered.size(), 0);
  flushWords_.swap(ordered);
}

// One tick of the flush, or the whole flush when untilDone.
void IndexRun::flushTick(bool untilDone) {
  if (flushState_ == 1 && !appendEntries(untilDone)) return flushFailed();
  if (flushState_ == 1 && !untilDone) return;
  if (flushState_ == 2 && !writeWords(untilDone)) return flushFailed();
  if (flushState_ == 0) afterFlush();
}

// State 1: appends up to Speed x 1000 entries; at the end the keys are built.
bool IndexRun::appendEntries(bool untilDone) {
  auto& mas = MasIdx();
  mas.stream();
  const size_t limit = untilDone ? flushEntries_.size() : static_cast<size_t>(speed_) * 1000;
  // Into an empty file the entries are appended and the keys built once;
  // into a filled one they are added with their keys. One tick's entries
  // share one write of the file.
  if (nextEntry_ == 0) appendBulk_ = !mas.hasRecords();
  // The entries are (SYSID << 32) | WORDID, the whole record.
  const size_t take = std::min(limit, flushEntries_.size() - nextEntry_);
  size_t added = 0;
  const int rc = mas.addPairs(flushEntries_.data() + nextEntry_, take, !appendBulk_, added);
  nextEntry_ += added;
  if (rc != store::Ok) {
    undoEntries();
    return false;
  }
  // The stream stays open over the ticks of one flush: its entries reach the
  // disk in one write when the last of them is added.
  if (nextEntry_ < flushEntries_.size()) return true;
  if (const int saved = mas.flush(); saved != store::Ok) {
    // The driver has undone every entry of the stream: nothing to take back.
    box("Unexpected file error:MASIDX(Flush)|" + mas.lastErrorReason() + "|on Message#" +
            std::to_string(currentMessage_),
        "Unexpected Error", static_cast<int>(Icon::Stop));
    nextEntry_ = 0;
    return false;
  }
  flushState_ = 2;
  // Added entries kept the keys up to date; appended ones need the build,
  // but for a logged file, whose log keeps them along its key until the end
  // of the run moves them into the table (see finish()).
  const int built = appendBulk_ && !mas.logged() ? mas.buildKeys() : store::Ok;
  if (built != store::Ok) {
    box("Unexpected file error:MASIDX(Build)|" + mas.lastErrorReason() + "|on Message#" +
            std::to_string(currentMessage_),
        "Unexpected Error", static_cast<int>(Icon::Stop));
    box("Will try to rollback changes.", "Rollback", static_cast<int>(Icon::Stop));
    if (undoEntries())
      box("Rollback was sucessfull.", "Rollback Complete", static_cast<int>(Icon::Exclamation));
    return false;
  }
  pending_.clear();
  return true;
}

// State 2: writes up to Speed x 250 cached words (new totals or new words).
bool IndexRun::writeWords(bool untilDone) {
  auto& words = WordList();
  words.stream();
  const size_t limit = untilDone ? flushWords_.size() : static_cast<size_t>(speed_) * 250;
  // The words lie all over the cache in the order they are written in:
  // each is fetched a few words ahead of its turn.
  // So do the records of the words WordList holds.
  constexpr size_t kAhead = 8;
  auto fetchAhead = [&](size_t k) {
    wordCache_.prefetchWord(flushWords_[k]);
    if (k < flushRecords_.size()) words.prefetch(flushRecords_[k]);
  };
  for (size_t k = nextWord_; k < nextWord_ + kAhead && k < flushWords_.size(); ++k) fetchAhead(k);
  for (size_t n = 0; n < limit && nextWord_ < flushWords_.size(); ++n) {
    const WordCache::Ref r = flushWords_[nextWord_];
    if (nextWord_ + kAhead < flushWords_.size()) fetchAhead(nextWord_ + kAhead);
    WordCache::Word& w = wordCache_[r];
    bool ok;
    if (w.state == WordCache::Counted) {
      // The record where it was read or added; by its id when that fails.
      ok =
          w.record != 0 && words.getByPosition(w.record) == store::Ok && words.rec().WORDID == w.id;
      if (!ok) {
        words.clear();
        words.rec().WORDID = w.id;
        ok = words.get(WOR::by_WordId) == store::Ok;
      }
      words.rec().WORDCOUNT = w.count;
      ok = ok && words.put() == store::Ok;
    } else {
      words.clear();
      words.rec().WORDID = w.id;
      setField(words.rec().THEWORD, wordCache_.text(r));
      words.rec().WORDCOUNT = w.count;
      // A new word is unique by making: its id is past every id given, and
      // WordList did not hold it (it was looked up, or WordList was empty
      // when the run began and every word since is in the cache). So it is
      // appended without the unique-key check, which would keep a table of
      // every word and id in memory; the count key's build at the end of
      // the run checks the keys all the same.
      ok = words.append() == store::Ok;
      if (ok) w.record = static_cast<uint32_t>(words.position());
    }
    if (!ok) {
      countsWritten_ = true;
      if (undoEntries()) undoWords();
      return false;
    }
    ++nextWord_;
  }
  // WordList is read for a word only when it held words at the step's
  // preparation: the words written since stay in the cache (the two are
  // emptied together).
  if (nextWord_ < flushWords_.size()) return true;
  if (const int saved = words.flush(); saved != store::Ok) {
    // The driver has undone the word writes; the saved entries go too.
    box("Unexpected file error:Wordlist(Flush)|" + words.lastErrorReason() + "|on Message#" +
            std::to_string(currentMessage_),
        "Unexpected Error", static_cast<int>(Icon::Stop));
    nextWord_ = 0;
    countsWritten_ = true;
    undoEntries();
    return false;
  }
  flushState_ = 0;
  // The words stay known, as written.
  for (WordCache::Ref r : flushWords_) wordCache_[r].state = WordCache::Written;
  flushWords_.clear();
  flushEntries_.clear();
  return true;
}

// A finished flush: the clean-up of moved words, or the checkpoint.
void IndexRun::afterFlush() {
  if (!movedWords_.empty()) {
    chooseMethod(movedCount_, true);
    return;
  }
  takeCheckpoint();
}

// An undo that could not be completed: the index is corrupt, and the
// checkpoint is dropped so that the next run starts from the beginning.
bool IndexRun::undoFailed(const std::string& file) {
  box("Unexpected file error:" + file + "||on Message#" + std::to_string(currentMessage_),
      "Unexpected Error", static_cast<int>(Icon::Stop));
  box("Unable to rollback changes.|The data set is corrupt.|Please restore from a backup.",
      "Corrupt Data", static_cast<int>(Icon::Stop));
  checkpointPosition_ = 0;
  checkpointCount_ = indexedCount_ = 0;
  state_.position = 0;
  state_.indexedCount = 0;
  indexCorrupt_ = true;
  return false;
}

// Removes the entries this flush appended, from the end of MasIdx.
bool IndexRun::undoEntries() {
  auto& mas = MasIdx();
  if (mas.flush() != store::Ok) {
    // The unsaved entries were undone by the driver; the saved ones before
    // them are not this flush's.
    nextEntry_ = 0;
    return true;
  }
  // Each entry by its pair: the entries at the end of the file need not be
  // this flush's (the index keeps them in message order).
  for (size_t n = 0; n < nextEntry_; ++n) {
    mas.clear();
    mas.rec().SYSID = static_cast<uint32_t>(flushEntries_[n] >> 32);
    mas.rec().WORDID = static_cast<uint32_t>(flushEntries_[n]);
    if (mas.get(MAS::by_SysID) != store::Ok || mas.erase() != store::Ok)
      return undoFailed("MASIDX");
  }
  nextEntry_ = 0;
  if (mas.flush() != store::Ok) return undoFailed("MASIDX");
  return true;
}

// Removes the words this flush added, among those written so far.
bool IndexRun::undoWords() {
  auto& words = WordList();
  for (size_t n = 0; n < nextWord_ && n < flushWords_.size(); ++n) {
    if (wordCache_[flushWords_[n]].state != WordCache::Added) continue;
    words.clear();
    words.rec().WORDID = wordCache_[flushWords_[n]].id;
    if (words.get(WOR::by_WordId) != store::Ok || words.erase() != store::Ok)
      return undoFailed("Wordlist");
  }
  return true;
}

// The flush state returns to 0 and the run ends.
void IndexRun::flushFailed() {
  flushState_ = 0;
  flushError_ = true;
  postClose();
}

}  // namespace vm

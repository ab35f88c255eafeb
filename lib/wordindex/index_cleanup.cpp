// The indexer's clean-up steps 1 to 5: words marked for removal and words
// moved to the stop list leave MasIdx and WordList, either by deleting their
// entries in place or, when more than three quarters of all entries go, by
// copying the survivors through the scratch file WordPurge and back.
//
// While survivors stand in WordPurge the run marker says "scratch", so that
// a run killed then never reads them as removal marks (index_journal.h).
#include <algorithm>
#include <cmath>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/wordindex/index_journal.h"
#include "lib/wordindex/index_run.h"
#include "lib/wordindex/word_marks.h"
#include "platform/core/text.h"

namespace vm {
namespace {

constexpr double kRebuildPercent = 75.0;

// The database's Forums record with the needs-update flag raised.
void markCountKeyStale() {
  Mem.WordListIndexNeedsUpdate = 1;
  OP_CLOSE(OpenShared, {FileNo::Forums});
  auto& forums = Forums();
  forums.clear();
  forums.rec().ID = Mem.ForumNumber;
  if (forums.get(FOR::ForumKey) == store::Ok) {
    forums.rec().WORDLISTINDEXNEEDSUPDATE = 1;
    forums.put();
  }
  OP_CLOSE(CloseCounted, {FileNo::Forums});
}

}  // namespace

// The progress bar's position in the current step.
void IndexRun::progress(int64_t doneNow) { progressDone_ = doneNow; }

// Step 1: the marks of WordPurge become moved words and stop words.
void IndexRun::stepIntake() {
  status_ = "Moving deleted index words to Ignore list";
  auto& purge = WordPurge();
  auto& words = WordList();
  auto& stop = StopWords();
  stop.stream();
  removedTotal_ = 0;
  purge.set();
  while (purge.next() == store::Ok) {
    // Only marks: a clean-up's leftover entries are never words to stop.
    if (purge.rec().SYSID != WordMarkSysId) continue;
    words.clear();
    words.rec().WORDID = purge.rec().WORDID;
    if (words.get(WOR::by_WordId) != store::Ok) continue;
    removedTotal_ += words.rec().WORDCOUNT;
    movedWords_.insert(words.rec().WORDID);
    const std::string word = fieldText(words.rec().THEWORD);
    stop.clear();
    setField(stop.rec().THEWORD, word);
    if (stop.get(STO::BY_THEWORD) == store::Ok) continue;
    stop.clear();
    setField(stop.rec().THEWORD, word);
    // ReportMode: UppDat has reported a failure; the step goes on.
    (void)UppDat(stop, OpAdd, ReportMode);
  }
  // The marks are dropped only once the stop words they made are saved;
  // stop words that cannot be saved (a full disk, reported) end the run
  // with the index and the marks as they were.
  if (!FlushDat(stop, OpAdd)) {
    movedWords_.clear();
    flushError_ = true;
    postClose();
    return;
  }
  if (mode_ == Full) {
    OP_CLOSE(DeleteFromDisk, {FileNo::WordPurge});
    movedWords_.clear();
    resetIndexFiles();
    step_ = 8;
    return;
  }
  // The marks stay until the words they name have left the index, so that
  // a clean-up that cannot finish (a full disk) leaves them for the next
  // run; the rebuild takes WordPurge over as its scratch file.
  if (removedTotal_ != 0 && MasIdx().hasRecords()) {
    chooseMethod(removedTotal_, false);
  } else {
    OP_CLOSE(DeleteFromDisk, {FileNo::WordPurge});
    movedWords_.clear();
    step_ = 8;
  }
}

// Rebuild when more than 75% of the entries go, else delete in place.
void IndexRun::chooseMethod(int64_t removed, bool fromIndexing) {
  caption_ = "Word delete cleanup process";
  movedList_.assign(movedWords_.begin(), movedWords_.end());
  const int64_t entries = MasIdx().records();
  const double percent =
      entries > 0 ? std::round(static_cast<double>(removed) * 10000.0 / entries) / 100.0 : 0.0;
  if (fromIndexing) {
    savedDone_ = done_;
    savedTotal_ = total_;
    resume_ = true;
  }
  if (percent > kRebuildPercent)
    startRebuild(removed);
  else
    startDeleteInPlace(removed);
  progress(0);
}

// Survivors go through WordPurge: the marker says so before the first.
void IndexRun::startRebuild(int64_t removed) {
  status_ = "Purging orphaned word indexes";
  breakEnabled_ = false;
  auto& purge = WordPurge();
  if (!purge.isOpen()) OP_CLOSE(OpenExclusive, {FileNo::WordPurge});
  // Without the marker saying so, a kill would leave the survivors to be
  // read as marks: the entries are deleted in place instead.
  std::string why;
  if (!WriteRunPhase(RunPhase::Scratch, why)) return startDeleteInPlace(removed);
  if (purge.records() > 0) purge.empty();
  MasIdx().lock(0);
  purge.lock(0);
  MasIdx().set(MAS::by_WordId);
  lastCleanWord_ = 0;
  wordRemoved_ = false;
  progressTotal_ = MasIdx().records();
  step_ = 2;
}

// One moved word per tick, its entries deleted with key maintenance.
void IndexRun::startDeleteInPlace(int64_t total) {
  breakEnabled_ = false;
  status_ = "Deleting orphaned word indexes";
  MasIdx().lock(5);
  wordIndex_ = 0;
  progressTotal_ = total;
  step_ = 4;
}

// Step 2: the surviving entries are copied to WordPurge, about 2000 a tick.
void IndexRun::stepRebuild() {
  auto& mas = MasIdx();
  auto& purge = WordPurge();
  mas.stream();
  purge.stream();
  int copied = 0;
  while (copied <= 2000) {
    if (mas.next() != store::Ok) break;
    progress(progressDone_ + 1);
    if (mas.rec().WORDID != lastCleanWord_) {
      lastCleanWord_ = mas.rec().WORDID;
      wordRemoved_ = movedWords_.count(static_cast<int32_t>(lastCleanWord_)) != 0;
    }
    if (wordRemoved_) continue;
    purge.clear();
    purge.rec().SYSID = static_cast<int32_t>(mas.rec().SYSID);
    purge.rec().WORDID = static_cast<int32_t>(mas.rec().WORDID);
    if (purge.append() != store::Ok) return cleanUpFailed();
    ++copied;
  }
  if (copied > 2000) return;
  // MasIdx is deleted next: the survivors must be saved first.
  if (!FlushDat(mas, OpAdd) || !FlushDat(purge, OpAppend)) return cleanUpFailed();
  mas.unlock();
  purge.unlock();
  OP_CLOSE(DeleteFromDisk, {FileNo::MasIdx});
  OP_CLOSE(OpenExclusive, {FileNo::MasIdx});
  progressTotal_ = purge.records();
  progressDone_ = 0;
  status_ = "Rebuilding index file";
  MasIdx().lock(0);
  purge.lock(0);
  purge.set();
  step_ = 3;
}

// Step 3: the survivors go back into the new MasIdx; one key build.
void IndexRun::stepCopyBack() {
  auto& mas = MasIdx();
  auto& purge = WordPurge();
  mas.stream();
  int copied = 0;
  while (copied <= 2000) {
    if (purge.next() != store::Ok) break;
    progress(progressDone_ + 1);
    mas.clear();
    mas.rec().SYSID = static_cast<uint32_t>(purge.rec().SYSID);
    mas.rec().WORDID = static_cast<uint32_t>(purge.rec().WORDID);
    if (mas.append() != store::Ok) return cleanUpFailed();
    ++copied;
  }
  if (copied > 2000) return;
  // WordPurge is deleted next: the copies must be saved first.
  if (!FlushDat(mas, OpAppend)) return cleanUpFailed();
  mas.unlock();
  purge.unlock();
  OP_CLOSE(DeleteFromDisk, {FileNo::WordPurge});
  status_ = "Rebuilding index keys";
  if (mas.buildKeys() != store::Ok) return cleanUpFailed();
  // WordPurge is gone: a marker that still says "scratch" only drops a
  // file that no longer exists.
  std::string why;
  (void)WriteRunPhase(RunPhase::Indexing, why);
  progressTotal_ = static_cast<int64_t>(movedList_.size());
  progressDone_ = 0;
  caption_ = "Word delete cleanup process";
  status_ = "Deleting index words";
  WordList().lock(5);
  StopWords().lock(5);
  wordIndex_ = 0;
  step_ = 5;
  breakEnabled_ = true;
}

// Step 4: every entry of one moved word is deleted, in one step of the
// file. Deletes that cannot be saved leave the entries, and the word with
// them (see stepRemoveWords): such a word leaves movedWords_, since what
// the file holds in memory after a failed save need not be what is stored.
void IndexRun::stepDeleteInPlace() {
  auto& mas = MasIdx();
  mas.stream();
  int32_t word = 0;
  bool saved = true;
  if (wordIndex_ < movedList_.size()) {
    word = movedList_[wordIndex_++];
    const int64_t before = mas.records();
    mas.clear();
    mas.rec().WORDID = static_cast<uint32_t>(word);
    if (const int erased = mas.eraseMatching(MAS::by_WordId); erased != store::Ok) {
      ReportDatError(mas, OpDelete, erased);  // the step goes on
      saved = false;
    }
    progress(progressDone_ + std::max<int64_t>(before - mas.records(), 0));
  }
  if (!FlushDat(mas, OpDelete)) {
    cleanUpError_ = true;
    saved = false;
  }
  if (!saved) movedWords_.erase(word);
  if (wordIndex_ < movedList_.size()) return;
  mas.unlock();
  progressTotal_ = static_cast<int64_t>(movedList_.size());
  progressDone_ = 0;
  caption_ = "Word delete cleanup process";
  status_ = "Purging deleted index words";
  WordList().lock(5);
  wordIndex_ = 0;
  step_ = 5;
}

// The entries a moved word still has in MasIdx (a delete of them failed).
int32_t IndexRun::entriesLeft(int32_t wordId) {
  auto& mas = MasIdx();
  const auto id = static_cast<uint32_t>(wordId);
  mas.clear();
  mas.rec().WORDID = id;
  mas.setFrom(MAS::by_WordId);
  int32_t left = 0;
  while (mas.next() == store::Ok && mas.rec().WORDID == id) ++left;
  return left;
}

// A moved word whose entries could not all be deleted stays in WordList
// with the count of what is left, and is marked in WordPurge (unless its
// mark is still there) so that the next clean-up takes the rest.
void IndexRun::keepWord(int32_t left) {
  auto& words = WordList();
  cleanUpError_ = true;
  if (words.rec().WORDCOUNT != left) {
    words.rec().WORDCOUNT = left;
    // ReportMode: UppDat has reported a failure; the step goes on.
    (void)UppDat(words, OpPut, ReportMode);
  }
  auto& purge = WordPurge();
  if (!purge.isOpen()) OP_CLOSE(OpenExclusive, {FileNo::WordPurge});
  purge.set();
  while (purge.next() == store::Ok)
    if (purge.rec().SYSID == WordMarkSysId && purge.rec().WORDID == words.rec().WORDID) return;
  purge.clear();
  purge.rec().SYSID = WordMarkSysId;
  purge.rec().WORDID = words.rec().WORDID;
  // ReportMode: UppDat has reported a failure; the step goes on.
  (void)UppDat(purge, OpAppend, ReportMode);
}

// Step 5: the moved words leave WordList, about 1000 a tick; a word keeps
// its record while any of its entries remain.
void IndexRun::stepRemoveWords() {
  auto& words = WordList();
  words.stream();
  int handled = 0;
  while (wordIndex_ < movedList_.size() && handled <= 1000) {
    progress(progressDone_ + 1);
    words.clear();
    words.rec().WORDID = movedList_[wordIndex_++];
    ++handled;
    if (words.get(WOR::by_WordId) != store::Ok) continue;
    if (!movedWords_.count(words.rec().WORDID))
      keepWord(words.rec().WORDCOUNT);  // its delete was not saved: every entry is stored
    else if (const int32_t left = entriesLeft(words.rec().WORDID))
      keepWord(left);
    else
      // ReportMode: UppDat has reported a failure; the step goes on.
      (void)UppDat(words, OpDelete, ReportMode);
  }
  if (!FlushDat(words, OpDelete)) cleanUpError_ = true;
  if (WordPurge().isOpen() && !FlushDat(WordPurge(), OpAppend)) cleanUpError_ = true;
  if (wordIndex_ < movedList_.size()) return;
  // The marks of the clean-up's words (see stepIntake) go once every word
  // has left; after an error they stay for the next run (those of words
  // that went are dropped there).
  if (!resume_ && !cleanUpError_) OP_CLOSE(DeleteFromDisk, {FileNo::WordPurge});
  movedWords_.clear();
  movedList_.clear();
  caption_.clear();
  breakEnabled_ = true;
  words.unlock();
  if (resume_) {
    done_ = savedDone_;
    total_ = savedTotal_;
    resume_ = false;
    step_ = 9;
    takeCheckpoint();
    return;
  }
  if (words.buildKey(WOR::by_WordCount) != store::Ok) {
    state_.needsUpdate = 1;
    markCountKeyStale();
  }
  step_ = 8;
  if (mode_ == CleanUpOnly) postClose();
}

// A failed append or key build: the run goes on as a full indexing from
// empty index files.
void IndexRun::cleanUpFailed() {
  MasIdx().unlock();
  WordPurge().unlock();
  resetIndexFiles();
  movedWords_.clear();
  movedList_.clear();
  resume_ = false;
  mode_ = Full;
  step_ = 8;
  breakEnabled_ = true;
}

// WordList, MasIdx and WordPurge deleted and opened again, empty; nothing
// collected before refers to them any more.
void IndexRun::resetIndexFiles() {
  OP_CLOSE(DeleteFromDisk, {FileNo::WordList, FileNo::MasIdx, FileNo::WordPurge});
  // As above: WordPurge is gone whatever the marker says.
  std::string why;
  (void)WriteRunPhase(RunPhase::Indexing, why);
  OP_CLOSE(OpenExclusive, {FileNo::WordList, FileNo::MasIdx, FileNo::WordPurge});
  wordCache_.clear();
  pending_.clear();
  flushWords_.clear();
  flushEntries_.clear();
  lookUpWords_ = false;
  lastWordId_ = 0;
  checkpointPosition_ = 0;
  checkpointCount_ = indexedCount_ = 0;
  state_.position = 0;
  state_.indexedCount = 0;
}

}  // namespace vm

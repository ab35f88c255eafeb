#pragma once
// The word indexer: builds and extends the word index of the current
// database (WordList, MasIdx) from the texts in MsgText, one timer tick at a
// time, and takes removed and too frequent words out of it.
//
// States (IndexStep) and what moves between them:
//   opening (open)      -> 1 when WordPurge holds marks, else 8
//   1 mark intake       -> 8 (nothing to remove, or full mode)
//                       -> 2 (rebuild: over 75% of entries go) or 4 (in place)
//   2 rebuild pass      -> 3 at the end of MasIdx (survivors copied to WordPurge)
//   3 copy back         -> 5 after the key build
//   4 delete in place   -> 5 after the last moved word
//   5 word removal      -> 9 when a clean-up interrupted indexing, else 8;
//                          mode 2 ends the run here
//   8 prepare           -> 9
//   9 index (Speed messages per tick); inside it the flush states
//      FlushState 1 append entries -> 2 write words -> 0; a flush with moved
//      words leads to 2 or 4 (resume flag set) and back to 9
//   end (finish): final flush, checkpoint to the caller, WOR:by_WordCount
//      rebuilt, files closed.
// Step functions: stepIntake, stepRebuild, stepCopyBack, stepDeleteInPlace,
// stepRemoveWords (index_cleanup.cpp); stepPrepare, stepIndex (index_run.cpp);
// flushTick (index_flush.cpp).
//
// A marker beside the index (index_journal.h) records a run in progress; a
// run that finds one left behind rebuilds the index in full.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/wordindex/word_cache.h"
#include "lib/wordindex/word_cutter.h"

namespace vm {

class TitleWalk;

// The index state of a database, as kept in its Forums record.
struct IndexState {
  uint32_t position = 0;      // FOR:LASTMSGID: MsgText position of the checkpoint; 0 none
  uint32_t indexedCount = 0;  // FOR:RECSLASTTIME
  int32_t needsUpdate = 0;    // FOR:WORDLISTINDEXNEEDSUPDATE
};

// A position field is blank when 0 or four blanks.
inline bool positionBlank(uint32_t p) { return p == 0 || p == 0x20202020u; }

class IndexRun {
 public:
  enum Mode { Partial = 0, Full = 1, CleanUpOnly = 2 };

  IndexRun(int mode, int speed, IndexState& state, int databaseType);
  ~IndexRun();

  // The opening; false when the run ends at once (full indexing declined).
  bool open();
  // One timer tick; false once the run has posted its close event.
  bool tick();
  // The Break button: ends the run when no flush or clean-up is running.
  void pressBreak();
  // The end of the run; 1 when no flush error occurred, every moved word
  // left the index and the count key was rebuilt, else 2.
  int finish();

  // What the progress window shows.
  std::string title() const;
  int32_t percent() const {
    return total_ > 0 ? static_cast<int32_t>(int64_t{done_} * 100 / total_) : 0;
  }
  int step() const { return step_; }
  int flushState() const { return flushState_; }
  const std::string& status() const { return status_; }
  const std::string& caption() const { return caption_; }
  int32_t done() const { return done_; }
  int32_t total() const { return total_; }
  bool breakEnabled() const { return breakEnabled_; }
  bool repairing() const { return repairing_; }

 private:
  // index_run.cpp
  bool openIndexFiles();
  void runStep();
  void stepPrepare();
  void stepIndex();
  void readAhead();
  WordCutter::Job* nextMessage();
  void indexMessage(const WordCutter::Job& job);
  WordCache::Ref indexWord(std::string_view word, uint64_t hash, uint32_t message);
  void repeatWord(std::string_view word, WordCache::Ref r, uint32_t message);
  bool lookUpWord(std::string_view word, WordCache::Word& into, uint32_t message);
  bool tooFrequent(int32_t count) const;
  void moveToStopList(std::string_view word, int32_t id, int32_t count);
  WordCache::Ref stopWord(std::string_view word);
  void takeCheckpoint();
  void closeRunFiles();
  void postClose() { closing_ = true; }
  bool box(const std::string& text, const std::string& title, int icon);

  // index_flush.cpp
  void startFlush();
  void orderFlushWords();
  void flushTick(bool untilDone);
  bool appendEntries(bool untilDone);
  bool writeWords(bool untilDone);
  void afterFlush();
  bool undoEntries();
  bool undoFailed(const std::string& file);
  bool undoWords();
  void flushFailed();

  // index_cleanup.cpp
  void stepIntake();
  void chooseMethod(int64_t removed, bool fromIndexing);
  void startRebuild(int64_t removed);
  void startDeleteInPlace(int64_t progressTotal);
  void stepRebuild();
  void stepCopyBack();
  void stepDeleteInPlace();
  void stepRemoveWords();
  int32_t entriesLeft(int32_t wordId);
  void keepWord(int32_t left);
  void cleanUpFailed();
  void resetIndexFiles();
  void progress(int64_t doneNow);

  int mode_;
  int speed_;
  IndexState& state_;
  int databaseType_;
  int step_ = 8;
  int flushState_ = 0;
  bool flushError_ = false;
  bool indexCorrupt_ = false;   // an undo failed: the index is built again
  bool countsWritten_ = false;  // a failed flush had written word counts
  bool cleanUpError_ = false;   // a moved word kept: its entries could not all go
  size_t nextEntry_ = 0;
  size_t nextWord_ = 0;
  bool appendBulk_ = true;
  int32_t lastWordId_ = 0;
  bool lookUpWords_ = false;
  bool checkIndexed_ = true;  // messages are looked up in MasIdx before indexing
  int32_t indexedCount_ = 0;
  uint32_t checkpointPosition_ = 0;
  int32_t checkpointCount_ = 0;
  int32_t done_ = 0;
  int32_t total_ = 0;
  bool resume_ = false;
  int32_t movedCount_ = 0;
  std::string status_;
  std::string caption_;
  bool breakEnabled_ = true;
  bool closing_ = false;
  bool opened_ = false;
  bool repairing_ = false;
  uint32_t currentMessage_ = 0;
  int64_t currentPosition_ = 0;
  bool atEnd_ = false;

  // Every word met in the run, and the stop words; the changed ones are
  // written at each flush.
  WordCache wordCache_;
  std::vector<WordCache::Ref> flushWords_;  // the changed words being written (orderFlushWords)
  std::vector<uint32_t> flushRecords_;      // their WordList records as known then (0: none)
  // (message << 32) | word entries since the last flush, each once: a word
  // is counted once per message (its lastMessage).
  std::vector<uint64_t> pending_;
  std::vector<uint64_t> flushEntries_;
  uint32_t messageSerial_ = 0;  // the messages indexed in this run
  // The messages read ahead of the one being indexed, cut into words on
  // worker threads; textEnd_ once MsgText has no further message.
  std::unique_ptr<WordCutter> cutter_;
  bool textEnd_ = false;
  std::unique_ptr<TitleWalk> titles_;        // the read messages' titles
  std::vector<WordCache::Ref> messageRefs_;  // the current message's words
  std::set<int32_t> movedWords_;
  std::vector<int32_t> movedList_;  // movedWords_ in order, for the steps

  // clean-up
  int64_t removedTotal_ = 0;
  uint32_t lastCleanWord_ = 0;
  bool wordRemoved_ = false;
  size_t wordIndex_ = 0;
  int64_t progressTotal_ = 0;
  int64_t progressDone_ = 0;
  int32_t savedDone_ = 0;
  int32_t savedTotal_ = 0;
  bool sequenceStarted_ = false;
};

// INDEXFILE1: runs a whole indexing run without a window (the caller's
// ticks are run back to back). Position, needs-update and indexed count are
// the database's Forums fields, written back by the caller.
int INDEXFILE1(int mode, int32_t speed, uint32_t& position, int32_t databaseId, int databaseType,
               int32_t& needsUpdate, uint32_t& indexedCount);

}  // namespace vm

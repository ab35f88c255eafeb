#pragma once
// What both purge windows share beyond the run frame: deleting one message
// or mail with its text and its word-index entries, and the clean-up steps
// that repair what pointed at deleted messages (key-word and topic links and
// counts, the word index and its counts, the alias links of merged persons).
// Each window runs these steps under its own step numbers and prepares the
// step that follows each of them (handOver).
//
// Crash safety. A message is deleted in the step's transaction together with
// its text and its MasIdx entries (one commit over all their files), so that
// a kill never leaves half a message and never leaves index entries of a
// deleted message behind. Before the first deletion of a run the durable
// "counts dirty" marker is set (lib/files/word_counts_marker.h): the words'
// counts are lowered only after the deletions that remove their entries have
// committed (word-count step), and the marker is cleared after the word-list
// rebuild. A purge that finds the marker set, or that finds entries whose
// message no longer exists (left by older runs), sets the counts from MasIdx.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "app/upkeep/upkeep_frame.h"
#include "app/upkeep/upkeep_marker.h"
#include "lib/files/word_counts_marker.h"
#include "platform/store/record_file.h"

namespace vm::upkeep {

// Status texts of the clean-up steps.
inline constexpr const char* StatusSearchOrphans = "Removing orphaned search indexes";
inline constexpr const char* StatusCodeCounts = "Updating key word index counts";
inline constexpr const char* StatusWordPurge = "Purging orphaned word indexes";
inline constexpr const char* StatusWordCounts = "Updating index counts per indexed word";
inline constexpr const char* StatusFlushing = "Flushing buffers";
inline constexpr const char* StatusRebuilding = "Rebuilding word list";
inline constexpr const char* StatusAliasOrphans = "Removing orphan duplicates";

class PurgeFrame : public UpkeepFrame {
 public:
  // The step numbers of the shared operations in the window's chain.
  struct CleanUpSteps {
    int searchOrphans, codeCounts, wordPurge, wordCounts, rebuild, aliasOrphans;
  };

  int32_t deleted() const { return deleted_; }
  // Words whose index entries this run removed, and how many of each.
  const std::map<int32_t, int32_t>& wordCounts() const { return wordCounts_; }

 protected:
  PurgeFrame(FrameValues values, UpkeepView& view, CleanUpSteps steps, store::RecordFile& header,
             int headerIdKey);

  // Counts the records marked for deletion along the file's status key for
  // the progress bar, then sets the file back before the first of them.
  template <class File>
  void countMarkedAndRewind(File& file, int statusKey) {
    int32_t marked = 0;
    file.clear();
    file.rec().DUMMY = 2;
    file.setFrom(statusKey);
    while (file.next() == 0 && file.rec().DUMMY == 2) ++marked;
    newProgress(marked);
    file.clear();
    file.rec().DUMMY = 2;
    file.setFrom(statusKey);
  }

  // Deletes the message or mail whose header was read last from the header
  // file: its text (when there is one), its word-index entries and the
  // header, in the open transaction. Returns what it cost (2 with a text,
  // 1 without), or -1 after a failure that ended the run.
  int deleteMessage(uint32_t number);
  // True when the header of the number exists (read into the header's
  // buffer: not while the header file is being scanned).
  virtual bool messageExists(uint32_t number) = 0;
  // The numbers of every existing message, in any order; false when the
  // window cannot list them (the orphan sweep then asks messageExists for
  // each message of the index).
  virtual bool listNumbers(std::vector<uint32_t>& numbers) { return false; }

  // At opening: whether the database's clean-up marker is set (a Count then
  // runs the clean-up steps before its counts).
  void notePending() { pendingAtOpen_ = UpkeepPending(); }
  bool pendingAtOpen() const { return pendingAtOpen_; }
  // At the end of the chain, after its last commit: the marker this run set,
  // or found, goes (the chain has repaired everything).
  void finishPending() { (void)pending_.clear(pendingAtOpen_); }

  // True when some message or mail names the person by id, whatever its
  // sort fields say (the recount walks the sort-name keys). One scan of
  // the header file per step, made at the first question; the step that
  // asks deletes no message.
  bool referredById(uint32_t person);
  void forgetReferences() {
    referenced_.clear();
    referencedRead_ = false;
  }

  // The alias links of a person about to be deleted, deleted in the open
  // transaction (which must cover PLINK); the cost, or -1 after a failure.
  int deleteAliases(uint32_t person);

  // The shared steps; each ends by calling handOver(its step).
  void stepSearchOrphans();
  void stepCodeCounts();
  void stepWordPurge();
  void stepWordCounts();
  void stepRebuild();
  void stepAliasOrphans();
  // Positions the scan of the step that follows `from` and sets Step.
  virtual void handOver(int from) = 0;

  // Positions the scans of the shared steps (called by handOver).
  void beginSearchOrphans();
  void beginCodeCounts();
  void beginAliasOrphans();
  void beginWordCounts();

  void freeQueues() override;

  const CleanUpSteps steps_;
  store::RecordFile& header_;
  const int headerIdKey_;
  int32_t deleted_ = 0;

 private:
  bool removeIndexEntries(uint32_t number);
  bool markCountsDirty();
  bool sweepOrphanEntries();
  bool findOrphansByNumbers(std::vector<uint32_t>& orphans);
  void findOrphansBySeeking(std::vector<uint32_t>& orphans);

  PendingMark pending_;
  std::set<uint32_t> referenced_;
  bool referencedRead_ = false;
  bool pendingAtOpen_ = false;
  std::map<int32_t, int32_t> wordCounts_;
  std::map<int32_t, int32_t>::const_iterator wordAt_;  // the word-count step's next word
  WordRecount recount_;
  bool markerSet_ = false;
  bool recountAll_ = false;
  uint32_t lastSearchNumber_ = 0;
  bool lastSearchMissing_ = false;
};

}  // namespace vm::upkeep

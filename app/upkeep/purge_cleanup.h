#pragma once
// The purge and count chain that both purge windows run on the upkeep
// frame: opening (files, database row, texts, counters), deleting one
// message or mail with its text and its word-index entries, the clean-up
// steps that repair what pointed at deleted messages (key-word and topic
// links and counts, the word index and its counts, the alias links of
// merged persons) and the person and database counts. What differs per
// kind of database is its PurgeKind; each window lists its chain (its own
// steps and the shared ones under its step numbers, and what begins the
// step that follows each of them).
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
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/upkeep/upkeep_frame.h"
#include "app/upkeep/upkeep_marker.h"
#include "lib/files/word_counts_marker.h"
#include "platform/core/text.h"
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

// Texts of the window shared by the purges of every kind of database.
inline constexpr const char* StatusDeleting = "Deleting obsolete messages";
inline constexpr const char* StatusPersonCounts = "Updating message counts per person";

// What the headers say of the persons: how many were sent and received
// under each sort name and id (the sort name compared as the keys compare
// it, without its trailing blanks), and the ids that a header names.
struct PersonTally {
  std::unordered_map<std::string, uint32_t> sent, received;
  std::unordered_set<uint32_t> named;
  // Whether `named` holds the mail partners' ids as well as the senders'
  // and receivers' (read only when a person without mail needs them).
  bool partnersNamed = false;

  static std::string key(std::string_view alpha, uint32_t id) {
    std::string k(clip(alpha));
    k.append(reinterpret_cast<const char*>(&id), sizeof id);
    return k;
  }
  template <class Record>
  void add(const Record& r) {
    ++sent[key(fieldView(r.FROMALPHA), r.FROMID)];
    ++received[key(fieldView(r.TOALPHA), r.TOID)];
    named.insert(r.FROMID);
    named.insert(r.TOID);
    if constexpr (requires { r.PAIRID; }) named.insert(r.PAIRID);
  }
  // Every header of the file. The counts come grouped by the driver along
  // the keys by sort name and id of the sender and the receiver, each
  // group once, rather than from a read of every header; a file that
  // cannot answer so is read header by header (partners named too).
  template <class File>
  void addAll(File& file, int fromKey, int toKey) {
    using Record = std::remove_reference_t<decltype(file.rec())>;
    partnersNamed = !requires(Record r) { r.PAIRID; };
    if (countGroups<Record>(file, fromKey,
                            [&](const Record& r, uint32_t n) {
                              sent[key(fieldView(r.FROMALPHA), r.FROMID)] += n;
                              named.insert(r.FROMID);
                            }) &&
        countGroups<Record>(file, toKey, [&](const Record& r, uint32_t n) {
          received[key(fieldView(r.TOALPHA), r.TOID)] += n;
          named.insert(r.TOID);
        }))
      return;
    *this = PersonTally{};
    file.set();
    while (file.next() == 0) add(file.rec());
    partnersNamed = true;
  }
  // The partners' ids into `named`, grouped along the partner key.
  template <class File>
  void addPartners(File& file, int pairKey) {
    using Record = std::remove_reference_t<decltype(file.rec())>;
    if (partnersNamed) return;
    partnersNamed = true;
    auto name = [&](const Record& r, uint32_t = 0) {
      if constexpr (requires { r.PAIRID; }) named.insert(r.PAIRID);
    };
    if (countGroups<Record>(file, pairKey, name)) return;
    file.set();
    while (file.next() == 0) name(file.rec());
  }

 private:
  // Each value of the key's first two components (sort name and id) with
  // its number of headers; false when the file cannot count so.
  template <class Record, class File, class Count>
  static bool countGroups(File& file, int key, Count count) {
    return file.countGroups(key, 2, [&](const uint8_t* r, int64_t n) {
      count(*reinterpret_cast<const Record*>(r), static_cast<uint32_t>(n));
    }) == 0;
  }
};

// The step numbers of the shared operations in a window's chain.
struct CleanUpSteps {
  int searchOrphans, codeCounts, wordPurge, wordCounts, rebuild, aliasOrphans;
  int persons, end;  // the person counts, the chain's last step
};

// What differs between the kinds of database that the purge chain serves
// (mail; forum and newsgroup messages), declared once per kind.
struct PurgeKind {
  FrameValues values;
  std::vector<int> files;  // the record files the window opens
  // How many of them (the first) a count opens when no clean-up is pending:
  // the word list and the word index, which only the clean-up reads, last.
  size_t countFiles;
  CleanUpSteps steps;
  // The header file, its key by number, and the number and status of the
  // header in its buffer.
  store::RecordFile& (*header)();
  int headerIdKey;
  uint32_t& (*number)();
  uint8_t (*status)();
  // Every header of the file into the tally (PersonTally::addAll), and
  // the partners' ids (PersonTally::addPartners; nothing where the headers
  // name no partner).
  void (*tally)(PersonTally&);
  void (*partners)(PersonTally&);
  // False: an unreadable database row counts as a database not marked for
  // deletion; true: it ends the window at opening.
  bool needsDatabaseRow;
  const char* purgeTitle;  // the title line of a purge
  WindowTexts countTexts;
};

class PurgeFrame : public UpkeepFrame {
 public:
  int32_t deleted() const { return deleted_; }
  int32_t inDatabase() const { return inDatabase_; }
  // Words whose index entries this run removed, and how many of each.
  const std::map<int32_t, int32_t>& wordCounts() const { return wordCounts_; }

 protected:
  PurgeFrame(const PurgeKind& kind, UpkeepView& view);

  // One step of the window's chain: its number, its routine, and what
  // begins the step that follows it when it ends by handing over.
  using Routine = void (PurgeFrame::*)();
  struct ChainStep {
    int step;
    Routine run;
    Routine next = nullptr;
  };
  template <class Kind>
  static Routine own(void (Kind::*routine)()) {
    return static_cast<Routine>(routine);
  }
  // The window's chain, in no particular order.
  virtual const std::vector<ChainStep>& chain() const = 0;

  bool openFiles() override;
  void closeFiles() override;
  // The database row, the texts and counters of the request; the window
  // prepares the rest in openedForPurge or openedForCount.
  bool fillCounters() override;
  virtual void openedForPurge() {}
  virtual void openedForCount() {}
  // At opening, after the database row was read into Forums' buffer (when
  // it could be read).
  virtual void opening() {}
  void runStep(int step) override;
  int databaseStatus() const override { return dbStatus_; }
  void showCounters() { view().showCounters(inDatabase_, deleted_, inDatabase_ - deleted_); }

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
  virtual bool messageExists(uint32_t number);
  // The numbers of every existing message, in any order; false when they
  // cannot be listed (the orphan sweep then asks messageExists for each
  // message of the index).
  bool listNumbers(std::vector<uint32_t>& numbers);

  // At opening: whether the database's clean-up marker is set (a Count then
  // runs the clean-up steps before its counts).
  void notePending() { pendingAtOpen_ = UpkeepPending(); }
  bool pendingAtOpen() const { return pendingAtOpen_; }
  // At the end of the chain, after its last commit: the marker this run set,
  // or found, goes (the chain has repaired everything).
  void finishPending() { (void)pending_.clear(pendingAtOpen_); }

  // The headers' tally of the persons, made by one scan of the header file
  // at the first question of a step that deletes no message (the person
  // counts); forgotten when that step begins.
  const PersonTally& tally();
  void forgetReferences() {
    tally_ = PersonTally{};
    tallied_ = false;
  }
  // True when some message or mail names the person by id, whatever its
  // sort fields say (the count walks the sort names).
  bool referredById(uint32_t person);
  // The sent and received headers of the person in Person's buffer, under
  // its sort name (the first 10 characters of its last name) and its id.
  std::pair<uint32_t, uint32_t> personCounts();

  // The alias links of a person about to be deleted, deleted in the open
  // transaction (which must cover PLINK); the cost, or -1 after a failure.
  int deleteAliases(uint32_t person);

  // The deleting steps: set up after the marked records are counted; the
  // headers marked for deletion, along the status key (then handOver); the
  // headers of one group (a partner's mail, a thread), read by nextInGroup,
  // not marked keep (kept says whether one was), with their cost.
  void beginDeleting();
  void stepMarked();
  int deleteUnkept(const std::function<bool()>& nextInGroup, bool& kept);

  // A step that visits each record of files[0] from where its scan stands,
  // in a transaction over the files, and hands over at its end.
  void scanStep(int step, const std::vector<store::RecordFile*>& files,
                const std::function<int()>& visit);
  // Positions a file's scan (along the key, or in file order), with a
  // progress bar over its records and a status, and sets the step.
  void beginScan(store::RecordFile& file, const char* status, int step, int key = -1);

  // Deletes the rows of the file, read along the message number, whose
  // message no longer exists (one look-up per message); true at the end of
  // the scan.
  bool sweepRowsOfGone(store::RecordFile& file, const std::function<uint32_t()>& number);

  // The shared steps; each ends by calling handOver(its step).
  void stepSearchOrphans();
  void stepCodeCounts();
  void stepWordPurge();
  void stepWordCounts();
  void stepRebuild();
  void stepAliasOrphans();
  // A person who neither sent nor received is deleted with its alias links
  // (the alias step ran before this one), unless mayDeletePerson says no.
  void stepPersons();
  virtual int personResult() = 0;  // CFromToMail or CFromToMsg of the person read
  virtual bool mayDeletePerson(uint32_t person) const { return true; }
  // The database's count, then the clean-up marker goes; the end step next.
  void finishCounts();
  void stepEnd();
  // Positions the scan of the step that follows `from` and sets Step (the
  // chain's next routine of `from`).
  void handOver(int from);

  // Positions the scans of the shared steps (called by handOver).
  void beginSearchOrphans();
  void beginCodeCounts();
  void beginAliasOrphans();
  void beginWordCounts();
  void beginWordPurge() { setStep(steps_.wordPurge); }
  void beginPersons(const char* status);
  void beginPersonCounts() { beginPersons(StatusPersonCounts); }

  void freeQueues() override;

  const PurgeKind& kind_;
  const CleanUpSteps& steps_;
  store::RecordFile& header_;
  const int headerIdKey_;
  int32_t deleted_ = 0;
  int32_t inDatabase_ = 0;
  int dbStatus_ = 0;

 private:
  bool removeIndexEntries(uint32_t number);
  bool markCountsDirty();
  bool sweepOrphanEntries();
  bool findOrphansByNumbers(std::vector<uint32_t>& orphans);
  void findOrphansBySeeking(std::vector<uint32_t>& orphans);

  PendingMark pending_;
  PersonTally tally_;
  bool tallied_ = false;
  std::vector<int> opened_;  // the files this run opened
  bool pendingAtOpen_ = false;
  std::map<int32_t, int32_t> wordCounts_;
  std::map<int32_t, int32_t>::const_iterator wordAt_;  // the word-count step's next word
  // Where each of those words stands in the word list (0: not there), found
  // at the word-count step's first tick.
  std::unordered_map<int32_t, store::Position> wordPlaces_;
  bool wordsPlaced_ = false;
  // The database's row said at opening that the word list's count key is
  // out of date.
  bool countKeyStale_ = false;
  WordRecount recount_;
  bool markerSet_ = false;
  bool recountAll_ = false;
};

}  // namespace vm::upkeep

#pragma once
// PURGEMESS: purging and counting the messages of a forum or newsgroup
// database on the upkeep run frame.
//
// Purge chain: (99 aged threads marked, only with the aging option) ->
// 0 count the threads marked -> 1 threads marked for deletion -> 2 messages
// marked for deletion -> 21 list the sections to empty -> 22 next section
// <-> 23 empty one section -> 3 search-index orphans -> 4 key-word counts ->
// 25 word-index purge -> (24 word counts -> 26 word-list rebuild, when
// index entries were removed) -> 8 alias orphans -> 10 receivers of replies
// (newsgroups only) -> 5 person counts -> 6 thread counts -> 7 section
// counts and the database count -> 9 end.
// Count chain: (10 for a newsgroup) -> 5 -> 6 -> 7 -> 9.
//
// A message marked keep is never deleted and keeps its thread; a section
// marked keep is never emptied. A marked message whose text is missing is
// deleted with its index entries like any other.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/upkeep/purge_cleanup.h"

namespace vm::upkeep {

// Status texts of the window's own steps.
inline constexpr const char* StatusAging = "Marking aged threads for deletion";
inline constexpr const char* StatusDeletingMessages = StatusDeleting;
inline constexpr const char* StatusReceivers = "Updating message receiver information";
inline constexpr const char* StatusPersons = StatusPersonCounts;
inline constexpr const char* StatusThreads = "Updating message counts per thread";
inline constexpr const char* StatusSections = "Updating message counts per section";

// What the window shows of the aging option (the check box and the weeks
// field, controls 11 to 14).
class AgingView {
 public:
  virtual ~AgingView() = default;
  virtual void hideAging() {}
  // The weeks field: its value, and whether it is enabled (with the
  // remembered background) or disabled (read-only background).
  virtual void showWeeks(int weeks, bool enabled) {}
};

class ForumPurge : public PurgeFrame {
 public:
  ForumPurge(UpkeepView& view, AgingView& aging);

  // The aging option: ticking it with 0 weeks shows 999; clearing it sets 0.
  void setAging(bool ticked);
  // The weeks typed into the field (0 to 999).
  void setWeeks(int weeks);
  bool aging() const { return aging_; }
  int weeks() const { return weeks_; }

 protected:
  const std::vector<ChainStep>& chain() const override;
  void opening() override;
  void openedForPurge() override;
  void openedForCount() override;
  void prepareFirstStep() override;
  int personResult() override;
  void freeQueues() override;

 private:
  void stepAging();
  void stepCountMarkedThreads();
  void stepMarkedThreads();
  void beginSectionList() { setStep(21); }
  void stepListSections();
  void stepNextSection();
  void stepEmptySection();
  void stepReceivers();
  void beginThreads();
  void stepThreads();
  void beginSections();
  void stepSections();
  void finishSections();

  // Deletes the messages of the thread just read that are not marked keep,
  // and the thread when none is; the cost, or -1 after a failure.
  int purgeThread();
  // The messages of the thread, from the counts of every thread made by
  // one grouped read along MSG:Threadkey at the thread step's first thread
  // (a file that cannot count so has each thread's messages walked).
  uint32_t threadCount(const std::string& alpha, uint32_t number);
  // After the alias step: the receivers of a newsgroup, or the persons.
  void beginRecount();
  bool newsgroup() const;

  AgingView& aging_view_;
  bool aging_ = false;
  int weeks_ = 0;
  // The sections to empty (id, status) in Sections file order, and the one
  // being emptied.
  std::vector<std::pair<uint32_t, uint8_t>> purgeSections_;
  size_t sectionAt_ = 0;
  // The messages of each thread by its name (clipped) and number.
  std::map<std::pair<std::string, uint32_t>, uint32_t> threadCounts_;
  bool threadsCounted_ = false, threadsGrouped_ = false;
};

// The window, started by procedure name.
void PURGEMESS();
// Plugs "PURGEMESS" into the procedure registry.
void registerPurgeMess();

}  // namespace vm::upkeep

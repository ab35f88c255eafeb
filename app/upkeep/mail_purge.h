#pragma once
// PURGEMAIL: purging and counting the mail of a mail database on the
// upkeep run frame.
//
// Purge chain: 98 times to the minute -> 99 duplicate mail marked ->
// 0 count the partners marked -> 1 partners marked for deletion ->
// 2 mail marked for deletion -> 3 carbon-copy rows of missing mail ->
// 7 alias orphans -> 25 word-index purge -> (8 word counts -> 26 word-list
// rebuild, when index entries were removed) -> 9 search-index orphans ->
// 10 key-word counts -> 5 person counts and the database count -> 6 end.
// Count chain: 5 -> 6.
//
// The mailbox owner's person is never deleted, neither as a partner marked
// for deletion nor for lack of mail; a marked mail whose text is missing is
// deleted with its index entries.
#include <cstdint>
#include <string>
#include <vector>

#include "app/upkeep/purge_cleanup.h"

namespace vm::upkeep {

// Texts of the window.
inline constexpr const char* StatusPreparing = "Preparing for mail duplicate elimination";
inline constexpr const char* StatusIdentifying = "Identifying duplicate mail messages";
inline constexpr const char* StatusMarkingDuplicates = "Set delete status on duplicates";
inline constexpr const char* StatusPartnerCounts = "Updating message counts per mailpartner";

// One candidate of the duplicate scan.
struct DupCandidate {
  uint32_t id = 0;
  std::string subject;  // upper case, 50
  int32_t date = 0, time = 0;
  uint32_t sender = 0, receiver = 0;
  uint8_t status = 0;
  std::string text;  // the first 30 characters, blank when missing
};

class MailPurge : public PurgeFrame {
 public:
  explicit MailPurge(UpkeepView& view);

  uint32_t owner() const { return owner_; }

 protected:
  const std::vector<ChainStep>& chain() const override;
  void opening() override;
  void openedForPurge() override;
  void openedForCount() override;
  void prepareFirstStep() override;
  int personResult() override;
  bool mayDeletePerson(uint32_t person) const override { return person != owner_; }

 private:
  void stepTimes();
  void beginDuplicates() { setStep(99); }
  void stepDuplicates();
  void stepCountMarkedPartners();
  void stepPartners();
  void beginCarbonCopies();
  void stepCarbonCopies();

  uint32_t owner_ = 0;
};

// The window, started by procedure name.
void PURGEMAIL();
// Plugs "PURGEMAIL" into the procedure registry.
void registerPurgeMail();

}  // namespace vm::upkeep

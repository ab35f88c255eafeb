#pragma once
// The duplicate merge of persons (DUPMAIL for mail databases, DUPLICATES
// for forum and newsgroup databases) on the upkeep run frame: addresses
// normalised, persons sharing an address found, one survivor chosen per
// address, the others merged into it one transaction each, and every
// person recounted.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/persons/person_refs.h"
#include "app/upkeep/upkeep_frame.h"
#include "app/upkeep/upkeep_marker.h"

namespace vm::persons {

struct DupEntry {
  std::string Address;
  uint32_t PersonId = 0;
  int32_t SentCount = 0;
  int32_t LastSent = 0;
  std::string SortName;
  // No usable name: the last name is blank or the stored placeholder of a
  // missing name (the survivor rules treat both alike).
  bool NameBlank = false;
  uint32_t NewPersonId = 0;
  std::string NewSortName;
};

struct DupCounters {
  int32_t PersonsBefore = 0, PersonsRemoved = 0, PersonsMerged = 0, PersonsLeft = 0;
};

// Steps of the chain.
enum DupStep : int {
  StepNormalise = 50,
  StepIdentify = 2,
  StepCountSent = 11,
  StepChoose = 3,
  StepMerge = 4,
  StepRecount = 1,
  StepEnd = 7,
  StepIdle = 8,
};

// The texts of the window by database kind.
struct DupTexts {
  std::string titleLine, labelBefore, labelRemoved, labelMerged, labelLeft, helpTopic;
  std::string statusIdentify, statusDelete, statusRecount;
};
DupTexts dupTexts(int forumType);

class DuplicateMerge : public upkeep::UpkeepFrame {
 public:
  explicit DuplicateMerge(upkeep::UpkeepView& view);

  const DupCounters& counters() const { return counters_; }
  // Abort: in the writing steps the user is asked first (also in an
  // unattended run). True when the window is to close.
  bool confirmAbort();
  // Shows the four counters (the window's value fields).
  std::function<void(const DupCounters&)> showCounters;

 protected:
  bool openFiles() override;
  void closeFiles() override;
  bool fillCounters() override;
  void prepareFirstStep() override;
  void runStep(int step) override;
  void freeQueues() override;

 private:
  void stepNormalise();
  void stepIdentify();
  void stepCountSent();
  void stepChoose();
  void stepMerge();
  void stepRecount();
  void stepEnd();
  void display();
  std::string keyAddress(const std::string& address) const;
  std::string sortOf(const std::string& lastName) const;

  bool mail_ = false;
  uint32_t ownerId_ = 0;
  DupCounters counters_;
  std::string prevAddress_;
  uint32_t prevPersonId_ = 0;
  std::string prevSortName_;
  bool prevNameBlank_ = false;
  bool inGroup_ = false;
  size_t listPointer_ = 0;
  std::vector<DupEntry> suspects_, survivors_, merges_;
  // The references of the persons to merge, found by id when the merging
  // step begins.
  ReferenceMap byId_;
  bool byIdRead_ = false;
  // Set before the first merge commits, cleared once every person is
  // recounted.
  upkeep::PendingMark pending_;
  DupTexts texts_;
};

}  // namespace vm::persons

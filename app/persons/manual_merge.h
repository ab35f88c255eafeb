#pragma once
// The manual merge of persons (PMERGE): the persons dropped from the person
// list, one marked Keep, the others merged into it one transaction each,
// the kept person recounted.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vm::persons {

inline constexpr const char* kOwnerRefused =
    "You are not allowed to change the MailBox owner default address!";

struct MergeEntry {
  std::string Status;  // "Keep" or "Merge"
  std::string Name;
  std::string Address;
  uint32_t PersonId = 0;
  std::string SortName;
  std::string PersonString;
};

// The name column of the merge list: "last,first", or the one that is set.
std::string mergeName(const std::string& last, const std::string& first);

class ManualMerge {
 public:
  // Reads the person and adds it in person-id order; the first one is kept.
  // Nothing when it does not exist or is listed already.
  void drop(uint32_t personId);
  void keep(size_t row);
  void remove(size_t row);
  // Merges every other entry into the kept one. True when it ran through
  // (the person list is told, the window closes); false when it stopped
  // early or there was nothing to merge (the window stays open, the list
  // unchanged).
  bool merge();

  const std::vector<MergeEntry>& entries() const { return set_; }
  uint32_t keepId() const { return keepId_; }
  bool mergeBusy() const { return mergeBusy_; }
  bool keepEnabled() const { return !set_.empty(); }
  bool removeEnabled() const { return !set_.empty(); }
  bool mergeEnabled() const { return set_.size() >= 2; }

  // The event 1351 to the thread registered as "BrowsePerson".
  std::function<void()> tellPersonList;

 private:
  void markKeep(uint32_t id);
  std::vector<MergeEntry> set_;
  uint32_t keepId_ = 0;
  bool mergeBusy_ = false;
};

}  // namespace vm::persons

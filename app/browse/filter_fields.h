#pragma once
// The filter entries every message browse has, with their saved copies
// and the counts its title shows: the sender and receiver entries (25
// characters, with the chosen person's first name), the key-word and topic
// entries (40), the date locator, and the counts. Each kind's fields
// (views.h, forum_views.h) add its own entries and its total.
#include <cstdint>
#include <string>

namespace vm {

struct BrowseFilterFields {
  int32_t dateLocator = 0;
  std::string senderEntry, senderSaved, senderFirst;
  std::string receiverEntry, receiverSaved, receiverFirst;
  std::string keyWordEntry, keyWordSaved;
  std::string topicEntry, topicSaved;
  uint32_t spareCount = 0;
  uint32_t viewCount = 0;
  uint32_t senderCount = 0;
  uint32_t receiverCount = 0;
  uint32_t keyWordCount = 0;
  uint32_t topicCount = 0;
  uint32_t searchTotal = 0;  // records in Search, kept by the search fill
  bool operator==(const BrowseFilterFields&) const = default;
};

// Type-ahead drops the sender's (or receiver's) entry and count.
inline void dropPersonEntry(BrowseFilterFields& fields, bool receiver) {
  (receiver ? fields.receiverEntry : fields.senderEntry).clear();
  (receiver ? fields.receiverSaved : fields.senderSaved).clear();
  (receiver ? fields.receiverFirst : fields.senderFirst).clear();
  (receiver ? fields.receiverCount : fields.senderCount) = 0;
}

}  // namespace vm

#pragma once
// Moving one staged message (the NewHR record in the buffer) into the record
// files of the current database, with its persons, thread, text and
// bookkeeping, after the duplicate test of its kind. Runs inside the import
// run's transaction.
#include <cstdint>

namespace vm {

enum StoreResult : uint8_t { StoreStored = 0, StoreDuplicate = 1, StoreFailed = 2 };

// What a stored message hands back to the run's counts.
struct StoredIds {
  uint8_t isNew = 0;        // forum and newsgroup: 1 added, 0 changed
  uint32_t senderId = 0;
  uint32_t receiverId = 0;
  uint32_t threadId = 0;
};

// kind: 1 forum, 2 mail, 3 newsgroup; sectionId 0 for mail. Result 0 stored,
// 1 skipped as a duplicate, 2 failed (the transaction was rolled back).
uint8_t StoreMessage(int kind, uint32_t sectionId, StoredIds& ids, int32_t importTime,
                     int32_t importDate);

// The mail path of StoreMessage (store_mail.cpp).
uint8_t storeMail(StoredIds& ids, int32_t importTime, int32_t importDate);

}  // namespace vm

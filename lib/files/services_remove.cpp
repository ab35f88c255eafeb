// The removal of a database definition: its predefined imports lose the
// database (and go, with their task items, when they import nothing more),
// then its Forums record is deleted. Its directories and files stay.
#include <vector>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/files/services.h"

namespace vm {
namespace {

constexpr int kForums = 2, kBatch = 34, kTaskItem = 35;
constexpr int kLockWait = 5;

// Positions of every record of a file in file order (the walk is finished
// before anything is deleted).
template <class Record>
std::vector<store::Position> allPositions(store::TypedFile<Record>& file) {
  std::vector<store::Position> positions;
  file.set();
  while (file.next() == store::Ok) positions.push_back(file.position());
  return positions;
}

// Deletes every task item of a predefined import.
void deleteTaskItems(uint32_t batchId) {
  auto& items = TaskItem();
  std::vector<store::Position> positions;
  items.rec().BATCHID = batchId;
  items.setFrom(TIM::BATCHKEY);
  while (items.next() == store::Ok && items.rec().BATCHID == batchId)
    positions.push_back(items.position());
  for (store::Position p : positions)
    if (items.getByPosition(p) == store::Ok)
      (void)UppDat(items, OpDelete, ReportMode);  // ReportMode: reported inside
}

// Detaches the database from one predefined import. Imports that never
// named the database stay as they are.
void detachBatch(uint32_t database) {
  BatchRecord& b = Batch().rec();
  bool named = false;
  if (b.DATABASE == database) {
    b.FORUMMSG = 0;
    b.DATABASE = 0;
    named = true;
  }
  if (b.MAILBOX == database) {
    b.MAILMSG = 0;
    b.MAILBOX = 0;
    named = true;
  }
  if (!named) return;
  if (b.MAILMSG == 0 && b.FORUMMSG == 0 && b.NEWSGROUPMSG == 0) {
    deleteTaskItems(b.ID);
    // ReportMode: UppDat has reported a failure; the step goes on.
    (void)UppDat(Batch(), OpDelete, ReportMode);
  } else {
    // ReportMode: UppDat has reported a failure; the step goes on.
    (void)UppDat(Batch(), OpPut, ReportMode);
  }
}

// Every predefined import, under a lock of Batch and TaskItem and with
// the writes streamed.
void detachFromBatches(uint32_t database) {
  auto& batch = Batch();
  batch.lock(kLockWait);
  TaskItem().lock(kLockWait);
  batch.stream();
  TaskItem().stream();
  for (store::Position p : allPositions(batch))
    if (batch.getByPosition(p) == store::Ok) detachBatch(database);
  FlushDat(batch, OpPut);
  FlushDat(TaskItem(), OpPut);
  batch.unlock();
  TaskItem().unlock();
}

}  // namespace

// Removes the current database's definition.
void RemoveDatabase() {
  const uint32_t database = Mem.ForumNumber;
  if (database == 0) return;  // no database is current: nothing may go
  OP_CLOSE(OpenShared, {kForums, kBatch, kTaskItem});
  detachFromBatches(database);
  Forums().rec().ID = database;
  if (HoldRec(Forums(), FOR::ForumKey, true))
    (void)UppDat(Forums(), OpDelete, ReportMode);  // ReportMode: reported inside
  OP_CLOSE(CloseCounted, {kForums, kBatch, kTaskItem});
}

}  // namespace vm

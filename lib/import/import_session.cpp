// Control stays locked from the reservation to the write-back; NewHR from
// the staging reset to its key build. The run's ids come from a block taken
// off the stored counter at once, so NextNr elsewhere never hands them out.
#include "lib/import/import_session.h"

#include <algorithm>
#include <functional>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"
#include "platform/store/errors.h"

namespace vm {

namespace {

constexpr int kLockWait = 5;

// Row 1 of Control into the buffer; false when it cannot be read.
bool readControlRow() {
  auto& c = Control();
  c.clear();
  c.rec().ID = 1;
  return c.get(CTL::IdKey) == 0;
}

// The first id past the run's reserved block. The block is taken from the
// stored counter at once (the counter is advanced past it in the same
// write transaction NextNr uses), so an id of the block is never handed out
// by anyone else, in this process or another one.
uint32_t g_blockEnd = 0;

constexpr uint32_t kIdChunk = 65536;     // head room of every reservation
constexpr uint32_t kIdTop = UINT32_MAX;  // the counter's end: no id is ever drawn there

// The end of a block of `need` ids and head room from `from`, never past the
// counter's end; false when not even `need` ids are left.
bool blockEnd(uint32_t from, uint32_t need, uint32_t& end) {
  if (from > kIdTop || kIdTop - from < need) return false;
  end = from + need + std::min(kIdChunk, kIdTop - from - need);
  return true;
}
constexpr int kCounterAttempts = 4;

// Changes row 1's counter in one write transaction over Control: `change`
// gets the stored value and sets the new one (false: leave it). With
// `report` a failure shows the standard messages; silent otherwise. A
// transaction that lost the race for the file's write lock is tried again.
bool changeCounter(const std::function<bool(uint32_t stored, uint32_t& next)>& change,
                   bool report) {
  auto& c = Control();
  for (int attempt = 0; attempt < kCounterAttempts; ++attempt) {
    store::Transaction t;
    int begun = t.begin({&c}, kLockWait);
    if (begun == store::TransactionFailed || begun == store::Busy) continue;
    if (begun != 0 && begun != store::TransactionActive) {  // a caller's one serves
      if (report) CheckTransaction(t);
      return false;
    }
    if (!readControlRow()) return false;
    uint32_t next = 0;
    if (!change(c.rec().NEXTNUMBER, next)) return false;
    c.rec().NEXTNUMBER = next;
    if (report ? !UppDat(c, OpPut, TransactionMode) : c.put() != 0) return false;
    int committed = t.commit();
    if (committed == 0) return true;
    if (committed == store::TransactionFailed || committed == store::Busy) continue;
    if (report) CheckTransaction(t);
    return false;
  }
  return false;
}

void noControlAccess() {
  if (!unattended())
    message("No access to Control File!\r\nImport will not proceed!\r\n", "Warning!",
            Icon::Exclamation);
}

// Takes the run's first block: the counter starts at the stored value,
// which is advanced past the block at once.
uint8_t reserve(uint32_t& runCounter) {
  OP_CLOSE(OpenShared, {FileNo::Forums, FileNo::Control});
  uint32_t first = 0;
  bool ok = changeCounter(
      [&](uint32_t stored, uint32_t& next) {
        if (stored == 0 || !blockEnd(stored, 1, next)) return false;
        first = stored;
        return true;
      },
      false);
  if (!ok) {
    noControlAccess();
    return 0;
  }
  runCounter = first;
  (void)blockEnd(first, 1, g_blockEnd);  // it held inside the transaction
  Control().lock(kLockWait);
  return 1;
}

// Writes the counter back: the unused rest of the block is given back when
// nobody drew an id past it meanwhile; otherwise the stored counter stays
// (it is never lowered below an id handed out).
bool writeCounter(uint32_t runCounter) {
  Control().unlock();
  return changeCounter(
      [&](uint32_t stored, uint32_t& next) {
        next = stored == g_blockEnd && runCounter <= stored ? runCounter
                                                            : std::max(stored, runCounter);
        return true;
      },
      true);
}

// Builds a staging file's keys; an error other than a duplicate key is
// reported under the title given.
bool buildStagingKeys(store::RecordFile& f, const char* title) {
  int err = f.buildKeys();
  if (err == 0 || err == store::DuplicateKey) return true;
  if (!unattended())
    message(clipped(f.lastErrorText().empty() ? store::errorText(err) : f.lastErrorText()) +
                "\r\n" + "Messages will not be imported!",
            title, Icon::Exclamation);
  return false;
}

uint8_t finish(uint32_t runCounter) {
  uint8_t result = writeCounter(runCounter) ? 1 : 0;
  if (!FlushDat(TempID(), OpAdd)) result = 0;
  if (!FlushDat(NewHR(), OpAdd)) result = 0;
  if (!buildStagingKeys(NewHR(), "NewHR Key Build Error!")) result = 0;
  NewHR().unlock();
  TempID().lock(kLockWait);
  if (!buildStagingKeys(TempID(), "TempID Key Build Error!")) result = 0;
  TempID().unlock();
  return result;
}

// Stores a record count as the current database's message count.
void storeCount(int64_t count) {
  auto& f = Forums();
  f.clear();
  f.rec().ID = Mem.ForumNumber;
  if (!HoldRec(f, FOR::ForumKey, true)) return;
  f.rec().MSGCOUNT = static_cast<uint32_t>(count);
  f.rec().COUNTFLAG = 0;
  // ReportMode: UppDat has reported a failure; the step goes on.
  (void)UppDat(f, OpPut, ReportMode);
}

}  // namespace

bool ReserveRunIds(uint32_t& runCounter, uint32_t need) {
  if (runCounter <= g_blockEnd && g_blockEnd - runCounter >= need) return true;
  bool ok = changeCounter(
      [&](uint32_t stored, uint32_t& next) {
        // Ids past the block that others drew meanwhile are skipped.
        if (stored != g_blockEnd) runCounter = std::max(runCounter, stored);
        return blockEnd(runCounter, need, next);
      },
      false);
  if (!ok) {
    noControlAccess();
    return false;
  }
  (void)blockEnd(runCounter, need, g_blockEnd);  // it held inside the transaction
  return true;
}

uint8_t ImportSession(int action, uint32_t& runCounter) {
  if (action == SessionReserve) return reserve(runCounter);
  if (action == SessionFinish) return finish(runCounter);
  return 1;
}

bool StagingFilesOpen() {
  return NewHR().isOpen() && SaveFile().isOpen() && CCRTemp().isOpen() && TempID().isOpen();
}

void ImportHousekeep(int action) {
  switch (action) {
    case HousekeepReset:
      OP_CLOSE(DeleteFromDisk, {FileNo::NewHR, FileNo::CCRTemp, FileNo::TempID});
      OP_CLOSE(OpenShared, {FileNo::NewHR, FileNo::SaveFile, FileNo::CCRTemp, FileNo::TempID});
      if (!StagingFilesOpen()) break;
      NewHR().lock(kLockWait);
      NewHR().stream();
      CCRTemp().stream();
      TempID().stream();
      break;
    case HousekeepMsgCount:
      storeCount(MsgNmbr().records());
      break;
    case HousekeepMailCount:
      storeCount(Mail().records());
      break;
    default:
      break;
  }
}

}  // namespace vm

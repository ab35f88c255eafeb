// Control stays locked from the reservation to the write-back; NewHR from
// the staging reset to its key build.
#include "lib/import/import_session.h"

#include <algorithm>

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

uint8_t reserve(uint32_t& runCounter) {
  OP_CLOSE(OpenShared, {2, 8});
  if (!readControlRow() || Control().rec().NEXTNUMBER == 0) {
    if (!unattended())
      message("No access to Control File!\r\nImport will not proceed!\r\n", "Warning!",
              Icon::Exclamation);
    return 0;
  }
  runCounter = Control().rec().NEXTNUMBER;
  Control().lock(kLockWait);
  return 1;
}

// Writes the counter back; never lowers what another writer left there.
bool writeCounter(uint32_t runCounter) {
  auto& c = Control();
  c.unlock();
  c.clear();
  c.rec().ID = 1;
  if (!HoldRec(c, CTL::IdKey, true)) return false;
  c.rec().NEXTNUMBER = std::max(c.rec().NEXTNUMBER, runCounter);
  return UppDat(c, OpPut, ReportMode);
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
  TempID().flush();
  NewHR().flush();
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
  UppDat(f, OpPut, ReportMode);
}

}  // namespace

uint8_t ImportSession(int action, uint32_t& runCounter) {
  if (action == SessionReserve) return reserve(runCounter);
  if (action == SessionFinish) return finish(runCounter);
  return 1;
}

void ImportHousekeep(int action) {
  switch (action) {
    case HousekeepReset:
      OP_CLOSE(DeleteFromDisk, {10, 19, 24});
      OP_CLOSE(OpenShared, {10, 18, 19, 24});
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

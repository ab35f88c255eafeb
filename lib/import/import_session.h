#pragma once
// The two services the import run shares with the database merge: reserving
// the system-wide id counter for a run under a lock of Control and writing
// it back with the staging keys built (ImportSession), and resetting the
// staging files and storing a database's message count (ImportHousekeep).
#include <cstdint>

namespace vm {

enum ImportSessionAction : int {
  SessionReserve = 1,  // read the counter, lock Control
  SessionFinish = 2,   // write the counter back, build the staging keys
};

// Result 1 on success, 0 on failure (reported). Reserving takes a block of
// ids off CTL:NEXTNUMBER at once; the write-back gives its unused rest back
// only when nobody drew past the block, never lowers CTL:NEXTNUMBER
// otherwise, and a counter that cannot be written back fails the session.
uint8_t ImportSession(int action, uint32_t& runCounter);

// Makes sure the run's reserved block holds at least `need` ids from
// runCounter on, taking more off the stored counter when it does not; ids
// others drew past the block meanwhile are skipped (runCounter moves on).
// False, reported, when Control cannot be written: the run must stop.
bool ReserveRunIds(uint32_t& runCounter, uint32_t need);

enum ImportHousekeepAction : int {
  HousekeepMsgCount = 23,   // MsgNmbr's record count into the database list
  HousekeepReset = 24,      // fresh staging files, locked and streaming
  HousekeepMailCount = 25,  // Mail's record count into the database list
};

void ImportHousekeep(int action);
// After HousekeepReset: whether every staging file opened (a full disk
// keeps one from being made; the file layer has said so).
bool StagingFilesOpen();

}  // namespace vm

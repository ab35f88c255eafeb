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

// Result 1 on success, 0 on failure (reported). The counter written back
// never lowers CTL:NEXTNUMBER, and a counter that cannot be written back
// fails the session, so that no id of the run's block is handed out again.
uint8_t ImportSession(int action, uint32_t& runCounter);

enum ImportHousekeepAction : int {
  HousekeepMsgCount = 23,   // MsgNmbr's record count into the database list
  HousekeepReset = 24,      // fresh staging files, locked and streaming
  HousekeepMailCount = 25,  // Mail's record count into the database list
};

void ImportHousekeep(int action);

}  // namespace vm

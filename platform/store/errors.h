#pragma once
#include <string>

// Error codes of the record drivers, as the file layer and record access
// read them.
namespace vm::store {

enum Error : int {
  Ok = 0,
  NoFile = 2,        // file not found
  NoPath = 3,        // path not found
  AccessDenied = 5,  // access denied (not a lock wait: that is Busy)
  NoMemory = 8,
  NoQueueEntry = 30,
  NotAvailable = 33,  // record not available (end of file, no current record)
  NoRecord = 35,      // record not found
  NotOpen = 37,       // file not open
  DuplicateKey = 40,
  Held = 43,               // record held by another user
  BadName = 45,            // invalid file name
  BadKeys = 46,            // keys need rebuilding
  BadLayout = 47,          // stored layout differs from the declaration
  TransactionFailed = 48,  // unable to log the transaction
  AlreadyOpen = 52,
  TransactionActive = 56,
  Busy = 57,  // the file stayed locked past the wait
  DriverError = 90,
};

// The runtime's text of an error code.
const char* errorText(int code);

// Whether a driver's error text says the disk is full (SQLite's text for a
// full disk, or the system's for a write or creation without room).
bool fullDiskText(const std::string& text);

}  // namespace vm::store

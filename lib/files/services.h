#pragma once
// The procedure starter and the small shared services: the stopwatch, the
// scale of progress bars, the type-ahead locator of the lists, the removal
// of a database definition, the recounts of a person's messages, the
// duplicate-text test of import and merge, and the empty procedure.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/export.h"

namespace vm {

// ---- procedure starter (services_starter.cpp) ----

// Codes of SemaFore.
enum StarterCode : int {
  StartImportWizard = 201,     // IMPORTMENY, 50000 bytes
  StartTaskLog = 202,          // SHOWLOG, 25000
  StartMerge = 203,            // MERGEMENY, 50000
  StartTaskList = 204,         // BROWSETASKS, 50000
  StartBatchList = 205,        // BROWSEBATCH, 50000
  InstallTaskCheck = 206,      // CheckTasks as idle procedure, every 15 seconds
  StartTaskStart = 207,        // STARTTASK, 50000
  RunNextBatchCode = 208,      // RunNextBatch
  RemoveDatabaseCode = 209,    // RemoveDatabase
  UpdateCodesCode = 210,       // UPDATECODES on the calling thread
  StartStopWordList = 211,     // BROWSESTOPLIST, 30000
  CheckTransactionCode = 212,  // CheckTransaction: its result
  CountMessagesCode = 213,     // CFromToMsg: its result
  StartPreferences = 214,      // USERPANEL, 40000
  StartRebuild = 215,          // REBUILDIT, 40000
  InitWordTablesCode = 216,    // InitWordTables
  StartWordList = 217,         // BROWSEWORDLIST, 30000
  StartWordIndex = 218,        // INDEX_CONTROL, 50000
};

// Runs what is registered under the code. The library knows none of the
// windows it starts: each window (and each service of a higher layer, such
// as the task runner's RunNextBatch) registers its starter under its code
// when the program sets itself up, so that a starter opens its window on a
// logical thread of its own and returns at once. Codes 209, 212 and 213
// have built-in starters (RemoveDatabase, CheckTransaction of the current
// transaction, CFromToMsg); a registration replaces them. An unregistered
// code does nothing; the result is 0 except for 212 and 213, which return
// their service's result.
VM_API int SemaFore(int code);

// Registers (or, with an empty function, removes) the starter of a code.
VM_API void registerStarter(int code, std::function<int()> run);
// True when a starter is registered under the code or the library carries
// the service out itself.
VM_API bool starterRegistered(int code);
// Removes every registration (tests).
VM_API void clearStarters();

// ---- stopwatch and progress scale (services_stopwatch.cpp) ----

// Stopwatch of 20 slots: action 0 clears all slots, 1 starts the slot,
// 2 stops it and returns the whole seconds since its start; other actions,
// and slots outside 1 to 20, return 0.
VM_API int32_t StartStop(int action, int slot);

// For a progress bar limited to 32767: the smallest divisor count with
// value / count at most 32767, and value / count without its fraction.
VM_API void CalcMax(int32_t& count, int16_t& maximum, double value);

// ---- type-ahead locator (services_locator.cpp) ----

// Takes the key just pressed (keypad digits 96-105, digits and capitals
// 48-90, the same with Shift 304-346, the space bar 32) into the type-ahead
// buffer and copies the buffer, cut to size, into the locator. Keys typed
// within the reset delay (general setting 3, tenths of a second) extend the
// buffer up to 10 characters; a later key starts it again. False, and
// nothing changed, for any other key.
VM_API bool IncrementStep(int keyCode, std::string& locator, std::size_t size);
// Forgets the typed keys (tests).
VM_API void resetLocator();

// ---- database removal (services_remove.cpp) ----

// Removes the current database (Mem.ForumNumber) from the predefined
// imports (deleting those left without any kind of message, with their task
// items) and deletes its Forums record. Does nothing when no database is
// current.
void RemoveDatabase();

// ---- recounts (services_counts.cpp) ----

// Recounts the sent and received mails of the Person record in the buffer
// over the current mail database's Mail file (open). Both 0: mode 0
// returns 3, mode 1 sets the counts to 0 and returns 2, other modes 0.
// Unchanged: 0. Changed: the counts are stored in the buffer, result 2.
VM_API int CFromToMail(int mode);
// The same over MsgNmbr: both 0 returns 3, unchanged 0, changed 2.
VM_API int CFromToMsg();
// What CFromToMail and CFromToMsg do with the counts, for counts made
// otherwise (one pass over the headers for every person).
VM_API int StoreMailCounts(int mode, uint32_t from, uint32_t to);
VM_API int StoreMessageCounts(uint32_t from, uint32_t to);

// ---- duplicate texts (services_dupstring.cpp) ----

// The duplicate-text test: text A is the stored text of id A, text B in
// mode 1 the staged message in the NewHR buffer, in mode 2 the stored text
// of id B. Duplicates when the shorter clipped text is a prefix of the other
// and their lengths differ by fewer than 20 characters. A text that is not
// stored is never a duplicate. MsgText's buffer keeps the last text read.
VM_API bool DupString(int mode, uint32_t a, uint32_t b);

// Takes its argument and does nothing.
void NoOp(const std::string& text);

}  // namespace vm

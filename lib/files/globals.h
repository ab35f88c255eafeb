#pragma once
// The globals the library exports to every part of both programs: the
// scheduler mode, the current database, the directories and the name
// variables of the file layer. They are the only state shared between
// windows besides the record files; every window runs on the GUI thread,
// so no lock guards them.
#include <cstdint>
#include <string>

#include "platform/core/export.h"

namespace vm {

// Mem.DoTask: the scheduler mode.
namespace TaskMode {
constexpr int Interactive = 0;  // no task
constexpr int Due = 1;          // a task is due, its start window pending
constexpr int Unattended = 2;   // a task runs unattended: no message boxes
constexpr int EndedEarly = 6;   // the unattended run was ended early
}  // namespace TaskMode

struct MemGlobals {
  // Scheduler mode: 0 interactive, 1 a task is due, 2 a task runs
  // unattended (no message boxes), 6 the unattended run was ended early.
  int DoTask = 0;
  // The current database.
  uint32_t ForumNumber = 0;  // FOR:ID, 0 = none
  std::string Description;   // name (100)
  std::string Dirnamn;       // "F" + directory number
  int ForumType = 0;         // 1 forum, 2 mail, 3 newsgroup
  int IndexType = 0;         // 0 key words, 1 word index
  uint32_t PersonID = 0;     // mailbox owner
  int32_t WordListIndexNeedsUpdate = 0;
  // Directories (254 characters each).
  std::string Net;      // program directory
  std::string TempDir;  // temporary import directory
  std::string FileDir;  // base of the database directories
  int ScrRes = 1;       // 1 large main window, 0 small
};

extern VM_API MemGlobals Mem;
extern VM_API std::string MasIdxPath;  // base of the word-index directories
extern VM_API std::string FileName;    // name variable of every numbered file
extern std::string FileTmpName;        // the source file being imported
extern VM_API int GlobalRequest;       // request handed to a started window
extern VM_API int GlobalResponse;      // its answer: 1 completed, 2 cancelled
extern VM_API int IndexingInProgress;  // 1 while the word indexer runs

// True while a task runs unattended: no message box may be shown.
inline bool unattended() {
  return Mem.DoTask == TaskMode::Unattended || Mem.DoTask == TaskMode::EndedEarly;
}

// Restores every global to its start value (tests).
VM_API void resetGlobals();

}  // namespace vm

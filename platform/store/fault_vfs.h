#pragma once
// A fault-injecting SQLite VFS for the crash and full-disk tests.
//
// It wraps the default (unix) VFS under the name "vm-fault" and counts the
// calls that change what is on disk: file writes, syncs and truncates, and
// file deletions (and, through the at... calls below, those of the writers
// outside SQLite, renames among them). A plan can end the process at the N-th such call (the call
// is not made: the process dies just before it, as a kill would leave it)
// and can make writes fail with SQLITE_FULL once a byte budget is spent, as
// a full disk would.
//
// Nothing uses it unless a test installs it: install() registers it, and
// makes it the default VFS (every connection opened afterwards goes through
// it) when asked; uninstall() restores the previous default.
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/core/export.h"

namespace vm::store::fault {

// The exit status of a process ended by a plan's kill.
constexpr int kKilledStatus = 77;

struct Plan {
  // End the process (_exit(kKilledStatus)) at this counted call; 0: never.
  int64_t killAt = 0;
  // Bytes that writes may still write; after that they fail with
  // SQLITE_FULL. Negative: no limit.
  int64_t byteBudget = -1;
  // Keep the kind of every counted call (see callKinds).
  bool trace = false;
};

struct Counts {
  int64_t calls = 0;  // writes + syncs + truncates + deletes + renames
  int64_t writes = 0;
  int64_t syncs = 0;
  int64_t truncates = 0;
  int64_t deletes = 0;
  int64_t renames = 0;
  int64_t superJournalOpens = 0;  // files opened as a super-journal
  int64_t failedWrites = 0;       // writes refused by the byte budget
};

// Registers the VFS (once); makeDefault makes every later connection use it.
VM_API void install(bool makeDefault);
// Makes the previous default VFS the default again.
VM_API void uninstall();

// Sets the plan and starts counting from zero.
VM_API void arm(Plan plan);
// No kill, no budget; the counts are kept.
VM_API void disarm();
VM_API Counts counts();
// One letter per counted call since arm() of a tracing plan, in order:
// w write, s sync, t truncate, d delete, r rename.
VM_API std::string callKinds();

// The same plan for the files written outside SQLite (flat files, key
// files, markers, renames into place): their writers make these system
// calls through the counted forms below, so that one count covers every
// call that changes the disk. A write the byte budget refuses fails with
// ENOSPC, as on a full disk. Without a plan they only count.
VM_API ssize_t countedPwrite(int fd, const void* data, size_t n, off_t at);
VM_API ssize_t countedWrite(int fd, const void* data, size_t n);
VM_API int countedFsync(int fd);
VM_API int countedFdatasync(int fd);
VM_API int countedFtruncate(int fd, off_t size);
VM_API int countedUnlink(const char* path);
VM_API int countedRename(const char* from, const char* to);

}  // namespace vm::store::fault

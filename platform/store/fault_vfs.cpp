/*
 * Puts a counting layer between SQLite and the real VFS, and the same counting in front of plain
 * system calls. SQLite opens and deletes files through the v... functions and works on an open
 * file through the x... functions; both forward to the real VFS. Writes, syncs, truncates, deletes
 * and renames first pass through counted(), which may end the process, and writes also through
 * budgetedWrite(), which may refuse them. Plan, counts and trace live in one process-wide State,
 * so both routes share a single numbering.
 */
#include "platform/store/fault_vfs.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/store/sqlite_util.h"

namespace vm::store::fault {
namespace {

struct State {
  Plan plan;
  Counts counts;
  std::string kinds;
};

State& state() {
  static State s;
  return s;
}

sqlite3_vfs* real() {
  // Found once and kept. The first lookup has to happen before the wrapper becomes the default, or
  // the wrapper would find itself here and forward to itself without end.
  static sqlite3_vfs* r = sqlite3_vfs_find(nullptr);
  return r;
}

sqlite3_vfs* previousDefault = nullptr;

char letterOf(int64_t Counts::*kind) {
  if (kind == &Counts::writes) return 'w';
  if (kind == &Counts::syncs) return 's';
  if (kind == &Counts::truncates) return 't';
  if (kind == &Counts::deletes) return 'd';
  return 'r';
}

// Counts one call that changes the disk; ends the process at the planned one.
void counted(int64_t Counts::*kind) {
  State& s = state();
  ++(s.counts.*kind);
  if (s.plan.trace) s.kinds.push_back(letterOf(kind));
  ++s.counts.calls;
  // The check comes before the caller does its work: with killAt 3, two counted calls go ahead and
  // the third is not made. _exit skips atexit handlers and stdio flushing, so nothing is tidied up
  // on the way out.
  if (s.plan.killAt > 0 && s.counts.calls == s.plan.killAt) _exit(kKilledStatus);
}

// SQLite passes sqlite3_file pointers and inner() casts them back to File, so base must stay the
// first member.
struct File {
  sqlite3_file base;
  sqlite3_file* inner;  // the real file, allocated right after this struct
};

sqlite3_file* inner(sqlite3_file* f) { return reinterpret_cast<File*>(f)->inner; }

int xClose(sqlite3_file* f) {
  sqlite3_file* in = inner(f);
  int rc = in->pMethods ? in->pMethods->xClose(in) : SQLITE_OK;
  f->pMethods = nullptr;
  return rc;
}
int xRead(sqlite3_file* f, void* p, int n, sqlite3_int64 off) {
  return inner(f)->pMethods->xRead(inner(f), p, n, off);
}
// Counts a write; false when the budget refuses its bytes.
bool budgetedWrite(int64_t n) {
  counted(&Counts::writes);
  State& s = state();
  if (s.plan.byteBudget >= 0) {
    // A write is refused whole and costs nothing: with 5000 bytes left, a 4096-byte write leaves
    // 904, a second one fails, and a later 500-byte write still passes.
    if (s.plan.byteBudget < n) {
      ++s.counts.failedWrites;
      return false;
    }
    s.plan.byteBudget -= n;
  }
  return true;
}

int xWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
  if (!budgetedWrite(n)) return SQLITE_FULL;
  return inner(f)->pMethods->xWrite(inner(f), p, n, off);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
  counted(&Counts::truncates);
  return inner(f)->pMethods->xTruncate(inner(f), size);
}
int xSync(sqlite3_file* f, int flags) {
  counted(&Counts::syncs);
  return inner(f)->pMethods->xSync(inner(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
  return inner(f)->pMethods->xFileSize(inner(f), size);
}
int xLock(sqlite3_file* f, int l) { return inner(f)->pMethods->xLock(inner(f), l); }
int xUnlock(sqlite3_file* f, int l) { return inner(f)->pMethods->xUnlock(inner(f), l); }
int xCheckReservedLock(sqlite3_file* f, int* out) {
  return inner(f)->pMethods->xCheckReservedLock(inner(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
  return inner(f)->pMethods->xFileControl(inner(f), op, arg);
}
int xSectorSize(sqlite3_file* f) { return inner(f)->pMethods->xSectorSize(inner(f)); }
int xDeviceCharacteristics(sqlite3_file* f) {
  return inner(f)->pMethods->xDeviceCharacteristics(inner(f));
}
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p) {
  return inner(f)->pMethods->xShmMap(inner(f), region, size, extend, p);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return inner(f)->pMethods->xShmLock(inner(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) { inner(f)->pMethods->xShmBarrier(inner(f)); }
int xShmUnmap(sqlite3_file* f, int del) { return inner(f)->pMethods->xShmUnmap(inner(f), del); }
int xFetch(sqlite3_file* f, sqlite3_int64 off, int n, void** p) {
  return inner(f)->pMethods->xFetch(inner(f), off, n, p);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 off, void* p) {
  return inner(f)->pMethods->xUnfetch(inner(f), off, p);
}

// Version 3 promises the shared-memory and fetch entries, which go straight to the inner file, so
// its methods must offer them too. Read, lock and shared-memory calls are not counted.
const sqlite3_io_methods kMethods = {
    3,
    xClose,
    xRead,
    xWrite,
    xTruncate,
    xSync,
    xFileSize,
    xLock,
    xUnlock,
    xCheckReservedLock,
    xFileControl,
    xSectorSize,
    xDeviceCharacteristics,
    xShmMap,
    xShmLock,
    xShmBarrier,
    xShmUnmap,
    xFetch,
    xUnfetch,
};

int vOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  auto* file = reinterpret_cast<File*>(f);
  file->inner = reinterpret_cast<sqlite3_file*>(file + 1);
  // Zeroed so that pMethods stays null when the real open fails before setting it.
  std::memset(file->inner, 0, static_cast<std::size_t>(real()->szOsFile));
  f->pMethods = nullptr;
  if (flags & SQLITE_OPEN_MASTER_JOURNAL) ++state().counts.superJournalOpens;
  int rc = real()->xOpen(real(), name, file->inner, flags, outFlags);
  // SQLite closes a file whose pMethods is set even after a failed open, so the wrapper's pointer
  // is set exactly when the inner one is.
  if (file->inner->pMethods) f->pMethods = &kMethods;
  return rc;
}
int vDelete(sqlite3_vfs*, const char* name, int syncDir) {
  // A directory sync asked for with syncDir is left to the real delete and is not counted
  // separately.
  counted(&Counts::deletes);
  return real()->xDelete(real(), name, syncDir);
}
int vAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return real()->xAccess(real(), name, flags, out);
}
int vFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return real()->xFullPathname(real(), name, n, out);
}
void* vDlOpen(sqlite3_vfs*, const char* name) { return real()->xDlOpen(real(), name); }
void vDlError(sqlite3_vfs*, int n, char* out) { real()->xDlError(real(), n, out); }
void (*vDlSym(sqlite3_vfs*, void* h, const char* sym))(void) {
  return real()->xDlSym(real(), h, sym);
}
void vDlClose(sqlite3_vfs*, void* h) { real()->xDlClose(real(), h); }
int vRandomness(sqlite3_vfs*, int n, char* out) { return real()->xRandomness(real(), n, out); }
int vSleep(sqlite3_vfs*, int us) { return real()->xSleep(real(), us); }
int vCurrentTime(sqlite3_vfs*, double* t) { return real()->xCurrentTime(real(), t); }
int vGetLastError(sqlite3_vfs*, int n, char* out) {
  return real()->xGetLastError ? real()->xGetLastError(real(), n, out) : 0;
}
int vCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) {
  return real()->xCurrentTimeInt64(real(), t);
}

sqlite3_vfs& vfs() {
  static sqlite3_vfs v = [] {
    sqlite3_vfs x{};
    x.iVersion = 2;
    // SQLite allocates this many bytes per file: File, 16 bytes on a 64-bit build, then the real
    // VFS's own structure, where vOpen points inner.
    x.szOsFile = static_cast<int>(sizeof(File)) + real()->szOsFile;
    x.mxPathname = real()->mxPathname;
    x.zName = "vm-fault";
    x.xOpen = vOpen;
    x.xDelete = vDelete;
    x.xAccess = vAccess;
    x.xFullPathname = vFullPathname;
    x.xDlOpen = vDlOpen;
    x.xDlError = vDlError;
    x.xDlSym = vDlSym;
    x.xDlClose = vDlClose;
    x.xRandomness = vRandomness;
    x.xSleep = vSleep;
    x.xCurrentTime = vCurrentTime;
    x.xGetLastError = vGetLastError;
    x.xCurrentTimeInt64 = vCurrentTimeInt64;
    return x;
  }();
  return v;
}

}  // namespace

void install(bool makeDefault) {
  prepareSqlite();
  sqlite3_initialize();
  sqlite3_vfs* current = sqlite3_vfs_find(nullptr);
  // On a second install the wrapper may already be the default; keeping the older pointer lets
  // uninstall() bring back the real one.
  if (current != &vfs()) previousDefault = current;
  real();
  sqlite3_vfs_register(&vfs(), makeDefault ? 1 : 0);
}

void uninstall() {
  // The wrapper stays registered under its name, and connections opened through it keep using it.
  if (previousDefault) sqlite3_vfs_register(previousDefault, 1);
}

void arm(Plan plan) {
  state().plan = plan;
  state().counts = Counts{};
  state().kinds.clear();
}

// Also ends tracing, but the letters gathered so far stay readable until the next arm().
void disarm() { state().plan = Plan{}; }

Counts counts() { return state().counts; }

std::string callKinds() { return state().kinds; }

ssize_t countedPwrite(int fd, const void* data, size_t n, off_t at) {
  // The budget is charged the full n beforehand, even if pwrite then writes less.
  if (!budgetedWrite(static_cast<int64_t>(n))) {
    errno = ENOSPC;
    return -1;
  }
  return ::pwrite(fd, data, n, at);
}

ssize_t countedWrite(int fd, const void* data, size_t n) {
  if (!budgetedWrite(static_cast<int64_t>(n))) {
    errno = ENOSPC;
    return -1;
  }
  return ::write(fd, data, n);
}

int countedFsync(int fd) {
  counted(&Counts::syncs);
  return ::fsync(fd);
}

int countedFdatasync(int fd) {
  // Shares the counter of fsync, so a trace shows s for both.
  counted(&Counts::syncs);
  return ::fdatasync(fd);
}

int countedFtruncate(int fd, off_t size) {
  counted(&Counts::truncates);
  return ::ftruncate(fd, size);
}

int countedUnlink(const char* path) {
  counted(&Counts::deletes);
  return ::unlink(path);
}

int countedRename(const char* from, const char* to) {
  counted(&Counts::renames);
  return ::rename(from, to);
}

}  // namespace vm::store::fault

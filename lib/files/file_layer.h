#pragma once
// The file layer: every numbered record file is opened, closed, emptied,
// packed, test-opened and deleted through here, by number. The layer keeps
// one open per file for the whole process (an open counter per number),
// builds each file's disk name from its directory class, repairs what it can
// on open and ends the program with a fixed message on every other open
// error. Beside it stand the file-system services: short paths, directory
// test and creation, sizes, removal, removal by pattern, existence, free
// space.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/core/export.h"

namespace vm {

// OP_CLOSE actions.
enum FileAction : int {
  CloseCounted = 0,    // counter down; closed at 0
  OpenShared = 1,      // counted open, others read and write
  OpenExclusive = 2,   // counted open, nobody else
  EmptyFile = 3,       // close, reopen, remove every record, close
  ForceClose = 4,      // close whatever the counter says
  PackFile = 5,        // close, reopen, pack, close
  DeleteFromDisk = 6,  // close and remove the file from disk
  TestOpen = 7,        // open without recovery, then close
};

// Applies one action to each file number in the order given.
VM_API void OP_CLOSE(int action, std::initializer_list<int> files);
// The same for a list built at run time.
VM_API void OP_CLOSE(int action, const std::vector<int>& files);

// The driver's result of the last test open (action 7): 0 when the file
// opened, else its error (a lock, a wrong key, an older layout, ...).
VM_API int lastTestOpenResult();

// Where a numbered file lies.
enum class DirectoryClass { Undefined, Cfg, Temporary, Source, WordIndex, Database };
DirectoryClass directoryClass(int number);

// The full disk name of a numbered file by its directory class.
std::string fullFileName(int number);
// The path a numbered file binds to (the full name made valid); stops the
// program when no valid name results.
std::string BuildFileName(int number);
// The layer's own short form of a path (see file_paths.cpp).
std::string MakeShortPath(const std::string& path);

// Directory test and creation: 1 when the directory existed, else 0.
// Types 1 and 3 test the path, 2 and 4 the directory of the file's name;
// 3 and 4 create a missing directory.
[[nodiscard]] VM_API int ExistPath(int type, int fileNumber, bool quiet, const std::string& path,
                                   const std::string& messageTail);

// op 3 DeleteFile(file), 4 DeleteMatching(directory, file), 5 FileExists(file);
// other ops 0.
[[nodiscard]] VM_API int DOSFunc(int op, const std::string& directory, const std::string& file);
bool DeleteFile(const std::string& name);
bool DeleteMatching(const std::string& directory, const std::string& pattern);
bool FileExists(const std::string& name);
// Sum of the sizes of the files (not directories) matching the pattern.
int64_t GetFSize(const std::string& pattern);

// Free and total bytes of the file system holding the path; false (both 0)
// when it cannot be queried.
bool GetDiskFree(const std::string& path, int64_t& freeBytes, int64_t& totalBytes);
using DiskFreeSource =
    std::function<bool(const std::string& path, int64_t& freeBytes, int64_t& totalBytes)>;
// Replaces the system's free-space query (tests); an empty source restores it.
VM_API void setDiskFreeSource(DiskFreeSource source);

// Called before a word-index file (word list, master index, marks) is
// opened while none of them is open, so that what a killed indexing run
// left is mended before anything reads it (see lib/wordindex).
VM_API void setWordIndexOpenCheck(std::function<void()> check);

// Called after the word list is opened shared (to be read) while it was
// closed, so that the word index can ready what its first search reads
// (see lib/wordindex).
VM_API void setWordListOpened(std::function<void()> opened);

// The open counter of a number (0 for an undefined number).
VM_API int openCount(int number);
// Action 4 on every file: at exit and between tests.
VM_API void closeAllFiles();

}  // namespace vm

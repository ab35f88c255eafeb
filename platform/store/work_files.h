#pragma once
// The files the record drivers keep beside the record files of a directory:
// a connection's main database (the "hub", ".vmhub-<pid>-<n>") and the
// super-journals SQLite writes beside it ("<hub>-mj..."), the rollback
// journals of the record files ("<name>-journal"), files being made
// (".vmnew-<name>-<pid>") and the lock files of whole-file locks
// ("<name>.lck", kept: removing one would race with a waiting locker), the
// key orders of flat files ("<name>.vmkeys", rebuilt when missing), the
// records a flat file's sessions wrote ("<name>.vmtouched"), and the copies
// kept beside the word and stop lists ("<name>.vmscan", "<name>.vmstop"),
// which are made again from the lists when missing. A
// kill can leave any of the others; none holds anything once the record
// files have been opened again, except a journal that still has to be
// played back (opening its file does that).
#include <string_view>

#include "platform/core/export.h"

namespace vm::store {

constexpr const char* kHubPrefix = ".vmhub-";
constexpr const char* kNewFilePrefix = ".vmnew-";

// True for a name of one of those files (a name without its directory).
VM_API bool isWorkFileName(std::string_view name);

}  // namespace vm::store

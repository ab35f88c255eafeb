#pragma once
// Small files written beside the record files (run markers and the like),
// made and removed so that a kill or a power loss leaves them there or
// gone, never half made. Their system calls are the counted ones of the
// fault plan (fault_vfs.h).
#include <string>

#include "platform/core/export.h"

namespace vm::store {

// Makes the entries of the file's directory (a new, renamed or removed
// file) durable.
[[nodiscard]] VM_API bool syncDirectoryOf(const std::string& path);
// An empty file at path, synced with its directory (one already there is
// kept as it is).
[[nodiscard]] VM_API bool makeMarkerFile(const std::string& path);
// The file removed and its directory synced; a file already gone counts
// as removed.
[[nodiscard]] VM_API bool removeMarkerFile(const std::string& path);

}  // namespace vm::store

#pragma once
// Paths of the frame. Where the old system tested for a drive letter, an
// absolute POSIX path is the valid form here; directories are tested where
// they are named, never by changing the process's current directory.
#include <cstdint>
#include <string>

#include "platform/core/join_path.h"

namespace vm {

// True for an existing directory named by an absolute path.
bool directoryExists(const std::string& path);
// "F" followed by the directory number: the one form a database directory
// name may have.
std::string databaseDirName(uint32_t dirNumber);
// True when the name is "F" followed by decimal digits only.
bool isDatabaseDirName(const std::string& name);

}  // namespace vm

#pragma once
// The free-space checks of the import: the check against a needed size at
// the end of conversion, and the number picture of their warnings.
#include <cstdint>
#include <string>

namespace vm {

// 1 when the import must stop for want of space, 0 to go on. A path whose
// free space cannot be read lets the import go on.
uint8_t CheckDiskSpace(int64_t neededBytes, const std::string& path);

// A number in the picture N13: 13 positions, right-justified, with
// thousands separators.
std::string formatNumberN13(int64_t value);

// The low-space warning: "You have only <bytes> bytes free on disk <disk> "
// followed by the tail. The disk is named by the directory that lies on it.
std::string lowSpaceText(int64_t freeBytes, const std::string& directory, const std::string& tail);

// Free space below which the running import warns (bytes).
inline constexpr int64_t kLowDiskSpace = 5000000;

}  // namespace vm

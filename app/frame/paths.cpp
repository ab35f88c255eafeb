/*
 * Checks directories and database directory names, and builds such names from a number.
 */
#include "app/frame/paths.h"

#include <filesystem>

#include "platform/core/text.h"

namespace vm {

bool directoryExists(const std::string& path) {
  std::filesystem::path p(clipped(path));
  std::error_code ec;
  return p.is_absolute() && std::filesystem::is_directory(p, ec);
}

std::string databaseDirName(uint32_t dirNumber) { return "F" + std::to_string(dirNumber); }

bool isDatabaseDirName(const std::string& name) {
  // Eleven characters hold "F" and the ten digits of 4294967295, the largest uint32_t; the number
  // itself is not range-checked.
  if (name.size() < 2 || name.size() > 11 || name[0] != 'F') return false;
  for (std::size_t i = 1; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

}  // namespace vm

#pragma once
// The utility's own settings accessors over a Control file (the current one
// in CFG, number 8, or the older one in the program directory, 108): the
// general row (the version, setting 11), the directory row (settings 17 and
// 18) and the system-wide id counter.
#include <cstdint>
#include <string>

namespace vm::upg {

struct GeneralSettings {
  int32_t version = 0;     // setting 11
  int32_t speedLevel = 0;  // setting 12
};

struct DirectorySettings {
  std::string temp;  // setting 17
  std::string data;  // setting 18
};

enum class Load { Ok, Missing, Failed };

// Loads the general row of the open Control file `number`; with `write`
// an empty setting 12 becomes 12 and the row is written back. Missing: the
// file holds no general row.
Load loadGeneral(int number, GeneralSettings& out, bool write);
// Loads the display row; its empty typefaces take the utility's defaults.
// A missing row is no failure.
bool loadDisplay(int number);
// Loads the directory row; a missing row gives both directories as the
// program directory, and with `write` it is added so.
bool loadDirectories(int number, DirectorySettings& out, bool write);
// Saves the directory row.
bool saveDirectories(int number, const DirectorySettings& in);
// Saves setting 11.
bool saveVersion(int number, int32_t version);
// The next id of the system-wide counter of the open Control file; 0 when
// it cannot be drawn (after its box).
uint32_t nextNr(int number);

}  // namespace vm::upg

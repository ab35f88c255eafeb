#pragma once
// Program start-up: the directories, the settings and the settings version
// (InitProgram), and the choice of the active database (OpenLastDatabase).
#include <cstdint>

namespace vm {

// 1 start-up succeeded, 0 it failed (the accessor showed its message and
// the program ends without a main window).
[[nodiscard]] uint8_t InitProgram();

// 0 a database was activated (the current-database globals describe it),
// 1 none could be.
[[nodiscard]] uint8_t OpenLastDatabase();

// The directory of the program's help file, set by InitProgram.
inline constexpr const char* HelpFileName = "VELMAR.HLP";

}  // namespace vm

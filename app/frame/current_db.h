#pragma once
// State of the main program beside the library's globals.
#include <cstdint>

namespace vm {

// The copy of FOR:DUMMY of the active database (0 normal, 1 keep,
// 2 delete), set with the current-database globals.
extern uint8_t CurrentDbStatus;

}  // namespace vm

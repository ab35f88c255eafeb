#pragma once
// State of the main program beside the library's globals.
#include <cstdint>

namespace vm {

// The copy of FOR:DUMMY of the active database (0 normal, 1 keep,
// 2 delete), set with the current-database globals.
extern uint8_t CurrentDbStatus;

struct ForumsRecord;
// Copies a database-list record into the current-database globals (and
// CurrentDbStatus); the directory name is "F" followed by its number. The
// clean-up a stopped upkeep run left pending is then done (MendUpkeep).
void setCurrentDatabase(const ForumsRecord& f);

}  // namespace vm

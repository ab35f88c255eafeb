#pragma once
// The character classes that define a word everywhere in the system: the
// indexer, the search, the phrase check and the hit positions of the message
// views all cut text with these tables and the word rule of word_rule.h.
//
// Four 256-entry tables indexed by character code (Windows-1252):
//   StartWordHash  1: skipped while looking for the start of a word
//   InWordHash     1: ends a word (is not part of it)
//   EndWordHash    1: trimmed from the end of a word
//   IsJunkHash     1: looks like part of a number, 2: turns numbers into
//                  times, addresses or codes; 0 otherwise
// and UpperTable, the upper-case form of every character code.
//
// The tables are filled when the program loads (so that no reader ever sees
// them empty); InitWordTables fills them again and sends the master index's
// driver option, as the start-up sequence expects.
#include <cstdint>

#include "platform/core/export.h"

namespace vm {

extern unsigned char StartWordHash[256];
extern unsigned char InWordHash[256];
extern unsigned char EndWordHash[256];
extern unsigned char IsJunkHash[256];
extern VM_API unsigned char UpperTable[256];

// Fills the four class tables and UpperTable (no file is touched).
void FillWordTables();

// Start-up entry (procedure starter code 216): "FULLBUILD=OFF" to MasIdx,
// then the tables. Nothing can fail.
VM_API void InitWordTables();

}  // namespace vm

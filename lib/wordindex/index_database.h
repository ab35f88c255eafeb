#pragma once
// Indexing the current database with its index state kept in its Forums
// record: the part of the index control window that runs the indexer.
#include <cstdint>

namespace vm {

// Reads FOR:LASTMSGID, FOR:RECSLASTTIME and FOR:WORDLISTINDEXNEEDSUPDATE of
// the current database, runs the indexer in the mode (0 partial, 1 full,
// 2 clean-up) with IndexingInProgress set, and writes the three back (and
// mirrors the flag in Mem). Returns the indexer's result, or 2 when the
// Forums record cannot be read, after "Unable to read forum data!|Indexing
// not possible now.".
int IndexCurrentDatabase(int mode, int32_t speed);

}  // namespace vm

#pragma once
// Indexing the current database with its index state kept in its Forums
// record: the part of the index control window that runs the indexer.
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/core/export.h"

namespace vm {

// Reads FOR:LASTMSGID, FOR:RECSLASTTIME and FOR:WORDLISTINDEXNEEDSUPDATE of
// the current database, runs the indexer in the mode (0 partial, 1 full,
// 2 clean-up) with IndexingInProgress set, and writes the three back (and
// mirrors the flag in Mem). Returns the indexer's result, or 2 when the
// Forums record cannot be read, after "Unable to read forum data!|Indexing
// not possible now.".
VM_API int IndexCurrentDatabase(int mode, int32_t speed);

// The current database's Forums record into the buffer; false when missing.
VM_API bool ReadCurrentForum();

// One indexer call (INDEXFILE1 or the same in its progress window).
using IndexPass = std::function<int(int mode, int32_t speed, uint32_t& position, int32_t databaseId,
                                    int databaseType, int32_t& needs, uint32_t& count)>;

// The index state of the current database's Forums record in, the pass, the
// state out (a failed write is reported), the flag mirrored in Mem, all with
// IndexingInProgress set. Nothing when the record cannot be read: the caller
// says so in its own words. Forums must be open.
VM_API std::optional<int> IndexOnStoredState(int mode, int32_t speed, const IndexPass& pass);

}  // namespace vm

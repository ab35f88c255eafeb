#pragma once
// What the word index of the current database needs before the indexer
// runs (KVIndexFixup): nothing, a partial indexing of the messages added
// since the last run, a clean-up of words marked for removal, or a full
// indexing; the index state in the database's Forums record is repaired
// when it no longer fits MsgText and MasIdx.
#include <cstdint>

#include "platform/core/export.h"

namespace vm {

// The advice of KVIndexFixup.
enum IndexAdvice : uint8_t {
  AdvicePartial = 0,  // messages follow the last indexed one
  AdviceFull = 1,     // no indexed message is known
  AdviceCleanUp = 2,  // no message follows, but words wait in WordPurge
  AdviceNone = 99,    // nothing to do
};

// The text shown for an advice.
VM_API const char* AdviceText(int advice);

// The caller has read the current database's Forums record into the buffer
// and passes FOR:LASTMSGID and FOR:RECSLASTTIME; both may change, the
// advice is set and the Forums record is written back (the file layer's
// box on failure). recount: find the last indexed message in any case.
// Word counts left stale by a purge that was stopped (the counts marker)
// are set from MasIdx first.
VM_API void KVIndexFixup(uint8_t& advice, uint32_t& position, uint32_t& count,
                         bool recount = false);

}  // namespace vm

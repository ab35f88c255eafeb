#pragma once
// UpdREF: writes the identity record (DbIdent, file 22) of the current
// database from the Forums record in the buffer.
#include "platform/core/export.h"

namespace vm {

// mode: the report mode of UppDat (7, or 8 inside a transaction). True when
// the record was already equal or was written, and when the stored record
// cannot be read; false when the write fails.
VM_API bool UpdREF(int mode);

}  // namespace vm

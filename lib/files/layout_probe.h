#pragma once
// How many records a file holds whose stored layout differs from its
// declaration (the driver will not open it). Read straight from the stored
// form: the record table of a TPS file, the header of a DAT file.
#include <cstdint>
#include <optional>

#include "platform/store/record_file.h"

namespace vm {

// Empty when the count cannot be read (the file is then treated as holding
// records).
std::optional<int64_t> storedRecordCount(const store::RecordFile& file);

}  // namespace vm

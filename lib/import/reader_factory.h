#pragma once
// Where the import run gets a reader for each source file. The run calls
// the factory once per file and drops the reader when the file is done.
// Tests hand the run their own factory to stage rows without source files.
#include <functional>
#include <memory>

#include "lib/readers/reader.h"
#include "platform/core/export.h"

namespace vm {

// The reader of a type for one source file; nullptr when the type has none
// (its files are passed over as done).
using ReaderFactory = std::function<std::unique_ptr<Reader>(int typeNumber)>;

// The readers named in the import-type table.
VM_API ReaderFactory standardReaders();

}  // namespace vm

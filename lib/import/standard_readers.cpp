// The readers of the import-type table.
#include "lib/import/import_types.h"
#include "lib/import/reader_factory.h"

namespace vm {

ReaderFactory standardReaders() {
  return [](int typeNumber) -> std::unique_ptr<Reader> {
    const ImportTypeRow* row = importTypeRow(typeNumber);
    if (row == nullptr || row->makeReader == nullptr) return nullptr;
    return row->makeReader();
  };
}

}  // namespace vm

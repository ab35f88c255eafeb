#pragma once
// The import run's source: DosText, the DOS driver's view of the source file
// as raw 10000-byte records, opened by the run through the file layer
// (read-only, others denied). The adapter reads the records in file order.
#include "lib/readers/byte_source.h"

namespace vm {

class DosTextSource : public ByteSource {
 public:
  // Reads the next DOS:CHAR record; the first call starts at the file's
  // beginning.
  SourceStatus readRecord(std::string& out) override;
  // The next read starts again at the first record.
  void rewind() { started_ = false; }
  bool restart() override {
    rewind();
    return true;
  }

 private:
  bool started_ = false;
};

}  // namespace vm

#include "lib/readers/dos_text_source.h"

#include "lib/files/records.h"

namespace vm {

// The driver answers NotAvailable at the end of the file; any other error
// is a record that cannot be read.
SourceStatus DosTextSource::readRecord(std::string& out) {
  out.clear();
  auto& file = DosText();
  if (!started_) {
    file.set();
    started_ = true;
  }
  int rc = file.next();
  if (rc == store::NotAvailable) return SourceStatus::End;
  if (rc != 0) return SourceStatus::Error;
  uint32_t n = file.bytesRead();
  if (n > kSourceRecordSize) n = kSourceRecordSize;
  out.assign(file.rec().CHAR, n);
  return n == 0 ? SourceStatus::End : SourceStatus::Ok;
}

}  // namespace vm

/*
 * Resets staged messages and appends rows to the run's tables: each append fills the table's
 * shared record buffer, then returns UppDat's answer.
 */
#include "lib/readers/reader_frame.h"

#include <cstring>

#include "lib/files/record_access.h"
#include "lib/files/settings.h"
#include "platform/core/text.h"

namespace vm {

// String fields are blank-padded, numbers zero.
void clearStaged(StagedMessage& m) {
  std::memset(&m.rec, 0, sizeof(m.rec));
  // Must follow the memset, which would otherwise turn these blanks back into NUL bytes.
  for (const auto& f : NewHRRecord::fieldDecls())
    if (f.type == store::FieldType::String)
      std::memset(reinterpret_cast<char*>(&m.rec) + f.offset, ' ', f.size);
  m.text.clear();
}

bool appendToNewHR(const StagedMessage& m) {
  auto& file = NewHR();
  file.rec() = m.rec;
  file.memo(NHR::MSGTEXT).assign(m.text, 0, 64000);
  return UppDat(file, OpAppend, ReportMode);
}

// Zeroing the buffer first keeps the previous row's values out; ids differing only past the
// field's width are stored alike.
bool appendToTempID(std::string_view id, uint32_t number) {
  auto& file = TempID();
  std::memset(&file.rec(), 0, sizeof(file.rec()));
  setField(file.rec().IDSTRING, id.substr(0, sizeof(file.rec().IDSTRING)));
  file.rec().MSGNUMBER = number;
  return UppDat(file, OpAppend, ReportMode);
}

bool appendToCCRTemp(const CCRTempRecord& row) {
  auto& file = CCRTemp();
  file.rec() = row;
  return UppDat(file, OpAppend, ReportMode);
}

int32_t messagesPerCall() {
  // Zero or a negative value becomes 1, so -3 gives 1 while 10 stays 10.
  int32_t n = SpeedVal(3, 31, 10);
  return n < 1 ? 1 : n;
}

}  // namespace vm

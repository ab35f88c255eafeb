#include "lib/readers/reader_frame.h"

#include <cstring>

#include "lib/files/record_access.h"
#include "lib/files/settings.h"
#include "platform/core/text.h"

namespace vm {

// String fields are blank-padded, numbers zero.
void clearStaged(StagedMessage& m) {
  std::memset(&m.rec, 0, sizeof(m.rec));
  for (const auto& f : NewHRRecord::fieldDecls())
    if (f.type == store::FieldType::String)
      std::memset(reinterpret_cast<char*>(&m.rec) + f.offset, ' ', f.size);
  m.text.clear();
}

bool appendToNewHR(const StagedMessage& m) {
  auto& file = NewHR();
  file.rec() = m.rec;
  file.memo(NHR::MSGTEXT) = m.text.substr(0, 64000);
  return UppDat(file, OpAppend, ReportMode);
}

int32_t messagesPerCall() {
  int32_t n = SpeedVal(3, 31, 10);
  return n < 1 ? 1 : n;
}

ImportType importTypeOf(std::string_view typeName) {
  static const char* const kNames[] = {
      "AUTOSIG",     "CISCOMM",        "CompuServe 3.x", "CSNav",          "DOSCIM",
      "Eudora",      "GoldenCompass",  "IE Mail",        "IE News",        "NavCIS 1.6x",
      "NavCIS 1.7x-", "OzCIS",         "OzWin I",        "OzWin II",       "TAPCIS 5.x",
      "VirtualAccess", "WinCIM",       "Agent",          "TAPCIS 6.x",     "Pegasus",
      "Netscape News", "Netscape Mail", "Outlook Express Mail", "Outlook Express News",
      "NavCIS Save format"};
  std::string_view name = clip(typeName);
  for (int i = 0; i < 25; ++i)
    if (name == kNames[i]) return static_cast<ImportType>(i + 1);
  return ImportType::Unknown;
}

}  // namespace vm

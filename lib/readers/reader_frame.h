#pragma once
// Rules shared by every reader: the staged message, its append to NewHR, the
// per-call budget, and the import types with the reader that reads each.
//
// A reader fills a StagedMessage (the NewHR record and its text) for every
// message it finds and hands it to a Stager. The import run's stager is
// appendToNewHR: the record goes into NewHR's record buffer and is appended
// through the file layer (UppDat append, mode 7: a failure shows the
// standard box and the reader goes on). Tests and the fuzz target plug in
// their own stager.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "lib/files/records.h"

namespace vm {

// One message ready for staging.
struct StagedMessage {
  NewHRRecord rec;
  std::string text;   // NHR:MSGTEXT, CR LF line breaks, at most 64000
};

// Blank text fields, zero numbers, an empty text.
void clearStaged(StagedMessage& m);

// Takes one staged message; false when it could not be stored.
using Stager = std::function<bool(const StagedMessage&)>;

// The import run's stager: NewHR's buffer := the message, then UppDat
// append with mode 7. The result does not stop the reader.
bool appendToNewHR(const StagedMessage& m);

// Messages a text or windowed reader stages per call (SpeedVal action 3,
// kind 31); at least 1.
int32_t messagesPerCall();

// The import type names, matched exactly with trailing blanks ignored.
enum class ImportType : int {
  Unknown = 0,
  AutoSig = 1, Ciscomm = 2, CompuServe3x = 3, CsNav = 4, DosCim = 5, Eudora = 6,
  GoldenCompass = 7, IeMail = 8, IeNews = 9, NavCis16 = 10, NavCis17 = 11, OzCis = 12,
  OzWin1 = 13, OzWin2 = 14, Tapcis5 = 15, VirtualAccess = 16, WinCim = 17, Agent = 18,
  Tapcis6 = 19, Pegasus = 20, NetscapeNews = 21, NetscapeMail = 22, OutlookExpressMail = 23,
  OutlookExpressNews = 24, NavCisSave = 25,
};
ImportType importTypeOf(std::string_view typeName);

}  // namespace vm

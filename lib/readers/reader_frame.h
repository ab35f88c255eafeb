#pragma once
// Rules shared by every reader: the staged message, its append to NewHR and
// the per-call budget.
//
// A reader fills a StagedMessage (the NewHR record and its text) for every
// message it finds and hands it to ReaderServices::stage. The import run
// stages with appendToNewHR: the record goes into NewHR's record buffer and
// is appended through the file layer (UppDat append, mode 7: a failure
// shows the standard box and the reader goes on). Tests, tools and the fuzz
// target keep the messages themselves.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/files/records.h"

namespace vm {

// One message ready for staging.
struct StagedMessage {
  NewHRRecord rec;
  std::string text;  // NHR:MSGTEXT, CR LF line breaks, at most 64000
};

// Blank text fields, zero numbers, an empty text.
void clearStaged(StagedMessage& m);

// The import run's stager: NewHR's buffer := the message, then UppDat
// append with mode 7. The result does not stop the reader.
bool appendToNewHR(const StagedMessage& m);

// A TempID row (Message-ID cut to 60, number) appended with UppDat mode 7.
bool appendToTempID(std::string_view id, uint32_t number);

// The run's carbon-copy stager: CCRTemp's buffer := the row, then UppDat
// append with mode 7.
bool appendToCCRTemp(const CCRTempRecord& row);

// One call of a reader that stages a message at a time: `calls` counts the
// calls, and at most min(calls, budget) messages (at least 1) are staged in
// this one. `next` finds, reads and parses one message and answers whether
// it was staged; it sets `finished` when the file holds no more.
template <class Next>
void stageMessages(uint32_t& calls, int32_t budget, const bool& finished, Next next) {
  if (calls < UINT32_MAX) ++calls;
  const uint32_t limit = std::min<uint32_t>(calls, static_cast<uint32_t>(std::max(budget, 1)));
  uint32_t staged = 0;
  while (!finished && staged < limit)
    if (next()) ++staged;
}

// Messages a text or windowed reader stages per call (SpeedVal action 3,
// kind 31); at least 1.
int32_t messagesPerCall();

}  // namespace vm

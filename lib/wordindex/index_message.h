#pragma once
// The title and text stretches of one message that the indexer takes, read
// from the header files of the current database.
#include <cstdint>
#include <string>
#include <vector>

#include "lib/wordindex/text_selection.h"

namespace vm {

struct MessageStretches {
  bool counts = false;  // the message counts as indexed
  std::string title;    // indexed whole (clipped)
  TextStretch body;     // of the text handed in
};

// For the database type (1 forum, 2 mail, 3 newsgroup): the stretches of the
// message whose number and text are given. A forum message without its
// MsgNmbr record, or a mail without its Mail record, gives nothing and does
// not count; another type gives nothing and counts.
MessageStretches SelectStretches(int databaseType, uint32_t number, const std::string& text);

}  // namespace vm

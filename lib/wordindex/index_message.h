#pragma once
// The title and text stretches of one message that the indexer takes, read
// from the header files of the current database.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/wordindex/text_selection.h"

namespace vm {

struct MessageStretches {
  bool counts = false;  // the message counts as indexed
  std::string title;    // indexed whole (clipped)
  TextStretch body;     // of the text handed in
};

// For the database type (1 forum, 2 mail, 3 newsgroup), what the header
// files give of the message whose number is given: whether it counts and
// its title (the body is left to SelectBody). A forum message without its
// MsgNmbr record, or a mail without its Mail record, gives nothing and does
// not count; another type gives nothing and counts.
MessageStretches SelectTitle(int databaseType, uint32_t number);
// The body stretch of the text of a message that counts. Touches no file,
// so any thread may call it.
TextStretch SelectBody(int databaseType, std::string_view text);

}  // namespace vm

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
// SelectTitle for messages asked for in rising order of their numbers, as
// the indexer reads a database's texts: a mail's subject is read along the
// Mail file's id key as one walk, rather than looked up message by message
// (a number out of that order is looked up on its own). What it gives is
// what SelectTitle gives. The walk is the file's sequence: nothing else
// may read the Mail file sequentially while it is used.
class TitleWalk {
 public:
  explicit TitleWalk(int databaseType) : databaseType_(databaseType) {}
  MessageStretches title(uint32_t number);

 private:
  bool advance();

  int databaseType_;
  bool walking_ = false;  // the walk has begun (and not failed since)
  bool have_ = false;     // the walk holds a record: id_ and subject_
  uint32_t id_ = 0;
  std::string subject_;
  uint32_t asked_ = 0;  // the last number asked for
  int thread_ = 0;      // the logical thread whose read position walks
  int outOfOrder_ = 0;  // numbers that came below the one before
};

// The body stretch of the text of a message that counts. Touches no file,
// so any thread may call it.
TextStretch SelectBody(int databaseType, std::string_view text);

}  // namespace vm

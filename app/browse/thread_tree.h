#pragma once
// The reply tree of one forum or newsgroup thread: every message of the
// thread, each reply below the message it answers, as the rows of a tree
// list. Plain logic; the window shows the rows.
//
// Levels: a message whose reply-to is 0, itself, or a number outside the
// thread (a purged parent, a parent in another thread) starts a branch
// (level 1); a reply sits one level below its parent, whatever the order of
// their numbers. Messages whose reply chain never reaches a branch start (a
// reply loop, A to B and B to A, and any reply below one) cannot be placed:
// each of them starts a branch of its own, so every message is shown once.
// The levels come from one pass over the parent links, linear in the number
// of messages.
//
// Rows: first one empty row, then the branch starts in number order, each
// followed depth first by its replies in number order.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/browse/view_handover.h"
#include "lib/files/records.h"

namespace vm {

// One message of the thread as read.
struct ThreadMessage {
  uint32_t number = 0;
  uint32_t replyTo = 0;  // 0 when it answers nothing
  std::string sender;
  int32_t date = 0;
};

// An entry of the thread's table, kept in ascending number.
struct ThreadEntry : ThreadMessage {
  int32_t level = 0;        // 1 starts a branch, a reply its parent's + 1
  bool hasReplies = false;  // a reply was placed below it
  int32_t row = 0;          // its row in the display list
};

// One row of the tree list.
struct ThreadTreeRow {
  std::string text;
  int colours[4] = {-1, -1, -1, -1};  // the list's defaults
  int16_t icon = 0;
  int32_t treeLevel = 0;
  uint32_t number = 0;
};

// Icons of the rows: a branch start, a reply.
constexpr int16_t ThreadTreeFileIcon = 1;
constexpr int16_t ThreadTreeFolderIcon = 2;
// Longest node text.
constexpr size_t ThreadNodeTextMax = 200;

// The node text by the "Thread Tree format" setting: 1 sender, 2 sender and
// number, 3 sender and date, 4 sender, number and date, 5 sender, date and
// number, joined by single blanks (any other format: sender alone). The
// sender loses its trailing blanks; the date is written with datePicture
// into a field of 10 characters, trailing blanks kept. Cut at 200.
std::string ThreadNodeText(const std::string& sender, uint32_t number, int32_t date, int32_t format,
                           const std::string& datePicture);

// The sender of a node: first name and last name without trailing blanks,
// joined by a blank, cut at 35 characters, without trailing blanks.
std::string ThreadSenderText(const PersonRecord& person);

// Sets level and hasReplies of every entry (entries in ascending number).
void ComputeThreadLevels(std::vector<ThreadEntry>& entries);

// The messages of thread threadNumber from MsgNmbr, in ascending number,
// with their senders from Person (blank when missing). A thread missing
// from Threads, or number 0, has none.
std::vector<ThreadMessage> ReadThreadMessages(uint32_t threadNumber);

class ThreadTree {
 public:
  ThreadTree(int32_t format, std::string datePicture)
      : format_(format), datePicture_(std::move(datePicture)) {}

  // Builds the table and the rows from messages in any order.
  void build(std::vector<ThreadMessage> messages);
  // Shows the thread of message messageId (a missing message: thread 0,
  // no messages). Returns true when the tree was rebuilt, false when that
  // thread is already shown (a fresh tree shows thread 0).
  bool showThreadOf(uint32_t messageId);
  // Back to a fresh tree: no thread, no rows.
  void clear();

  uint32_t threadNumber() const { return thread_; }
  const std::vector<ThreadEntry>& entries() const { return entries_; }
  const std::vector<ThreadTreeRow>& rows() const { return rows_; }
  // The row of message number; -1 when it is not in the tree.
  int rowOf(uint32_t number) const;

 private:
  int32_t format_;
  std::string datePicture_;
  uint32_t thread_ = 0;
  std::vector<ThreadEntry> entries_;
  std::vector<ThreadTreeRow> rows_;
  std::unordered_map<uint32_t, int32_t> rowByNumber_;
};

// The tree as it follows the browse: the browse stores its view in the
// forum view block on every change of its current row; the tree fetches it
// and keeps a copy of the last one fetched, so a block that did not change
// (the same row stored again) costs nothing. Record reads go through the
// current logical thread's buffers.
class ThreadTreeFollower {
 public:
  // What a reload did.
  enum class Step {
    Same,     // the block equals the copy: nothing to do
    Select,   // the current message moved within the thread shown
    Rebuilt,  // another thread (or none): the rows were built again
  };
  // The events a double-click asks the browse for.
  static constexpr int ShowInView = 1317;   // the message in the browse's view
  static constexpr int ShowRequest = 1368;  // the stored request: the Thread view

  ThreadTreeFollower(int32_t format, std::string datePicture)
      : tree_(format, std::move(datePicture)) {}

  // Fetches the browse's block and follows it.
  Step reload();
  // Follows the given block (the fetched one).
  Step follow(const MsgViewRequest& block);
  // Forgets the copy and the thread, as when the tree opens.
  void clear();

  // The row of the block's current message; -1 when it is not in the tree.
  int currentRow() const;
  // A double-click on a row: ShowMsgId and the block's current message
  // become the row's message, and the block is stored. Returns the event
  // to post to the browse: ShowInView in the views that show any message
  // (MsgNo, Thread, Section, Date), else ShowRequest with the block turned
  // to the Thread view; 0 for a row without a message (nothing stored).
  int choose(int row);

  const ThreadTree& tree() const { return tree_; }
  const MsgViewRequest& block() const { return block_; }

 private:
  ThreadTree tree_;
  MsgViewRequest block_;  // the block as last fetched (and chosen in)
  MsgViewRequest copy_;   // the block as last fetched
};

}  // namespace vm

#pragma once
// Printing messages (PrintMsg): a forum or newsgroup message, its whole
// thread, a mail, or the whole conversation with a mail partner, as a report
// with a header block per message followed by its text. The report is built
// one message per timer step under the progress window " Printing .."
// ("<n> msg", Abort) and handed to the installed printer when the walk
// ends with at least one message; Abort discards it, and nothing is printed.
//
// Page layout (points on an A4 page): the title once at the top of the
// first page; per message a header band (never split over two pages) in
// Arial, then one empty line and the text folded below 100 characters in
// Times New Roman, one line per text line band.
#include <cstdint>
#include <string>

#include "lib/files/message_text.h"
#include "platform/core/export.h"
#include "platform/core/printing.h"

namespace vm {

// Scopes of PrintMsg.
enum PrintScope : int { PrintOne = 1, PrintConversation = 2 };

// The report of one PrintMsg call, built step by step.
class VM_API MessagePrintJob {
 public:
  // Reads the message (kind 1) or mail (kind 2); false when it is missing.
  bool start(int scope, uint32_t id, int kind);
  // Adds the next message to the report; false when the walk has ended.
  bool step();
  // Messages prepared so far.
  int count() const { return count_; }
  // The report as it stands (ended on its last page).
  const PrintDocument& document() const { return doc_; }

 private:
  void headerBand(const MessageParts& parts);
  void textLine(const std::string& line);
  void ensureRoom(double height);
  void text(double x, const std::string& font, double size, bool bold, const std::string& t);

  MessageWalk walk_;
  int kind_ = 0;
  int count_ = 0;
  PrintDocument doc_;
  double y_ = 0;  // baseline of the last line placed on the current page
};

// Prints the message (kind 1, MSG:MSGNUMBER = id) or mail (kind 2,
// MAI:MAILID = id): scope 1 alone, scope 2 with its thread or partner
// conversation. A missing message prints nothing. A printer that fails is
// reported, unless the user cancelled its dialog.
VM_API void PrintMsg(int scope, uint32_t id, int kind);

}  // namespace vm

#pragma once
// The Internet mail reader: mailboxes of "IE Mail" and "Outlook Express
// Mail" (messages marked by the bytes 7F 00 7F) and of "Netscape Mail"
// (messages separated by lines that begin "From - ").
#include <cstddef>
#include <cstdint>

#include "lib/readers/byte_window.h"
#include "lib/readers/msg_line_queue.h"
#include "lib/readers/reader.h"
#include "lib/readers/reader_frame.h"
#include "lib/readers/reader_services.h"

namespace vm {

// The two layouts of the files it reads.
enum class InetMailLayout : uint8_t {
  ByteMarked,     // IE Mail, Outlook Express Mail: messages behind 7F 00 7F
  SeparatorLine,  // Netscape Mail: messages behind lines beginning "From - "
};

// Parses the header lines of a message queue from `firstHeader` (0-based):
// sender and receiver split into the record, date, subject (Re: removed),
// mail direction and the mailbox name on the mailbox's side; with a MIME
// boundary, the non-text parts are marked. Sets bodyStart to the first body
// entry (q.size() when there is none). False when the message must be
// skipped: a top-level HTML body, or a multipart body without a boundary.
bool ParseInetMsg(MsgLineQueue& q, std::size_t firstHeader, std::size_t& bodyStart, NewHRRecord& r,
                  ReaderServices& services);

// The reader of one mailbox file: open() loads the byte window, every step
// reads and stages (or skips) one message, whatever the budget.
class InetMailReader : public Reader {
 public:
  explicit InetMailReader(InetMailLayout layout) : layout_(layout) {}

  StepResult open(const ReaderSource& source, ReaderServices& services) override;
  StepResult step(int32_t budget) override;
  // The count of bytes read so far.
  double progress() const override { return static_cast<double>(window_.count()); }

 private:
  enum class HeaderSearch { Found, NextMessage, EndOfFile };

  bool advance(int64_t bytes);
  bool atLineStart() const;
  bool atMessageStart() const;
  bool seekMessageStart();
  HeaderSearch seekFirstHeader();
  void keepContentType();
  bool readLines();
  void queueLine(std::string& line, bool continued);
  void processMessage();

  InetMailLayout layout_;
  ReaderServices* services_ = nullptr;
  ByteWindow window_;
  MsgLineQueue queue_;
  MsgLineQueue preHeader_;  // Content-Type lines before the first header line
  std::size_t queuedBytes_ = 0;
  // Kept from message to message for their memory: the line being read,
  // the buffers of the last message's lines and the message staged.
  std::string line_;
  SpareLines spareLines_;
  StagedMessage staged_;
  bool finished_ = true;
};

}  // namespace vm

#pragma once
// The Internet mail reader: mailboxes of "IE Mail" and "Outlook Express
// Mail" (messages marked by the bytes 7F 00 7F) and of "Netscape Mail"
// (messages separated by lines that begin "From - ").
#include <cstddef>
#include <cstdint>

#include "lib/readers/byte_window.h"
#include "lib/readers/msg_line_queue.h"
#include "lib/readers/reader_frame.h"
#include "lib/readers/reader_services.h"

namespace vm {

// Pass byte values of the reader (the import run passes the byte back
// unchanged on the next call).
enum InetMailPass : uint8_t {
  PassPrepare = 199,   // first call of a file
  PassNextMessage = 99,// between messages
  PassHeader = 1,      // while the header is parsed
  PassBody = 0,        // while the body is joined
};

// Parses the header lines of a message queue from `firstHeader` (0-based):
// sender and receiver split into the record, date, subject (Re: removed),
// mail direction and the mailbox name on the mailbox's side; with a MIME
// boundary, the non-text parts are marked. Sets bodyStart to the first body
// entry (q.size() when there is none). False when the message must be
// skipped: a top-level HTML body, or a multipart body without a boundary.
bool ParseInetMsg(MsgLineQueue& q, std::size_t firstHeader, std::size_t& bodyStart,
                  NewHRRecord& r, ReaderServices& services);

// One reader with its own window and queue. The import run uses the
// process-wide one through ReadInetMailFile; tests and tools may make their
// own with a stager of their choice.
class InetMailReader {
 public:
  explicit InetMailReader(Stager stager = appendToNewHR) : stager_(std::move(stager)) {}

  // One call of the import run: pass 199 prepares the file, pass 99 reads
  // and stages (or skips) one message. progress := bytes read so far.
  // Answers true when the file is finished.
  bool ReadInetMailFile(uint8_t& pass, ReaderServices& services, uint32_t& runCounter,
                        double& progress);

 private:
  enum class Layout { ByteMarked, SeparatorLine };
  enum class HeaderSearch { Found, NextMessage, EndOfFile };

  bool prepare(ReaderServices& services);
  bool step(int64_t bytes);
  bool atLineStart() const;
  bool atMessageStart() const;
  bool seekMessageStart();
  HeaderSearch seekFirstHeader();
  void keepContentType();
  bool readLines();
  void queueLine(std::string& line, bool continued);
  void processMessage(uint8_t& pass, ReaderServices& services, uint32_t& runCounter);

  Stager stager_;
  ByteWindow window_;
  MsgLineQueue queue_;
  MsgLineQueue preHeader_;  // Content-Type lines before the first header line
  std::size_t queuedBytes_ = 0;
  Layout layout_ = Layout::ByteMarked;
  bool finished_ = true;
};

// The import run's reader for the types "IE Mail", "Outlook Express Mail"
// and "Netscape Mail": stages into NewHR.
bool ReadInetMailFile(uint8_t& pass, ReaderServices& services, uint32_t& runCounter,
                      double& progress);

}  // namespace vm

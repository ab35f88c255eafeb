#pragma once
// The Internet mail reader: mailboxes of "IE Mail" and "Outlook Express
// Mail" (messages marked by the bytes 7F 00 7F) and of "Netscape Mail"
// (messages separated by lines that begin "From - ").
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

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
  ~InetMailReader() override;
  InetMailReader(const InetMailReader&) = delete;
  InetMailReader& operator=(const InetMailReader&) = delete;

  StepResult open(const ReaderSource& source, ReaderServices& services) override;
  StepResult step(int32_t budget) override;
  // The count of bytes read up to the end of the last message stepped over.
  double progress() const override { return static_cast<double>(progress_); }

 private:
  enum class HeaderSearch { Found, NextMessage, EndOfFile };
  // What the byte walk of one step found: no further message, a message
  // without a header line (skipped), or a message's lines. `done`: the
  // file ended with it.
  struct Walked {
    enum Kind { None, Skip, Found } kind = None;
    bool done = true;
    MsgLineQueue lines;
    std::size_t bytes = 0;  // text held in lines
    int64_t count = 0;      // the window's count after the walk
  };
  Walked walkOne();
  Walked nextWalked();
  void walkAhead();
  void stopWalkingAhead();

  bool advance(int64_t bytes);
  bool atLineStart() const;
  bool atMessageStart() const;
  bool seekMessageStart();
  HeaderSearch seekFirstHeader();
  void keepContentType();
  bool readLines();
  void queueLine(std::string& line, bool continued);
  void processMessage(MsgLineQueue& lines);

  InetMailLayout layout_;
  ReaderServices* services_ = nullptr;
  ByteWindow window_;
  MsgLineQueue queue_;
  MsgLineQueue preHeader_;  // Content-Type lines before the first header line
  std::size_t queuedBytes_ = 0;
  bool finished_ = true;
  int64_t progress_ = 0;
  // A file longer than the window is walked on a thread of its own, a few
  // messages ahead of the steps that parse and stage them: the walk owns
  // window_, queue_, preHeader_ and queuedBytes_ while it runs.
  std::thread ahead_;
  std::mutex aheadMutex_;
  std::condition_variable aheadChanged_;
  std::deque<Walked> walked_;        // walked, not yet stepped over
  std::vector<MsgLineQueue> spent_;  // lines stepped over, for the walk to free
  std::size_t walkedBytes_ = 0;
  bool stopAhead_ = false;
  std::exception_ptr aheadFailure_;
};

}  // namespace vm

#pragma once
// The Pegasus folder reader: "*.PMM" folders whose first message begins
// right after the last NUL byte before the first ":" of the file, every
// message ended by the bytes LF 1Ah. Lines end at LF; a line ending in a
// single "=" goes on in the next line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/readers/byte_window.h"
#include "lib/readers/msg_line_queue.h"
#include "lib/readers/reader.h"
#include "lib/readers/reader_frame.h"
#include "lib/readers/reader_services.h"

namespace vm {

// Parses the header of a Pegasus message as the Internet mail reader does
// (ParseInetMsg), with the Date: value read as a short date ("Wed, 2 Jan 98
// 10:11"). False when the message must be skipped (an HTML body, or a
// multipart body without a boundary).
bool ParsePegasusMsg(MsgLineQueue& q, std::size_t& bodyStart, NewHRRecord& r,
                     ReaderServices& services);

// The reader of one folder. The k-th step stages at most k messages, and
// never more than the budget.
class PegasusReader : public Reader {
 public:
  StepResult open(const ReaderSource& source, ReaderServices& services) override;
  StepResult step(int32_t budget) override;
  // The count of bytes read so far.
  double progress() const override { return static_cast<double>(window_.count()); }

 private:
  int current() const { return window_.peek(behind_); }
  int following() const { return window_.peek(behind_ + 1); }
  bool advance();
  bool seekFirstMessage();
  bool seekNextMessage();
  bool readMessage();
  void queueLine(std::string& line, bool continued);
  bool processMessage();

  ReaderServices* services_ = nullptr;
  ByteWindow window_;
  // The byte being read lies this many bytes before the window's current
  // one (0 or less): the first message starts behind the ":" found.
  int64_t behind_ = 0;
  MsgLineQueue queue_;
  std::size_t queuedBytes_ = 0;
  uint32_t calls_ = 0;
  bool firstFound_ = false;
  bool finished_ = true;
};

}  // namespace vm

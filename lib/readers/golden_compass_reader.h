#pragma once
// "GoldenCompass": message files of forum messages or mail in a capture
// layout close to TAPCIS 5.x. Every message starts with "#:" at the start of
// a line and runs to the next one; lines end with CR LF, and inside the
// text the codes "@b" and "@l" and bare line feeds break lines.
//
// The file is read byte by byte through the byte window. Whether it holds
// forum messages or mail is the run's choice (mail when the chosen database
// is a mail database). A call stages at most the budget of forum messages,
// or 3 mails, and reads at most kBytesPerCall bytes; a message cut by that
// limit is finished on the next call.
#include <cstdint>
#include <string>

#include "lib/readers/byte_window.h"
#include "lib/readers/msg_line_queue.h"
#include "lib/readers/reader.h"
#include "lib/readers/reader_frame.h"

namespace vm {

class ReaderServices;

// The text lines of one source line of a message text: "@l" and "@b" codes
// and line feeds turned into line breaks.
std::vector<std::string> GcTextLines(std::string_view line);

class GoldenCompassReader : public Reader {
 public:
  static constexpr int32_t kMailPerCall = 3;
  static constexpr uint64_t kBytesPerCall = 1 << 20;
  static constexpr std::size_t kMessageEntries = 40000;

  StepResult open(const ReaderSource& source, ReaderServices& services) override;
  StepResult step(int32_t budget) override;
  double progress() const override { return static_cast<double>(window_.count()); }

 private:
  enum class Read : uint8_t { Whole, Paused };
  int current() const { return exhausted_ ? -1 : window_.peek(0); }
  void advance();
  bool atMarker() const;
  Read seek(uint64_t stopAt);
  Read readMessage(uint64_t stopAt);
  void endLine(bool continued);
  bool processMessage();
  bool forumHeader(StagedMessage& m, std::size_t& textStart);
  bool mailHeader(StagedMessage& m, std::size_t& textStart);
  std::string lineAt(std::size_t i) const;

  ReaderServices* services_ = nullptr;
  ByteWindow window_;
  uint8_t kind_ = 1;
  bool exhausted_ = true;   // no byte left to read
  bool lineStart_ = true;   // the current byte begins a line
  bool inMessage_ = false;  // a message is being read
  MsgLineQueue queue_;      // its source lines
  std::string line_;        // the line being built
  bool dropping_ = false;   // the message has more lines than are kept
};

}  // namespace vm

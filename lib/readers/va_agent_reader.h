#pragma once
// The Virtual Access and Agent reader: export files whose messages are
// separated by lines of equal signs (ten for "VirtualAccess", eight for
// "Agent") or, in one Agent layout, by "From " lines. Virtual Access files
// mix forum messages, newsgroup articles and mail; Agent files hold
// articles and mail. Each message's header is read by ParseNewsArticle,
// which also tells its kind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/readers/byte_window.h"
#include "lib/readers/msg_line_queue.h"
#include "lib/readers/reader.h"
#include "lib/readers/reader_frame.h"
#include "lib/readers/reader_services.h"

namespace vm {

// The two file families it reads.
enum class VaAgentType : uint8_t { VirtualAccess, Agent };

// The layout of an Agent file, decided at its start.
enum class AgentLayout : uint8_t {
  None = 0,        // no message start found: nothing is read
  EqualSigns = 1,  // messages after lines of eight "="
  FromLines = 2,   // messages after "From <address> <date>" lines
};

// The length of a "From " line (before its line end) when that line ends
// within the first 100 characters of `text` and holds an "@" before its
// end; 0 otherwise.
std::size_t ScanAgentFrom(std::string_view text);

// The forum fields of a Virtual Access forum message from its header
// lines ("HARDWARE/S4_Printers #4711, 12 lines, 345 chars, 05-Mar-1997
// 10:11" and an optional "Comment to 4700"): forum name, section number and
// name, message number, date and reference. False when the message number
// is 0 or not a number.
bool ParseVaForumHeader(std::string_view first, std::string_view second, NewHRRecord& r);

class VaAgentReader : public Reader {
 public:
  explicit VaAgentReader(VaAgentType type) : type_(type) {}

  StepResult open(const ReaderSource& source, ReaderServices& services) override;
  StepResult step(int32_t budget) override;
  // The count of bytes read so far.
  double progress() const override { return static_cast<double>(window_.count()); }

  AgentLayout layout() const { return layout_; }

 private:
  std::size_t separatorWidth() const;
  bool atLineStart() const;
  std::size_t fromLineLength() const;
  bool atMessageStart() const;
  bool seekMessage();
  bool readMessage();
  void queueLine(std::string& line, bool continued);
  bool processMessage();

  VaAgentType type_;
  AgentLayout layout_ = AgentLayout::None;
  ReaderServices* services_ = nullptr;
  ByteWindow window_;
  MsgLineQueue queue_;
  std::size_t queuedBytes_ = 0;
  bool crlf_ = true;
  uint32_t calls_ = 0;
  bool finished_ = true;
};

}  // namespace vm

#pragma once
// The text captures of the online-service clients: "AUTOSIG", "OzCIS",
// "OzWin I", "OzWin II", "TAPCIS 5.x" and "TAPCIS 6.x".
//
// A capture is a run of messages, each a few header lines followed by its
// text. The sniffer tells from the first lines whether a file holds forum
// messages or mail; the reader then takes the file in portions of about
// 2500 queued lines, rounded up to the end of a message, and stages at most
// the budget of messages per call (all that is left once the file has
// ended). Forum messages keep the numbers the service gave them; mail takes
// the run's numbers.
//
// CaptureQueueReader is the queue and its per-call processing, shared with
// the NavCIS Save reader; each format supplies its sniff rule, its message
// marker and its header grammar.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "lib/readers/capture_lines.h"
#include "lib/readers/msg_line_queue.h"
#include "lib/readers/reader.h"
#include "lib/readers/reader_frame.h"

namespace vm {

class ReaderServices;

// What a capture holds, as the sniffer answers.
enum CaptureKind : uint8_t { CaptureNone = 0, CaptureForum = 1, CaptureMail = 2 };

// SniffMsgFile: the kind of a capture of the given import type, from its
// first lines (0 for a type that is not a capture type). `targetKind` is the
// kind of the run's chosen database (2 mail).
uint8_t SniffMsgFile(std::string_view typeName, uint8_t targetKind, LineSource& lines);

class CaptureQueueReader : public Reader {
 public:
  // Lines queued per call before reading on to the next message start.
  static constexpr std::size_t kQueueEntries = 2500;
  // Source bytes read per call at most, so that no call reads a long file
  // whole; an unfinished message waits in the queue for the next call.
  static constexpr uint64_t kBytesPerCall = 1 << 20;
  // Lines of one message kept at most: more cannot reach the text's 64000
  // characters, the rest is read and left out.
  static constexpr std::size_t kMessageEntries = 40000;

  StepResult open(const ReaderSource& source, ReaderServices& services) override;
  StepResult step(int32_t budget) override;
  double progress() const override;

  // The sniffer's answer for the open file.
  uint8_t kind() const { return kind_; }

 protected:
  // The kind of the file from its first lines; 0 when it is no such file.
  virtual uint8_t sniff(LineSource& lines) = 0;
  // The line start of every message of the open file's kind.
  virtual std::string_view marker() const = 0;
  // Reads the header of the message on entries first .. last of the queue
  // (first holds the marker) into `m`. False when the message is skipped
  // (the reader counts it); true with the entry where its text starts.
  virtual bool readHeader(std::size_t first, std::size_t last, StagedMessage& m,
                          std::size_t& textStart) = 0;
  // Prepares the format's own state for a new file.
  virtual void prepare() {}

  // The source line that starts at entry i (its pieces joined).
  std::string lineAt(std::size_t i) const;
  std::size_t queued() const { return queue_.size(); }
  // True when the message kind is one the run imports.
  bool wanted() const;

  ReaderServices* services_ = nullptr;
  uint8_t kind_ = CaptureNone;

 private:
  void queueLine(const std::string& line);
  bool isMarker(std::size_t i) const;
  std::size_t withoutClosingLine(std::size_t first, std::size_t end) const;
  void readPortion();
  void process(int32_t budget);
  void stageMessage(std::size_t first, std::size_t last);

  std::unique_ptr<LineSource> lines_;
  MsgLineQueue queue_;
  std::string carry_;  // the marker line of the next message, read ahead
  bool hasCarry_ = false;
  bool ended_ = false;      // the source has no more lines
  bool tailWhole_ = false;  // the queue ends with the end of a message
  std::size_t tailEntries_ = 0;
};

// The reader of the six capture types (ConvTapcis); the family comes from
// the run's import type name.
class CaptureReader : public CaptureQueueReader {
 public:
  enum class Family : uint8_t { Autosig, OzCis, OzWin1, OzWin2, Tapcis5, Tapcis6 };

 protected:
  uint8_t sniff(LineSource& lines) override;
  std::string_view marker() const override;
  bool readHeader(std::size_t first, std::size_t last, StagedMessage& m,
                  std::size_t& textStart) override;
  void prepare() override;

 private:
  bool forumHeader(std::size_t b, std::size_t last, StagedMessage& m, std::size_t& textStart);
  bool mailHeader(std::size_t b, std::size_t last, StagedMessage& m, std::size_t& textStart);
  bool ozFamily() const {
    return family_ == Family::OzCis || family_ == Family::OzWin1 || family_ == Family::OzWin2;
  }
  Family family_ = Family::Tapcis6;
};

}  // namespace vm

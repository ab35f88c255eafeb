#pragma once
// The lines of one message, as the text readers collect them and the MIME
// routines mark and join them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vm {

// Longest piece of a line in one entry; longer lines go on in the next entry.
inline constexpr std::size_t kLinePieceSize = 400;

// One line, or one 400-character piece of a longer line.
struct MsgLine {
  std::string line;       // at most kLinePieceSize characters
  uint32_t length = 0;    // characters used, trailing blanks not counted
  uint8_t continued = 0;  // 1 when the line goes on in the next entry
};

// The queue of one message's lines, in file order. Entries are numbered
// from 1 as the MIME routines address them.
using MsgLineQueue = std::vector<MsgLine>;

// A line of the queue built from its text (cut to kLinePieceSize).
MsgLine makeLine(std::string_view text, bool continued = false);

// Most text one message may queue; the lines after it are dropped, as they
// cannot reach the staged text (at most 64000 characters).
inline constexpr std::size_t kMaxQueuedText = 8u << 20;

// Appends a line (or a piece of one) unless the queue already holds
// kMaxQueuedText; queuedBytes counts the text queued, a line end each.
void queueBounded(MsgLineQueue& queue, std::size_t& queuedBytes, std::string_view text,
                  bool continued);

// Line buffers of queues a reader is done with, kept for the lines of its
// next message, so that a line costs no new memory.
class SpareLines {
 public:
  // Takes the queue's entries (the queue is left empty).
  void takeFrom(MsgLineQueue& queue);
  // queueBounded() with the new entry's text in a spare buffer.
  void queueBounded(MsgLineQueue& queue, std::size_t& queuedBytes, std::string_view text,
                    bool continued);

 private:
  // At most this many are kept: a message of very many lines does not
  // leave them all behind.
  static constexpr std::size_t kMaxKept = 4096;
  std::vector<std::string> buffers_;
};

// True when the entry is an empty line (nothing but blanks).
inline bool isEmptyLine(const MsgLine& l) { return l.length == 0; }

}  // namespace vm

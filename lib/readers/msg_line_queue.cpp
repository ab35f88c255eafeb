/*
 * Builds queue entries and limits the text one message may collect. The byte count belongs to the
 * caller, who must reset it with each new queue. SpareLines moves string buffers out of a finished
 * queue and into later entries.
 */
#include "lib/readers/msg_line_queue.h"

#include "platform/core/text.h"

namespace vm {

namespace {

// The length counts the characters up to the last non-blank one.
void fillLine(MsgLine& l, std::string_view text, bool continued) {
  l.line.assign(text.substr(0, kLinePieceSize));
  l.length = static_cast<uint32_t>(clip(l.line).size());
  l.continued = continued ? 1 : 0;
}

}  // namespace

MsgLine makeLine(std::string_view text, bool continued) {
  MsgLine l;
  fillLine(l, text, continued);
  return l;
}

void queueBounded(MsgLineQueue& queue, std::size_t& queuedBytes, std::string_view text,
                  bool continued) {
  // Tested before adding, so the last entry accepted may carry the count past the limit.
  if (queuedBytes >= kMaxQueuedText) return;
  queue.push_back(makeLine(text, continued));
  queuedBytes += text.size() + 1;
}

void SpareLines::takeFrom(MsgLineQueue& queue) {
  for (MsgLine& l : queue) {
    // Buffers beyond the cap stay in the queue and are freed by clear().
    if (buffers_.size() == kMaxKept) break;
    buffers_.push_back(std::move(l.line));
  }
  queue.clear();
}

void SpareLines::queueBounded(MsgLineQueue& queue, std::size_t& queuedBytes, std::string_view text,
                              bool continued) {
  if (queuedBytes >= kMaxQueuedText) return;
  MsgLine& l = queue.emplace_back();
  if (!buffers_.empty()) {
    l.line = std::move(buffers_.back());
    buffers_.pop_back();
  }
  fillLine(l, text, continued);
  queuedBytes += text.size() + 1;
}

}  // namespace vm

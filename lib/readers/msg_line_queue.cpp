#include "lib/readers/msg_line_queue.h"

#include "platform/core/text.h"

namespace vm {

// The length counts the characters up to the last non-blank one.
MsgLine makeLine(std::string_view text, bool continued) {
  MsgLine l;
  l.line.assign(text.substr(0, kLinePieceSize));
  l.length = static_cast<uint32_t>(clip(l.line).size());
  l.continued = continued ? 1 : 0;
  return l;
}

void queueBounded(MsgLineQueue& queue, std::size_t& queuedBytes, std::string_view text,
                  bool continued) {
  if (queuedBytes >= kMaxQueuedText) return;
  queue.push_back(makeLine(text, continued));
  queuedBytes += text.size() + 1;
}

}  // namespace vm

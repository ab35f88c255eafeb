// The Pegasus folder reader.
//
// Per folder:
//   open()  the byte window loaded
//   step()  up to k messages on the k-th step (at most the budget): the
//           first message found behind the NUL before the first ":", each
//           later one after LF 1Ah; readMessage(): its lines into the
//           queue; ParsePegasusMsg(), ImpForum 5: skipped, or numbered and
//           staged
// The folder is read to its last byte: a last line without a line end is
// kept, and a message whose header is its last line is staged with an
// empty text. An empty message (LF 1Ah right after LF 1Ah) is passed over,
// and so is one with neither a From:, Date:, Subject: or To: line nor text.
#include "lib/readers/pegasus_reader.h"

#include <algorithm>

#include "lib/readers/inet_address.h"
#include "lib/readers/inet_mail_reader.h"
#include "lib/readers/mail_staging.h"
#include "lib/readers/mime_strip.h"
#include "platform/core/text.h"

namespace vm {

namespace {

constexpr int kEndMark = 0x1A;

}  // namespace

bool ParsePegasusMsg(MsgLineQueue& q, std::size_t& bodyStart, NewHRRecord& r,
                     ReaderServices& services) {
  if (!ParseInetMsg(q, 0, bodyStart, r, services)) return false;
  // Pegasus writes its own short Date: values; the first one counts.
  std::string date;
  bool dateSeen = false;
  for (std::size_t i = 0; i < q.size() && !endsHeader(q, i) && !dateSeen; ++i) {
    std::string_view line = std::string_view(q[i].line).substr(0, q[i].length);
    if (line.size() >= 5 && upper(line.substr(0, 5)) == "DATE:") {
      date = std::string(line.substr(5, 95));
      dateSeen = true;
    }
  }
  if (dateSeen) {
    std::string_view v = date;
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    ParseShortDate(r, clip(v), 0);
  }
  return true;
}

// One byte on: first the bytes behind the window's current one, then the
// window. False at the end of the file.
bool PegasusReader::advance() {
  if (behind_ < 0) {
    ++behind_;
    return true;
  }
  return window_.NextByte();
}

// The first ":" of the folder; the message starts right after the nearest
// NUL before it (or at the first byte). False when the folder has none.
bool PegasusReader::seekFirstMessage() {
  int64_t lastNul = 0;
  while (window_.peek(0) != ':') {
    if (window_.peek(0) == 0) lastNul = window_.count();
    if (!window_.NextByte()) return false;
  }
  behind_ = lastNul + 1 - window_.count();
  // Bytes no longer in the window (a NUL more than a window back) are lost
  // to the message; it starts with the oldest byte still held.
  while (behind_ < 0 && window_.peek(behind_) < 0) ++behind_;
  firstFound_ = true;
  return true;
}

// Past the next LF 1Ah; false when the folder ends first.
bool PegasusReader::seekNextMessage() {
  while (!(current() == '\n' && following() == kEndMark))
    if (!advance()) return false;
  return advance() && advance();
}

void PegasusReader::queueLine(std::string& line, bool continued) {
  queueBounded(queue_, queuedBytes_, line, continued);
  line.clear();
}

// The message's lines into the queue, up to LF 1Ah (left for the next
// search) or the end of the folder (answer true). A line ends at LF (a CR
// before it is dropped); a line ending in a single "=" goes on in the same
// entry without the "="; a line goes on in a new entry after 400
// characters.
bool PegasusReader::readMessage() {
  queue_.clear();
  queuedBytes_ = 0;
  std::string line;
  while (true) {
    int c = current();
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (following() == kEndMark) {
        if (!line.empty()) queueLine(line, false);
        return false;
      }
      if (line.size() >= 2 && line.back() == '=' && line[line.size() - 2] != '=') {
        line.pop_back();  // a soft line break
      } else {
        if (line == "=") line.clear();
        queueLine(line, false);
      }
    } else {
      if (line.size() == kLinePieceSize) queueLine(line, true);
      line.push_back(static_cast<char>(c));
    }
    if (!advance()) {
      if (!line.empty()) queueLine(line, false);
      return true;
    }
  }
}

// Parses the queued message, finds its target and stages it, or counts it
// skipped. True when it was staged.
bool PegasusReader::processMessage() {
  ReaderServices& services = *services_;
  StagedMessage m;
  clearStaged(m);
  std::size_t bodyStart = queue_.size();
  bool accepted = ParsePegasusMsg(queue_, bodyStart, m.rec, services);
  // Neither a header field nor text: a wrong file's bytes, no message.
  bool message =
      !accepted || hasMailHeaderField(queue_, bodyStart) || hasTextLines(queue_, bodyStart);
  accepted = accepted && message && targetOwnMailbox(m.rec, services);
  if (message) stageOrSkip(m, accepted, queue_, bodyStart, services);
  queue_.clear();
  queuedBytes_ = 0;
  return accepted;
}

StepResult PegasusReader::open(const ReaderSource& source, ReaderServices& services) {
  services_ = &services;
  queue_.clear();
  queuedBytes_ = 0;
  calls_ = 0;
  behind_ = 0;
  firstFound_ = false;
  finished_ = source.bytes == nullptr || !window_.load(*source.bytes, source.size);
  return finished_ ? StepResult::FileDone : StepResult::More;
}

StepResult PegasusReader::step(int32_t budget) {
  if (services_ == nullptr) finished_ = true;
  stageMessages(calls_, budget, finished_, [this] {
    bool found = firstFound_ ? seekNextMessage() : seekFirstMessage();
    if (!found) {
      finished_ = true;
      return false;
    }
    finished_ = readMessage();
    // Nothing but blank lines (an empty message, the end of the folder) is
    // no message.
    bool blank = std::all_of(queue_.begin(), queue_.end(),
                             [](const MsgLine& l) { return l.length == 0 && l.continued == 0; });
    if (blank) {
      queue_.clear();
      return false;
    }
    return processMessage();
  });
  return finished_ ? StepResult::FileDone : StepResult::More;
}

}  // namespace vm

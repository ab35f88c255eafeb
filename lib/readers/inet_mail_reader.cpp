// The Internet mail reader, one message per step.
//
// Per source file:
//   open()  load the byte window
//   step()  seekMessageStart(), seekFirstHeader(), readLines(): one message
//           into the queue; ParseInetMsg(), ImpForum 5: skipped, or
//           numbered, JoinLines() and staged
// A step answers FileDone once the end of the file was reached; the message
// read up to the end is still processed, whole: the last bytes of a file
// belong to its last message.
//
// Every loop over the bytes moves the window on at least one byte per turn,
// and every step consumes at least one byte, so no input can hang the
// reader.
#include "lib/readers/inet_mail_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "lib/readers/encoded_words.h"
#include "lib/readers/import_context.h"
#include "lib/readers/inet_address.h"
#include "lib/readers/mail_staging.h"
#include "lib/readers/mime_strip.h"
#include "platform/core/text.h"

namespace vm {

namespace {

constexpr std::string_view kByteMarker("\x7F\x00\x7F", 3);
constexpr std::string_view kSeparator = "From - ";

// A character that may stand in a header name.
bool isNameChar(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// A header value without the blanks and tabs that may follow the colon
// (many list servers write "From:<TAB>"), and without trailing blanks.
std::string_view headerText(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  return clip(value);
}

// The value of a header line from the 1-based character `from` to 100.
std::string headerValue(std::string_view line, std::size_t from) {
  if (line.size() < from) return {};
  return std::string(line.substr(from - 1, 101 - from));
}

// Whether the line begins with `name` (upper case) in the program's case
// mapping, as the upper-cased line would.
bool startsUpper(std::string_view line, std::string_view name) {
  if (line.size() < name.size()) return false;
  const auto& up = upperTable();
  for (std::size_t i = 0; i < name.size(); ++i)
    if (up[static_cast<unsigned char>(line[i])] != static_cast<unsigned char>(name[i]))
      return false;
  return true;
}

// The bytes after the current one in the window's run up to (not
// including) the first that `stops`: the count the reader may pass with
// skip() and land on that byte with one more NextByte.
template <typename Stops>
std::size_t ordinaryRun(std::string_view run, std::size_t from, std::size_t limit, Stops stops) {
  std::size_t n = from;
  limit = std::min(limit, run.size());
  while (n < limit && !stops(static_cast<unsigned char>(run[n]))) ++n;
  return n;
}

// A byte where the header search has something to test: the first letter
// of one of the four header names or of Content-Type, or a message start.
bool headerSearchStop(unsigned char b) {
  switch (b) {
    case 'F':
    case 'D':
    case 'T':
    case 'S':
    case 'C':
    case 'c':
    case 0x7F:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool ParseInetMsg(MsgLineQueue& q, std::size_t firstHeader, std::size_t& bodyStart, NewHRRecord& r,
                  ReaderServices& services) {
  std::string from, date, subject, to, boundary;
  bool fromSeen = false, dateSeen = false, subjectSeen = false, toSeen = false;
  bool pending = false;
  std::size_t i = firstHeader;
  for (; i < q.size(); ++i) {
    const MsgLine& l = q[i];
    if (endsHeader(q, i)) break;
    std::string_view line = std::string_view(l.line).substr(0, l.length);
    if (pending && line.size() > 9) {
      boundary = findBoundary(line);
      pending = boundary.empty();
    }
    // An address list is kept whole (its first address may end beyond
    // character 100); of two Date: lines the first counts.
    if (startsUpper(line, "FROM:")) {
      from = std::string(line.substr(5));
      fromSeen = true;
    } else if (startsUpper(line, "DATE:")) {
      if (!dateSeen) date = headerValue(line, 6);
      dateSeen = true;
    } else if (startsUpper(line, "SUBJE")) {
      if (startsUpper(line, "SUBJECT:")) {
        // An encoded subject is decoded whole before it is cut.
        subject = line.find("=?") != std::string_view::npos ? DecodeEncodedWords(line.substr(8))
                                                            : headerValue(line, 9);
        subjectSeen = true;
      }
    } else if (startsUpper(line, "CONTE")) {
      std::string type = MediaType(line);
      if (type == "text/html") return false;
      if (type.starts_with("multipart/")) {
        boundary = findBoundary(line);
        pending = boundary.empty();
      }
    } else if (startsUpper(line, "TO:")) {
      to = std::string(line.substr(3));
      toSeen = true;
    }
  }
  if (pending) return false;
  bodyStart = i < q.size() ? i + 1 : q.size();

  if (dateSeen) {
    ParseHeaderDate(r, date);
  } else {
    r.DATE = 0;
    r.TIME = 0;
  }
  setField(r.HEADING, subjectSeen ? StripRe(headerText(subject)) : std::string());
  if (fromSeen) SplitAddress(r, SenderSide, headerText(from), NameWords::Decoded);
  if (toSeen) {
    std::string_view v = headerText(to);
    if (v.size() > 3 && v.ends_with("(X)")) v = clip(v.substr(0, v.size() - 3));
    v = FirstAddress(v);
    if (!v.empty()) SplitAddress(r, ReceiverSide, v, NameWords::Decoded);
  }

  std::string sender = fieldText(r.S_CISADRESS), receiver = fieldText(r.R_CISADRESS);
  uint8_t direction = services.OwnAddress(3, r.INTERNAL, sender, receiver);
  r.MAILTYPE = direction == MailSent ? MailSent : MailReceived;
  setField(r.S_CISADRESS, sender);
  setField(r.R_CISADRESS, receiver);
  const std::string& mailbox = services.options().ImpOwnName;
  if (r.MAILTYPE == MailSent)
    setField(r.S_NAME, mailbox);
  else
    setField(r.R_NAME, mailbox);

  if (!boundary.empty() && MarkNonTextParts(q, bodyStart, boundary) == BodyParts::HtmlOnly)
    replaceByHtmlNote(q, bodyStart);
  return true;
}

// ---- the byte walk --------------------------------------------------------

// Moves the window on; false when the file ended before all bytes were
// passed.
bool InetMailReader::advance(int64_t bytes) {
  for (int64_t i = 0; i < bytes; ++i)
    if (!window_.NextByte()) return false;
  return true;
}

bool InetMailReader::atLineStart() const {
  int before = window_.peek(-1);
  return before == -1 || before == '\n';
}

// A message start marker at the current byte: 7F 00 7F anywhere, or
// "From - " at the start of a line.
bool InetMailReader::atMessageStart() const {
  if (layout_ == InetMailLayout::ByteMarked) return window_.holds(kByteMarker);
  return window_.peek(0) == 'F' && atLineStart() && window_.holds(kSeparator);
}

// Step 1: on to the next message start; false when the file has none. A
// start can only be at its marker's first byte: the bytes before one are
// passed over in runs.
bool InetMailReader::seekMessageStart() {
  const unsigned char first = layout_ == InetMailLayout::ByteMarked ? 0x7F : 'F';
  while (!atMessageStart()) {
    std::size_t n =
        ordinaryRun(window_.run(), 1, SIZE_MAX, [&](unsigned char b) { return b == first; });
    if (n > 1) window_.skip(n - 1);
    if (!advance(1)) return false;
  }
  return true;
}

// Step 2: on to the first header line of the message. A header name counts
// where a name begins (so "To: " inside "Delivered-To: " does not), with a
// blank or a tab after its colon. The
// search stops at the next message start: a message without any of the
// four headers is skipped, never merged with the next one. A Content-Type
// field passed over on the way (servers that sort their header fields put
// it first) is kept in preHeader_, so it still decides the content type.
InetMailReader::HeaderSearch InetMailReader::seekFirstHeader() {
  static constexpr std::string_view kNames[] = {"From:", "Date:", "To:", "Subject:"};
  preHeader_.clear();
  while (true) {
    if (!advance(1)) return HeaderSearch::EndOfFile;
    if (atMessageStart()) return HeaderSearch::NextMessage;
    int c = window_.peek(0);
    if (c != 'F' && c != 'D' && c != 'T' && c != 'S') {
      if ((c == 'C' || c == 'c') && !isNameChar(window_.peek(-1))) keepContentType();
      // The bytes up to the next one worth a test are passed over at once;
      // a letter inside a word begins no name.
      const std::string_view run = window_.run();
      std::size_t n = 1;
      while (n < run.size()) {
        const auto b = static_cast<unsigned char>(run[n]);
        if (headerSearchStop(b) &&
            (b == 0x7F || !isNameChar(static_cast<unsigned char>(run[n - 1]))))
          break;
        ++n;
      }
      if (n > 1) window_.skip(n - 1);
      continue;
    }
    if (isNameChar(window_.peek(-1))) continue;
    for (std::string_view n : kNames) {
      if (!window_.holds(n)) continue;
      int after = window_.peek(static_cast<int64_t>(n.size()));
      if (after == ' ' || after == '\t') return HeaderSearch::Found;
    }
  }
}

// At a "Content-Type" field (any case) before the first header line: the
// field and its continuation lines into preHeader_, read ahead in the
// window without moving on. At most kMaxPreHeader characters are kept.
void InetMailReader::keepContentType() {
  constexpr std::string_view kName = "content-type";
  for (std::size_t k = 0; k < kName.size(); ++k) {
    int b = window_.peek(static_cast<int64_t>(k));
    if (b < 0 || std::tolower(b) != kName[k]) return;
  }
  constexpr int64_t kMaxPreHeader = 2000;
  preHeader_.clear();
  std::string line;
  for (int64_t k = 0; k < kMaxPreHeader; ++k) {
    int b = window_.peek(k);
    if (b < 0) break;
    if (b == '\r' && window_.peek(k + 1) == '\n') ++k, b = '\n';
    if (b != '\n') {
      if (line.size() == kLinePieceSize) {
        preHeader_.push_back(makeLine(line, true));
        line.clear();
      }
      line.push_back(static_cast<char>(b));
      continue;
    }
    preHeader_.push_back(makeLine(line));
    line.clear();
    int next = window_.peek(k + 1);
    if (next != ' ' && next != '\t') return;
  }
  if (!line.empty()) preHeader_.push_back(makeLine(line));
}

// Queues a line or a 400-character piece of one.
void InetMailReader::queueLine(std::string& line, bool continued) {
  spareLines_.queueBounded(queue_, queuedBytes_, line, continued);
  line.clear();
}

// Steps 3 and 4: the message's lines into the queue, up to the next message
// start (not consumed) or the end of the file (answer true). Lines end at
// CR LF or a bare LF; a line goes on in a new entry after 400 characters.
// In the byte-marked layout the soft line break "=" CR LF and "=20" are
// dropped.
bool InetMailReader::readLines() {
  std::string& line = line_;
  line.clear();
  auto endOfFile = [&] {
    if (!line.empty()) queueLine(line, false);
    return true;
  };
  while (true) {
    if (atMessageStart()) {
      if (!line.empty()) queueLine(line, false);
      return false;
    }
    int c = window_.peek(0);
    if (layout_ == InetMailLayout::ByteMarked && c == '=') {
      int64_t skip = window_.holds("=\r\n") ? 3
                     : window_.holds("=\n") ? 2
                     : window_.holds("=20") ? 3
                                            : 0;
      if (skip > 0) {
        if (!advance(skip)) return endOfFile();
        continue;
      }
    }
    if (c == '\r' && window_.peek(1) == '\n') {
      queueLine(line, false);
      if (!advance(2)) return true;
      continue;
    }
    if (c == '\n') {
      queueLine(line, false);
      if (!advance(1)) return true;
      continue;
    }
    if (line.size() == kLinePieceSize) queueLine(line, true);
    // The current byte and the plain bytes after it go into the line at
    // once: up to a line end, the piece's end, or (byte-marked) an "=" or a
    // marker. A separator line begins only after a line end.
    std::string_view run = window_.run();
    auto stops = [this](unsigned char b) {
      return b == '\r' || b == '\n' ||
             (layout_ == InetMailLayout::ByteMarked && (b == '=' || b == 0x7F));
    };
    if (line.empty() && !run.empty()) {
      // A whole line of one piece in the run (the common case) goes into
      // the queue straight from the window, and on past its line end. In a
      // Netscape folder only a line feed ends a line (a carriage return
      // before it goes with it, any other is text), so the line end is
      // looked for at once.
      std::size_t k = run.size();
      bool crLf = false;
      if (layout_ == InetMailLayout::SeparatorLine) {
        const std::size_t within = std::min(run.size(), kLinePieceSize + 2);
        if (const void* lf = std::memchr(run.data(), '\n', within)) {
          const std::size_t at =
              static_cast<std::size_t>(static_cast<const char*>(lf) - run.data());
          crLf = at > 0 && run[at - 1] == '\r';
          k = crLf ? at - 1 : at;
        }
      } else {
        k = ordinaryRun(run, 1, kLinePieceSize + 1, stops);
        if (k < run.size()) crLf = run[k] == '\r' && k + 1 < run.size() && run[k + 1] == '\n';
        if (k < run.size() && !crLf && run[k] != '\n') k = run.size();
      }
      if (k >= 1 && k <= kLinePieceSize && k < run.size()) {
        spareLines_.queueBounded(queue_, queuedBytes_, run.substr(0, k), false);
        window_.skip(k);
        if (!advance(crLf ? 2 : 1)) return true;
        continue;
      }
    }
    std::size_t n = 1;
    if (run.empty()) {
      line.push_back(static_cast<char>(c));
    } else {
      n = ordinaryRun(run, 1, kLinePieceSize - line.size(), stops);
      line.append(run.data(), n);
      window_.skip(n - 1);
    }
    if (!advance(1)) return endOfFile();
  }
}

// ---- one message ------------------------------------------------------------

// Step 5: parse, choose the target, number and stage, or count a skip.
void InetMailReader::processMessage() {
  ReaderServices& services = *services_;
  StagedMessage& m = staged_;
  clearStaged(m);
  std::size_t bodyStart = queue_.size();
  bool accepted = ParseInetMsg(queue_, 0, bodyStart, m.rec, services);
  accepted = accepted && targetOwnMailbox(m.rec, services);
  stageOrSkip(m, accepted, queue_, bodyStart, services);
  spareLines_.takeFrom(queue_);
  queuedBytes_ = 0;
}

// The window loaded with the first records of the file.
StepResult InetMailReader::open(const ReaderSource& source, ReaderServices& services) {
  services_ = &services;
  queue_.clear();
  queuedBytes_ = 0;
  finished_ = source.bytes == nullptr || !window_.load(*source.bytes, source.size);
  return finished_ ? StepResult::FileDone : StepResult::More;
}

// One message, whatever the budget.
StepResult InetMailReader::step(int32_t /*budget*/) {
  bool done = false;
  if (finished_ || services_ == nullptr || !window_.hasCurrent() || !seekMessageStart()) {
    done = true;
  } else {
    switch (seekFirstHeader()) {
      case HeaderSearch::NextMessage:
        services_->countSkipped();
        break;
      case HeaderSearch::EndOfFile:
        services_->countSkipped();
        done = true;
        break;
      case HeaderSearch::Found:
        queue_ = preHeader_;
        done = readLines();
        processMessage();
        break;
    }
  }
  if (done) finished_ = true;
  return done ? StepResult::FileDone : StepResult::More;
}

}  // namespace vm

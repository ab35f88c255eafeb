// The Eudora mailbox reader.
//
// Per mailbox:
//   open()  the table of contents read into the offset list, the byte
//           window loaded
//   step()  up to k messages on the k-th step (at most the budget):
//           seekMessage(), readMessage(): one message into the queue;
//           ParseEudoraMsg(), ImpForum 5: skipped, or numbered and staged
// With a table of contents only a separator at a listed byte number starts
// or ends a message; a separator line inside a mail's text stays part of
// the text. Without one every separator at the start of a line counts.
// The file is read to its last byte: a last line without a line end is
// kept, and a message whose header is its last line is staged with an
// empty text when the header holds a From:, Date:, Subject: or To: line. A
// message with neither such a line nor any text (a separator line and a
// line of anything else) is no mail: it is passed over, not counted.
// Lines end at CR LF, LF or a bare CR (older Macintosh mailboxes).
#include "lib/readers/eudora_reader.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "lib/readers/encoded_words.h"
#include "lib/readers/inet_address.h"
#include "lib/readers/mail_staging.h"
#include "lib/readers/mime_strip.h"
#include "platform/core/text.h"

namespace vm {

namespace {

// Bytes from an entry mark to the entry's message offset, and the offset's
// size.
constexpr int64_t kTocOffsetAt = 38;
constexpr int64_t kTocOffsetSize = 4;

// The value of a header line from the 1-based character `from` to 100.
std::string headerValue(std::string_view line, std::size_t from) {
  if (line.size() < from) return {};
  return std::string(line.substr(from - 1, 101 - from));
}

// A header value without leading blanks and tabs and without trailing
// blanks.
std::string_view headerText(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  return clip(value);
}

std::string_view lineText(const MsgLine& l) { return std::string_view(l.line).substr(0, l.length); }

}  // namespace

// ---- table of contents ------------------------------------------------------

std::string EudoraTocPath(const std::string& mailboxPath) {
  namespace fs = std::filesystem;
  fs::path path(mailboxPath);
  std::string name = path.filename().string();
  if (name.size() < 4 || name[name.size() - 4] != '.') return {};
  std::string stem = name.substr(0, name.size() - 3);
  fs::path toc = path.parent_path() / (stem + "TOC");
  std::error_code ec;
  if (fs::is_regular_file(toc, ec)) return toc.string();
  // The mailbox's own directory may hold it in another case ("In.toc").
  fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string candidate = it->path().filename().string();
    if (candidate.size() == name.size() && equalNoCase(candidate, stem + "TOC") &&
        it->is_regular_file(ec))
      return it->path().string();
  }
  return {};
}

std::vector<int64_t> ScanTocFile(ByteSource& toc, uint64_t size) {
  std::vector<int64_t> offsets;
  ByteWindow w;
  if (!w.load(toc, size)) return offsets;
  static constexpr char kMark[] = "\xFF\xFF\xFF\xFF\xFF\xFF";
  const std::string_view mark(kMark, 6);
  // An entry's offset must lie inside the file: count + 41 <= size.
  while (static_cast<uint64_t>(w.count() + kTocOffsetAt + kTocOffsetSize - 1) <= w.size()) {
    if (w.peek(0) == 0xFF && w.holds(mark) && w.peek(6) != 0xFF) {
      uint32_t stored = 0;
      for (int64_t k = kTocOffsetSize - 1; k >= 0; --k)
        stored = (stored << 8) | static_cast<uint32_t>(w.peek(kTocOffsetAt + k) & 0xFF);
      offsets.push_back(offsets.empty() ? 1 : static_cast<int64_t>(stored) + 1);
      bool more = true;
      for (int64_t k = 0; k < kTocOffsetAt && more; ++k) more = w.NextByte();
      if (!more) break;
    }
    if (!w.NextByte()) break;
  }
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  return offsets;
}

std::vector<int64_t> ReadEudoraToc(const std::string& mailboxPath) {
  std::string tocPath = EudoraTocPath(mailboxPath);
  if (tocPath.empty()) return {};
  FileByteSource toc;
  if (!toc.open(tocPath)) return {};
  return ScanTocFile(toc, toc.size());
}

// ---- header -------------------------------------------------------------------

bool ParseEudoraMsg(const MsgLineQueue& q, std::size_t& bodyStart, NewHRRecord& r,
                    const ImportRunContext& options) {
  r.MAILTYPE = MailReceived;
  std::string separator, from, date, subject, to;
  bool fromSeen = false, dateSeen = false, subjectSeen = false, toSeen = false;
  bool sentLayout = false;
  std::size_t i = 0;
  for (; i < q.size(); ++i) {
    std::string_view line = lineText(q[i]);
    if (i == 0) separator = std::string(line.substr(0, std::min<std::size_t>(line.size(), 100)));
    // An address is kept whole (it may end beyond character 100); of two
    // Date: lines the first counts.
    if (line.starts_with("From:")) {
      from = std::string(line.substr(5));
      fromSeen = true;
    } else if (line.starts_with("Date:")) {
      if (!dateSeen) date = headerValue(line, 6);
      dateSeen = true;
    } else if (line.starts_with("Subje")) {
      if (line.starts_with("Subject:")) {
        subject = line.find("=?") != std::string_view::npos ? DecodeEncodedWords(line.substr(8))
                                                            : headerValue(line, 9);
        subjectSeen = true;
      }
    } else if (i > 0 && endsHeader(q, i)) {
      break;
    } else if (line.starts_with("To:")) {
      to = std::string(line.substr(3));
      toSeen = true;
      // Eudora writes the To: line first in the mail it sends.
      if (i == 1) sentLayout = true;
      r.MAILTYPE = i == 1 ? MailSent : MailReceived;
    }
  }
  bodyStart = i < q.size() ? i + 1 : q.size();

  // Sent mail is dated by its separator line ("From ???@??? Mon Dec 13
  // 18:45:29 2010", the date from character 18 on); received mail by its
  // Date: header, or by the separator when a To: line came first.
  if (r.MAILTYPE == MailSent || (!dateSeen && sentLayout)) {
    ParseShortDate(r, separator.size() > 17 ? std::string_view(separator).substr(17) : "", 1);
  } else if (dateSeen) {
    ParseShortDate(r, headerText(date), 0);
  } else {
    r.DATE = 0;
    r.TIME = 0;
  }
  setField(r.HEADING, subjectSeen ? StripRe(headerText(subject)) : std::string());

  if (r.MAILTYPE == MailSent) {
    setField(r.S_CISADRESS, options.ImpOwnAddress);
    setField(r.S_NAME, options.ImpOwnName);
    if (toSeen) {
      std::string_view v = headerText(to);
      if (v.size() > 3 && v.ends_with("(X)")) v = clip(v.substr(0, v.size() - 3));
      v = FirstAddress(v);
      if (!v.empty()) SplitAddress(r, ReceiverSide, v, NameWords::Decoded);
    }
  } else {
    if (fromSeen) SplitAddress(r, SenderSide, headerText(from), NameWords::Decoded);
    setField(r.R_CISADRESS, options.ImpOwnAddress);
    setField(r.R_NAME, options.ImpOwnName);
  }
  return fromSeen || dateSeen || subjectSeen || toSeen;
}

// ---- the byte walk ------------------------------------------------------------

bool EudoraReader::listed(int64_t byteNumber) const {
  return std::binary_search(offsets_.begin(), offsets_.end(), byteNumber);
}

bool EudoraReader::atLineStart() const {
  int before = window_.peek(-1);
  return before == -1 || before == '\n' || before == '\r';
}

// A separator that starts a message: at a listed byte number when the
// mailbox has a table of contents, else at the start of any line.
bool EudoraReader::atMessageStart() const {
  if (window_.peek(0) != 'F' || !window_.holds(kEudoraSeparator)) return false;
  return offsets_.empty() ? atLineStart() : listed(window_.count());
}

// On to the next message start; false when the file has none.
bool EudoraReader::seekMessage() {
  while (!atMessageStart())
    if (!window_.NextByte()) return false;
  return true;
}

void EudoraReader::queueLine(std::string& line, bool continued) {
  queueBounded(queue_, queuedBytes_, line, continued);
  line.clear();
}

// The message at the current separator into the queue, its separator line
// first, up to the next message start (not consumed) or the end of the file
// (answer true). Lines end at CR LF, a bare LF or a bare CR; a line goes on
// in a new entry after 400 characters.
bool EudoraReader::readMessage() {
  queue_.clear();
  queuedBytes_ = 0;
  std::string line;
  bool first = true;
  while (true) {
    if (!first && line.empty() && atLineStart() && atMessageStart()) return false;
    first = false;
    int c = window_.peek(0);
    if (c == '\n' || c == '\r') {
      if (c == '\r' && window_.peek(1) == '\n') window_.NextByte();
      queueLine(line, false);
      if (!window_.NextByte()) return true;
      continue;
    }
    if (line.size() == kLinePieceSize) queueLine(line, true);
    line.push_back(static_cast<char>(c));
    if (!window_.NextByte()) {
      queueLine(line, false);
      return true;
    }
  }
}

// Parses the queued message, finds its target and stages it, or counts it
// skipped. True when it was staged.
bool EudoraReader::processMessage() {
  ReaderServices& services = *services_;
  StagedMessage m;
  clearStaged(m);
  std::size_t bodyStart = queue_.size();
  bool fields = ParseEudoraMsg(queue_, bodyStart, m.rec, services.options());
  if (!fields && !hasTextLines(queue_, bodyStart)) {
    queue_.clear();
    queuedBytes_ = 0;
    return false;
  }
  bool accepted = targetOwnMailbox(m.rec, services);
  bool staged = stageOrSkip(m, accepted, queue_, bodyStart, services);
  queue_.clear();
  queuedBytes_ = 0;
  return staged;
}

StepResult EudoraReader::open(const ReaderSource& source, ReaderServices& services) {
  services_ = &services;
  queue_.clear();
  queuedBytes_ = 0;
  calls_ = 0;
  offsets_ = ReadEudoraToc(source.path);
  finished_ = source.bytes == nullptr || !window_.load(*source.bytes, source.size);
  return finished_ ? StepResult::FileDone : StepResult::More;
}

StepResult EudoraReader::step(int32_t budget) {
  if (services_ == nullptr) finished_ = true;
  stageMessages(calls_, budget, finished_, [this] {
    if (!window_.hasCurrent() || !seekMessage()) {
      finished_ = true;
      return false;
    }
    finished_ = readMessage();
    return processMessage();
  });
  return finished_ ? StepResult::FileDone : StepResult::More;
}

}  // namespace vm

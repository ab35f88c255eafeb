// The Virtual Access and Agent reader.
//
// Per file:
//   open()  the byte window loaded; for "Agent" the layout found in the
//           first 300 bytes
//   step()  up to k messages on the k-th step (at most the budget):
//           seekMessage(), readMessage(): one message, its separator line
//           first, into the queue; the Virtual Access header block;
//           ParseNewsArticle() for its header and kind; forum, article or
//           mail rules; skipped, or staged
// Separators count at the start of a line only. The file is read to its
// last byte: a last line without a line end is kept, and a message whose
// header is its last line is staged with an empty text.
#include "lib/readers/va_agent_reader.h"

#include <algorithm>

#include "lib/readers/mail_staging.h"
#include "lib/readers/mime_strip.h"
#include "lib/readers/month_date.h"
#include "lib/readers/news_article.h"
#include "platform/core/text.h"

namespace vm {

namespace {

// The line that closes a Virtual Access header block.
constexpr std::string_view kDashes = "----------";
// Bytes at the start of an Agent file in which its layout is looked for.
constexpr int64_t kLayoutSearch = 300;
// The greatest distance of a forum reference below its message's number.
constexpr uint32_t kMaxReferenceDistance = 30000;

std::string_view lineText(const MsgLine& l) { return std::string_view(l.line).substr(0, l.length); }

// The digits at the start of a text; -1 when it starts with none (or holds
// a number too large for a message number).
int64_t leadingNumber(std::string_view s) {
  int64_t n = 0;
  std::size_t i = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    n = n * 10 + (s[i] - '0');
    if (n > UINT32_MAX) return -1;
  }
  return i == 0 ? -1 : n;
}

}  // namespace

std::size_t ScanAgentFrom(std::string_view text) {
  text = text.substr(0, std::min<std::size_t>(text.size(), 100));
  std::size_t lf = text.find('\n');
  if (lf == std::string_view::npos) return 0;
  std::size_t length = lf > 0 && text[lf - 1] == '\r' ? lf - 1 : lf;
  return text.substr(0, length).find('@') == std::string_view::npos ? 0 : length;
}

bool ParseVaForumHeader(std::string_view first, std::string_view second, NewHRRecord& r) {
  first = first.substr(0, std::min<std::size_t>(first.size(), 100));
  // The forum before the first "/" (from the second character on).
  std::size_t slash = first.size() > 1 ? first.find('/', 1) : std::string_view::npos;
  std::size_t tokenEnd = 0;
  if (slash != std::string_view::npos) {
    setField(r.FOR_DESCRIPTION, upper(first.substr(0, slash)));
    std::size_t blank = first.find(' ', slash + 1);
    tokenEnd = blank == std::string_view::npos ? first.size() : blank;
    std::string_view token =
        first.substr(slash + 1, std::min<std::size_t>(tokenEnd - slash - 1, 30));
    std::size_t under = token.find('_');
    if (under != std::string_view::npos && under < 29) {
      int64_t section = leadingNumber(token.substr(std::min<std::size_t>(1, token.size())));
      r.SECTIONNUMBER = static_cast<uint8_t>(section > 0 && section < 256 ? section : 0);
      setField(r.SEC_DESCRIPTION, token.substr(under + 1));
    } else {
      r.SECTIONNUMBER = 0;
      setField(r.SEC_DESCRIPTION, token);
    }
  } else {
    std::size_t blank = first.find(' ');
    tokenEnd = blank == std::string_view::npos ? first.size() : blank;
  }
  // The message number between "#" and the next "," (within 50).
  if (tokenEnd + 1 >= first.size() || first[tokenEnd + 1] != '#') return false;
  std::string_view head = first.substr(0, std::min<std::size_t>(first.size(), 50));
  std::size_t comma = head.find(',', tokenEnd + 2);
  if (comma == std::string_view::npos) return false;
  std::string_view digits = trim(first.substr(tokenEnd + 2, comma - tokenEnd - 2));
  int64_t number = leadingNumber(digits);
  if (number <= 0 ||
      static_cast<std::size_t>(std::count_if(digits.begin(), digits.end(), [](char c) {
        return c >= '0' && c <= '9';
      })) != digits.size())
    return false;
  r.MSGNUMBER = static_cast<uint32_t>(number);
  // The date after "chars, ": "05-Mar-1997" or "05-Mar-97".
  std::size_t chars = first.find("chars, ", first.find(','));
  if (chars != std::string_view::npos && chars < 82) {
    std::string_view d = first.substr(chars + 7);
    bool twoDigits = d.size() <= 9 || d[9] == ' ';
    auto part = [&](std::size_t from, std::size_t n) {
      return from < d.size() ? d.substr(from, n) : std::string_view();
    };
    r.DATE = MonthDate(std::max<int64_t>(leadingNumber(trim(part(0, 2))), 0),
                       std::max<int64_t>(leadingNumber(part(7, twoDigits ? 2 : 4)), 0), part(3, 3));
  }
  // "Comment to 4700": the message replied to, when it lies below.
  if (second.starts_with("Comment to ")) {
    int64_t ref = leadingNumber(second.substr(11));
    bool stands = ref > 0 && ref <= number && number - ref <= kMaxReferenceDistance;
    r.REFNUMBER = stands ? static_cast<uint32_t>(ref) : 0;
  }
  return true;
}

// ---- the byte walk ------------------------------------------------------------

std::size_t VaAgentReader::separatorWidth() const {
  return type_ == VaAgentType::VirtualAccess ? 10 : 8;
}

bool VaAgentReader::atLineStart() const {
  int before = window_.peek(-1);
  return before == -1 || before == '\n';
}

// The length of the "From " line at the current byte (0: none).
std::size_t VaAgentReader::fromLineLength() const {
  if (!window_.holds("From ")) return 0;
  std::string text;
  for (int64_t k = 0; k < 100; ++k) {
    int c = window_.peek(k);
    if (c < 0) break;
    text.push_back(static_cast<char>(c));
  }
  return ScanAgentFrom(text);
}

// A message start at the current byte, which begins a line: a separator
// line of equal signs ending right after them, or (Agent "From " layout) a
// "From " line with an address.
bool VaAgentReader::atMessageStart() const {
  if (type_ == VaAgentType::Agent && layout_ == AgentLayout::None) return false;
  if (type_ == VaAgentType::Agent && layout_ == AgentLayout::FromLines)
    return window_.peek(0) == 'F' && fromLineLength() > 0;
  if (window_.peek(0) != '=') return false;
  const int64_t width = static_cast<int64_t>(separatorWidth());
  for (int64_t k = 0; k < width; ++k)
    if (window_.peek(k) != '=') return false;
  int after = window_.peek(width);
  return after == '\n' || (after == '\r' && window_.peek(width + 1) == '\n');
}

bool VaAgentReader::seekMessage() {
  while (!(atLineStart() && atMessageStart()))
    if (!window_.NextByte()) return false;
  return true;
}

void VaAgentReader::queueLine(std::string& line, bool continued) {
  queueBounded(queue_, queuedBytes_, line, continued);
  line.clear();
}

// The message at the current start into the queue, its separator line
// first, up to the next message start (not consumed) or the end of the
// file (answer true). The separator's line end is the message's line
// terminator: with CR LF a CR alone stays in the line.
bool VaAgentReader::readMessage() {
  queue_.clear();
  queuedBytes_ = 0;
  std::string line;
  // The separator line and its terminator.
  while (window_.peek(0) != '\n') {
    line.push_back(static_cast<char>(window_.peek(0)));
    if (!window_.NextByte()) {
      queueLine(line, false);
      return true;
    }
  }
  crlf_ = !line.empty() && line.back() == '\r';
  if (crlf_) line.pop_back();
  queueLine(line, false);
  if (!window_.NextByte()) return true;
  while (true) {
    if (line.empty() && atLineStart() && atMessageStart()) return false;
    int c = window_.peek(0);
    bool lineEnd = crlf_ ? c == '\r' && window_.peek(1) == '\n' : c == '\n';
    if (lineEnd) {
      if (crlf_) window_.NextByte();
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

// Parses the queued message and stages or skips it; true when it was
// staged. A queue of the separator alone is no message.
bool VaAgentReader::processMessage() {
  if (queue_.size() < 2) return false;
  ReaderServices& services = *services_;
  const ImportRunContext& options = services.options();
  StagedMessage m;
  clearStaged(m);
  NewHRRecord& r = m.rec;

  // The Virtual Access header block: a header line, maybe a second one,
  // closed by ten dashes.
  std::size_t header = 1;
  std::string first, second;
  bool accepted = true;
  if (type_ == VaAgentType::VirtualAccess) {
    if (lineText(queue_[header]) == std::string_view("==========")) ++header;
    if (header < queue_.size()) first = std::string(lineText(queue_[header++]));
    if (header < queue_.size() && lineText(queue_[header]) != kDashes) {
      second = std::string(lineText(queue_[header++]));
    }
    if (header < queue_.size() && lineText(queue_[header]) == kDashes)
      ++header;
    else
      accepted = false;
  }
  NewsParse parse{};
  if (accepted) {
    parse = ParseNewsArticle(queue_, nullptr, header, r, services);
    // A mail with neither a header field nor text: no message (a wrong
    // file's bytes).
    if (parse.kind == NewsMail && !hasMailHeaderField(queue_, parse.bodyStart) &&
        !hasTextLines(queue_, parse.bodyStart)) {
      queue_.clear();
      queuedBytes_ = 0;
      return false;
    }
    uint8_t kind = parse.kind;
    switch (parse.kind) {
      case NewsForum:
        accepted = type_ == VaAgentType::VirtualAccess && options.ImpForumWanted &&
                   ParseVaForumHeader(first, second, r);
        if (accepted) {
          accepted = targetDatabase(services, fieldText(r.FOR_DESCRIPTION), r, kind) &&
                     (options.ImpReimport == 1 || !services.InSaveFile(r.INTERNAL, r.MSGNUMBER));
        }
        break;
      case NewsArticle: {
        std::string group = fieldText(r.FOR_DESCRIPTION);
        // A newsgroup name of another form is skipped; an article that
        // names no newsgroup goes to the run's target.
        accepted = options.ImpNewsWanted != 0 && (group.empty() || IsNewsgroupName(group));
        if (group.empty()) group = clipped(options.ImpTargetName);
        if (accepted && !group.empty()) {
          setField(r.FOR_DESCRIPTION, group);
          accepted = targetDatabase(services, group, r, kind);
          r.SECTIONNUMBER = 1;
          setField(r.SEC_DESCRIPTION, std::string_view(group).substr(0, 30));
          // Two articles may not share a staged number: one without a
          // Message-ID draws its own.
          if (r.MSGNUMBER == 0) r.MSGNUMBER = services.takeNumber();
        } else {
          accepted = false;
        }
        break;
      }
      case NewsMail:
        accepted = options.ImpMailWanted != 0 && targetOwnMailbox(r, services);
        break;
      default:
        accepted = false;  // HTML
    }
  }
  stageOrSkip(m, accepted, queue_, parse.bodyStart, services);
  queue_.clear();
  queuedBytes_ = 0;
  return accepted;
}

StepResult VaAgentReader::open(const ReaderSource& source, ReaderServices& services) {
  services_ = &services;
  services.clearLearnedGroup();
  queue_.clear();
  queuedBytes_ = 0;
  calls_ = 0;
  layout_ = AgentLayout::None;
  finished_ = source.bytes == nullptr || !window_.load(*source.bytes, source.size);
  if (!finished_ && type_ == VaAgentType::Agent) {
    for (int64_t k = 0; k < kLayoutSearch && layout_ == AgentLayout::None; ++k) {
      if (window_.peek(k) < 0) break;
      bool equals = true;
      for (int64_t e = 0; e < 8 && equals; ++e) equals = window_.peek(k + e) == '=';
      if (equals) {
        layout_ = AgentLayout::EqualSigns;
        break;
      }
      if (window_.peek(k) == 'F') {
        std::string text;
        for (int64_t e = 0; e < 100 && window_.peek(k + e) >= 0; ++e)
          text.push_back(static_cast<char>(window_.peek(k + e)));
        if (text.starts_with("From ") && ScanAgentFrom(text) > 0) layout_ = AgentLayout::FromLines;
      }
    }
    // An Agent file of neither layout holds nothing to read.
    if (layout_ == AgentLayout::None) finished_ = true;
  }
  return finished_ ? StepResult::FileDone : StepResult::More;
}

StepResult VaAgentReader::step(int32_t budget) {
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

// The news file reader, a growing number of articles per step.
//
// Per source file:
//   open()  forget the learned newsgroup, load the byte window
//   step()  nextArticle(): on to the next index record or header line, the
//           index record into index_, the article's lines into the queue;
//           processArticle(): ParseNewsArticle(), the target by newsgroup,
//           numbered, JoinLines() and staged, or skipped and counted
//
// The whole file is read, its last byte included: the line that the end of
// the file cuts off is queued like any other. Every loop over the bytes
// moves the window on at least one byte per turn, so no input can hang the
// reader, and no read looks beyond the end of the file.
#include "lib/readers/news_file_reader.h"

#include <algorithm>
#include <limits>

#include "lib/readers/import_context.h"
#include "lib/readers/mail_staging.h"
#include "lib/readers/mime_strip.h"
#include "platform/core/text.h"

namespace vm {

namespace {

constexpr int kIndexMark = 0xBC;
// From the index mark to the "<" of the Message-ID.
constexpr int64_t kIndexIdOffset = 22;
// How far a field's terminator is looked for, and how far the reader moves
// on when there is none.
constexpr int64_t kFieldSearch = 400;
constexpr int64_t kFieldSkip = 402;
// Body lines counted when an article has no Lines: header.
constexpr int64_t kNoLinesValue = 1000000;
constexpr std::size_t kSectionSize = 30;

bool isNameChar(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// The number at the start of a Lines: value; 0 when there is none.
int64_t linesNumber(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  int64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9' || n > kNoLinesValue) break;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

// An index record, or (with `headerLines`) a header line that opens an
// article: a capital letter where no header name goes on, then "From:" or
// "Date:", or "Newsg", "Subje" or "Messa" with a ":" within 50 bytes.
NewsStart NewsFileReader::startAt(int64_t ahead, bool headerLines) const {
  int c = window_.peek(ahead);
  if (c == kIndexMark)
    return window_.peek(ahead + kIndexIdOffset) == '<' ? NewsStart::IndexRecord : NewsStart::None;
  if (!headerLines || c < 'A' || c > 'Z') return NewsStart::None;
  if (c != 'F' && c != 'D' && c != 'N' && c != 'S' && c != 'M') return NewsStart::None;
  if (isNameChar(window_.peek(ahead - 1))) return NewsStart::None;
  char head[5];
  for (int k = 0; k < 5; ++k) {
    int b = window_.peek(ahead + k);
    if (b < 0) return NewsStart::None;
    head[k] = static_cast<char>(b);
  }
  std::string_view h(head, 5);
  if (h == "From:" || h == "Date:") return NewsStart::HeaderLine;
  if (h != "Newsg" && h != "Subje" && h != "Messa") return NewsStart::None;
  for (int k = 5; k <= 55; ++k) {
    int b = window_.peek(ahead + k);
    if (b < 0 || b == '\n') return NewsStart::None;
    if (b == ':') return NewsStart::HeaderLine;
  }
  return NewsStart::None;
}

// A header name (a letter, then letters, digits and "-") and its ":" at the
// current byte.
bool NewsFileReader::headerNameAt() const {
  int c = window_.peek(0);
  if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  for (int64_t k = 1; k < 78; ++k) {
    int b = window_.peek(k);
    if (b == ':') return true;
    if (!isNameChar(b)) return false;
  }
  return false;
}

// Moves the window on; false when the file ended before all bytes were
// passed.
bool NewsFileReader::advance(int64_t bytes) {
  for (int64_t i = 0; i < bytes; ++i)
    if (!window_.NextByte()) return false;
  return true;
}

// One field of an index record from the current byte: up to `terminator`,
// looked for from the field's second byte up to 400 bytes on; at most
// `keep` characters are kept. Moves past the terminator.
NewsFileReader::Field NewsFileReader::readField(char terminator, std::size_t keep,
                                                std::string& out) {
  out.clear();
  for (int64_t k = 0; k <= kFieldSearch; ++k) {
    int b = window_.peek(k);
    if (b < 0) {
      advance(k + 1);
      return Field::EndOfFile;
    }
    if (k > 0 && startAt(k, false) == NewsStart::IndexRecord) {
      advance(k);
      return Field::NewRecord;
    }
    if (k > 0 && b == static_cast<unsigned char>(terminator)) {
      out.reserve(std::min<std::size_t>(keep, static_cast<std::size_t>(k)));
      for (int64_t j = 0; j < k && out.size() < keep; ++j)
        out.push_back(static_cast<char>(window_.peek(j)));
      return advance(k + 1) ? Field::Read : Field::EndOfFile;
    }
  }
  out.clear();
  return advance(kFieldSkip) ? Field::NoEnd : Field::EndOfFile;
}

// At an index record: its fields into index_, then on to the article's
// text. False when the record was abandoned (another record starts inside
// it) or the file ended inside it.
bool NewsFileReader::readIndexRecord() {
  if (!advance(kIndexIdOffset)) {
    endOfFile_ = true;
    return false;
  }
  NewsIndexHeader h;
  std::string word;
  struct IndexField {
    char terminator;
    std::size_t keep;
    std::string* out;
  };
  const IndexField fields[] = {{'\0', 60, &h.messageId}, {'\0', 50, &h.subject},
                               {'\0', 100, &h.sender},   {'\0', 400, &h.references},
                               {' ', 0, &word},          {':', 100, &h.newsgroups}};
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    // From the fourth field on, an empty field is a NUL at once.
    if (i >= 3 && window_.peek(0) == 0) {
      if (!advance(1)) {
        endOfFile_ = true;
        return false;
      }
      continue;
    }
    switch (readField(fields[i].terminator, fields[i].keep, *fields[i].out)) {
      case Field::Read:
      case Field::NoEnd:
        break;
      case Field::NewRecord:
        return false;
      case Field::EndOfFile:
        endOfFile_ = true;
        return false;
    }
  }
  // Of a list of references only the last is wanted.
  std::size_t lt = h.references.rfind('<');
  if (lt != std::string::npos && lt > 0) h.references.erase(0, lt);
  index_ = h;

  // On to the article text: its From: or Newsgroups: line, a header line
  // right after the record's last field, or the line after the record.
  while (true) {
    if (window_.holds("From:") || window_.holds("Newsgroups:")) return true;
    if (window_.peek(-1) == 0 && headerNameAt()) return true;
    if (startAt(0, false) == NewsStart::IndexRecord) {
      index_.clear();
      return false;
    }
    int c = window_.peek(0);
    if (!window_.NextByte()) {
      endOfFile_ = true;
      return true;
    }
    if (c == '\n') return true;
  }
}

// Queues a line or a 400-character piece of one.
void NewsFileReader::queueLine(std::string_view line, bool continued) {
  queueBounded(queue_, queuedBytes_, line, continued);
}

// One line from the current byte: up to its end (LF or CR LF, consumed),
// at most 400 characters (`ended` false then), or the end of the file.
// False when the file ended.
bool NewsFileReader::readLine(std::string& line, bool& ended) {
  line.clear();
  ended = false;
  while (true) {
    int c = window_.peek(0);
    if (c < 0) return false;
    if (c == '\n' || (c == '\r' && window_.peek(1) == '\n')) {
      ended = true;
      return advance(c == '\r' ? 2 : 1);
    }
    if (line.size() == kLinePieceSize) return true;
    line.push_back(static_cast<char>(c));
    if (!window_.NextByte()) return false;
  }
}

// The lines after the first, until the article ends: after the body lines
// its Lines: header announces, at a new article start once they are all
// read, at six NUL bytes or an index record in the body, or at the end of
// the file.
void NewsFileReader::readArticleLines() {
  bool body = false;
  bool afterPiece = false;  // the line goes on from a 400-character piece
  int64_t bodyLines = 0;
  int64_t linesValue = kNoLinesValue;
  std::string line;
  bool atLineStart = true;
  while (true) {
    int c = window_.peek(0);
    if (c < 0) {
      if (!line.empty()) queueLine(line, false);
      endOfFile_ = true;
      return;
    }
    if (body) {
      bool ends = false;
      if (bodyLines == linesValue && startAt(0, true) != NewsStart::None) ends = true;
      if (atLineStart && c == kIndexMark && startAt(0, false) == NewsStart::IndexRecord)
        ends = true;
      if (c == 0 && window_.holds(std::string_view("\0\0\0\0\0\0", 6))) ends = true;
      if (ends) {
        if (!line.empty()) queueLine(line, false);
        return;
      }
    }
    if (c == '\n' || (c == '\r' && window_.peek(1) == '\n')) {
      bool more = advance(c == '\r' ? 2 : 1);
      queueLine(line, false);
      if (!body) {
        // Only a line without any character ends the header: a line of
        // blanks inside it is a folded header line, and the Lines: header
        // may still follow.
        if (!afterPiece && line.empty()) {
          body = true;
          bodyLines = 1;
        } else if (line.starts_with("Lines:")) {
          linesValue = linesNumber(std::string_view(line).substr(6));
        }
      } else {
        ++bodyLines;
      }
      line.clear();
      atLineStart = true;
      afterPiece = false;
      if (!more) {
        endOfFile_ = true;
        return;
      }
      if (body && bodyLines > linesValue) return;
      continue;
    }
    if (line.size() == kLinePieceSize) {
      queueLine(line, true);
      line.clear();
      afterPiece = true;
    }
    line.push_back(static_cast<char>(c));
    atLineStart = false;
    if (!window_.NextByte()) {
      queueLine(line, false);
      endOfFile_ = true;
      return;
    }
  }
}

// The next article into the queue (and its index record into index_).
// False when the file ended before one was found.
bool NewsFileReader::nextArticle() {
  queue_.clear();
  queuedBytes_ = 0;
  index_.clear();
  bool pending = false;
  while (true) {
    // An index record or a header line.
    bool found = false;
    while (!found) {
      if (!window_.hasCurrent()) {
        endOfFile_ = true;
        return pending;
      }
      switch (startAt(0, true)) {
        case NewsStart::IndexRecord:
          if (readIndexRecord()) {
            pending = found = true;
          } else {
            pending = false;
            if (endOfFile_) return false;
          }
          break;
        case NewsStart::HeaderLine:
          index_.clear();
          pending = found = true;
          break;
        case NewsStart::None:
          if (!window_.NextByte()) {
            endOfFile_ = true;
            return pending;
          }
          break;
      }
    }
    if (!window_.hasCurrent()) {
      endOfFile_ = true;
      return pending;
    }
    // The first line opens the article when a ":" follows its first
    // character; otherwise the search goes on after it.
    std::string line;
    bool ended = false;
    bool more = readLine(line, ended);
    if (line.find(':', 1) == std::string::npos) {
      if (!more) {
        endOfFile_ = true;
        return pending;
      }
      continue;
    }
    queueLine(line, !ended && more);
    if (!more) {
      endOfFile_ = true;
      return true;
    }
    readArticleLines();
    return true;
  }
}

// Parses the queued article and stages it, or counts it as skipped. True
// when it was staged.
bool NewsFileReader::processArticle() {
  ReaderServices& services = *services_;
  const ImportRunContext& options = services.options();
  StagedMessage m;
  clearStaged(m);
  NewsParse p = ParseNewsArticle(queue_, &index_, 0, m.rec, services);
  bool accepted = p.kind != NewsHtml && options.ImpNewsWanted != 0;
  std::string group = fieldText(m.rec.FOR_DESCRIPTION);
  // A newsgroup name of another form is no newsgroup (text of a wrong
  // file): the article is skipped. One that names no newsgroup goes to the
  // chosen forum target; without one it is skipped.
  if (!group.empty() && !IsNewsgroupName(group)) accepted = false;
  if (accepted && group.empty()) {
    if (options.ImpTargetKind != 2) group = clipped(options.ImpTargetName);
    accepted = !group.empty();
    setField(m.rec.FOR_DESCRIPTION, group);
  }
  if (accepted) {
    uint8_t kind = NewsArticle;
    accepted = targetDatabase(services, group, m.rec, kind);
  }
  if (accepted) {
    m.rec.SECTIONNUMBER = 1;
    setField(m.rec.SEC_DESCRIPTION, std::string_view(group).substr(0, kSectionSize));
    // Two articles may not share a staged number.
    if (m.rec.MSGNUMBER == 0) m.rec.MSGNUMBER = services.takeNumber();
  }
  stageOrSkip(m, accepted, queue_, p.bodyStart, services);
  queue_.clear();
  queuedBytes_ = 0;
  return accepted;
}

StepResult NewsFileReader::open(const ReaderSource& source, ReaderServices& services) {
  services_ = &services;
  services.clearLearnedGroup();
  queue_.clear();
  queuedBytes_ = 0;
  calls_ = 0;
  endOfFile_ = source.bytes == nullptr || !window_.load(*source.bytes, source.size);
  return endOfFile_ ? StepResult::FileDone : StepResult::More;
}

// At most as many staged articles as steps so far, and at most the budget.
StepResult NewsFileReader::step(int32_t budget) {
  if (services_ == nullptr || endOfFile_) return StepResult::FileDone;
  if (calls_ < std::numeric_limits<int32_t>::max()) ++calls_;
  const int32_t limit = std::max<int32_t>(1, std::min(calls_, budget));
  int32_t staged = 0;
  while (staged < limit && !endOfFile_) {
    if (!nextArticle()) break;
    if (processArticle()) ++staged;
  }
  return endOfFile_ ? StepResult::FileDone : StepResult::More;
}

}  // namespace vm

#include "lib/readers/mime_strip.h"

#include <algorithm>
#include <vector>

#include "platform/core/text.h"

namespace vm {

namespace {

// The line's used characters.
std::string_view usedText(const MsgLine& l) {
  return std::string_view(l.line).substr(0, std::min<std::size_t>(l.length, l.line.size()));
}

// True when the upper-cased text begins with the prefix.
bool startsUpper(std::string_view text, std::string_view upperPrefix) {
  if (text.size() < upperPrefix.size()) return false;
  return upper(text.substr(0, upperPrefix.size())) == upperPrefix;
}

// True when the line holds the boundary: the whole line when it is as long,
// anywhere in it when it is longer.
bool holdsBoundary(std::string_view line, std::string_view boundary) {
  if (boundary.empty() || line.size() < boundary.size()) return false;
  return line.find(boundary) != std::string_view::npos;
}

// True when the boundary in the line is followed by "--": the close of its
// multipart.
bool closesBoundary(std::string_view line, std::string_view boundary) {
  std::size_t k = line.find(boundary);
  return k != std::string_view::npos && line.substr(k + boundary.size()).starts_with("--");
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void markRemoved(MsgLine& line) {
  line.line.assign(kRemoveMark);
  line.length = static_cast<uint32_t>(kRemoveMark.size());
}

// RFC 2046 allows the boundary quoted or as a token; both are taken. A
// quoted boundary ends at its closing quote, so parameters after it are not
// taken into it.
std::string findBoundary(std::string_view line, std::size_t from) {
  std::string u = upper(line);
  std::size_t k = u.find("BOUNDARY=", from);
  if (k == std::string::npos) return {};
  std::string_view rest = line.substr(k + 9);
  std::string_view value;
  if (!rest.empty() && rest.front() == '"') {
    rest.remove_prefix(1);
    std::size_t close = rest.find('"');
    value = close == std::string_view::npos ? clip(rest) : rest.substr(0, close);
  } else {
    std::size_t end = rest.find_first_of("; \t\r\n");
    value = end == std::string_view::npos ? rest : rest.substr(0, end);
  }
  return std::string(clip(value.substr(0, std::min(value.size(), kMaxBoundary))));
}

std::string MediaType(std::string_view line) {
  constexpr std::string_view kName = "CONTENT-TYPE";
  if (!startsUpper(line, kName)) return {};
  std::string_view v = line.substr(kName.size());
  auto skipBlanks = [&v] {
    while (!v.empty() && isBlank(v.front())) v.remove_prefix(1);
  };
  skipBlanks();
  if (v.empty() || v.front() != ':') return {};
  v.remove_prefix(1);
  skipBlanks();
  auto token = [&v] {
    std::size_t n = 0;
    while (n < v.size() && !isBlank(v[n]) && v[n] != ';' && v[n] != '/') ++n;
    std::string t = lower(v.substr(0, n));
    v.remove_prefix(n);
    return t;
  };
  std::string type = token();
  skipBlanks();
  if (v.empty() || v.front() != '/') return type;
  v.remove_prefix(1);
  skipBlanks();
  return type + "/" + token();
}

bool endsHeader(const MsgLineQueue& q, std::size_t i) {
  const MsgLine& l = q[i];
  if (!isEmptyLine(l) || l.continued) return false;
  return i == 0 || !q[i - 1].continued;
}

void replaceByHtmlNote(MsgLineQueue& q, std::size_t firstBody) {
  for (std::size_t j = firstBody; j < q.size(); ++j) {
    if (j == firstBody) {
      q[j] = makeLine(kHtmlNote);
    } else {
      markRemoved(q[j]);
    }
  }
}

// Header block, then the body's treatment.
std::size_t StripHtmlParts(MsgLineQueue& q, std::size_t first) {
  bool html = false;
  bool pending = false;
  std::string boundary;
  std::size_t i = first;
  for (; i < q.size(); ++i) {
    const MsgLine& l = q[i];
    if (endsHeader(q, i) || l.line[0] == '\r' || l.line[0] == '\n') break;
    std::string_view text = usedText(l);
    if (pending) {
      boundary = findBoundary(text);
      if (!boundary.empty()) pending = false;
    }
    std::string type = MediaType(text);
    if (type == "text/html") html = true;
    if (type.starts_with("multipart/")) {
      boundary = findBoundary(text);
      pending = boundary.empty();
    }
  }
  while (i < q.size() && isEmptyLine(q[i])) ++i;
  if (html) {
    replaceByHtmlNote(q, i);
  } else if (!boundary.empty()) {
    if (MarkNonTextParts(q, i, boundary) == BodyParts::HtmlOnly) replaceByHtmlNote(q, i);
  }
  return i;
}

// One pass over the body with the boundaries of the open multiparts, the
// innermost last. Every line is in one of these places: the message's own
// preamble, a part header, a part body that is kept (the first text/plain
// part) or dropped, or past the end of the kept part (dropped). The
// preamble belongs to no part ("This is a multi-part message in MIME
// format."): it goes when the kept part has text, and stays only as the
// text of a message that has no other.
BodyParts MarkNonTextParts(MsgLineQueue& q, std::size_t firstBody, std::string_view boundary) {
  enum class At { Preamble, PartHeader, Dropped, Kept, Done };
  std::vector<std::string> open = {std::string(boundary)};
  At at = At::Preamble;
  bool plainSeen = false, htmlSeen = false, keptText = false;
  std::size_t preambleEnd = firstBody;
  // The part header being read: its media type and its own boundary.
  std::string partType, partBoundary;
  bool boundaryPending = false;
  for (std::size_t i = firstBody; i < q.size(); ++i) {
    MsgLine& l = q[i];
    std::string_view text = usedText(l);
    if (at == At::Done) {
      markRemoved(l);
      continue;
    }
    if (at == At::PartHeader) {
      if (endsHeader(q, i)) {
        if (partType.starts_with("multipart/") && !partBoundary.empty()) {
          open.push_back(partBoundary);
          at = At::Dropped;  // the nested preamble
        } else if (partType == "text/plain") {
          plainSeen = true;
          at = At::Kept;
        } else {
          if (partType == "text/html") htmlSeen = true;
          at = At::Dropped;
        }
      } else {
        std::string type = MediaType(text);
        if (!type.empty()) {
          partType = type;
          partBoundary = findBoundary(text);
          boundaryPending = partType.starts_with("multipart/") && partBoundary.empty();
        } else if (boundaryPending && !text.empty() && isBlank(text.front())) {
          partBoundary = findBoundary(text);
          boundaryPending = partBoundary.empty();
        } else {
          boundaryPending = false;
        }
      }
      markRemoved(l);
      continue;
    }
    // A boundary line of an open multipart, the innermost tried first.
    std::size_t level = open.size();
    for (std::size_t k = open.size(); k-- > 0;)
      if (holdsBoundary(text, open[k])) {
        level = k;
        break;
      }
    if (level == open.size()) {
      if (at == At::Dropped) markRemoved(l);
      if (at == At::Preamble) preambleEnd = i + 1;
      if (at == At::Kept && !isEmptyLine(l)) keptText = true;
      continue;
    }
    // Looked at before the line is replaced: `text` shows into it.
    const bool closes = closesBoundary(text, open[level]);
    markRemoved(l);
    if (at == At::Kept) {
      at = At::Done;
      continue;
    }
    open.resize(level + 1);
    if (closes) {
      open.pop_back();
      at = At::Dropped;  // the epilogue
      if (open.empty()) at = At::Done;
      continue;
    }
    at = At::PartHeader;
    partType.clear();
    partBoundary.clear();
    boundaryPending = false;
  }
  if (keptText)
    for (std::size_t i = firstBody; i < preambleEnd; ++i) markRemoved(q[i]);
  if (plainSeen) return BodyParts::PlainFound;
  return htmlSeen ? BodyParts::HtmlOnly : BodyParts::NoText;
}

// Every kept line ends with CR LF, the last one included. A continued piece
// is taken with its trailing blanks: they belong inside the line.
std::string JoinLines(const MsgLineQueue& q, std::size_t first) {
  std::string text;
  JoinLines(q, first, text);
  return text;
}

void JoinLines(const MsgLineQueue& q, std::size_t first, std::string& text) {
  text.clear();
  // Room for all the lines at once (the bound cuts it anyway).
  std::size_t room = 0;
  for (std::size_t i = first; i < q.size() && room < kMaxMessageText; ++i)
    room += q[i].line.size() + 2;
  text.reserve(std::min(room, kMaxMessageText));
  for (std::size_t i = first; i < q.size(); ++i) {
    const MsgLine& l = q[i];
    std::string_view piece = l.continued ? std::string_view(l.line) : usedText(l);
    if (piece.substr(0, kRemoveMark.size()) == kRemoveMark) continue;
    if (isEmptyLine(l) && text.empty()) continue;
    if (text.size() + piece.size() + 2 < kMaxMessageText) {
      text.append(piece);
      if (!l.continued) text.append("\r\n");
      continue;
    }
    if (text.size() < kMaxMessageText - 2) {
      text.append(piece.substr(0, kMaxMessageText - 2 - text.size()));
      text.append("\r\n");
    }
    break;
  }
}

namespace {
// Splits a text at CR LF into queue entries of up to 400 characters; a line
// keeps at most 1200 characters and loses its trailing blanks.
MsgLineQueue splitText(std::string_view text) {
  MsgLineQueue q;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    std::size_t stop = end == std::string_view::npos ? text.size() : end;
    std::string_view line = clip(text.substr(start, std::min<std::size_t>(stop - start, 1200)));
    std::size_t off = 0;
    do {
      std::string_view piece = line.substr(off, kLinePieceSize);
      off += piece.size();
      q.push_back(makeLine(piece, off < line.size()));
    } while (off < line.size());
    if (end == std::string_view::npos) break;
    start = end + 2;
  }
  return q;
}
}  // namespace

void CleanMimeText(std::size_t size, std::string& text) {
  MsgLineQueue q = splitText(clip(text));
  std::size_t body = StripHtmlParts(q, 0);
  text = JoinLines(q, body);
  if (text.size() > size) text.resize(size);
}

bool IsHeaderLine(std::string_view text) {
  static const std::string_view kNames[] = {
      "SENDER:", "RECEIVED:", "MESSAGE-ID:", "FROM:", "DATE:", "SUBJECT:", "TO:"};
  std::string u = upper(text.substr(0, std::min<std::size_t>(text.size(), 15)));
  for (std::string_view n : kNames)
    if (std::string_view(u).substr(0, n.size()) == n) return true;
  return false;
}

std::string StripRe(std::string_view subject) {
  std::string_view s = trim(subject);
  if (s.empty()) return {};
  if (startsUpper(s, "RE:")) {
    s.remove_prefix(3);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  }
  return std::string(s.substr(0, std::min<std::size_t>(s.size(), 100)));
}

}  // namespace vm

#include "lib/readers/mime_strip.h"

#include <algorithm>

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

// A part header line that names text/plain: "CONTENT-TYPE" in its first 12
// characters and "TEXT/PLAIN" beginning at one of the characters 13 to 20.
bool isPlainTypeLine(std::string_view line) {
  if (!startsUpper(line, "CONTENT-TYPE")) return false;
  std::string u = upper(line.substr(0, std::min<std::size_t>(line.size(), 29)));
  for (std::size_t k = 12; k < 20 && k < u.size(); ++k)
    if (u.compare(k, 10, "TEXT/PLAIN") == 0) return true;
  return false;
}

// True when the line holds the boundary: the whole line when it is as long,
// anywhere in it when it is longer.
bool holdsBoundary(std::string_view line, std::string_view boundary) {
  if (boundary.empty() || line.size() < boundary.size()) return false;
  return line.find(boundary) != std::string_view::npos;
}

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

// Header block, then the body's treatment.
std::size_t StripHtmlParts(MsgLineQueue& q, std::size_t first) {
  bool html = false;
  bool pending = false;
  std::string boundary;
  std::size_t i = first;
  for (; i < q.size(); ++i) {
    const MsgLine& l = q[i];
    if (isEmptyLine(l) || l.line[0] == '\r' || l.line[0] == '\n') break;
    std::string_view text = usedText(l);
    if (pending) {
      boundary = findBoundary(text);
      if (!boundary.empty()) pending = false;
    }
    if (startsUpper(text, "CONTENT-TYPE: TEXT/HTML")) html = true;
    if (startsUpper(text, "CONTENT-TYPE: MULTIPART")) {
      boundary = findBoundary(text, 23);
      pending = boundary.empty();
    }
  }
  while (i < q.size() && isEmptyLine(q[i])) ++i;
  if (html) {
    for (std::size_t j = i; j < q.size(); ++j) {
      if (j == i) {
        q[j].line.assign(kHtmlNote);
        q[j].length = static_cast<uint32_t>(kHtmlNote.size());
      } else {
        markRemoved(q[j]);
      }
    }
  } else if (!boundary.empty()) {
    MarkNonTextParts(q, i, boundary);
  }
  return i;
}

// States: removing, part header, plain seen, done (see the header comment).
void MarkNonTextParts(MsgLineQueue& q, std::size_t firstBody, std::string_view boundary) {
  bool removing = false, partHeader = false, plainSeen = false, done = false;
  for (std::size_t i = firstBody; i < q.size(); ++i) {
    MsgLine& l = q[i];
    std::string_view text = usedText(l);
    if (done) {
      markRemoved(l);
    } else if (partHeader) {
      if (isPlainTypeLine(text)) {
        plainSeen = true;
        removing = false;
      } else if (isEmptyLine(l)) {
        partHeader = false;
      }
      markRemoved(l);
    } else if (holdsBoundary(text, boundary)) {
      if (plainSeen) {
        done = true;
      } else {
        partHeader = true;
        removing = true;
      }
      markRemoved(l);
    } else if (removing) {
      markRemoved(l);
    }
  }
}

// Every kept line ends with CR LF, the last one included.
std::string JoinLines(const MsgLineQueue& q, std::size_t first) {
  std::string text;
  for (std::size_t i = first; i < q.size(); ++i) {
    const MsgLine& l = q[i];
    std::string_view piece = usedText(l);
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
  return text;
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
  static const std::string_view kNames[] = {"SENDER:", "RECEIVED:", "MESSAGE-ID:", "FROM:",
                                            "DATE:",   "SUBJECT:",  "TO:"};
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

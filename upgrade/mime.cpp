#include "upgrade/mime.h"

#include <algorithm>
#include <vector>

#include "platform/core/text.h"

namespace vm::upg {
namespace {

using Lines = std::vector<std::string>;

// Lines end at CR LF; a bare LF stays inside its line.
Lines splitLines(std::string_view text) {
  Lines lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

bool endsHeader(const std::string& line) { return line.empty() || line.front() == '\r'; }

// The media type of a Content-Type line in lower case; empty for another line.
std::string mediaType(std::string_view line) {
  std::string l = lower(line);
  constexpr std::string_view name = "content-type";
  if (l.compare(0, name.size(), name) != 0) return {};
  std::size_t i = name.size();
  while (i < l.size() && l[i] == ' ') ++i;
  if (i >= l.size() || l[i] != ':') return {};
  ++i;
  std::string type;
  for (; i < l.size() && l[i] != ';'; ++i)
    if (l[i] != ' ' && l[i] != '\t') type += l[i];
  return type;
}

// The boundary parameter of a header (its joined lines); empty when none.
std::string findBoundary(std::string_view header) {
  std::string l = lower(header);
  std::size_t at = l.find("boundary");
  if (at == std::string::npos) return {};
  std::size_t i = l.find('=', at);
  if (i == std::string::npos) return {};
  ++i;
  while (i < header.size() && header[i] == ' ') ++i;
  std::string b;
  if (i < header.size() && header[i] == '"') {
    for (++i; i < header.size() && header[i] != '"'; ++i) b += header[i];
  } else {
    for (; i < header.size() && header[i] != ';' && header[i] != ' ' && header[i] != '\t'; ++i)
      b += header[i];
  }
  return b.substr(0, std::min<std::size_t>(b.size(), 100));
}

struct Header {
  std::string type;      // media type, lower case
  std::string boundary;  // for a multipart body
  std::size_t end = 0;   // first line after the block (the ending line excluded)
};

// Reads a header block from line `first`.
Header readHeader(const Lines& lines, std::size_t first) {
  Header h;
  std::string joined;
  std::size_t i = first;
  for (; i < lines.size() && !endsHeader(lines[i]); ++i) {
    const std::string& line = lines[i];
    bool continued = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    if (!continued) {
      if (!joined.empty()) {
        if (std::string t = mediaType(joined); !t.empty()) h.type = t;
        if (h.boundary.empty() && !mediaType(joined).empty()) h.boundary = findBoundary(joined);
      }
      joined = line;
    } else {
      joined += line;
    }
  }
  if (!joined.empty()) {
    if (std::string t = mediaType(joined); !t.empty()) h.type = t;
    if (h.boundary.empty() && !mediaType(joined).empty()) h.boundary = findBoundary(joined);
  }
  // An empty ending line goes with the header; a line that begins with CR
  // is the first line of the body.
  h.end = (i < lines.size() && lines[i].empty()) ? i + 1 : i;
  return h;
}

enum class Found { Plain, HtmlOnly, None };

// Finds the first plain-text part of a multipart body in lines [from, to)
// and appends its lines to `out`.
Found firstPlainPart(const Lines& lines, std::size_t from, std::size_t to,
                     const std::string& boundary, Lines& out, int depth) {
  const std::string open = "--" + boundary;
  bool html = false;
  std::size_t i = from;
  while (i < to && lines[i].compare(0, open.size(), open) != 0) ++i;  // preamble
  while (i < to) {
    if (lines[i].compare(0, open.size() + 2, open + "--") == 0) break;  // closing line
    std::size_t partStart = i + 1;
    std::size_t partEnd = partStart;
    while (partEnd < to && lines[partEnd].compare(0, open.size(), open) != 0) ++partEnd;
    Header h = readHeader(lines, partStart);
    std::size_t bodyStart = std::min(h.end, partEnd);
    if (h.type.rfind("multipart/", 0) == 0 && !h.boundary.empty() && depth < 8) {
      Found f = firstPlainPart(lines, bodyStart, partEnd, h.boundary, out, depth + 1);
      if (f == Found::Plain) return f;
      if (f == Found::HtmlOnly) html = true;
    } else if (h.type.empty() || h.type == "text/plain") {
      out.insert(out.end(), lines.begin() + bodyStart, lines.begin() + partEnd);
      return Found::Plain;
    } else if (h.type == "text/html") {
      html = true;
    }
    i = partEnd;
  }
  return html ? Found::HtmlOnly : Found::None;
}

}  // namespace

bool isHeaderLine(std::string_view text) {
  static const std::string_view names[] = {
      "SENDER:", "RECEIVED:", "MESSAGE-ID:", "FROM:", "DATE:", "SUBJECT:", "TO:"};
  std::string u = upper(text.substr(0, std::min<std::size_t>(text.size(), 15)));
  for (std::string_view n : names)
    if (std::string_view(u).substr(0, n.size()) == n) return true;
  return false;
}

void cleanMimeText(std::size_t size, std::string& text) {
  Lines lines = splitLines(text);
  Header h = readHeader(lines, 0);
  std::size_t body = h.end;
  while (body < lines.size() && lines[body].empty()) ++body;
  Lines kept;
  if (h.type == "text/html") {
    kept.emplace_back(HtmlNote);
  } else if (h.type.rfind("multipart/", 0) == 0 && !h.boundary.empty()) {
    Found f = firstPlainPart(lines, body, lines.size(), h.boundary, kept, 0);
    if (f == Found::HtmlOnly) kept.assign(1, std::string(HtmlNote));
    if (f != Found::Plain) {
      while (!kept.empty() && kept.back().empty() && kept.size() > 1) kept.pop_back();
    }
  } else {
    kept.assign(lines.begin() + body, lines.end());
  }
  std::size_t first = 0;
  while (first < kept.size() && kept[first].empty()) ++first;
  std::string out;
  for (std::size_t i = first; i < kept.size(); ++i) {
    out += kept[i];
    out += "\r\n";
  }
  if (out.size() > size) {
    out.resize(size >= 2 ? size - 2 : 0);
    out += "\r\n";
    if (out.size() > size) out.resize(size);
  }
  text = std::move(out);
}

}  // namespace vm::upg

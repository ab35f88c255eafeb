#include "lib/wordindex/text_selection.h"

#include <string>

#include "lib/wordindex/word_tables.h"
#include "platform/core/text.h"

namespace vm {
namespace {

// Character at 1-based position p.
unsigned char ch(std::string_view t, int32_t p) {
  return static_cast<unsigned char>(t[static_cast<size_t>(p - 1)]);
}

// Up to n characters from 1-based position p (not beyond L), upper-cased.
std::string upperAt(std::string_view t, int32_t p, int32_t n, int32_t L) {
  if (p < 1 || p > L) return {};
  const int32_t len = p + n - 1 > L ? L - p + 1 : n;
  return upper(t.substr(static_cast<size_t>(p - 1), static_cast<size_t>(len)));
}

// 1-based position of needle at or after p within 1..L; 0 when none.
int32_t findFrom(std::string_view t, std::string_view needle, int32_t p, int32_t L) {
  if (p < 1) p = 1;
  if (p > L) return 0;
  const auto at = t.substr(0, static_cast<size_t>(L)).find(needle, static_cast<size_t>(p - 1));
  return at == std::string_view::npos ? 0 : static_cast<int32_t>(at) + 1;
}

// Nearest line feed at or before p; 0 when none.
int32_t lineFeedBack(std::string_view t, int32_t p) {
  while (p >= 1 && ch(t, p) != '\n') --p;
  return p;
}

// The last-block rule from position p: the lines after the last empty or
// punctuation-only line go. Returns the new end, or L when nothing goes.
int32_t trimLastBlock(std::string_view t, int32_t p, int32_t L) {
  while (p >= 1 && StartWordHash[ch(t, p)]) --p;
  if (p < 1) return L;
  for (;;) {
    p = lineFeedBack(t, p);
    if (p < 1) return L;
    int lineFeeds = 0;
    while (p >= 1 && ch(t, p) < 48) {
      if (ch(t, p) == '\n') ++lineFeeds;
      --p;
    }
    if (p <= 1) return L;
    if (lineFeeds >= 2) return p;
  }
}

// The boundary value after "BOUNDARY=" at 1-based v; false when the text
// ends before its terminator. end receives the terminator's position.
bool boundaryValue(std::string_view t, int32_t v, int32_t L, std::string& value, int32_t& end) {
  if (v <= L && ch(t, v) == '"') ++v;
  for (int32_t q = v; q <= L; ++q) {
    if (ch(t, q) == '"' || ch(t, q) == '\r') {
      end = q;
      return true;
    }
    if (value.size() < 40) value.push_back(static_cast<char>(ch(t, q)));
  }
  return false;
}

// Start of the first of up to ten 40-character windows from e that holds
// TEXT/PLAIN; 0 when none does.
int32_t plainWindow(std::string_view t, int32_t e, int32_t L) {
  int32_t w = e;
  for (int i = 0; i < 10; ++i) {
    if (w + 39 > L) return 0;
    if (upperAt(t, w, 40, L).find("TEXT/PLAIN") != std::string::npos) return w;
    const int32_t next = findFrom(t, "\r\n", w, L);
    if (next == 0) return 0;
    w = next + 2;
  }
  return 0;
}

// Walks the parts of a multipart mail from its boundary value.
int32_t walkParts(std::string_view t, int32_t& L, const std::string& value, int32_t k) {
  int32_t first = 0;
  for (;;) {
    const int32_t b = value.empty() ? 0 : findFrom(t, value, k + 1, L);
    if (b == 0) return first ? first : L;
    const int32_t e = findFrom(t, "\r\n", b, L);
    if (e == 0) return first ? first : L;
    const int32_t w = plainWindow(t, e, L);
    if (w == 0) {
      if (first == 0) return L;
      L = b;
      return first;
    }
    if (first == 0) first = w;
    k = e;
  }
}

}  // namespace

// A closing reply-count line goes, then the block after the last empty line.
int32_t TrimForumText(std::string_view t, int32_t L) {
  int32_t e = L;
  while (e >= 1 && StartWordHash[ch(t, e)]) --e;
  if (e < 1) return L;
  int32_t s = e;
  while (s > 1 && !StartWordHash[ch(t, s - 1)]) --s;
  if (upperAt(t, s, 4, L) != "REPL") return trimLastBlock(t, L, L);
  const int32_t lf = lineFeedBack(t, e);
  if (lf <= 1) return L;
  return trimLastBlock(t, lf, lf);
}

// Plain text, another single part, or the parts of a multipart mail.
int32_t FindPlainPart(std::string_view t, int32_t& L, int32_t c) {
  if (L < c + 39) return L;
  const std::string head = upperAt(t, c, 40, L);
  if (head.find("TEXT/PLAIN") != std::string::npos) return c;
  if (head.find("MULTI") == std::string::npos) return L;
  const auto at = upperAt(t, c, 161, L).find("BOUNDARY=");
  if (at == std::string::npos) return L;
  std::string value;
  int32_t end = 0;
  if (!boundaryValue(t, c + static_cast<int32_t>(at) + 9, L, value, end)) return L;
  return walkParts(t, L, value, end);
}

// The header test looks at the first 31 lines for a content type, a
// message id or a mailer line.
TextStretch FindMailBody(std::string_view t, int32_t L) {
  int32_t p = 1;
  int ordinary = 0;
  bool header = false, contentType = false;
  while (p + 15 <= L) {
    const std::string head = upperAt(t, p, 13, L);
    if (head == "CONTENT-TYPE:") {
      header = contentType = true;
      break;
    }
    if (head.compare(0, 11, "MESSAGE-ID:") == 0 || head.compare(0, 9, "X-MAILER:") == 0) {
      header = true;
      break;
    }
    if (++ordinary >= 31) break;
    const int32_t lf = findFrom(t, "\n", p, L);
    if (lf == 0) break;
    p = lf + 1;
  }
  if (!header) return {1, L};
  if (contentType) p = FindPlainPart(t, L, p + 13);
  const int32_t crlf = findFrom(t, "\r\n\r\n", p, L);
  if (crlf == 0) return {L + 1, L};
  const int32_t body = crlf + 4;
  if (t.substr(0, static_cast<size_t>(body - 1)).find("UUENCODE") != std::string_view::npos) {
    const int32_t begin = findFrom(t, "\nbegin", 1, L);
    if (begin != 0) L = begin;
  }
  return {body, L};
}

}  // namespace vm

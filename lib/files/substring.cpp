#include "lib/files/substring.h"

#include <array>
#include <cstdint>

#include "platform/core/text.h"

namespace vm {
namespace {

constexpr std::size_t kMaxLength = 32767;

using WordTable = std::array<bool, 256>;

// Word characters around a pattern that is not a number.
WordTable makeAlphaTable() {
  WordTable t{};
  t['1'] = true;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
  for (int c = 128; c <= 133; ++c) t[c] = true;
  return t;
}

// Word characters around a numeric pattern: the digits only.
WordTable makeDigitTable() {
  WordTable t{};
  for (int c = '0'; c <= '9'; ++c) t[c] = true;
  return t;
}

unsigned char at(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// True when the occurrence at [start, end) (0-based, end exclusive) is
// bounded on both sides by characters that are not word characters.
bool isWholeWord(std::string_view text, std::size_t start, std::size_t end, const WordTable& word) {
  if (start > 0 && word[at(text, start - 1)]) return false;
  if (end < text.size() && word[at(text, end)]) return false;
  return true;
}

}  // namespace

// The runtime's numeric test of a text.
bool isNumericText(std::string_view s) {
  s = trim(s);
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  bool digit = false, point = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      digit = true;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

// Boyer-Moore-Horspool over the clipped texts. The shift table holds full
// counts: a table of bytes would wrap for patterns of 256 characters and
// more and could shift by 0, which never ends.
std::size_t findSubstring(std::string_view text, std::string_view pattern, bool wholeWord) {
  pattern = clip(pattern);
  text = clip(text);
  const std::size_t m = pattern.size();
  const std::size_t n = text.size();
  if (m == 0 || m > n) return 0;

  std::array<std::size_t, 256> shift;
  shift.fill(m);
  for (std::size_t i = 0; i + 1 < m; ++i) shift[at(pattern, i)] = m - 1 - i;

  static const WordTable alpha = makeAlphaTable();
  static const WordTable digits = makeDigitTable();
  const WordTable& word = isNumericText(pattern) ? digits : alpha;
  const unsigned char last = at(pattern, m - 1);

  for (std::size_t p = m - 1; p < n; p += shift[at(text, p)]) {
    if (at(text, p) != last) continue;
    const std::size_t start = p + 1 - m;
    if (text.compare(start, m, pattern) != 0) continue;
    if (!wholeWord || isWholeWord(text, start, p + 1, word)) return start + 1;
  }
  return 0;
}

// The lengths are the runtime's signed 16-bit counts: a longer text is
// never searched.
int AISINB(std::string_view text, std::string_view pattern, bool wholeWord) {
  if (clip(text).size() > kMaxLength) return 0;
  return static_cast<int>(findSubstring(text, pattern, wholeWord));
}

}  // namespace vm

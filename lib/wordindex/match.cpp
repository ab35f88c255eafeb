#include "lib/wordindex/match.h"

#include <algorithm>

#include "platform/core/text.h"

namespace vm {
namespace {

constexpr char kSoundexDigits[] = "01230120022455012623010202";

bool isLetter(unsigned char c) { return c >= 'A' && c <= 'Z'; }
char digitOf(unsigned char letter) { return kSoundexDigits[letter - 'A']; }
unsigned char byteAt(std::string_view t, size_t i) { return static_cast<unsigned char>(t[i]); }

// Builds the code of a candidate starting at text[start]; answers true when
// it reaches the whole code, else false with failAt where it failed.
bool candidateMatches(std::string_view code, std::string_view text, size_t start,
                      const unsigned char* table, size_t& failAt) {
  size_t k = 1;
  char last = 0;
  size_t j = start + 1;
  for (; j < text.size(); ++j) {
    const unsigned char raw = byteAt(text, j);
    if (raw <= 48) break;
    const unsigned char m = table[raw];
    if (!isLetter(m)) break;
    const char d = digitOf(m);
    if (d == '0' || d == last) continue;
    if (d != code[k]) break;
    last = d;
    if (++k == code.size()) return true;
  }
  failAt = j;
  return false;
}

}  // namespace

// First character as it is, then each new non-zero digit.
std::string SoundexCode(std::string_view word) {
  const std::string_view w = clip(word);
  if (w.size() < 2) return {};
  std::string code(1, w[0]);
  char last = 0;
  for (size_t i = 1; i < w.size(); ++i) {
    const unsigned char c = byteAt(w, i);
    if (!isLetter(c)) return {};
    const char d = digitOf(c);
    if (d != '0' && d != last && code.size() < 256) {
      code.push_back(d);
      last = d;
    }
  }
  return code;
}

// Looks for letters equal to the code's first one; a word starting with any
// other letter is passed over whole; a failed candidate resumes the look-out
// right after the character where it failed.
int32_t SoundexScan(std::string_view code, std::string_view text, const unsigned char* table) {
  const std::string_view t = clip(text);
  if (code.empty() || t.empty() || t.size() < code.size()) return 0;
  size_t i = 0;
  while (i < t.size()) {
    const unsigned char m = table[byteAt(t, i)];
    if (!isLetter(m)) {
      ++i;
      continue;
    }
    if (m != static_cast<unsigned char>(code[0])) {
      for (++i; i < t.size() && byteAt(t, i) >= 48; ++i) {
      }
      continue;
    }
    if (code.size() == 1) return static_cast<int32_t>(i + 1);
    size_t failAt = 0;
    if (candidateMatches(code, t, i, table, failAt)) return static_cast<int32_t>(i + 1);
    i = failAt + 1;
  }
  return 0;
}

// Quick search: windows compared right to left, shifted by the byte after
// the window (a shift never passes over a matching window).
int32_t WordScan(std::string_view pattern, std::string_view text, unsigned char boundary) {
  const std::string_view t = clip(text);
  const size_t m = pattern.size();
  if (m == 0 || t.empty() || t.size() < m) return 0;
  uint16_t skip[256];
  for (auto& s : skip) s = 0;
  for (size_t i = 0; i < m; ++i) skip[byteAt(pattern, i)] = static_cast<uint16_t>(m - i);
  for (size_t pos = 0; pos + m <= t.size();) {
    size_t j = m;
    while (j > 0 && t[pos + j - 1] == pattern[j - 1]) --j;
    if (j == 0) {
      const bool beforeOk = pos == 0 || byteAt(t, pos - 1) < boundary;
      const bool afterOk = pos + m == t.size() || byteAt(t, pos + m) < boundary;
      if (boundary == 0 || (beforeOk && afterOk)) return static_cast<int32_t>(pos + 1);
    }
    if (pos + m >= t.size()) break;
    const uint16_t s = skip[byteAt(t, pos + m)];
    pos += s == 0 ? m + 1 : s;
  }
  return 0;
}

// Edit distance columns with the start offset of the best match carried in
// a second column (relative to the current position).
int32_t ApproxMatch(std::string_view pattern, std::string_view text, unsigned char boundary,
                    bool exact, int k, ApproxWork& w, const unsigned char* table) {
  const std::string_view t = clip(text);
  const int m = static_cast<int>(pattern.size());
  if (m == 0 || m > 256 || t.empty() || t.size() < pattern.size()) return 0;
  int32_t *D = w.d, *S = w.s, *D2 = w.d2, *S2 = w.s2;
  for (int j = 0; j <= m; ++j) {
    D[j] = j;
    S[j] = 1;
  }
  for (size_t i = 0; i < t.size(); ++i) {
    const unsigned char c = exact ? byteAt(t, i) : table[byteAt(t, i)];
    D2[0] = 0;
    for (int j = 0; j < m; ++j) {
      const int32_t diag = D[j] + (byteAt(pattern, static_cast<size_t>(j)) == c ? 0 : 1);
      D2[j + 1] = std::min({diag, D[j + 1] + 1, D2[j] + 1});
    }
    S2[1] = 0;
    for (int j = 2; j <= m; ++j) {
      if (D[j - 1] < D2[j])
        S2[j] = S[j - 1] - 1;
      else if (D2[j - 1] < D2[j])
        S2[j] = S2[j - 1];
      else if (D[j] < D2[j])
        S2[j] = S[j] - 1;
      else
        S2[j] = S[j - 1] - 1;
    }
    const bool last = i + 1 == t.size();
    const bool ends = boundary == 0 || last || byteAt(t, i + 1) < boundary;
    if (m >= 2 && D2[m] <= k && ends) return static_cast<int32_t>(i + 1) + S2[m];
    std::swap(D, D2);
    std::swap(S, S2);
  }
  return 0;
}

}  // namespace vm

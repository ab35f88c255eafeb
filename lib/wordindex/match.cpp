#include "lib/wordindex/match.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The edit distance columns over the whole text: the start of the first
// match, as ApproxMatch answers it.
int32_t approxColumns(std::string_view pattern, std::string_view t, unsigned char boundary,
                      bool exact, int k, ApproxWork& w, const unsigned char* table) {
  const int m = static_cast<int>(pattern.size());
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

}  // namespace

std::string_view ClipField(std::string_view field) {
  constexpr uint64_t kBlanks = 0x2020202020202020ULL;
  size_t n = field.size();
  const char* p = field.data();
#if defined(__SSE2__)
  // From the end, sixteen bytes at a time: the last byte that is no blank.
  const __m128i blanks = _mm_set1_epi8(' ');
  while (n >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
    const auto others =
        static_cast<unsigned>(~_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, blanks))) & 0xFFFFu;
    if (others != 0)
      return field.substr(0, n - 16 + 32 - static_cast<size_t>(__builtin_clz(others)));
    n -= 16;
  }
#endif
  while (n >= 8) {
    uint64_t chunk;
    std::memcpy(&chunk, p + n - 8, 8);
    if (chunk != kBlanks) break;
    n -= 8;
  }
  while (n > 0 && p[n - 1] == ' ') --n;
  return field.substr(0, n);
}

char SoundexDigit(unsigned char letter) { return digitOf(letter); }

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
  return SoundexFind(code, ClipField(text), table);
}

int32_t SoundexFind(std::string_view code, std::string_view t, const unsigned char* table) {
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

// The first occurrence whose neighbours pass the boundary test (the
// prepared form, for one field).
int32_t WordScan(std::string_view pattern, std::string_view text, unsigned char boundary) {
  return WordPattern(pattern, boundary).find(ClipField(text));
}

WordPattern::WordPattern(std::string_view pattern, unsigned char boundary)
    : pattern_(pattern), boundary_(boundary) {}

// The first byte looked for with memchr, the rest compared in place.
int32_t WordPattern::find(std::string_view t) const {
  const size_t m = pattern_.size();
  if (m == 0 || t.empty() || t.size() < m) return 0;
  const char first = pattern_[0];
  const char* base = t.data();
  const size_t last = t.size() - m;  // the last start that fits
  for (size_t pos = 0; pos <= last; ++pos) {
    const void* at = std::memchr(base + pos, first, last - pos + 1);
    if (!at) return 0;
    pos = static_cast<size_t>(static_cast<const char*>(at) - base);
    if (std::memcmp(base + pos + 1, pattern_.data() + 1, m - 1) != 0) continue;
    if (boundary_ != 0) {
      if (pos > 0 && byteAt(t, pos - 1) >= boundary_) continue;
      if (pos + m < t.size() && byteAt(t, pos + m) >= boundary_) continue;
    }
    return static_cast<int32_t>(pos + 1);
  }
  return 0;
}

// The prepared form, for one field.
int32_t ApproxMatch(std::string_view pattern, std::string_view text, unsigned char boundary,
                    bool exact, int k, ApproxWork& w, const unsigned char* table) {
  return ApproxPattern(pattern, boundary, exact, k, table).find(ClipField(text), w);
}

ApproxPattern::ApproxPattern(std::string_view pattern, unsigned char boundary, bool exact, int k,
                             const unsigned char* table)
    : pattern_(pattern), boundary_(boundary), exact_(exact), k_(k), table_(table) {
  for (int c = 0; c < 256; ++c) mapped_[c] = exact ? static_cast<unsigned char>(c) : table[c];
  const size_t m = pattern_.size();
  if (m <= 64)
    for (int c = 0; c < 256; ++c)
      for (size_t j = 0; j < m; ++j)
        if (byteAt(pattern_, j) == mapped_[c]) masks_[c] |= uint64_t{1} << j;
  // k + 1 pieces as even as they come; none when a piece would be empty.
  if (k >= 0 && k + 1 <= 8 && m >= static_cast<size_t>(k + 1) && m <= 256) {
    pieceCount_ = k + 1;
    for (int i = 0; i < pieceCount_; ++i)
      pieces_[i] = {
          static_cast<uint32_t>(m * static_cast<size_t>(i) / static_cast<size_t>(pieceCount_)),
          static_cast<uint32_t>(m * static_cast<size_t>(i + 1) / static_cast<size_t>(pieceCount_))};
    for (int c = 0; c < 256; ++c)
      for (int i = 0; i < pieceCount_; ++i) {
        const auto bit = static_cast<uint8_t>(1u << i);
        if (byteAt(pattern_, pieces_[i].start) == mapped_[c]) opens_[c] |= bit;
        if (pieces_[i].end - pieces_[i].start < 2 ||
            byteAt(pattern_, pieces_[i].start + 1) == mapped_[c])
          seconds_[c] |= bit;
      }
    prepareStarts();
  }
}

// The forms of each piece's first bytes; unusable when a piece is one byte
// long or a byte has more than two forms. A byte with no form at all leaves
// its piece out: it can never stand in a field.
void ApproxPattern::prepareStarts() {
  startsUsable_ = pieceCount_ > 0;
  startCount_ = 0;
  startWidth_ = 3;
  for (int i = 0; i < pieceCount_; ++i)
    startWidth_ = std::min(startWidth_, static_cast<int>(pieces_[i].end - pieces_[i].start));
  if (startWidth_ < 2) startsUsable_ = false;
  auto forms = [&](unsigned char wanted, unsigned char(&into)[2]) {
    int n = 0;
    for (int c = 0; c < 256; ++c) {
      if (mapped_[c] != wanted) continue;
      if (n == 2) return -1;
      into[n++] = static_cast<unsigned char>(c);
    }
    if (n == 1) into[1] = into[0];
    return n;
  };
  for (int i = 0; i < pieceCount_ && startsUsable_; ++i) {
    PieceStart s{};
    bool possible = true;
    for (int f = 0; f < startWidth_; ++f) {
      const int n =
          forms(byteAt(pattern_, pieces_[i].start + static_cast<uint32_t>(f)), s.forms[f]);
      if (n < 0) startsUsable_ = false;
      if (n == 0) possible = false;
    }
    if (startsUsable_ && possible) starts_[startCount_++] = s;
  }
  for (int i = 0; i < startCount_; ++i)
    for (int f = 0; f < startWidth_; ++f)
      for (int v = 0; v < 2; ++v)
        for (auto& lane : startLanes_[i][f][v]) lane = starts_[i].forms[f][v];
}

bool ApproxPattern::mayMatch(const unsigned char* p, size_t n) const {
  if (!startsUsable_ || pattern_.size() > 256) return true;
  const auto w = static_cast<size_t>(startWidth_);
#if defined(__SSE2__)
  if (n >= 15 + w) {
    for (size_t o = 0;; o += 16) {
      if (o + 15 + w > n) o = n - 15 - w;
      __m128i hit = _mm_setzero_si128();
      for (int i = 0; i < startCount_; ++i) {
        __m128i all = _mm_set1_epi8(-1);
        for (size_t f = 0; f < w; ++f) {
          const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + o + f));
          const auto* lanes = startLanes_[i][f];
          const __m128i one = _mm_or_si128(
              _mm_cmpeq_epi8(at, _mm_load_si128(reinterpret_cast<const __m128i*>(lanes[0]))),
              _mm_cmpeq_epi8(at, _mm_load_si128(reinterpret_cast<const __m128i*>(lanes[1]))));
          all = _mm_and_si128(all, one);
        }
        hit = _mm_or_si128(hit, all);
      }
      if (_mm_movemask_epi8(hit) != 0) return true;
      if (o + 15 + w >= n) return false;
    }
  }
#endif
  for (size_t j = 0; j + w <= n; ++j)
    for (int i = 0; i < startCount_; ++i) {
      size_t f = 0;
      while (f < w && (p[j + f] == starts_[i].forms[f][0] || p[j + f] == starts_[i].forms[f][1]))
        ++f;
      if (f == w) return true;
    }
  return false;
}

// Whether one of the pieces stands whole in the text (bytes mapped).
bool ApproxPattern::holdsAPiece(std::string_view t) const {
  const size_t n = t.size();
  for (size_t p = 0; p < n; ++p) {
    unsigned bits = opens_[byteAt(t, p)];
    // The byte after it must be the piece's second (a piece of one byte
    // takes any, and the end of the text).
    if (bits != 0 && p + 1 < n) bits &= seconds_[byteAt(t, p + 1)];
    while (bits != 0) {
      const int i = __builtin_ctz(bits);
      bits &= bits - 1;
      const Piece piece = pieces_[i];
      const size_t length = piece.end - piece.start;
      if (p + length > n) continue;
      size_t j = 1;
      while (j < length && mapped_[byteAt(t, p + j)] == byteAt(pattern_, piece.start + j)) ++j;
      if (j == length) return true;
    }
  }
  return false;
}

// Myers' bit-vector form of the columns: the last row's value kept in score,
// the vertical differences in Pv and Mv. The first end within k answers
// through the columns themselves, for the start they carry.
int32_t ApproxPattern::find(std::string_view t, ApproxWork& work) const {
  const size_t m = pattern_.size();
  if (m == 0 || m > 256 || t.empty() || t.size() < m) return 0;
  if (m > 64) return approxColumns(pattern_, t, boundary_, exact_, k_, work, table_);
  if (m < 2 || k_ < 0) return 0;
  if (pieceCount_ > 0 && !holdsAPiece(t)) return 0;
  const uint64_t high = uint64_t{1} << (m - 1);
  uint64_t pv = ~uint64_t{0}, mv = 0;
  int score = static_cast<int>(m);
  const size_t n = t.size();
  for (size_t i = 0; i < n; ++i) {
    const uint64_t eq = masks_[byteAt(t, i)];
    const uint64_t xv = eq | mv;
    const uint64_t xh = (((eq & pv) + pv) ^ pv) | eq;
    uint64_t ph = mv | ~(xh | pv);
    uint64_t mh = pv & xh;
    if (ph & high)
      ++score;
    else if (mh & high)
      --score;
    ph <<= 1;
    mh <<= 1;
    pv = mh | ~(xv | ph);
    mv = ph & xv;
    if (score <= k_ && (boundary_ == 0 || i + 1 == n || byteAt(t, i + 1) < boundary_))
      return approxColumns(pattern_, t, boundary_, exact_, k_, work, table_);
  }
  return 0;
}

}  // namespace vm

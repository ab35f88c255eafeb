#include "lib/wordindex/word_rule.h"

#include "lib/wordindex/word_tables.h"
#include "platform/core/text.h"

namespace vm {
namespace {

// Character at a 1-based position.
unsigned char at(std::string_view text, int32_t pos) {
  return static_cast<unsigned char>(text[static_cast<size_t>(pos - 1)]);
}

// A text word equals a STRING(40) search word when it matches its text.
bool sameWord(std::string_view upperToken, std::string_view searchWord) {
  if (upperToken.size() > 40) return false;
  return comparePadded(upperToken, searchWord) == 0;
}

// Walks the words of the clipped text, adding those that hit() accepts.
template <class Hit>
void collectHits(WordPosQueue& positions, std::string_view text, Hit hit) {
  positions.clear();
  for (const WordSpan& w : AllWords(text))
    if (hit(UpperWord(text, w))) positions.push_back(w);
}

}  // namespace

// Skips separators, runs to the first word-ending character (or to the
// first of two full stops in a row), then trims end characters.
std::optional<WordSpan> NextWord(std::string_view text, int32_t position) {
  const auto L = static_cast<int32_t>(text.size());
  int32_t p = position < 1 ? 1 : position;
  while (p <= L && StartWordHash[at(text, p)]) ++p;
  if (p > L) return std::nullopt;
  const int32_t s = p;
  int32_t e = L;
  unsigned char previous = at(text, s);
  for (int32_t q = s + 1; q <= L; ++q) {
    const unsigned char c = at(text, q);
    if (c == '.' && previous == '.') {
      e = q - 2;
      break;
    }
    if (InWordHash[c]) {
      e = q - 1;
      break;
    }
    previous = c;
  }
  while (e > s && EndWordHash[at(text, e)]) --e;
  return WordSpan{s, e};
}

// Every word of the clipped text.
std::vector<WordSpan> AllWords(std::string_view text) {
  std::vector<WordSpan> words;
  const std::string_view t = clip(text);
  int32_t p = 1;
  while (auto w = NextWord(t, p)) {
    words.push_back(*w);
    p = w->end + 1;
  }
  return words;
}

// The span's characters in upper case.
std::string UpperWord(std::string_view text, WordSpan span) {
  std::string w(static_cast<size_t>(span.length()), '\0');
  UpperWord(text, span, w.data());
  return w;
}

std::string_view UpperWord(std::string_view text, WordSpan span, char* into) {
  const auto n = static_cast<size_t>(span.length());
  const char* from = text.data() + (span.start - 1);
  for (size_t i = 0; i < n; ++i)
    into[i] = static_cast<char>(UpperTable[static_cast<unsigned char>(from[i])]);
  return {into, n};
}

// Length 2 to 39, not junk (all characters number-like, unless a short plain
// number), not beginning with a caret.
bool IsIndexWord(std::string_view word, unsigned char first) {
  const size_t n = word.size();
  if (n < 2 || n >= 40) return false;
  bool anyOther = false;
  bool allClassOne = true;
  for (unsigned char c : word) {
    const unsigned char cls = IsJunkHash[c];
    if (cls == 0) {
      anyOther = true;
      break;
    }
    if (cls != 1) allClassOne = false;
  }
  if (!anyOther && !(allClassOne && n <= 4)) return false;
  return first != '^';
}

// Hits of one search word.
void BUILDWORDPOSQ(WordPosQueue& positions, std::string_view text, std::string_view word) {
  collectHits(positions, text, [&](const std::string& w) { return sameWord(w, word); });
}

// Hits of any word of the queue.
void BUILDWORDPOSQ1(WordPosQueue& positions, std::string_view text,
                    const std::vector<std::string>& words) {
  collectHits(positions, text, [&](const std::string& w) {
    for (const auto& entry : words)
      if (sameWord(w, entry)) return true;
    return false;
  });
}

}  // namespace vm

#include "lib/wordindex/phrase_match.h"

#include <algorithm>
#include <cstdint>

#include "lib/wordindex/word_tables.h"
#include "platform/core/text.h"

namespace vm {
namespace {

// A text word, upper-cased as it is read, against a phrase word, the shorter
// padded with blanks; a text word over 40 characters never matches.
bool sameWord(std::string_view text, WordSpan w, std::string_view phraseWord) {
  const auto n = static_cast<size_t>(w.length());
  if (n > 40) return false;
  const char* s = text.data() + (w.start - 1);
  const size_t longer = std::max(n, phraseWord.size());
  for (size_t i = 0; i < longer; ++i) {
    const unsigned char a = i < n ? UpperTable[static_cast<unsigned char>(s[i])] : ' ';
    const unsigned char b = i < phraseWord.size() ? static_cast<unsigned char>(phraseWord[i]) : ' ';
    if (a != b) return false;
  }
  return true;
}

// One pass over the words: bit j of the set says the last j words are the
// phrase's first j. Phrases of up to 63 words.
bool hasPhraseInOnePass(std::string_view t, const std::vector<std::string>& phrase) {
  const size_t n = phrase.size();
  const uint64_t whole = uint64_t{1} << n;
  uint64_t matched = 0;
  int32_t p = 1;
  while (auto w = NextWord(t, p)) {
    p = w->end + 1;
    uint64_t next = 0;
    for (uint64_t open = matched | 1; open != 0; open &= open - 1) {
      const int j = __builtin_ctzll(open);
      if (sameWord(t, *w, phrase[static_cast<size_t>(j)])) next |= uint64_t{2} << j;
    }
    if (next & whole) return true;
    matched = next;
  }
  return false;
}

// After a character that both ends a word and is passed over before one, no
// word runs on: the words after it are those the rule finds when it starts
// there afresh.
bool startsAfresh(unsigned char c) { return InWordHash[c] != 0 && StartWordHash[c] != 0; }

// The one pass above, taken only where it can succeed: a text word equal to
// the phrase's first word holds its bytes (upper-cased) from its start, so
// each place that does is tried, the words cut from the last place before
// it where the rule starts afresh.
bool hasPhraseAtFirstWords(std::string_view t, const std::vector<std::string>& phrase) {
  const std::string_view first = clip(phrase[0]);
  if (first.empty() || first.size() > 40) return hasPhraseInOnePass(t, phrase);
  bool opens[256];
  for (int c = 0; c < 256; ++c) opens[c] = UpperTable[c] == static_cast<unsigned char>(first[0]);
  size_t afresh = 0;  // where the rule starts afresh at or before the place tried
  for (size_t x = 0; x + first.size() <= t.size(); ++x) {
    if (!opens[static_cast<unsigned char>(t[x])]) continue;
    size_t k = 1;
    while (k < first.size() &&
           UpperTable[static_cast<unsigned char>(t[x + k])] == static_cast<unsigned char>(first[k]))
      ++k;
    if (k < first.size()) continue;
    for (size_t q = x; q > afresh; --q)
      if (startsAfresh(static_cast<unsigned char>(t[q - 1]))) {
        afresh = q;
        break;
      }
    auto p = static_cast<int32_t>(afresh + 1);
    auto w = NextWord(t, p);
    while (w && static_cast<size_t>(w->start - 1) < x) w = NextWord(t, w->end + 1);
    if (!w || static_cast<size_t>(w->start - 1) != x) continue;
    size_t j = 0;
    while (j < phrase.size() && w && sameWord(t, *w, phrase[j])) {
      if (++j < phrase.size()) w = NextWord(t, w->end + 1);
    }
    if (j == phrase.size()) return true;
  }
  return false;
}

// Slides the phrase over the text's words; each start is tried in turn, so
// A A B is found in A A A B. Stops after the first occurrence when first.
std::vector<WordSpan> findPhrase(std::string_view text, const std::vector<std::string>& phrase,
                                 bool first) {
  std::vector<WordSpan> found;
  if (phrase.empty()) return found;
  const std::string_view t = clip(text);
  const std::vector<WordSpan> words = AllWords(t);
  if (words.size() < phrase.size()) return found;
  for (size_t start = 0; start + phrase.size() <= words.size();) {
    size_t i = 0;
    while (i < phrase.size() && sameWord(t, words[start + i], phrase[i])) ++i;
    if (i < phrase.size()) {
      ++start;
      continue;
    }
    found.push_back({words[start].start, words[start + i - 1].end});
    if (first) break;
    start += phrase.size();
  }
  return found;
}

}  // namespace

bool TextHasPhrase(std::string_view text, const std::vector<std::string>& phrase) {
  if (phrase.empty()) return false;
  if (phrase.size() < 64) return hasPhraseAtFirstWords(clip(text), phrase);
  return !findPhrase(text, phrase, true).empty();
}

std::vector<WordSpan> PhraseOccurrences(std::string_view text,
                                        const std::vector<std::string>& phrase) {
  return findPhrase(text, phrase, false);
}

}  // namespace vm

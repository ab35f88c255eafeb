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
  if (phrase.size() < 64) return hasPhraseInOnePass(clip(text), phrase);
  return !findPhrase(text, phrase, true).empty();
}

std::vector<WordSpan> PhraseOccurrences(std::string_view text,
                                        const std::vector<std::string>& phrase) {
  return findPhrase(text, phrase, false);
}

}  // namespace vm

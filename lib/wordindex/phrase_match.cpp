#include "lib/wordindex/phrase_match.h"

#include "platform/core/text.h"

namespace vm {
namespace {

// Slides the phrase over the text's words; each start is tried in turn, so
// A A B is found in A A A B. Stops after the first occurrence when first.
std::vector<WordSpan> findPhrase(std::string_view text, const std::vector<std::string>& phrase,
                                 bool first) {
  std::vector<WordSpan> found;
  if (phrase.empty()) return found;
  const std::vector<WordSpan> spans = AllWords(text);
  std::vector<std::string> words;
  for (const WordSpan& w : spans) words.push_back(UpperWord(clip(text), w));
  if (words.size() < phrase.size()) return found;
  for (size_t start = 0; start + phrase.size() <= words.size();) {
    size_t i = 0;
    while (i < phrase.size() && comparePadded(words[start + i], phrase[i]) == 0 &&
           words[start + i].size() <= 40)
      ++i;
    if (i < phrase.size()) {
      ++start;
      continue;
    }
    found.push_back({spans[start].start, spans[start + i - 1].end});
    if (first) break;
    start += phrase.size();
  }
  return found;
}

}  // namespace

bool TextHasPhrase(std::string_view text, const std::vector<std::string>& phrase) {
  return !findPhrase(text, phrase, true).empty();
}

std::vector<WordSpan> PhraseOccurrences(std::string_view text,
                                        const std::vector<std::string>& phrase) {
  return findPhrase(text, phrase, false);
}

}  // namespace vm

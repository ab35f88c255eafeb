#include "lib/wordindex/phrase_match.h"

#include "lib/wordindex/word_rule.h"
#include "platform/core/text.h"

namespace vm {

// Slides the phrase over the text's words; each start is tried in turn, so
// A A B is found in A A A B.
bool TextHasPhrase(std::string_view text, const std::vector<std::string>& phrase) {
  if (phrase.empty()) return false;
  std::vector<std::string> words;
  for (const WordSpan& w : AllWords(text)) words.push_back(UpperWord(clip(text), w));
  if (words.size() < phrase.size()) return false;
  for (size_t start = 0; start + phrase.size() <= words.size(); ++start) {
    size_t i = 0;
    while (i < phrase.size() && comparePadded(words[start + i], phrase[i]) == 0 &&
           words[start + i].size() <= 40)
      ++i;
    if (i == phrase.size()) return true;
  }
  return false;
}

}  // namespace vm

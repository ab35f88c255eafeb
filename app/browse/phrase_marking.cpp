/*
 * Finds the places in a text where a key word, a phrase or the words of a search occur, by
 * choosing one search up front and returning it as a function to run on each text.
 */
#include "app/browse/phrase_marking.h"

#include <string>
#include <vector>

#include "lib/wordindex/phrase_match.h"
#include "platform/core/text.h"

namespace vm {

void PARCESTRING(WordPosQueue& result, int32_t length, std::string_view text,
                 const PhraseWordQueue& phrase) {
  result.clear();
  if (length <= 0) return;
  // Length 5 keeps the first five characters; a length beyond the text leaves it whole.
  if (static_cast<size_t>(length) < text.size()) text = text.substr(0, static_cast<size_t>(length));
  std::vector<std::string> words;
  for (const PhraseWord& w : phrase) words.push_back(w.word);
  result = PhraseOccurrences(text, words);
}

std::function<WordPosQueue(std::string_view whole)> browseHitFinder(
    const std::string& keyWord, bool searchView, const PhraseWordQueue& phrase,
    const std::vector<std::string>& words) {
  if (!clip(keyWord).empty()) {
    // The word is captured by copy, since the finder may outlive the caller's string.
    return [word = keyWord](std::string_view whole) {
      WordPosQueue q;
      BUILDWORDPOSQ(q, whole, word);
      return q;
    };
  }
  // This is an empty function, which must be tested before it is called.
  if (!searchView) return {};
  if (!phrase.empty()) {
    return [phrase](std::string_view whole) {
      WordPosQueue q;
      PARCESTRING(q, static_cast<int32_t>(whole.size()), whole, phrase);
      return q;
    };
  }
  return [words](std::string_view whole) {
    WordPosQueue q;
    BUILDWORDPOSQ1(q, whole, words);
    return q;
  };
}

}  // namespace vm

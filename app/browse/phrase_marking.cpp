#include "app/browse/phrase_marking.h"

#include <string>
#include <vector>

#include "lib/wordindex/phrase_match.h"

namespace vm {

void PARCESTRING(WordPosQueue& result, int32_t length, std::string_view text,
                 const PhraseWordQueue& phrase) {
  result.clear();
  if (length <= 0) return;
  if (static_cast<size_t>(length) < text.size()) text = text.substr(0, static_cast<size_t>(length));
  std::vector<std::string> words;
  for (const PhraseWord& w : phrase) words.push_back(w.word);
  result = PhraseOccurrences(text, words);
}

}  // namespace vm

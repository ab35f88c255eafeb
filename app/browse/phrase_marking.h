#pragma once
// Phrase marking (PARCESTRING): where the phrase of a professional search
// stands in the text a browse shows, so that every occurrence is
// highlighted. It follows the phrase check's rule exactly (phrase_match.h):
// a message the search lists for a phrase always has that phrase marked.
#include <cstdint>
#include <string_view>

#include "lib/wordindex/search_types.h"
#include "lib/wordindex/word_rule.h"

namespace vm {

// Empties result and fills it with the (start, end) range of every
// occurrence of the phrase's words in text[1 .. length] (without trailing
// blanks), ascending by start. An empty text or phrase gives no range.
void PARCESTRING(WordPosQueue& result, int32_t length, std::string_view text,
                 const PhraseWordQueue& phrase);

}  // namespace vm

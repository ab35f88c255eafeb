#pragma once
// Phrase marking (PARCESTRING): where the phrase of a professional search
// stands in the text a browse shows, so that every occurrence is
// highlighted. It follows the phrase check's rule exactly (phrase_match.h):
// a message the search lists for a phrase always has that phrase marked.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/wordindex/search_types.h"
#include "lib/wordindex/word_rule.h"

namespace vm {

// Empties result and fills it with the (start, end) range of every
// occurrence of the phrase's words in text[1 .. length] (without trailing
// blanks), ascending by start. An empty text or phrase gives no range.
void PARCESTRING(WordPosQueue& result, int32_t length, std::string_view text,
                 const PhraseWordQueue& phrase);

// What a browse's text pane highlights under the word index: the places of
// keyWord when it is not blank (the key-word view passes its entry, other
// views nothing); else, in the search view, the phrase's when one was
// searched, otherwise the searched words'; else nothing (an empty finder).
std::function<WordPosQueue(std::string_view whole)> browseHitFinder(
    const std::string& keyWord, bool searchView, const PhraseWordQueue& phrase,
    const std::vector<std::string>& words);

}  // namespace vm

#pragma once
// Whether the words of a text hold a phrase as a run of consecutive words,
// and where. The phrase check of the search and the phrase marking of the
// browses use this one rule, so that every listed hit is also marked.
#include <string>
#include <string_view>
#include <vector>

#include "lib/wordindex/word_rule.h"
#include "platform/core/export.h"

namespace vm {

// phrase: the phrase's words in order, upper case (trailing blanks not
// significant). The text is cut with the word rule and each word compared
// upper-cased and untruncated. An empty phrase is never found.
VM_API bool TextHasPhrase(std::string_view text, const std::vector<std::string>& phrase);

// Every occurrence of the phrase, from the first character of its first
// word to the last of its last, ascending. Each start is tried in turn (A A B
// is found in A A A B); occurrences do not overlap: after one the search
// goes on with the word that follows it.
VM_API std::vector<WordSpan> PhraseOccurrences(std::string_view text,
                                               const std::vector<std::string>& phrase);

}  // namespace vm

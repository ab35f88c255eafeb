#pragma once
// Whether the words of a text hold a phrase as a run of consecutive words.
#include <string>
#include <string_view>
#include <vector>

namespace vm {

// phrase: the phrase's words in order, upper case (trailing blanks not
// significant). The text is cut with the word rule and each word compared
// upper-cased and untruncated. An empty phrase is never found.
bool TextHasPhrase(std::string_view text, const std::vector<std::string>& phrase);

}  // namespace vm

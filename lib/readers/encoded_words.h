#pragma once
// Encoded words of mail headers ("=?charset?Q?text?=", "=?charset?B?text?=")
// in person names and subjects.
//
// The archive keeps 8-bit text. Words in a character set whose bytes are
// that text already (ISO-8859-1, Windows-1252, US-ASCII) are decoded; any
// other word, and anything that is not a well-formed encoded word, is left
// as it is written.
#include <string>
#include <string_view>

namespace vm {

// The text with every decodable encoded word replaced by its bytes. Blanks
// between two adjacent encoded words are dropped, as the mail header rules
// say; all other text is kept byte for byte.
std::string DecodeEncodedWords(std::string_view text);

}  // namespace vm

#pragma once
// The word rule: how a text is cut into words, which words may enter the
// word index, and where given words stand in a text (for highlighting).
// Positions are 1-based character positions, as the views use them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/export.h"

namespace vm {

// One word of a text: first and last character, 1-based, inclusive.
struct WordSpan {
  int32_t start = 0;
  int32_t end = 0;
  int32_t length() const { return end - start + 1; }
  bool operator==(const WordSpan&) const = default;
};

// The next word of text (length = its size; callers pass it clipped) at or
// after the 1-based position; nothing when only separators are left.
std::optional<WordSpan> NextWord(std::string_view text, int32_t position);

// Every word of the text, clipped first, in order.
std::vector<WordSpan> AllWords(std::string_view text);

// The characters of a span, upper-cased with the system's upper table.
std::string UpperWord(std::string_view text, WordSpan span);
// The same into a buffer of the span's length, without allocating.
std::string_view UpperWord(std::string_view text, WordSpan span, char* into);

// Whether an upper-cased word (its full length, before any cut) may enter the
// word index; first is the word's first character as it stands in the text.
bool IsIndexWord(std::string_view word, unsigned char first);

// WordPosQueue: hit positions, ascending by start.
using WordPosQueue = std::vector<WordSpan>;

// Empties positions and adds every word of text that equals word (upper case,
// trailing blanks not significant; a word longer than 40 never matches).
VM_API void BUILDWORDPOSQ(WordPosQueue& positions, std::string_view text, std::string_view word);

// As BUILDWORDPOSQ, a hit being a word equal to any of words.
VM_API void BUILDWORDPOSQ1(WordPosQueue& positions, std::string_view text,
                           const std::vector<std::string>& words);

}  // namespace vm

#pragma once
// Match primitives of the word scan: each tests one fixed-width, blank-padded
// word-list field against a search word and answers the 1-based position of
// what it found, or 0. Leaf routines without state, on raw bytes.
#include <cstdint>
#include <string>
#include <string_view>

namespace vm {

// The Soundex code of an upper-case word: its first character, then the
// digits of the following letters, no zeros, no repeats of the last digit
// taken; not padded, not cut. Empty for a word of one character or one
// holding a character other than A to Z after the first.
std::string SoundexCode(std::string_view word);

// First word-start in text whose Soundex code begins with code.
int32_t SoundexScan(std::string_view code, std::string_view text, const unsigned char* table);

// First occurrence of pattern in text; with a boundary byte, the bytes just
// before and after it (where there are any) must be below that byte.
int32_t WordScan(std::string_view pattern, std::string_view text, unsigned char boundary);

// Work area of ApproxMatch: columns of 257 entries (patterns up to 256).
struct ApproxWork {
  int32_t d[257], s[257], d2[257], s2[257];
};

// Start of the first part of text within k edit operations of pattern, the
// match ending before a byte below the boundary when one is given. Text
// bytes go through table unless exact; the pattern is taken as it is.
int32_t ApproxMatch(std::string_view pattern, std::string_view text, unsigned char boundary,
                    bool exact, int k, ApproxWork& work, const unsigned char* table);

}  // namespace vm

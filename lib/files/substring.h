#pragma once
// Substring search of find windows, key-word indexing and readers: the first
// occurrence of a short pattern in a text, optionally as a whole word only.
#include <cstddef>
#include <string_view>

#include "platform/core/export.h"

namespace vm {

// 1-based position of the first accepted occurrence of the clipped pattern in
// the clipped text, 0 when there is none. The comparison is exact (callers
// that ignore case upper-case both sides first). With wholeWord, an
// occurrence counts only when the characters around it are not word
// characters: letters, the digit 1 and the codes 128 to 133 for a pattern
// that is not a number, the digits for a pattern that is. A text longer than
// 32767 characters (the limit of the signed 16-bit counts) gives 0.
VM_API int AISINB(std::string_view text, std::string_view pattern, bool wholeWord);

// The same search over texts of any length (the find windows' texts of up
// to 64000 characters): the 1-based position, 0 when there is none.
VM_API std::size_t findSubstring(std::string_view text, std::string_view pattern, bool wholeWord);

// The runtime's numeric test: optional blanks, an optional sign, digits with
// at most one decimal point (at least one digit), optional trailing blanks.
bool isNumericText(std::string_view text);

}  // namespace vm

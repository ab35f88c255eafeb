#pragma once
// Text in the system's 8-bit character set (Windows-1252): blank-padded
// fixed fields, clipping, and the one upper-case table used by keys that
// ignore case and by every comparison "without regard to case".
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/export.h"

namespace vm {

// Upper case of every character code, including the accented letters.
VM_API const std::array<unsigned char, 256>& upperTable();
VM_API const std::array<unsigned char, 256>& lowerTable();

VM_API std::string upper(std::string_view s);
VM_API std::string lower(std::string_view s);

// Trailing blanks removed (the runtime's CLIP).
VM_API std::string_view clip(std::string_view s);
VM_API std::string clipped(std::string_view s);
// Leading and trailing blanks removed.
std::string_view trim(std::string_view s);

// Fixed-size blank-padded fields.
template <std::size_t N>
inline void setField(char (&field)[N], std::string_view value) {
  std::size_t n = value.size() < N ? value.size() : N;
  for (std::size_t i = 0; i < n; ++i) field[i] = value[i];
  for (std::size_t i = n; i < N; ++i) field[i] = ' ';
}
template <std::size_t N>
inline std::string_view fieldView(const char (&field)[N]) {
  return std::string_view(field, N);
}
template <std::size_t N>
inline std::string fieldText(const char (&field)[N]) {
  return std::string(clip(std::string_view(field, N)));
}
template <std::size_t N>
inline bool fieldBlank(const char (&field)[N]) {
  return clip(std::string_view(field, N)).empty();
}

// Compares two texts as blank-padded fields: trailing blanks never matter.
VM_API int comparePadded(std::string_view a, std::string_view b);
VM_API bool equalNoCase(std::string_view a, std::string_view b);

// Text of the 8-bit character set turned into UTF-8 for the screen,
// the clipboard and printing; and back.
VM_API std::string toUtf8(std::string_view latin);
VM_API std::string fromUtf8(std::string_view utf8);

}  // namespace vm

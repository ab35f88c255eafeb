/*
 * Works on Windows-1252 text byte by byte: case conversion by 256-entry tables, blank handling,
 * padded comparison, and conversion to and from UTF-8. The lower-case table is derived from the
 * upper-case one, so the two agree on their letter pairs. Both are built once, on first use, and
 * then shared.
 */
#include "platform/core/text.h"

namespace vm {
namespace {

// Windows-1252 code points 0x80..0x9F; 0 where the code is undefined.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::array<unsigned char, 256> buildUpper() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(c);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<unsigned char>(c - 32);
  // Accented small letters lie 32 above their capitals. 0xF7 is the division sign, whose partner
  // 0xD7 is the multiplication sign, so it must stay as it is.
  for (int c = 0xE0; c <= 0xFE; ++c)
    if (c != 0xF7) t[c] = static_cast<unsigned char>(c - 32);
  t[0x9A] = 0x8A;  // s caron
  t[0x9C] = 0x8C;  // oe
  t[0x9E] = 0x8E;  // z caron
  t[0xFF] = 0x9F;  // y diaeresis
  return t;
}

std::array<unsigned char, 256> buildLower() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(c);
  const auto& up = upperTable();
  // Turns the upper table round: up['a'] is 'A', so t['A'] becomes 'a'. This works because no two
  // small letters share a capital.
  for (int c = 0; c < 256; ++c)
    if (up[c] != c) t[up[c]] = static_cast<unsigned char>(c);
  return t;
}

}  // namespace

const std::array<unsigned char, 256>& upperTable() {
  static const auto table = buildUpper();
  return table;
}

const std::array<unsigned char, 256>& lowerTable() {
  static const auto table = buildLower();
  return table;
}

std::string upper(std::string_view s) {
  const auto& t = upperTable();
  std::string r(s);
  for (auto& c : r) c = static_cast<char>(t[static_cast<unsigned char>(c)]);
  return r;
}

std::string lower(std::string_view s) {
  const auto& t = lowerTable();
  std::string r(s);
  for (auto& c : r) c = static_cast<char>(t[static_cast<unsigned char>(c)]);
  return r;
}

// The result points into the caller's text and is valid only as long as that is. Only the blank
// 0x20 is removed, not tabs or zero bytes.
std::string_view clip(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

std::string clipped(std::string_view s) { return std::string(clip(s)); }

std::string_view trim(std::string_view s) {
  s = clip(s);
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

int comparePadded(std::string_view a, std::string_view b) {
  std::size_t n = a.size() > b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The shorter text reads as blanks past its end, so "AB" equals "AB  " but sorts after "AB"
    // plus a tab, since 0x20 is above 0x09. Bytes are compared unsigned, or accented letters would
    // sort before ASCII.
    unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
    unsigned char cb = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

bool equalNoCase(std::string_view a, std::string_view b) {
  return comparePadded(upper(a), upper(b)) == 0;
}

std::string toUtf8(std::string_view latin) {
  std::string out;
  out.reserve(latin.size() + latin.size() / 8);
  for (unsigned char c : latin) {
    char32_t cp = c;
    // Only 0x80 to 0x9F differ from Unicode. Byte 0x80 becomes U+20AC and is written below as E2
    // 82 AC; an undefined byte such as 0x81 keeps its own number.
    if (c >= 0x80 && c < 0xA0) cp = kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : c;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::string fromUtf8(std::string_view utf8) {
  std::string out;
  // Enough room for the whole result, since each sequence read yields exactly one byte.
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t cp;
    std::size_t len;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      cp = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
      len = 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
      cp = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
      len = 3;
    } else if ((c & 0xF8) == 0xF0 && i + 3 < utf8.size()) {
      // No character of the 8-bit set lies above U+FFFF, so a four-byte sequence gives a single
      // question mark.
      cp = '?';
      len = 4;
    } else {
      // A byte that starts no complete sequence is taken as a character code by itself: a lone E9
      // at the end comes out as E9.
      cp = c;
      len = 1;
    }
    i += len;
    if (cp < 0x80 || (cp >= 0xA0 && cp < 0x100)) {
      out += static_cast<char>(cp);
      continue;
    }
    char r = '?';
    // Searches the table backwards from code to byte: U+20AC is entry 0 and gives 0x80. The zero
    // entries cannot match, because code 0 was already written above.
    for (int k = 0; k < 32; ++k)
      if (kCp1252High[k] == cp) {
        r = static_cast<char>(0x80 + k);
        break;
      }
    out += r;
  }
  return out;
}

}  // namespace vm

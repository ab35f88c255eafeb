#include "lib/readers/encoded_words.h"

#include <optional>

#include "platform/core/text.h"

namespace vm {

namespace {

// Character sets whose bytes are stored as they are. A language suffix
// ("ISO-8859-1*en") is ignored.
bool isEightBitCharset(std::string_view charset) {
  std::size_t star = charset.find('*');
  std::string name = upper(charset.substr(0, star));
  return name == "ISO-8859-1" || name == "WINDOWS-1252" || name == "US-ASCII";
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Q encoding: "_" is a blank, "=XX" a byte; false on a malformed escape.
bool decodeQ(std::string_view in, std::string& out) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '_') {
      out.push_back(' ');
    } else if (c == '=') {
      if (i + 2 >= in.size()) return false;
      int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return true;
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// B encoding (base64, padding optional); false on a character outside it.
bool decodeB(std::string_view in, std::string& out) {
  uint32_t bits = 0;
  int count = 0;
  for (char c : in) {
    if (c == '=') break;
    int v = base64Value(c);
    if (v < 0) return false;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return true;
}

// An encoded word starting at `from`: its length in `length` and its
// decoded bytes, or nothing when the word is malformed or in another
// character set.
std::optional<std::string> encodedWordAt(std::string_view text, std::size_t from,
                                         std::size_t& length) {
  // =?charset?X?payload?=
  std::size_t q1 = text.find('?', from + 2);
  if (q1 == std::string_view::npos || q1 + 3 >= text.size() || text[q1 + 2] != '?')
    return std::nullopt;
  std::size_t end = text.find("?=", q1 + 3);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view charset = text.substr(from + 2, q1 - from - 2);
  std::string_view payload = text.substr(q1 + 3, end - q1 - 3);
  if (charset.empty() || payload.find_first_of(" \t") != std::string_view::npos)
    return std::nullopt;
  if (!isEightBitCharset(charset)) return std::nullopt;
  std::string out;
  char encoding = text[q1 + 1];
  bool ok = (encoding == 'Q' || encoding == 'q')   ? decodeQ(payload, out)
            : (encoding == 'B' || encoding == 'b') ? decodeB(payload, out)
                                                   : false;
  if (!ok) return std::nullopt;
  length = end + 2 - from;
  return out;
}

}  // namespace

std::string DecodeEncodedWords(std::string_view text) {
  if (text.find("=?") == std::string_view::npos) return std::string(text);
  std::string out;
  std::size_t i = 0;
  bool lastWasWord = false;
  std::size_t blanksFrom = std::string::npos;  // out's size before blanks after a word
  while (i < text.size()) {
    if (text[i] == '=' && i + 1 < text.size() && text[i + 1] == '?') {
      std::size_t length = 0;
      if (auto decoded = encodedWordAt(text, i, length)) {
        if (lastWasWord && blanksFrom != std::string::npos) out.resize(blanksFrom);
        out += *decoded;
        i += length;
        lastWasWord = true;
        blanksFrom = out.size();
        continue;
      }
    }
    char c = text[i++];
    out.push_back(c);
    if (c != ' ' && c != '\t') {
      lastWasWord = false;
      blanksFrom = std::string::npos;
    }
  }
  return out;
}

}  // namespace vm

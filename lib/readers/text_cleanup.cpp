/*
 * Rewrites message texts and addresses into a trimmed, size-bounded form. ReflowLF and ReflowAt
 * scan forward, let joinWithBreaks() rebuild the string at each hit and go on from the index it
 * answers; StripChar then trims the ends and may pass the text to CleanMimeText. FixLineBreaks
 * leaves line breaks at the end in place, so the NavCIS reader runs it before StripChar.
 * CleanAddress relies on FixCISId when the address holds no "@". settle() restores the field form
 * after a change in length.
 */
#include "lib/readers/text_cleanup.h"

#include <algorithm>

#include "lib/files/substring.h"
#include "lib/readers/mime_strip.h"
#include "platform/core/text.h"

namespace vm {

namespace {

bool isBreak(char c) { return c == '\r' || c == '\n'; }
bool isLineCode(char c) { return c == 'b' || c == 'l'; }

// Trailing blanks dropped, then cut to the size: the text as a blank-padded
// field of that size keeps it.
void settle(std::string& text, std::size_t size) {
  text.resize(clip(text).size());
  // The cut can expose new trailing blanks, hence the second clip: "ab  cd" cut to 4 gives "ab".
  if (text.size() > size) text.resize(clip(std::string_view(text).substr(0, size)).size());
}

// Number of characters equal to `c` from `from` on, without a gap.
std::size_t runOf(std::string_view text, std::size_t from, char c) {
  std::size_t k = 0;
  while (from + k < text.size() && text[from + k] == c) ++k;
  return k;
}

// The head (before `at`, without trailing blanks) and `breaks` CR LF pairs,
// followed by the text from `restFrom`. Answers the index after the head.
std::size_t joinWithBreaks(std::string& text, std::size_t at, std::size_t breaks,
                           std::size_t restFrom) {
  std::string head(clip(std::string_view(text).substr(0, at)));
  for (std::size_t n = 0; n < breaks; ++n) head += "\r\n";
  // The index lies after the added breaks, so the caller's scan does not meet them again.
  std::size_t next = head.size();
  text = head + text.substr(std::min(restFrom, text.size()));
  return next;
}

}  // namespace

void StripChar(uint8_t mode, std::size_t size, std::string& text) {
  text.resize(clip(text).size());
  std::size_t l = text.size();
  while (l >= 1) {
    if (isBreak(text[l - 1])) {
      l -= 1;
    } else if (l >= 2 && isLineCode(text[l - 1]) && text[l - 2] == '@') {
      // Codes and breaks may alternate: "Hi@l\r\n@b" shrinks to "Hi" in four turns.
      l -= 2;
    } else {
      break;
    }
  }
  text.resize(l);

  std::size_t i = 0;
  while (i < text.size()) {
    if (isBreak(text[i])) {
      i += 1;
    } else if (text[i] == '@' && i + 1 < text.size() && isLineCode(text[i + 1])) {
      i += 2;
    } else {
      break;
    }
  }
  if (i > 0) text.erase(0, i);
  // Blanks that stood before the stripped breaks are at the end now: "Hi \r\n" has become "Hi ".
  settle(text, size);

  // Tested after the trimming, so that a header behind leading line breaks is found at the start.
  if (mode != 1 && IsHeaderLine(text)) CleanMimeText(size, text);
}

bool ReflowLF(uint8_t mode, std::size_t size, std::string& text, std::size_t& length) {
  settle(text, size);
  bool changed = false;
  // i is 0-based; the scan runs while a character follows it.
  for (std::size_t i = 0; i + 1 < text.size();) {
    if (text[i] != '\n' || (i > 0 && text[i - 1] == '\r')) {
      ++i;
      continue;
    }
    std::size_t k = runOf(text, i, '\n');
    // "ab \n\ncd" has i = 3 and k = 2; it becomes "ab\r\n\r\ncd" and the scan resumes at 6, the
    // "c".
    i = joinWithBreaks(text, i, k, i + k);
    // Added CRs lengthen the text, so it is cut on every pass; i may then lie past the end, which
    // ends the loop.
    settle(text, size);
    changed = true;
  }
  StripChar(mode, size, text);
  length = text.size();
  return changed;
}

bool ReflowAt(uint8_t mode, std::size_t size, std::string& text, std::size_t& length) {
  settle(text, size);
  bool changed = false;
  // 0-based i: the code, its line feed or CR LF all lie before the end.
  for (std::size_t i = 0; i + 4 <= text.size();) {
    if (text[i] != '@' || text[i + 1] != 'b') {
      ++i;
      continue;
    }
    if (text[i + 2] == '\n') {
      std::size_t k = runOf(text, i + 2, '\n');
      // The 2 skips the code itself: in "x@b\n\ny" i is 1 and k is 2, so the rest starts at 5, the
      // "y".
      i = joinWithBreaks(text, i, k, i + 2 + k);
    } else if (text[i + 2] == '\r' && text[i + 3] == '\n') {
      i = joinWithBreaks(text, i, 1, i + 4);
    } else {
      ++i;
      continue;
    }
    settle(text, size);
    changed = true;
  }
  // An unchanged text keeps its line codes at both ends, unlike in ReflowLF.
  if (changed) StripChar(mode, size, text);
  length = text.size();
  return changed;
}

void FixLineBreaks(std::size_t size, std::string& text, uint8_t separator) {
  const char sep = static_cast<char>(separator);
  if (separator == 10) {
    // With CR LF present, replacing each LF would double the CR.
    if (text.find("\r\n") != std::string::npos) return;
  } else if (separator != 0) {
    return;
  }
  std::string_view used = clip(text);
  if (used.size() <= 2) return;
  if (used.front() == sep) used.remove_prefix(1);
  used = used.substr(0, std::min<std::size_t>(used.size(), kMaxMessageText));
  // `used` still points into `text`, so the result is built apart and moved in last.
  std::string out;
  out.reserve(used.size() + 64);
  for (char c : used) {
    if (c == sep) {
      out += "\r\n";
    } else {
      out += c;
    }
    // A CR LF may overshoot the size by one character; settle() cuts it.
    if (out.size() >= size) break;
  }
  text = std::move(out);
  settle(text, size);
}

bool FixCISId(std::size_t size, std::string& address) {
  std::string a(clip(address));
  if (a.empty()) return false;
  std::size_t comma = std::string::npos;
  std::size_t dot = std::string::npos;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == ',') {
      comma = i;
      break;
    }
    if (a[i] == '.') dot = i;
    if (a[i] == '@') return false;
  }
  std::size_t sep = comma;
  if (sep == std::string::npos) {
    if (dot == std::string::npos) return false;
    sep = dot;
    // Without a comma the last dot is the separator.
    a[sep] = ',';
  }
  // 1-based: separator at p below 58, a blank at p+1, length at least p+2.
  const std::size_t p = sep + 1;
  // In "[70123, 456]" p is 7, the 0-based index of the blank; the brackets go next, leaving
  // "70123,456".
  if (p < 58 && a.size() >= p + 2 && a[p] == ' ') a.erase(p, 1);
  if (a.size() >= 3 && a.front() == '[' && a.back() == ']') a = a.substr(1, a.size() - 2);
  address = std::move(a);
  settle(address, size);
  return true;
}

std::string CleanAddress(std::size_t length, std::string_view address) {
  constexpr std::size_t kResult = 100;
  std::string_view a = clip(address.substr(0, std::min(length, address.size())));
  std::string result;
  if (a.find('@') == std::string_view::npos) {
    result.assign(a);
    FixCISId(kResult, result);
  } else if (int at = AISINB(a, "INTERNET", true); at > 0) {
    // `at` is 1-based and 8 is the length of "INTERNET"; whatever precedes the word is dropped
    // too.
    std::size_t from = static_cast<std::size_t>(at - 1) + 8;
    if (from < a.size() && a[from] == ':') ++from;
    result.assign(a.substr(std::min(from, a.size())));
  } else {
    result.assign(a);
  }
  settle(result, kResult);
  return result;
}

std::string TidyStr(uint8_t mode, std::string_view text) {
  constexpr std::size_t kResult = 60;
  std::string_view t = text.substr(0, std::min(text.size(), kResult));
  if (mode == 2) {
    // Blanks after a final CR LF do not hide it; without one, trailing blanks are kept.
    std::string_view used = clip(t);
    if (used == "\r\n") return {};
    if (used.size() > 2 && used.ends_with("\r\n"))
      return std::string(used.substr(0, used.size() - 2));
  }
  return std::string(t);
}

}  // namespace vm

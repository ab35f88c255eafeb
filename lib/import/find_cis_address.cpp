// The split, in the order of its rules (positions are 1-based, as in the
// header texts they are written for):
//  1. mode 2, the whole word "CSINET": a gateway address after it;
//  2. a last "," or "." followed by digits: an online-service id, with or
//     without a name before it and brackets around it;
//  3. mode 2 without "," or ".": the last word, a network prefix dropped;
//  4. otherwise the last word (mode 2) or the whole text as the name.
#include "lib/import/find_cis_address.h"

#include <string_view>

#include "lib/files/substring.h"
#include "platform/core/text.h"

namespace vm {

namespace {

constexpr char kBox = static_cast<char>(179);

// S[from .. to], 1-based and inclusive; empty when to < from.
std::string part(const std::string& s, std::size_t from, std::size_t to) {
  if (from < 1 || to < from || from > s.size()) return {};
  if (to > s.size()) to = s.size();
  return s.substr(from - 1, to - from + 1);
}

bool numeric(const std::string& s) { return isNumericText(s); }

bool isBlankOrBox(char c) { return c == ' ' || c == kBox; }

// Last position from `from` down to `downTo` holding a blank or box
// character, 0 when none.
std::size_t lastBlank(const std::string& s, std::size_t from, std::size_t downTo) {
  for (std::size_t i = from; i >= downTo && i >= 1; --i)
    if (i <= s.size() && isBlankOrBox(s[i - 1])) return i;
  return 0;
}

// Trailing ">", blanks and (when boxToo) box characters removed.
std::string trimNameEnd(std::string n, bool boxToo) {
  while (!n.empty() && (n.back() == '>' || n.back() == ' ' || (boxToo && n.back() == kBox)))
    n.pop_back();
  return n;
}

struct Split {
  std::string address, name;
};

// Rule 1: the gateway form "name CSINET:address".
bool gateway(const std::string& s, Split& out) {
  int p = AISINB(s, "CSINET", true);
  if (p == 0) return false;
  out.name = p < 2 ? std::string() : part(s, 1, p - 1);
  std::string rest = s.size() >= static_cast<std::size_t>(p) + 6 ? s.substr(p + 5) : "";
  if (!rest.empty() && rest[0] == ':') rest.erase(0, 1);
  std::string c = clipped(rest);
  auto at = c.find('@');
  if (c.size() >= 5 && at != std::string::npos && at >= 1) c.resize(at);
  out.address = c;
  return true;
}

// Rule 4: the last-word split.
Split lastWord(int mode, const std::string& s, std::size_t len) {
  Split out;
  if (mode != 2) {
    out.name = part(s, 1, len);
    return out;
  }
  std::size_t w = lastBlank(s, len, 1);
  if (w > 1) {
    out.name = part(s, 1, w - 1);
    out.address = part(s, w + 1, len);
  } else {
    out.address = part(s, 1, len);
  }
  return out;
}

// Rule 3: mode 2 without "," or ".": last word, network prefix dropped.
Split plainMailAddress(const std::string& s, std::size_t len) {
  Split out;
  std::size_t w = lastBlank(s, len, 2);
  if (w == 0) {
    out.address = part(s, 1, len);
    return out;
  }
  out.address = part(s, w + 1, len);
  out.name = trimNameEnd(part(s, 1, w - 1), false);
  auto colon = out.address.find(':');
  if (colon != std::string::npos && colon + 1 < clip(out.address).size())
    out.address.erase(0, colon + 1);
  return out;
}

// Rule 2: an online-service id after the last "," or "." (at c). Returns
// false with `len` cut before a final "]" when the numeric tests fail.
bool serviceId(std::string& s, std::size_t c, std::size_t& len, Split& out) {
  std::size_t bracket = s[len - 1] == ']' ? 1 : 0;
  std::size_t e = len - bracket;
  if (e >= c + 1 && numeric(part(s, c + 1, e))) {
    if (s[c - 1] == '.') s[c - 1] = ',';
    if (c + 2 < e && s[c] == ' ') {
      s.erase(c, 1);
      --e;
    }
    std::size_t w = lastBlank(s, c, 1);
    if (w != 0 && numeric(part(s, w + bracket + 1, c - 1))) {
      out.address = part(s, w + bracket + 1, e);
      out.name = trimNameEnd(part(s, 1, w - 1), true);
      return true;
    }
    if (w == 0 && numeric(part(s, bracket + 1, c - 1))) {
      out.address = part(s, bracket + 1, e);
      out.name.clear();
      return true;
    }
  }
  len = e;
  return false;
}

}  // namespace

// Applies the rules in order and cuts the results to their sizes.
void FindCISAdress(int mode, std::size_t addressSize, std::string& address, std::size_t nameSize,
                   std::string& name, std::string text) {
  std::string& s = text;
  std::size_t len = clip(s).size();
  s.resize(len);
  Split out;
  bool done = mode == 2 && gateway(s, out);
  if (!done) {
    std::size_t c = 0;
    if (len > 3)
      for (std::size_t i = len - 2; i >= 2; --i)
        if (s[i - 1] == ',' || s[i - 1] == '.') {
          c = i;
          break;
        }
    if (c != 0) {
      done = serviceId(s, c, len, out);
      if (!done) out = lastWord(mode, s, len);
    } else {
      out = mode == 2 ? plainMailAddress(s, len) : lastWord(mode, s, len);
    }
  }
  address = out.address.substr(0, addressSize);
  name = out.name.substr(0, nameSize);
}

}  // namespace vm

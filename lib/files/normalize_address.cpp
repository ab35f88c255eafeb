// Address normalisation. Positions in the comments are 1-based as the
// rules are written; the code indexes from 0.
#include "lib/files/normalize_address.h"

#include "lib/files/records.h"
#include "platform/core/text.h"

namespace vm {
namespace {

// Removes the blank right after position p (1-based) when p is before the
// last two characters.
bool dropBlankAfter(std::string& s, size_t p) {
  const size_t l = s.size();
  if (p + 2 < l && s[p] == ' ') {
    s.erase(p, 1);
    return true;
  }
  return false;
}

}  // namespace

bool NormalizeAddress(std::string& address) {
  std::string s = address;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  if (s.size() < 4) return false;
  const size_t l = s.size();
  size_t comma = 0, at = 0, lastPoint = 0;
  // The last two characters are never examined.
  for (size_t i = 1; i + 2 <= l; ++i) {
    const char c = s[i - 1];
    if (c == ',') {
      comma = i;
      break;
    }
    if (c == '@') {
      at = i;
      break;
    }
    if (c == '.') lastPoint = i;
  }
  if (at != 0) {
    if (upper(std::string_view(s).substr(at)) != kServiceMailDomain) return false;
    s.resize(at - 1);
    if (s.size() >= 4) {
      for (size_t p = 1; p + 2 <= s.size(); ++p) {
        if (s[p - 1] == '.') {
          s[p - 1] = ',';
          dropBlankAfter(s, p);
          break;
        }
      }
    }
    address = s;
    return true;
  }
  bool changed = false;
  if (comma != 0) {
    changed = dropBlankAfter(s, comma);
  } else if (lastPoint != 0) {
    s[lastPoint - 1] = ',';
    changed = true;
    dropBlankAfter(s, lastPoint);
  } else {
    return false;
  }
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']') {
    s = s.substr(1, s.size() - 2);
    changed = true;
  }
  if (changed) address = s;
  return changed;
}

bool NormalizeAddress() {
  PersonRecord& p = Person().rec();
  std::string a(fieldView(p.ADDRESS));
  if (!NormalizeAddress(a)) return false;
  setField(p.ADDRESS, a);
  return true;
}

}  // namespace vm

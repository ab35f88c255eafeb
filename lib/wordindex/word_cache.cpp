#include "lib/wordindex/word_cache.h"

#include <algorithm>
#include <cstring>

namespace vm {

// FNV-1a over the word's bytes, eight at a time, then mixed.
size_t WordHash::operator()(std::string_view s) const noexcept {
  uint64_t h = 0xcbf29ce484222325ull;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = (h ^ w) * 0x100000001b3ull;
  }
  for (; i < s.size(); ++i) h = (h ^ static_cast<unsigned char>(s[i])) * 0x100000001b3ull;
  h ^= h >> 32;
  h *= 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(h ^ (h >> 29));
}

// Byte order, as std::string compares.
std::vector<WordCache::Entry*> WordCache::takeChanged() {
  std::vector<Entry*> out;
  out.swap(changed_);
  std::sort(out.begin(), out.end(),
            [](const Entry* a, const Entry* b) { return a->first < b->first; });
  return out;
}

}  // namespace vm

#include "lib/wordindex/word_cache.h"

#include <algorithm>
#include <cstring>

namespace vm {

// FNV-1a over the word's bytes, eight at a time, then mixed.
uint64_t WordCache::hash(std::string_view s) {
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
  return h ^ (h >> 29);
}

WordCache::Ref WordCache::find(std::string_view word) const {
  if (slots_.empty()) return kNone;
  const uint64_t h = hash(word);
  const uint64_t tag = h >> 32;
  const size_t mask = slots_.size() - 1;
  for (size_t i = static_cast<size_t>(h) & mask;; i = (i + 1) & mask) {
    const uint64_t s = slots_[i];
    if (s == 0) return kNone;
    if ((s >> 32) != tag) continue;
    const Ref r = static_cast<Ref>((s & 0xffffffffu) - 1);
    const Stored& w = words_[r];
    if (w.length == word.size() && std::memcmp(w.text, word.data(), word.size()) == 0) return r;
  }
}

WordCache::Ref WordCache::insert(std::string_view word, const Word& w) {
  // At most half full.
  if ((words_.size() + 1) * 2 > slots_.size()) grow();
  const auto r = static_cast<Ref>(words_.size());
  Stored& s = words_.emplace_back();
  s.length = static_cast<uint8_t>(std::min(word.size(), kLongest));
  std::memcpy(s.text, word.data(), s.length);
  s.word = w;
  place(r);
  if (w.state != Written) changed_.push_back(r);
  return r;
}

// The word's number into the first free slot from its hash on.
void WordCache::place(Ref r) {
  const uint64_t h = hash(text(r));
  const size_t mask = slots_.size() - 1;
  size_t i = static_cast<size_t>(h) & mask;
  while (slots_[i] != 0) i = (i + 1) & mask;
  slots_[i] = ((h >> 32) << 32) | (uint64_t{r} + 1);
}

// Twice the slots, every word placed again.
void WordCache::grow() {
  slots_.assign(std::max<size_t>(1024, slots_.size() * 2), 0);
  for (Ref r = 0; r < words_.size(); ++r) place(r);
}

std::vector<WordCache::Ref> WordCache::takeChanged() {
  std::vector<Ref> out;
  out.swap(changed_);
  // Byte order, as std::string compares.
  std::sort(out.begin(), out.end(), [this](Ref a, Ref b) { return text(a) < text(b); });
  return out;
}

void WordCache::clear() {
  words_.clear();
  slots_.clear();
  changed_.clear();
}

}  // namespace vm

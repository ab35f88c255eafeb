#include "lib/wordindex/word_cache.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/core/radix_sort.h"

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

namespace {

uint64_t load64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

uint32_t load32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The n bytes at a and b are the same (n at most a word's length): a few
// loads, overlapping at the end, in place of a call.
bool sameBytes(const char* a, const char* b, size_t n) {
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8)
      if (load64(a + i) != load64(b + i)) return false;
    return load64(a + n - 8) == load64(b + n - 8);
  }
  if (n >= 4) return load32(a) == load32(b) && load32(a + n - 4) == load32(b + n - 4);
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

WordCache::Ref WordCache::find(std::string_view word, uint64_t h) const {
  if (slots_.empty()) return kNone;
  const uint64_t tag = h >> 32;
  const size_t mask = slots_.size() - 1;
  for (size_t i = static_cast<size_t>(h) & mask;; i = (i + 1) & mask) {
    const uint64_t s = slots_[i];
    if (s == 0) return kNone;
    if ((s >> 32) != tag) continue;
    const Ref r = static_cast<Ref>((s & 0xffffffffu) - 1);
    const char* p = at(r);
    if (static_cast<unsigned char>(p[kLength]) == word.size() &&
        sameBytes(p + kText, word.data(), word.size()))
      return r;
  }
}

WordCache::Ref WordCache::insert(std::string_view word, uint64_t h, const Word& w) {
  // At most half full.
  if ((size_ + 1) * 2 > slots_.size()) grow();
  const size_t length = std::min(word.size(), kLongest);
  const size_t need = bytes(length);
  if (used_ + need > kBlock) {
    if (!blocks_.empty()) ends_.push_back(used_);
    blocks_.emplace_back(new char[kBlock]);
    used_ = 0;
  }
  const auto r = static_cast<Ref>(((blocks_.size() - 1) << kBlockBits) | used_);
  used_ += need;
  ++size_;
  char* p = at(r);
  new (p) Word(w);
  p[kLength] = static_cast<char>(length);
  std::memcpy(p + kText, word.data(), length);
  place(r, h);
  if (w.state != Written) changed_.push_back(r);
  return r;
}

// The word's place into the first free slot from its hash on.
void WordCache::place(Ref r, uint64_t h) {
  const size_t mask = slots_.size() - 1;
  size_t i = static_cast<size_t>(h) & mask;
  while (slots_[i] != 0) i = (i + 1) & mask;
  slots_[i] = ((h >> 32) << 32) | (uint64_t{r} + 1);
}

// Twice the slots, every word placed again (block after block).
void WordCache::grow() {
  slots_.assign(std::max<size_t>(1024, slots_.size() * 2), 0);
  for (size_t b = 0; b < blocks_.size(); ++b) {
    const size_t end = b < ends_.size() ? ends_[b] : used_;
    for (size_t at = 0; at < end;) {
      const auto r = static_cast<Ref>((b << kBlockBits) | at);
      const std::string_view t = text(r);
      place(r, hash(t));
      at += bytes(t.size());
    }
  }
}

std::vector<WordCache::Ref> WordCache::takeChanged() {
  // Byte order, as std::string compares: sorted by the first eight bytes
  // read as one big-endian number, padded with zeros (a shorter word's
  // padding sorts no later than any byte there), the words compared whole
  // only where those are equal.
  struct Keyed {
    uint64_t head;
    Ref ref;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(changed_.size());
  constexpr size_t kAhead = 8;  // words fetched ahead of their turn
  for (size_t i = 0; i < changed_.size(); ++i) {
    if (i + kAhead < changed_.size()) __builtin_prefetch(at(changed_[i + kAhead]));
    const Ref r = changed_[i];
    const std::string_view t = text(r);
    keyed.push_back({bytesHead(t.data(), t.size()), r});
  }
  // By the heads first (a radix sort keeps the order of equal ones), then
  // each run of equal heads by the words whole.
  std::vector<Keyed> scratch;
  radixSortBy(keyed, scratch, [](const Keyed& k) { return k.head; });
  for (size_t i = 0; i < keyed.size();) {
    size_t j = i + 1;
    while (j < keyed.size() && keyed[j].head == keyed[i].head) ++j;
    if (j - i > 1)
      std::sort(keyed.begin() + static_cast<std::ptrdiff_t>(i),
                keyed.begin() + static_cast<std::ptrdiff_t>(j),
                [this](const Keyed& a, const Keyed& b) { return text(a.ref) < text(b.ref); });
    i = j;
  }
  std::vector<Ref> out;
  out.reserve(keyed.size());
  for (const Keyed& k : keyed) out.push_back(k.ref);
  changed_.clear();
  return out;
}

void WordCache::clear() {
  std::vector<std::unique_ptr<char[]>>().swap(blocks_);
  std::vector<size_t>().swap(ends_);
  used_ = kBlock;
  size_ = 0;
  std::vector<uint64_t>().swap(slots_);
  std::vector<Ref>().swap(changed_);
}

}  // namespace vm

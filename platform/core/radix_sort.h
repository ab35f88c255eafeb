#pragma once
// Sorting 64-bit keys by a radix sort: 11 bits a pass, least significant
// first, each pass keeping the order of keys equal in its bits, and passes
// whose bits are the same in every key left out. Far quicker than a
// comparison sort on the large arrays of (id << 32) | id keys that the word
// index sorts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace vm {

// Sorts items by key(item), a 64-bit number, from its bit `from` up (the
// bits below it are left out of the order); items equal there keep their
// order. scratch is room of its own, of any content.
template <class T, class Key>
void radixSortBy(std::vector<T>& items, std::vector<T>& scratch, Key key, int from = 0) {
  if (items.size() < 2) return;
  uint64_t any = 0, all = ~uint64_t{0};
  for (const T& item : items) {
    any |= key(item);
    all &= key(item);
  }
  const uint64_t varying = any ^ all;
  constexpr int kDigit = 11;
  constexpr uint64_t kMask = (uint64_t{1} << kDigit) - 1;
  scratch.resize(items.size());
  for (int shift = from; shift < 64 && (varying >> shift) != 0; shift += kDigit) {
    if (((varying >> shift) & kMask) == 0) continue;
    std::size_t at[kMask + 1] = {};
    for (const T& item : items) ++at[(key(item) >> shift) & kMask];
    std::size_t sum = 0;
    for (std::size_t& a : at) sum += std::exchange(a, sum);
    for (const T& item : items) scratch[at[(key(item) >> shift) & kMask]++] = item;
    items.swap(scratch);
  }
}

// Sorts keys by their bits from `from` up (the bits below it are left out
// of the order: keys equal above them keep their order).
inline void radixSort(std::vector<uint64_t>& keys, std::vector<uint64_t>& scratch, int from = 0) {
  radixSortBy(
      keys, scratch, [](uint64_t k) { return k; }, from);
}

// The first eight of n bytes as one big-endian number, padded with zeros
// when there are fewer: heads of byte strings order as the strings do
// (memcmp) as far as the heads go.
inline uint64_t bytesHead(const void* p, std::size_t n) {
  unsigned char b[8] = {};
  std::memcpy(b, p, std::min<std::size_t>(n, 8));
  uint64_t head = 0;
  for (unsigned char c : b) head = (head << 8) | c;
  return head;
}

}  // namespace vm

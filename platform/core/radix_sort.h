#pragma once
// Sorting 64-bit keys by a radix sort: 11 bits a pass, least significant
// first, each pass keeping the order of keys equal in its bits, and passes
// whose bits are the same in every key left out. Far quicker than a
// comparison sort on the large arrays of (id << 32) | id keys that the word
// index sorts.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vm {

// Sorts keys by their bits from `from` up (the bits below it are left out
// of the order: keys equal above them keep their order). scratch is room
// of its own, of any content.
inline void radixSort(std::vector<uint64_t>& keys, std::vector<uint64_t>& scratch, int from = 0) {
  if (keys.size() < 2) return;
  uint64_t any = 0, all = ~uint64_t{0};
  for (uint64_t k : keys) {
    any |= k;
    all &= k;
  }
  const uint64_t varying = any ^ all;
  constexpr int kDigit = 11;
  constexpr uint64_t kMask = (uint64_t{1} << kDigit) - 1;
  scratch.resize(keys.size());
  for (int shift = from; shift < 64 && (varying >> shift) != 0; shift += kDigit) {
    if (((varying >> shift) & kMask) == 0) continue;
    std::size_t at[kMask + 1] = {};
    for (uint64_t k : keys) ++at[(k >> shift) & kMask];
    std::size_t sum = 0;
    for (std::size_t& a : at) sum += std::exchange(a, sum);
    for (uint64_t k : keys) scratch[at[(k >> shift) & kMask]++] = k;
    keys.swap(scratch);
  }
}

}  // namespace vm

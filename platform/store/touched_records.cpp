/*
 * Saves and reloads the lists of record positions that sessions of writes touched, as one
 * checksummed block. Writing stamps the block with the file's closing identity and appends the
 * hash last. Reading turns down a block whose age, identity, hash or sizes do not fit before it
 * parses the steps. The lookup builds on that reader, joining the steps from a given identity
 * onward into one sorted list.
 */
#include "platform/store/touched_records.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/store/fault_vfs.h"
#include "platform/store/impl.h"

namespace vm::store {
namespace {

constexpr char kMagic[8] = {'V', 'M', 'T', 'O', 'U', 'C', 'H', '1'};
// The magic (8 bytes) and two 4-byte counts make up the 16; the closing identity follows.
constexpr size_t kHead = 16 + kFileIdentityBytes;
// Larger files than this are not taken for one.
constexpr off_t kLargest = off_t{1} << 28;

void put32(std::vector<unsigned char>& b, uint32_t v) {
  const auto* p = reinterpret_cast<const unsigned char*>(&v);
  b.insert(b.end(), p, p + 4);
}
uint32_t get32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

// A position that occurs in two steps counts twice, as it is stored twice; the reader's size check
// relies on this total.
size_t TouchedRecords::positions() const {
  size_t n = 0;
  for (const TouchedStep& s : steps) n += s.positions.size();
  return n;
}

std::string touchedName(const std::string& file) { return file + ".vmtouched"; }

// When false is returned, `out` may already hold some parsed steps, so use it only on true.
bool readTouched(const std::string& file, const struct stat& now, TouchedRecords& out) {
  out = {};
  const int fd = ::open(touchedName(file).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat own {};
  std::vector<unsigned char> b;
  // The lower bound leaves room for the head and the hash, so the fixed offsets and `b.size() - 8`
  // below stay in range.
  if (fstat(fd, &own) == 0 && own.st_size >= static_cast<off_t>(kHead + 8) &&
      own.st_size <= kLargest && MadeAfter(now, own)) {
    b.resize(static_cast<size_t>(own.st_size));
    if (pread(fd, b.data(), b.size(), 0) != static_cast<ssize_t>(b.size())) b.clear();
  }
  ::close(fd);
  unsigned char identity[kFileIdentityBytes];
  FileIdentity(now, identity);
  if (b.empty() || std::memcmp(b.data(), kMagic, 8) != 0 ||
      std::memcmp(b.data() + 16, identity, kFileIdentityBytes) != 0)
    return false;
  uint64_t hash;
  std::memcpy(&hash, b.data() + b.size() - 8, 8);
  if (KeptFileHash(b.data(), b.size() - 8) != hash) return false;
  const uint32_t steps = get32(b.data() + 8), total = get32(b.data() + 12);
  const size_t end = b.size() - 8;
  // Computed in 64 bits so that large counts cannot wrap. With 2 steps and 3 positions in all, the
  // end must be kHead + 2 * (kFileIdentityBytes + 4) + 12.
  if (end != kHead + uint64_t{steps} * (kFileIdentityBytes + 4) + uint64_t{total} * 4) return false;
  size_t at = kHead;
  for (uint32_t i = 0; i < steps; ++i) {
    TouchedStep s;
    if (at + kFileIdentityBytes + 4 > end) return false;
    std::memcpy(s.from, b.data() + at, kFileIdentityBytes);
    const uint32_t n = get32(b.data() + at + kFileIdentityBytes);
    at += kFileIdentityBytes + 4;
    // Dividing the bytes left, rather than multiplying n, bounds the count before memory is sized
    // by it.
    if (n > (end - at) / 4) return false;
    s.positions.resize(n);
    std::memcpy(s.positions.data(), b.data() + at, size_t{n} * 4);
    at += size_t{n} * 4;
    // Positions count from 1; in a sorted list, checking the first is enough to rule out 0.
    if (!std::is_sorted(s.positions.begin(), s.positions.end()) || (n > 0 && s.positions[0] == 0))
      return false;
    out.steps.push_back(std::move(s));
  }
  if (at != end) return false;
  std::memcpy(out.to, identity, kFileIdentityBytes);
  return true;
}

bool touchedSince(const std::string& file, const unsigned char* from, const struct stat& now,
                  std::vector<uint32_t>& positions) {
  positions.clear();
  TouchedRecords kept;
  if (!readTouched(file, now, kept)) return false;
  auto first = std::find_if(kept.steps.begin(), kept.steps.end(), [&](const TouchedStep& s) {
    return std::memcmp(s.from, from, kFileIdentityBytes) == 0;
  });
  if (first == kept.steps.end()) return false;
  // With steps A {2, 5} and B {5, 9}, starting from A gives 2, 5, 9 and from B gives 5, 9.
  for (auto s = first; s != kept.steps.end(); ++s)
    positions.insert(positions.end(), s->positions.begin(), s->positions.end());
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  return true;
}

// Also sets `steps.to` in the caller's object.
bool writeTouched(const std::string& file, const struct stat& to, TouchedRecords& steps,
                  bool durable) {
  FileIdentity(to, steps.to);
  std::vector<unsigned char> b(kMagic, kMagic + 8);
  put32(b, static_cast<uint32_t>(steps.steps.size()));
  put32(b, static_cast<uint32_t>(steps.positions()));
  b.insert(b.end(), steps.to, steps.to + kFileIdentityBytes);
  for (const TouchedStep& s : steps.steps) {
    b.insert(b.end(), s.from, s.from + kFileIdentityBytes);
    put32(b, static_cast<uint32_t>(s.positions.size()));
    const auto* p = reinterpret_cast<const unsigned char*>(s.positions.data());
    b.insert(b.end(), p, p + s.positions.size() * 4);
  }
  const uint64_t hash = KeptFileHash(b.data(), b.size());
  const auto* h = reinterpret_cast<const unsigned char*>(&hash);
  b.insert(b.end(), h, h + 8);
  // Written in a later tick than the file's last change: it shows as made
  // after it.
  WaitPastChange(to);
  return writeKeptFile(touchedName(file), b.data(), b.size(), durable);
}

}  // namespace vm::store

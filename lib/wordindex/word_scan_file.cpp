#include "lib/wordindex/word_scan_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include "lib/wordindex/match.h"
#include "lib/wordindex/word_tables.h"
#include "platform/core/file_identity.h"
#include "platform/store/touched_records.h"

namespace vm {
namespace {

constexpr char kMagic[8] = {'V', 'M', 'S', 'C', 'A', 'N', '0', '3'};
constexpr size_t kHead = 128;
constexpr size_t kHashed = 104;  // the header bytes its hash covers
constexpr size_t kColumns = 64 + 26 + 26 + 64;

std::string scanName(const std::string& listName) { return listName + ".vmscan"; }

void put32(unsigned char* p, uint32_t v) { std::memcpy(p, &v, 4); }
void put64(unsigned char* p, uint64_t v) { std::memcpy(p, &v, 8); }
uint32_t get32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The header of a file made from the list with this identity and layout.
void headerOf(unsigned char* h, const unsigned char* identity, const ScanLayout& l, uint32_t words,
              uint32_t textBytes, uint32_t gaps) {
  std::memset(h, 0, kHead);
  std::memcpy(h, kMagic, 8);
  std::memcpy(h + 8, identity, kFileIdentityBytes);
  put32(h + 64, static_cast<uint32_t>(l.recordLength));
  put32(h + 68, l.dataOffset);
  put32(h + 72, static_cast<uint32_t>(l.fieldOffset));
  put32(h + 76, static_cast<uint32_t>(l.fieldLength));
  put64(h + 80, KeptFileHash(UpperTable, 256));
  put32(h + 88, words);
  put32(h + 92, textBytes);
  put32(h + 96, gaps);
  put64(h + kHashed, KeptFileHash(h, kHashed));
}

// The size and times that an identity records.
struct stat statOf(const unsigned char* identity) {
  uint64_t v[7];
  std::memcpy(v, identity, sizeof v);
  struct stat st {};
  st.st_size = static_cast<off_t>(v[0]);
  st.st_ctim = {static_cast<time_t>(v[3]), static_cast<long>(v[4])};
  st.st_mtim = {static_cast<time_t>(v[5]), static_cast<long>(v[6])};
  return st;
}

// A 64 by 64 matrix of bits turned over its diagonal: bit j of a[i]
// becomes bit i of a[j] (the quarters swapped, then their quarters...).
void Transpose64(uint64_t* a) {
  uint64_t m = 0x00000000FFFFFFFFull;
  for (size_t j = 32; j != 0; j >>= 1, m ^= m << j)
    for (size_t k = 0; k < 64; k = ((k | j) + 1) & ~j) {
      const uint64_t t = ((a[k] >> j) ^ a[k | j]) & m;
      a[k] ^= t << j;
      a[k | j] ^= t;
    }
}

size_t unitsOf(size_t n) { return (n + 63) / 64; }

// Bytes of the arrays of n words before the texts.
// Text offsets: one base (4 bytes) a run of kRun words, then each word's
// offset from its run's base (2 bytes; a run's texts stay under 64 KB for
// fields up to kLongestField bytes).
constexpr size_t kRun = 256;
constexpr size_t kLongestField = 256;
size_t basesOf(size_t n) { return n / kRun + 1; }
size_t shortsBytes(size_t n) { return ((n + 1) * 2 + 3) / 4 * 4; }

size_t arrayBytes(size_t n, size_t gaps) {
  return kColumns * unitsOf(n) * 8 + basesOf(n) * 4 + shortsBytes(n) + gaps * 4;
}

}  // namespace

WordScanFile::~WordScanFile() = default;

// Used only when the list's identity and layout are those it was made
// from, and the list's last change came before the file was written (a
// change in the same tick of the clock could carry the same times); or
// when it was made so from an earlier state of the list, and the records
// touched since then are kept beside the list.
// The list's name, layout and identity, the file's and that of the
// touched records kept beside the list, as one key.
std::string WordScanFile::keyOf(const std::string& listName, const ScanLayout& layout) {
  struct stat list {};
  struct stat own {};
  struct stat touched {};
  if (::stat(listName.c_str(), &list) != 0 || ::stat(scanName(listName).c_str(), &own) != 0)
    return {};
  if (::stat(store::touchedName(listName).c_str(), &touched) != 0) touched = {};
  unsigned char ids[3 * kFileIdentityBytes + sizeof layout];
  FileIdentity(list, ids);
  FileIdentity(own, ids + kFileIdentityBytes);
  FileIdentity(touched, ids + 2 * kFileIdentityBytes);
  std::memcpy(ids + 3 * kFileIdentityBytes, &layout, sizeof layout);
  return listName + '\0' + std::string(reinterpret_cast<const char*>(ids), sizeof ids);
}

std::shared_ptr<const WordScanFile> WordScanFile::find(const std::string& listName,
                                                       const ScanLayout& layout) {
  static std::mutex mutex;
  static std::shared_ptr<const WordScanFile> last;
  const std::string key = keyOf(listName, layout);
  if (key.empty()) return nullptr;
  std::lock_guard<std::mutex> lock(mutex);
  if (last && last->key_ == key) return last;
  auto file = std::make_shared<WordScanFile>();
  if (!file->open(listName, layout, last.get()) || file->key_ != key) return nullptr;
  last = file;
  return file;
}

std::shared_ptr<const WordScanFile> WordScanFile::findAsMade(const std::string& listName) {
  const int fd = ::open(scanName(listName).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  unsigned char head[kHead];
  const bool read = pread(fd, head, kHead, 0) == static_cast<ssize_t>(kHead);
  ::close(fd);
  if (!read || std::memcmp(head, kMagic, sizeof kMagic) != 0) return nullptr;
  const ScanLayout layout{static_cast<int32_t>(get32(head + 64)), get32(head + 68),
                          static_cast<int32_t>(get32(head + 72)),
                          static_cast<int32_t>(get32(head + 76))};
  return find(listName, layout);
}

void WordScanFile::touch(size_t part, size_t parts) const {
  constexpr size_t kPage = 4096;
  const auto* map = static_cast<const unsigned char*>(map_.get());
  const size_t from =
      static_cast<size_t>(reinterpret_cast<const unsigned char*>(bases_) - map) / kPage;
  const size_t pages = (size_ + kPage - 1) / kPage - from;
  const auto* bytes = static_cast<const volatile unsigned char*>(map_.get());
  for (size_t page = pages * part / parts; page < pages * (part + 1) / parts; ++page)
    (void)bytes[(from + page) * kPage];
}

bool WordScanFile::open(const std::string& listName, const ScanLayout& layout,
                        const WordScanFile* before) {
  struct stat list {};
  struct stat own {};
  if (::stat(listName.c_str(), &list) != 0) return false;
  const int fd = ::open(scanName(listName).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  key_ = keyOf(listName, layout);
  unsigned char head[kHead];
  bool good = fstat(fd, &own) == 0 && own.st_size >= static_cast<off_t>(kHead) &&
              pread(fd, head, kHead, 0) == static_cast<ssize_t>(kHead);
  bool overlaid = false;
  std::vector<uint32_t> touched;
  if (good) {
    unsigned char identity[kFileIdentityBytes], expected[kHead];
    FileIdentity(list, identity);
    // The list's identity when the file was made.
    const unsigned char* made = head + 8;
    overlaid = std::memcmp(made, identity, kFileIdentityBytes) != 0;
    good = overlaid ? ChangedBefore(statOf(made), own.st_mtim) &&
                          store::touchedSince(listName, made, list, touched)
                    : MadeAfter(list, own);
    const uint32_t gaps = get32(head + 96);
    headerOf(expected, made, layout, get32(head + 88), get32(head + 92), gaps);
    const size_t n = get32(head + 88);
    good = good && std::memcmp(head, expected, kHead) == 0 &&
           static_cast<uint64_t>(own.st_size) == kHead + arrayBytes(n, gaps) + get32(head + 92);
  }
  if (good) {
    // The file mapped before, while it is the same file (after a write to
    // the list, say): its pages stay read.
    size_ = static_cast<size_t>(own.st_size);
    mapKey_ = listName + '\0' + std::string(sizeof layout + kFileIdentityBytes, '\0');
    std::memcpy(mapKey_.data() + listName.size() + 1, &layout, sizeof layout);
    FileIdentity(own, reinterpret_cast<unsigned char*>(mapKey_.data()) + listName.size() + 1 +
                          sizeof layout);
    if (before && before->mapKey_ == mapKey_ && before->size_ == size_) {
      map_ = before->map_;
    } else {
      // Its pages entered in the page tables in one go: the scans read the
      // columns and texts all over, and a page met through a fault costs
      // far more.
      void* at = mmap(nullptr, size_, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
      const size_t bytes = size_;
      if (at == MAP_FAILED)
        good = false;
      else
        map_ = std::shared_ptr<const void>(
            at, [bytes](const void* p) { munmap(const_cast<void*>(p), bytes); });
    }
  }
  ::close(fd);
  if (!good) return false;
  words_ = get32(head + 88);
  textBytes_ = get32(head + 92);
  gaps_ = get32(head + 96);
  const auto* base = static_cast<const unsigned char*>(map_.get()) + kHead;
  const size_t n = words_;
  units_ = unitsOf(n);
  columns_ = reinterpret_cast<const uint64_t*>(base);
  bases_ = reinterpret_cast<const uint32_t*>(base + kColumns * units_ * 8);
  shorts_ = reinterpret_cast<const uint16_t*>(bases_ + basesOf(n));
  skipped_ = reinterpret_cast<const uint32_t*>(reinterpret_cast<const unsigned char*>(shorts_) +
                                               shortsBytes(n));
  texts_ = reinterpret_cast<const char*>(base + arrayBytes(n, gaps_));
  return !overlaid || readWritten(listName, layout, list.st_size, touched);
}

bool WordScanFile::readWritten(const std::string& listName, const ScanLayout& layout,
                               off_t listSize, const std::vector<uint32_t>& positions) {
  const auto length = static_cast<size_t>(layout.recordLength);
  const int64_t records =
      listSize > static_cast<off_t>(layout.dataOffset)
          ? static_cast<int64_t>(static_cast<size_t>(listSize - layout.dataOffset) / length)
          : 0;
  passed_.assign(std::max<size_t>(units_, 1), 0);
  auto pass = [&](uint32_t i) { passed_[i / 64] |= uint64_t{1} << (i % 64); };
  // Words of records past the list's end (it was cut short), and of the
  // records written.
  for (uint32_t i = words_; i > 0 && record(i - 1) > records; --i) pass(i - 1);
  for (const uint32_t p : positions) {
    uint32_t low = 0, high = words_;
    while (low < high) {
      const uint32_t mid = low + (high - low) / 2;
      if (record(mid) < static_cast<int64_t>(p))
        low = mid + 1;
      else
        high = mid;
    }
    if (low < words_ && record(low) == static_cast<int64_t>(p)) pass(low);
  }
  // The records that live now, records near each other in one read.
  constexpr uint32_t kNear = 64;
  const int fd = ::open(listName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<unsigned char> bytes;
  bool good = true;
  for (size_t a = 0; good && a < positions.size() && positions[a] <= records;) {
    size_t b = a + 1;
    while (b < positions.size() && positions[b] <= records &&
           positions[b] - positions[b - 1] <= kNear)
      ++b;
    const uint32_t first = positions[a], last = positions[b - 1];
    bytes.resize(static_cast<size_t>(last - first + 1) * length);
    good = pread(fd, bytes.data(), bytes.size(),
                 static_cast<off_t>(layout.dataOffset + (first - 1) * length)) ==
           static_cast<ssize_t>(bytes.size());
    for (size_t k = a; good && k < b; ++k) {
      const unsigned char* r = bytes.data() + (positions[k] - first) * length;
      if (r[0] & kDatDeleted) continue;
      const unsigned char* field = r + layout.fieldOffset;
      written_.push_back({static_cast<int32_t>(positions[k]), {field, field + layout.fieldLength}});
    }
    a = b;
  }
  ::close(fd);
  return good;
}

std::string_view WordScanFile::text(uint32_t i) const {
  const uint32_t from = bases_[i / kRun] + shorts_[i];
  const uint32_t to = bases_[(i + 1) / kRun] + shorts_[i + 1];
  if (from > to || to > textBytes_) return {};
  return {texts_ + from, to - from};
}

bool WordScanFileWriter::begin(const std::string& listName, const ScanLayout& layout) {
  struct stat list {};
  active_ = layout.fieldLength > 0 && static_cast<size_t>(layout.fieldLength) <= kLongestField &&
            layout.recordLength > 0 && ::stat(listName.c_str(), &list) == 0;
  if (!active_) return false;
  name_ = listName;
  layout_ = layout;
  FileIdentity(list, identity_);
  // Room for every record at once: the arrays are not moved as they grow.
  const auto records = list.st_size > static_cast<off_t>(layout.dataOffset)
                           ? static_cast<size_t>(list.st_size - layout.dataOffset) /
                                 static_cast<size_t>(layout.recordLength)
                           : 0;
  pairs_.reserve(records);
  triples_.reserve(records);
  letters_.reserve(records);
  starts_.reserve(records);
  records_.reserve(records);
  offsets_.reserve(records + 1);
  texts_.reserve(records * 16);
  offsets_.push_back(0);
  return true;
}

// The field as the scan sees it, its blanks clipped.
void WordScanFileWriter::add(int32_t record, const unsigned char* field) {
  const std::string_view raw(reinterpret_cast<const char*>(field),
                             static_cast<size_t>(layout_.fieldLength));
  const std::string_view word = ClipField(raw);
  uint64_t pairs = 0, triples = 0;
  uint32_t letters = 0, starts = 0;
  for (size_t i = 0; i < word.size(); ++i) {
    const unsigned char u = UpperTable[static_cast<unsigned char>(word[i])];
    letters |= ScanLetterBit(u);
    if (i == 0 || !ScanLetterBit(UpperTable[static_cast<unsigned char>(word[i - 1])]))
      starts |= ScanLetterBit(u);
    if (i + 1 < word.size())
      pairs |= ScanPairBit(u, UpperTable[static_cast<unsigned char>(word[i + 1])]);
    if (i + 2 < word.size())
      triples |= ScanTripleBit(u, UpperTable[static_cast<unsigned char>(word[i + 1])],
                               UpperTable[static_cast<unsigned char>(word[i + 2])]);
  }
  pairs_.push_back(pairs);
  triples_.push_back(triples);
  letters_.push_back(letters);
  starts_.push_back(starts);
  records_.push_back(static_cast<uint32_t>(record));
  texts_.append(word);
  offsets_.push_back(static_cast<uint32_t>(texts_.size()));
}

bool WordScanFileWriter::finish() {
  if (!active_) return false;
  active_ = false;
  const size_t n = records_.size();
  // The records passed over (deleted), each as the number of words before it.
  std::vector<uint32_t> skipped;
  for (size_t i = 0, next = 1; i < n; next = records_[i++] + 1)
    for (size_t r = next; r < records_[i]; ++r) skipped.push_back(static_cast<uint32_t>(i));
  std::vector<uint32_t> bases;
  std::vector<uint16_t> shorts(shortsBytes(n) / 2, 0);
  for (size_t i = 0; i <= n; ++i) {
    if (i % kRun == 0) bases.push_back(offsets_[i]);
    shorts[i] = static_cast<uint16_t>(offsets_[i] - bases.back());
  }
  // The words' bits, turned into one column a bit, 64 words at a time.
  const size_t units = unitsOf(n);
  std::vector<uint64_t> columns(kColumns * units, 0);
  uint64_t block[64];
  for (size_t u = 0; u < units; ++u) {
    const size_t from = u * 64, count = std::min<size_t>(64, n - from);
    auto gather = [&](auto&& bitsOf, size_t first, size_t columnCount) {
      for (size_t j = 0; j < 64; ++j) block[j] = j < count ? bitsOf(from + j) : 0;
      Transpose64(block);
      for (size_t c = 0; c < columnCount; ++c) columns[(first + c) * units + u] = block[c];
    };
    gather([&](size_t i) { return pairs_[i]; }, 0, 64);
    gather([&](size_t i) { return triples_[i]; }, 116, 64);
    gather([&](size_t i) { return letters_[i] | uint64_t{starts_[i]} << 32; }, 64, 26);
    for (size_t c = 0; c < 26; ++c) columns[(90 + c) * units + u] = block[32 + c];
  }
  unsigned char head[kHead];
  headerOf(head, identity_, layout_, static_cast<uint32_t>(n), static_cast<uint32_t>(texts_.size()),
           static_cast<uint32_t>(skipped.size()));
  const struct iovec parts[] = {{head, kHead},
                                {columns.data(), columns.size() * 8},
                                {bases.data(), bases.size() * 4},
                                {shorts.data(), shorts.size() * 2},
                                {skipped.data(), skipped.size() * 4},
                                {texts_.data(), texts_.size()}};
  const std::string name = scanName(name_);
  const std::string temp = name + ".new-" + std::to_string(getpid());
  // Written in a later tick than the list's last change: the file shows as
  // made after it.
  WaitPastChange(statOf(identity_));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool good = true;
  for (const struct iovec& part : parts) {
    const auto* at = static_cast<const unsigned char*>(part.iov_base);
    for (size_t left = part.iov_len; good && left > 0;) {
      const ssize_t wrote = write(fd, at, left);
      good = wrote > 0;
      if (good) {
        at += wrote;
        left -= static_cast<size_t>(wrote);
      }
    }
  }
  good = ::close(fd) == 0 && good;
  if (!good || std::rename(temp.c_str(), name.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace vm

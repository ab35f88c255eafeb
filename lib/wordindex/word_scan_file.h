#pragma once
// What the word scan needs of each live word of the word list, kept beside
// it ("<name>.vmscan") so that a scan reads a few hundred kilobytes instead
// of the whole list: for each pair of neighbouring bytes (as a bit of a
// hash), each letter A to Z, each letter that stands first in the word or
// right after a byte that is no letter, and each three neighbouring bytes
// (as a bit of another hash; all through UpperTable), one bit a
// word saying whether the word holds it; then the clipped words, and where
// deleted records stand between them. A scan made from
// the list itself writes the file; it is used while the list is as it was
// then (same size, inode and times, same layout and upper-case table),
// or while the records touched since are kept beside the list (see
// platform/store/touched_records.h): then those records are read from the
// list, their words in the file are passed over and the ones that live now
// are tested as the list read raw tests them.
//
// Layout (native byte order): "VMSCAN03"; at 8 the list's size, device,
// inode, change and modification times (seconds, nanoseconds; 56 bytes); at
// 64 the record length, data offset, field offset and field length (4
// bytes each); at 80 a hash of UpperTable; at 88 the number of words and of
// text bytes; at 96 the number of records passed over; at 104 a hash of the
// bytes before it; from 128 the bit columns (64 for the pairs, 26 letters,
// 26 starting letters, 64 for the threes; each one bit a word, in 64-bit
// units), the text offsets (a 4-byte base every 256 words, then 2 bytes a
// word from its base, one more than the words, padded to 4 bytes), for
// each record passed over the number of words before it (4 bytes,
// ascending), and the texts.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/wordindex/dat_reader.h"

namespace vm {

// The bit of a pair of neighbouring (upper-cased) bytes.
inline int ScanPairColumn(unsigned char a, unsigned char b) {
  return static_cast<int>(((static_cast<uint32_t>(a) << 8 | b) * 0x9E3779B1u) >> 26);
}
inline uint64_t ScanPairBit(unsigned char a, unsigned char b) {
  return uint64_t{1} << ScanPairColumn(a, b);
}
// The bit of three neighbouring (upper-cased) bytes.
inline uint64_t ScanTripleBit(unsigned char a, unsigned char b, unsigned char c) {
  const uint32_t v = static_cast<uint32_t>(a) << 16 | static_cast<uint32_t>(b) << 8 | c;
  return uint64_t{1} << ((v * 0x85EBCA6Bu) >> 26);
}
// The bit of an upper-cased letter A to Z (0 for any other byte).
inline uint32_t ScanLetterBit(unsigned char u) {
  return u >= 'A' && u <= 'Z' ? uint32_t{1} << (u - 'A') : 0;
}

// The scan layout of the list as it is; 0 when the list cannot be looked at.
struct ScanLayout {
  int32_t recordLength = 0;
  uint32_t dataOffset = 0;
  int32_t fieldOffset = 0;
  int32_t fieldLength = 0;
};

// The file, mapped read-only while a scan uses it.
class WordScanFile {
 public:
  WordScanFile() = default;
  WordScanFile(const WordScanFile&) = delete;
  WordScanFile& operator=(const WordScanFile&) = delete;
  ~WordScanFile();
  // The file when it is there and was made from the list as it is now;
  // the one mapped last is used again while the list and the file stay as
  // they were.
  static std::shared_ptr<const WordScanFile> find(const std::string& listName,
                                                  const ScanLayout& layout);
  // The same, for the layout the file was made with (the list's own while
  // the list is as it was then): nothing is read from the list but its
  // identity, and nothing is shown.
  static std::shared_ptr<const WordScanFile> findAsMade(const std::string& listName);
  // Reads a byte of each page of part `part` of `parts` of the words'
  // texts and their offsets (the pages a scan meets all over, one or a
  // few words a page), so that the scans after it find them at hand.
  void touch(size_t part, size_t parts) const;
  uint32_t words() const { return words_; }
  // 64-bit units of a column.
  size_t columnUnits() const { return units_; }
  // The words holding a pair's bit, a letter (0 to 25), a starting letter.
  const uint64_t* pairColumn(int bit) const { return columns_ + static_cast<size_t>(bit) * units_; }
  const uint64_t* letterColumn(int letter) const {
    return columns_ + static_cast<size_t>(64 + letter) * units_;
  }
  const uint64_t* startColumn(int letter) const {
    return columns_ + static_cast<size_t>(90 + letter) * units_;
  }
  const uint64_t* tripleColumn(int bit) const {
    return columns_ + static_cast<size_t>(116 + bit) * units_;
  }
  // The record number of a word: one on from the word before, and one more
  // for each record passed over before it.
  int32_t record(uint32_t i) const {
    const auto over = std::upper_bound(skipped_, skipped_ + gaps_, i) - skipped_;
    return static_cast<int32_t>(i + 1 + static_cast<uint32_t>(over));
  }
  // The clipped word; empty when the offsets are out of place.
  std::string_view text(uint32_t i) const;
  // Words written since the file was made (one bit a word, as a column):
  // passed over; null when none was.
  const uint64_t* passedOver() const { return passed_.empty() ? nullptr : passed_.data(); }
  // The records written since the file was made that live now, with their
  // fields as they stand in the list, in record order.
  struct Written {
    int32_t record;
    std::vector<unsigned char> field;
  };
  const std::vector<Written>& written() const { return written_; }
  // Asks the processor for a word's text offsets ahead of text(i).
  void prefetchOffsets(uint32_t i) const { __builtin_prefetch(shorts_ + i); }

 private:
  // `before`: the file found last, whose mapping is used when it is of the
  // same file.
  bool open(const std::string& listName, const ScanLayout& layout, const WordScanFile* before);
  // The records written since the file was made (positions ascending),
  // read from the list; false when they cannot be read.
  bool readWritten(const std::string& listName, const ScanLayout& layout, off_t listSize,
                   const std::vector<uint32_t>& positions);
  static std::string keyOf(const std::string& listName, const ScanLayout& layout);

  // What the file was found by: the list's name, layout and identity and
  // the file's own.
  std::string key_;
  // The mapping, shared with the file found before it while the file is
  // the same (its name, layout and identity: mapKey_).
  std::shared_ptr<const void> map_;
  std::string mapKey_;
  size_t size_ = 0;
  uint32_t words_ = 0, textBytes_ = 0;
  size_t units_ = 0;
  const uint64_t* columns_ = nullptr;
  uint32_t gaps_ = 0;
  const uint32_t* skipped_ = nullptr;
  const uint32_t* bases_ = nullptr;
  const uint16_t* shorts_ = nullptr;
  const char* texts_ = nullptr;
  std::vector<uint64_t> passed_;
  std::vector<Written> written_;
};

// Collects the words while the list is read raw, and writes the file.
class WordScanFileWriter {
 public:
  // Notes the list's identity before its first byte is read; false when it
  // cannot be had (nothing is collected then).
  bool begin(const std::string& listName, const ScanLayout& layout);
  bool active() const { return active_; }
  void add(int32_t record, const unsigned char* field);
  // Written under a temporary name and renamed into place, in a later tick
  // of the clock than the list's last change (so that it shows as made
  // after it); a failure only costs a later scan the reading of the list.
  // True when written.
  bool finish();

 private:
  bool active_ = false;
  std::string name_;
  ScanLayout layout_;
  unsigned char identity_[56] = {};
  std::vector<uint64_t> pairs_, triples_;
  std::vector<uint32_t> letters_, starts_, records_, offsets_;
  std::string texts_;
};

}  // namespace vm

#pragma once
// What the word scan needs of each live word of the word list, kept beside
// it ("<name>.vmscan") so that a scan reads a few megabytes instead of the
// whole list: the record number, the clipped word, its first two bytes, the
// letters it holds and the pairs of neighbouring bytes it holds (both
// through UpperTable, the pairs as bits of a hash), and the letters that
// stand first in the word or right after a byte that is no letter. A scan made from the
// list itself writes the file; it is used while the list is as it was then
// (same size, inode and times, same layout and upper-case table).
//
// Layout (native byte order): "VMSCAN01"; at 8 the list's size, device,
// inode, change and modification times (seconds, nanoseconds; 56 bytes); at
// 64 the record length, data offset, field offset and field length (4
// bytes each); at 80 a hash of UpperTable; at 88 the number of words and of
// text bytes; at 96 a hash of the bytes before it; from 128 the arrays:
// pairs (8 bytes a word), letters (4), starting letters (4), record numbers
// (4), text offsets (4, one more than the words), first bytes (2), then the
// texts.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/wordindex/dat_reader.h"

namespace vm {

// The bit of a pair of neighbouring (upper-cased) bytes.
inline uint64_t ScanPairBit(unsigned char a, unsigned char b) {
  return uint64_t{1} << (((static_cast<uint32_t>(a) << 8 | b) * 0x9E3779B1u) >> 26);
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
  uint32_t words() const { return words_; }
  const uint64_t* pairs() const { return pairs_; }
  const uint32_t* letters() const { return letters_; }
  const uint32_t* starts() const { return starts_; }
  const uint16_t* heads() const { return heads_; }
  int32_t record(uint32_t i) const { return static_cast<int32_t>(records_[i]); }
  // The clipped word; empty when the offsets are out of place.
  std::string_view text(uint32_t i) const;

 private:
  bool open(const std::string& listName, const ScanLayout& layout);
  static std::string keyOf(const std::string& listName, const ScanLayout& layout);

  // What the file was found by: the list's name, layout and identity and
  // the file's own.
  std::string key_;
  void* map_ = nullptr;
  size_t size_ = 0;
  uint32_t words_ = 0, textBytes_ = 0;
  const uint64_t* pairs_ = nullptr;
  const uint32_t* letters_ = nullptr;
  const uint32_t* starts_ = nullptr;
  const uint32_t* records_ = nullptr;
  const uint32_t* offsets_ = nullptr;
  const uint16_t* heads_ = nullptr;
  const char* texts_ = nullptr;
};

// Collects the words while the list is read raw, and writes the file.
class WordScanFileWriter {
 public:
  // Notes the list's identity before its first byte is read; false when it
  // cannot be had (nothing is collected then).
  bool begin(const std::string& listName, const ScanLayout& layout);
  bool active() const { return active_; }
  void add(int32_t record, const unsigned char* field);
  // Written under a temporary name and renamed into place; a failure only
  // costs a later scan the reading of the list.
  void finish();

 private:
  bool active_ = false;
  std::string name_;
  ScanLayout layout_;
  unsigned char identity_[56] = {};
  std::vector<uint64_t> pairs_;
  std::vector<uint32_t> letters_, starts_, records_, offsets_;
  std::vector<uint16_t> heads_;
  std::string texts_;
};

}  // namespace vm

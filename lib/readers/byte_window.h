#pragma once
// The byte window of the windowed readers.
//
// A reader reads its source file byte by byte through one 20000-byte window
// that holds two consecutive 10000-byte records of the file. The position is
// the window character of the current byte (1-based), the count the number
// of the current byte in the file (1-based). Window character k holds the
// file's byte number count - position + k, and no byte beyond the source
// size is ever delivered.
//
// NextByte slides the window by one record when the reader steps on from the
// first character of the second half while the file goes on beyond the
// window; so a reader can always look at least 9999 bytes ahead of the
// current byte, and the byte before the current one is always in the window.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/readers/byte_source.h"

namespace vm {

class ByteWindow {
 public:
  static constexpr std::size_t kHalf = kSourceRecordSize;
  static constexpr std::size_t kSize = 2 * kSourceRecordSize;

  // Loads the first record (and the second when the source is longer than
  // one record) and makes byte 1 current. False when there is no byte to
  // read: an empty source or a first record that cannot be read.
  bool load(ByteSource& source, uint64_t sourceSize);

  // Moves one byte on. False when there is none: the end of the source, or
  // a record that cannot be read (the count still moves on then).
  bool NextByte() {
    // The common case inline: a byte inside the window, no slide due.
    if (count_ >= 1 && static_cast<uint64_t>(count_) < size_ &&
        !(position_ > kHalf && size_ > base_ + kSize)) {
      ++count_;
      ++position_;
      return true;
    }
    return nextByteSlow();
  }

  // True while a current byte exists.
  bool hasCurrent() const { return count_ >= 1 && static_cast<uint64_t>(count_) <= size_; }
  uint32_t position() const { return position_; }
  int64_t count() const { return count_; }
  uint64_t size() const { return size_; }
  // Bytes of the source after the current one.
  uint64_t remaining() const;

  // The byte `ahead` places after the current one (negative: before it);
  // -1 when that byte is not in the source or not in the window.
  int peek(int64_t ahead = 0) const {
    int64_t number = count_ + ahead;
    if (number < 1 || static_cast<uint64_t>(number) > size_) return -1;
    int64_t index = number - 1 - static_cast<int64_t>(base_);
    if (index < 0 || index >= static_cast<int64_t>(window_.size())) return -1;
    return static_cast<unsigned char>(window_[static_cast<std::size_t>(index)]);
  }
  // Makes an earlier byte current again when it is still in the window at
  // position 2 or later; false (nothing changes) otherwise.
  bool backTo(int64_t number) {
    if (number < 1 || number >= count_ || number - static_cast<int64_t>(base_) < 2) return false;
    position_ = static_cast<uint32_t>(number - static_cast<int64_t>(base_));
    count_ = number;
    return true;
  }
  // True when the bytes from the current one on are exactly `text`.
  bool holds(std::string_view text) const;

  // The current byte and the bytes after it that NextByte reaches without
  // sliding the window: a reader scans them in place and moves over all
  // but the last with skip(), then on with NextByte. Empty when there is
  // no current byte.
  std::string_view run() const {
    if (!hasCurrent() || position_ < 1 || position_ > window_.size()) return {};
    uint64_t moves = size_ - static_cast<uint64_t>(count_);
    if (size_ > base_ + kSize)
      moves = std::min<uint64_t>(moves, kHalf + 1 - std::min<uint64_t>(position_, kHalf + 1));
    uint64_t held = window_.size() - (position_ - 1);
    return std::string_view(window_).substr(position_ - 1, std::min<uint64_t>(moves + 1, held));
  }
  // Moves n bytes on inside run(): n is less than run().size().
  void skip(std::size_t n) {
    count_ += static_cast<int64_t>(n);
    position_ += static_cast<uint32_t>(n);
  }

 private:
  SourceStatus readInto(std::size_t offset);
  bool nextByteSlow();

  ByteSource* source_ = nullptr;
  std::string window_;  // up to kSize bytes; window_[k-1] is character k
  std::string record_;  // the record read last, its buffer kept
  uint64_t base_ = 0;   // bytes of the file before window character 1
  uint32_t position_ = 0;
  int64_t count_ = 0;
  uint64_t size_ = 0;  // bytes of the source that may be delivered
};

}  // namespace vm

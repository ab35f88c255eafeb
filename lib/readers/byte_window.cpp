#include "lib/readers/byte_window.h"

#include <algorithm>

namespace vm {

// Reads the next record of the source into the window at offset. A short
// record ends the source: the size shrinks to the bytes really there, so a
// source that turned out shorter than announced never delivers anything
// beyond its last byte.
SourceStatus ByteWindow::readInto(std::size_t offset) {
  SourceStatus status = source_->readRecord(record_);
  if (status != SourceStatus::Ok) return status;
  window_.resize(offset);
  window_.append(record_);
  if (record_.size() < kHalf) size_ = std::min<uint64_t>(size_, base_ + window_.size());
  return status;
}

// The first call of a file: an empty window, one record, and a second when
// the source is longer than one; then byte 1 is current.
bool ByteWindow::load(ByteSource& source, uint64_t sourceSize) {
  source_ = &source;
  window_.clear();
  base_ = 0;
  position_ = 1;
  count_ = 1;
  size_ = sourceSize;
  if (size_ == 0 || readInto(0) != SourceStatus::Ok) {
    size_ = 0;
    return false;
  }
  if (size_ > kHalf && window_.size() == kHalf && readInto(kHalf) != SourceStatus::Ok)
    size_ = kHalf;
  size_ = std::min<uint64_t>(size_, window_.size() == kSize ? size_ : window_.size());
  return hasCurrent();
}

// Bytes after the current one.
uint64_t ByteWindow::remaining() const {
  if (!hasCurrent()) return 0;
  return size_ - static_cast<uint64_t>(count_);
}

// One byte on. The window slides when the reader steps on from the first
// character of the second half and the file goes on beyond the window;
// afterwards it begins one byte before the current byte.
bool ByteWindow::nextByteSlow() {
  if (count_ < 1 || static_cast<uint64_t>(count_) >= size_) return false;
  uint64_t lastInWindow = base_ + kSize;
  ++count_;
  if (position_ > kHalf && size_ > lastInWindow) {
    // The record is read before the window changes: when there is none,
    // the window stays as it is.
    SourceStatus status = source_->readRecord(record_);
    if (status != SourceStatus::Ok) {
      // No further record: the file ends with the window. A source that is
      // shorter than announced goes on to its last byte; a record that
      // cannot be read ends the file here.
      size_ = lastInWindow;
      ++position_;
      return status == SourceStatus::End;
    }
    window_.erase(0, kHalf);
    window_.resize(kHalf);
    base_ += kHalf;
    window_.append(record_);
    if (record_.size() < kHalf) size_ = std::min<uint64_t>(size_, base_ + window_.size());
    position_ -= kHalf;
  }
  ++position_;
  return true;
}

// Compares the bytes from the current one with a short text.
bool ByteWindow::holds(std::string_view text) const {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (peek(static_cast<int64_t>(i)) != static_cast<unsigned char>(text[i])) return false;
  return true;
}

}  // namespace vm

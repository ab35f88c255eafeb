#include "lib/readers/capture_lines.h"

#include "lib/files/records.h"

namespace vm {

// The next record into the buffer; false at the end or on a read error.
bool ByteLineSource::fill() {
  if (ended_) return false;
  offset_ = 0;
  if (source_.readRecord(record_) != SourceStatus::Ok || record_.empty()) {
    record_.clear();
    ended_ = true;
    return false;
  }
  return true;
}

// LF ends a line and one CR before it is dropped; a last line without a
// line end is a line too. Characters past the line size are read and left
// out, as the driver does.
bool ByteLineSource::readLine(std::string& line) {
  line.clear();
  if (replaying_) {
    if (replay_ < kept_.size()) {
      line = kept_[replay_++];
      return true;
    }
    replaying_ = false;
    kept_.clear();
    kept_.shrink_to_fit();
  }
  bool any = false;
  std::size_t taken = 0;
  for (;;) {
    if (offset_ >= record_.size() && !fill()) break;
    std::size_t lf = record_.find('\n', offset_);
    std::size_t stop = lf == std::string::npos ? record_.size() : lf;
    std::size_t n = stop - offset_;
    any = any || n > 0 || lf != std::string::npos;
    if (taken < kCaptureLineSize + 1) {
      std::size_t room = kCaptureLineSize + 1 - taken;
      line.append(record_, offset_, n < room ? n : room);
      taken += n < room ? n : room;
    }
    consumed_ += n;
    offset_ = stop;
    if (lf != std::string::npos) {
      ++offset_;
      ++consumed_;
      break;
    }
  }
  if (!any) return false;
  if (!line.empty() && line.back() == '\r' && line.size() <= kCaptureLineSize) line.pop_back();
  if (line.size() > kCaptureLineSize) line.resize(kCaptureLineSize);
  if (keeping_) kept_.push_back(line);
  return true;
}

void ByteLineSource::rewind() {
  keeping_ = false;
  replaying_ = true;
  replay_ = 0;
}

bool LineFileSource::readLine(std::string& line) {
  auto& file = LineFile();
  if (!started_) {
    file.set();
    started_ = true;
  }
  line.clear();
  if (file.next() != 0) return false;
  std::size_t n = file.bytesRead();
  if (n > kCaptureLineSize) n = kCaptureLineSize;
  line.assign(file.rec().LINE, n);
  consumed_ += n + 2;
  return true;
}

void LineFileSource::rewind() {
  LineFile().set();
  started_ = true;
  consumed_ = 0;
}

std::unique_ptr<LineSource> makeLineSource(ByteSource* bytes) {
  if (bytes != nullptr) return std::make_unique<ByteLineSource>(*bytes);
  return std::make_unique<LineFileSource>();
}

}  // namespace vm

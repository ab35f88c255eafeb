#include "lib/readers/byte_source.h"

#include <algorithm>

namespace vm {

// Hands out the next slice of the bytes.
SourceStatus MemoryByteSource::readRecord(std::string& out) {
  out.clear();
  if (offset_ >= bytes_.size()) return SourceStatus::End;
  std::size_t n = std::min(kSourceRecordSize, bytes_.size() - offset_);
  out.assign(bytes_.substr(offset_, n));
  offset_ += n;
  return SourceStatus::Ok;
}

FileByteSource::~FileByteSource() { close(); }

// Opens with mode "rb": reading only, so a missing file is never created and
// an existing one never changed.
bool FileByteSource::open(const std::string& path) {
  close();
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return false;
  constexpr std::size_t kBufferSize = 256 * 1024;
  if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
  std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
  if (std::fseek(file_, 0, SEEK_END) == 0) {
    long end = std::ftell(file_);
    size_ = end > 0 ? static_cast<uint64_t>(end) : 0;
  }
  std::rewind(file_);
  return true;
}

// Closes the file; nothing is written.
void FileByteSource::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  size_ = 0;
}

// Reads up to one record of bytes.
SourceStatus FileByteSource::readRecord(std::string& out) {
  if (!file_) {
    out.clear();
    return SourceStatus::Error;
  }
  // A buffer that held a whole record before is not filled again first.
  out.resize(kSourceRecordSize);
  std::size_t n = std::fread(out.data(), 1, kSourceRecordSize, file_);
  out.resize(n);
  if (n > 0) return SourceStatus::Ok;
  return std::ferror(file_) ? SourceStatus::Error : SourceStatus::End;
}

// Back to the file's first byte.
bool FileByteSource::restart() { return file_ && std::fseek(file_, 0, SEEK_SET) == 0; }

}  // namespace vm

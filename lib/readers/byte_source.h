#pragma once
// A source file as a sequence of raw fixed-size records, read in file order.
//
// The windowed readers take every byte of a source file through the byte
// window (byte_window.h), which asks a ByteSource for one record at a time.
// The import run opens the source and hands it to the readers: over the DOS
// driver of the file layer (DosTextSource) or, for tools and tests, straight
// from a file or from memory. No source ever creates, writes or locks the
// file it reads.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace vm {

// Record size of the DOS driver's source records (DOS:CHAR).
inline constexpr std::size_t kSourceRecordSize = 10000;

// Read status of one record.
enum class SourceStatus : uint8_t { Ok, End, Error };

// The next records of a source file, in file order.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads the next record (at most kSourceRecordSize bytes; the last one of a
  // file may be shorter) into out. End when no byte is left; Error when the
  // record cannot be read.
  virtual SourceStatus readRecord(std::string& out) = 0;
  // Makes the next read start again at the first record; false when the
  // source cannot go back.
  virtual bool restart() { return false; }
};

// A source held in memory (tests, the fuzz target).
class MemoryByteSource : public ByteSource {
 public:
  explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}
  SourceStatus readRecord(std::string& out) override;
  bool restart() override {
    offset_ = 0;
    return true;
  }

 private:
  std::string_view bytes_;
  std::size_t offset_ = 0;
};

// A source file opened read-only by path. Opening a missing file fails; it is
// never created.
class FileByteSource : public ByteSource {
 public:
  FileByteSource() = default;
  ~FileByteSource() override;
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;

  // Opens the file for reading; false when it cannot be opened.
  bool open(const std::string& path);
  void close();
  bool isOpen() const { return file_ != nullptr; }
  // Size of the open file in bytes (0 when closed).
  uint64_t size() const { return size_; }
  SourceStatus readRecord(std::string& out) override;
  bool restart() override;

 private:
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
  // The stream's buffer: large, so that a record costs a read of the file
  // only every few dozen records.
  std::unique_ptr<char[]> buffer_;
};

}  // namespace vm

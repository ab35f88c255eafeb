#pragma once
// The lines of a text capture, as the capture, NavCIS Save and sniffing
// code reads them.
//
// The import run opens a capture through LineFile (the ASCII driver: a line
// ends at LF, a CR before it is dropped, a last line without a line end is
// still a line). Tools, tests and the fuzz targets hand the same file as
// raw bytes; ByteLineSource cuts those into lines by the same rules, so
// both roads see the same lines.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/readers/byte_source.h"

namespace vm {

// Longest line a capture reader looks at (LineFile's record).
inline constexpr std::size_t kCaptureLineSize = 64000;

class LineSource {
 public:
  virtual ~LineSource() = default;
  // The next line without its line end; false at the end of the file or
  // when the file cannot be read any further.
  virtual bool readLine(std::string& line) = 0;
  // Back to the first line (after sniffing).
  virtual void rewind() = 0;
  // Bytes of the file read so far, line ends counted.
  virtual uint64_t consumed() const = 0;
};

// Lines cut out of raw records. Until the first rewind the lines read are
// kept, so that rewinding replays them without reading the source again.
class ByteLineSource : public LineSource {
 public:
  explicit ByteLineSource(ByteSource& source) : source_(source) {}
  bool readLine(std::string& line) override;
  void rewind() override;
  uint64_t consumed() const override { return consumed_; }

 private:
  bool fill();
  ByteSource& source_;
  std::string record_;
  std::size_t offset_ = 0;
  bool ended_ = false;
  uint64_t consumed_ = 0;
  bool keeping_ = true;
  std::vector<std::string> kept_;
  std::size_t replay_ = 0;  // next kept line to hand out again
  bool replaying_ = false;
};

// The run's LineFile, opened by the run.
class LineFileSource : public LineSource {
 public:
  bool readLine(std::string& line) override;
  void rewind() override;
  uint64_t consumed() const override { return consumed_; }

 private:
  bool started_ = false;
  uint64_t consumed_ = 0;
};

// The line source of a reader: raw bytes when the source has them, else
// the run's LineFile.
std::unique_ptr<LineSource> makeLineSource(ByteSource* bytes);

}  // namespace vm

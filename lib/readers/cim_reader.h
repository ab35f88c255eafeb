#pragma once
// The CIM message-file reader: "WinCIM", "DOSCIM" and "CSNav" files holding
// one mail, one forum message or one forum thread.
//
// Every file begins "VIS000" 1Ah, a SHORT header length and a record type
// (1 mail, 2 forum message, 3 forum thread); the fields that follow are
// BYTEs, little-endian SHORTs and LONGs, and strings of a length byte and
// that many characters. The reader takes every byte through CimCursor,
// which never delivers a byte beyond the file's size: a read past the end
// yields zeros and blanks, and a skip is clamped to the bytes left, so no
// length read from the file can move the reader off its end.
//
// A file is converted in one step, except a thread file longer than the
// step's byte budget, which goes on at the next message in the next step;
// so no file, whatever its size, holds one timer tick for long.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/readers/cim_fields.h"
#include "lib/readers/reader.h"
#include "lib/readers/reader_frame.h"
#include "lib/readers/reader_services.h"

namespace vm {

// Bytes a CIM step reads at most before it stops between two thread
// messages.
inline constexpr uint64_t kCimBytesPerStep = 256 * 1024;

// The bytes of a source file in order, bounded by its size.
class CimCursor {
 public:
  void reset(ByteSource* source, uint64_t size);
  // The next byte; false (and `b` 0) when the file has none left.
  bool next(uint8_t& b);
  uint8_t byte();
  uint16_t u16();  // little-endian; 0 when the file ends inside it
  uint32_t u32();
  // A length byte and that many characters; the first `keep` kept. Blank
  // when the file ends inside it.
  std::string str(std::size_t keep = 50);
  // Passes over n bytes, at most those left.
  void skip(uint64_t n);
  // Up to n bytes, of which the first `keep` are returned.
  std::string take(uint64_t n, std::size_t keep);

  uint64_t consumed() const { return consumed_; }
  uint64_t remaining() const { return size_ - consumed_; }
  // True once a read met the end of the file.
  bool endMet() const { return endMet_; }

 private:
  bool load();

  ByteSource* source_ = nullptr;
  std::string record_;
  std::size_t pos_ = 0;
  uint64_t consumed_ = 0;
  uint64_t size_ = 0;
  bool endMet_ = false;
};

class CimReader : public Reader {
 public:
  StepResult open(const ReaderSource& source, ReaderServices& services) override;
  StepResult step(int32_t budget) override;
  double progress() const override { return static_cast<double>(cursor_.consumed()); }

 private:
  enum class Phase : uint8_t { Start, ThreadMessages, Done };

  StepResult readFile();
  void readMail();
  void readForumMessage();
  bool readThreadHeader();
  void readThreadMessage();
  void readRecipients(std::size_t count, const char* type, uint8_t direction);
  std::string readText(uint64_t length);
  bool takesMessages(const std::string& name, uint8_t& kind);

  ReaderServices* services_ = nullptr;
  CimCursor cursor_;
  Phase phase_ = Phase::Start;
  uint16_t headerLength_ = 0;
  uint32_t target_ = 0;  // database id of the thread's forum
  uint8_t kind_ = 1;     // the target database's kind: the text clean-up mode
  StagedMessage m_;
  std::vector<CisRecipient> recipients_;
};

}  // namespace vm

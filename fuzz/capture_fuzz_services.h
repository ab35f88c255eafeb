#pragma once
// The import run's services for the capture fuzz targets: every database
// takes imports, the mailbox is box@x.invalid, persons are split at their
// last word, and every staged message is checked for its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib/readers/byte_source.h"
#include "lib/readers/import_context.h"
#include "lib/readers/mime_strip.h"
#include "lib/readers/reader.h"
#include "lib/readers/reader_services.h"

namespace vm::fuzz {

class CaptureFuzzServices : public ReaderServices {
 public:
  CaptureFuzzServices(std::string_view bytes, const char* type, uint8_t targetKind)
      : source_(bytes), size_(bytes.size()) {
    ctx_.ImpTypeName = type;
    ctx_.ImpTargetKind = targetKind;
    ctx_.ImpTargetName = "FUZZFORUM";
    ctx_.ImpOwnName = "Box";
    ctx_.ImpOwnAddress = "box@x.invalid";
    ctx_.ImpForumWanted = ctx_.ImpMailWanted = 1;
  }
  const ImportRunContext& options() const override { return ctx_; }
  bool stage(const StagedMessage& m) override {
    if (m.text.size() > kMaxMessageText) std::abort();
    if (m.rec.MAILTYPE == 0 && (m.rec.MSGNUMBER == 0 || m.rec.MSGNUMBER >= 9000000)) std::abort();
    ++staged;
    return true;
  }
  uint32_t takeNumber() override { return counter++; }
  bool ImpForum(int, const std::string& name, uint32_t& id, uint8_t&, bool& takes) override {
    if (name.find_first_not_of(' ') == std::string::npos) std::abort();  // no blank-named database
    id = 1;
    takes = true;
    return true;
  }
  uint8_t OwnAddress(int, uint32_t, std::string& a, std::string& b) override {
    b = ctx_.ImpOwnAddress;
    return a == ctx_.ImpOwnAddress ? MailSent : MailReceived;
  }
  bool InSaveFile(uint32_t, uint32_t) override { return false; }
  std::string SelectRecipient(const std::string& list) override { return list; }
  void clearLearnedGroup() override {}
  void FindCISAdress(int, std::string& address, std::size_t addressSize, std::string& name,
                     std::size_t nameSize, const std::string& text) override {
    std::size_t w = text.find_last_of(' ');
    name = w == std::string::npos ? std::string() : text.substr(0, w).substr(0, nameSize);
    address = text.substr(w == std::string::npos ? 0 : w + 1).substr(0, addressSize);
  }
  void countSkipped() override { ++skipped; }
  ReaderSource source() { return ReaderSource{"fuzz", size_, &source_}; }

  // Steps the reader to its end; more calls than bytes is a hang, more
  // messages than lines a miscount.
  void run(Reader& reader, int32_t budget) {
    std::size_t calls = 0;
    if (reader.open(source(), *this) == StepResult::More)
      while (reader.step(budget) == StepResult::More)
        if (++calls > size_ + 2) std::abort();
    if (staged + static_cast<std::size_t>(skipped) > size_) std::abort();
  }

  int skipped = 0;
  std::size_t staged = 0;
  uint32_t counter = 1;

 private:
  ImportRunContext ctx_;
  MemoryByteSource source_;
  std::size_t size_;
};

}  // namespace vm::fuzz

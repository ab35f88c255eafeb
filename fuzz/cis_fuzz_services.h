#pragma once
// The import run's services for the fuzz targets of the online-service
// readers: every kind wanted, every target taking imports, odd message
// numbers already in the save file, and checks that abort on what a reader
// must never hand over.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/readers/byte_source.h"
#include "lib/readers/import_context.h"
#include "lib/readers/mime_strip.h"
#include "lib/readers/reader.h"
#include "lib/readers/reader_services.h"

namespace vm::fuzz {

class CisFuzzServices : public ReaderServices {
 public:
  CisFuzzServices(std::string_view bytes, const char* type) : source_(bytes), size_(bytes.size()) {
    ctx_.ImpTypeName = type;
    ctx_.ImpOwnName = "Fuzz Mailbox";
    ctx_.ImpOwnAddress = "me@fuzz.example";
    ctx_.ImpForumWanted = 1;
    ctx_.ImpMailWanted = 1;
    ctx_.ImpFilter = 1;
  }
  const ImportRunContext& options() const override { return ctx_; }
  bool stage(const StagedMessage& m) override {
    if (m.text.size() > kMaxMessageText) std::abort();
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
  bool InSaveFile(uint32_t, uint32_t number) override { return (number & 1) != 0; }
  std::string SelectRecipient(const std::string& list) override { return list; }
  void clearLearnedGroup() override {}
  void FindCISAdress(int, std::string&, std::size_t, std::string&, std::size_t,
                     const std::string&) override {}
  void countSkipped() override { ++skipped; }
  bool stageCarbonCopy(const CCRTempRecord&) override {
    ++copies;
    return true;
  }
  ReaderSource source() { return ReaderSource{"fuzz", size_, &source_}; }

  std::size_t staged = 0, skipped = 0, copies = 0;
  uint32_t counter = 1;

 private:
  ImportRunContext ctx_;
  MemoryByteSource source_;
  std::size_t size_;
};

// Opens the reader and steps it until it ends; more steps than `bound` is a
// hang.
inline void readToTheEnd(Reader& reader, CisFuzzServices& services, std::size_t bound) {
  std::size_t calls = 0;
  if (reader.open(services.source(), services) != StepResult::More) return;
  while (reader.step(10) == StepResult::More)
    if (++calls > bound) std::abort();
}

}  // namespace vm::fuzz

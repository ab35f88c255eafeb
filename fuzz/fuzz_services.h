#pragma once
// The import run's services for the fuzz targets of the readers: every
// target is found and takes imports, the mailbox is "Fuzz Mailbox", staged
// messages are checked and counted.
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

namespace fuzz {

class ReaderFuzzServices : public vm::ReaderServices {
 public:
  ReaderFuzzServices(std::string_view bytes, const char* type)
      : source_(bytes), size_(bytes.size()) {
    ctx_.ImpTypeName = type;
    ctx_.ImpOwnName = "Fuzz Mailbox";
    ctx_.ImpOwnAddress = "me@fuzz.example";
    ctx_.ImpMailWanted = ctx_.ImpForumWanted = ctx_.ImpNewsWanted = 1;
  }
  const vm::ImportRunContext& options() const override { return ctx_; }
  bool stage(const vm::StagedMessage& m) override {
    if (m.text.size() > vm::kMaxMessageText) std::abort();
    ++staged;
    return true;
  }
  uint32_t takeNumber() override { return counter++; }
  bool ImpForum(int, const std::string& name, uint32_t& id, uint8_t&, bool& takes) override {
    if (name.size() > 200) std::abort();
    id = 1;
    takes = true;
    return true;
  }
  uint8_t OwnAddress(int, uint32_t, std::string& a, std::string& b) override {
    b = ctx_.ImpOwnAddress;
    return a == ctx_.ImpOwnAddress ? vm::MailSent : vm::MailReceived;
  }
  bool InSaveFile(uint32_t, uint32_t) override { return false; }
  std::string SelectRecipient(const std::string& list) override { return list.substr(0, 100); }
  void clearLearnedGroup() override {}
  void FindCISAdress(int, std::string&, std::size_t, std::string&, std::size_t,
                     const std::string&) override {}
  bool addTempID(std::string_view id, uint32_t) override {
    if (id.size() > 400) std::abort();
    return true;
  }
  void countSkipped() override { ++skipped; }
  vm::ReaderSource source() { return vm::ReaderSource{"fuzz", size_, &source_}; }

  int skipped = 0;
  std::size_t staged = 0;
  uint32_t counter = 1;

 private:
  vm::ImportRunContext ctx_;
  vm::MemoryByteSource source_;
  std::size_t size_;
};

// Reads the whole source with the reader; every step consumes at least one
// byte, so more steps than bytes is a hang, and no byte gives more than one
// message.
inline void readWhole(vm::Reader& reader, ReaderFuzzServices& services, std::size_t bytes,
                      int32_t budget) {
  std::size_t calls = 0;
  if (reader.open(services.source(), services) == vm::StepResult::More)
    while (reader.step(budget) == vm::StepResult::More)
      if (++calls > bytes + 2) std::abort();
  if (services.staged + static_cast<std::size_t>(services.skipped) > bytes) std::abort();
}

}  // namespace fuzz

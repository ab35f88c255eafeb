// libFuzzer target: the Internet mail reader over an arbitrary mailbox, and
// the MIME clean-up and header parsers over arbitrary text.
//
// The first input byte chooses the layout (even: "Netscape Mail", odd:
// "Outlook Express Mail"); the rest is the source file. Seeds: the files of
// tests/data/readers with one such byte in front (see README.md).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib/readers/byte_source.h"
#include "lib/readers/import_context.h"
#include "lib/readers/inet_address.h"
#include "lib/readers/inet_mail_reader.h"
#include "lib/readers/mime_strip.h"
#include "lib/readers/reader_services.h"

namespace {

// The import run's services, reduced to what the mail reader asks.
class FuzzServices : public vm::ReaderServices {
 public:
  FuzzServices(std::string_view bytes, const char* type) : source_(bytes), size_(bytes.size()) {
    ctx_.ImpTypeName = type;
    ctx_.ImpOwnName = "Fuzz Mailbox";
    ctx_.ImpOwnAddress = "me@fuzz.example";
  }
  const vm::ImportRunContext& options() const override { return ctx_; }
  bool stage(const vm::StagedMessage& m) override {
    if (m.text.size() > vm::kMaxMessageText) std::abort();
    ++staged;
    return true;
  }
  uint32_t takeNumber() override { return counter++; }
  bool ImpForum(int, const std::string&, uint32_t& id, uint8_t&, bool& takes) override {
    id = 1;
    takes = true;
    return true;
  }
  uint8_t OwnAddress(int, uint32_t, std::string& a, std::string& b) override {
    b = ctx_.ImpOwnAddress;
    return a == ctx_.ImpOwnAddress ? vm::MailSent : vm::MailReceived;
  }
  bool InSaveFile(uint32_t, uint32_t) override { return false; }
  std::string SelectRecipient(const std::string& list) override { return list; }
  void clearLearnedGroup() override {}
  void FindCISAdress(int, std::string&, std::size_t, std::string&, std::size_t,
                     const std::string&) override {}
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool netscape = (data[0] & 1) == 0;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  FuzzServices services(bytes, netscape ? "Netscape Mail" : "Outlook Express Mail");
  vm::InetMailReader reader(netscape ? vm::InetMailLayout::SeparatorLine
                                     : vm::InetMailLayout::ByteMarked);
  // Every step consumes at least one byte: more steps than bytes is a hang.
  std::size_t calls = 0;
  if (reader.open(services.source(), services) == vm::StepResult::More)
    while (reader.step(10) == vm::StepResult::More)
      if (++calls > bytes.size() + 2) std::abort();
  if (services.staged + static_cast<std::size_t>(services.skipped) > bytes.size()) std::abort();

  std::string text(bytes);
  vm::CleanMimeText(vm::kMaxMessageText, text);
  if (text.size() > vm::kMaxMessageText) std::abort();

  vm::StagedMessage m;
  vm::clearStaged(m);
  std::string_view head = bytes.substr(0, std::min<std::size_t>(bytes.size(), 120));
  vm::ParseHeaderDate(m.rec, head);
  vm::ParseShortDate(m.rec, head, 0);
  vm::ParseShortDate(m.rec, head, 1);
  vm::SplitAddress(m.rec, vm::SenderSide, head);
  (void)vm::StripRe(head);
  return 0;
}

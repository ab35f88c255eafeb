#pragma once
// A stand-in for the import run's services: a source held in memory, one
// mailbox with its own addresses, and a record of every target asked for.
#include <string>
#include <vector>

#include "lib/readers/byte_source.h"
#include "lib/readers/import_context.h"
#include "lib/readers/inet_mail_reader.h"
#include "lib/readers/reader_services.h"
#include "platform/core/text.h"

namespace vm::test {

class FakeServices : public ReaderServices {
 public:
  explicit FakeServices(std::string bytes, std::string typeName = "Netscape Mail")
      : bytes_(std::move(bytes)), source_(bytes_) {
    ctx.ImpTypeName = std::move(typeName);
    ctx.ImpOwnName = "My Mailbox";
    ctx.ImpOwnAddress = "me@home.example";
    ctx.ImpMailWanted = 1;
    size = bytes_.size();
  }

  ImportRunContext& context() override { return ctx; }

  // Every name gets id 7; the database takes imports unless closed.
  bool ImpForum(int operation, const std::string& name, uint32_t& databaseId, uint8_t& kind,
                bool& takesImports) override {
    targets.push_back(name);
    databaseId = 7;
    takesImports = takes;
    return true;
  }

  // Operation 3 as the run does it: the main and alternative addresses.
  uint8_t OwnAddress(int operation, uint32_t, std::string& a, std::string& b) override {
    std::string sender = lower(clip(a));
    bool own = sender == lower(ctx.ImpOwnAddress);
    for (const auto& alt : alternatives) own = own || sender == lower(alt);
    if (own) {
      a = lower(ctx.ImpOwnAddress);
      b = lower(b);
      return MailSent;
    }
    a = sender;
    b = lower(ctx.ImpOwnAddress);
    return MailReceived;
  }

  bool InSaveFile(uint32_t, uint32_t) override { return false; }
  std::string SelectRecipient(const std::string& list) override { return list; }
  void FindCISAdress(int, std::string&, std::size_t, std::string&, std::size_t,
                     const std::string&) override {}
  void countSkipped() override { ++skipped; }
  uint32_t sourceSize() const override { return size; }
  std::string sourcePath() const override { return "memory"; }
  ByteSource& source() override { return source_; }

  ImportRunContext ctx;
  std::vector<std::string> alternatives;
  std::vector<std::string> targets;
  bool takes = true;
  int skipped = 0;
  uint32_t size = 0;

 private:
  std::string bytes_;
  MemoryByteSource source_;
};

// The outcome of reading a whole source with one reader.
struct ReadResult {
  std::vector<StagedMessage> staged;
  int skipped = 0;
  int calls = 0;
  uint32_t counter = 0;
  double progress = 0;
};

// Calls the reader as the import run does until it answers true; the
// number of calls is bounded so that a reader that never ends fails the
// test instead of hanging it.
inline ReadResult readAll(FakeServices& s, uint32_t firstNumber = 1000) {
  ReadResult r;
  r.counter = firstNumber;
  InetMailReader reader([&](const StagedMessage& m) {
    r.staged.push_back(m);
    return true;
  });
  uint8_t pass = PassPrepare;
  const int limit = static_cast<int>(s.sourceSize()) + 10;
  while (r.calls < limit) {
    ++r.calls;
    if (reader.ReadInetMailFile(pass, s, r.counter, r.progress)) break;
  }
  r.skipped = s.skipped;
  return r;
}

// A staged text field without its blank padding.
template <std::size_t N>
std::string text(const char (&field)[N]) {
  return fieldText(field);
}

}  // namespace vm::test

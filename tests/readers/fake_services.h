#pragma once
// A stand-in for the import run's services: a source held in memory, one
// mailbox with its own addresses, a run counter, the staged messages and a
// record of every target asked for.
#include <memory>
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
      : bytes_(std::move(bytes)) {
    ctx.ImpTypeName = std::move(typeName);
    ctx.ImpOwnName = "My Mailbox";
    ctx.ImpOwnAddress = "me@home.example";
    ctx.ImpMailWanted = 1;
    size = bytes_.size();
  }

  const ImportRunContext& options() const override { return ctx; }

  // Keeps the message; `stager` may take it instead.
  bool stage(const StagedMessage& m) override {
    if (stager) return stager(m);
    staged.push_back(m);
    return true;
  }

  uint32_t takeNumber() override { return counter++; }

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
  void clearLearnedGroup() override { ctx.ImpLearnedGroup.clear(); }
  void FindCISAdress(int, std::string&, std::size_t, std::string&, std::size_t,
                     const std::string&) override {}
  void countSkipped() override { ++skipped; }
  bool addTempID(std::string_view id, uint32_t number) override {
    tempIds.emplace_back(std::string(id.substr(0, 60)), number);
    return true;
  }

  // The source as the run hands it to a reader, opened afresh (`size` may
  // be made to lie).
  ReaderSource source() {
    memory_ = std::make_unique<MemoryByteSource>(bytes_);
    return ReaderSource{"memory", size, memory_.get()};
  }

  // The reader the type table names for the type.
  std::unique_ptr<InetMailReader> makeReader() const {
    return std::make_unique<InetMailReader>(clipped(ctx.ImpTypeName) == "Netscape Mail"
                                                ? InetMailLayout::SeparatorLine
                                                : InetMailLayout::ByteMarked);
  }

  ImportRunContext ctx;
  std::vector<std::string> alternatives;
  std::vector<std::string> targets;
  std::vector<StagedMessage> staged;
  std::vector<std::pair<std::string, uint32_t>> tempIds;  // TempID rows, in order
  std::function<bool(const StagedMessage&)> stager;
  bool takes = true;
  int skipped = 0;
  uint32_t counter = 1000;
  uint64_t size = 0;

 private:
  std::string bytes_;
  std::unique_ptr<MemoryByteSource> memory_;
};

// The outcome of reading a whole source with one reader.
struct ReadResult {
  std::vector<StagedMessage> staged;
  int skipped = 0;
  int calls = 0;
  uint32_t counter = 0;
  double progress = 0;
};

// Opens a reader on the source and steps it as the import run does until
// it answers anything but More; the number of steps is bounded so that a
// reader that never ends fails the test instead of hanging it.
inline ReadResult readAll(FakeServices& s, uint32_t firstNumber = 1000) {
  ReadResult r;
  s.counter = firstNumber;
  auto reader = s.makeReader();
  const int limit = static_cast<int>(s.size) + 10;
  ++r.calls;
  if (reader->open(s.source(), s) == StepResult::More) {
    while (r.calls < limit) {
      ++r.calls;
      if (reader->step(10) != StepResult::More) break;
    }
  }
  r.staged = s.staged;
  r.skipped = s.skipped;
  r.counter = s.counter;
  r.progress = reader->progress();
  return r;
}

// A staged text field without its blank padding.
template <std::size_t N>
std::string text(const char (&field)[N]) {
  return fieldText(field);
}

}  // namespace vm::test

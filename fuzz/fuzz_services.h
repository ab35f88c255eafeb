#pragma once
// The import run's services for every fuzz target of the readers: a source
// held in memory, the mailbox "Fuzz Mailbox" <me@fuzz.example> unless a
// target names another, every database found and taking imports, the
// TempID and carbon-copy rows counted instead of stored, and checks that
// abort on what a reader must never hand over. A target sets the run's
// options in `ctx` and the rules its readers are held to (or takes one of
// the rule sets below).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "lib/readers/byte_source.h"
#include "lib/readers/import_context.h"
#include "lib/readers/mime_strip.h"
#include "lib/readers/reader.h"
#include "lib/readers/reader_services.h"

namespace vm::fuzz {

class FuzzServices : public ReaderServices {
 public:
  FuzzServices(std::string_view bytes, const char* type) : source_(bytes), size_(bytes.size()) {
    ctx.ImpTypeName = type;
    ctx.ImpOwnName = "Fuzz Mailbox";
    ctx.ImpOwnAddress = "me@fuzz.example";
  }

  const ImportRunContext& options() const override { return ctx; }
  bool stage(const StagedMessage& m) override {
    if (m.text.size() > kMaxMessageText) std::abort();
    if (stagedRule && !stagedRule(m)) std::abort();
    ++staged;
    return true;
  }
  uint32_t takeNumber() override { return counter++; }
  bool ImpForum(int, const std::string& name, uint32_t& id, uint8_t&, bool& takes) override {
    if (nameRule && !nameRule(name)) std::abort();
    id = 1;
    takes = true;
    return true;
  }
  uint8_t OwnAddress(int, uint32_t, std::string& a, std::string& b) override {
    b = ctx.ImpOwnAddress;
    return a == ctx.ImpOwnAddress ? MailSent : MailReceived;
  }
  bool InSaveFile(uint32_t, uint32_t number) override { return saved && saved(number); }
  std::string SelectRecipient(const std::string& list) override {
    return recipient ? recipient(list) : list;
  }
  void clearLearnedGroup() override { ctx.ImpLearnedGroup.clear(); }
  void FindCISAdress(int, std::string& address, std::size_t addressSize, std::string& name,
                     std::size_t nameSize, const std::string& text) override {
    if (!splitPersons) return;
    // The last word is the address, the words before it the name.
    std::size_t w = text.find_last_of(' ');
    name = w == std::string::npos ? std::string() : text.substr(0, w).substr(0, nameSize);
    address = text.substr(w == std::string::npos ? 0 : w + 1).substr(0, addressSize);
  }
  void countSkipped() override { ++skipped; }
  bool addTempID(std::string_view id, uint32_t number) override {
    if (tempIdRule && !tempIdRule(id, number)) std::abort();
    ++tempIds;
    return true;
  }
  bool stageCarbonCopy(const CCRTempRecord&) override {
    ++copies;
    return true;
  }

  ReaderSource source() { return ReaderSource{"fuzz", size_, &source_}; }
  std::size_t size() const { return size_; }

  ImportRunContext ctx;
  // What a reader is held to; an empty rule lets everything pass.
  std::function<bool(const std::string&)> nameRule;  // a target database's name
  std::function<bool(const StagedMessage&)> stagedRule;
  std::function<bool(std::string_view, uint32_t)> tempIdRule;
  // The save file (which numbers were imported before) and the newsgroup
  // choice of a list; empty: nothing saved, the list as it is.
  std::function<bool(uint32_t)> saved;
  std::function<std::string(const std::string&)> recipient;
  bool splitPersons = false;

  std::size_t staged = 0, skipped = 0, tempIds = 0, copies = 0;
  uint32_t counter = 1;

 private:
  MemoryByteSource source_;
  std::size_t size_;
};

inline bool notBlank(const std::string& name) {
  return name.find_first_not_of(' ') != std::string::npos;
}

// The Eudora, Pegasus, Virtual Access and Agent targets: every kind wanted,
// names and Message-IDs of bounded length, the recipient list cut to 100.
inline void useMailReaderRules(FuzzServices& s) {
  s.ctx.ImpMailWanted = s.ctx.ImpForumWanted = s.ctx.ImpNewsWanted = 1;
  s.nameRule = [](const std::string& name) { return name.size() <= 200; };
  s.tempIdRule = [](std::string_view id, uint32_t) { return id.size() <= 400; };
  s.recipient = [](const std::string& list) { return list.substr(0, 100); };
}

// The CIM and filing-cabinet targets: forum and mail wanted, no blank
// database name, odd message numbers already in the save file.
inline void useOnlineServiceRules(FuzzServices& s) {
  s.ctx.ImpForumWanted = s.ctx.ImpMailWanted = 1;
  s.ctx.ImpFilter = 1;
  s.nameRule = notBlank;
  s.saved = [](uint32_t number) { return (number & 1) != 0; };
}

// The capture targets: a forum target "FUZZFORUM" or the mailbox "Box"
// <box@x.invalid>, no blank database name, forum messages numbered within
// the limits, persons split at their last word.
inline void useCaptureRules(FuzzServices& s, uint8_t targetKind) {
  s.ctx.ImpTargetKind = targetKind;
  s.ctx.ImpTargetName = "FUZZFORUM";
  s.ctx.ImpOwnName = "Box";
  s.ctx.ImpOwnAddress = "box@x.invalid";
  s.ctx.ImpForumWanted = s.ctx.ImpMailWanted = 1;
  s.nameRule = notBlank;
  s.stagedRule = [](const StagedMessage& m) {
    return m.rec.MAILTYPE != 0 || (m.rec.MSGNUMBER != 0 && m.rec.MSGNUMBER < 9000000);
  };
  s.splitPersons = true;
}

// Opens the reader and steps it until it ends; more steps than `bound` is a
// hang.
inline void stepToTheEnd(Reader& reader, FuzzServices& services, int32_t budget,
                         std::size_t bound) {
  std::size_t calls = 0;
  if (reader.open(services.source(), services) != StepResult::More) return;
  while (reader.step(budget) == StepResult::More)
    if (++calls > bound) std::abort();
}

// Reads the whole source with the reader; every step consumes at least one
// byte, so more steps than bytes is a hang, and no byte gives more than one
// message.
inline void readWhole(Reader& reader, FuzzServices& services, int32_t budget) {
  stepToTheEnd(reader, services, budget, services.size() + 2);
  if (services.staged + services.skipped > services.size()) std::abort();
}

}  // namespace vm::fuzz

// libFuzzer target: the news file reader over an arbitrary article file,
// and the news article parser and its address splitter over arbitrary
// header lines.
//
// The first input byte chooses what is read (its value modulo 4): 0
// "Netscape News", 1 "Outlook Express News", 2 "IE News", each a whole
// file through the reader; 3 the parser alone over the lines of the input,
// as a "VirtualAccess" message with and without a prepared header. The rest
// is the input. Seeds: the files of tests/data/readers with one such byte
// in front (see README.md).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib/readers/byte_source.h"
#include "lib/readers/import_context.h"
#include "lib/readers/inet_address.h"
#include "lib/readers/mime_strip.h"
#include "lib/readers/news_article.h"
#include "lib/readers/news_file_reader.h"
#include "lib/readers/reader_services.h"
#include "platform/core/text.h"

namespace {

// The import run's services, reduced to what the news readers ask.
class FuzzServices : public vm::ReaderServices {
 public:
  FuzzServices(std::string_view bytes, const char* type) : source_(bytes), size_(bytes.size()) {
    ctx_.ImpTypeName = type;
    ctx_.ImpOwnName = "Fuzz Mailbox";
    ctx_.ImpOwnAddress = "me@fuzz.example";
    ctx_.ImpNewsWanted = 1;
    ctx_.ImpTargetKind = 1;
    ctx_.ImpTargetName = "fuzz.target";
  }
  const vm::ImportRunContext& options() const override { return ctx_; }
  bool stage(const vm::StagedMessage& m) override {
    if (m.text.size() > vm::kMaxMessageText) std::abort();
    // Every staged article has a newsgroup and a number of its own.
    if (m.rec.MSGNUMBER == 0 || vm::fieldBlank(m.rec.FOR_DESCRIPTION)) std::abort();
    ++staged;
    return true;
  }
  uint32_t takeNumber() override { return counter++; }
  bool ImpForum(int, const std::string& name, uint32_t& id, uint8_t&, bool& takes) override {
    if (name.find_first_not_of(' ') == std::string::npos) std::abort();
    id = 1;
    takes = true;
    return true;
  }
  uint8_t OwnAddress(int, uint32_t, std::string& a, std::string& b) override {
    b = ctx_.ImpOwnAddress;
    return a == ctx_.ImpOwnAddress ? vm::MailSent : vm::MailReceived;
  }
  bool InSaveFile(uint32_t, uint32_t) override { return false; }
  // The run's rule in short: a single name is learned, a list answers the
  // learned name it holds or its first entry.
  std::string SelectRecipient(const std::string& list) override {
    std::size_t comma = list.find(',');
    if (comma == std::string::npos) {
      if (ctx_.ImpLearnedGroup.empty()) ctx_.ImpLearnedGroup = list.substr(0, 100);
      return list.substr(0, 100);
    }
    return list.substr(0, std::min<std::size_t>(comma, 100));
  }
  void clearLearnedGroup() override { ctx_.ImpLearnedGroup.clear(); }
  void FindCISAdress(int, std::string&, std::size_t, std::string&, std::size_t,
                     const std::string&) override {}
  void countSkipped() override { ++skipped; }
  bool addTempID(std::string_view id, uint32_t number) override {
    if (id.size() > 400 || number == 0) std::abort();
    ++tempIds;
    return true;
  }
  vm::ReaderSource source() { return vm::ReaderSource{"fuzz", size_, &source_}; }
  int skipped = 0;
  std::size_t staged = 0;
  std::size_t tempIds = 0;
  uint32_t counter = 1;

 private:
  vm::ImportRunContext ctx_;
  vm::MemoryByteSource source_;
  std::size_t size_;
};

// The input's lines as a reader queues them.
vm::MsgLineQueue linesOf(std::string_view bytes) {
  vm::MsgLineQueue q;
  std::size_t start = 0;
  while (start <= bytes.size() && q.size() < 2000) {
    std::size_t end = bytes.find('\n', start);
    std::string_view line = bytes.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    do {
      std::string_view piece = line.substr(0, std::min(line.size(), vm::kLinePieceSize));
      line.remove_prefix(piece.size());
      q.push_back(vm::makeLine(piece, !line.empty()));
    } while (!line.empty());
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return q;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kTypes[] = {"Netscape News", "Outlook Express News", "IE News",
                                       "VirtualAccess"};
  const int mode = data[0] % 4;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  FuzzServices services(bytes, kTypes[mode]);

  if (mode < 3) {
    vm::NewsFileReader reader;
    // Every step consumes at least one byte: more steps than bytes is a hang.
    std::size_t calls = 0;
    if (reader.open(services.source(), services) == vm::StepResult::More)
      while (reader.step(10) == vm::StepResult::More)
        if (++calls > bytes.size() + 2) std::abort();
    if (services.staged + static_cast<std::size_t>(services.skipped) > bytes.size()) std::abort();
    return 0;
  }

  vm::NewsIndexHeader prepared;
  prepared.messageId = std::string(bytes.substr(0, std::min<std::size_t>(bytes.size(), 60)));
  prepared.references = "<a@b> <c@d>";
  prepared.newsgroups = "fuzz.group";
  for (const vm::NewsIndexHeader* h : {static_cast<const vm::NewsIndexHeader*>(nullptr),
                                       static_cast<const vm::NewsIndexHeader*>(&prepared)}) {
    vm::MsgLineQueue q = linesOf(bytes);
    vm::StagedMessage m;
    vm::clearStaged(m);
    vm::NewsParse p = vm::ParseNewsArticle(q, h, 0, m.rec, services);
    if (p.bodyStart > q.size() || p.kind > vm::NewsArticle) std::abort();
    if (p.kind != vm::NewsHtml && vm::JoinLines(q, p.bodyStart).size() > vm::kMaxMessageText)
      std::abort();
  }
  std::string_view head = bytes.substr(0, std::min<std::size_t>(bytes.size(), 200));
  for (uint8_t kind : {vm::NewsForum, vm::NewsMail, vm::NewsArticle})
    for (int side : {vm::ReceiverSide, vm::SenderSide}) {
      vm::StagedMessage m;
      vm::clearStaged(m);
      vm::SplitNewsAddress(m.rec, side, kind, head, services);
    }
  (void)vm::lastReference(head);
  return 0;
}

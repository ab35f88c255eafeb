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

#include "fuzz_services.h"
#include "lib/readers/byte_source.h"
#include "lib/readers/import_context.h"
#include "lib/readers/inet_address.h"
#include "lib/readers/mime_strip.h"
#include "lib/readers/news_article.h"
#include "lib/readers/news_file_reader.h"
#include "lib/readers/reader_services.h"
#include "platform/core/text.h"

namespace {

// The news run's rules: a newsgroup target, every staged article with a
// newsgroup and a number of its own, no blank database name, Message-IDs
// of bounded length given a number. The recipient choice is the run's rule
// in short: a single name is learned, a list answers its first entry.
void useNewsRules(vm::fuzz::FuzzServices& s) {
  s.ctx.ImpNewsWanted = 1;
  s.ctx.ImpTargetKind = 1;
  s.ctx.ImpTargetName = "fuzz.target";
  s.stagedRule = [](const vm::StagedMessage& m) {
    return m.rec.MSGNUMBER != 0 && !vm::fieldBlank(m.rec.FOR_DESCRIPTION);
  };
  s.nameRule = vm::fuzz::notBlank;
  s.tempIdRule = [](std::string_view id, uint32_t number) {
    return id.size() <= 400 && number != 0;
  };
  s.recipient = [&s](const std::string& list) {
    std::size_t comma = list.find(',');
    if (comma == std::string::npos) {
      if (s.ctx.ImpLearnedGroup.empty()) s.ctx.ImpLearnedGroup = list.substr(0, 100);
      return list.substr(0, 100);
    }
    return list.substr(0, std::min<std::size_t>(comma, 100));
  };
}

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
  vm::fuzz::FuzzServices services(bytes, kTypes[mode]);
  useNewsRules(services);

  if (mode < 3) {
    vm::NewsFileReader reader;
    vm::fuzz::readWhole(reader, services, 10);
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

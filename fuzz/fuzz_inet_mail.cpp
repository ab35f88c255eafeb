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

#include "fuzz_services.h"
#include "lib/readers/byte_source.h"
#include "lib/readers/import_context.h"
#include "lib/readers/inet_address.h"
#include "lib/readers/inet_mail_reader.h"
#include "lib/readers/mime_strip.h"
#include "lib/readers/reader_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool netscape = (data[0] & 1) == 0;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  vm::fuzz::FuzzServices services(bytes, netscape ? "Netscape Mail" : "Outlook Express Mail");
  vm::InetMailReader reader(netscape ? vm::InetMailLayout::SeparatorLine
                                     : vm::InetMailLayout::ByteMarked);
  vm::fuzz::readWhole(reader, services, 10);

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

// libFuzzer target: the CIM message-file reader over an arbitrary file, and
// the text clean-up routines over arbitrary text.
//
// Seeds: the CIM fixtures of tests/data/cis (cim-*), as they are.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_services.h"
#include "lib/readers/cim_reader.h"
#include "lib/readers/text_cleanup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  vm::fuzz::FuzzServices services(bytes, "WinCIM");
  vm::fuzz::useOnlineServiceRules(services);
  vm::CimReader reader;
  // A step reads at least one message of a thread or ends the file.
  vm::fuzz::stepToTheEnd(reader, services, 10, size / 8 + 2);
  // Every staged record needs bytes of its own: at least a recipient entry
  // of six bytes for each record of a sent mail.
  if (services.staged + services.skipped > size / 6 + 3) std::abort();

  std::string text(bytes.substr(0, 70000));
  std::size_t length = text.size();
  std::string lf = text, at = text, nul = text, line = text;
  vm::ReflowLF(2, vm::kMaxMessageText, lf, length);
  if (lf.size() > vm::kMaxMessageText || length != lf.size()) std::abort();
  vm::ReflowAt(1, vm::kMaxMessageText, at, length);
  if (at.size() > vm::kMaxMessageText) std::abort();
  vm::FixLineBreaks(vm::kMaxMessageText, nul, 0);
  vm::FixLineBreaks(vm::kMaxMessageText, line, 10);
  if (nul.size() > vm::kMaxMessageText || line.size() > vm::kMaxMessageText) std::abort();
  std::string head(bytes.substr(0, 120));
  if (vm::CleanAddress(head.size(), head).size() > 100) std::abort();
  // A refused address stays as it was; an accepted one fits its field.
  if (vm::FixCISId(60, head) && head.size() > 60) std::abort();
  if (vm::TidyStr(2, bytes).size() > 60) std::abort();
  return 0;
}

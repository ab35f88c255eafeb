// libFuzzer target: the Eudora mailbox reader over an arbitrary mailbox
// (without a table of contents), and the table-of-contents scan over the
// same bytes. The first input byte is the per-call budget (1 + byte % 16);
// the rest is the file. Seeds: tests/data/readers/eudora and the fixtures of
// the reader's tests, each with one such byte in front (see README.md).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_services.h"
#include "lib/readers/eudora_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int32_t budget = 1 + data[0] % 16;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  vm::fuzz::FuzzServices services(bytes, "Eudora");
  vm::fuzz::useMailReaderRules(services);
  vm::EudoraReader reader;
  vm::fuzz::readWhole(reader, services, budget);

  vm::MemoryByteSource toc(bytes);
  auto offsets = vm::ScanTocFile(toc, bytes.size());
  if (offsets.size() > bytes.size() / 6 + 1) std::abort();
  return 0;
}

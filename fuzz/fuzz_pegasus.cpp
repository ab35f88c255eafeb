// libFuzzer target: the Pegasus folder reader over an arbitrary folder. The
// first input byte is the per-call budget (1 + byte % 16); the rest is the
// file. Seeds: the fixtures of the reader's tests with one such byte in
// front (see README.md).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_services.h"
#include "lib/readers/pegasus_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int32_t budget = 1 + data[0] % 16;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  vm::fuzz::FuzzServices services(bytes, "Pegasus");
  vm::fuzz::useMailReaderRules(services);
  vm::PegasusReader reader;
  vm::fuzz::readWhole(reader, services, budget);
  return 0;
}

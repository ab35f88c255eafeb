// libFuzzer target: the NavCIS Save reader and its sniff rule over an
// arbitrary file. The first input byte gives the budget (low four bits)
// and, in bit 4, a blank chosen database name; the rest is the file.
#include "fuzz_services.h"
#include "lib/readers/navcis_save_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  vm::fuzz::FuzzServices services(bytes, "NavCIS Save format");
  vm::fuzz::useCaptureRules(services, 1);
  vm::NavSaveReader reader;
  vm::fuzz::readWhole(reader, services, 1 + (data[0] & 15));
  return 0;
}

// libFuzzer target: the Golden Compass reader and its line-break codes over
// an arbitrary file. The first input byte chooses forum messages or mail
// (bit 0) and the budget (bits 1-7); the rest is the file.
#include "fuzz_services.h"
#include "lib/readers/golden_compass_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  vm::fuzz::FuzzServices services(bytes, "GoldenCompass");
  vm::fuzz::useCaptureRules(services, (data[0] & 1) ? 2 : 1);
  vm::GoldenCompassReader reader;
  vm::fuzz::readWhole(reader, services, 1 + (data[0] >> 1));
  for (const std::string& l : vm::GcTextLines(bytes.substr(0, 2000)))
    if (l.size() > 2000) std::abort();
  return 0;
}

// libFuzzer target: the text capture reader and its sniffer over an
// arbitrary file. The first input byte chooses the import type (low three
// bits: AUTOSIG, OzCIS, OzWin I, OzWin II, TAPCIS 5.x, TAPCIS 6.x), the
// chosen database's kind (bit 3: mail) and the budget (bits 4-7); the rest
// is the file.
#include "fuzz_services.h"
#include "lib/readers/capture_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kTypes[] = {"AUTOSIG",    "OzCIS",      "OzWin I", "OzWin II",
                                       "TAPCIS 5.x", "TAPCIS 6.x", "OzCIS",   "TAPCIS 5.x"};
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  vm::fuzz::FuzzServices services(bytes, kTypes[data[0] & 7]);
  vm::fuzz::useCaptureRules(services, (data[0] & 8) ? 2 : 1);
  vm::CaptureReader reader;
  vm::fuzz::readWhole(reader, services, 1 + (data[0] >> 4));
  return 0;
}

// libFuzzer target: the filing-cabinet reader over an arbitrary file, its
// scan and its conversion.
//
// Seeds: the filing-cabinet fixtures of tests/data/cis (fcab-*), as they are.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_services.h"
#include "lib/readers/filing_cabinet_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  vm::fuzz::FuzzServices services(bytes, "CompuServe 3.x");
  vm::fuzz::useOnlineServiceRules(services);
  vm::FilingCabinetReader reader;
  // Scan: at least a tenth of the file per call; conversion: at least one
  // record (of more than 120 bytes) per call.
  vm::fuzz::stepToTheEnd(reader, services, 10, 12 + size / 120 + 2);
  // Every staged record needs bytes of its own: at least a recipient entry
  // of five bytes for each record of a sent mail.
  if (services.staged + services.skipped > size / 5 + 2) std::abort();
  return 0;
}

// libFuzzer target: the Virtual Access and Agent reader, with the news
// article parser, over an arbitrary export file. The first input byte
// chooses the type (even "VirtualAccess", odd "Agent") and the per-call
// budget (1 + byte / 2 % 16); the rest is the file. Seeds: the fixtures of
// the reader's tests with one such byte in front (see README.md).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_services.h"
#include "lib/readers/va_agent_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool agent = (data[0] & 1) != 0;
  const int32_t budget = 1 + data[0] / 2 % 16;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  vm::fuzz::FuzzServices services(bytes, agent ? "Agent" : "VirtualAccess");
  vm::fuzz::useMailReaderRules(services);
  vm::VaAgentReader reader(agent ? vm::VaAgentType::Agent : vm::VaAgentType::VirtualAccess);
  vm::fuzz::readWhole(reader, services, budget);
  return 0;
}

// The duplicate-text test of the import and the merge.
#include <cstdint>
#include <optional>
#include <string>

#include "lib/files/records.h"
#include "lib/files/services.h"
#include "platform/core/text.h"

namespace vm {
namespace {

constexpr std::size_t kLengthTolerance = 20;

// The stored text of a message; nothing when it is not stored.
std::optional<std::string> storedText(uint32_t id) {
  auto& file = MsgText();
  file.rec().MSGNUMBER = id;
  if (file.get(TXT::IdKey) != store::Ok) return std::nullopt;
  return file.memo(TXT::MSGTEXT);
}

// The shorter text is a prefix of the longer, and the lengths are close.
bool similar(std::string_view a, std::string_view b) {
  a = clip(a);
  b = clip(b);
  std::size_t shorter = std::min(a.size(), b.size());
  std::size_t difference = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  return a.substr(0, shorter) == b.substr(0, shorter) && difference < kLengthTolerance;
}

}  // namespace

// A text that is not stored is never a duplicate: otherwise every message
// shorter than the tolerance would count as a duplicate of nothing.
bool DupString(int mode, uint32_t a, uint32_t b) {
  if (mode != 1 && mode != 2) return false;
  std::optional<std::string> textA = storedText(a);
  if (!textA) return false;
  if (mode == 1) return similar(*textA, NewHR().memo(NHR::MSGTEXT));
  std::optional<std::string> textB = storedText(b);
  if (!textB) return false;
  return similar(*textA, *textB);
}

}  // namespace vm

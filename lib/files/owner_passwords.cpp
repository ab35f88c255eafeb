#include "lib/files/owner_passwords.h"

#include <cstdlib>

namespace vm {
namespace {

// The build's values, shared with the upgrade utility.
constexpr const char* BuildShortPassword = "Vq7mR2x";
constexpr const char* BuildLongPassword = "K4tw9Ln2Hs6p";

// The environment's value when set and not empty, else the build's.
std::string settingOr(const char* variable, const char* buildValue) {
  const char* v = std::getenv(variable);
  return (v && *v) ? std::string(v) : std::string(buildValue);
}

}  // namespace

std::string ownerPassword(store::OwnerSlot slot) {
  switch (slot) {
    case store::OwnerSlot::Short7:
      return settingOr("VELLUMAR_OWNER_SHORT", BuildShortPassword);
    case store::OwnerSlot::Long12:
      return settingOr("VELLUMAR_OWNER_LONG", BuildLongPassword);
    case store::OwnerSlot::None:
      break;
  }
  return {};
}

}  // namespace vm

#pragma once
// The owner passwords of the encrypted record files. They are settings whose
// defaults are the values of the build; they are kept in memory only and
// never written to a log or shown.
#include <string>

#include "platform/store/decl.h"

namespace vm {

// The password of a slot; empty for OwnerSlot::None. The environment
// variables VELLUMAR_OWNER_SHORT and VELLUMAR_OWNER_LONG override the
// build's values.
std::string ownerPassword(store::OwnerSlot slot);

}  // namespace vm

#pragma once
// Bringing the written forms of one online-service user id to its native
// form ("123,456") before persons are compared by address.
#include <string>

#include "platform/core/export.h"

namespace vm {

// The online service's Internet mail domain, in upper case.
inline constexpr const char* kServiceMailDomain = "COMPUSERVE.COM";

// Normalises the address in place (trailing blanks are dropped when it
// changes): a point between the digit groups becomes a comma, one blank
// after that comma goes, square brackets around the id go, and an address
// at the service's mail domain loses the domain. True when it changed.
VM_API bool NormalizeAddress(std::string& address);

// The same on PER:ADDRESS of the current thread's Person buffer.
VM_API bool NormalizeAddress();

}  // namespace vm

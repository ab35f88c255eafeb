#pragma once
// Splitting a person text, as persons are written in message headers, into
// the person's name and address: an online-service numeric id, a gateway
// address, or the last word.
#include <cstddef>
#include <string>

#include "platform/core/export.h"

namespace vm {

// Mode 2 splits mail persons, mode 1 forum and newsgroup persons. Both
// outputs are overwritten and cut to their sizes.
VM_API void FindCISAdress(int mode, std::size_t addressSize, std::string& address,
                          std::size_t nameSize, std::string& name, std::string text);

}  // namespace vm

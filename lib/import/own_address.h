#pragma once
// The own addresses of the mailbox database of a run (its main address and
// ten alternative addresses), and the two questions asked of them: is an
// address one of them, and was a staged mail sent or received.
#include <array>
#include <cstdint>
#include <string>

#include "platform/core/export.h"

namespace vm {

// OwnAddress actions.
enum OwnAddressAction : int {
  OwnIsForeign = 1,  // result 0 when the first address is an own one, else 1
  OwnLoad = 2,       // loads the table for the mailbox database of the id
  OwnDirection = 3,  // mail direction: 1 received, 2 sent
};

// Action 2 loads the table (and ImpOwnName, ImpOwnAddress, Mem.PersonID;
// ImpOwnLastName is cleared). Action 1 tests `first`. Action 3 takes the
// sender as `second` and the receiver as `first`, decides the direction and
// rewrites both addresses (lower-cased; the own side becomes the main
// address). Addresses are compared over 60 characters, trailing blanks
// ignored.
VM_API void OwnAddress(int action, uint32_t databaseId, uint8_t& result, std::string& first,
                       std::string& second);

// The table as loaded: ten alternative addresses, then the main address.
const std::array<std::string, 11>& ownAddressTable();

}  // namespace vm

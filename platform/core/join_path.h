#pragma once
// The one way a directory and a name are joined into a path.
#include <string>

#include "platform/core/export.h"

namespace vm {

// clipped directory + "/" + clipped name. Trailing separators of the
// directory count once, a root directory keeps its one separator ("/" + "f"
// is "/f"), and an empty directory leaves the name as it is: a relative name
// stays relative to the current directory.
VM_API std::string joinPath(const std::string& directory, const std::string& name);

}  // namespace vm

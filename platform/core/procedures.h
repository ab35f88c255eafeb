#pragma once
// Windows started by procedure name ("CHANGEFORUM", "IMPORTIT", ...): a
// window plugs itself in with its start function, which opens the window on
// a new logical thread and returns at once; the frame's dispatcher starts
// it by name. A procedure that is not plugged in does nothing.
#include <functional>
#include <string>

#include "platform/core/export.h"

namespace vm {

VM_API void registerProcedure(const std::string& procedure, std::function<void()> start);
VM_API bool procedureRegistered(const std::string& procedure);
VM_API void clearProcedures();
// Starts the procedure; false when it is not plugged in.
[[nodiscard]] VM_API bool startProcedure(const std::string& procedure);

}  // namespace vm

#pragma once
// The program's handler of "the program ends": the message has already been
// shown by whoever halts, so the handler shows nothing more; it closes the
// files through the cleanup it is given and ends the process.
#include <functional>

#include "platform/core/export.h"

namespace vm::qt {

// Installs the handler; closeFiles runs once before the process exits.
VM_API void installProgramHaltHandler(std::function<void()> closeFiles);

// The exit code of a halted program.
constexpr int HaltExitCode = 1;

}  // namespace vm::qt

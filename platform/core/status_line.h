#pragma once
// The program's status line: a short text telling what a command just did
// (where a file was written, what a run found), shown by the main window
// until the next text or menu message replaces it. The program installs
// its window's line; tests install a recording one. Texts are 8-bit.
#include <functional>
#include <string>

#include "platform/core/export.h"

namespace vm {

using StatusLine = std::function<void(const std::string& text)>;

// Installs the line; returns the previous one.
VM_API StatusLine setStatusLine(StatusLine line);
// Shows the text on the installed line; nothing without one.
VM_API void showStatusText(const std::string& text);

}  // namespace vm

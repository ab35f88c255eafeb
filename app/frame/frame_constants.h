#pragma once
// Constants shared by the files of the main window's logic.
#include "platform/core/logical_thread.h"

namespace vm::frame {

constexpr int MainThread = MainWindowThread;  // the main window's logical thread
constexpr int TaskStepButton = 2003;          // the hidden button of the task step

}  // namespace vm::frame

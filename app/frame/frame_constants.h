#pragma once
// Constants shared by the files of the main window's logic.
namespace vm::frame {

constexpr int MainThread = 1;        // the main window's logical thread
constexpr int TaskStepButton = 2003; // the hidden button of the task step

}  // namespace vm::frame

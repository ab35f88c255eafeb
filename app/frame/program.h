#pragma once
// The program's entry: ProgramMain runs the start-up and MAINMENY, and
// returns when the program is to end.
namespace vm {

// The main window procedure: InitProgram, then the window and its loop.
// Returns the exit code of the event loop (0 also when start-up failed).
int MAINMENY();
// The library's windows plugged in, the list engine's flag, the word
// tables, MAINMENY.
int ProgramMain();
// Plugs the library's windows and services into the dispatcher and the
// procedure starter (ProgramMain does it first).
void registerLibraryWindows();
// The professional search when no message browse is open to run it.
void openSearchWindow();
inline constexpr const char* SearchWindowName = "ProSearch";

}  // namespace vm

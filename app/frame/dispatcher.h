#pragma once
// The command dispatcher of the main window: StartCommand turns a command
// code into an action (start the command's window on a logical thread of
// its own, bring it to the front with 546 when it is open, start a library
// window through the procedure starter, or forward an event to the open
// message browse); CloseWindowGroups clears the screen for the commands
// that work on whole databases.
#include <functional>
#include <string>

#include "platform/core/procedures.h"

namespace vm {

// What StartCommand did with a code.
enum class CommandStart {
  Done,         // started, brought to the front, forwarded, or nothing to do
  NotAvailable  // the command's window is not plugged in (or no window takes the event)
};

// StartCommand: codes 1 to 37; 0 and above 37 do nothing. Nothing happens
// (no event, no cursor) when the command is not available.
CommandStart StartCommand(int code);

// The box that says a command cannot be started.
inline constexpr const char* NotAvailableTitle = "Not Available";
inline constexpr const char* NotAvailableText =
    "This command cannot be started:|its window is not part of this version.";

// 1: a group still had windows and was asked to close (the caller comes
// back later); 0: nothing is open any more, or the code closes nothing.
[[nodiscard]] int CloseWindowGroups(int code);

// The program's own windows plug themselves in by procedure name
// ("CHANGEFORUM", "BROWSEMAIL", "ABOUT", ...) through platform/core's
// procedure registry; a command whose window is not plugged in is not
// available.

// The mouse cursor of the frame: true for the wait cursor.
void setCursorHook(std::function<void(bool wait)> hook);
void setWaitCursor(bool wait);

// What StartCommand does with a code, for the current database type.
struct CommandAction {
  enum Kind { Nothing, Window, Starter, Forward } kind = Nothing;
  std::string registryName;  // the window's registry name
  std::string procedure;     // Window: the procedure to start
  int starterCode = 0;       // Starter: the SemaFore code
  int event = 0;             // Forward: the event for the browse
  int request = -1;          // GlobalRequest when the window is started
  bool wait = false;         // wait cursor while it starts
  bool toolbarOff = false;   // post ev::ToolbarOff to the main window first
};
CommandAction commandAction(int code, int forumType);

}  // namespace vm

/*
 * Resolves a command code in two stages. commandAction is a plain lookup from code and database
 * type to a CommandAction and changes no state; StartCommand feeds it Mem.ForumType and carries
 * the result out. It first looks for an open window under the registry name, since forwarding
 * needs one and the other kinds only activate it. When none is open, it checks that the procedure
 * or starter is registered before it touches toolbar, cursor or GlobalRequest, so a NotAvailable
 * result leaves no side effects.
 */
#include "app/frame/dispatcher.h"

#include "app/frame/frame_constants.h"
#include "lib/files/globals.h"
#include "lib/files/services.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm {
namespace {

std::function<void(bool)>& cursorHook() {
  // A function-local static is built on first use, so the hook can be set whatever the
  // initialization order of the files. The reference serves both setting and calling.
  static std::function<void(bool)> hook;
  return hook;
}

// A window of the program started by procedure name.
CommandAction window(const std::string& name, const std::string& procedure, bool wait,
                     int request = -1) {
  CommandAction a;
  a.kind = CommandAction::Window;
  a.registryName = name;
  a.procedure = procedure;
  a.wait = wait;
  a.request = request;
  return a;
}

// A library window started through the procedure starter.
CommandAction starter(const std::string& name, int code, bool wait) {
  CommandAction a;
  a.kind = CommandAction::Starter;
  a.registryName = name;
  a.starterCode = code;
  a.wait = wait;
  return a;
}

// An event forwarded to the open message browse of the database type.
CommandAction forward(int forumType, int event) {
  CommandAction a;
  // An unknown database type leaves the kind at Nothing, which StartCommand reports as Done, not
  // as NotAvailable.
  if (forumType != 1 && forumType != 2 && forumType != 3) return a;
  a.kind = CommandAction::Forward;
  // These names must match the ones command 7 opens the browses under, because StartCommand finds
  // the target thread by them. Types 1 and 3 share one browse.
  a.registryName = forumType == 2 ? "BrowseMail" : "BrowseMsgNmbr";
  a.event = event;
  return a;
}

// The windows whose name and procedure follow the database type.
CommandAction byType(int forumType, const char* mailName, const char* mailProc, const char* msgName,
                     const char* msgProc, int request = -1) {
  if (forumType == 2) return window(mailName, mailProc, true, request);
  if (forumType == 1 || forumType == 3) return window(msgName, msgProc, true, request);
  return {};
}

}  // namespace

CommandAction commandAction(int code, int t) {
  switch (code) {
    case 1:
      return starter("ImportMeny", StartImportWizard, false);
    case 2: {
      auto a = window("ChangeForum", "CHANGEFORUM", false);
      a.toolbarOff = true;
      return a;
    }
    case 3: {
      auto a = starter("UserPanel", StartPreferences, false);
      a.toolbarOff = true;
      return a;
    }
    case 5:
      return window("BrowseCodes", "BROWSECODES", true);
    case 6:
      return window("BuildBatch", "BUILDBATCH", true);
    case 7:
      return byType(t, "BrowseMail", "BROWSEMAIL", "BrowseMsgNmbr", "BROWSEMSGNMBR");
    case 8:
      return window("BrowsePerson", "BROWSEPERSON", true);
    case 9:
      return window("BrowseBox", "BROWSEBOX", true);
    case 10:
      return byType(t, "DupMail", "DUPMAIL", "Duplicates", "DUPLICATES");
    case 11:
      // Codes 11 and 12 open the same window and differ only in the request, 2 or 1. It is handed
      // over only when the window is started, not when an open one is activated.
      return byType(t, "PurgeMail", "PURGEMAIL", "PurgeMess", "PURGEMESS", 2);
    case 12:
      return byType(t, "PurgeMail", "PURGEMAIL", "PurgeMess", "PURGEMESS", 1);
    case 13:
      return forward(t, ev::CopyMessage);
    case 14:
      return forward(t, ev::CopyMessageToFile);
    case 15:
      return forward(t, ev::AppendMessageToFile);
    case 16:
      return forward(t, ev::CopyThreadToFile);
    case 17:
      return forward(t, ev::AppendThreadToFile);
    case 18:
      return forward(t, ev::PrintMessage);
    case 19:
      return forward(t, ev::PrintThread);
    case 20:
      return window("About", "ABOUT", true);
    case 21:
      return starter("MergeMeny", StartMerge, false);
    case 22:
      return window("RebuildMeny", "REBUILDMENY", false);
    case 23:
      return forward(t, ev::CopyPrintMenu);
    case 24:
      return t == 1 || t == 3 ? forward(t, ev::ThreadTree) : CommandAction{};
    case 25:
      return forward(t, ev::StandardSearch);
    case 26:
      return window("BrowseTopics", "BROWSETOPICS", true);
    case 27:
      return forward(t, ev::AttachTopics);
    case 28:
      return starter("BrowseTasks", StartTaskList, true);
    case 29:
      return starter("StartTask", StartTaskStart, true);
    case 30:
      return starter("AutoIndex", StartWordIndex, true);
    case 31:
      return starter("WordList", StartWordList, true);
    case 32:
      return starter("StopList", StartStopWordList, true);
    case 33:
      return window("SetIndex", "SETINDEX", false);
    case 35:
      return starter("BrowseBatch", StartBatchList, true);
    case 36:
      return starter("ShowLog", StartTaskLog, true);
    case 37:
      return forward(t, ev::ProfessionalSearch);
    // Codes without a case, such as 4 and 34, end here too and count as done.
    default:
      return {};
  }
}

CommandStart StartCommand(int code) {
  CommandAction a = commandAction(code, Mem.ForumType);
  if (a.kind == CommandAction::Nothing) {
    if (a.toolbarOff) qt::post(frame::MainThread, ev::ToolbarOff);
    return CommandStart::Done;
  }
  int thread = TmGetId("", "", a.registryName);
  if (a.kind == CommandAction::Forward) {
    // No browse is open to take the event. runCode drops this result silently for forwarded
    // events, while professionalSearch falls back to its own search window.
    if (thread == 0) return CommandStart::NotAvailable;
    qt::post(thread, a.event, 0);
    return CommandStart::Done;
  }
  if (thread != 0) {
    if (a.toolbarOff) qt::post(frame::MainThread, ev::ToolbarOff);
    qt::post(thread, ev::Activate, 0);
    // The first step of a two-step command has already turned the wait cursor on, and no new
    // window starts here that could turn it off.
    setWaitCursor(false);
    return CommandStart::Done;
  }
  if (a.kind == CommandAction::Window) {
    if (!procedureRegistered(a.procedure)) return CommandStart::NotAvailable;
    if (a.toolbarOff) qt::post(frame::MainThread, ev::ToolbarOff);
    if (a.wait) setWaitCursor(true);
    // Set before the start so that the procedure can find its request there. The default -1 leaves
    // the present value alone.
    if (a.request >= 0) GlobalRequest = a.request;
    // Registered just above: it starts.
    (void)startProcedure(a.procedure);
    return CommandStart::Done;
  }
  if (!starterRegistered(a.starterCode)) return CommandStart::NotAvailable;
  if (a.toolbarOff) qt::post(frame::MainThread, ev::ToolbarOff);
  if (a.wait) setWaitCursor(true);
  SemaFore(a.starterCode);
  return CommandStart::Done;
}

void setCursorHook(std::function<void(bool)> hook) { cursorHook() = std::move(hook); }

void setWaitCursor(bool wait) {
  if (cursorHook()) cursorHook()(wait);
}

}  // namespace vm

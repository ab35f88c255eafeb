// Menu items and buttons: one-step commands, the two steps of the
// commands that work on whole databases, the task step and exit.
#include <filesystem>
#include <iostream>

#include "app/frame/current_db.h"
#include "app/frame/dispatcher.h"
#include "app/frame/frame_constants.h"
#include "app/frame/main_frame.h"
#include "app/frame/menu_items.h"
#include "lib/files/busy.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm {
using frame::MainThread;
using frame::TaskStepButton;

namespace {

// Two-step commands: group-closing code, "[No Active Database]" in the
// title before starting, and the command code.
struct TwoStep {
  int groupCode;
  bool clearTitle;
  int command;
};

bool twoStep(int use, TwoStep& t) {
  switch (use) {
    case -2:
      t = {0, true, 1};
      return true;
    case -1:
      t = {3, false, 2};
      return true;
    case -7:
      t = {4, false, 3};
      return true;
    case -8:
      t = {5, false, 9};
      return true;
    case -9:
      t = {7, true, 21};
      return true;
    case -10:
      t = {8, true, 22};
      return true;
    case -41:
      t = {11, false, 30};
      return true;
    case -4:
      t = {12, true, 35};
      return true;
    case -5:
      t = {13, true, 28};
      return true;
    case TaskStepButton:
      t = {10, true, 0};
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- menu items and buttons ------------------------------------------------

// A one-step command; one whose window cannot be started says so. An
// event for the message browse is dropped when no browse is open.
void MainFrame::runCode(int code) {
  if (StartCommand(code) == CommandStart::NotAvailable &&
      commandAction(code, Mem.ForumType).kind != CommandAction::Forward)
    notAvailable(false);
}

std::function<void()>& MainFrame::searchWithoutBrowse() {
  static std::function<void()> start;
  return start;
}

// The open browse runs the professional search; without one the program's
// own search window does.
void MainFrame::professionalSearch() {
  if (StartCommand(37) == CommandStart::Done) return;
  if (searchWithoutBrowse())
    searchWithoutBrowse()();
  else
    notAvailable(false);
}

// The box for a command that cannot be started. After the second step of a
// two-step command (menus off, title cleared) the frame is re-evaluated as
// when the command's window closes, so that no menu stays off.
void MainFrame::notAvailable(bool afterSecondStep) {
  setWaitCursor(false);
  vm::message(NotAvailableText, NotAvailableTitle, Icon::Exclamation, BtnOk);
  if (!afterSecondStep) return;
  taskLists_ = 0;
  reevaluate();
}

void MainFrame::help(const std::string& topic, bool dueSensitive) {
  if (dueSensitive && Mem.DoTask == TaskMode::Due) return;
  view_.openHelp(topic);
}

void MainFrame::accepted(int use) {
  if (use >= 2000 && use <= 2012) {
    // Record navigation and filters belong to the active child window.
    if (int t = view_.activeChildThread()) qt::post(t, qt::EventAccepted, use);
    if (use != TaskStepButton) return;
  }
  if (firstStep(use)) return;
  bool due = Mem.DoTask == TaskMode::Due;
  bool words = Mem.IndexType != 0;
  switch (use) {
    case -6:
      runCode(36);
      break;
    case -12:
    case -13:
    case -14:
    case -15:
    case -16:
    case -17:
    case -18:
      runCode(13 + (-12 - use));
      break;
    case -19:
      view_.printSetup();
      break;
    case -22:
    case -23:
    case -24:
      view_.clipboard(use);
      break;
    case -26:
    case -55:
      runCode(8);
      break;
    case -27:
    case -56:
      if (!due) runCode(10);
      break;
    case -29:
    case -57:
      runCode(7);
      break;
    case -30:
    case -58:
      if (!due) runCode(11);
      break;
    case -31:
    case -59:
      if (!due) runCode(12);
      break;
    case -32:
    case -67:
      runCode(25);
      break;
    case -33:
    case -68:
      professionalSearch();
      break;
    case -34:
    case -60:
      runCode(26);
      break;
    case -35:
    case -61:
      runCode(27);
      break;
    case -37:
    case -39:
    case -62:
      runCode(words ? 31 : 5);
      break;
    case -38:
      if (!due) runCode(6);
      break;
    case -40:
      if (words) runCode(32);
      break;
    case -42:
      runCode(33);
      break;
    case -43:
      help("", false);
      break;
    case -44:
      help("?search", false);
      break;
    case -45:
      help("?help", false);
      break;
    case -46:
      help("~What_s_new_in_Vellumar_3.4_", true);
      break;
    case -48:
      help("~Support_and_future_updates", true);
      break;
    case -49:
      runCode(20);
      break;
    case -63:
      if (due) break;
      if (!words)
        runCode(6);
      else
        qt::post(MainThread, qt::EventAccepted, -41);
      break;
    case -65:
      runCode(23);
      break;
    case -66:
      runCode(24);
      break;
    default:
      break;
  }
}

// The first step of a two-step command; true when the use is one.
bool MainFrame::firstStep(int use) {
  int item = menuItemOfButton(use);
  if (item == 0) item = use;
  if (item == -20) {
    qt::post(MainThread, ev::SecondStep, -20);
    return true;
  }
  TwoStep t;
  if (!twoStep(item, t)) return false;
  if (Mem.DoTask == TaskMode::Due) return true;
  setWaitCursor(true);
  qt::post(MainThread, ev::SecondStep, item);
  return true;
}

void MainFrame::secondStep(int use) {
  if (use == -20) return exitStep();
  TwoStep t;
  if (!twoStep(use, t)) return;
  if (use == -41) GlobalRequest = 1;
  if ((use == -4 || use == -5) &&
      (TmGetId("", "", "BrowseBatch") != 0 || TmGetId("", "", "BrowseTasks") != 0)) {
    taskLists_ = 1;
    if (StartCommand(t.command) == CommandStart::NotAvailable) notAvailable(true);
    return;
  }
  if (CloseWindowGroups(t.groupCode) == 1) {
    // Back once a window has gone (or shortly), not in a busy loop.
    qt::postWhenRegistryChanges(MainThread, qt::EventAccepted, use);
    return;
  }
  if (use == -4 || use == -5) taskLists_ = 1;
  disableForSecondStep();
  if (use == TaskStepButton) return taskStep();
  if (t.clearTitle) {
    titleText_ = NoActiveDatabase;
    setTitle();
  }
  view_.refresh();
  if (StartCommand(t.command) == CommandStart::NotAvailable) notAvailable(true);
}

// The task step: the database of the running task's predefined import
// becomes the current one and the pending command runs on it.
void MainFrame::taskStep() {
  titleText_ = NoActiveDatabase;
  setTitle();
  view_.refresh();
  OP_CLOSE(OpenShared, {FileNo::Forums});
  NextTask(TaskBatchImage);
  // The batch image belongs to the task runner; it leaves the database id
  // of the step in GlobalRequest's companion, read through TaskBatchImage.
  uint32_t database = static_cast<uint32_t>(relays().batchDatabase ? relays().batchDatabase() : 0);
  Forums().clear();
  Forums().rec().ID = database;
  std::error_code ec;
  if (database == 0 || Forums().get(FOR::ForumKey) != 0 ||
      !std::filesystem::is_directory(std::filesystem::path(clipped(Mem.FileDir)) /
                                         ("F" + std::to_string(Forums().rec().DIRNUMBER)),
                                     ec)) {
    OP_CLOSE(CloseCounted, {FileNo::Forums});
    if (relays().stepFailed) relays().stepFailed();
    return;
  }
  setCurrentDatabase(Forums().rec());
  shownDatabase_ = Mem.ForumNumber;
  OP_CLOSE(CloseCounted, {FileNo::Forums});
  titleText_ = "[" + clipped(Mem.Description) + "]";
  setTitle();
  view_.refresh();
  if (StartCommand(pendingCommand_) == CommandStart::NotAvailable) {
    // No one is there to read a box: the step ends as failed and the run
    // goes on.
    if (Mem.DoTask == TaskMode::Unattended && relays().stepFailed) {
      std::cerr << "Task step: command " << pendingCommand_ << " cannot be started\n";
      relays().stepFailed();
    } else {
      notAvailable(true);
    }
  }
}

void MainFrame::exitStep() {
  if (CloseWindowGroups(1) == 1) {
    qt::postWhenRegistryChanges(MainThread, qt::EventAccepted, -20);
    return;
  }
  qt::post(MainThread, qt::EventCloseDown);
}

}  // namespace vm

#pragma once
// A threaded window of the program: it owns a logical thread, registers in
// the window registry under its name and group while it is open, and opens
// inside the main window's MDI area (the host installs itself).
//
// Events of its thread arrive in onEvent with the thread current. The
// runtime's own events are handled here unless onEvent takes them:
//   546 restore (when minimized) and activate, then 521 to itself
//   513 close request: closeRequested() decides (default: close down)
//   514 close-down: the window unregisters, ends its thread and closes
// A close from the title bar becomes a 513 posted to the window's thread.
#include <QWidget>
#include <functional>
#include <string>

#include "platform/core/export.h"

class QDialog;
class QMdiSubWindow;

namespace vm::qt {

class VM_API ChildWindow : public QWidget {
  Q_OBJECT
 public:
  ChildWindow(std::string registryName, std::string group, QWidget* parent = nullptr);
  ~ChildWindow() override;

  int thread() const { return thread_; }
  const std::string& registryName() const { return name_; }
  // Opens the window in the host (or alone) and registers it. An opened
  // window deletes itself when it closes: create it with new.
  void open();
  // Unregisters, ends the thread and closes the window at once.
  void closeDown();
  bool closedDown() const { return closedDown_; }

 protected:
  // A numbered event of the window's thread; true when it was handled.
  virtual bool onEvent(int event, int control) { return false; }
  // A close request: true lets the window close down.
  virtual bool closeRequested() { return true; }
  void closeEvent(QCloseEvent* event) override;

 private:
  void deliver(int event, int control);
  void activate();

  std::string name_;
  std::string group_;
  int thread_ = 0;
  bool closedDown_ = false;
  QMdiSubWindow* frame_ = nullptr;
};

// Where child windows open: the main window installs a function that puts
// a widget into its MDI area and returns the sub-window. Without a host the
// window opens as a window of its own.
using ChildHost = std::function<QMdiSubWindow*(QWidget* child)>;
VM_API void setChildHost(ChildHost host);

// Runs a dialog as a modal call of the current logical thread: the
// thread's other events wait, and a close request to it cancels the dialog.
VM_API int execModal(QDialog& dialog);

}  // namespace vm::qt

/*
 * Ties a widget's life to a logical thread: the constructor starts the thread, open() shows and
 * registers the window, and closeDown() undoes both before closing. Events reach deliver(), where
 * the derived class has first say and the default handling follows. A close by the user takes the
 * same path as an event, so closeRequested() can refuse it.
 */
#include "platform/qt/child_window.h"

#include <QCloseEvent>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm::qt {
namespace {
ChildHost g_host;
constexpr int EventRestored = 521;
}  // namespace

void setChildHost(ChildHost host) { g_host = std::move(host); }

ChildWindow::ChildWindow(std::string registryName, std::string group, QWidget* parent)
    : QWidget(parent), name_(std::move(registryName)), group_(std::move(group)) {
  // The thread's callback can outlive the widget; the guarded pointer turns null on deletion, so
  // late events are dropped.
  QPointer<ChildWindow> self(this);
  thread_ = startThread([self](int event, int control) {
    if (self) self->deliver(event, control);
  });
}

ChildWindow::~ChildWindow() {
  // Covers a window deleted without closeDown(), which would otherwise leave its registration and
  // thread behind.
  if (!closedDown_) {
    TmDestroy(thread_);
    endThread(thread_);
  }
}

void ChildWindow::open() {
  setAttribute(Qt::WA_DeleteOnClose);
  // A window whose controls are placed by hand has no layout to tell its
  // frame how large it is: the size it gave itself is the least it shows.
  if (!layout() && testAttribute(Qt::WA_Resized)) setMinimumSize(size());
  if (g_host) frame_ = g_host(this);
  if (frame_) {
    frame_->setProperty("vmThread", thread_);
    // The frame must delete itself too, or an empty sub-window would remain in the MDI area.
    frame_->setAttribute(Qt::WA_DeleteOnClose);
    frame_->show();
  } else {
    show();
  }
  TmCreate(thread_, this, group_, name_);
}

void ChildWindow::deliver(int event, int control) {
  if (onEvent(event, control)) return;
  switch (event) {
    case EventActivate:
      activate();
      break;
    case EventCloseWindow:
      if (closeRequested()) closeDown();
      break;
    case EventCloseDown:
      closeDown();
      break;
    default:
      break;
  }
}

// Restores a minimized window, makes it the active one and posts 521.
void ChildWindow::activate() {
  QWidget* w = frame_ ? static_cast<QWidget*>(frame_) : this;
  if (w->isMinimized()) w->showNormal();
  w->raise();
  w->activateWindow();
  if (frame_ && frame_->mdiArea()) frame_->mdiArea()->setActiveSubWindow(frame_);
  post(thread_, EventRestored);
}

void ChildWindow::closeDown() {
  if (closedDown_) return;
  // Set before closing, because close() leads back into closeEvent(), which accepts only when the
  // flag is set. It also makes a second call do nothing.
  closedDown_ = true;
  TmDestroy(thread_);
  endThread(thread_);
  if (frame_)
    frame_->close();
  else
    close();
}

void ChildWindow::closeEvent(QCloseEvent* event) {
  if (closedDown_) {
    event->accept();
    return;
  }
  // The first close is refused and posted as 513; if closeRequested() agrees, closeDown() closes
  // again and that one is accepted.
  event->ignore();
  post(thread_, EventCloseWindow);
}

int execModal(QDialog& dialog) {
  // The scope must stay alive until exec() returns, so it needs a named variable; a temporary
  // would end at once.
  ModalScope modal([&dialog] { dialog.reject(); });
  return dialog.exec();
}

}  // namespace vm::qt

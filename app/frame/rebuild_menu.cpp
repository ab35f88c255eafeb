/*
 * Runs the window as a small event machine. Button clicks and close requests only post events to
 * the window's own logical thread, and onEvent carries them out one at a time. A press hides the
 * window and starts the worker; a later event either shows it again or takes it through the
 * closing steps. Every way out passes through end, which gives back the busy count.
 */
#include "app/frame/rebuild_menu.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/frame/dispatcher.h"
#include "app/frame/frame_constants.h"
#include "lib/files/globals.h"
#include "lib/files/help_texts.h"
#include "lib/files/rebuild_run.h"
#include "lib/files/services.h"
#include "lib/files/ui/window_place.h"
#include "platform/core/procedures.h"
#include "platform/core/text.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm {
namespace {
constexpr int kEventClosing = 1280;
constexpr int kEventForgetDatabase = 1299;
constexpr int kEventStoppedEarly = 1313;
}  // namespace

RebuildMenuWindow::RebuildMenuWindow() : qt::ChildWindow(kRegistryName, NotToolsGroup) {
  GlobalRequest = 0;
  GlobalResponse = 0;
  setWindowTitle(" Rebuild Utility ");
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox("Instructions for Rebuild Utility", this);
  // The cut to 2500 comes before the conversion, so it cannot split a UTF-8 sequence that toUtf8
  // produces.
  auto* text = new QLabel(QString::fromStdString(toUtf8(GetMenuText(10).substr(0, 2500))), group);
  text->setWordWrap(true);
  (new QVBoxLayout(group))->addWidget(text);
  layout->addWidget(group);
  auto* buttons = new QHBoxLayout;
  nextId = new QPushButton("Next ID", this);
  nextId->setToolTip("Check for highest ID and bump next ID generator");
  rebuild = new QPushButton("Rebuild", this);
  rebuild->setToolTip("Start the rebuild procedure");
  abort = new QPushButton("Abort", this);
  abort->setToolTip("Quit the rebuild procedure");
  abort->hide();
  buttons->addWidget(nextId);
  buttons->addWidget(rebuild);
  buttons->addWidget(abort);
  layout->addLayout(buttons);
  // The handlers capture the thread number by value and never touch the window; the press is
  // handled later in onEvent.
  const int t = thread();
  QObject::connect(nextId, &QPushButton::clicked,
                   [t] { qt::post(t, qt::EventAccepted, NextIdButton); });
  QObject::connect(rebuild, &QPushButton::clicked,
                   [t] { qt::post(t, qt::EventAccepted, RebuildButton); });
  QObject::connect(abort, &QPushButton::clicked,
                   [t] { qt::post(t, qt::EventAccepted, AbortButton); });
}

RebuildMenuWindow::~RebuildMenuWindow() { end(); }

// A press: the busy count is held (once for the window); a running worker
// is brought to the front, else the worker starts with the request.
void RebuildMenuWindow::pressed(int request) {
  busy_.raise();
  if (int worker = TmGetId("", "", RebuildWorker::kRegistryName)) {
    qt::post(worker, qt::EventActivate);
    // With a worker already running, the window stays visible and enabled and its buttons do not
    // change.
    return;
  }
  setEnabled(false);
  (parentWidget() ? parentWidget() : static_cast<QWidget*>(this))->hide();
  // The request must be in place before the worker is started, since the start call itself passes
  // only StartRebuild.
  GlobalRequest = request;
  SemaFore(StartRebuild);
  // The window is already hidden here, so the new set of buttons is first seen when
  // kEventStoppedEarly shows it again.
  nextId->hide();
  rebuild->hide();
  abort->show();
}

bool RebuildMenuWindow::onEvent(int event, int control) {
  switch (event) {
    case qt::EventAccepted:
      if (control == NextIdButton) pressed(RebuildWorker::NextIdRequest);
      if (control == RebuildButton) pressed(RebuildWorker::RebuildRequest);
      if (control == AbortButton) qt::post(thread(), qt::EventCloseWindow);
      return true;
    case kEventStoppedEarly:
      setEnabled(true);
      (parentWidget() ? parentWidget() : static_cast<QWidget*>(this))->show();
      return true;
    case kEventClosing:
      closingStep();
      return true;
    case qt::EventCloseDown:
      end();
      closeDown();
      return true;
    default:
      return false;
  }
}

// A close request is answered in steps: the main window re-activates its
// database, the worker is asked to close, then the window ends.
bool RebuildMenuWindow::closeRequested() {
  // The flag lets only the first close request post the two events; a repeated one changes
  // nothing.
  if (!closing_) {
    closing_ = true;
    qt::post(thread(), kEventClosing);
    qt::post(frame::MainThread, kEventForgetDatabase);
  }
  return false;
}

void RebuildMenuWindow::closingStep() {
  std::vector<RegistryEntry> members;
  // Members of the import group are ended first, and the window's own end is left to a posted
  // EventCloseDown. Its place is saved only on the other path, when the group is empty.
  if (TmQuery(ImportGroup, members) > 0) {
    TmDestroyGroup(ImportGroup);
    qt::post(thread(), qt::EventCloseDown);
    return;
  }
  keepPlace(this, PlaceTable::Second, PositionSlot);
  end();
  closeDown();
}

void RebuildMenuWindow::end() {
  // closingStep, EventCloseDown and the destructor can each get here for the same window; the flag
  // makes the release happen once.
  if (ended_) return;
  ended_ = true;
  busy_.release();
}

void REBUILDMENY() {
  // Only one such window is open at a time: a second call activates the registered one and leaves
  // its state alone.
  if (int open = TmGetId("", "", RebuildMenuWindow::kRegistryName)) {
    qt::post(open, qt::EventActivate);
    return;
  }
  auto* w = new RebuildMenuWindow;
  w->open();
  restorePlace(w, PlaceTable::Second, RebuildMenuWindow::PositionSlot);
  setWaitCursor(false);
}

void registerRebuildMenu() {
  registerProcedure("REBUILDMENY", [] { REBUILDMENY(); });
}

}  // namespace vm

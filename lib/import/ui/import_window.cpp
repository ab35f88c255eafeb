#include "lib/import/ui/import_window.h"

#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>

#include "lib/files/settings.h"
#include "lib/import/reader_factory.h"
#include "platform/core/logical_thread.h"
#include "platform/core/procedures.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/events.h"
#include "platform/qt/help_window.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm {
namespace {
constexpr const char* kHelpTopic = "~Importing_Mail_and_Messages";
}  // namespace

// The worker starts at once (its texts are shown before the window opens);
// the Abort button reaches the window's thread as an event; F1 shows help.
ImportWindow::ImportWindow(ReaderFactory readers)
    : qt::ChildWindow(ImportWorker::kRegistryName, ImportWorker::kRegistryGroup),
      worker_(std::make_unique<ImportWorker>(std::move(readers))) {
  ScopedLogicalThread on(thread());
  worker_->onPost = [this](const PostedEvent& e) { forward(e); };
  worker_->start();
  buildImportControls(this, controls_);
  QObject::connect(controls_.abort, &QPushButton::clicked,
                   [t = thread()] { qt::post(t, qt::EventAccepted, AbortButton); });
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  QObject::connect(help, &QShortcut::activated,
                   [] { HelpWindow::showTopic(QString::fromLatin1(kHelpTopic)); });
  refresh();
}

// A window destroyed without its close-down still releases the run.
ImportWindow::~ImportWindow() {
  ScopedLogicalThread on(thread());
  worker_->onPost = nullptr;
  worker_.reset();
}

// Opening posts 515 to the window itself: the timer starts there.
void ImportWindow::openRun() {
  open();
  restorePosition();
  controls_.abort->setFocus();
  qt::post(thread(), qt::EventOpenWindow);
}

// The window's events; the runtime's 546 and 513 go on to ChildWindow.
bool ImportWindow::onEvent(int event, int control) {
  switch (event) {
    case qt::EventOpenWindow:
    case qt::EventGainFocus:
      opened();
      return true;
    case qt::EventTimer:
      tick();
      return true;
    case qt::EventAccepted:
      if (control == AbortButton) abortPressed();
      return true;
    case EventAbortClose:
      stopRun();
      worker_->closeRequest();
      return true;
    case qt::EventCloseDown:
      finish();
      return true;
    default:
      return false;
  }
}

// 513: the worker reports the early end and closes through 514.
bool ImportWindow::closeRequested() {
  if (worker_->closed()) return true;
  stopRun();
  worker_->closeRequest();
  return false;
}

// The first opening or focus starts the timer; later ones redisplay.
void ImportWindow::opened() {
  if (!openedOnce_) {
    openedOnce_ = true;
    worker_->opened();
    if (worker_->timerRunning() && !stopping_) qt::setTimer(thread(), 1);
  }
  refresh();
}

// One step of the run per tick; a run ended at once closes the window.
void ImportWindow::tick() {
  if (stopping_ || worker_->closed()) return;
  worker_->step();
  if (worker_->closed()) {
    finish();
    return;
  }
  if (!worker_->timerRunning()) qt::setTimer(thread(), 0);
  refresh();
}

// The Abort button: the worker asks (once storing has begun) and, when
// the run is to stop, posts the window's own close.
void ImportWindow::abortPressed() {
  if (stopping_ || worker_->closed()) return;
  if (worker_->abort()) stopRun();
  refresh();
}

// No step runs after an abort or a close request.
void ImportWindow::stopRun() {
  stopping_ = true;
  qt::setTimer(thread(), 0);
}

// 514: the position is kept, the run releases what it holds, the window
// unregisters and closes.
void ImportWindow::finish() {
  stopRun();
  savePosition();
  worker_->closeDown();
  closeDown();
}

// An event the worker posts: to this window ("") or to a registered one.
void ImportWindow::forward(const PostedEvent& e) {
  if (e.target.empty()) {
    qt::post(thread(), e.event);
    return;
  }
  int target = TmGetId("", "", e.target);
  if (target != 0) qt::post(target, e.event);
}

// Title and controls from the worker.
void ImportWindow::refresh() {
  setWindowTitle(controlText(worker_->title()));
  showImportState(*worker_, controls_);
}

// The window as placed on the screen: its MDI frame when it has one.
QWidget* ImportWindow::frameWidget() { return parentWidget() ? parentWidget() : this; }

// The saved position, when there is one (dialogue units).
void ImportWindow::restorePosition() {
  WindowRect r;
  if (!WindowPos(3, PositionSlot, r) || r.width <= 0 || r.height <= 0) return;
  frameWidget()->setGeometry(qt::dluToPixels(QRect(r.x, r.y, r.width, r.height), font()));
}

// Keeps the position in the settings image (saved with the program's
// settings); not while minimized.
void ImportWindow::savePosition() {
  QWidget* w = frameWidget();
  if (w->isMinimized()) return;
  QRect g = w->geometry();
  qt::BaseUnits u = qt::baseUnits(font());
  WindowRect r;
  r.x = static_cast<int16_t>(qt::pixelsToDluX(g.x(), u));
  r.y = static_cast<int16_t>(qt::pixelsToDluY(g.y(), u));
  r.width = static_cast<int16_t>(qt::pixelsToDluX(g.width(), u));
  r.height = static_cast<int16_t>(qt::pixelsToDluY(g.height(), u));
  (void)WindowPos(2, PositionSlot, r);  // a defined slot: setting it cannot fail
}

// Only one run at a time: an open one is activated instead.
ImportWindow* openImportWindow(ReaderFactory readers) {
  int open = TmGetId(ImportWorker::kRegistryGroup, "", ImportWorker::kRegistryName);
  if (open != 0) {
    qt::post(open, qt::EventActivate);
    return nullptr;
  }
  auto* w = new ImportWindow(std::move(readers));
  w->openRun();
  return w;
}

// The procedure as the dispatcher starts it.
void IMPORTIT() { openImportWindow(standardReaders()); }

// "IMPORTIT" opens the import run window.
void registerImportWindow() {
  registerProcedure(ImportItProcedure, [] { IMPORTIT(); });
}

namespace {
// The window plugs itself in wherever it is linked.
[[maybe_unused]] const bool registered = (registerImportWindow(), true);
}  // namespace

}  // namespace vm

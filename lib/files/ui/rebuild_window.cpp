/*
 * Steps a RebuildWorker from the window's timer, so the long job runs in slices between events.
 * REBUILDIT opens the window and posts the open event, whose handler starts the worker and sets
 * the timer. Each tick then runs one step, copies the progress lines and ends the window once the
 * worker reports itself closed. The Abort button, a close request and the close event all end in
 * finish, which acts only once.
 */
#include "lib/files/ui/rebuild_window.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "lib/files/services.h"
#include "platform/core/logical_thread.h"
#include "platform/core/messages.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm {
namespace {
constexpr int kAbortButton = 4;

std::function<void()>& beeper() {
  static std::function<void()> b;
  return b;
}

// While the worker runs a step its warnings beep before they are shown;
// every box goes on to the presenter that was installed before.
class BeepingWarnings : public MessagePresenter {
 public:
  // The setter hands back the presenter it replaces, and the destructor reinstalls it, so these
  // objects must be destroyed in reverse order of creation.
  BeepingWarnings() : previous_(setMessagePresenter(this)) {}
  ~BeepingWarnings() override { setMessagePresenter(previous_); }
  BeepingWarnings(const BeepingWarnings&) = delete;
  BeepingWarnings& operator=(const BeepingWarnings&) = delete;

  unsigned show(const MessageBoxRequest& r) override {
    if (r.title == "Warning!") {
      if (beeper())
        beeper()();
      else
        QApplication::beep();
    }
    if (previous_) return previous_->show(r);
    // No presenter before: the plain way of message().
    setMessagePresenter(nullptr);
    // This object is taken out around the call; left installed, it could be asked again by
    // message() and recurse.
    const unsigned answer = message(r.text, r.title, r.icon, r.buttons, r.defaultButton);
    setMessagePresenter(this);
    return answer;
  }

 private:
  MessagePresenter* previous_;
};
}  // namespace

void RebuildWindow::setBeeper(std::function<void()> b) { beeper() = std::move(b); }

void RebuildWindow::run(const std::function<void()>& work) {
  BeepingWarnings warnings;
  work();
}

RebuildWindow::RebuildWindow()
    : qt::ChildWindow(RebuildWorker::kRegistryName, RebuildWorker::kRegistryGroup) {
  ScopedLogicalThread on(thread());
  worker_ = std::make_unique<RebuildWorker>();
  // The target is looked up by name at each post, and a post to a window that is not open is
  // dropped.
  worker_->onPost = [](const std::string& target, int event) {
    if (int to = TmGetId("", "", target)) qt::post(to, event);
  };
  const bool nextId = worker_->request() == RebuildWorker::NextIdRequest;
  setWindowTitle(QString::fromLatin1(worker_->title().c_str()));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(
      new QLabel(nextId ? "Checking for highest ID number" : "Rebuilding Database List", this));
  layout->addWidget(new QLabel("Please wait ..", this));
  for (auto*& line : lines_) {
    line = new QLabel(this);
    layout->addWidget(line);
  }
  abort = new QPushButton("Abort", this);
  layout->addWidget(abort);
  // Captures the thread number, not the window, and posts, so the abort is handled in onEvent.
  QObject::connect(abort, &QPushButton::clicked,
                   [t = thread()] { qt::post(t, qt::EventAccepted, kAbortButton); });
}

RebuildWindow::~RebuildWindow() {
  ScopedLogicalThread on(thread());
  // Destroyed here while the window's logical thread is still current; as a plain member it would
  // go only after that scope had ended.
  worker_.reset();
}

bool RebuildWindow::onEvent(int event, int control) {
  switch (event) {
    case qt::EventOpenWindow:
      run([this] { worker_->opened(); });
      qt::setTimer(thread(), 1);
      abort->setFocus();
      return true;
    case qt::EventTimer:
      tick();
      return true;
    case qt::EventAccepted:
      if (control == kAbortButton) closeRequested();
      return true;
    case qt::EventCloseDown:
      if (!worker_->closed()) worker_->abort();
      finish();
      return true;
    default:
      return false;
  }
}

// Abort or a close request: the front end learns of the early stop.
bool RebuildWindow::closeRequested() {
  if (!worker_->closed()) worker_->abort();
  finish();
  return false;
}

void RebuildWindow::tick() {
  // A timer event still queued when the window finished must not step the worker again.
  if (finished_) return;
  run([this] { worker_->step(); });
  refresh();
  if (worker_->closed()) finish();
}

void RebuildWindow::refresh() {
  for (int i = 0; i < 4; ++i) lines_[i]->setText(QString::fromLatin1(worker_->progress(i).c_str()));
}

void RebuildWindow::finish() {
  if (finished_) return;
  // Set before closeDown, so a close event raised by closing returns at the check above.
  finished_ = true;
  qt::setTimer(thread(), 0);
  worker_->closeDown();
  closeDown();
}

void REBUILDIT() {
  if (int open = TmGetId("", "", RebuildWorker::kRegistryName)) {
    qt::post(open, qt::EventActivate);
    return;
  }
  auto* w = new RebuildWindow;
  w->open();
  // Posted, so the worker starts from the event handler and not inside this call.
  qt::post(w->thread(), qt::EventOpenWindow);
}

void registerRebuildWindow() {
  registerStarter(StartRebuild, [] {
    REBUILDIT();
    return 0;
  });
}

namespace {
[[maybe_unused]] const bool registered = (registerRebuildWindow(), true);
}  // namespace

}  // namespace vm

#include "lib/wordindex/ui/index_control_window.h"

#include <QLabel>
#include <QPushButton>

#include "lib/files/busy.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "lib/wordindex/index_control.h"
#include "lib/wordindex/index_database.h"
#include "lib/wordindex/ui/dlu_place.h"
#include "lib/wordindex/ui/index_progress_window.h"
#include "lib/wordindex/ui/ui_text.h"
#include "platform/core/logical_thread.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm::ui {
namespace {

constexpr int ForumsFile = 2, TextFile = 4;

std::string titleOf(int type) {
  const char* lead = type == 1   ? " Indexing of Forum database ["
                     : type == 2 ? " Indexing of Mail database ["
                     : type == 3 ? " Indexing of Newsgroup database ["
                                 : nullptr;
  return lead ? lead + clipped(Mem.Description) + "]" : std::string();
}

}  // namespace

IndexControlWindow::IndexControlWindow() : qt::ChildWindow("AutoIndex", NotToolsGroup) {
  setFont(qt::windowFont());
  build();
}

void IndexControlWindow::build() {
  sizeDlu(this, 200, 80);
  adviceLabel_ = new QLabel(this);
  placeDlu(adviceLabel_, 8, 8, 184, 12);
  partial_ = new QPushButton(QStringLiteral("Partial"), this);
  placeDlu(partial_, 8, 50, 42, 14);
  full_ = new QPushButton(QStringLiteral("Full"), this);
  placeDlu(full_, 54, 50, 42, 14);
  recount_ = new QPushButton(QStringLiteral("Recount"), this);
  placeDlu(recount_, 100, 50, 42, 14);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  placeDlu(cancel_, 150, 50, 42, 14);
  connect(partial_, &QPushButton::clicked, this, &IndexControlWindow::pressPartial);
  connect(full_, &QPushButton::clicked, this, &IndexControlWindow::pressFull);
  connect(recount_, &QPushButton::clicked, this, &IndexControlWindow::pressRecount);
  connect(cancel_, &QPushButton::clicked, this, &IndexControlWindow::pressCancel);
}

// Opening: the database's record, the title, the advice.
bool IndexControlWindow::start() {
  ScopedLogicalThread as(thread());
  OP_CLOSE(OpenShared, {ForumsFile, TextFile});
  open();
  if (!ReadCurrentForum()) {
    message("Unable to read forum data!|Indexing not possible now.", "Disk Error",
            Icon::Exclamation);
    finish();
    return false;
  }
  const std::string title = titleOf(Forums().rec().TYPE);
  if (!title.empty()) setWindowTitle(qs(title));
  uint32_t position = Forums().rec().LASTMSGID;
  uint32_t count = Forums().rec().RECSLASTTIME;
  KVIndexFixup(advice_, position, count);
  if (advice_ == AdviceNone) result_ = 1;
  showAdvice();
  partial_->setFocus();
  if (unattended()) {
    // A scheduled task: the advice runs without the user, hidden.
    hide();
    NextTask(BusyRaise);
    busyRaised_ = true;
    qt::setTimer(thread(), 1);
  }
  return true;
}

// The first tick of an unattended window: the advice runs (nothing when
// none is needed), then the window closes.
void IndexControlWindow::tick() {
  qt::setTimer(thread(), 0);
  if (advice_ != AdviceNone) run(advice_);
  qt::post(thread(), qt::EventCloseWindow);
}

void IndexControlWindow::showAdvice() {
  adviceLabel_->setText(qs(AdviceText(advice_)));
  partial_->setEnabled(advice_ == AdvicePartial || advice_ == AdviceCleanUp);
}

void IndexControlWindow::pressPartial() {
  if (advice_ == AdvicePartial || advice_ == AdviceCleanUp) run(advice_);
}

void IndexControlWindow::pressFull() { run(1); }

// Recount: the index state is found again from MasIdx and MsgText.
void IndexControlWindow::pressRecount() {
  ScopedLogicalThread as(thread());
  if (!ReadCurrentForum()) {
    message("Unable to read forum data!|Recount not possible now.", "Disk Error",
            Icon::Exclamation);
    finish();
    return;
  }
  Forums().rec().WORDLISTINDEXNEEDSUPDATE = 1;
  Mem.WordListIndexNeedsUpdate = 1;
  uint32_t position = Forums().rec().LASTMSGID;
  uint32_t count = Forums().rec().RECSLASTTIME;
  KVIndexFixup(advice_, position, count, true);
  showAdvice();
  message(AdviceText(advice_), "Recommended Action", Icon::Exclamation);
}

void IndexControlWindow::pressCancel() { qt::post(thread(), qt::EventCloseWindow); }

// The indexer in its progress window on this window's thread; it asks this
// window to close when it has ended. The index state goes back into the
// Forums record.
void IndexControlWindow::run(int mode) {
  if (running_) return;
  ScopedLogicalThread as(thread());
  running_ = true;
  if (!busyRaised_) NextTask(BusyRaise);
  busyRaised_ = true;
  hide();
  int32_t speed = 4;
  std::string unused;
  if (!Konfig(8, 28, speed, unused) || speed <= 0) speed = 4;
  const std::optional<int> result = IndexOnStoredState(mode, speed, IndexWithWindow);
  if (!result) {
    running_ = false;
    finish();
    return;
  }
  result_ = *result;
  running_ = false;
}

bool IndexControlWindow::onEvent(int event, int) {
  if (event == qt::EventTimer) {
    tick();
    return true;
  }
  if (event != qt::EventCloseWindow && event != qt::EventCloseDown) return false;
  if (running_) return true;  // the indexer's Break decides
  finish();
  return true;
}

// Closing: the main window re-evaluates the database, the busy count goes
// back, the files close.
void IndexControlWindow::finish() {
  if (closedDown()) return;
  if (Mem.DoTask == TaskMode::Interactive) qt::post(MainWindowThread, ev::ReevaluateDatabase);
  if (busyRaised_) NextTask(BusyLower);
  busyRaised_ = false;
  OP_CLOSE(CloseCounted, {ForumsFile, TextFile});
  closeDown();
}

void INDEX_CONTROL() {
  if (int open = TmGetId("", "", "AutoIndex")) {
    qt::post(open, qt::EventActivate);
    return;
  }
  auto* w = new IndexControlWindow;
  w->start();
}

void registerIndexControl() {
  registerStarter(StartWordIndex, [] {
    INDEX_CONTROL();
    return 0;
  });
}

}  // namespace vm::ui

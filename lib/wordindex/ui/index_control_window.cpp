#include "lib/wordindex/ui/index_control_window.h"

#include <QLabel>
#include <QPushButton>

#include "lib/files/busy.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/help_texts.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "lib/files/ui/display_settings.h"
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
// The stopwatch slot of the run; the task runner's report of a word
// indexing step (CleanUp action 4, step kind 4).
constexpr int kStopwatchSlot = 1, kCleanUpReport = 4, kStepKindWordIndex = 4;
// The help text shown as the window's instructions.
constexpr int kInstructionsText = 15;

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
  sizeDlu(this, 200, 96);
  instructions_ = new QLabel(qs(GetMenuText(kInstructionsText)), this);
  instructions_->setWordWrap(true);
  instructions_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  instructions_->setAutoFillBackground(true);
  applyReadOnlyColour(instructions_);
  placeDlu(instructions_, 8, 8, 184, 40);
  adviceLabel_ = new QLabel(this);
  adviceLabel_->setAutoFillBackground(true);
  applyReadOnlyColour(adviceLabel_);
  applyFont(adviceLabel_, kEntryFont);
  placeDlu(adviceLabel_, 8, 52, 184, 12);
  partial_ = new QPushButton(QStringLiteral("Partial"), this);
  placeDlu(partial_, 8, 72, 42, 14);
  full_ = new QPushButton(QStringLiteral("Full"), this);
  placeDlu(full_, 54, 72, 42, 14);
  recount_ = new QPushButton(QStringLiteral("Recount"), this);
  placeDlu(recount_, 100, 72, 42, 14);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  placeDlu(cancel_, 150, 72, 42, 14);
  fitInstructions();
  connect(partial_, &QPushButton::clicked, this, &IndexControlWindow::pressPartial);
  connect(full_, &QPushButton::clicked, this, &IndexControlWindow::pressFull);
  connect(recount_, &QPushButton::clicked, this, &IndexControlWindow::pressRecount);
  connect(cancel_, &QPushButton::clicked, this, &IndexControlWindow::pressCancel);
}

// The instructions box takes as many lines as the help text needs at its
// width; the advice and the buttons below it, and the window, grow down by
// as much.
void IndexControlWindow::fitInstructions() {
  const int more = instructions_->heightForWidth(instructions_->width()) - instructions_->height();
  if (more <= 0) return;
  instructions_->resize(instructions_->width(), instructions_->height() + more);
  for (QWidget* below : {static_cast<QWidget*>(adviceLabel_), static_cast<QWidget*>(partial_),
                         static_cast<QWidget*>(full_), static_cast<QWidget*>(recount_),
                         static_cast<QWidget*>(cancel_)})
    below->move(below->x(), below->y() + more);
  resize(width(), height() + more);
}

// Opening: the database's record, the title, the advice.
bool IndexControlWindow::start() {
  ScopedLogicalThread as(thread());
  OP_CLOSE(OpenShared, {ForumsFile, TextFile});
  open();
  if (!ReadCurrentForum()) {
    // Unattended no box: the step is reported with result 2.
    if (!unattended())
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
  qt::setTimer(thread(), 0);
  if (Mem.DoTask == TaskMode::Unattended) {
    // A scheduled task: the advice runs without the user, hidden.
    hide();
    raiseBusy();
    step_ = StepRun;
    qt::setTimer(thread(), 1);
  }
  return true;
}

// A tick: step 1 runs the advice (nothing when none is needed, unattended),
// step 3 closes the window.
void IndexControlWindow::tick() {
  if (step_ == StepRun) {
    if (unattended() && advice_ == AdviceNone) {
      result_ = 1;
      elapsed_ = 0;
      elapsedSet_ = true;
      step_ = StepClose;
      return;
    }
    qt::setTimer(thread(), 0);
    step_ = StepRunning;
    run(advice_);
  } else if (step_ == StepClose) {
    qt::setTimer(thread(), 0);
    step_ = StepNone;
    qt::post(thread(), qt::EventCloseWindow);
  }
}

// The busy count is raised once per window and lowered once at its close.
void IndexControlWindow::raiseBusy() {
  if (busyRaised_) return;
  NextTask(BusyRaise);
  busyRaised_ = true;
}

void IndexControlWindow::showAdvice() {
  adviceLabel_->setText(qs(AdviceText(advice_)));
  partial_->setEnabled(advice_ == AdvicePartial || advice_ == AdviceCleanUp);
}

void IndexControlWindow::pressPartial() {
  if (advice_ == AdvicePartial || advice_ == AdviceCleanUp) run(advice_);
}

void IndexControlWindow::pressFull() { run(AdviceFull); }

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
  raiseBusy();
  hide();
  StartStop(1, kStopwatchSlot);
  int32_t speed = 4;
  std::string unused;
  if (!Konfig(8, 28, speed, unused) || speed <= 0) speed = 4;
  const std::optional<int> result = IndexOnStoredState(mode, speed, IndexWithWindow);
  if (!elapsedSet_) {
    elapsed_ = StartStop(2, kStopwatchSlot);
    elapsedSet_ = true;
  }
  running_ = false;
  if (!result) {
    finish();
    return;
  }
  result_ = *result;
  // The indexer has asked this window to close; should its request be
  // lost, the next tick closes it.
  step_ = StepClose;
  qt::setTimer(thread(), 1);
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
  qt::setTimer(thread(), 0);
  if (Mem.DoTask == TaskMode::Unattended)
    CleanUp(kCleanUpReport, elapsed_, result_, kStepKindWordIndex, Mem.ForumNumber);
  else if (Mem.DoTask == TaskMode::Interactive)
    qt::post(MainWindowThread, ev::ReevaluateDatabase);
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

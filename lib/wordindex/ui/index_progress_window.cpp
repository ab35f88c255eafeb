#include "lib/wordindex/ui/index_progress_window.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "lib/files/globals.h"
#include "lib/wordindex/index_run.h"
#include "lib/wordindex/ui/dlu_place.h"
#include "lib/wordindex/ui/ui_text.h"
#include "platform/core/logical_thread.h"
#include "platform/core/status_line.h"
#include "platform/core/text.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"

namespace vm::ui {

// The window over a run that has been opened; its ticks start at once.
IndexProgressDialog::IndexProgressDialog(IndexRun& run, int callerThread, QWidget* parent)
    : QDialog(parent), run_(run), caller_(callerThread) {
  setFont(qt::windowFont());
  setWindowTitle(qs(titleText()));
  build();
  refresh();
  ticker_ = qt::startThread([this](int event, int) { onEvent(event); });
  qt::setTimer(ticker_, 1);
}

// The tick thread ends with the window.
IndexProgressDialog::~IndexProgressDialog() { qt::endThread(ticker_); }

// The window title from the current database's description.
std::string IndexProgressDialog::titleText() {
  const std::string lead = Mem.DoTask != TaskMode::Interactive ? " Scheduled VAV Word Indexing ["
                                                               : " VAV Word Indexing [";
  return lead + clipped(Mem.Description) + "]";
}

// The controls, in dialogue units.
void IndexProgressDialog::build() {
  sizeDlu(this, 220, 92);
  caption_ = new QLabel(this);
  placeDlu(caption_, 8, 6, 204, 10);
  done_ = new QLabel(this);
  placeDlu(done_, 8, 20, 60, 10);
  outOf_ = new QLabel(QStringLiteral("Out of "), this);
  placeDlu(outOf_, 72, 20, 30, 10);
  total_ = new QLabel(this);
  placeDlu(total_, 104, 20, 60, 10);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 100);
  placeDlu(bar_, 8, 34, 204, 12);
  status_ = new QLabel(this);
  placeDlu(status_, 8, 52, 204, 10);
  break_ = new QPushButton(QStringLiteral("Break"), this);
  placeDlu(break_, 85, 70, 50, 14);
  connect(break_, &QPushButton::clicked, this, &IndexProgressDialog::pressBreak);
}

// Shows what the run holds now.
void IndexProgressDialog::refresh() {
  caption_->setText(qs(run_.caption()));
  caption_->setVisible(!run_.caption().empty());
  done_->setText(QString::number(run_.done()));
  total_->setText(QString::number(run_.total()));
  const int64_t total = run_.total();
  bar_->setValue(total > 0 ? static_cast<int>(std::min<int64_t>(100, run_.done() * 100 / total))
                           : 0);
  status_->setText(qs(run_.status()));
  break_->setEnabled(run_.breakEnabled());
}

// An event of the tick thread.
void IndexProgressDialog::onEvent(int event) {
  if (event == qt::EventTimer) tick();
}

// Break: the run decides whether it can stop now.
void IndexProgressDialog::pressBreak() {
  ScopedLogicalThread as(caller_);
  run_.pressBreak();
}

// The run's next step; when it has ended, the end of the run (with the busy
// cursor while the count key is rebuilt) and the window closes.
void IndexProgressDialog::tick() {
  // A box shown inside a step runs a nested loop in which the tick thread
  // goes on ticking: those ticks are dropped, the step is not re-entered.
  if (!isVisible() || inTick_) return;
  inTick_ = true;
  ScopedLogicalThread as(caller_);
  const bool goesOn = run_.tick();
  refresh();
  // Drawn now: the next tick (or the end of the run) keeps the event loop
  // busy, and a window left to the loop's next paint shows nothing meanwhile.
  repaint();
  if (goesOn) {
    inTick_ = false;
    return;
  }
  qt::setTimer(ticker_, 0);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const int result = run_.finish();
  QApplication::restoreOverrideCursor();
  done(result);
}

// The run in its window; the caller is told to close when it has ended.
int IndexWithWindow(int mode, int32_t speed, uint32_t& position, int32_t databaseId,
                    int databaseType, int32_t& needsUpdate, uint32_t& indexedCount) {
  IndexState state{position, indexedCount, needsUpdate};
  IndexRun run(mode, speed, state, databaseType);
  const int caller = currentLogicalThread();
  int result = 2;
  if (run.open()) {
    IndexProgressDialog dialog(run, caller);
    // A close request to the caller presses Break; the window itself only
    // closes when the run has ended.
    qt::ModalScope modal([&dialog] { dialog.pressBreak(); });
    result = dialog.exec();
    // The window closes with the run: the status line keeps its figures.
    showStatusText(std::string(trim(IndexProgressDialog::titleText())) + ": " +
                   std::to_string(run.done()) + " out of " + std::to_string(run.total()) +
                   " messages indexed" + (result == 1 ? "" : ", with errors"));
  }
  position = state.position;
  indexedCount = state.indexedCount;
  needsUpdate = state.needsUpdate;
  qt::post(caller, qt::EventCloseWindow);
  return result;
}

}  // namespace vm::ui

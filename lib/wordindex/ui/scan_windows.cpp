#include "lib/wordindex/ui/scan_windows.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "lib/wordindex/phrase_check.h"
#include "lib/wordindex/ui/dlu_place.h"
#include "lib/wordindex/word_finder.h"
#include "platform/core/logical_thread.h"
#include "platform/qt/child_window.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"

namespace vm::ui {
namespace {

// The tick thread of a window: its timer events call tick().
template <class Dialog>
int startTicker(Dialog* dialog) {
  const int ticker = qt::startThread([dialog](int event, int) {
    if (event == qt::EventTimer) dialog->tick();
  });
  qt::setTimer(ticker, 1);
  return ticker;
}

}  // namespace

// ---- " Finding a Keyword" ---------------------------------------------------

WordScanDialog::WordScanDialog(WordListScan& scan, int callerThread, QWidget* parent)
    : QDialog(parent), scan_(scan), caller_(callerThread) {
  setFont(qt::windowFont());
  setWindowTitle(QStringLiteral(" Finding a Keyword"));
  sizeDlu(this, 160, 62);
  auto* wait = new QLabel(QStringLiteral("Just a moment ..."), this);
  placeDlu(wait, 8, 6, 144, 10);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 100);
  bar_->setValue(0);
  placeDlu(bar_, 8, 20, 144, 12);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  placeDlu(cancel_, 55, 40, 50, 14);
  connect(cancel_, &QPushButton::clicked, this, &WordScanDialog::reject);
  ticker_ = startTicker(this);
}

WordScanDialog::~WordScanDialog() { qt::endThread(ticker_); }

// One block; when a read came back short the file is done and the window
// closes.
void WordScanDialog::tick() {
  // A box shown inside a step runs a nested loop in which the ticks go on:
  // those are dropped.
  if (!isVisible() || inTick_) return;
  inTick_ = true;
  ScopedLogicalThread as(caller_);
  ++ticks_;
  const bool more = scan_.tick();
  bar_->setValue(std::clamp(scan_.percent(), 0, 100));
  inTick_ = false;
  if (more) return;
  qt::setTimer(ticker_, 0);
  done(1);
}

// Cancel (also Escape, the close button, a close request to the caller).
void WordScanDialog::reject() {
  qt::setTimer(ticker_, 0);
  done(0);
}

bool ScanInWindow(WordListScan& scan) {
  WordScanDialog dialog(scan, currentLogicalThread(), QApplication::activeModalWidget());
  return qt::execModal(dialog) == 1;
}

// ---- "Phrase Search" --------------------------------------------------------

PhraseCheckDialog::PhraseCheckDialog(PhraseCheck& check, int callerThread, QWidget* parent)
    : QDialog(parent), check_(check), caller_(callerThread) {
  setFont(qt::windowFont());
  setWindowTitle(QStringLiteral("Phrase Search"));
  sizeDlu(this, 150, 60);
  // SEARCH2.ICO, SEARCH3.ICO and SEARCH4.ICO, in the same place.
  const QStyle::StandardPixmap pictures[3] = {QStyle::SP_FileDialogStart, QStyle::SP_FileDialogEnd,
                                              QStyle::SP_FileDialogContentsView};
  const QSize icon = qt::dluToPixels(QSize(20, 20), font());
  for (int i = 0; i < 3; ++i) {
    images_[i] = new QLabel(this);
    images_[i]->setPixmap(style()->standardIcon(pictures[i]).pixmap(icon));
    placeDlu(images_[i], 8, 8, 24, 24);
  }
  auto* matching = new QLabel(QStringLiteral("Phrase matching..."), this);
  placeDlu(matching, 40, 8, 100, 10);
  auto* wait = new QLabel(QStringLiteral("Please wait"), this);
  placeDlu(wait, 40, 20, 100, 10);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  placeDlu(cancel_, 50, 40, 50, 14);
  connect(cancel_, &QPushButton::clicked, this, &PhraseCheckDialog::reject);
  showImage();
  ticker_ = startTicker(this);
}

PhraseCheckDialog::~PhraseCheckDialog() { qt::endThread(ticker_); }

int PhraseCheckDialog::image() const { return check_.image(); }

void PhraseCheckDialog::showImage() {
  for (int i = 0; i < 3; ++i) images_[i]->setVisible(check_.image() == i + 1);
}

// Up to five candidates; the window closes when none is left.
void PhraseCheckDialog::tick() {
  if (!isVisible() || inTick_) return;
  inTick_ = true;
  ScopedLogicalThread as(caller_);
  const bool more = check_.tick();
  showImage();
  inTick_ = false;
  if (more) return;
  qt::setTimer(ticker_, 0);
  done(1);
}

// Cancel: the untested candidates stay.
void PhraseCheckDialog::reject() {
  qt::setTimer(ticker_, 0);
  if (check_.running()) {
    ScopedLogicalThread as(caller_);
    check_.cancel();
  }
  done(0);
}

void CheckInWindow(PhraseCheck& check) {
  if (!check.running()) return;
  PhraseCheckDialog dialog(check, currentLogicalThread(), QApplication::activeModalWidget());
  qt::execModal(dialog);
}

void registerScanWindows() {
  setWordScanWindow(ScanInWindow);
  setPhraseCheckWindow(CheckInWindow);
}

}  // namespace vm::ui

/*
 * Draws the purge and count window and carries calls both ways between Qt and the frame it owns. A
 * click on Start or Abort is posted to the window's thread, comes back through onEvent and only
 * then reaches the frame; timer and close events take the same way. The frame answers through the
 * UpkeepView methods, which change the widgets or post further events. The frame can close the
 * window from inside its own close(), so the closing paths consult closedDown().
 */
#include "app/upkeep/upkeep_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "lib/files/ui/display_settings.h"
#include "lib/files/ui/window_place.h"
#include "platform/core/logical_thread.h"
#include "platform/core/status_line.h"
#include "platform/core/text.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/events.h"
#include "platform/qt/help_window.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm::upkeep {
namespace {

constexpr const char* kHelpTopic = "~Purging_Deleted_Messages";
// The progress bar: 221 x 7 dialogue units.
constexpr int kBarWidth = 221, kBarHeight = 7;

// The window as placed on the screen: its MDI frame when it has one.
QWidget* frameOf(QWidget* window) {
  // A window inside an MDI area is a child of its QMdiSubWindow, and minimising and staying on top
  // belong to that outer widget.
  QWidget* parent = window->parentWidget();
  return parent && parent->inherits("QMdiSubWindow") ? parent : window;
}

}  // namespace

UpkeepWindow::UpkeepWindow(const char* registryName, int positionSlot, FrameFactory factory)
    : ChildWindow(registryName, NotToolsGroup), positionSlot_(positionSlot) {
  setFont(qt::windowFont());
  setWindowTitle(" Message Purging");
  auto* layout = new QVBoxLayout(this);
  titleLine_ = new QLabel(this);
  layout->addWidget(titleLine_);
  auto* grid = new QGridLayout;
  for (int i = 0; i < 3; ++i) {
    labels_[i] = new QLabel(this);
    values_[i] = new QLabel(this);
    values_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    values_[i]->setAutoFillBackground(true);
    applyReadOnlyColour(values_[i]);
    applyFont(values_[i], kEntryFont);
    grid->addWidget(labels_[i], i, 0);
    grid->addWidget(values_[i], i, 1);
  }
  layout->addLayout(grid);
  // The bar's size follows from the window's font, so setFont has to come before this.
  const qt::BaseUnits u = qt::baseUnits(font());
  bar_ = new QProgressBar(this);
  bar_->setTextVisible(false);
  bar_->setFixedSize(qt::dluToPixelsX(kBarWidth, u), qt::dluToPixelsY(kBarHeight, u));
  bar_->hide();
  layout->addWidget(bar_);
  auto* bottom = new QHBoxLayout;
  status_ = new QLabel(this);
  status_->setFrameShape(QFrame::Panel);
  status_->setFrameShadow(QFrame::Sunken);
  bottom->addWidget(status_, 1);
  start_ = new QPushButton("S&tart", this);
  abort_ = new QPushButton("Abort", this);
  abort_->setToolTip("End this session");
  abort_->hide();
  bottom->addWidget(start_);
  bottom->addWidget(abort_);
  layout->addLayout(bottom);
  connect(start_, &QPushButton::clicked, this,
          [this] { qt::post(thread(), qt::EventAccepted, StartControl); });
  connect(abort_, &QPushButton::clicked, this,
          [this] { qt::post(thread(), qt::EventAccepted, AbortControl); });
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this,
          [] { HelpWindow::showTopic(QString::fromLatin1(kHelpTopic)); });
  // The frame is made last, when every widget that its view calls touch exists, and under this
  // window's logical thread.
  ScopedLogicalThread on(thread());
  frame_ = factory(*this);
}

UpkeepWindow::~UpkeepWindow() = default;

bool UpkeepWindow::openWindow() {
  ScopedLogicalThread on(thread());
  if (!frame_->open()) {
    closeDown();  // ends the thread; the window was never shown
    deleteLater();
    return false;
  }
  open();
  // From here on keepPlace() and closeWindow() treat the window as one that was shown; a run that
  // ends inside frame_->open() leaves the flag false and is cleaned up above.
  opened_ = true;
  restorePlace(this, PlaceTable::First, positionSlot_);
  frame_->opened(thread());
  start_->setFocus();
  return true;
}

bool UpkeepWindow::onEvent(int event, int control) {
  switch (event) {
    case qt::EventTimer:
      frame_->tick();
      return true;
    case qt::EventAccepted:
      if (control == StartControl)
        frame_->start();
      else if (control == AbortControl)
        frame_->abort();
      return true;
    case qt::EventCloseDown:
      frame_->close();
      // frame_->close() may already have come through closeWindow(), and the thread is closed down
      // only once.
      if (!closedDown()) closeDown();
      return true;
    default:
      return false;
  }
}

bool UpkeepWindow::closeRequested() {
  frame_->close();
  // False when frame_->close() has already closed the window's thread on its way.
  return !closedDown();
}

void UpkeepWindow::setTitle(const std::string& title) {
  setWindowTitle(QString::fromStdString(title));
}

void UpkeepWindow::setTexts(const WindowTexts& t) {
  titleLine_->setText(QString::fromStdString(t.titleLine));
  for (int i = 0; i < 3; ++i) {
    labels_[i]->setText(QString::fromStdString(t.labels[i]));
    values_[i]->setToolTip(QString::fromStdString(t.valueTips[i]));
  }
  start_->setToolTip(QString::fromStdString(t.startTip));
}

void UpkeepWindow::showStatus(const std::string& text) {
  status_->setText(QString::fromStdString(text));
}

void UpkeepWindow::showCounters(int32_t inDatabase, int32_t deleted, int32_t remaining) {
  const int32_t v[3] = {inDatabase, deleted, remaining};
  for (int i = 0; i < 3; ++i) values_[i]->setText(QString::number(v[i]));
}

void UpkeepWindow::newProgressBar(int16_t high) {
  // One bar serves all steps: a new step resets range and value instead of making a widget.
  bar_->setRange(0, high);
  bar_->setValue(0);
  bar_->show();
}

void UpkeepWindow::showProgress(int16_t value) { bar_->setValue(value); }

void UpkeepWindow::removeProgressBar() { bar_->hide(); }

void UpkeepWindow::setTimer(int hundredths) { qt::setTimer(thread(), hundredths); }

void UpkeepWindow::disableStart() { start_->setEnabled(false); }

void UpkeepWindow::showRunning() {
  start_->hide();
  abort_->show();
  abort_->setFocus();
}

void UpkeepWindow::enableAbort(bool enabled) { abort_->setEnabled(enabled); }

void UpkeepWindow::floatOnTop() { frameOf(this)->setWindowFlag(Qt::WindowStaysOnTopHint, true); }

void UpkeepWindow::postSelf(int event) { qt::post(thread(), event); }

void UpkeepWindow::postMain(int event) { qt::post(MainWindowThread, event); }

void UpkeepWindow::postNamed(const std::string& registryName, int event) {
  // A result of 0 means there is no thread to post to, and the event is dropped.
  if (int t = TmGetId("", "", registryName)) qt::post(t, event);
}

void UpkeepWindow::keepPlace() {
  if (opened_ && !frameOf(this)->isMinimized())
    vm::keepPlace(this, PlaceTable::First, positionSlot_);
}

// The window closes as soon as its run has ended: what the run did stays
// on the program's status line, the window's title line and its figures.
std::string UpkeepWindow::endFigures() const {
  std::string text = titleLine_->text().trimmed().toStdString();
  for (int i = 0; i < 3; ++i) {
    // A label without text marks an unused line. With the title "Purge" and the first two labels
    // "In database:" and "Deleted" at 120 and 5, the text is "Purge - In database: 120, Deleted:
    // 5"; the colon is added only where the label lacks one.
    if (labels_[i]->text().isEmpty()) continue;
    const std::string label = labels_[i]->text().trimmed().toStdString();
    text += (i == 0 ? " - " : ", ") + label + (label.ends_with(':') ? " " : ": ") +
            values_[i]->text().trimmed().toStdString();
  }
  return text;
}

void UpkeepWindow::closeWindow() {
  // No further tick may reach a frame whose run is over.
  qt::setTimer(thread(), 0);
  // The figures are taken before closeDown(), and only for a run whose chain reached its end; an
  // aborted or failed one leaves the status line alone.
  if (opened_ && frame_->run().Completed == 1) showStatusText(fromUtf8(endFigures()));
  if (opened_) {
    if (!closedDown()) closeDown();
  }
}

}  // namespace vm::upkeep

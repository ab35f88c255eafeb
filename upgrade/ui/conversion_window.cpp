/*
 * Shows the explanation of a Conversion, runs it when Start is clicked and displays its progress.
 * The conversion runs inside the click handler on the GUI thread and reports back through
 * onChange, which leads to refresh(). The window signals its end with ended(), which closes the
 * frame and lets the event loop in upgradeMain() return.
 */
#include "upgrade/ui/conversion_window.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "upgrade/file_table.h"

namespace vm::upg {
namespace {

// Each byte becomes one character, and the explicit length keeps any zero bytes in the text.
QString fromText(const std::string& s) { return QString::fromLatin1(s.data(), int(s.size())); }

}  // namespace

ConversionWindow::ConversionWindow(Conversion& conversion, QWidget* parent)
    : QWidget(parent), conversion_(conversion) {
  setObjectName(QStringLiteral("FILECONV$BASEWINDOW"));
  setWindowTitle(QStringLiteral("Upgrading installation"));
  text_ = new QPlainTextEdit(this);
  text_->setReadOnly(true);
  status_ = new QLabel(this);
  detail_ = new QLabel(this);
  start_ = new QPushButton(QStringLiteral("S&tart"), this);
  close_ = new QPushButton(QStringLiteral("&Close"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(start_);
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(status_);
  layout->addWidget(detail_);
  layout->addLayout(buttons);

  text_->setPlainText(fromText(conversion_.explanation()).replace(QStringLiteral("\r\n"), "\n"));
  status_->clear();
  start_->setEnabled(conversion_.startOffered());
  (conversion_.startOffered() ? start_ : close_)->setFocus();
  // The callback holds `this` and the window holds a reference to the conversion, so neither may
  // be used after the other is gone.
  conversion_.onChange = [this] { refresh(); };
  connect(start_, &QPushButton::clicked, this, &ConversionWindow::startConversion);
  connect(close_, &QPushButton::clicked, this, &ConversionWindow::ended);
}

QString ConversionWindow::explanationText() const { return text_->toPlainText(); }
QString ConversionWindow::statusText() const { return status_->text(); }
QString ConversionWindow::detailText() const { return detail_->text(); }

void ConversionWindow::refresh() {
  status_->setText(fromText(conversion_.status()));
  detail_->setText(fromText(conversion_.detail()));
  // The event loop stands still while the steps run, so a scheduled update would show only
  // afterwards; repaint() draws at once.
  status_->repaint();
  detail_->repaint();
}

void ConversionWindow::startConversion() {
  // Both buttons are locked during the run. Start stays disabled afterwards, so a window runs its
  // conversion at most once; Close returns only on success, as a failed run ends the window
  // itself.
  start_->setEnabled(false);
  close_->setEnabled(false);
  bool done = conversion_.runSteps();
  if (!done) {
    emit ended();
    return;
  }
  close_->setEnabled(true);
  close_->setFocus();
}

UpgradeFrame::UpgradeFrame(Conversion& conversion) {
  setObjectName(QStringLiteral("MAINMENY$APPFRAME"));
  setWindowTitle(QStringLiteral(" Vellumar Version Upgrade Utility"));
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  exit_ = file->addAction(QStringLiteral("E&xit"));
  exit_->setEnabled(false);
  connect(exit_, &QAction::triggered, this, &QWidget::close);
  window_ = new ConversionWindow(conversion, this);
  setCentralWidget(window_);
  // Closing the frame, the last window, ends QApplication::exec() under Qt's default setting.
  connect(window_, &ConversionWindow::ended, this, &QWidget::close);
  resize(640, 420);
}

// Needs an existing QApplication. The conversion is declared before the frame, so it is destroyed
// after the window that refers to it.
int upgradeMain() {
  Conversion conversion;
  if (!conversion.checkVersion()) return 1;
  UpgradeFrame frame(conversion);
  frame.show();
  int rc = QApplication::exec();
  closeAllFiles();
  return rc;
}

}  // namespace vm::upg

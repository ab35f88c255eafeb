#pragma once
// The utility's windows: the frame " Vellumar Version Upgrade Utility" with
// its File menu, and inside it the conversion window "Upgrading
// installation" with the explanation, the status and detail lines and the
// buttons Start and Close. The steps themselves are Conversion's.
#include <QMainWindow>
#include <QWidget>

#include "upgrade/conversion.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QAction;

namespace vm::upg {

class ConversionWindow : public QWidget {
  Q_OBJECT
 public:
  explicit ConversionWindow(Conversion& conversion, QWidget* parent = nullptr);

  QPushButton* startButton() const { return start_; }
  QPushButton* closeButton() const { return close_; }
  QString explanationText() const;
  QString statusText() const;
  QString detailText() const;

 signals:
  // The conversion window is done: closed, or its conversion ended.
  void ended();

 private:
  void startConversion();
  void refresh();

  Conversion& conversion_;
  QPlainTextEdit* text_;
  QLabel* status_;
  QLabel* detail_;
  QPushButton* start_;
  QPushButton* close_;
};

class UpgradeFrame : public QMainWindow {
  Q_OBJECT
 public:
  explicit UpgradeFrame(Conversion& conversion);
  ConversionWindow* conversionWindow() const { return window_; }
  QAction* exitAction() const { return exit_; }

 private:
  ConversionWindow* window_;
  QAction* exit_;
};

// The program: checks the version and, when something may be done, shows
// the frame and runs until it closes. The result is the exit code.
int upgradeMain();

}  // namespace vm::upg

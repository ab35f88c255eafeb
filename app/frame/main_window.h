#pragma once
// MAINMENY's window: a frame with its children inside an MDI area, the
// menus and toolbar built from menu_items, a status bar with the message,
// date and time zones. It shows what MainFrame says and turns every menu
// choice, button press and close into an event for thread 1.
#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <memory>

#include "app/frame/main_frame.h"
#include "platform/qt/resources.h"

class QAction;
class QMdiArea;
class QMenu;
class QToolBar;

namespace vm {

class MainWindow : public QMainWindow, public FrameView {
  Q_OBJECT
 public:
  MainWindow();
  ~MainWindow() override;

  MainFrame& frame() { return frame_; }
  QMdiArea* mdiArea() const { return mdi_; }
  QAction* action(int use) const { return actions_.value(use, nullptr); }
  QString dateZone() const { return date_->text(); }
  QString timeZone() const { return time_->text(); }
  // Binds thread 1 to the frame and opens it (after InitProgram).
  void start();

  // FrameView
  void showTitle(const std::string& title) override;
  void refresh() override;
  void showClock() override;
  int activeChildThread() const override;
  void openHelp(const std::string& topic) override;
  void printSetup() override;
  void clipboard(int use) override;
  bool minimized() const override;
  WindowRect geometry() const override;
  void applyGeometry(const WindowRect& r) override;
  void setToolTips(bool on) override;
  void stopTimer() override {}
  void closeWindow() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildMenus();
  void buildToolBar();
  void buildStatusBar();
  void fillWindowMenu();
  QAction* makeAction(int use, const QString& text);

  MainFrame frame_;
  QMdiArea* mdi_ = nullptr;
  QMenu* windowMenu_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QMap<int, QAction*> actions_;
  QLabel* date_ = nullptr;
  QLabel* time_ = nullptr;
  bool closing_ = false;
  bool tips_ = true;
};

}  // namespace vm

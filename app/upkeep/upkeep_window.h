#pragma once
// The window of the purge and count tools: a title line, three labelled
// values, a status line, Start and Abort at one place and a progress bar
// made per step. It shows what its frame says and forwards what the user
// does; the frame (app/upkeep/upkeep_frame.h) holds the run.
//
// Events of its thread: 523 the timer (one step), Accepted on Start and
// Abort, 546 bring to front, 513/514 close (the frame's close sequence).
#include <QWidget>
#include <functional>
#include <memory>

#include "app/upkeep/upkeep_frame.h"
#include "platform/qt/child_window.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace vm::upkeep {

class UpkeepWindow : public qt::ChildWindow, public UpkeepView {
 public:
  // Control numbers of Start and Abort as the Accepted events carry them.
  static constexpr int StartControl = 1, AbortControl = 2;

  using FrameFactory = std::function<std::unique_ptr<UpkeepFrame>(UpkeepView&)>;
  UpkeepWindow(const char* registryName, int positionSlot, FrameFactory factory);
  ~UpkeepWindow() override;

  // Runs the opening sequence and shows the window; false when it ended at
  // once (the window is then gone).
  bool openWindow();

  UpkeepFrame& frame() { return *frame_; }
  QLabel* titleLine() const { return titleLine_; }
  QLabel* label(int i) const { return labels_[i]; }
  QLabel* value(int i) const { return values_[i]; }
  QLabel* statusLine() const { return status_; }
  QPushButton* startButton() const { return start_; }
  QPushButton* abortButton() const { return abort_; }
  QProgressBar* progressBar() const { return bar_; }
  // The title line and the figures as they stand, for the status line.
  std::string endFigures() const;

  // UpkeepView.
  void setTitle(const std::string& title) override;
  void setTexts(const WindowTexts& texts) override;
  void showStatus(const std::string& text) override;
  void showCounters(int32_t inDatabase, int32_t deleted, int32_t remaining) override;
  void newProgressBar(int16_t high) override;
  void showProgress(int16_t value) override;
  void removeProgressBar() override;
  void setTimer(int hundredths) override;
  void disableStart() override;
  void showRunning() override;
  void enableAbort(bool enabled) override;
  void floatOnTop() override;
  void postSelf(int event) override;
  void postMain(int event) override;
  void postNamed(const std::string& registryName, int event) override;
  void keepPlace() override;
  void closeWindow() override;

 protected:
  bool onEvent(int event, int control) override;
  bool closeRequested() override;

 private:
  int positionSlot_;
  std::unique_ptr<UpkeepFrame> frame_;
  QLabel* titleLine_ = nullptr;
  QLabel* labels_[3] = {};
  QLabel* values_[3] = {};
  QLabel* status_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* abort_ = nullptr;
  QProgressBar* bar_ = nullptr;
  bool opened_ = false;
  bool closing_ = false;
};

}  // namespace vm::upkeep

#pragma once
// REBUILDIT's window: the rebuild worker stepped by the window's timer, its
// progress lines shown, Abort forwarded.
#include <functional>
#include <memory>

#include "lib/files/rebuild_run.h"
#include "platform/core/export.h"
#include "platform/qt/child_window.h"

class QLabel;
class QPushButton;

namespace vm {

class VM_API RebuildWindow : public qt::ChildWindow {
 public:
  RebuildWindow();
  ~RebuildWindow() override;
  const RebuildWorker& worker() const { return *worker_; }
  QPushButton* abort = nullptr;

  // The beep that goes with each of the worker's warnings (the boxes titled
  // "Warning!"); tests install their own, empty restores the system's.
  static void setBeeper(std::function<void()> beeper);

 protected:
  bool onEvent(int event, int control) override;
  bool closeRequested() override;

 private:
  void tick();
  void run(const std::function<void()>& work);
  void refresh();
  void finish();

  std::unique_ptr<RebuildWorker> worker_;
  QLabel* lines_[4] = {};
  bool finished_ = false;
};

// REBUILDIT: started through the procedure starter (code 215).
VM_API void REBUILDIT();
VM_API void registerRebuildWindow();

}  // namespace vm

#pragma once
// INDEX_CONTROL, the word-index control window: shows what the current
// database's word index needs (KVIndexFixup) and starts the indexer in its
// progress window. Registered as "AutoIndex" in "NotToolsGroup"; when it
// closes after an interactive run it posts 1298 to the main window, which
// re-evaluates the active database. Unattended (a scheduled task) it runs
// the advice hidden, closes and reports its result and seconds to the task
// runner (CleanUp action 4, step kind 4).
//
// Steps of its timer: 1 run the advice (unattended; with nothing to do the
// result is 1 in 0 seconds), 2 the indexer runs (modal on this thread and
// asks the window to close when it ends), 3 close at the next tick.
#include <cstdint>

#include "platform/core/export.h"
#include "platform/qt/child_window.h"

class QLabel;
class QPushButton;

namespace vm::ui {

class IndexControlWindow : public qt::ChildWindow {
  Q_OBJECT
 public:
  IndexControlWindow();

  // Opens the window over the current database; false (the window closed)
  // when its Forums record cannot be read.
  bool start();

  int advice() const { return advice_; }
  int elapsed() const { return elapsed_; }
  int result() const { return result_; }
  QLabel* instructionsLabel() const { return instructions_; }
  QLabel* adviceLabel() const { return adviceLabel_; }
  QPushButton* partialButton() const { return partial_; }
  QPushButton* fullButton() const { return full_; }
  QPushButton* recountButton() const { return recount_; }
  QPushButton* cancelButton() const { return cancel_; }

 public slots:
  void pressPartial();
  void pressFull();
  void pressRecount();
  void pressCancel();

 protected:
  bool onEvent(int event, int control) override;

 private:
  void build();
  void fitInstructions();
  void showAdvice();
  void tick();
  void run(int mode);
  void raiseBusy();
  void finish();

  // What the next tick does.
  enum Step : uint8_t { StepNone = 0, StepRun = 1, StepRunning = 2, StepClose = 3 };

  uint8_t advice_ = 99;
  uint8_t step_ = StepNone;
  int result_ = 2;
  int32_t elapsed_ = 0;  // seconds of the run
  bool elapsedSet_ = false;
  bool busyRaised_ = false;
  bool running_ = false;
  QLabel* instructions_ = nullptr;
  QLabel* adviceLabel_ = nullptr;
  QPushButton* partial_ = nullptr;
  QPushButton* full_ = nullptr;
  QPushButton* recount_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// INDEX_CONTROL as the procedure starter runs it (code 218): the window on
// a logical thread of its own; an open one is brought to the front.
void INDEX_CONTROL();
// Plugs INDEX_CONTROL into the procedure starter under code 218.
VM_API void registerIndexControl();

}  // namespace vm::ui

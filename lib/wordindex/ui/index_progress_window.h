#pragma once
// The word indexer's progress window: a modal dialog on the caller's logical
// thread that steps an IndexRun on timer ticks and shows its counts, its
// progress and its status line, with a Break button.
//
// The ticks come from a logical thread of the window's own (timer 1: the
// next turn of the loop), because the caller's thread holds its events while
// the modal runs; each tick steps the run as the caller's thread, whose
// record buffers the run uses.
#include <QDialog>
#include <cstdint>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vm {
class IndexRun;

namespace ui {

class IndexProgressDialog : public QDialog {
  Q_OBJECT
 public:
  IndexProgressDialog(IndexRun& run, int callerThread, QWidget* parent = nullptr);
  ~IndexProgressDialog() override;

  // The title: " VAV Word Indexing [description]", or the scheduled form
  // while a task runs.
  static std::string titleText();
  QPushButton* breakButton() const { return break_; }
  const IndexRun& run() const { return run_; }

 public slots:
  // The Break button.
  void pressBreak();
  // One timer tick: the run's next step, then the display.
  void tick();
  // Escape or the title bar's close: as Break (the window closes when the
  // run has ended).
  void reject() override { pressBreak(); }

 private:
  void build();
  void refresh();
  void onEvent(int event);

  IndexRun& run_;
  int caller_;
  int ticker_ = 0;
  bool inTick_ = false;  // a step (or the end of the run) is running
  QLabel* caption_ = nullptr;
  QLabel* done_ = nullptr;
  QLabel* outOf_ = nullptr;
  QLabel* total_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* break_ = nullptr;
};

// INDEXFILE1 with its progress window: runs the indexing run modally on the
// current logical thread, then posts the close request to that thread.
// Arguments and result as the windowless INDEXFILE1.
int IndexWithWindow(int mode, int32_t speed, uint32_t& position, int32_t databaseId,
                    int databaseType, int32_t& needsUpdate, uint32_t& indexedCount);

}  // namespace ui
}  // namespace vm

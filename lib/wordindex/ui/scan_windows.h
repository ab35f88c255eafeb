#pragma once
// The windows of the word finder's scan and of the phrase check: modal
// dialogs on the caller's logical thread that step their work on timer
// ticks, so that a long scan never holds up the other windows.
//
// As the indexer's window does, each takes its ticks from a logical thread
// of its own (the caller's thread holds its events while the modal runs)
// and steps the work as the caller's thread.
#include <QDialog>

#include "platform/core/export.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace vm {
class PhraseCheck;
class WordListScan;

namespace ui {

// " Finding a Keyword": "Just a moment ...", a progress bar and Cancel; one
// block of the word list a tick. Ends with 1 when the file was read to its
// end, 0 after Cancel.
class WordScanDialog : public QDialog {
  Q_OBJECT
 public:
  WordScanDialog(WordListScan& scan, int callerThread, QWidget* parent = nullptr);
  ~WordScanDialog() override;

  QProgressBar* progressBar() const { return bar_; }
  QPushButton* cancelButton() const { return cancel_; }
  int ticks() const { return ticks_; }

 public slots:
  void tick();
  void reject() override;

 private:
  WordListScan& scan_;
  int caller_;
  int ticker_ = 0;
  int ticks_ = 0;
  bool inTick_ = false;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// "Phrase Search": an animation of three images, "Phrase matching...",
// "Please wait" and Cancel; up to five candidates a tick.
class PhraseCheckDialog : public QDialog {
  Q_OBJECT
 public:
  PhraseCheckDialog(PhraseCheck& check, int callerThread, QWidget* parent = nullptr);
  ~PhraseCheckDialog() override;

  QPushButton* cancelButton() const { return cancel_; }
  // The image shown (1 to 3).
  int image() const;

 public slots:
  void tick();
  void reject() override;

 private:
  void showImage();

  PhraseCheck& check_;
  int caller_;
  int ticker_ = 0;
  bool inTick_ = false;
  QLabel* images_[3] = {};
  QPushButton* cancel_ = nullptr;
};

// Runs a started scan in its window on the current logical thread: true
// when the file was read to its end.
bool ScanInWindow(WordListScan& scan);
// Runs the phrase check in its window on the current logical thread.
void CheckInWindow(PhraseCheck& check);
// Makes the word finder's scans and the phrase checks run in their windows.
VM_API void registerScanWindows();

}  // namespace ui
}  // namespace vm

#pragma once
// The merge windows: MERGEMENY, where the user chooses the two databases
// and starts the merge, and MERGEIT, which runs the merge worker on its
// timer. Both are threaded child windows over the plain logic of
// lib/import/merge_run.h.
#include <memory>

#include "lib/import/merge_run.h"
#include "platform/core/export.h"
#include "platform/qt/child_window.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QGroupBox;

namespace vm {

class VM_API MergeMenuWindow : public qt::ChildWindow {
 public:
  static constexpr const char* kRegistryName = MergeMenu::kRegistryName;
  static constexpr int PositionSlot = 3;  // WindowPos2

  MergeMenuWindow();
  ~MergeMenuWindow() override;

  QLineEdit* source = nullptr;
  QLineEdit* target = nullptr;
  QPushButton* sourceLookup = nullptr;
  QPushButton* targetLookup = nullptr;
  QPushButton* start = nullptr;
  QPushButton* abort = nullptr;
  const MergeMenu& logic() const { return *logic_; }

 protected:
  bool onEvent(int event, int control) override;
  bool closeRequested() override;

 private:
  void choose(bool isSource, bool force);
  void startPressed();
  void closingStep();

  std::unique_ptr<MergeMenu> logic_;
  bool closing_ = false;
};

class VM_API MergeWorkerWindow : public qt::ChildWindow {
 public:
  static constexpr const char* kRegistryName = MergeWorker::kRegistryName;
  static constexpr int PositionSlot = 3;  // WindowPos2

  MergeWorkerWindow();
  ~MergeWorkerWindow() override;
  const MergeWorker& worker() const { return *worker_; }

 protected:
  bool onEvent(int event, int control) override;
  bool closeRequested() override;

 private:
  void tick();
  void refresh();
  void finish();

  std::unique_ptr<MergeWorker> worker_;
  QLabel* status_ = nullptr;
  QLabel* values_[6] = {};
  QGroupBox* fromGroup_ = nullptr;
  QGroupBox* toGroup_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* abort_ = nullptr;
  bool finished_ = false;
};

// MERGEMENY (started through the procedure starter, code 203) and MERGEIT.
VM_API void MERGEMENY();
VM_API void MERGEIT();
VM_API void registerMergeWindows();

}  // namespace vm

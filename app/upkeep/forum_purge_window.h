#pragma once
// The window of PURGEMESS: the purge window of the run frame with the aging
// option below its values (the check box "Purge threads older than .." and
// the weeks field), hidden when the window counts. The check box and the
// weeks go to the logic (app/upkeep/forum_purge.h), which says what the
// weeks field shows.
#include "app/upkeep/forum_purge.h"
#include "app/upkeep/upkeep_window.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QSpinBox;

namespace vm::upkeep {

class ForumPurgeWindow : public AgingView, public UpkeepWindow {
 public:
  ForumPurgeWindow();

  ForumPurge& purge() { return static_cast<ForumPurge&>(frame()); }
  QGroupBox* agingBox() const { return agingBox_; }
  QCheckBox* agingCheck() const { return agingCheck_; }
  QSpinBox* weeksField() const { return weeks_; }

  // AgingView.
  void hideAging() override;
  void showWeeks(int weeks, bool enabled) override;

 private:
  QGroupBox* agingBox_ = nullptr;
  QCheckBox* agingCheck_ = nullptr;
  QLabel* weeksLabel_ = nullptr;
  QSpinBox* weeks_ = nullptr;
  QPalette enabledPalette_;
};

}  // namespace vm::upkeep

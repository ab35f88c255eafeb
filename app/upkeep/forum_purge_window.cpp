/*
 * Puts the aging option of the forum purge on screen and ties it to the logic. The factory given
 * to UpkeepWindow builds a ForumPurge that talks back through AgingView; the check box and the
 * weeks field pass user input on to it, and it answers through showWeeks or hideAging. No aging
 * value is kept here apart from what the controls show.
 */
#include "app/upkeep/forum_purge_window.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "lib/files/ui/display_settings.h"
#include "platform/core/logical_thread.h"
#include "platform/core/procedures.h"

namespace vm::upkeep {
namespace {

constexpr int kPositionSlot = 12;
// The aging box stands below the title line and the values.
constexpr int kAgingBoxRow = 2;

}  // namespace

ForumPurgeWindow::ForumPurgeWindow()
    : UpkeepWindow("PurgeMess", kPositionSlot, [this](UpkeepView& v) {
        // The logic gets the window as its AgingView. That base is listed before UpkeepWindow in
        // the class, so it is already constructed while the UpkeepWindow constructor runs.
        return std::unique_ptr<UpkeepFrame>(new ForumPurge(v, *this));
      }) {
  agingBox_ = new QGroupBox(this);
  auto* row = new QHBoxLayout(agingBox_);
  agingCheck_ = new QCheckBox("Purge threads older than ..", agingBox_);
  weeks_ = new QSpinBox(agingBox_);
  weeks_->setRange(0, 999);
  weeks_->setButtonSymbols(QAbstractSpinBox::NoButtons);
  weeks_->setAutoFillBackground(true);
  applyFont(weeks_, kEntryFont);
  enabledPalette_ = weeks_->palette();
  weeksLabel_ = new QLabel("weeks", agingBox_);
  row->addWidget(agingCheck_);
  row->addWidget(weeks_);
  row->addWidget(weeksLabel_);
  row->addStretch(1);
  if (auto* column = qobject_cast<QVBoxLayout*>(layout()))
    column->insertWidget(kAgingBoxRow, agingBox_);
  connect(agingCheck_, &QCheckBox::toggled, this, [this](bool on) {
    ScopedLogicalThread as(thread());
    purge().setAging(on);
  });
  connect(weeks_, &QSpinBox::valueChanged, this, [this](int w) {
    ScopedLogicalThread as(thread());
    purge().setWeeks(w);
  });
}

void ForumPurgeWindow::hideAging() { agingBox_->hide(); }

// Enabled the field gets the background it had when the window opened,
// disabled the read-only one.
void ForumPurgeWindow::showWeeks(int weeks, bool enabled) {
  // Without the blocker setValue would fire valueChanged, and a value coming from the logic would
  // go straight back into setWeeks as if typed.
  const QSignalBlocker quiet(weeks_);
  weeks_->setValue(weeks);
  weeks_->setEnabled(enabled);
  if (enabled)
    weeks_->setPalette(enabledPalette_);
  else
    applyReadOnlyColour(weeks_);
}

void PURGEMESS() {
  auto* w = new ForumPurgeWindow;
  (void)w->openWindow();
}

void registerPurgeMess() {
  registerProcedure("PURGEMESS", [] { PURGEMESS(); });
}

}  // namespace vm::upkeep

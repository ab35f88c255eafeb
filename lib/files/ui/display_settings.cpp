/*
 * Applies stored colours, fonts and column widths to widgets. Colours and fonts are read through
 * Konfig at the moment of the call, and an unset one is not applied. Column widths go through
 * TreeColumns, an adapter that ListCol works on with one-based columns and dialogue units. The two
 * functions for the current tab or choice store the original look in dynamic properties of the
 * widget itself, so there is no other state to keep in step.
 */
#include "lib/files/ui/display_settings.h"

#include <QPalette>
#include <QTabBar>
#include <QVariant>
#include <string>

#include "lib/files/settings.h"
#include "platform/qt/dialog_units.h"

namespace vm {
namespace {

// A tree widget's columns in dialogue units; an unset width (0) is left.
class TreeColumns : public ColumnWidths {
 public:
  // The units are taken from the list's font as it is now, so the font has to be set before.
  explicit TreeColumns(QTreeWidget* list) : list_(list), units_(qt::baseUnits(list->font())) {}
  int width(int column) const override {
    // Columns count from 1 here and from 0 in Qt; one beyond the list reports 0.
    return column <= list_->columnCount() ? qt::pixelsToDluX(list_->columnWidth(column - 1), units_)
                                          : 0;
  }
  void setWidth(int column, int width) override {
    if (width > 0 && column <= list_->columnCount())
      list_->setColumnWidth(column - 1, qt::dluToPixelsX(width, units_));
  }

 private:
  QTreeWidget* list_;
  qt::BaseUnits units_;
};

}  // namespace

void restoreColumns(QTreeWidget* list, int listNumber, int columns) {
  TreeColumns c(list);
  int16_t unused[5] = {};
  (void)ListCol(3, &c, listNumber, columns, unused);  // in memory: a list 1-20 cannot fail
}

void keepColumns(QTreeWidget* list, int listNumber, int columns) {
  TreeColumns c(list);
  int16_t unused[5] = {};
  (void)ListCol(2, &c, listNumber, columns, unused);  // in memory: a list 1-20 cannot fail
}

bool displayColour(int xType, QColor& colour) {
  int32_t value = -1;
  std::string unused;
  if (!Konfig(8, xType, value, unused) || value <= 0) return false;
  // Red is the low byte: 255 is pure red, 65280 pure green.
  colour = QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
  return true;
}

bool displayFont(int xType, QFont& font) {
  int32_t size = 0;
  std::string name;
  // A font needs both a name and a positive size.
  if (!Konfig(8, xType, size, name) || name.empty() || size <= 0) return false;
  font = QFont(QString::fromStdString(name), size);
  return true;
}

void applyReadOnlyColour(QWidget* widget) {
  QColor c;
  if (!displayColour(23, c)) return;
  QPalette p = widget->palette();
  p.setColor(QPalette::Base, c);
  p.setColor(QPalette::Window, c);
  widget->setPalette(p);
}

namespace {

constexpr const char* kOwnPalette = "vmOwnPalette";

std::string ownTabColour(int index) { return "vmOwnTabColour" + std::to_string(index); }

}  // namespace

void colourCurrentTab(QTabBar* tabs, int previous) {
  const int current = tabs->currentIndex();
  if (previous >= 0 && previous != current) {
    // Given back even when the colour setting is unset by now.
    const QVariant own = tabs->property(ownTabColour(previous).c_str());
    if (own.isValid()) tabs->setTabTextColor(previous, own.value<QColor>());
  }
  QColor c;
  if (current < 0 || !displayColour(kCurrentTabColour, c)) return;
  const std::string name = ownTabColour(current);
  // Saved once for each tab; a second save would take the setting's colour for the tab's own.
  if (!tabs->property(name.c_str()).isValid())
    tabs->setProperty(name.c_str(), tabs->tabTextColor(current));
  tabs->setTabTextColor(current, c);
}

void colourCurrentChoice(QWidget* current, QWidget* previous) {
  if (previous && previous != current) {
    const QVariant own = previous->property(kOwnPalette);
    if (own.isValid()) previous->setPalette(own.value<QPalette>());
  }
  QColor c;
  if (!current || !displayColour(kCurrentTabColour, c)) return;
  if (!current->property(kOwnPalette).isValid())
    current->setProperty(kOwnPalette, QVariant::fromValue(current->palette()));
  QPalette p = current->palette();
  // Both roles are set because widgets differ in which one they draw their text with.
  p.setColor(QPalette::WindowText, c);
  p.setColor(QPalette::ButtonText, c);
  current->setPalette(p);
}

void applyFont(QWidget* widget, int xType) {
  QFont f;
  if (displayFont(xType, f)) widget->setFont(f);
}

}  // namespace vm

#pragma once
// Display helpers the browse and person windows share: the list's column
// widths in dialogue units, the colours and fonts of the display settings,
// and the date typed into a date locator.
#include <QColor>
#include <QFont>
#include <QString>
#include <cstdint>

#include "lib/files/settings.h"
#include "platform/qt/dialog_units.h"

class QHeaderView;

namespace vm {

// A list's column widths in dialogue units, as the column-width settings
// keep them (column 1 is the header's first section); a column the header
// does not have reads 0 and is not set.
class HeaderWidths : public ColumnWidths {
 public:
  HeaderWidths(QHeaderView* header, const QFont& font);
  int width(int column) const override;
  void setWidth(int column, int width) override;

 private:
  QHeaderView* header_;
  qt::BaseUnits units_;
};

// The pane geometry of a browse (list height, bar, text height, lower
// pane) holds these values until the user first moves the bar; a browse
// opened with them gives the list and the text equal shares, so that the
// list shows more than the two or three rows these heights leave it.
bool paneGeometryAtDefaults(const int16_t (&pane)[5]);

// A colour kept as an RGB value with red in the low byte.
QColor colourOf(int c);

// A font of the display settings (33 lists, 34 text pane, 35 entries), its
// name turned into the metric-compatible face installed here; the fallback
// when the setting names no font.
QFont settingFont(int xType, const QFont& fallback);

// A date typed into a date locator as its day number; 0 when it is none.
int32_t parseLocatorDate(const QString& text);

}  // namespace vm

#include "app/browse/window_display.h"

#include <QDate>
#include <QHeaderView>
#include <algorithm>
#include <string>
#include <utility>

#include "platform/core/clock.h"
#include "platform/core/text.h"

namespace vm {

HeaderWidths::HeaderWidths(QHeaderView* header, const QFont& font)
    : header_(header), units_(qt::baseUnits(font)) {}

int HeaderWidths::width(int column) const {
  return column - 1 < header_->count() ? qt::pixelsToDluX(header_->sectionSize(column - 1), units_)
                                       : 0;
}

void HeaderWidths::setWidth(int column, int width) {
  if (width > 0 && column - 1 < header_->count())
    header_->resizeSection(column - 1, qt::dluToPixelsX(width, units_));
}

bool paneGeometryAtDefaults(const int16_t (&pane)[5]) {
  static constexpr int16_t kDefaults[5] = {53, 76, 175, 80, 192};
  return std::equal(pane, pane + 5, kDefaults);
}

QColor colourOf(int c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QFont settingFont(int xType, const QFont& fallback) {
  int32_t size = 0;
  std::string name;
  if (!Konfig(8, xType, size, name) || clip(name).empty()) return fallback;
  static const std::pair<const char*, const char*> faces[] = {
      {"Arial", "Liberation Sans"},
      {"MS Sans Serif", "Liberation Sans"},
      {"Times New Roman", "Liberation Serif"},
      {"Courier New", "Liberation Mono"},
  };
  QString face = QString::fromStdString(toUtf8(std::string(clip(name))));
  for (const auto& [from, to] : faces)
    if (face.compare(QLatin1String(from), Qt::CaseInsensitive) == 0) face = QLatin1String(to);
  QFont f(face);
  f.setPointSize(size > 0 ? size : fallback.pointSize());
  return f;
}

int32_t parseLocatorDate(const QString& text) {
  for (const char* format : {"yyyy-MM-dd", "MM-dd-yyyy", "dd.MM.yyyy", "MM/dd/yyyy", "M/d/yyyy"}) {
    QDate d = QDate::fromString(text.trimmed(), QString::fromLatin1(format));
    if (d.isValid()) return dayNumber(d.year(), d.month(), d.day());
  }
  return 0;
}

}  // namespace vm

#include "lib/files/ui/display_settings.h"

#include <QPalette>
#include <string>

#include "lib/files/settings.h"

namespace vm {

bool displayColour(int xType, QColor& colour) {
  int32_t value = -1;
  std::string unused;
  if (!Konfig(8, xType, value, unused) || value <= 0) return false;
  colour = QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
  return true;
}

bool displayFont(int xType, QFont& font) {
  int32_t size = 0;
  std::string name;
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

void applyFont(QWidget* widget, int xType) {
  QFont f;
  if (displayFont(xType, f)) widget->setFont(f);
}

}  // namespace vm

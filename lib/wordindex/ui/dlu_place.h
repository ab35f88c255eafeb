#pragma once
// Placing child widgets at positions given in dialogue units of the
// window's font.
#include <QFont>
#include <QWidget>

#include "platform/qt/dialog_units.h"

namespace vm::ui {

// Puts the widget at (x, y) with size (w, h), all in dialogue units.
inline void placeDlu(QWidget* widget, int x, int y, int w, int h) {
  const QWidget* owner = widget->parentWidget() ? widget->parentWidget() : widget;
  widget->setGeometry(qt::dluToPixels(QRect(x, y, w, h), owner->font()));
}

// Sizes a window to (w, h) dialogue units.
inline void sizeDlu(QWidget* window, int w, int h) {
  window->resize(qt::dluToPixels(QSize(w, h), window->font()));
}

}  // namespace vm::ui

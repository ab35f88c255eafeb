#pragma once
// Geometry of the windows is kept in dialogue units; this turns it into
// pixels from the window font (a horizontal unit is a quarter of the
// font's average character width, a vertical unit an eighth of its height).
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

#include "platform/core/export.h"

namespace vm::qt {

// The font's base units in pixels: average character width and height.
struct BaseUnits {
  int x = 0;
  int y = 0;
};

VM_API BaseUnits baseUnits(const QFont& font);

// Plain arithmetic, rounded to the nearest pixel (and back).
VM_API int dluToPixelsX(int dlu, const BaseUnits& units);
VM_API int dluToPixelsY(int dlu, const BaseUnits& units);
VM_API int pixelsToDluX(int pixels, const BaseUnits& units);
VM_API int pixelsToDluY(int pixels, const BaseUnits& units);

VM_API QSize dluToPixels(const QSize& dlu, const QFont& font);
VM_API QRect dluToPixels(const QRect& dlu, const QFont& font);
VM_API QSize pixelsToDlu(const QSize& pixels, const QFont& font);

// The font of the windows ("MS Sans Serif" 8 in the resources).
VM_API QFont windowFont();

}  // namespace vm::qt

/*
 * Converts between dialogue units and pixels by measuring the font once per call and scaling each
 * number with the same rounding division. Base units passed to the pixel-to-unit functions must be
 * above zero, since they are the divisors there.
 */
#include "platform/qt/dialog_units.h"

#include <QFontMetrics>

namespace vm::qt {
namespace {
// a / b rounded to the nearest integer (b > 0).
int roundDiv(long long a, long long b) {
  // Integer division cuts toward zero, so half the divisor is added first and negatives are
  // mirrored: 5 / 2 gives 3 and -5 / 2 gives -3.
  return static_cast<int>(a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b));
}
}  // namespace

BaseUnits baseUnits(const QFont& font) {
  QFontMetrics m(font);
  static const QString letters =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  int width = m.horizontalAdvance(letters);
  BaseUnits u;
  // The average over 52 letters: a width of 312 gives 6. The minimum of 1 keeps later divisions
  // from dividing by zero.
  u.x = std::max(1, roundDiv(width, 52));
  u.y = std::max(1, m.height());
  return u;
}

int dluToPixelsX(int dlu, const BaseUnits& u) {
  // With a base of 6, 10 units give 60 / 4 = 15 pixels. Widening first keeps the product from
  // overflowing an int.
  return roundDiv(static_cast<long long>(dlu) * u.x, 4);
}
int dluToPixelsY(int dlu, const BaseUnits& u) {
  return roundDiv(static_cast<long long>(dlu) * u.y, 8);
}
int pixelsToDluX(int px, const BaseUnits& u) {
  return roundDiv(static_cast<long long>(px) * 4, u.x);
}
int pixelsToDluY(int px, const BaseUnits& u) {
  return roundDiv(static_cast<long long>(px) * 8, u.y);
}

QSize dluToPixels(const QSize& dlu, const QFont& font) {
  BaseUnits u = baseUnits(font);
  return {dluToPixelsX(dlu.width(), u), dluToPixelsY(dlu.height(), u)};
}

QRect dluToPixels(const QRect& dlu, const QFont& font) {
  BaseUnits u = baseUnits(font);
  // Position and size are rounded separately, so the right edge can differ by a pixel from the
  // converted edge.
  return {dluToPixelsX(dlu.x(), u), dluToPixelsY(dlu.y(), u), dluToPixelsX(dlu.width(), u),
          dluToPixelsY(dlu.height(), u)};
}

QSize pixelsToDlu(const QSize& px, const QFont& font) {
  BaseUnits u = baseUnits(font);
  return {pixelsToDluX(px.width(), u), pixelsToDluY(px.height(), u)};
}

QFont windowFont() {
  QFont f(QStringLiteral("Sans Serif"));
  f.setPointSize(8);
  return f;
}

}  // namespace vm::qt

// Dialogue units to pixels.
#include "platform/qt/dialog_units.h"

#include <gtest/gtest.h>

#include "tests/qt/qt_app.h"

namespace vm::qt {
namespace {

TEST(DialogUnits, QuarterOfTheCharWidthAndEighthOfTheHeight) {
  struct Case {
    int dlu;
    BaseUnits u;
    int x, y;
  };
  // Results are rounded to the nearest pixel: 479 * 6 / 4 = 718.5 gives 719, and 479 * 13 / 8 =
  // 778.375 gives 778. The negative case keeps its sign.
  for (auto c : {Case{4, {6, 13}, 6, 7}, Case{479, {6, 13}, 719, 778}, Case{0, {7, 15}, 0, 0},
                 Case{15, {7, 16}, 26, 30}, Case{-8, {6, 13}, -12, -13}}) {
    EXPECT_EQ(dluToPixelsX(c.dlu, c.u), c.x) << c.dlu;
    EXPECT_EQ(dluToPixelsY(c.dlu, c.u), c.y) << c.dlu;
  }
  // The way back rounds too: 719 * 4 / 6 = 479.33 gives 479, so the 719 above returns to its
  // start.
  EXPECT_EQ(pixelsToDluX(719, {6, 13}), 479);
}

TEST(DialogUnits, BaseUnitsComeFromTheFont) {
  test::qtApp();
  BaseUnits u = baseUnits(windowFont());
  EXPECT_GT(u.x, 0);
  EXPECT_GT(u.y, u.x);
  QSize s = dluToPixels(QSize(479, 221), windowFont());
  EXPECT_EQ(s.width(), dluToPixelsX(479, u));
}

}  // namespace
}  // namespace vm::qt

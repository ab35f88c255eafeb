/*
 * Moves a window's geometry between pixels on screen and dialogue units in a settings slot. The
 * rectangle is that of the outer frame, but the units come from the window's own font in both
 * directions.
 */
#include "lib/files/ui/window_place.h"

#include <QLayout>

#include "lib/files/settings.h"
#include "platform/qt/dialog_units.h"

namespace vm {
namespace {

// Action 3 fills r from the slot, action 2 stores r in it.
bool slotOf(PlaceTable table, int action, int slot, WindowRect& r) {
  return table == PlaceTable::First ? WindowPos(action, slot, r) : WindowPos2(action, slot, r);
}

}  // namespace

QWidget* placedWidget(QWidget* window) {
  QWidget* parent = window->parentWidget();
  return parent && parent->inherits("QMdiSubWindow") ? parent : window;
}

void restorePlace(QWidget* window, PlaceTable table, int slot) {
  WindowRect r;
  if (!slotOf(table, 3, slot, r) || r.width <= 0 || r.height <= 0) return;
  placedWidget(window)->setGeometry(
      qt::dluToPixels(QRect(r.x, r.y, r.width, r.height), window->font()));
}

void keepPlace(QWidget* window, PlaceTable table, int slot) {
  QWidget* w = placedWidget(window);
  if (w->isMinimized()) return;
  const QRect g = w->geometry();
  const qt::BaseUnits u = qt::baseUnits(window->font());
  WindowRect r;
  r.x = static_cast<int16_t>(qt::pixelsToDluX(g.x(), u));
  r.y = static_cast<int16_t>(qt::pixelsToDluY(g.y(), u));
  r.width = static_cast<int16_t>(qt::pixelsToDluX(g.width(), u));
  r.height = static_cast<int16_t>(qt::pixelsToDluY(g.height(), u));
  slotOf(table, 2, slot, r);
}

void growToFit(QWidget* w) {
  if (QLayout* l = w->layout()) l->activate();
  QWidget* frame = placedWidget(w);
  // The frame's border is added to the hint: a 410x330 frame around a 400x300 window adds 10x30,
  // so a hint of 420x200 needs 430x230 and the frame becomes 430x330.
  const QSize need =
      frame == w ? w->minimumSizeHint() : w->minimumSizeHint() + (frame->size() - w->size());
  if (frame->width() < need.width() || frame->height() < need.height())
    frame->resize(frame->size().expandedTo(need));
}

}  // namespace vm

#pragma once
// Where a window of the database list or the wizard opens: its position and
// size kept in a slot of the window-position settings (dialogue units), taken
// when it opens and kept when it closes unless it is minimized.
#include <QWidget>

#include "platform/core/export.h"

namespace vm {

enum class PlaceTable { First, Second };  // WindowPos, WindowPos2

// The window as placed on the screen: its MDI frame when it has one.
QWidget* placedWidget(QWidget* window);
// Applies the slot when it holds a size.
VM_API void restorePlace(QWidget* window, PlaceTable table, int slot);
// Keeps the window's place in the slot (in the settings image).
VM_API void keepPlace(QWidget* window, PlaceTable table, int slot);
// A frame in the main window's area keeps the size it is given, also when
// its contents need more: the fields would be squashed to slivers. The
// frame grows to what the window needs.
VM_API void growToFit(QWidget* window);

}  // namespace vm

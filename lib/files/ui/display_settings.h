#pragma once
// The display settings as the windows apply them: colours (an RGB value
// with red in the low byte; 0 or less when unset) and fonts (a name and a
// size).
#include <QColor>
#include <QFont>
#include <QTreeWidget>
#include <QWidget>

class QTabBar;

#include "platform/core/export.h"

namespace vm {

// The colour of a display setting; false when it is not set.
VM_API bool displayColour(int xType, QColor& colour);
// The font of a display setting; false when it is not set.
bool displayFont(int xType, QFont& font);

// The read-only colour (setting 23) as the widget's background.
VM_API void applyReadOnlyColour(QWidget* widget);
// The font of the setting, when set.
VM_API void applyFont(QWidget* widget, int xType);

// Draws the current tab (or sort choice) in the current-tab colour
// (setting 22) and gives the one that was current before its own colour
// back. Tab bars and buttons (the sort choices) are understood.
VM_API void colourCurrentTab(QTabBar* tabs, int previous);
VM_API void colourCurrentChoice(QWidget* current, QWidget* previous);

// The column widths of a list, kept in a list slot of the settings
// (dialogue units): taken when the window opens, kept when it closes.
VM_API void restoreColumns(QTreeWidget* list, int listNumber, int columns);
VM_API void keepColumns(QTreeWidget* list, int listNumber, int columns);

// Display settings of the windows.
constexpr int kListFont = 33;
constexpr int kEntryFont = 35;
constexpr int kCurrentTabColour = 22;
constexpr int kKeepColour = 24;
constexpr int kDeleteColour = 25;

}  // namespace vm

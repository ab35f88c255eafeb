#pragma once
// The display settings as the windows apply them: colours (an RGB value
// with red in the low byte; 0 or less when unset) and fonts (a name and a
// size).
#include <QColor>
#include <QFont>
#include <QTreeWidget>
#include <QWidget>

namespace vm {

// The colour of a display setting; false when it is not set.
bool displayColour(int xType, QColor& colour);
// The font of a display setting; false when it is not set.
bool displayFont(int xType, QFont& font);

// The read-only colour (setting 23) as the widget's background.
void applyReadOnlyColour(QWidget* widget);
// The font of the setting, when set.
void applyFont(QWidget* widget, int xType);

// The column widths of a list, kept in a list slot of the settings
// (dialogue units): taken when the window opens, kept when it closes.
void restoreColumns(QTreeWidget* list, int listNumber, int columns);
void keepColumns(QTreeWidget* list, int listNumber, int columns);

// Display settings of the windows.
constexpr int kListFont = 33;
constexpr int kEntryFont = 35;
constexpr int kKeepColour = 24;
constexpr int kDeleteColour = 25;

}  // namespace vm

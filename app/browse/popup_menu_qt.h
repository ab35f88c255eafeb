#pragma once
// The program's popup menu: a QMenu at the mouse position.
#include <string>

namespace vm {

// Shows the items ("|" between them, "-" a separator) and returns the
// chosen item's number, separators not counted; 0 without a choice.
int showQtPopupMenu(const std::string& items);

}  // namespace vm

#pragma once
// The popup menus of the browses, shown at the mouse position. Items are
// one text with "|" between them; "-" is a separator that takes no number.
// The window code installs the menu that shows them; tests install a
// scripted chooser. With none installed no item is chosen.
#include <functional>
#include <string>
#include <vector>

namespace vm {

// Shows the items and returns the chosen item's number (1-based, separators
// not counted); 0 when the menu was closed without a choice.
using PopupMenu = std::function<int(const std::string& items)>;

// Installs the menu; returns the previous one.
PopupMenu setPopupMenu(PopupMenu menu);
int showPopupMenu(const std::string& items);

// The items without the separators, in order.
std::vector<std::string> popupItems(const std::string& items);

}  // namespace vm

/*
 * Holds the one installed popup menu and splits item texts into their selectable items.
 */
#include "app/browse/popup_menu.h"

#include <utility>

namespace vm {
namespace {
PopupMenu& installed() {
  static PopupMenu menu;
  return menu;
}
}  // namespace

PopupMenu setPopupMenu(PopupMenu menu) { return std::exchange(installed(), std::move(menu)); }

int showPopupMenu(const std::string& items) { return installed() ? installed()(items) : 0; }

std::vector<std::string> popupItems(const std::string& items) {
  std::vector<std::string> out;
  size_t start = 0;
  // The test includes the end position, so a trailing "|" yields a last empty item, and an empty
  // text yields one empty item.
  while (start <= items.size()) {
    size_t end = items.find('|', start);
    if (end == std::string::npos) end = items.size();
    std::string item = items.substr(start, end - start);
    if (item != "-") out.push_back(item);
    start = end + 1;
  }
  return out;
}

}  // namespace vm

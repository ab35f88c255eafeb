/*
 * Builds a QMenu from the item text, runs it modally and returns the number stored with the chosen
 * action.
 */
#include "app/browse/popup_menu_qt.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

#include "app/browse/popup_menu.h"

namespace vm {

int showQtPopupMenu(const std::string& items) {
  QMenu menu;
  int number = 0;
  std::string::size_type start = 0;
  for (;;) {
    const auto end = items.find('|', start);
    const std::string item =
        items.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (item == "-") {
      menu.addSeparator();
    } else {
      QAction* a = menu.addAction(QString::fromLatin1(item.data(), static_cast<int>(item.size())));
      // Only real items advance the number: in "A|-|B", B gets 2, matching its place in
      // popupItems().
      a->setData(++number);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  QAction* chosen = menu.exec(QCursor::pos());
  return chosen ? chosen->data().toInt() : 0;
}

}  // namespace vm

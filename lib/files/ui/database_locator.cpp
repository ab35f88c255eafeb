/*
 * Turns a key press into a move of the database list to the matching row.
 */
#include "lib/files/ui/database_locator.h"

#include "lib/files/services.h"

namespace vm {

bool locateDatabase(QTreeWidget* list, int keyCode, std::string& typed, std::size_t size, int mode,
                    int type, DatabaseOrder order) {
  if (!IncrementStep(keyCode == Qt::Key_Space ? 32 : keyCode, typed, size)) return false;
  const auto rows = databaseRows(mode, type, order);
  // If the list's row count differs from the fresh rows, nothing moves, yet the key counts as
  // used.
  if (!rows.empty() && list->topLevelItemCount() == static_cast<int>(rows.size()))
    list->setCurrentItem(
        list->topLevelItem(static_cast<int>(locateDatabaseRow(rows, order, typed))));
  return true;
}

}  // namespace vm

#pragma once
// The type-ahead locator of the lists of databases: the key joins the typed
// text and the list moves to the first name at or after it (without regard
// to case) or, in directory order, to the typed directory number ("F7" or
// "7").
#include <QTreeWidget>
#include <cstddef>
#include <string>

#include "lib/files/database_list.h"
#include "platform/core/export.h"

namespace vm {

// The list shows the databases of databaseRows(mode, type, order), one row
// each in that order. False, and nothing moved, for a key that is no
// locator key; `typed` keeps up to `size` characters.
VM_API bool locateDatabase(QTreeWidget* list, int keyCode, std::string& typed, std::size_t size,
                           int mode, int type, DatabaseOrder order);

}  // namespace vm

#pragma once
// The windows that act on a database (message browses and their finders,
// the thread tree, purge and count, duplicates, key words and topics,
// persons, the word index control and word list, the search window, the
// engine choice) work on the database that was current when they opened.
// The frame changes the current database only once none of them is open
// over another one: it asks them to close first and comes back when they
// have gone.
#include <cstdint>

namespace vm {

// True when a window that acts on a database is open.
bool databaseWindowsOpen();

// Asks the windows that act on a database to close: the finders and the
// thread tree first, the others once none of those is left. True when one
// was asked.
bool closeDatabaseWindows();

// The id of the database the default choice would activate now (the
// preferences' default, else the first usable one of the list); 0 when
// none. The current-database globals are left as they are.
uint32_t defaultDatabaseId();

}  // namespace vm

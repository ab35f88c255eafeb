#pragma once
// The database list (Forums) as the windows ask for a database: the
// look-up by a typed name, the rows of the selection list, the next free
// database directory, adding a forum database, allowing or disallowing
// imports, renaming, and the current database made of a list record.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/export.h"
#include "platform/store/record_file.h"

namespace vm {

// One row of a database selection list.
struct DatabaseRow {
  std::string name;        // FOR:DESCRIPTION
  std::string directory;   // "F" + FOR:DIRNUMBER
  uint32_t messages = 0;   // FOR:MSGCOUNT
  std::string counted;     // "No" when FOR:COUNTFLAG is set, else "Yes"
  std::string import;      // "No" when FOR:NOIMPORT is set, else "Yes"
  uint32_t id = 0;         // FOR:ID
  uint8_t importFlag = 0;  // FOR:NOIMPORT
  uint8_t type = 0;        // FOR:TYPE
  uint8_t status = 0;      // FOR:DUMMY: 0 normal, 1 keep, 2 delete
  uint32_t dirNumber = 0;  // FOR:DIRNUMBER
  store::Position position = 0;
};

enum class DatabaseOrder { ByName, ByDirectory };

// The databases of the list: every one (mode 0) or those of the type
// (mode 1), by name (case-blind, as the user reads it) or by directory
// number. Opens and closes Forums itself.
VM_API std::vector<DatabaseRow> databaseRows(int mode, int type, DatabaseOrder order);

// The row the type-ahead locator moves to: in name order the first name
// at or after the typed text (compared without case); in directory order
// the first directory at or after the typed number, a leading "F" or "f"
// dropped. The last row when none is after it; 0 for an empty list.
std::size_t locateDatabaseRow(const std::vector<DatabaseRow>& rows, DatabaseOrder order,
                              const std::string& typed);

// The directory name of a directory number: "F" + the number.
std::string databaseDirectory(uint32_t dirNumber);

// Makes the new, empty directory of a database that is being added, at
// the first number at or above `atLeast` that is above every listed
// database and every F<n> directory on disk; readable by its owner only.
// Every creator of a database takes its directory here: a directory already
// on disk (a deletion that kept it, an interrupted creation) is never
// adopted. Returns the directory number; 0 when it cannot be made, after a
// message that names it and says that no `what` ("database", "MailBox") was
// added.
VM_API uint32_t makeNewDatabaseDirectory(uint32_t atLeast, const std::string& what);

// The directory number of a name that is "F" followed by a number without
// leading zeros ("F7"); 0 for anything else ("f7", "F007", "F", "F0").
uint32_t databaseDirectoryNumber(const std::string& name);

// Whether the database directory of the number is on disk; a message says
// so when it is not (nothing is written to a database whose directory
// vanished).
bool databaseDirectoryPresent(uint32_t dirNumber);

// The next free directory number: one above the highest FOR:DIRNUMBER of
// the list and the highest F<n> directory below Mem.FileDir, so a leftover
// directory with old files is never adopted.
VM_API uint32_t nextFreeDirNumber();

// The directory number the next database added from a selection list
// receives; set by every ForumLup call, advanced by every add.
extern uint32_t NextDirNumber;

// The selection list window: mode, id, name, type as ForumLup has them
// (id and name the entry to show first). Returns 1 with id, name and type
// of the chosen database, 0 without a choice. The program's windows layer
// installs it; without one no choice is made.
using ForumListWindow =
    std::function<int(int mode, uint32_t& id, std::string& name, uint8_t& type)>;
VM_API ForumListWindow setForumListWindow(ForumListWindow window);

// Opens the selection list (GlobalRequest and GlobalResponse are cleared
// first; GlobalResponse is 1 after a choice and 2 otherwise).
int GP_FORUM(int mode, uint32_t& id, std::string& name, uint8_t& type);

// Looks a database up by the typed name or its start (compared without
// case). mode 1: only databases of `type`; mode 0: every database, and
// `type` returns the chosen one's. An empty name with force 0 returns 1 and
// changes nothing; a unique match with force 0 fills id, name (cut to
// nameLength) and type and returns 1; otherwise the selection list opens
// on the nearest entry. A look-up that ends without a choice clears id and
// name, and in mode 0 the type too, and returns 0.
VM_API int ForumLup(uint32_t& id, std::string& name, std::size_t nameLength, int mode, int force,
                    uint8_t& type);

// Adds a forum database of the name under NextDirNumber: its directory, its
// list record and its identity record, or none of them. The number is
// advanced whether the add succeeds or not. Reports every failure.
bool addForumDatabase(const std::string& name);

// Allows (allow true) or disallows imports into the database of the list
// position. Nothing is written when the flag is as wanted already.
VM_API bool setImportAllowed(store::Position position, bool allow);

// Sets the status (0 normal, 1 keep, 2 delete) of the database of the id.
VM_API bool setDatabaseStatus(uint32_t id, uint8_t status);

// Renames the database of the id: its list record and its identity record
// are both updated, in one transaction. A blank name or one that another
// database has already is refused with a message and nothing changes.
VM_API bool renameDatabase(uint32_t id, const std::string& newName);

// The kind of a database as the lists show it: "Forum", "Mail",
// "Newsgroup"; "" for anything else.
VM_API std::string databaseTypeText(int type);

// One row of the mailbox list.
struct MailboxRow {
  std::string owner;         // FOR:DESCRIPTION
  std::string address;       // FOR:MAILADDRESS
  std::string alternatives;  // "Yes" when an alternative address is given, else "No"
  uint32_t id = 0, dirNumber = 0, personId = 0, messages = 0;
  uint8_t status = 0;
  store::Position position = 0;
};
// The mail databases, by name as the user reads it.
VM_API std::vector<MailboxRow> mailboxRows();

// The engine choice of the current database: when Mem.IndexType differs
// from `remembered`, stores it in the database's list record. True when
// there was something to store and it was stored (the main window must
// learn of it); false otherwise, and after a failed store Mem.IndexType is
// `remembered` again.
VM_API bool storeIndexEngine(int remembered);

// Makes the database of the list position the current one (the Mem
// globals) and writes its identity record. False when it cannot be read
// or its directory is gone (reported; nothing changes then).
VM_API bool activateDatabase(store::Position position);

}  // namespace vm

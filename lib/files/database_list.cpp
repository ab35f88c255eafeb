// The database list procedures: look-up, selection rows, adding a forum
// database, the import flag, the status and the rename.
#include "lib/files/database_list.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/files/upd_ref.h"
#include "platform/core/clock.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"
#include "platform/store/transaction.h"

namespace vm {

// Reads the Forums file into rows in memory, sorts and searches those copies, and goes back to a
// record by its position or id when it must be changed. ForumLup works on the rows and hands over
// to the installed selection window when the text does not settle the choice. Adding and renaming
// write the list record and the identity record in one transaction, with Mem.Dirnamn pointed at
// the database's directory before the identity file is opened. The counter below is shared state:
// ForumLup sets it afresh and addForumDatabase takes its lowest acceptable directory number from
// it.
uint32_t NextDirNumber = 1;

namespace {

namespace fs = std::filesystem;

constexpr int kForums = 2, kControl = 8, kDbIdent = 22;

// The window sits in a function-local static, so it exists from the first call on, whichever of
// setForumListWindow and GP_FORUM comes first.
ForumListWindow& listWindow() {
  static ForumListWindow w;
  return w;
}

// Opens the files for the life of the guard (counted).
class OpenFiles {
 public:
  explicit OpenFiles(std::vector<int> numbers) : numbers_(std::move(numbers)) {
    OP_CLOSE(OpenShared, numbers_);
  }
  ~OpenFiles() {
    // Closes in the reverse of the opening order. Since the opens are counted, guards may nest:
    // ForumLup holds Forums open while databaseRows opens and closes it again.
    std::vector<int> reversed(numbers_.rbegin(), numbers_.rend());
    OP_CLOSE(CloseCounted, reversed);
  }

 private:
  std::vector<int> numbers_;
};

DatabaseRow rowOf(const ForumsRecord& r, store::Position position) {
  DatabaseRow row;
  row.name = fieldText(r.DESCRIPTION);
  row.directory = databaseDirectory(r.DIRNUMBER);
  row.messages = r.MSGCOUNT;
  row.counted = r.COUNTFLAG ? "No" : "Yes";
  row.import = r.NOIMPORT ? "No" : "Yes";
  row.id = r.ID;
  row.importFlag = r.NOIMPORT;
  row.type = r.TYPE;
  row.status = r.DUMMY;
  row.dirNumber = r.DIRNUMBER;
  row.position = position;
  return row;
}

// Orders names as the user reads them: without case first, then with it.
bool nameBefore(const DatabaseRow& a, const DatabaseRow& b) {
  // Names equal without case are ordered by their exact characters, so "MAIL" and "Mail" have a
  // fixed order between them.
  int c = comparePadded(upper(a.name), upper(b.name));
  if (c != 0) return c < 0;
  return a.name < b.name;
}

// Whether the first n characters of both, upper-cased, are equal.
bool startsAlike(const std::string& name, const std::string& typed) {
  // A name shorter than the typed text cannot start with it: "Art" does not match "Arts", while
  // "Arts" matches "art".
  if (name.size() < typed.size()) return false;
  return upper(name.substr(0, typed.size())) == upper(typed);
}

// The highest F<n> directory below the data directory; 0 when none.
uint32_t highestDirectoryOnDisk() {
  std::error_code ec;
  uint32_t highest = 0;
  if (Mem.FileDir.empty()) return 0;
  // Errors go to ec instead of being thrown. A data directory that cannot be listed ends the loop
  // at once, and the result is then the highest number found so far. Names that are not F<n> yield
  // 0 and so leave the maximum alone.
  for (fs::directory_iterator it(Mem.FileDir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory(ec)) continue;
    highest = std::max(highest, databaseDirectoryNumber(it->path().filename().string()));
  }
  return highest;
}

// Holds the record of the id by its key; true when held.
bool holdById(uint32_t id) {
  // Clears the record before setting the key, so nothing of the record read before stays in the
  // buffer. Callers must set their new values after this call, once the record is held.
  Forums().clear();
  Forums().rec().ID = id;
  return HoldRec(Forums(), FOR::ForumKey, true);
}

// Another database than `id` has the name already (the key keeps case; the
// user does not, so a name that differs only in case is taken too).
bool nameTaken(const std::string& name, uint32_t id) {
  // Rows of the same id are skipped, so a database may be renamed from "Mail" to "MAIL". An add
  // passes 0, an id that addForumDatabase never stores. The scan moves the current record of
  // Forums, so callers run it before they position the file.
  for (const auto& row : databaseRows(0, 0, DatabaseOrder::ByName))
    if (row.id != id && equalNoCase(clip(row.name), clip(name))) return true;
  return false;
}

}  // namespace

std::string databaseDirectory(uint32_t dirNumber) { return "F" + std::to_string(dirNumber); }

uint32_t makeNewDatabaseDirectory(uint32_t atLeast, const std::string& what) {
  // The caller's number is only a lower limit: with atLeast 5 and F7 as the highest in use, the
  // new directory is F8. A result of 0 means that the number after the highest wrapped round, and
  // it is refused below.
  const uint32_t number = std::max(atLeast, nextFreeDirNumber());
  const fs::path dir = fs::path(Mem.FileDir) / databaseDirectory(number);
  std::error_code ec;
  // create_directory is false for a directory that is already there.
  if (number != 0 && fs::create_directory(dir, ec) && !ec) {
    // Owner-only, whatever the umask: the files inside hold mail.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    // The number is returned only when the permissions were set as well. Otherwise the directory
    // just made is removed again and the add is reported as failed.
    if (!ec) return number;
    std::error_code rm;
    fs::remove(dir, rm);
  }
  if (!unattended())
    message("The database directory " + dir.string() + " could not be created.\r\nNo " + what +
                " was added.",
            " Directory Creation Error", Icon::Exclamation);
  return 0;
}

uint32_t databaseDirectoryNumber(const std::string& name) {
  // At most eleven characters, "F" and ten digits, so the 64-bit sum below cannot overflow. The
  // leading zero is refused because "F07" is not the name databaseDirectory makes for 7.
  if (name.size() < 2 || name.size() > 11 || name[0] != 'F' || name[1] == '0') return 0;
  uint64_t n = 0;
  for (std::size_t i = 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    n = n * 10 + static_cast<uint64_t>(name[i] - '0');
  }
  // The largest 32-bit value is refused too, so that nextFreeDirNumber can add one to a number
  // from disk without wrapping: "F4294967294" is accepted, "F4294967295" gives 0.
  return n > 0xFFFFFFFEu ? 0 : static_cast<uint32_t>(n);
}

std::vector<DatabaseRow> databaseRows(int mode, int type, DatabaseOrder order) {
  OpenFiles open({kForums});
  std::vector<DatabaseRow> rows;
  auto& file = Forums();
  // Reads the whole file from its start, which leaves Forums on another record than before.
  // Callers that need a record afterwards fetch it again by position or id.
  file.set();
  while (file.next() == store::Ok) {
    if (mode == 1 && file.rec().TYPE != type) continue;
    rows.push_back(rowOf(file.rec(), file.position()));
  }
  if (order == DatabaseOrder::ByName)
    std::stable_sort(rows.begin(), rows.end(), nameBefore);
  else
    std::stable_sort(rows.begin(), rows.end(), [](const DatabaseRow& a, const DatabaseRow& b) {
      return a.dirNumber < b.dirNumber;
    });
  return rows;
}

std::size_t locateDatabaseRow(const std::vector<DatabaseRow>& rows, DatabaseOrder order,
                              const std::string& typed) {
  if (rows.empty()) return 0;
  if (order == DatabaseOrder::ByName) {
    // For the names "Alpha", "beta" and "Gamma", typing "c" gives index 2, and so does "z",
    // because nothing comes after it.
    const std::string key = upper(clip(typed));
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (comparePadded(upper(rows[i].name), key) >= 0) return i;
    return rows.size() - 1;
  }
  std::string_view digits = trim(typed);
  if (!digits.empty() && (digits[0] == 'F' || digits[0] == 'f')) digits.remove_prefix(1);
  uint64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') break;
    // The value is capped after every digit, so a long run of digits stays at the 32-bit maximum
    // instead of overflowing. Reading stops at the first other character, and text without digits
    // counts as 0, which selects the first row.
    number = std::min<uint64_t>(number * 10 + static_cast<uint64_t>(c - '0'), 0xFFFFFFFFu);
  }
  // Relies on rows sorted by directory number. With 3, 10 and 15 listed, "F12" gives index 2.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].dirNumber >= number) return i;
  return rows.size() - 1;
}

bool databaseDirectoryPresent(uint32_t dirNumber) {
  const fs::path dir = fs::path(Mem.FileDir) / databaseDirectory(dirNumber);
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  if (!unattended())
    message("The database directory " + dir.string() +
                " is missing.\r\nNothing was changed; the rebuild utility rebuilds the list.",
            " Path Not Found", Icon::Exclamation);
  return false;
}

uint32_t nextFreeDirNumber() {
  uint32_t highest = highestDirectoryOnDisk();
  for (const auto& row : databaseRows(0, 0, DatabaseOrder::ByDirectory))
    highest = std::max(highest, row.dirNumber);
  return highest + 1;
}

ForumListWindow setForumListWindow(ForumListWindow window) {
  ForumListWindow previous = std::move(listWindow());
  listWindow() = std::move(window);
  return previous;
}

int GP_FORUM(int mode, uint32_t& id, std::string& name, uint8_t& type) {
  GlobalRequest = 0;
  GlobalResponse = 0;
  int chosen = 0;
  // Only a result of exactly 1 counts as a choice; any other value, or no window, is reported as
  // none.
  if (listWindow()) chosen = listWindow()(mode, id, name, type) == 1 ? 1 : 0;
  GlobalResponse = chosen ? 1 : 2;
  return chosen;
}

int ForumLup(uint32_t& id, std::string& name, std::size_t nameLength, int mode, int force,
             uint8_t& type) {
  OpenFiles open({kForums, kControl});
  NextDirNumber = nextFreeDirNumber();
  // Copied first, because fill overwrites name while the typed text is still needed for comparing.
  const std::string typed(clip(name));
  auto fill = [&](const DatabaseRow* row) {
    name = row ? row->name.substr(0, nameLength) : std::string();
    id = row ? row->id : 0;
    if (mode == 0) type = row ? row->type : 0;
  };
  int result = 1;
  bool openList = force == 1;
  if (!typed.empty()) {
    auto rows = databaseRows(mode, type, DatabaseOrder::ByName);
    auto at = std::find_if(rows.begin(), rows.end(), [&](const DatabaseRow& r) {
      return comparePadded(upper(r.name), upper(typed)) >= 0;
    });
    if (at != rows.end() && startsAlike(at->name, typed)) {
      fill(&*at);
      auto next = at + 1;
      // The rows are sorted, so looking at the next one is enough to tell whether the match is
      // unique. Typing "fish" with "Fish" and "Fishing" listed opens the list on "Fish", although
      // that name matches in full.
      if (next != rows.end() && startsAlike(next->name, typed)) openList = true;
    } else {
      // No match: the list opens on the nearest database before the text.
      fill(at == rows.begin() ? nullptr : &*(at - 1));
      openList = true;
    }
  }
  if (openList) {
    // In mode 0 the window writes to this separate variable, and type receives it only after a
    // choice. In mode 1 the window gets the caller's type as the restriction.
    uint8_t chosenType = mode == 1 ? type : uint8_t{0};
    result = GP_FORUM(mode, id, name, mode == 1 ? type : chosenType);
    if (result == 1) {
      name = name.substr(0, std::min(name.size(), nameLength));
      if (mode == 0) type = chosenType;
    } else {
      id = 0;
      name.clear();
      if (mode == 0) type = 0;
    }
  }
  return result;
}

bool addForumDatabase(const std::string& typedName) {
  // Taken before any check, so a blank or duplicate name uses up a number as well.
  const uint32_t firstFree = NextDirNumber++;
  const std::string name(clip(typedName));
  if (name.empty()) return false;
  if (nameTaken(name, 0)) {
    if (!unattended())
      message("Record add error!\r\nA record with identical key already exists!", "Forums",
              Icon::Exclamation);
    return false;
  }
  const uint32_t dirNumber = makeNewDatabaseDirectory(firstFree, "database");
  if (dirNumber == 0) return false;
  // The directory may lie above the number taken. With NextDirNumber at 5 and F7 on disk, F8 is
  // made and the counter goes from 6 to 9.
  NextDirNumber = std::max(NextDirNumber, dirNumber + 1);
  const std::string dirName = databaseDirectory(dirNumber);
  const fs::path dir = fs::path(Mem.FileDir) / dirName;
  std::error_code ec;
  const std::string previousDir = Mem.Dirnamn;
  Mem.Dirnamn = dirName;
  bool ok = false;
  {
    // The inner block closes the files before the clean-up below removes the directory on a
    // failure.
    OpenFiles open({kForums, kControl, kDbIdent});
    auto& forums = Forums();
    store::Transaction tx;
    tx.begin({&forums, &DbIdent()}, 5);
    if (!CheckTransaction(tx)) {
      // An id of 0 means that none was obtained; nothing is then written and the transaction is
      // rolled back.
      uint32_t newId = NextNr();
      if (newId != 0) {
        forums.clear();
        ForumsRecord& r = forums.rec();
        r.ID = newId;
        setField(r.DESCRIPTION, name);
        r.DIRNUMBER = dirNumber;
        r.CREATED = today();
        r.TYPE = 1;
        r.WORDLISTINDEXNEEDSUPDATE = 1;
        ok = UppDat(forums, OpAdd, TransactionMode) && UpdREF(TransactionMode) &&
             tx.commit() == store::Ok;
      }
      // Covers each way out without a commit: no id, a failed list record or a failed identity
      // record.
      if (tx.active()) tx.rollback();
    }
  }
  if (!ok) {
    // Nothing half-made stays behind: the new directory goes again.
    fs::remove_all(dir, ec);
    Mem.Dirnamn = previousDir;
  }
  return ok;
}

bool setImportAllowed(store::Position position, bool allow) {
  OpenFiles open({kForums});
  auto& file = Forums();
  if (file.getByPosition(position) != store::Ok) return false;
  // NOIMPORT has the opposite sense of allow, so the flag is already as wanted when "NOIMPORT is
  // 0" equals allow.
  if ((file.rec().NOIMPORT == 0) == allow) return true;
  if (!HoldRec(file, FOR::ForumKey, false, position)) return false;
  file.rec().NOIMPORT = allow ? 0 : 1;
  return UppDat(file, OpPut, ReportMode);
}

bool setDatabaseStatus(uint32_t id, uint8_t status) {
  OpenFiles open({kForums});
  if (!holdById(id)) return false;
  Forums().rec().DUMMY = status;
  return UppDat(Forums(), OpPut, ReportMode);
}

bool renameDatabase(uint32_t id, const std::string& newName) {
  const std::string name(clip(newName));
  if (name.empty()) return false;
  if (nameTaken(name, id)) {
    if (!unattended())
      message("Record update error!\r\nA record with identical key already exists!", "Forums",
              Icon::Exclamation);
    return false;
  }
  OpenFiles open({kForums});
  auto& forums = Forums();
  forums.clear();
  forums.rec().ID = id;
  // A first read without a hold, needed for the directory number before the identity file can be
  // opened. The record is read again under a hold inside the transaction, and the new name goes
  // into that fresh copy.
  if (forums.get(FOR::ForumKey) != store::Ok) return false;
  if (!databaseDirectoryPresent(forums.rec().DIRNUMBER)) return false;
  const std::string previousDir = Mem.Dirnamn;
  Mem.Dirnamn = databaseDirectory(forums.rec().DIRNUMBER);
  bool ok = false;
  {
    OpenFiles ident({kDbIdent});
    store::Transaction tx;
    tx.begin({&forums, &DbIdent()}, 5);
    if (!CheckTransaction(tx)) {
      if (holdById(id)) {
        setField(forums.rec().DESCRIPTION, name);
        ok = UppDat(forums, OpPut, TransactionMode) && UpdREF(TransactionMode) &&
             tx.commit() == store::Ok;
      }
      if (tx.active()) tx.rollback();
    }
  }
  // Restored after success and failure alike, since renaming does not change which database is
  // current. The identity file is closed by then.
  Mem.Dirnamn = previousDir;
  return ok;
}

std::string databaseTypeText(int type) {
  switch (type) {
    case 1:
      return "Forum";
    case 2:
      return "Mail";
    case 3:
      return "Newsgroup";
    default:
      return {};
  }
}

std::vector<MailboxRow> mailboxRows() {
  std::vector<MailboxRow> rows;
  // The rows are copies, so each record is fetched again for the address fields they lack. One
  // that can no longer be read is left out.
  for (const auto& db : databaseRows(1, 2, DatabaseOrder::ByName)) {
    OpenFiles open({kForums});
    auto& file = Forums();
    if (file.getByPosition(db.position) != store::Ok) continue;
    const ForumsRecord& r = file.rec();
    MailboxRow row;
    row.owner = db.name;
    row.address = fieldText(r.MAILADDRESS);
    bool any = false;
    for (const auto& a : r.ALTADDRESS) any = any || !fieldBlank(a);
    row.alternatives = any ? "Yes" : "No";
    row.id = r.ID;
    row.dirNumber = r.DIRNUMBER;
    row.personId = r.PERSONID;
    row.messages = r.MSGCOUNT;
    row.status = r.DUMMY;
    row.position = db.position;
    rows.push_back(row);
  }
  return rows;
}

bool storeIndexEngine(int remembered) {
  if (Mem.IndexType == remembered) return false;
  bool ok = false;
  {
    OpenFiles open({kForums});
    // Without a current database (number 0) nothing can be stored, and the engine choice goes back
    // to the remembered one.
    if (Mem.ForumNumber != 0 && holdById(Mem.ForumNumber)) {
      Forums().rec().INDEXTYPE = static_cast<uint8_t>(Mem.IndexType);
      ok = UppDat(Forums(), OpPut, ReportMode);
    }
  }
  if (!ok) Mem.IndexType = remembered;
  return ok;
}

bool activateDatabase(store::Position position) {
  OpenFiles open({kForums});
  auto& file = Forums();
  if (file.getByPosition(position) != store::Ok) return false;
  // Checked before the first global is set, so a refusal leaves the previous database current in
  // every field.
  if (!databaseDirectoryPresent(file.rec().DIRNUMBER)) return false;
  const ForumsRecord& r = file.rec();
  Mem.Description = fieldText(r.DESCRIPTION);
  Mem.Dirnamn = databaseDirectory(r.DIRNUMBER);
  Mem.ForumNumber = r.ID;
  Mem.ForumType = r.TYPE;
  Mem.IndexType = r.INDEXTYPE;
  Mem.PersonID = r.PERSONID;
  Mem.WordListIndexNeedsUpdate = r.WORDLISTINDEXNEEDSUPDATE;
  UpdREF(ReportMode);
  return true;
}

}  // namespace vm

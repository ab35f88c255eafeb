#include "upgrade/conversion.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "platform/core/clock.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"
#include "platform/store/errors.h"
#include "platform/store/transaction.h"
#include "upgrade/file_table.h"
#include "upgrade/mime.h"
#include "upgrade/records.h"
#include "upgrade/settings.h"

namespace vm::upg {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t MemoMax = 64000;

// ---- records -------------------------------------------------------------------

template <std::size_t N>
void setText(char (&field)[N], std::string_view value) {
  std::memset(field, ' ', N);
  std::memcpy(field, value.data(), std::min(N, value.size()));
}
template <std::size_t N>
std::string text(const char (&field)[N]) {
  return clipped(std::string_view(field, N));
}

int64_t readNumber(const uint8_t* p, store::FieldType t) {
  switch (t) {
    case store::FieldType::Byte:
      return p[0];
    case store::FieldType::Short: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case store::FieldType::Long: {
      int32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case store::FieldType::ULong: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    default:
      return 0;
  }
}

void writeNumber(uint8_t* p, store::FieldType t, int64_t v) {
  switch (t) {
    case store::FieldType::Byte:
      p[0] = static_cast<uint8_t>(v);
      break;
    case store::FieldType::Short: {
      int16_t x = static_cast<int16_t>(v);
      std::memcpy(p, &x, 2);
      break;
    }
    case store::FieldType::Long: {
      int32_t x = static_cast<int32_t>(v);
      std::memcpy(p, &x, 4);
      break;
    }
    case store::FieldType::ULong: {
      uint32_t x = static_cast<uint32_t>(v);
      std::memcpy(p, &x, 4);
      break;
    }
    default:
      break;
  }
}

bool numeric(store::FieldType t) {
  return t == store::FieldType::Byte || t == store::FieldType::Short ||
         t == store::FieldType::Long || t == store::FieldType::ULong;
}

// Copies the record of `from` into the record of `to` field by field by
// name: texts cut or blank-padded, numbers converted; fields without a
// namesake keep what they hold. Memos of the same name go along.
void copyByName(int from, int to) {
  store::RecordFile& s = fileNo(from);
  store::RecordFile& d = fileNo(to);
  const store::FileDecl& sd = s.decl();
  const store::FileDecl& dd = d.decl();
  const uint8_t* src = s.buffer();
  uint8_t* dst = d.buffer();
  for (const store::FieldDecl& df : dd.fields) {
    int si = sd.fieldIndex(df.name);
    if (si < 0) continue;
    const store::FieldDecl& sf = sd.fields[si];
    for (uint32_t e = 0; e < df.elements; ++e) {
      uint8_t* dp = dst + df.offset + e * df.elementSize();
      if (e >= sf.elements) break;
      const uint8_t* sp = src + sf.offset + e * sf.elementSize();
      if (numeric(df.type) && numeric(sf.type)) {
        writeNumber(dp, df.type, readNumber(sp, sf.type));
      } else if (df.type == sf.type) {
        std::size_t n = std::min(df.elementSize(), sf.elementSize());
        std::memcpy(dp, sp, n);
        if (df.type == store::FieldType::String)
          std::memset(dp + n, ' ', df.elementSize() - n);
        else
          std::memset(dp + n, 0, df.elementSize() - n);
      }
    }
  }
  for (std::size_t m = 0; m < dd.memos.size(); ++m)
    for (std::size_t n = 0; n < sd.memos.size(); ++n)
      if (sd.memos[n].name == dd.memos[m].name)
        d.memo(static_cast<int>(m)) = s.memo(static_cast<int>(n));
}

// The record operations with their boxes: 1 add, 2 put, 3 erase, 4 append;
// mode 8 rolls the running transaction back before its box.
bool uppDat(int number, int operation, int mode, store::Transaction* t = nullptr) {
  store::RecordFile& f = fileNo(number);
  int rc = 0;
  switch (operation) {
    case 1:
      rc = f.add();
      break;
    case 2:
      rc = f.put();
      break;
    case 3:
      rc = f.erase();
      break;
    default:
      rc = f.append();
      break;
  }
  if (rc == 0) return true;
  std::string first = operation == 2   ? "Record update error!"
                      : operation == 3 ? "Record delete error!"
                                       : "Record add error!";
  std::string second = (rc == 5 || rc == 33 || rc == 35) ? "Record not available!"
                       : rc == 40 ? "A record with identical key already exists!"
                                  : std::string(store::errorText(rc)).substr(0, 50);
  std::string title = clipped(f.openName());
  if (mode == 8) {
    if (t) t->rollback();
    message(first + "\r\n" + second + "\r\n" + "The last transaction is rolled back.", title,
            Icon::Exclamation);
  } else {
    message(first + "\r\n" + second, title, Icon::Exclamation);
  }
  return false;
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool isDirectory(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

int64_t fileSize(const std::string& path) {
  std::error_code ec;
  auto n = fs::file_size(path, ec);
  return ec ? 0 : static_cast<int64_t>(n);
}

std::string upperClipped(const std::string& s) { return upper(clipped(s)); }

// The name of a numbered file in the current database directory.
std::string dbFile(const std::string& name) {
  return joinPath(joinPath(dirs().data, dirs().database), name);
}

}  // namespace

// ---- environment ---------------------------------------------------------------

Environment& environment() {
  static Environment e{[] {
                         std::error_code ec;
                         return fs::current_path(ec).string();
                       },
                       [](const std::string& dir) -> int64_t {
                         struct statvfs s;
                         if (statvfs(dir.c_str(), &s) != 0) return -1;
                         return static_cast<int64_t>(s.f_bavail) * static_cast<int64_t>(s.f_frsize);
                       },
                       30};
  return e;
}

std::string versionShown(int32_t version) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", version / 100.0);
  return buf;
}

std::string withoutCisPrefix(const std::string& name) {
  if (name.size() >= 4 && upper(name.substr(0, 4)) == "CIS:") return name.substr(4);
  return name;
}

Conversion::Conversion() = default;
Conversion::~Conversion() { closeAllFiles(); }

void Conversion::setStatus(const std::string& s) {
  status_ = s;
  statusHistory_.push_back(s);
  if (onChange) onChange();
}

void Conversion::setDetail(const std::string& s) {
  detail_ = s;
  if (onChange) onChange();
}

void Conversion::endConversion() {
  closeAllFiles();
  throw Ended{};
}

void Conversion::stop(const std::string& text, const std::string& title) {
  closeAllFiles();
  message(text, title, Icon::Stop);
  endConversion();
}

void Conversion::setupError() { stop("Error!", "Setup problem!"); }

// ---- the version check ---------------------------------------------------------

bool Conversion::checkFileFormat(int number, bool warn, const std::string& database) {
  formatMismatch() = false;
  testOpen(number);
  if (!formatMismatch()) return true;
  if (warn)
    message("The file " + fileNameOf(number) + " in the database " + clipped(database) +
                " does not have the correct format.\r\nThis database will not be converted and "
                "the definition will be removed from the Forum file. \r\n",
            "Warning", Icon::Exclamation);
  return false;
}

// Reads the version and the directories from the Control file `number`
// without writing to it; false after its box.
bool Conversion::readControl(int number) {
  store::RecordFile& f = fileNo(number);
  f.setName(fileNameOf(number));
  int rc = f.open(store::Access::Shared);
  GeneralSettings general;
  DirectorySettings paths;
  Load l = rc == 0 ? loadGeneral(number, general, false) : Load::Failed;
  bool pathsRead = l == Load::Ok && loadDirectories(number, paths, false);
  f.close();
  if (l != Load::Ok || !pathsRead) {
    message("The settings file " + f.name() +
                " cannot be read. Nothing has been converted.\r\nVellumar will terminate.",
            "Converting error", Icon::Stop);
    return false;
  }
  version_ = general.version;
  auto useDir = [&](const std::string& value, std::string& target, const char* text) {
    if (value.empty() || upperClipped(value) == upperClipped(dirs().program)) return;
    if (isDirectory(value))
      target = value;
    else
      message(std::string(text) + clipped(value), "Path not found!", Icon::Exclamation);
  };
  useDir(paths.temp, dirs().temp, "The path to the temporary import file cannot be found!\r\n");
  useDir(paths.data, dirs().data, "The path to the data files cannot be found!\r\n");
  return true;
}

bool Conversion::checkVersion() {
  kind_ = 0;
  version_ = 0;
  listCurrent_ = false;
  Directories& d = dirs();
  d = Directories{};
  d.program = environment().currentDirectory();
  d.temp = d.data = d.program;
  const std::string cfgControl = d.program + "/CFG/IDX008.TPS";
  if (isDirectory(d.program + "/CFG") && exists(cfgControl)) {
    if (!checkFileFormat(8, true)) return false;
    if (!readControl(8)) return false;
    if (version_ == 330 || version_ == 340 || (version_ >= 300 && version_ <= 321)) {
      kind_ = 1;
    } else {
      message("Program version " + versionShown(version_) + " cannot be converted!",
              "Converting error", Icon::Stop);
      return false;
    }
    if (exists(d.program + "/CFG/IDX002.TPS")) {
      if (version_ == 330 || version_ == 340) {
        if (!checkFileFormat(2, true)) return false;
      } else if (!checkFileFormat(202, false)) {
        if (!checkFileFormat(2, true)) return false;
        listCurrent_ = true;
      }
    }
  } else {
    // An installation whose settings lie in the program directory.
    if (!exists(d.program + "/IDX008.TPS")) {
      message("No Vellumar installation was found in " + d.program +
                  ": its settings file IDX008.TPS is missing. Nothing has been converted.",
              "Converting error", Icon::Stop);
      return false;
    }
    if (!checkFileFormat(108, true)) return false;
    if (!readControl(108)) return false;
    if (version_ < 20 || version_ >= 300) {
      message("Program version " + versionShown(version_) + " cannot be converted!",
              "Converting error", Icon::Stop);
      return false;
    }
  }
  if (listCurrent_ && version_ != 330) version_ = 330;
  return true;
}

std::string Conversion::explanation() const {
  if (kind_ == 1 && version_ == 340)
    return "You have already upgraded to version 3.40. If Vellumar does not work properly, run "
           "the File|Rebuild process and analyze the log file \\CFG\\Testdb.txt";
  if (kind_ == 1 && version_ == 330)
    return "No need to run a conversion program when upgrading from version 3.30.";
  if (kind_ == 1)
    return "Your current version is " + versionShown(version_) +
           ". Upgrading to version 3.40 some minor changes in the database list will be "
           "implemented. A full backup is not needed: the two affected files of the \\CFG "
           "directory, the database list and the import file list, are kept as "
           "\\CFG\\IDX129.TPS and \\CFG\\IDX130.TPS while the conversion runs and removed when "
           "it has succeeded.\r\n\r\n"
           "The modifications include an increase of the length of the database name field "
           "from 40 to 100 characters and of the length of the import file name field also "
           "from 40 to 100 characters.";
  return "Your current version is " + versionShown(version_) +
         ". Upgrading to version 3.30 means not only converting some files to a new format but "
         "also rearranging and creating some new directories."
         "Please back up your entire Vellumar installation before converting. The conversion "
         "includes:\r\n\r\n"
         "- creating a \\CFG and a \\TEMP directory below the Vellumar program directory and "
         "moving all data files out of the program direcory into these directories.\r\n\r\n"
         "- creating one database per existing mailbox and splitting the existing mail "
         "database on these directories.\r\n\r\n"
         "- slightly modifying the person file IDX005.TPS in all directories\r\n\r\n"
         "- removing any existing Internet headers in the mail text file\r\n\r\n"
         "- Increasing the length of the database name field from 30 to 100 characters.";
}

bool Conversion::startOffered() const {
  return !(kind_ == 1 && (version_ == 330 || version_ == 340));
}

// ---- the steps -------------------------------------------------------------------

bool Conversion::runSteps() {
  if (!startOffered() || finished_) return false;
  try {
    setStatus("Preparating for conversion");
    if (kind_ == 1) {
      if (openFileNo(8) != 0) endConversion();
      GeneralSettings g;
      if (loadGeneral(8, g, true) != Load::Ok || !loadDisplay(8)) setupError();
      closeFileNo(8);
      convertFileList330();
      convertDatabaseList330();
      setStatus("Step 1 of 1");
    } else {
      prepareConversion();
      setStatus("Step 1 of 7");
      checkOwnerNames();
      setStatus("Step 2 of 7");
      buildDatabaseList();
      setStatus("Step 3 of 7");
      splitMail();
      setStatus("Step 4 of 7");
      convertMailPersons();
      setStatus("Step 5 of 7");
      convertForumFiles();
      setStatus("Step 6 of 7");
      removeMailHeaders();
      setStatus("Step 7 of 7");
      finishUpgrade();
    }
    closeAllFiles();
    setStatus("Conversion finished!");
    finished_ = true;
    return true;
  } catch (const Ended&) {
    closeAllFiles();
    return false;
  }
}

// Renames each file (from, to) of the numbered files; on a failure the files
// already renamed are put back and the conversion ends.
void Conversion::renameOrStop(const std::vector<std::pair<int, int>>& moves) {
  std::vector<std::pair<std::string, std::string>> done;
  for (auto [from, to] : moves) {
    std::string a = fileNameOf(from), b = fileNameOf(to);
    if (!dosFunc(6, "", b, a)) {
      for (auto it = done.rbegin(); it != done.rend(); ++it) dosFunc(6, "", it->first, it->second);
      stop("The file " + a + " could not be renamed to " + b +
               ".\r\nThe conversion is stopped; the files stay as they were.",
           "Setup problem!");
    }
    done.emplace_back(a, b);
  }
}

// A list file's records moved into a new file of the current format: the
// old file is renamed (from `renamedFrom` to `saved`), every record copied
// by name; `keep` adjusts the copy and answers false for one that is not to
// be added. The renamed old file is removed once every record was added.
void Conversion::convertList330(int listNo, int renamedFrom, int saved, const std::string& what,
                                const std::function<bool()>& keep) {
  char name[16];
  std::snprintf(name, sizeof name, "/CFG/IDX%03d.TPS", listNo);
  const std::string list = dirs().program + name;
  if (!exists(list) || checkFileFormat(listNo, false)) return;
  if (exists(fileNameOf(saved)))
    stop("The file " + fileNameOf(saved) +
             " is left from an earlier conversion and may hold the only copy of the " + what +
             ". Move it to a safe place and run the conversion again.",
         "Setup problem!");
  renameOrStop({{renamedFrom, saved}});
  if (openFileNo(listNo) != 0 || openFileNo(saved, true) != 0) endConversion();
  store::RecordFile& target = fileNo(listNo);
  store::RecordFile& old = fileNo(saved);
  if (target.lock(5) != 0)
    stop("The " + what + " is in use by another program.", "Conversion error!");
  target.stream();
  bool allAdded = true;
  old.set();
  while (old.next() == 0) {
    target.clear();
    copyByName(saved, listNo);
    if (!keep()) continue;
    if (!uppDat(listNo, 1, 7)) allAdded = false;
  }
  if (target.flush() != 0) allAdded = false;
  target.unlock();
  closeFileNo(saved);
  closeFileNo(listNo);
  if (allAdded) dosFunc(3, "", "", fileNameOf(saved));
}

void Conversion::convertFileList330() {
  convertList330(27, 27, 130, "import file list", [this] {
    FileListRecord keep = rec<FileListRecord>(27);
    if (fileNo(27).get(key::FliIdKey) == 0) return false;  // the same key is there already
    rec<FileListRecord>(27) = keep;
    return true;
  });
}

void Conversion::convertDatabaseList330() {
  convertList330(2, 202, 129, "database list", [this] {
    ForumsRecord& f = rec<ForumsRecord>(2);
    setText(f.DESCRIPTION, withoutCisPrefix(text(f.DESCRIPTION)));
    return true;
  });
}

// ---- before 3.00 ---------------------------------------------------------------------

void Conversion::prepareConversion() {
  noMailDatabase_ = true;
  Directories& d = dirs();
  const std::string oldList = d.program + "/IDX002.TPS";
  store::RecordFile& ol1 = fileNo(102);
  ol1.setName(fileNameOf(102));
  if (!exists(oldList) || ol1.open(store::Access::Shared) != 0 || !ol1.hasRecords()) {
    if (exists(oldList) && ol1.lastError() != 0 && ol1.lastError() != store::NotAvailable)
      stop(std::string(store::errorText(ol1.lastError())) + "\r\nThe Forum file " + oldList +
               " cannot be read! The databases cannot be converted!",
           "Conversion error!");
    stop("The Forum file does not contain any records! The databases cannot be converted!",
         "Conversion error!");
  }
  // Every decision is taken before anything is written: the databases to
  // drop are only noted here.
  std::vector<store::Position> drop;
  std::set<uint32_t> numbers;
  std::string mailDir;
  ol1.set(key::Ol1ForumKey);
  while (ol1.next() == 0) {
    OldForumListRecord r = rec<OldForumListRecord>(102);
    store::Position pos = ol1.position();
    const std::string dirName = text(r.DIRNAMN);
    const std::string expected = "F" + std::to_string(r.FORUMNUMBER);
    if (dirName != expected)
      stop("The database " + text(r.DESCRIPTION) + " names the directory \"" + dirName +
               "\" instead of " + expected +
               ". The databases cannot be converted; nothing has been changed.",
           "Conversion error!");
    numbers.insert(+r.FORUMNUMBER);
    const std::string path = joinPath(d.data, dirName);
    if (!isDirectory(path)) {
      unsigned answer =
          message("Directory path " + path +
                      " does not exist! If you press OK this database definition will be "
                      "removed from the Forum file. If you press Cancel the conversion will be "
                      "aborted.",
                  "Warning!", Icon::Exclamation, BtnOk | BtnCancel, BtnOk);
      if (answer != BtnOk) endConversion();
      drop.push_back(pos);
      continue;
    }
    nextDirNumber_ = static_cast<int64_t>(r.FORUMNUMBER) + 1;
    d.database = dirName;
    const std::vector<int> checks =
        r.TYPE == 2 ? std::vector<int>{113, 105, 104} : std::vector<int>{3, 7, 6, 9, 105, 104, 101};
    bool all = true;
    for (int n : checks)
      if (!checkFileFormat(n, true, text(r.DESCRIPTION))) all = false;
    if (!all) {
      drop.push_back(pos);
    } else if (r.TYPE == 2) {
      noMailDatabase_ = false;
      mailDir = dirName;
    }
  }
  ol1.close();
  // Mail whose owner has no mailbox would be left behind.
  if (!noMailDatabase_) {
    std::set<uint32_t> owners;
    if (exists(fileNameOf(16))) {
      store::RecordFile& box = fileNo(16);
      box.setName(fileNameOf(16));
      if (box.open(store::Access::Shared) == 0) {
        box.set();
        while (box.next() == 0) owners.insert(+rec<MailboxesRecord>(16).OWNID);
      }
      box.close();
    }
    d.database = mailDir;
    store::RecordFile& mail = fileNo(113);
    mail.setName(fileNameOf(113));
    int64_t orphans = 0;
    if (mail.open(store::Access::Shared) == 0) {
      mail.set();
      while (mail.next() == 0)
        if (!owners.count(+rec<OldMailRecord>(113).OWNID)) ++orphans;
    }
    mail.close();
    if (orphans > 0)
      stop("The mail database holds " + std::to_string(orphans) +
               " mails whose owner has no mailbox. Create a mailbox for every owner before "
               "converting. Nothing has been changed.",
           "Setup problem!");
  }
  // The directory of every new mail database must be new.
  while (numbers.count(static_cast<uint32_t>(nextDirNumber_)) ||
         exists(joinPath(d.data, "F" + std::to_string(nextDirNumber_))))
    ++nextDirNumber_;
  // Backups first; a backup already there is never overwritten.
  const std::string p = d.program;
  for (const char* n : {"SAV002.TPS", "SAV008.TPS", "SAV016.TPS"})
    if (exists(joinPath(p, n)))
      stop(
          "Backups of an earlier conversion (SAV002.TPS, SAV008.TPS, SAV016.TPS) are in the "
          "program directory. Move them to a safe place before converting.",
          "Setup problem!");
  for (const char* n : {"002", "008", "016"}) {
    std::string from = joinPath(p, std::string("IDX") + n + ".TPS");
    if (!exists(from)) continue;
    if (!dosFunc(1, "", joinPath(p, std::string("SAV") + n + ".TPS"), from))
      stop(
          "Could not save IDX002.TPS, IDX008.TPS and IDX016.TPS as SAVxxx.TPS files in program "
          "directory.",
          "Setup problem!");
  }
  // The settings move into CFG.
  std::error_code ec;
  fs::create_directories(joinPath(p, "CFG"), ec);
  if (ec || !dosFunc(1, "", joinPath(p, "CFG/IDX008.TPS"), joinPath(p, "IDX008.TPS")))
    stop(
        "The settings file IDX008.TPS could not be copied into the CFG directory below the "
        "program directory.",
        "Converting error");
  if (openFileNo(8) != 0) endConversion();
  GeneralSettings g;
  if (loadGeneral(8, g, true) != Load::Ok || !loadDisplay(8)) setupError();
  closeFileNo(8);
  // Now the dropped databases leave the old list.
  if (!drop.empty()) {
    if (openFileNo(102) != 0) endConversion();
    for (store::Position pos : drop)
      if (ol1.getByPosition(pos) == 0) uppDat(102, 3, 7);
    closeFileNo(102);
  }
}

void Conversion::checkOwnerNames() {
  if (openFileNo(16) != 0) endConversion();
  store::RecordFile& box = fileNo(16);
  if (box.records() > 1) {
    std::vector<std::string> names;
    box.set();
    while (box.next() == 0) names.push_back(text(rec<MailboxesRecord>(16).R_NAME));
    std::sort(names.begin(), names.end());
    std::string before;
    for (const std::string& n : names) {
      if (n == before)
        stop(
            "You have two mailboxes with the same owner name! Please change the owner name of "
            "one of them in MailPartners|Browse Mail Partners before converting.",
            "Setup problem!");
      before = n;
    }
  }
  closeFileNo(16);
}

uint32_t Conversion::newDatabaseDirNumber() {
  while (exists(joinPath(dirs().data, "F" + std::to_string(nextDirNumber_)))) ++nextDirNumber_;
  return static_cast<uint32_t>(nextDirNumber_++);
}

void Conversion::makeDatabaseDir(uint32_t number) {
  std::error_code ec;
  std::string dir = joinPath(dirs().data, "F" + std::to_string(number));
  // Always a new directory, the owner's alone: one already there (left by
  // something else) is never taken over.
  if (!fs::create_directory(dir, ec) && !ec) ec = std::make_error_code(std::errc::file_exists);
  if (!ec) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec)
    stop("The directory " + dir + " could not be created. The databases cannot be converted!",
         "Conversion error!");
}

void Conversion::buildDatabaseList() {
  if (exists(fileNameOf(2))) {
    store::RecordFile& f = fileNo(2);
    f.setName(fileNameOf(2));
    bool holds = f.open(store::Access::Shared) != 0 || f.hasRecords();
    f.close();
    if (holds)
      stop("The database list " + fileNameOf(2) +
               " exists already. The databases cannot be converted!",
           "Conversion error!");
  }
  for (int n : {102, 2, 8, 16})
    if (openFileNo(n) != 0) endConversion();
  store::RecordFile& box = fileNo(16);
  store::RecordFile& forums = fileNo(2);
  store::RecordFile& ol1 = fileNo(102);
  const int32_t today = vm::today();
  uint32_t firstOwner = 0;
  bool first = true;
  auto mailboxRecord = [&](const MailboxesRecord& b, uint32_t dirNumber) {
    forums.clear();
    ForumsRecord& f = rec<ForumsRecord>(2);
    f.ID = nextNr(8);
    if (f.ID == 0) endConversion();
    setText(f.DESCRIPTION, text(b.R_NAME));
    f.DIRNUMBER = dirNumber;
    f.TYPE = 2;
    f.CREATED = today;
    setText(f.MAILADDRESS, text(b.R_CISADRESS));
    f.PERSONID = static_cast<int32_t>(b.OWNID);
  };
  box.set();
  while (box.next() == 0) {
    MailboxesRecord b = rec<MailboxesRecord>(16);
    if (first) {
      firstOwner = b.OWNID;
      first = false;
      continue;
    }
    const uint32_t dirNumber = newDatabaseDirNumber();
    mailboxRecord(b, dirNumber);
    if (!uppDat(2, 1, 7)) endConversion();
    makeDatabaseDir(dirNumber);
  }
  forums.stream();
  ol1.set();
  while (ol1.next() == 0) {
    OldForumListRecord o = rec<OldForumListRecord>(102);
    if (o.TYPE == 2) {
      if (first) continue;
      box.clear();
      rec<MailboxesRecord>(16).OWNID = firstOwner;
      box.setFrom(key::BoxOwnKey);
      if (box.next() != 0 || rec<MailboxesRecord>(16).OWNID != firstOwner) continue;
      mailboxRecord(rec<MailboxesRecord>(16), o.FORUMNUMBER);
      if (!uppDat(2, 1, 7)) endConversion();
    } else {
      forums.clear();
      ForumsRecord& f = rec<ForumsRecord>(2);
      f.ID = nextNr(8);
      if (f.ID == 0) endConversion();
      setText(f.DESCRIPTION, withoutCisPrefix(text(o.DESCRIPTION)));
      f.DIRNUMBER = o.FORUMNUMBER;
      f.TYPE = o.TYPE;
      f.NOIMPORT = o.NOIMPORT;
      f.DUMMY = o.DUMMY;
      f.MSGCOUNT = o.MSGCOUNT;
      f.COUNTFLAG = o.COUNTFLAG;
      f.CREATED = o.CREATED;
      f.LOWDATE = o.LOWDATE;
      if (!uppDat(2, 4, 7)) endConversion();
    }
  }
  if (int rc = forums.flush())
    stop(std::string(store::errorText(rc)) + "\r\n" + forums.lastErrorText(), "Conversion error!");
  if (int rc = forums.buildKeys(); rc != 0 && rc != store::DuplicateKey)
    stop(std::string(store::errorText(rc)) + "\r\n" + forums.lastErrorText(), "Conversion error!");
}

bool Conversion::findMailRecord() {
  store::RecordFile& ol1 = fileNo(102);
  ol1.clear();
  setText(rec<OldForumListRecord>(102).DESCRIPTION, "CIS:MAIL");
  if (ol1.get(key::Ol1AlphaKey) != 0) return false;
  dirs().database = text(rec<OldForumListRecord>(102).DIRNAMN);
  return true;
}

void Conversion::checkSpace(const std::vector<std::string>& files, const std::string& what) {
  int64_t needed = 0;
  for (const std::string& f : files) needed += fileSize(dbFile(f));
  needed = needed * 3 / 2;
  int64_t free = environment().freeBytes(dirs().data);
  if (free >= 0 && free < needed)
    stop(what + " cannot be converted - too little free disk space! You need at least " +
             std::to_string(needed) + " bytes free space on " + dirs().data.substr(0, 2) + ".",
         "Conversion error!");
}

void Conversion::splitMail() {
  if (noMailDatabase_) return;
  if (!findMailRecord())
    stop(
        "The existing Mail record in the Forum file cannot be accessed! The databases cannot be "
        "converted!",
        "Conversion error!");
  for (int n : {125, 126, 127, 128, 209})
    if (exists(fileNameOf(n)))
      stop("The file " + fileNameOf(n) +
               " is left from an earlier conversion and may hold the only copy of old mail. Move "
               "it to a safe place and run the conversion again.",
           "Setup problem!");
  checkSpace({"IDX004.TPS", "IDX013.TPS", "IDX005.TPS"}, "Mail database");
  std::vector<std::pair<int, int>> moves = {{104, 127}, {105, 126}, {113, 125}};
  const bool codes = exists(dbFile("IDX001.TPS"));
  const bool links = exists(dbFile("IDX009.TPS"));
  if (codes) moves.push_back({101, 128});
  if (links) moves.push_back({9, 209});
  renameOrStop(moves);
  for (int n : {125, 126, 127})
    if (openFileNo(n) != 0) endConversion();
  if (codes && openFileNo(128) != 0) endConversion();
  if (links && openFileNo(209) != 0) endConversion();
  setDetail(" Converting mail file!");
  store::RecordFile& oldMail = fileNo(125);
  store::RecordFile& oldText = fileNo(127);
  store::RecordFile& forums = fileNo(2);
  const int64_t total = oldMail.records();
  int64_t copied = 0;
  forums.set();
  while (forums.next() == 0) {
    ForumsRecord f = rec<ForumsRecord>(2);
    store::Position fpos = forums.position();
    if (f.TYPE == 1) continue;
    dirs().database = "F" + std::to_string(f.DIRNUMBER);
    for (int n : {13, 4, 1, 9})
      if (openFileNo(n) != 0) endConversion();
    store::RecordFile& mail = fileNo(13);
    store::RecordFile& txt = fileNo(4);
    store::RecordFile& cod = fileNo(1);
    store::RecordFile& sin = fileNo(9);
    if (mail.hasRecords() || txt.hasRecords() || cod.hasRecords() || sin.hasRecords())
      stop("The mail database directory " + dbFile("") +
               " holds files already. The databases cannot be converted!",
           "Conversion error!");
    store::Transaction t;
    if (int rc = t.begin({&mail, &txt, &cod, &sin}, 5); rc != 0)
      stop(t.lastErrorText() + "\r\nTransaction could not be started!", "Transaction error");
    std::set<uint32_t> ids;
    const uint32_t owner = static_cast<uint32_t>(f.PERSONID);
    oldMail.clear();
    rec<OldMailRecord>(125).DATE = INT32_MAX;
    rec<OldMailRecord>(125).TIME = INT32_MAX;
    rec<OldMailRecord>(125).OWNID = owner;
    oldMail.setFrom(key::Ol3DateKey);
    while (oldMail.next() == 0 && rec<OldMailRecord>(125).OWNID == owner) {
      mail.clear();
      copyByName(125, 13);
      if (!uppDat(13, 4, 8, &t)) endConversion();
      ids.insert(+rec<OldMailRecord>(125).MAILID);
      oldText.clear();
      rec<MsgTextRecord>(127).MSGNUMBER = rec<OldMailRecord>(125).MAILID;
      if (oldText.get(key::Ol5IdKey) == 0) {
        txt.clear();
        copyByName(127, 4);
        if (!uppDat(4, 4, 8, &t)) endConversion();
      }
    }
    // The key words and their links go with the mail.
    if (codes) {
      store::RecordFile& oc = fileNo(128);
      oc.set();
      while (oc.next() == 0) {
        cod.clear();
        copyByName(128, 1);
        rec<CodesRecord>(1).TYPE = 1;
        if (!uppDat(1, 4, 8, &t)) endConversion();
      }
    }
    if (links) {
      store::RecordFile& ol = fileNo(209);
      ol.set();
      while (ol.next() == 0) {
        if (!ids.count(+rec<SIndexRecord>(209).MSGNUMBER)) continue;
        sin.clear();
        copyByName(209, 9);
        if (!uppDat(9, 4, 8, &t)) endConversion();
      }
    }
    if (t.commit() != 0)
      stop(t.lastErrorText() + "\r\nThe mail of " + text(f.DESCRIPTION) +
               " could not be stored. The databases cannot be converted!",
           "Conversion error!");
    if (int rc = mail.buildKeys(); rc != 0 && rc != store::DuplicateKey)
      stop("The Mail file could not be rebuilt! The databases cannot be converted!",
           "Conversion error!");
    if (int rc = txt.buildKeys(); rc != 0 && rc != store::DuplicateKey)
      stop("The Mail text file could not be rebuilt! The databases cannot be converted!",
           "Conversion error!");
    for (store::RecordFile* file : {&cod, &sin})
      if (int rc = file->buildKeys(); rc != 0 && rc != store::DuplicateKey)
        stop("The key word file could not be rebuilt! The databases cannot be converted!",
             "Conversion error!");
    copied += static_cast<int64_t>(ids.size());
    if (forums.getByPosition(fpos) == 0) {
      rec<ForumsRecord>(2).MSGCOUNT = static_cast<uint32_t>(mail.records());
      rec<ForumsRecord>(2).COUNTFLAG = 1;
      uppDat(2, 2, 7);
    }
    for (int n : {13, 4, 1, 9}) closeFileNo(n);
    dosFunc(3, "", "", dbFile("IDX015.TPS"));
    forums.setPosition(fpos);
    forums.next();
  }
  if (copied != total)
    stop(std::to_string(total - copied) +
             " mails could not be given to a mailbox. The old mail files stay as they are; the "
             "databases cannot be converted!",
         "Conversion error!");
}

void Conversion::convertMailPersons() {
  if (noMailDatabase_) return;
  store::RecordFile& forums = fileNo(2);
  store::RecordFile& oldPerson = fileNo(126);
  forums.set();
  while (forums.next() == 0) {
    ForumsRecord f = rec<ForumsRecord>(2);
    if (f.TYPE == 1) continue;
    dirs().database = "F" + std::to_string(f.DIRNUMBER);
    closeFileNo(5);
    closeFileNo(13);
    for (int n : {5, 13})
      if (openFileNo(n) != 0) endConversion();
    store::RecordFile& per = fileNo(5);
    store::RecordFile& mail = fileNo(13);
    const uint32_t owner = static_cast<uint32_t>(f.PERSONID);
    if (!mail.hasRecords()) {
      per.clear();
      rec<PersonRecord>(5).PERSONID = owner;
      if (per.get(key::PerPersonKey) != 0) {
        oldPerson.clear();
        rec<OldPersonRecord>(126).PERSONID = owner;
        if (oldPerson.get(0) == 0) {
          per.clear();
          copyByName(126, 5);
          rec<PersonRecord>(5).DUMMY = 0;
          if (!uppDat(5, 1, 7)) endConversion();
        }
      }
      closeFileNo(5);
      closeFileNo(13);
      continue;
    }
    setDetail(text(f.DESCRIPTION) + " - converting person file!");
    store::Transaction t;
    if (int rc = t.begin({&per}, 5); rc != 0)
      stop(t.lastErrorText() + "\r\nTransaction could not be started!", "Transaction error");
    auto count = [&](int keyNo, bool from, const PersonRecord& p) {
      uint32_t n = 0;
      mail.clear();
      MailRecord& m = rec<MailRecord>(13);
      char alpha[10];
      std::memset(alpha, ' ', sizeof alpha);
      std::memcpy(alpha, p.LASTNAME, sizeof alpha);
      if (from) {
        std::memcpy(m.FROMALPHA, alpha, sizeof alpha);
        m.FROMID = p.PERSONID;
      } else {
        std::memcpy(m.TOALPHA, alpha, sizeof alpha);
        m.TOID = p.PERSONID;
      }
      m.DATE = INT32_MAX;
      m.TIME = INT32_MAX;
      m.MAILID = UINT32_MAX;
      mail.setFrom(keyNo);
      while (mail.next() == 0) {
        const MailRecord& r = rec<MailRecord>(13);
        const char* a = from ? r.FROMALPHA : r.TOALPHA;
        uint32_t id = from ? r.FROMID : r.TOID;
        if (comparePadded(std::string_view(a, 10), std::string_view(alpha, 10)) != 0 ||
            id != p.PERSONID)
          break;
        ++n;
      }
      return n;
    };
    oldPerson.set();
    while (oldPerson.next() == 0) {
      per.clear();
      copyByName(126, 5);
      PersonRecord p = rec<PersonRecord>(5);
      p.DUMMY = 0;
      p.FROMCOUNT = count(key::MaiFromKey, true, p);
      p.TOCOUNT = count(key::MaiToKey, false, p);
      if (p.FROMCOUNT == 0 && p.TOCOUNT == 0 && p.PERSONID != owner) continue;
      rec<PersonRecord>(5) = p;
      if (!uppDat(5, 4, 8, &t)) endConversion();
    }
    if (t.commit() != 0)
      stop(t.lastErrorText() + "\r\nThe persons of " + text(f.DESCRIPTION) +
               " could not be stored. The databases cannot be converted!",
           "Conversion error!");
    if (int rc = per.buildKeys(); rc != 0 && rc != store::DuplicateKey)
      stop("The Person file could not be rebuilt! The databases cannot be converted!",
           "Conversion error!");
    closeFileNo(5);
    closeFileNo(13);
  }
  for (int n : {125, 126, 127, 128, 209}) closeFileNo(n);
  // Every mailbox committed and every mail was copied: the old files go.
  if (!findMailRecord()) return;
  for (int n : {125, 126, 127, 128, 209})
    if (exists(fileNameOf(n))) dosFunc(3, "", "", fileNameOf(n));
}

void Conversion::convertForumFiles() {
  store::RecordFile& forums = fileNo(2);
  forums.set();
  while (forums.next() == 0) {
    ForumsRecord f = rec<ForumsRecord>(2);
    if (f.TYPE != 1) continue;
    dirs().database = "F" + std::to_string(f.DIRNUMBER);
    for (int n : {5, 126, 1, 128}) closeFileNo(n);
    for (int n : {126, 128})
      if (exists(fileNameOf(n)))
        stop("The file " + fileNameOf(n) +
                 " is left from an earlier conversion and may hold the only copy of old records. "
                 "Move it to a safe place and run the conversion again.",
             "Setup problem!");
    checkSpace({"IDX005.TPS", "IDX001.TPS"}, "Msg database");
    const bool persons = exists(dbFile("IDX005.TPS"));
    const bool codes = exists(dbFile("IDX001.TPS"));
    std::vector<std::pair<int, int>> moves;
    if (persons) moves.push_back({105, 126});
    if (codes) moves.push_back({101, 128});
    renameOrStop(moves);
    for (int n : {5, 1})
      if (openFileNo(n) != 0) endConversion();
    if (persons && openFileNo(126) != 0) endConversion();
    if (codes && openFileNo(128) != 0) endConversion();
    store::RecordFile& per = fileNo(5);
    store::RecordFile& cod = fileNo(1);
    setDetail(text(f.DESCRIPTION) + " - converting person file!");
    if (persons) {
      store::Transaction t;
      if (int rc = t.begin({&per}, 5); rc != 0)
        stop(t.lastErrorText() + "\r\nTransaction could not be started!", "Transaction error");
      store::RecordFile& op = fileNo(126);
      op.set();
      while (op.next() == 0) {
        per.clear();
        copyByName(126, 5);
        rec<PersonRecord>(5).DUMMY = 0;
        if (!uppDat(5, 4, 8, &t)) endConversion();
      }
      if (t.commit() != 0)
        stop(t.lastErrorText() + "\r\nThe persons of " + text(f.DESCRIPTION) +
                 " could not be stored. The databases cannot be converted!",
             "Conversion error!");
      if (int rc = per.buildKeys(); rc != 0 && rc != store::DuplicateKey)
        stop("The Person file could not be rebuilt! The databases cannot be converted!",
             "Conversion error!");
    }
    setDetail(text(f.DESCRIPTION) + " - converting key word file!");
    bool allAdded = true;
    if (codes) {
      if (cod.lock(5) != 0)
        stop("The key word file of " + text(f.DESCRIPTION) + " is in use by another program.",
             "Conversion error!");
      cod.stream();
      store::RecordFile& oc = fileNo(128);
      oc.set();
      while (oc.next() == 0) {
        cod.clear();
        copyByName(128, 1);
        rec<CodesRecord>(1).TYPE = 1;
        if (cod.add() != 0) allAdded = false;  // a key word already there
      }
      if (cod.flush() != 0)
        stop("The key words of " + text(f.DESCRIPTION) +
                 " could not be stored. The databases cannot be converted!",
             "Conversion error!");
      cod.unlock();
    }
    for (int n : {5, 126, 1, 128}) closeFileNo(n);
    if (allAdded && codes) dosFunc(3, "", "", fileNameOf(128));
    if (persons) dosFunc(3, "", "", fileNameOf(126));
  }
  setDetail("");
}

void Conversion::removeMailHeaders() {
  if (noMailDatabase_) return;
  setDetail(" Removing mail Internet headers!");
  store::RecordFile& forums = fileNo(2);
  forums.set();
  while (forums.next() == 0) {
    ForumsRecord f = rec<ForumsRecord>(2);
    if (f.TYPE == 1) continue;
    dirs().database = "F" + std::to_string(f.DIRNUMBER);
    if (openFileNo(4) != 0) endConversion();
    store::RecordFile& txt = fileNo(4);
    if (txt.lock(environment().lockWaitSeconds) != 0)
      stop("The mail text file of " + text(f.DESCRIPTION) +
               " is in use by another program. Close that program and run the conversion again.",
           "Conversion error!");
    txt.stream();
    txt.set();
    while (txt.next() == 0) {
      std::string& memo = txt.memo(0);
      if (!isHeaderLine(std::string_view(memo).substr(0, std::min<std::size_t>(memo.size(), 15))))
        continue;
      cleanMimeText(MemoMax, memo);
      uppDat(4, 2, 7);
    }
    if (txt.flush() != 0)
      stop("The mail texts of " + text(f.DESCRIPTION) + " could not be stored.",
           "Conversion error!");
    txt.unlock();
    closeFileNo(4);
  }
}

void Conversion::finishUpgrade() {
  for (int n : {102, 2, 8, 16}) closeFileNo(n);
  const Directories& d = dirs();
  const std::string p = d.program;
  dosFunc(3, "", "", joinPath(p, "IDX002.TPS"));
  dosFunc(3, "", "", joinPath(p, "IDX016.TPS"));
  std::error_code ec;
  fs::create_directories(joinPath(p, "TEMP"), ec);
  const std::string saveFile = joinPath(d.temp, "IDX018.TPS");
  if (exists(saveFile)) {
    if (!dosFunc(1, "", joinPath(p, "CFG/IDX018.TPS"), saveFile)) endConversion();
    dosFunc(3, "", "", saveFile);
  }
  if (openFileNo(8) != 0) endConversion();
  DirectorySettings paths;
  if (!loadDirectories(8, paths, true)) endConversion();
  if (upperClipped(d.temp) == upperClipped(p)) {
    for (const char* n : {"IDX010.TPS", "IDX019.TPS"})
      if (exists(joinPath(p, n))) dosFunc(3, "", "", joinPath(p, n));
    paths.temp = joinPath(p, "TEMP");
    saveDirectories(8, paths);
  }
  saveVersion(8, 330);
  closeFileNo(8);
  dosFunc(4, "", p, "IDX*.TPS");
}

}  // namespace vm::upg

// The TPS driver: one SQLCipher database per record file.
//
// Layout of a file: table "rec" with the record position "_pos" (INTEGER
// PRIMARY KEY AUTOINCREMENT, so positions follow insertion order and are
// never reused), one column "f_<FIELD>" per declared field (numbers as
// INTEGER, text as blank-padded TEXT compared bytewise, arrays and byte
// groups as BLOB), a shadow column "u_<FIELD>" holding the upper-cased text
// of every text field that a key ignoring case uses, and one "m_<MEMO>" BLOB
// per memo. Each key is an index "k_<KEY>" over its components in their
// directions; keys that allow duplicates end with _pos so that equal keys
// keep insertion order. Table "vm_layout" holds the declaration's signature
// (checked at open: code 47) and whether the keys must be rebuilt (code 46).
// An add-only file (RecordFile::setAddOnly) leaves AUTOINCREMENT out; one
// that trims blanks (RecordFile::setBlanksTrimmed) stores its text fields
// that no key uses without their trailing blanks.
//
// Files that lie in one directory share one connection (the "hub"), each
// attached under a schema of its own, so that a transaction over several
// files of a database commits atomically. This SQLite build attaches at most
// ten databases to a connection; a full hub makes room by opening another.
// A commit over several files is atomic on disk only through SQLite's
// super-journal, which it writes beside the connection's main database and
// only when that is a real file: the main database of a hub is an empty
// file of its own in the directory (".vmhub-<pid>-<n>", never written,
// removed when the hub closes), and every record file keeps a rollback
// journal (DELETE: nothing is left beside the file after a commit).
//
// A logged file (RecordFile::setLogged) has a second table "log" of the same
// columns, indexed along the first key only ("l_<KEY>"), that takes its
// added records with the positions the table would have given them; they
// move into "rec" in one statement when the log has grown large, when the
// file closes, and before a read along another key, a rewrite, a removal or
// a key build; when "rec" holds fewer records than the log, its records
// join the log instead, which takes its place under its name, and the keys
// are built on it. Reads of a file whose log holds records see both tables
// (range queries over the two, merged in key order). Log records are newer
// than every record of the table, so positions still follow insertion.
// Along the keys a file names with RecordFile::setLogKeys the log has no
// index on disk: the file keeps the log's entries along them in memory, as
// byte strings that compare as SQLite orders the key (encodeKey), and
// reads along them merge the table's range query with those entries. What
// is known of the log holds until a rollback of the hub or, for a file not
// opened exclusively, until another connection commits to it (the
// database's data_version); then it is read again.
//
// A file of (SYSID, WORDID) pairs that asks for posting lists
// (RecordFile::usePostingLists) has none of the above but vm_layout: its
// tables and their reads and writes are those of store_pairs.cpp. Its adds
// are held in memory until a commit of the hub writes them, so every COMMIT
// here first writes what the hub's pair files hold (a failure fails the
// commit) and every rollback drops it.
//
// Reading along a key: a thread's sequence remembers the record it returned
// last (its key values and position) and fetches the following records in
// batches with one range query per key level: "components 1..L-1 equal,
// component L beyond", deepest level first. Every query runs on an index.
// A batch is dropped as soon as the file changes, and the next read starts
// again from the remembered record, so writing while reading is safe.
#include <errno.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "platform/store/tps_driver.h"

namespace vm::store {
namespace {

// The page cache of a file (PRAGMA cache_size in KB, negative): 32 MB.
constexpr const char* kFullCache = "-32768";

// The most of a file of pairs opened to be read that is mapped (PRAGMA
// mmap_size, bytes): 1 GB.
constexpr const char* kPairsMapped = "1073741824";

// Has the pages of the file mapped by its connection entered in the
// process's page tables in one call: a page met for the first time through
// the mapping otherwise costs a fault each (or each few), which on a
// virtual machine costs more than reading the page. Nothing when the file
// is not mapped.
void enterMappedPages(sqlite3* db, const std::string& schema) {
#ifdef MADV_POPULATE_READ
  sqlite3_mutex* mutex = sqlite3_db_mutex(db);
  sqlite3_mutex_enter(mutex);
  sqlite3_file* file = nullptr;
  sqlite3_int64 size = 0;
  void* at = nullptr;
  if (sqlite3_file_control(db, schema.c_str(), SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK &&
      file && file->pMethods && file->pMethods->iVersion >= 3 &&
      file->pMethods->xFileSize(file, &size) == SQLITE_OK && size > 0 && size <= INT32_MAX &&
      file->pMethods->xFetch(file, 0, static_cast<int>(size), &at) == SQLITE_OK && at) {
    (void)madvise(at, static_cast<size_t>(size), MADV_POPULATE_READ);
    file->pMethods->xUnfetch(file, 0, at);
  }
  sqlite3_mutex_leave(mutex);
#else
  (void)db;
  (void)schema;
#endif
}

// The cipher key of an encrypted file, derived from its owner password and
// the salt in the file's first 16 bytes as the cipher itself derives it
// (PBKDF2-HMAC-SHA1, 64000 rounds, 32 bytes), and handed over raw. The
// derivation is the slow part of an open: it is done once per file and
// process. Files that cannot be read yet keep the password.
// Derived keys by password and salt.
std::map<std::string, std::string>& derivedKeys() {
  static std::map<std::string, std::string> cache;
  return cache;
}

std::string toHex(const unsigned char* p, std::size_t n) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += hex[p[i] >> 4];
    out += hex[p[i] & 15];
  }
  return out;
}

// The raw key (hex) for a password and salt; empty when it cannot be made.
std::string deriveKey(const std::string& password, const unsigned char* salt) {
  std::string id = password + '\0' + std::string(reinterpret_cast<const char*>(salt), 16);
  auto it = derivedKeys().find(id);
  if (it != derivedKeys().end()) return it->second;
  unsigned char key[32];
  if (!PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()), salt, 16, 64000,
                              sizeof key, key))
    return {};
  std::string hex = toHex(key, sizeof key);
  OPENSSL_cleanse(key, sizeof key);
  return derivedKeys().emplace(id, hex).first->second;
}

std::string cipherKey(const std::string& path, const std::string& password) {
  if (password.empty()) return password;
  unsigned char salt[16];
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return password;
  bool got = pread(fd, salt, sizeof salt, 0) == static_cast<ssize_t>(sizeof salt);
  ::close(fd);
  if (!got) return password;
  std::string hex = deriveKey(password, salt);
  return hex.empty() ? password : "x'" + hex + "'";
}

// The key for a new file: the raw key with the salt the cipher stores in the
// file. Files made by this process for one password share a random salt,
// so the derivation is paid once.
std::string newFileKey(const std::string& password) {
  static std::map<std::string, std::string> salts;
  auto it = salts.find(password);
  if (it == salts.end()) {
    unsigned char salt[16];
    if (RAND_bytes(salt, sizeof salt) != 1) return password;
    it = salts.emplace(password, std::string(reinterpret_cast<char*>(salt), sizeof salt)).first;
  }
  const auto* salt = reinterpret_cast<const unsigned char*>(it->second.data());
  std::string hex = deriveKey(password, salt);
  return hex.empty() ? password : "x'" + hex + toHex(salt, 16) + "'";
}

// Power-loss safety costs syncs at every commit: NORMAL unless the setting
// VELLUMAR_SYNC says FULL, or OFF (tests: a killed process needs only the
// journal, which stays). Scratch files are never synced. With OFF SQLite
// writes no super-journal, so a commit over several files is then atomic
// only against errors, not against a kill.
std::string syncLevel(bool scratch) {
  if (scratch) return "OFF";
  const char* sync = std::getenv("VELLUMAR_SYNC");
  std::string level = sync ? sync : "";
  if (level == "OFF" || level == "FULL") return level;
  return "NORMAL";
}

int nextSchemaNumber() {
  static int n = 0;
  return ++n;
}

}  // namespace

void TpsImpl::planColumns() {
  const FileDecl& d = decl();
  std::vector<bool> shadow(d.fields.size(), false);
  for (const auto& k : d.keys)
    if (k.noCase)
      for (const auto& p : k.parts)
        if (d.fields[p.field].type == FieldType::String) shadow[p.field] = true;
  std::vector<bool> keyed(d.fields.size(), false);
  for (const auto& k : d.keys)
    for (const auto& p : k.parts) keyed[p.field] = true;
  for (std::size_t i = 0; i < d.fields.size(); ++i) {
    const bool text = d.fields[i].type == FieldType::String && d.fields[i].elements == 1;
    columns_.push_back(
        {"f_" + d.fields[i].name, static_cast<int>(i), false, -1, text && !keyed[i]});
  }
  for (std::size_t i = 0; i < d.fields.size(); ++i)
    if (shadow[i]) columns_.push_back({"u_" + d.fields[i].name, static_cast<int>(i), true, -1});
  for (std::size_t i = 0; i < d.memos.size(); ++i)
    columns_.push_back({"m_" + d.memos[i].name, -1, false, static_cast<int>(i)});
}

std::string TpsImpl::createSql(const std::string& schema) const {
  // See RecordFile::setAddOnly (the log's positions follow the record).
  const bool highest = !file_.addOnly() || file_.logged();
  std::string sql = "CREATE TABLE " + schema + ".rec (_pos INTEGER PRIMARY KEY" +
                    (highest ? " AUTOINCREMENT" : "");
  for (const auto& c : columns_) {
    sql += ", " + c.name;
    if (c.memo >= 0) {
      sql += " BLOB NOT NULL DEFAULT x''";
      continue;
    }
    const FieldDecl& f = decl().fields[c.field];
    if (f.elements > 1 || f.type == FieldType::Bytes)
      sql += " BLOB NOT NULL DEFAULT x''";
    else if (f.type == FieldType::String)
      sql += " TEXT NOT NULL DEFAULT ''";
    else
      sql += " INTEGER NOT NULL DEFAULT 0";
  }
  return sql + ")";
}

// The log of a logged file: the table as it is made (its positions kept in
// the database's sequence too, so that the log can become the table), its
// first key.
std::string TpsImpl::logSql(const std::string& schema) const {
  std::string sql = createSql(schema);
  const std::string from = schema + ".rec (";
  sql.replace(sql.find(from), from.size(), schema + ".log (");
  sql += ";";
  if (!decl().keys.empty()) {
    const KeyDecl& k = decl().keys[0];
    sql += std::string("CREATE ") + (k.unique ? "UNIQUE " : "") + "INDEX IF NOT EXISTS " + schema +
           ".l_" + k.name + " ON log(";
    for (std::size_t i = 0; i < k.parts.size(); ++i) {
      if (i) sql += ", ";
      sql += keyColumn(k.parts[i], k.noCase) + (k.parts[i].descending ? " DESC" : "");
    }
    if (!k.unique) sql += ", _pos";
    sql += ");";
  }
  return sql;
}

// A log is kept only for files whose reads name no shadow column, so that
// the range queries over both tables order by the columns they return.
bool TpsImpl::loggedLayout() const {
  if (!file_.logged()) return false;
  for (const auto& c : columns_)
    if (c.shadow) return false;
  // The kept entries order arrays by their first element, SQLite by bytes.
  for (int key : file_.logKeys())
    for (const KeyPart& p : decl().keys[key].parts)
      if (decl().fields[p.field].elements > 1) return false;
  return true;
}

std::string TpsImpl::keyColumn(const KeyPart& p, bool noCase) const {
  const FieldDecl& f = decl().fields[p.field];
  bool folded = noCase && f.type == FieldType::String;
  return (folded ? "u_" : "f_") + f.name;
}

std::vector<std::string> TpsImpl::indexSql(const std::string& schema) const {
  std::vector<std::string> out;
  for (const auto& k : decl().keys) {
    std::string sql = std::string("CREATE ") + (k.unique ? "UNIQUE " : "") + "INDEX " + schema +
                      ".k_" + k.name + " ON rec(";
    for (std::size_t i = 0; i < k.parts.size(); ++i) {
      if (i) sql += ", ";
      sql += keyColumn(k.parts[i], k.noCase) + (k.parts[i].descending ? " DESC" : "");
    }
    if (!k.unique) sql += ", _pos";
    out.push_back(sql + ")");
  }
  return out;
}

std::string TpsImpl::selectList() const {
  std::string s = "_pos";
  for (const auto& c : columns_)
    if (!c.shadow) s += ", " + c.name;
  return s;
}

int TpsImpl::sqlFail(int rc, int fallback) {
  int code = codeOf(rc);
  if (code == Ok) code = fallback ? fallback : DriverError;
  return fail(code, hub_ ? sqlite3_errmsg(hub_->db) : errorText(code));
}

// ---- open, create, close ------------------------------------------------------

// A new file appears at its name only whole: it is made under a temporary
// name in the same directory (".vmnew-<name>-<pid>", owner-only), its key,
// schema and signature written and synced, then renamed into place and the
// directory synced. A kill leaves at most the temporary file, which the next
// creation of the name (or the removal of the database) takes away.
int TpsImpl::create() {
  namespace fs = std::filesystem;
  if (int rc = checkPlace(false)) return rc;
  const std::string& path = file_.name();
  const std::string temp = temporaryName(path);
  std::error_code ec;
  fs::remove(temp, ec);
  fs::remove(temp + "-journal", ec);
  // Owner-only whatever the umask (message texts are not encrypted); the
  // journals SQLite makes beside the file take its mode.
  int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(errno == ENOSPC ? DriverError : AccessDenied, std::strerror(errno));
  if (::fchmod(fd, 0600) != 0) {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(AccessDenied, std::strerror(errno));
  }
  ::close(fd);
  auto abandon = [&](int code, std::string msg) {
    fs::remove(temp, ec);
    fs::remove(temp + "-journal", ec);
    return fail(code, std::move(msg));
  };
  sqlite3* db = nullptr;
  prepareSqlite();
  int rc = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close(db);
    return abandon(rc == SQLITE_CANTOPEN ? AccessDenied : codeOf(rc), errorText(AccessDenied));
  }
  // Owner password: the database key. Never logged.
  const std::string& owner = file_.ownerPassword();
  if (!owner.empty()) {
    std::string key = newFileKey(owner);
    sqlite3_key(db, key.data(), static_cast<int>(key.size()));
  }
  // Pages of the size the file asks for (4 KB unless it says otherwise). An
  // encrypted file states it at every open (see attach()).
  const std::string pages = std::to_string(file_.pageSize());
  exec(db, (owner.empty() ? "PRAGMA page_size=" : "PRAGMA cipher_page_size=") + pages);
  if (!owner.empty() && !pagesChecked()) exec(db, "PRAGMA cipher_use_hmac=OFF");
  // Nothing opens the file under its temporary name: should the making
  // stop half way, the next making removes what it left. So the making
  // syncs nothing of its own (not its journal, nor the directory that
  // journal is made in); the file is synced once, whole, before it is
  // renamed into place.
  const std::string sync = syncLevel(file_.scratch());
  exec(db, "PRAGMA synchronous=OFF");
  const bool lists = file_.postingLists() && PairStore::fits(decl());
  // A file of posting lists gives the pages its log frees back to the disk
  // after each merge (see PairStore::mergeNow); set before the first table.
  if (lists) exec(db, "PRAGMA auto_vacuum=INCREMENTAL");
  std::string sql = "BEGIN;";
  if (lists) {
    sql += PairStore::layoutSql("main");
  } else {
    sql += createSql("main") + ";";
    for (auto& i : indexSql("main")) sql += i + ";";
    if (loggedLayout()) sql += logSql("main");
  }
  sql += "CREATE TABLE vm_layout (signature TEXT NOT NULL, keys_pending INTEGER NOT NULL);";
  sql += "INSERT INTO vm_layout VALUES ('" + std::to_string(decl().signature()) + "', 0);COMMIT;";
  rc = exec(db, sql);
  std::string msg = sqlite3_errmsg(db);
  if (rc != SQLITE_OK) exec(db, "ROLLBACK");
  int closed = sqlite3_close(db);
  if (rc != SQLITE_OK) return abandon(codeOf(rc), msg);
  if (closed != SQLITE_OK) return abandon(DriverError, errorText(DriverError));
  if (sync != "OFF" && !syncFile(temp))
    return abandon(DriverError, "the new file could not be synced");
  // A journal left at the final name by an earlier file would be played
  // back into the new one.
  fs::remove(path + "-journal", ec);
  return putInPlace(temp, sync != "OFF");
}

bool TpsImpl::unfinished() {
  const std::string& path = file_.name();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return false;
  if (size == 0) return true;
  // A record needs two pages at least (the schema's and the table's), and a
  // page has 512 bytes at least: anything shorter, readable or not, holds
  // none, unless a journal beside it has yet to put pages back.
  if (size < 1024 && !std::filesystem::exists(path + "-journal", ec)) return true;
  // A database without a single table: its making stopped before the
  // schema was committed (an older way of making files could leave it).
  const std::string key = cipherKey(path, file_.ownerPassword());
  prepareSqlite();
  for (const PageLayout& layout : layoutsToTry()) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK && !key.empty()) {
      sqlite3_key(db, key.data(), static_cast<int>(key.size()));
      exec(db, "PRAGMA cipher_page_size=" + std::to_string(layout.pages));
      if (!layout.checked) exec(db, "PRAGMA cipher_use_hmac=OFF");
    }
    bool read = false, none = false;
    if (rc == SQLITE_OK) {
      Statement st(db, "SELECT count(*) FROM sqlite_master");
      read = st.ok() && sqlite3_step(st.get()) == SQLITE_ROW;
      none = read && sqlite3_column_int(st.get(), 0) == 0;
    }
    sqlite3_close(db);
    if (read) return none;
  }
  return false;
}

int TpsImpl::open(Access access) {
  if (int rc = checkPlace(true)) return rc;
  const std::string& path = file_.name();
  if (::access(path.c_str(), R_OK | W_OK) != 0) return fail(AccessDenied);

  Hub* hub = acquireHub(directoryOf(path));
  if (!hub) return hubFailure().empty() ? fail(NoMemory) : fail(DriverError, hubFailure());
  std::string schema = "s" + std::to_string(nextSchemaNumber());
  if (int rc = attach(hub, path, schema)) {
    std::string msg = sqlite3_errmsg(hub->db);
    releaseHub(hub);
    return fail(codeOf(rc) == NoFile ? AccessDenied : codeOf(rc), msg);
  }
  hub_ = hub;
  schema_ = schema;
  access_ = access;
  path_ = path;
  keysKeptByAppends_ = false;

  // The stored layout must be the declared one.
  int result = Ok;
  std::string text;
  {
    Statement st(hub->db, "SELECT signature, keys_pending FROM " + schema + ".vm_layout");
    if (!st.ok()) {
      int prc = st.prepareResult();
      text = sqlite3_errmsg(hub->db);
      // An unreadable database (wrong owner password, not a database) is a
      // driver error; a database without our layout table has another layout.
      result = (prc & 0xff) == SQLITE_ERROR ? BadLayout : codeOf(prc);
      if (result == Busy) result = AccessDenied;
    } else if (sqlite3_step(st.get()) == SQLITE_ROW) {
      std::string sig = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
      keysPending_ = sqlite3_column_int(st.get(), 1) != 0;
      if (sig != std::to_string(decl().signature())) result = BadLayout;
    } else {
      result = BadLayout;
    }
  }
  // A file of pairs keeps them as posting lists; a file of pairs in rows
  // is converted at its first open by a build that keeps lists.
  bool lists = false;
  if (result == Ok) {
    lists = PairStore::present(hub->db, schema);
    if (lists && !PairStore::fits(decl())) {
      result = BadLayout;
    } else if (lists || (file_.postingLists() && PairStore::fits(decl()))) {
      // A conversion is a transaction of its own; when it fails (the file
      // busy elsewhere) the file opens in rows and the next open tries
      // again.
      if (!pairs_) pairs_ = std::make_unique<PairStore>(decl());
      pairs_->bind(hub, schema);
      if (lists || pairs_->convert() == Ok) {
        lists = true;
        keysPending_ = false;
        // Read in place: a search walks a few pages of many words' lists
        // and reads each page once or twice, which the page cache (small
        // while reads are spread) would read again and copy each time.
        // Writes still go through the file (and the journal) as before.
        // A file opened to be read has the reads a search starts with made
        // once now (a failure there is left to the reads themselves).
        if (access == Access::Shared) {
          exec(hub->db, "PRAGMA " + schema + ".mmap_size=" + kPairsMapped);
          enterMappedPages(hub->db, schema);
          (void)pairs_->readyReads();
        }
      } else {
        pairs_->unbind();
      }
    }
  }
  if (result == Ok && !lists) {
    Statement st(hub->db,
                 "SELECT count(*) FROM " + schema +
                     ".sqlite_master WHERE type='index' AND name LIKE 'k\\_%' ESCAPE '\\'");
    int have =
        (st.ok() && sqlite3_step(st.get()) == SQLITE_ROW) ? sqlite3_column_int(st.get(), 0) : -1;
    if (keysPending_ || have != static_cast<int>(decl().keys.size())) result = BadKeys;
    keysMissing_ = have != static_cast<int>(decl().keys.size());
  }
  logged_ = false;
  keysMissing_ = keysMissing_ && !lists;
  forgetLog();
  if (!lists && (result == Ok || result == BadKeys)) {
    Statement st(hub->db, "SELECT 1 FROM " + schema + ".sqlite_master WHERE name = 'log'");
    logged_ = st.ok() && sqlite3_step(st.get()) == SQLITE_ROW;
  }
  if (result == Ok && access == Access::Exclusive) {
    exec(hub->db, "PRAGMA " + schema + ".locking_mode=EXCLUSIVE");
    sqlite3_busy_timeout(hub->db, 1000);
    int rc = exec(hub->db, "UPDATE " + schema + ".vm_layout SET keys_pending = keys_pending");
    sqlite3_busy_timeout(hub->db, kDefaultWaitMs);
    if (rc != SQLITE_OK) {
      // Held by another connection: access denied; anything else (a full
      // disk) is the driver's error with its text.
      result = codeOf(rc) == Busy ? AccessDenied : codeOf(rc);
      text = sqlite3_errmsg(hub->db);
    }
  }
  // A file whose keys need building stays open so that buildKeys() can run.
  if (result != Ok && result != BadKeys) {
    close();
    return fail(result, text);
  }
  if (result == BadKeys) return fail(BadKeys);
  return ok();
}

void TpsImpl::close() {
  if (!hub_) return;
  unlock();
  if (pairs()) {
    // What the file holds is written into the running transaction; if it
    // cannot be, that transaction fails at its commit.
    if (int rc = pairs_->writeHeld()) {
      pairsFail(rc);
      if (hub_->explicitTx || hub_->implicitTx) {
        hub_->doomed = rc;
        hub_->doomText = pairs_->message();
      }
    }
  }
  endImplicit();  // a failure stays in the file's error: close() has no result
  // The log's pairs move into the word side (a failure leaves them in the
  // log, where the next open reads them).
  if (pairs() && access_ != Access::ReadOnlyDenyAll && !hub_->explicitTx) pairs_->merge();
  if (pairs_) pairs_->unbind();
  // The log's records move into the table (a failure leaves them in the
  // log, where the next open reads them).
  if (logged_ && access_ != Access::ReadOnlyDenyAll && logCount() > 0) mergeLog();
  slots_.clear();
  keysKeptByAppends_ = false;
  Hub* hub = hub_;
  hub_ = nullptr;
  hub->pendingDetach.push_back(schema_);
  releaseHub(hub);
  dropThreadStates();
  changed();
}

// An encrypted scratch file (an import's staging) is written once and read
// back once by the run that made it, which removes it at its end: its
// pages carry no check of their own (the cipher's HMAC, which costs about
// as much as the encryption). Every other encrypted file keeps it.
bool TpsImpl::pagesChecked() const { return !file_.scratch(); }

std::vector<TpsImpl::PageLayout> TpsImpl::layoutsToTry() const {
  if (file_.ownerPassword().empty()) return {{file_.pageSize(), true}};
  // A scratch file left by an older build has checked pages; a scratch
  // file opened under a declaration that does not say so has none.
  std::vector<PageLayout> out;
  for (int pages : file_.pageSizesToOpen()) {
    out.push_back({pages, pagesChecked()});
    out.push_back({pages, !pagesChecked()});
  }
  return out;
}

// Attaches the file to the hub under the schema, with its key and the
// connection settings every record file has; the SQLite result.
int TpsImpl::attach(Hub* hub, const std::string& path, const std::string& schema) {
  const std::string owner = cipherKey(path, file_.ownerPassword());
  int rc = SQLITE_OK;
  for (const PageLayout& layout : layoutsToTry()) {
    // An attached encrypted file is read at the cipher's default page size
    // (and page check) of the moment, which is the process's: it is the
    // standard size (checked) at every other time. Files are opened from
    // one thread only.
    const int pages = layout.pages;
    const bool other = !owner.empty() && pages != RecordFile::kStandardPageSize;
    const bool unchecked = !owner.empty() && !layout.checked;
    if (other) exec(hub->db, "PRAGMA cipher_default_page_size=" + std::to_string(pages));
    if (unchecked) exec(hub->db, "PRAGMA cipher_default_use_hmac=OFF");
    Statement att(hub->db, "ATTACH DATABASE ?1 AS " + schema + " KEY ?2");
    sqlite3_bind_text(att.get(), 1, path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(att.get(), 2, owner.data(), static_cast<int>(owner.size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(att.get());
    if (unchecked) exec(hub->db, "PRAGMA cipher_default_use_hmac=ON");
    if (other)
      exec(hub->db,
           "PRAGMA cipher_default_page_size=" + std::to_string(RecordFile::kStandardPageSize));
    if (rc == SQLITE_DONE || owner.empty()) break;
  }
  if (rc != SQLITE_DONE) return rc;
  ++hub->attached;
  exec(hub->db, "PRAGMA " + schema + ".synchronous=" + syncLevel(file_.scratch()));
  exec(hub->db, "PRAGMA " + schema + ".journal_mode=DELETE");
  // A page cache of up to 32 MB per file: the word index and the large key
  // builds touch pages all over their indexes. A scratch file (an import's
  // staging) is written once in order and read back once: 2 MB, so that
  // its pages are reused rather than new memory touched for each. See
  // cacheSize() for a file read spread out by a search.
  exec(hub->db, "PRAGMA " + schema + ".cache_size=" + cacheSize());
  // Pages waiting for the commit stay in memory up to the full cache,
  // whatever the cache keeps of other pages.
  if (!file_.scratch()) exec(hub->db, "PRAGMA " + schema + ".cache_spill=" + kFullCache);
  return SQLITE_OK;
}

// A page cache of up to 32 MB per file: the word index and the large key
// builds touch pages all over their indexes. While reads are spread, 100
// pages: their buffers are used again in place of new memory for each page;
// 1 MB for a file of few pages (RecordFile::setFewPages).
std::string TpsImpl::cacheSize() const {
  if (spreadReaders_ > 0) return "100";
  if (file_.scratch()) return "-2048";
  return file_.fewPages() ? "-1024" : kFullCache;
}

void TpsImpl::cacheChanged() {
  if (hub_) exec(hub_->db, "PRAGMA " + schema_ + ".cache_size=" + cacheSize());
}

void TpsImpl::readSpread(bool on) {
  const bool was = spreadReaders_ > 0;
  spreadReaders_ = std::max(0, spreadReaders_ + (on ? 1 : -1));
  if (hub_ && was != (spreadReaders_ > 0))
    exec(hub_->db, "PRAGMA " + schema_ + ".cache_size=" + cacheSize());
}

int TpsImpl::moveTo(Hub* target) {
  if (target == hub_) return SQLITE_OK;
  std::string schema = "s" + std::to_string(nextSchemaNumber());
  if (int rc = attach(target, path_, schema)) return rc;
  slots_.clear();
  Hub* old = hub_;
  hub_ = target;
  old->pendingDetach.push_back(schema_);
  schema_ = schema;
  if (pairs()) pairs_->bind(target, schema);
  releaseHub(old);
  changed();
  return SQLITE_OK;
}

int TpsImpl::setKeysPending(bool pending) {
  keysPending_ = pending;
  return exec(hub_->db, "UPDATE " + schema_ +
                            ".vm_layout SET keys_pending = " + std::string(pending ? "1" : "0"));
}

int TpsImpl::empty() {
  if (pairs()) {
    if (int rc = pairs_->empty()) return pairsFail(rc);
    return ok();
  }
  // Through the table, so that the log's positions are never used again.
  if (int rc = mergeLog()) return rc;
  int rc = exec(hub_->db, "DELETE FROM " + schema_ + ".rec");
  recNone_ = -1;
  if (rc == SQLITE_OK) keysKeptByAppends_ = false;  // whole; the next append starts anew
  return rc == SQLITE_OK ? ok() : sqlFail(rc);
}

int TpsImpl::pack() {
  if (endImplicit()) return file_.lastError();
  if (hub_->explicitTx) return ok();
  if (int rc = mergeLog()) return rc;
  if (pairs())
    if (int rc = pairs_->cleanGone()) return pairsFail(rc);
  slots_.clear();
  int rc = exec(hub_->db, "VACUUM " + schema_);
  return rc == SQLITE_OK ? ok() : sqlFail(rc);
}

int TpsImpl::buildKeys() {
  // The lists need no keys: the log moves into the word side and the words
  // erased whole leave the messages' rows.
  if (pairs()) {
    if (int rc = pairs_->cleanGone()) return pairsFail(rc);
    return ok();
  }
  // Keys that the appends kept since the file was empty are whole.
  if (keysKeptByAppends_ && !keysPending_ && !keysMissing_) {
    keysKeptByAppends_ = false;
    return ok();
  }
  // The keys of a logged file whose indexes are whole are kept by every
  // write: the build moves the log's records into the table.
  if (logged_ && !keysPending_ && !keysMissing_) return mergeLog() ? file_.lastError() : ok();
  if (int rc = mergeLog()) return rc;
  slots_.clear();
  std::string sql = "SAVEPOINT vm_keys;";
  for (const auto& k : decl().keys) sql += "DROP INDEX IF EXISTS " + schema_ + ".k_" + k.name + ";";
  for (auto& i : indexSql(schema_)) sql += i + ";";
  sql += "UPDATE " + schema_ + ".vm_layout SET keys_pending = 0;RELEASE vm_keys;";
  int rc = exec(hub_->db, sql);
  if (rc != SQLITE_OK) {
    std::string msg = sqlite3_errmsg(hub_->db);
    exec(hub_->db, "ROLLBACK TO vm_keys; RELEASE vm_keys;");
    return fail(codeOf(rc), msg);
  }
  keysPending_ = false;
  keysMissing_ = false;
  return ok();
}

std::unique_ptr<RecordFile::Impl> makeTpsImpl(RecordFile& file) {
  return std::make_unique<TpsImpl>(file);
}

}  // namespace vm::store

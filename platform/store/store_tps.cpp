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
// a key build. Reads of a file whose log holds records see both tables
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
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/core/text.h"
#include "platform/store/impl.h"
#include "platform/store/sqlite_util.h"
#include "platform/store/tps_internal.h"
#include "platform/store/work_files.h"

namespace vm::store {
namespace {

constexpr int kMaxAttached = 10;
constexpr int kDefaultWaitMs = 5000;
// Records a log holds before they move into the table at a flush.
constexpr int64_t kLogMergeRows = 4000000;
// Records a log with entries kept in memory holds before its next add
// moves it into the table (some 200 bytes a record and key kept).
constexpr int64_t kLogKeptRows = 250000;
// Records a log must hold before a move into a filled table builds its keys
// again rather than keeping them along (counting the table costs a scan).
constexpr int64_t kLogBuildRows = 200000;

// ---- hubs -------------------------------------------------------------------

using tps::Hub;
using tps::PairStore;

// Never destroyed: files still open at exit close through it from their
// own destructors, whatever the order of static destruction.
std::map<std::string, std::vector<std::unique_ptr<Hub>>>& hubs() {
  static auto* h = new std::map<std::string, std::vector<std::unique_ptr<Hub>>>;
  return *h;
}

// Removes the hub files that processes no longer running left behind (a
// kill). Their super-journals stay: SQLite removes them once it has rolled
// back the journals that name them.
void removeStaleHubs(const std::string& directory) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.rfind(kHubPrefix, 0) != 0 || name.find("-mj") != std::string::npos) continue;
    long pid = std::strtol(name.c_str() + std::strlen(kHubPrefix), nullptr, 10);
    if (pid <= 0 || pid == getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
      continue;
    std::error_code rm;
    fs::remove(it->path(), rm);
  }
}

Hub* newHub(const std::string& directory);

// Why the last new hub could not be made (SQLite's text; empty when it was).
std::string& hubFailure() {
  static thread_local std::string text;
  return text;
}

// A hub of the directory with room for one more file.
Hub* acquireHub(const std::string& directory) {
  auto& list = hubs()[directory];
  for (auto& h : list)
    if (h->attached < kMaxAttached) return h.get();
  return newHub(directory);
}

Hub* newHub(const std::string& directory) {
  auto& list = hubs()[directory];
  static int hubNumber = 0;
  removeStaleHubs(directory.empty() ? "." : directory);
  auto hub = std::make_unique<Hub>();
  hub->directory = directory;
  hub->file = (directory.empty() ? std::string() : directory + "/") + kHubPrefix +
              std::to_string(getpid()) + "-" + std::to_string(++hubNumber);
  int fd = ::open(hub->file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    (void)::fchmod(fd, 0600);  // whatever the umask; it holds nothing
    ::close(fd);
  } else {
    // A directory this process cannot write to (its files are read only):
    // nothing will be committed there, the hub can live in memory.
    hub->file.clear();
  }
  const char* main = hub->file.empty() ? ":memory:" : hub->file.c_str();
  hubFailure().clear();
  if (sqlite3_open_v2(main, &hub->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    hubFailure() = sqlite3_errmsg(hub->db);
    sqlite3_close(hub->db);
    if (!hub->file.empty()) ::unlink(hub->file.c_str());
    return nullptr;
  }
  sqlite3_busy_timeout(hub->db, kDefaultWaitMs);
  // The main database holds nothing: it is never synced and never takes
  // part in the super-journal's count of files to make atomic. Its first
  // page is made now, so that no later commit writes it.
  exec(hub->db, "PRAGMA main.synchronous=OFF");
  if (exec(hub->db, "BEGIN IMMEDIATE;COMMIT") != SQLITE_OK) {
    hubFailure() = sqlite3_errmsg(hub->db);
    sqlite3_close(hub->db);
    if (!hub->file.empty()) ::unlink(hub->file.c_str());
    return nullptr;
  }
  // Encrypted files have pages of the standard size unless they ask for
  // another (see attach()); the cipher must know it before it reads their
  // first page.
  exec(hub->db, "PRAGMA cipher_default_page_size=" + std::to_string(RecordFile::kStandardPageSize));
  list.push_back(std::move(hub));
  return list.back().get();
}

void detachPending(Hub* hub) {
  if (hub->explicitTx || hub->implicitTx) return;
  for (auto it = hub->pendingDetach.begin(); it != hub->pendingDetach.end();) {
    if (exec(hub->db, "DETACH DATABASE " + *it) == SQLITE_OK) {
      --hub->attached;
      it = hub->pendingDetach.erase(it);
    } else {
      ++it;
    }
  }
}

void releaseHub(Hub* hub) {
  detachPending(hub);
  if (hub->attached > 0) return;
  auto& list = hubs()[hub->directory];
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == hub) {
      sqlite3_close_v2(hub->db);
      if (!hub->file.empty()) ::unlink(hub->file.c_str());
      list.erase(it);
      break;
    }
  }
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

std::string directoryOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

using tps::codeOf;

// ---- the driver -----------------------------------------------------------------

class TpsImpl final : public RecordFile::Impl {
 public:
  explicit TpsImpl(RecordFile& f) : Impl(f) { planColumns(); }
  ~TpsImpl() override {
    if (hub_) close();
  }

  int open(Access access) override;
  int create() override;
  void close() override;
  bool isOpen() const override { return hub_ != nullptr; }
  int empty() override;
  int pack() override;
  int buildKeys() override;
  int64_t records() override;
  bool hasRecords() override { return !isEmpty(); }
  bool unfinished() override;
  bool isEmpty();
  bool recEmpty();
  int64_t recCount();
  int step(bool forward) override;
  int get(int key) override;
  int get(int key, const char* table);
  int lastErrorOr() { return file_.lastError(); }
  int getByPosition(Position pos) override;
  int add(bool checkKeys) override;
  int put() override;
  int erase() override;
  int eraseMatching(int key) override;
  int lock(int waitSeconds) override;
  void unlock() override;
  void stream() override;
  int flush() override;
  void* txGroup() override { return hub_; }
  int txBegin(int waitSeconds, const std::vector<RecordFile*>& group) override;
  const std::string& schema() const { return schema_; }
  int txCommit() override;
  void txRollback() override;

 private:
  struct Column {
    std::string name;
    int field = -1;
    bool shadow = false;
    int memo = -1;
  };

  void planColumns();
  std::string createSql(const std::string& schema) const;
  std::string logSql(const std::string& schema) const;
  bool loggedLayout() const;
  // The key's place among those whose log entries are kept in memory, or -1.
  int keptKey(int key) const {
    if (key <= 0) return -1;
    const auto& keys = file_.logKeys();
    auto it = std::find(keys.begin(), keys.end(), key);
    return it == keys.end() ? -1 : static_cast<int>(it - keys.begin());
  }
  // Reads along the key see the log without moving it.
  bool logReadable(int key) const { return key == 0 || keptKey(key) >= 0; }
  // A key's first `parts` values as bytes in SQLite's order of its columns
  // (a file with a log has no key ignoring case and none over an array).
  std::string logKeyBytes(const KeyDecl& k, const uint8_t* rec, std::size_t parts) const {
    return encodeKey(decl(), k, rec, parts);
  }
  int loadLogEntries();
  void keepLogEntries(const uint8_t* rec, Position pos);
  int readAt(bool log, Position pos, std::vector<uint8_t>& rec, std::vector<std::string>& memos,
             Position& at);
  const std::string* keptEntry(int key, const uint8_t* rec);
  int getKept(int key);
  int fetchKept(ThreadState& s, bool forward, int level, bool inclusive, std::size_t limit,
                std::size_t first);
  int64_t dataVersion();
  int64_t logCount();
  int ensureLog();
  int mergeLog();
  int64_t nextPosition();
  void checkLogKnown();
  void forgetLog() {
    logRows_ = -1;
    nextPos_ = 0;
    logEntriesKnown_ = false;
    logEntries_.clear();
  }
  std::vector<std::string> indexSql(const std::string& schema) const;
  std::string keyColumn(const KeyPart& p, bool noCase) const;
  std::string selectList() const;
  // A statement by a small id; the SQL is built only the first time.
  template <class Build>
  sqlite3_stmt* slot(int id, Build build) {
    auto it = slots_.find(id);
    if (it == slots_.end()) {
      auto st = std::make_unique<Statement>(hub_->db, build());
      if (!st->ok()) return nullptr;
      it = slots_.emplace(id, std::move(st)).first;
    }
    it->second->reset();
    return it->second->get();
  }
  enum Slot {
    kCount = 1,
    kAny,
    kByPos,
    kInsert,
    kDelete,
    kLogCount,
    kLogInsert,
    kLogByPos,
    kNextPos,
    kLogAll,
    kDataVersion,
    kGet = 100,
    kLogGet = 150,
    kUnique = 200,
    kFetch = 1000,
    kPutProbe = 1 << 20,
    kPutSet  // + the number put() gave the set of columns it assigns
  };
  int sqlFail(int rc, int fallback = 0);
  void bindRecord(sqlite3_stmt* st, int first);
  void readRow(sqlite3_stmt* st, std::vector<uint8_t>& rec, std::vector<std::string>& memos,
               Position& pos);
  void bindValue(sqlite3_stmt* st, int index, int field, bool folded, const uint8_t* rec);
  int checkUnique(Position self);
  int fetch(ThreadState& s, bool forward, std::size_t want);
  void startBatch(ThreadState& s, bool forward);
  int fetchLevel(ThreadState& s, bool forward, int level, bool inclusive, std::size_t limit);
  int setKeysPending(bool pending);
  int attach(Hub* hub, const std::string& path, const std::string& schema);
  // The page sizes the file is tried at: a plain file states its own in
  // its header, an encrypted one is tried at each (pageSizesToOpen()).
  std::vector<int> pageSizesToTry() const;

 public:
  // Moves the open file onto another hub (none of its statements survive);
  // 0, or the SQLite result of the attach (the file stays where it was).
  int moveTo(Hub* target);
  Hub* hub() const { return hub_; }
  const std::string& fileName() const { return path_; }
  bool movable() const {
    return hub_ && access_ != Access::Exclusive && !hub_->explicitTx && !hub_->implicitTx;
  }

 private:
  int endImplicit();
  // The posting-list layout (RecordFile::usePostingLists).
  bool pairs() const { return pairs_ && pairs_->bound(); }
  int pairsFail(int code) { return fail(code, pairs_->message()); }
  int pairsFetch(ThreadState& s, bool forward, std::size_t want);
  int pairsRead(uint64_t sysid, uint64_t wordid);
  int pairsGet(int key);
  int pairsGetByPosition(Position pos);
  int pairsAdd();
  int pairsPut();
  int pairsErase();

  std::vector<Column> columns_;  // in table order (without _pos)
  std::string schema_;
  Hub* hub_ = nullptr;
  Access access_ = Access::Shared;
  std::string path_;  // the name the file was attached with
  bool keysPending_ = false;
  bool keysMissing_ = false;  // an index of a key was missing at open
  bool logged_ = false;       // the file has a log table
  int64_t logRows_ = -1;      // records in the log; -1 not known
  int64_t nextPos_ = 0;       // the next log record's position; 0 not known
  tps::Freshness logFresh_;   // how long what is known of the log holds
  // The log's entries along each key of RecordFile::logKeys(), in its order:
  // logKeyBytes() of all its parts followed by the position.
  std::vector<std::set<std::string>> logEntries_;
  bool logEntriesKnown_ = false;
  int lockFd_ = -1;
  std::unordered_map<int, std::unique_ptr<Statement>> slots_;
  // The sets of columns put() has assigned ('1' a column assigned), each
  // with the number of its statement's slot.
  std::unordered_map<std::string, int> putSets_;
  std::unique_ptr<PairStore> pairs_;  // bound while a posting-list file is open
};

void TpsImpl::planColumns() {
  const FileDecl& d = decl();
  std::vector<bool> shadow(d.fields.size(), false);
  for (const auto& k : d.keys)
    if (k.noCase)
      for (const auto& p : k.parts)
        if (d.fields[p.field].type == FieldType::String) shadow[p.field] = true;
  for (std::size_t i = 0; i < d.fields.size(); ++i)
    columns_.push_back({"f_" + d.fields[i].name, static_cast<int>(i), false, -1});
  for (std::size_t i = 0; i < d.fields.size(); ++i)
    if (shadow[i]) columns_.push_back({"u_" + d.fields[i].name, static_cast<int>(i), true, -1});
  for (std::size_t i = 0; i < d.memos.size(); ++i)
    columns_.push_back({"m_" + d.memos[i].name, -1, false, static_cast<int>(i)});
}

std::string TpsImpl::createSql(const std::string& schema) const {
  std::string sql = "CREATE TABLE " + schema + ".rec (_pos INTEGER PRIMARY KEY AUTOINCREMENT";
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

// The log of a logged file: the table's columns, its first key.
std::string TpsImpl::logSql(const std::string& schema) const {
  std::string sql = createSql(schema);
  const std::string from = schema + ".rec (_pos INTEGER PRIMARY KEY AUTOINCREMENT";
  sql.replace(sql.find(from), from.size(), schema + ".log (_pos INTEGER PRIMARY KEY");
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
  const std::string sync = syncLevel(file_.scratch());
  exec(db, "PRAGMA synchronous=" + std::string(sync == "OFF" ? "OFF" : "FULL"));
  std::string sql = "BEGIN;";
  if (file_.postingLists() && PairStore::fits(decl())) {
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
  for (int pages : pageSizesToTry()) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK && !key.empty()) {
      sqlite3_key(db, key.data(), static_cast<int>(key.size()));
      exec(db, "PRAGMA cipher_page_size=" + std::to_string(pages));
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
  Hub* hub = hub_;
  hub_ = nullptr;
  hub->pendingDetach.push_back(schema_);
  releaseHub(hub);
  dropThreadStates();
  changed();
}

std::vector<int> TpsImpl::pageSizesToTry() const {
  if (file_.ownerPassword().empty()) return {file_.pageSize()};
  return file_.pageSizesToOpen();
}

// Attaches the file to the hub under the schema, with its key and the
// connection settings every record file has; the SQLite result.
int TpsImpl::attach(Hub* hub, const std::string& path, const std::string& schema) {
  const std::string owner = cipherKey(path, file_.ownerPassword());
  int rc = SQLITE_OK;
  for (int pages : pageSizesToTry()) {
    // An attached encrypted file is read at the cipher's default page size
    // of the moment, which is the process's: it is the standard size at
    // every other time. Files are opened from one thread only.
    const bool other = !owner.empty() && pages != RecordFile::kStandardPageSize;
    if (other) exec(hub->db, "PRAGMA cipher_default_page_size=" + std::to_string(pages));
    Statement att(hub->db, "ATTACH DATABASE ?1 AS " + schema + " KEY ?2");
    sqlite3_bind_text(att.get(), 1, path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(att.get(), 2, owner.data(), static_cast<int>(owner.size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(att.get());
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
  // builds touch pages all over their indexes.
  exec(hub->db, "PRAGMA " + schema + ".cache_size=-32768");
  return SQLITE_OK;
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

// ---- the log ----------------------------------------------------------------------

// What is known of the log holds as long as Freshness says; a file open
// exclusively has no other writer to look for.
void TpsImpl::checkLogKnown() {
  if (logFresh_.stale(*hub_, access_ != Access::Exclusive, [this] { return dataVersion(); }))
    forgetLog();
}

// Changes when another connection commits to the file; -1 unknown.
int64_t TpsImpl::dataVersion() {
  sqlite3_stmt* st = slot(kDataVersion, [&] { return "PRAGMA " + schema_ + ".data_version"; });
  if (!st) return -1;
  const int64_t v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
  sqlite3_reset(st);
  return v;
}

void TpsImpl::keepLogEntries(const uint8_t* rec, Position pos) {
  const auto& keys = file_.logKeys();
  logEntries_.resize(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::string e = logKeyBytes(decl().keys[keys[i]], rec, SIZE_MAX);
    appendPosition(e, pos);
    logEntries_[i].insert(std::move(e));
  }
}

// Reads the log's entries along the kept keys when they are not known.
int TpsImpl::loadLogEntries() {
  const bool empty = logCount() == 0;  // first: it may forget what was known
  if (logEntriesKnown_) return 0;
  logEntries_.assign(file_.logKeys().size(), {});
  if (!empty) {
    sqlite3_stmt* st =
        slot(kLogAll, [&] { return "SELECT " + selectList() + " FROM " + schema_ + ".log"; });
    if (!st) return sqlFail(sqlite3_errcode(hub_->db));
    ThreadState::Row row;
    row.rec.assign(decl().recordSize, 0);
    row.memos.assign(decl().memos.size(), std::string());
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      readRow(st, row.rec, row.memos, row.pos);
      keepLogEntries(row.rec.data(), row.pos);
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
      logEntries_.clear();
      return sqlFail(rc);
    }
  }
  logEntriesKnown_ = true;
  return 0;
}

int TpsImpl::readAt(bool log, Position pos, std::vector<uint8_t>& rec,
                    std::vector<std::string>& memos, Position& at) {
  sqlite3_stmt* st = slot(log ? kLogByPos : kByPos, [&] {
    return "SELECT " + selectList() + " FROM " + schema_ + (log ? ".log" : ".rec") +
           " WHERE _pos = ?1";
  });
  if (!st) return sqlFail(sqlite3_errcode(hub_->db));
  sqlite3_bind_int64(st, 1, pos);
  int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    readRow(st, rec, memos, at);
    sqlite3_reset(st);
    return 0;
  }
  sqlite3_reset(st);
  return rc == SQLITE_DONE ? fail(NoRecord) : sqlFail(rc);
}

int64_t TpsImpl::logCount() {
  if (!logged_) return 0;
  checkLogKnown();
  if (logRows_ < 0) {
    sqlite3_stmt* st = slot(kLogCount, [&] { return "SELECT count(*) FROM " + schema_ + ".log"; });
    if (!st) return 1;  // unknown: reads go over both tables
    logRows_ = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_reset(st);
    if (logRows_ < 0) return 1;
  }
  return logRows_;
}

// A file made before it had a log (or by a build without it) gets one.
int TpsImpl::ensureLog() {
  if (logged_) return 0;
  if (!loggedLayout()) return 0;
  int rc = exec(hub_->db, logSql(schema_));
  if (rc != SQLITE_OK) return sqlFail(rc);
  logged_ = true;
  logRows_ = 0;
  return 0;
}

// The next position: beyond every position the table and the log ever gave.
int64_t TpsImpl::nextPosition() {
  checkLogKnown();
  if (nextPos_ == 0) {
    sqlite3_stmt* st = slot(kNextPos, [&] {
      return "SELECT max(coalesce((SELECT seq FROM " + schema_ +
             ".sqlite_sequence WHERE name = 'rec'), 0), coalesce((SELECT max(_pos) FROM " +
             schema_ + ".rec), 0), coalesce((SELECT max(_pos) FROM " + schema_ + ".log), 0)) + 1";
    });
    if (!st) return 0;
    nextPos_ = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_reset(st);
  }
  return nextPos_;
}

// Moves the log's records into the table, in position order, in one step
// of the current transaction (or one of its own).
int TpsImpl::mergeLog() {
  if (!logged_ || logCount() == 0) return 0;
  std::string cols;
  for (const auto& c : columns_) cols += ", " + c.name;
  // Into an empty or a small table the keys are built again after the
  // records (one sort), rather than kept along (inserts all over each key).
  const bool build = !keysPending_ && !keysMissing_ &&
                     (recEmpty() || (logCount() >= kLogBuildRows && logCount() * 4 >= recCount()));
  std::string sql = "SAVEPOINT vm_merge;";
  if (build)
    for (const auto& k : decl().keys) sql += "DROP INDEX " + schema_ + ".k_" + k.name + ";";
  sql += "INSERT INTO " + schema_ + ".rec (_pos" + cols + ") SELECT _pos" + cols + " FROM " +
         schema_ + ".log ORDER BY _pos;DELETE FROM " + schema_ + ".log;";
  if (build)
    for (auto& i : indexSql(schema_)) sql += i + ";";
  sql += "RELEASE vm_merge;";
  if (build) slots_.clear();
  int rc = exec(hub_->db, sql);
  if (rc != SQLITE_OK) {
    std::string msg = sqlite3_errmsg(hub_->db);
    if (!sqlite3_get_autocommit(hub_->db)) exec(hub_->db, "ROLLBACK TO vm_merge;RELEASE vm_merge");
    ++hub_->rollbacks;
    forgetLog();
    changed();
    return fail(codeOf(rc), msg);
  }
  logRows_ = 0;
  logEntries_.assign(file_.logKeys().size(), {});
  logEntriesKnown_ = true;
  changed();
  return 0;
}

// True when the records' table holds none (the log aside).
bool TpsImpl::recEmpty() {
  sqlite3_stmt* st = slot(kAny, [&] { return "SELECT 1 FROM " + schema_ + ".rec LIMIT 1"; });
  if (!st) return false;
  bool none = sqlite3_step(st) != SQLITE_ROW;
  sqlite3_reset(st);
  return none;
}

// True when the file holds no record (without counting them all).
bool TpsImpl::isEmpty() {
  if (pairs()) return pairs_->count() <= 0;
  sqlite3_stmt* st = slot(kAny, [&] { return "SELECT 1 FROM " + schema_ + ".rec LIMIT 1"; });
  if (!st) return false;
  bool none = sqlite3_step(st) != SQLITE_ROW;
  sqlite3_reset(st);
  return none && logCount() == 0;
}

int64_t TpsImpl::records() {
  if (pairs()) {
    const int64_t n = pairs_->count();
    if (n < 0) pairsFail(DriverError);
    return std::max<int64_t>(n, 0);
  }
  return recCount() + logCount();
}

int64_t TpsImpl::recCount() {
  sqlite3_stmt* st = slot(kCount, [&] { return "SELECT count(*) FROM " + schema_ + ".rec"; });
  if (!st) return 0;
  int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
  sqlite3_reset(st);  // a statement left stepping keeps the file's read lock
  return n;
}

// ---- values ---------------------------------------------------------------------

void TpsImpl::bindValue(sqlite3_stmt* st, int index, int field, bool folded, const uint8_t* rec) {
  const FieldDecl& f = decl().fields[field];
  const uint8_t* p = rec + f.offset;
  if (f.elements > 1 || f.type == FieldType::Bytes) {
    sqlite3_bind_blob(st, index, p, static_cast<int>(f.size), SQLITE_STATIC);
    return;
  }
  switch (f.type) {
    case FieldType::Byte:
      sqlite3_bind_int(st, index, p[0]);
      break;
    case FieldType::Short: {
      int16_t v;
      std::memcpy(&v, p, 2);
      sqlite3_bind_int(st, index, v);
      break;
    }
    case FieldType::Long: {
      int32_t v;
      std::memcpy(&v, p, 4);
      sqlite3_bind_int(st, index, v);
      break;
    }
    case FieldType::ULong: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      sqlite3_bind_int64(st, index, v);
      break;
    }
    case FieldType::String:
      if (folded) {
        std::string u = upper(std::string_view(reinterpret_cast<const char*>(p), f.size));
        sqlite3_bind_text(st, index, u.data(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_text(st, index, reinterpret_cast<const char*>(p), static_cast<int>(f.size),
                          SQLITE_STATIC);
      }
      break;
    case FieldType::Bytes:
      break;
  }
}

void TpsImpl::bindRecord(sqlite3_stmt* st, int first) {
  ThreadState& s = state();
  int i = first;
  for (const auto& c : columns_) {
    if (c.memo >= 0) {
      const std::string& m = s.memos[c.memo];
      std::size_t n = std::min<std::size_t>(m.size(), decl().memos[c.memo].maxSize);
      sqlite3_bind_blob(st, i++, m.data(), static_cast<int>(n), SQLITE_STATIC);
    } else {
      bindValue(st, i++, c.field, c.shadow, s.buffer.data());
    }
  }
}

void TpsImpl::readRow(sqlite3_stmt* st, std::vector<uint8_t>& rec, std::vector<std::string>& memos,
                      Position& pos) {
  pos = sqlite3_column_int64(st, 0);
  int col = 1;
  for (const auto& c : columns_) {
    if (c.shadow) continue;
    if (c.memo >= 0) {
      const void* b = sqlite3_column_blob(st, col);
      int n = sqlite3_column_bytes(st, col);
      memos[c.memo].assign(static_cast<const char*>(b ? b : ""), static_cast<std::size_t>(n));
      ++col;
      continue;
    }
    const FieldDecl& f = decl().fields[c.field];
    uint8_t* p = rec.data() + f.offset;
    if (f.elements > 1 || f.type == FieldType::Bytes || f.type == FieldType::String) {
      const void* b = f.type == FieldType::String && f.elements == 1
                          ? static_cast<const void*>(sqlite3_column_text(st, col))
                          : sqlite3_column_blob(st, col);
      int n = sqlite3_column_bytes(st, col);
      std::size_t copy = std::min<std::size_t>(static_cast<std::size_t>(n), f.size);
      if (copy) std::memcpy(p, b, copy);
      std::memset(p + copy, f.type == FieldType::String ? ' ' : 0, f.size - copy);
    } else {
      int64_t v = sqlite3_column_int64(st, col);
      switch (f.type) {
        case FieldType::Byte:
          p[0] = static_cast<uint8_t>(v);
          break;
        case FieldType::Short: {
          int16_t x = static_cast<int16_t>(v);
          std::memcpy(p, &x, 2);
          break;
        }
        case FieldType::Long: {
          int32_t x = static_cast<int32_t>(v);
          std::memcpy(p, &x, 4);
          break;
        }
        case FieldType::ULong: {
          uint32_t x = static_cast<uint32_t>(v);
          std::memcpy(p, &x, 4);
          break;
        }
        default:
          break;
      }
    }
    ++col;
  }
}

// ---- reading --------------------------------------------------------------------

int TpsImpl::getByPosition(Position pos) {
  if (pairs()) return pairsGetByPosition(pos);
  ThreadState& s = state();
  int rc = readAt(false, pos, s.buffer, s.memos, s.position);
  if (rc == NoRecord && logCount() > 0) rc = readAt(true, pos, s.buffer, s.memos, s.position);
  return rc ? rc : ok();
}

int TpsImpl::get(int key) {
  if (pairs()) return pairsGet(key);
  // The table first: its records come before the log's along every key
  // when their key values are equal (the log's positions are higher).
  const bool inLog = logCount() > 0;
  if (inLog && get(key, "rec") == NoRecord)
    return keptKey(key) >= 0 ? getKept(key) : get(key, "log");
  if (inLog) return lastErrorOr();
  return get(key, "rec");
}

namespace {

// The least byte string beyond every one that starts with `prefix`; empty
// when there is none (the prefix is all 0xFF).
std::string beyondPrefix(std::string prefix) {
  while (!prefix.empty() && static_cast<uint8_t>(prefix.back()) == 0xFF) prefix.pop_back();
  if (!prefix.empty()) prefix.back() = static_cast<char>(static_cast<uint8_t>(prefix.back()) + 1);
  return prefix;
}

}  // namespace

// The entry of the first log record with the record's values along a kept
// key, or none (the entries are known).
const std::string* TpsImpl::keptEntry(int key, const uint8_t* rec) {
  const std::string values = logKeyBytes(decl().keys[key], rec, SIZE_MAX);
  const auto& entries = logEntries_[keptKey(key)];
  auto it = entries.lower_bound(values);
  if (it == entries.end() || it->compare(0, values.size(), values) != 0) return nullptr;
  return &*it;
}

// The first log record with the buffer's values along a kept key.
int TpsImpl::getKept(int key) {
  if (int rc = loadLogEntries()) return rc;
  ThreadState& s = state();
  const std::string* entry = keptEntry(key, s.buffer.data());
  if (!entry) return fail(NoRecord);
  if (int rc = readAt(true, entryPosition(*entry), s.buffer, s.memos, s.position)) return rc;
  return ok();
}

int TpsImpl::get(int key, const char* table) {
  const KeyDecl& k = decl().keys[key];
  const bool log = table[0] == 'l';
  sqlite3_stmt* st = slot((log ? kLogGet : kGet) + key, [&] {
    std::string sql = "SELECT " + selectList() + " FROM " + schema_ + "." + table + " WHERE ";
    for (std::size_t i = 0; i < k.parts.size(); ++i) {
      if (i) sql += " AND ";
      sql += keyColumn(k.parts[i], k.noCase) + " = ?" + std::to_string(i + 1);
    }
    sql += " ORDER BY ";
    for (std::size_t i = 0; i < k.parts.size(); ++i)
      sql += keyColumn(k.parts[i], k.noCase) + (k.parts[i].descending ? " DESC, " : ", ");
    return sql + "_pos LIMIT 1";
  });
  ThreadState& s = state();
  // The values are bound from the buffer itself: the statement has used them
  // by the time the first row is copied over them.
  for (std::size_t i = 0; i < k.parts.size(); ++i)
    bindValue(st, static_cast<int>(i + 1), k.parts[i].field,
              k.noCase && decl().fields[k.parts[i].field].type == FieldType::String,
              s.buffer.data());
  int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    readRow(st, s.buffer, s.memos, s.position);
    sqlite3_reset(st);
    return ok();
  }
  sqlite3_reset(st);
  if (rc == SQLITE_DONE) return fail(NoRecord);
  return sqlFail(rc);
}

// One range query of a key level; appends to the read-ahead.
int TpsImpl::fetchLevel(ThreadState& s, bool forward, int level, bool inclusive,
                        std::size_t limit) {
  const bool fileOrder = s.seqKey < 0;
  const KeyDecl* k = fileOrder ? nullptr : &decl().keys[s.seqKey];
  const int n = fileOrder ? 0 : static_cast<int>(k->parts.size());
  const int id =
      kFetch + ((s.seqKey + 1) * 2 + (forward ? 1 : 0)) * 128 + level * 2 + (inclusive ? 1 : 0);
  const bool both = logCount() > 0;
  // Along a kept key the log's side comes from memory (fetchKept).
  const bool kept = both && !fileOrder && keptKey(s.seqKey) >= 0;
  const std::size_t first = s.aheadCount;
  auto build = [&]() -> std::string {
    std::string where, order;
    int param = 1;
    auto dirOf = [&](bool desc) { return (desc != !forward) ? " DESC" : ""; };
    for (int i = 0; i < n; ++i) {
      std::string col = keyColumn(k->parts[i], k->noCase);
      if (i + 1 < level) {
        where += (where.empty() ? "" : " AND ") + col + " = ?" + std::to_string(param++);
      } else if (i + 1 == level) {
        bool up = k->parts[i].descending != forward;  // travelling towards larger values
        where += (where.empty() ? "" : " AND ") + col + (up ? " >" : " <") +
                 (inclusive ? "=" : "") + " ?" + std::to_string(param++);
      }
      if (i + 1 >= level) order += col + dirOf(k->parts[i].descending) + ", ";
    }
    bool usePos = fileOrder || !k->unique;
    if (level == n + 1) {
      where += (where.empty() ? "" : " AND ") + std::string("_pos ") + (forward ? ">" : "<") +
               (inclusive ? "=" : "") + " ?" + std::to_string(param++);
    }
    if (usePos)
      order += std::string("_pos") + (forward ? "" : " DESC");
    else if (!order.empty())
      order.resize(order.size() - 2);
    auto from = [&](const char* table) {
      std::string sql = "SELECT " + selectList() + " FROM " + schema_ + "." + table;
      if (level > 0 && !where.empty()) sql += " WHERE " + where;
      return sql + " ORDER BY " + order + " LIMIT ?" + std::to_string(param);
    };
    if (!both || kept) return from("rec");
    // Each table's first rows, merged in the same order.
    return "SELECT * FROM (" + from("rec") + ") UNION ALL SELECT * FROM (" + from("log") +
           ") ORDER BY " + order + " LIMIT ?" + std::to_string(param);
  };
  sqlite3_stmt* st = slot(both && !kept ? id + (1 << 20) : id, build);
  if (!st) return sqlFail(sqlite3_errcode(hub_->db));
  const int param = (level > 0 ? std::min(level, n) : 0) + (level == n + 1 ? 1 : 0) + 1;
  if (level > 0) {
    int b = 1;
    for (int i = 0; i < n && i < level; ++i)
      bindValue(st, b++, k->parts[i].field,
                k->noCase && decl().fields[k->parts[i].field].type == FieldType::String,
                s.seqAnchor.data());
    if (level == n + 1) sqlite3_bind_int64(st, b++, s.seqAnchorPos);
  }
  sqlite3_bind_int64(st, param, static_cast<int64_t>(limit));
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    if (s.aheadCount == s.ahead.size()) {
      ThreadState::Row row;
      row.rec.assign(decl().recordSize, 0);
      row.memos.assign(decl().memos.size(), std::string());
      s.ahead.push_back(std::move(row));
    }
    ThreadState::Row& row = s.ahead[s.aheadCount++];
    readRow(st, row.rec, row.memos, row.pos);
  }
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) return sqlFail(rc);
  return kept ? fetchKept(s, forward, level, inclusive, limit, first) : 0;
}

// The log's side of one key level along a kept key: its entries in the
// level's range, merged in key order with the table's rows the range query
// appended to the read-ahead from `first` on; the first `limit` stay.
int TpsImpl::fetchKept(ThreadState& s, bool forward, int level, bool inclusive, std::size_t limit,
                       std::size_t first) {
  if (int rc = loadLogEntries()) return rc;
  const KeyDecl& k = decl().keys[s.seqKey];
  const auto& entries = logEntries_[keptKey(s.seqKey)];
  // Level L: the anchor's first L-1 parts equal, part L beyond it (the
  // position counting as the part after the last).
  std::string equal, bound;
  if (level > 0) {
    const std::size_t parts = k.parts.size();
    equal = logKeyBytes(k, s.seqAnchor.data(), static_cast<std::size_t>(level - 1));
    bound = logKeyBytes(k, s.seqAnchor.data(), static_cast<std::size_t>(level));
    if (static_cast<std::size_t>(level) > parts) appendPosition(bound, s.seqAnchorPos);
  }
  auto inRange = [&](const std::string& e) { return e.compare(0, equal.size(), equal) == 0; };
  auto lowerOf = [&](const std::string& b) {
    return b.empty() ? entries.end() : entries.lower_bound(b);
  };
  std::vector<const std::string*> found;
  if (forward) {
    auto it = level == 0 ? entries.begin()
                         : (inclusive ? entries.lower_bound(bound) : lowerOf(beyondPrefix(bound)));
    for (; it != entries.end() && found.size() < limit && inRange(*it); ++it) found.push_back(&*it);
  } else {
    auto it = level == 0 ? entries.end()
                         : (inclusive ? lowerOf(beyondPrefix(bound)) : entries.lower_bound(bound));
    while (it != entries.begin() && found.size() < limit) {
      --it;
      if (!inRange(*it)) break;
      found.push_back(&*it);
    }
  }
  if (found.empty()) return 0;

  // Copies: every row of the read-ahead stays whole, whatever fails below.
  std::vector<ThreadState::Row> table(s.ahead.begin() + first, s.ahead.begin() + s.aheadCount);
  std::vector<std::string> tableKeys;
  for (const auto& row : table) {
    tableKeys.push_back(logKeyBytes(k, row.rec.data(), SIZE_MAX));
    appendPosition(tableKeys.back(), row.pos);
  }
  std::size_t t = 0, l = 0;
  s.aheadCount = first;
  while (s.aheadCount - first < limit && (t < table.size() || l < found.size())) {
    const bool fromTable =
        l == found.size() ||
        (t < table.size() && (forward ? tableKeys[t] < *found[l] : tableKeys[t] > *found[l]));
    if (s.aheadCount == s.ahead.size()) s.ahead.emplace_back();
    ThreadState::Row& row = s.ahead[s.aheadCount++];
    if (fromTable) {
      row = std::move(table[t++]);
      continue;
    }
    row.rec.assign(decl().recordSize, 0);
    row.memos.assign(decl().memos.size(), std::string());
    if (int rc = readAt(true, entryPosition(*found[l++]), row.rec, row.memos, row.pos)) {
      s.aheadCount = first;
      return rc;
    }
  }
  return 0;
}

// A new batch of read-ahead: the record the sequence returned last becomes
// its anchor, and the rows read ahead so far are dropped.
void TpsImpl::startBatch(ThreadState& s, bool forward) {
  if (s.anchorInAhead && s.aheadIndex > 0) {
    const ThreadState::Row& last = s.ahead[s.aheadIndex - 1];
    s.seqAnchor = last.rec;
    s.seqAnchorPos = last.pos;
  }
  s.anchorInAhead = false;
  s.aheadCount = 0;
  s.aheadIndex = 0;
  s.aheadForward = forward;
  s.aheadVersion = version();
}

// Refills the read-ahead from the sequence's anchor.
int TpsImpl::fetch(ThreadState& s, bool forward, std::size_t want) {
  if (pairs()) return pairsFetch(s, forward, want);
  // Along a key the log has no index for, its records move into the table
  // first (when they cannot, the range queries still read both tables).
  if (s.seqKey > 0 && !logReadable(s.seqKey) && logCount() > 0 &&
      access_ != Access::ReadOnlyDenyAll)
    mergeLog();
  startBatch(s, forward);
  const bool fileOrder = s.seqKey < 0;
  const int n = fileOrder ? 0 : static_cast<int>(decl().keys[s.seqKey].parts.size());
  const bool unique = !fileOrder && decl().keys[s.seqKey].unique;
  const int deepest = unique ? n : n + 1;

  if (!s.seqStarted && s.seqStart == Start::First) {
    int rc = fetchLevel(s, forward, 0, false, want);
    s.aheadExhausted = s.aheadCount < want;
    return rc;
  }
  // The first level may include the anchor itself.
  bool inclusive = !s.seqStarted;
  int first = deepest;
  if (!s.seqStarted && s.seqStart == Start::FromBuffer) first = fileOrder ? 1 : n;
  for (int level = first; level >= 1; --level) {
    std::size_t before = s.aheadCount;
    int rc = fetchLevel(s, forward, level, inclusive && level == first, want - before);
    if (rc) return rc;
    if (s.aheadCount >= want) {
      s.aheadExhausted = false;
      return 0;
    }
  }
  s.aheadExhausted = true;
  return 0;
}

int TpsImpl::step(bool forward) {
  ThreadState& s = state();
  if (s.seqKey <= -2) return fail(NotAvailable);
  bool fresh = s.aheadVersion == version() && s.aheadForward == forward;
  if (!fresh || s.aheadIndex >= s.aheadCount) {
    if (fresh && s.aheadExhausted && s.aheadIndex >= s.aheadCount) return fail(NotAvailable);
    // Small first batches for a look-up, growing ones for a walk.
    std::size_t want = (fresh && s.aheadCount) ? std::min<std::size_t>(s.aheadCount * 8, 1024) : 2;
    int rc = fetch(s, forward, want);
    if (rc) return rc;
    if (s.aheadCount == 0) return fail(NotAvailable);
  }
  ThreadState::Row& row = s.ahead[s.aheadIndex++];
  std::memcpy(s.buffer.data(), row.rec.data(), row.rec.size());
  for (std::size_t i = 0; i < row.memos.size(); ++i) s.memos[i] = row.memos[i];
  s.position = row.pos;
  s.anchorInAhead = true;
  s.seqStarted = true;
  return ok();
}

// ---- writing --------------------------------------------------------------------

int TpsImpl::checkUnique(Position self) {
  for (const auto& k : decl().keys) {
    if (!k.unique) continue;
    sqlite3_stmt* st = slot(kUnique + static_cast<int>(&k - decl().keys.data()), [&] {
      std::string sql = "SELECT _pos FROM " + schema_ + ".rec WHERE _pos <> ?1";
      for (std::size_t i = 0; i < k.parts.size(); ++i)
        sql += " AND " + keyColumn(k.parts[i], k.noCase) + " = ?" + std::to_string(i + 2);
      return sql + " LIMIT 1";
    });
    sqlite3_bind_int64(st, 1, self);
    for (std::size_t i = 0; i < k.parts.size(); ++i)
      bindValue(st, static_cast<int>(i + 2), k.parts[i].field,
                k.noCase && decl().fields[k.parts[i].field].type == FieldType::String,
                state().buffer.data());
    bool clash = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_reset(st);
    if (clash) return fail(DuplicateKey);
  }
  return 0;
}

int TpsImpl::add(bool checkKeys) {
  if (pairs()) return pairsAdd();
  // An append checks no key until the keys are built: it goes to the table,
  // after the log (whose first key is kept unique).
  if (!checkKeys && logCount() > 0)
    if (int rc = mergeLog()) return rc;
  if (loggedLayout() && checkKeys) {
    if (int rc = ensureLog()) return rc;
    if (!file_.logKeys().empty() && logCount() >= kLogKeptRows)
      if (int rc = mergeLog()) return rc;
    // The log's index keeps the first key unique among the log's records,
    // its entries in memory the kept keys; the table's records are looked up.
    if (checkKeys && checkUnique(0)) return DuplicateKey;
    if (checkKeys)
      for (int key : file_.logKeys()) {
        if (!decl().keys[key].unique) continue;
        if (int rc = loadLogEntries()) return rc;
        if (keptEntry(key, state().buffer.data())) return fail(DuplicateKey);
      }
    const Position pos = nextPosition();
    if (pos == 0) return sqlFail(sqlite3_errcode(hub_->db));
    sqlite3_stmt* st = slot(kLogInsert, [&] {
      std::string cols = "_pos", params = "?1";
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        cols += ", " + columns_[i].name;
        params += ", ?" + std::to_string(i + 2);
      }
      return "INSERT INTO " + schema_ + ".log (" + cols + ") VALUES (" + params + ")";
    });
    if (!st) return sqlFail(sqlite3_errcode(hub_->db));
    sqlite3_bind_int64(st, 1, pos);
    bindRecord(st, 2);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return sqlFail(rc);
    nextPos_ = pos + 1;
    if (logRows_ >= 0) ++logRows_;
    if (logEntriesKnown_) keepLogEntries(state().buffer.data(), pos);
    state().position = pos;
    changed();
    return ok();
  }
  // Appending to an empty file drops its keys; buildKeys() makes them again
  // in one pass once the appends are done.
  if (!checkKeys && !keysPending_ && isEmpty()) {
    slots_.clear();
    for (const auto& k : decl().keys)
      if (int rc = exec(hub_->db, "DROP INDEX IF EXISTS " + schema_ + ".k_" + k.name))
        return sqlFail(rc);
    if (int rc = setKeysPending(true)) return sqlFail(rc);
  }
  if (checkKeys && keysPending_ && checkUnique(0)) return DuplicateKey;
  sqlite3_stmt* st = slot(kInsert, [&] {
    std::string cols, params;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      cols += (i ? ", " : "") + columns_[i].name;
      params += (i ? ", ?" : "?") + std::to_string(i + 1);
    }
    return "INSERT INTO " + schema_ + ".rec (" + cols + ") VALUES (" + params + ")";
  });
  if (!st) return sqlFail(sqlite3_errcode(hub_->db));
  bindRecord(st, 1);
  int rc = sqlite3_step(st);
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) return sqlFail(rc);
  state().position = sqlite3_last_insert_rowid(hub_->db);
  changed();
  return ok();
}

int TpsImpl::put() {
  ThreadState& s = state();
  if (s.position == 0) return fail(NotAvailable);
  if (pairs()) return pairsPut();
  if (int rc = mergeLog()) return rc;
  if (keysPending_ && checkUnique(s.position)) return DuplicateKey;
  // Only the columns whose value differs from the stored record's are
  // assigned, so that an update of a count or a flag leaves the entries of
  // the keys over the other columns where they are. The stored values are
  // compared with the ones the update would bind.
  const int n = static_cast<int>(columns_.size());
  sqlite3_stmt* probe = slot(kPutProbe, [&] {
    std::string same;
    for (std::size_t i = 0; i < columns_.size(); ++i)
      same += (i ? ", " : "") + columns_[i].name + " IS ?" + std::to_string(i + 1);
    return "SELECT " + same + " FROM " + schema_ + ".rec WHERE _pos = ?" + std::to_string(n + 1);
  });
  if (!probe) return sqlFail(sqlite3_errcode(hub_->db));
  bindRecord(probe, 1);
  sqlite3_bind_int64(probe, n + 1, s.position);
  int rc = sqlite3_step(probe);
  std::string assigned(columns_.size(), '0');
  bool any = false;
  if (rc == SQLITE_ROW) {
    for (int i = 0; i < n; ++i) {
      if (sqlite3_column_int(probe, i) != 0) continue;
      assigned[i] = '1';
      any = true;
    }
  }
  sqlite3_reset(probe);
  if (rc == SQLITE_DONE) return fail(NotAvailable);
  if (rc != SQLITE_ROW) return sqlFail(rc);
  if (any) {
    auto known = putSets_.find(assigned);
    if (known == putSets_.end())
      known = putSets_.emplace(assigned, static_cast<int>(putSets_.size())).first;
    sqlite3_stmt* st = slot(kPutSet + known->second, [&] {
      std::string sets;
      for (int i = 0; i < n; ++i)
        if (assigned[i] == '1')
          sets += (sets.empty() ? "" : ", ") + columns_[i].name + " = ?" + std::to_string(i + 1);
      return "UPDATE " + schema_ + ".rec SET " + sets + " WHERE _pos = ?" + std::to_string(n + 1);
    });
    if (!st) return sqlFail(sqlite3_errcode(hub_->db));
    bindRecord(st, 1);
    sqlite3_bind_int64(st, n + 1, s.position);
    rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return sqlFail(rc);
    if (sqlite3_changes(hub_->db) == 0) return fail(NotAvailable);
  }
  changed();
  return ok();
}

int TpsImpl::erase() {
  ThreadState& s = state();
  if (s.position == 0) return fail(NotAvailable);
  if (pairs()) return pairsErase();
  if (int rc = mergeLog()) return rc;
  sqlite3_stmt* st =
      slot(kDelete, [&] { return "DELETE FROM " + schema_ + ".rec WHERE _pos = ?1"; });
  sqlite3_bind_int64(st, 1, s.position);
  int rc = sqlite3_step(st);
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) return sqlFail(rc);
  if (sqlite3_changes(hub_->db) == 0) return fail(NotAvailable);
  s.position = 0;
  changed();
  return ok();
}

// ---- locks, streams, transactions -----------------------------------------------------

// A whole-file lock against other processes: an advisory lock on a lock
// file beside the database (the database's own byte locks belong to SQLite).
int TpsImpl::lock(int waitSeconds) {
  if (lockFd_ >= 0) return ok();
  std::string lockName = file_.openName() + ".lck";
  int fd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail(AccessDenied);
  for (int tries = 0;; ++tries) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (tries >= waitSeconds * 20) {
      ::close(fd);
      return fail(Busy);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  lockFd_ = fd;
  return ok();
}

void TpsImpl::unlock() {
  if (lockFd_ < 0) return;
  flock(lockFd_, LOCK_UN);
  ::close(lockFd_);
  lockFd_ = -1;
}

// Streamed writes share one implicit transaction until flush().
void TpsImpl::stream() {
  if (hub_->explicitTx || hub_->implicitTx) return;
  if (exec(hub_->db, "BEGIN") == SQLITE_OK) {
    hub_->implicitTx = true;
    ++hub_->txSerial;
  }
}

// Commits the implicit transaction of streamed writes. On a failure (a full
// disk) the batch is rolled back and the error is the file's.
int TpsImpl::endImplicit() {
  if (!hub_ || !hub_->implicitTx) return 0;
  std::string heldText;
  const int held = tps::writeHeldOnHub(hub_, heldText);
  hub_->implicitTx = false;
  ++hub_->txSerial;
  if (held) {
    if (!sqlite3_get_autocommit(hub_->db)) exec(hub_->db, "ROLLBACK");
    ++hub_->rollbacks;
    tps::dropHeldOnHub(hub_);
    slots_.clear();
    forgetLog();
    changed();
    return fail(held, heldText);
  }
  int rc = exec(hub_->db, "COMMIT");
  if (rc == SQLITE_OK) return 0;
  std::string msg = sqlite3_errmsg(hub_->db);
  if (!sqlite3_get_autocommit(hub_->db)) exec(hub_->db, "ROLLBACK");
  ++hub_->rollbacks;
  slots_.clear();
  forgetLog();
  changed();
  return fail(codeOf(rc), msg);
}

// A large log moves into the table once its records are committed; when
// that fails they stay in the log, where every read finds them.
int TpsImpl::flush() {
  if (endImplicit()) return file_.lastError();
  if (logged_ && !hub_->explicitTx && logCount() >= kLogMergeRows) mergeLog();
  return ok();
}

// Takes the write lock of each file of the transaction, waiting up to the
// given seconds for them all, and of no other file of the hub: a file that is
// not written stays out of the commit, and a commit that writes one file
// needs no super-journal (an UPDATE that changes nothing takes the lock
// and dirties no page).
int TpsImpl::txBegin(int waitSeconds, const std::vector<RecordFile*>& group) {
  if (!hub_) return fail(NotOpen);
  if (endImplicit()) return file_.lastError();
  if (hub_->explicitTx) return fail(TransactionActive);
  if (exec(hub_->db, "BEGIN") != SQLITE_OK)
    return fail(TransactionFailed, sqlite3_errmsg(hub_->db));
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(std::max(waitSeconds, 0));
  int rc = SQLITE_OK;
  for (RecordFile* f : group) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    sqlite3_busy_timeout(hub_->db, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    auto* t = static_cast<TpsImpl*>(f->impl());
    rc = exec(hub_->db,
              "UPDATE " + t->schema() + ".vm_layout SET keys_pending = keys_pending WHERE 0");
    if (rc != SQLITE_OK) break;
  }
  sqlite3_busy_timeout(hub_->db, kDefaultWaitMs);
  if (rc != SQLITE_OK) {
    std::string msg = sqlite3_errmsg(hub_->db);
    exec(hub_->db, "ROLLBACK");
    return fail(TransactionFailed, msg);
  }
  hub_->explicitTx = true;
  ++hub_->txSerial;
  return ok();
}

int TpsImpl::txCommit() {
  if (!hub_ || !hub_->explicitTx) return ok();
  // The writes the hub's files hold go in first; when they cannot, the
  // transaction fails whole (the caller rolls it back).
  std::string heldText;
  if (const int held = tps::writeHeldOnHub(hub_, heldText)) return fail(held, heldText);
  int rc = exec(hub_->db, "COMMIT");
  if (rc != SQLITE_OK) {
    // A lost wait for the locks is a transaction that could not be
    // logged; a full disk or an I/O error keeps the driver's code. SQLite
    // has rolled back every file of the hub by then, or rollback() does.
    std::string msg = sqlite3_errmsg(hub_->db);
    ++hub_->rollbacks;
    int code = codeOf(rc);
    return fail(code == Busy ? TransactionFailed : code, msg);
  }
  hub_->explicitTx = false;
  ++hub_->txSerial;
  detachPending(hub_);
  return ok();
}

void TpsImpl::txRollback() {
  if (!hub_ || !hub_->explicitTx) return;
  exec(hub_->db, "ROLLBACK");
  ++hub_->rollbacks;
  hub_->explicitTx = false;
  ++hub_->txSerial;
  tps::dropHeldOnHub(hub_);
  slots_.clear();
  forgetLog();
  changed();
  detachPending(hub_);
}

// ---- posting lists ----------------------------------------------------------------

namespace {
constexpr uint64_t kLow = PairStore::kLow;

uint32_t fieldU32(const FileDecl& d, int field, const uint8_t* rec) {
  uint32_t v;
  std::memcpy(&v, rec + d.fields[field].offset, 4);
  return v;
}

void setU32(const FileDecl& d, int field, uint8_t* rec, uint64_t v) {
  const auto x = static_cast<uint32_t>(v);
  std::memcpy(rec + d.fields[field].offset, &x, 4);
}

// A pair's position names it (never 0).
Position positionOf(uint64_t sysid, uint64_t wordid) {
  return static_cast<Position>(((sysid << 32) | wordid) + 1);
}
}  // namespace

int TpsImpl::pairsRead(uint64_t sysid, uint64_t wordid) {
  ThreadState& s = state();
  clearRecord(decl(), s.buffer.data());
  setU32(decl(), 0, s.buffer.data(), sysid);
  setU32(decl(), 1, s.buffer.data(), wordid);
  s.position = positionOf(sysid, wordid);
  return ok();
}

int TpsImpl::pairsGetByPosition(Position pos) {
  if (pos == 0) return fail(NoRecord);
  const uint64_t q = static_cast<uint64_t>(pos) - 1;
  const int in = pairs_->contains(static_cast<uint32_t>(q >> 32), static_cast<uint32_t>(q & kLow));
  if (in < 0) return pairsFail(-in);
  if (in == 0) return fail(NoRecord);
  return pairsRead(q >> 32, q & kLow);
}

int TpsImpl::pairsGet(int key) {
  const uint8_t* rec = state().buffer.data();
  const uint32_t sysid = fieldU32(decl(), 0, rec);
  const uint32_t wordid = fieldU32(decl(), 1, rec);
  if (key == 0) {
    const int in = pairs_->contains(sysid, wordid);
    if (in < 0) return pairsFail(-in);
    if (in == 0) return fail(NoRecord);
    return pairsRead(sysid, wordid);
  }
  std::vector<uint64_t> keys;
  if (int rc = pairs_->fetch(true, true, static_cast<uint64_t>(wordid) << 32, 1, keys))
    return pairsFail(rc);
  if (keys.empty() || (keys[0] >> 32) != wordid) return fail(NoRecord);
  return pairsRead(keys[0] & kLow, wordid);
}

// Refills the read-ahead from the sequence's anchor. File order and the
// first key run by (SYSID, WORDID), the second by (WORDID, position), that
// is (WORDID, SYSID): each is a range of 64-bit keys from a bound.
int TpsImpl::pairsFetch(ThreadState& s, bool forward, std::size_t want) {
  startBatch(s, forward);
  const bool fileOrder = s.seqKey < 0;
  const bool byWord = s.seqKey == 1;
  const uint64_t as = fieldU32(decl(), 0, s.seqAnchor.data());
  const uint64_t aw = fieldU32(decl(), 1, s.seqAnchor.data());
  uint64_t from = 0;
  bool inclusive = !s.seqStarted;
  bool none = false;
  if (!s.seqStarted && (s.seqStart == Start::First || s.seqStart == Start::Last ||
                        (fileOrder && s.seqStart == Start::FromBuffer))) {
    from = forward ? 0 : ~uint64_t(0);
  } else if (!byWord) {
    if (!fileOrder) {
      from = (as << 32) | aw;
    } else if (s.seqAnchorPos == 0) {
      none = !forward;
      inclusive = true;
    } else {
      from = static_cast<uint64_t>(s.seqAnchorPos) - 1;
    }
  } else if (!s.seqStarted && s.seqStart == Start::FromBuffer) {
    from = (aw << 32) | (forward ? 0 : kLow);
  } else if (s.seqAnchorPos == 0) {
    // Before every position of the word.
    inclusive = true;
    if (forward)
      from = aw << 32;
    else if (aw == 0)
      none = true;
    else
      from = (aw << 32) - 1;
  } else {
    // The word's pairs ordered by position: (SYSID, WORDID) against the
    // anchor's position.
    const uint64_t q = static_cast<uint64_t>(s.seqAnchorPos) - 1;
    const uint64_t ps = q >> 32, pw = q & kLow;
    if (forward) {
      const uint64_t first = (inclusive ? aw >= pw : aw > pw) ? ps : ps + 1;
      if (first <= kLow)
        from = (aw << 32) | first;
      else if (aw == kLow)
        none = true;
      else
        from = (aw + 1) << 32;
    } else {
      const bool same = inclusive ? aw <= pw : aw < pw;
      if (same || ps > 0)
        from = (aw << 32) | (same ? ps : ps - 1);
      else if (aw == 0)
        none = true;
      else
        from = (aw << 32) - 1;
    }
    inclusive = true;
  }
  if (!none && !inclusive) {
    if (forward ? from == ~uint64_t(0) : from == 0)
      none = true;
    else
      from = forward ? from + 1 : from - 1;
  }
  if (none) {
    s.aheadExhausted = true;
    return 0;
  }
  // A chunk's worth at least: decoding is cheaper than another query.
  want = std::max<std::size_t>(want, 64);
  std::vector<uint64_t> keys;
  if (int rc = pairs_->fetch(byWord, forward, from, want, keys)) return pairsFail(rc);
  for (uint64_t k : keys) {
    if (s.aheadCount == s.ahead.size()) {
      ThreadState::Row row;
      row.rec.assign(decl().recordSize, 0);
      s.ahead.push_back(std::move(row));
    }
    ThreadState::Row& row = s.ahead[s.aheadCount++];
    const uint64_t sysid = byWord ? k & kLow : k >> 32;
    const uint64_t wordid = byWord ? k >> 32 : k & kLow;
    clearRecord(decl(), row.rec.data());
    setU32(decl(), 0, row.rec.data(), sysid);
    setU32(decl(), 1, row.rec.data(), wordid);
    row.memos.clear();
    row.pos = positionOf(sysid, wordid);
  }
  s.aheadExhausted = keys.size() < want;
  return 0;
}

int TpsImpl::pairsAdd() {
  ThreadState& s = state();
  const uint32_t sysid = fieldU32(decl(), 0, s.buffer.data());
  const uint32_t wordid = fieldU32(decl(), 1, s.buffer.data());
  if (int rc = pairs_->add(sysid, wordid)) return pairsFail(rc);
  s.position = positionOf(sysid, wordid);
  changed();
  return ok();
}

// A rewrite is an erase and an add: the pair's position is its new name.
int TpsImpl::pairsPut() {
  ThreadState& s = state();
  const uint64_t q = static_cast<uint64_t>(s.position) - 1;
  const uint32_t sysid = fieldU32(decl(), 0, s.buffer.data());
  const uint32_t wordid = fieldU32(decl(), 1, s.buffer.data());
  if (positionOf(sysid, wordid) == s.position) {
    const int in = pairs_->contains(sysid, wordid);
    if (in < 0) return pairsFail(-in);
    return in ? ok() : fail(NotAvailable);
  }
  const int in = pairs_->contains(sysid, wordid);
  if (in < 0) return pairsFail(-in);
  if (in) return fail(DuplicateKey);
  if (int rc = pairs_->erase(static_cast<uint32_t>(q >> 32), static_cast<uint32_t>(q & kLow)))
    return pairsFail(rc);
  changed();
  return pairsAdd();
}

int TpsImpl::pairsErase() {
  ThreadState& s = state();
  const uint64_t q = static_cast<uint64_t>(s.position) - 1;
  if (int rc = pairs_->erase(static_cast<uint32_t>(q >> 32), static_cast<uint32_t>(q & kLow)))
    return pairsFail(rc);
  s.position = 0;
  changed();
  return ok();
}

// Along the word key of a file of pairs, the whole word at once.
int TpsImpl::eraseMatching(int key) {
  if (!pairs() || key != 1) return Impl::eraseMatching(key);
  const uint32_t wordid = fieldU32(decl(), 1, state().buffer.data());
  int64_t erased = 0;
  const int rc = pairs_->eraseWord(wordid, erased);
  if (erased) changed();
  if (rc) return pairsFail(rc);
  return ok();
}

}  // namespace

namespace tps {

int writeHeldOnHub(Hub* hub, std::string& message) {
  if (hub->doomed) {
    message = hub->doomText;
    return hub->doomed;
  }
  const std::vector<PairStore*> holding = hub->holding;
  for (PairStore* p : holding) {
    if (int rc = p->writeHeld()) {
      message = p->message();
      return rc;
    }
  }
  return 0;
}

void dropHeldOnHub(Hub* hub) {
  const std::vector<PairStore*> holding = hub->holding;
  for (PairStore* p : holding) p->dropHeld();
  hub->doomed = 0;
  hub->doomText.clear();
}

int codeOf(int rc) {
  switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return Ok;
    case SQLITE_CONSTRAINT:
      return DuplicateKey;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Busy;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
      return AccessDenied;
    case SQLITE_CANTOPEN:
      return NoFile;
    case SQLITE_NOMEM:
      return NoMemory;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return DriverError;
    case SQLITE_FULL:
    case SQLITE_IOERR:
      return DriverError;
    default:
      return DriverError;
  }
}

}  // namespace tps

// Puts the open record files of a transaction on one hub, so that their
// commit goes through one super-journal, even when they lie in different
// directories or their directory has more files open than one hub takes.
// The hub that already holds most of them takes the others when it has
// room; otherwise a new hub takes them all. A file in use by another
// transaction or stream, or opened exclusively, stays where it is.
void gatherOnOneHub(const std::vector<RecordFile*>& files) {
  std::vector<TpsImpl*> tps;
  for (RecordFile* f : files)
    if (f && f->isOpen() && f->decl().driver == Driver::Tps) {
      auto* t = static_cast<TpsImpl*>(f->impl());
      if (std::find(tps.begin(), tps.end(), t) == tps.end()) tps.push_back(t);
    }
  if (tps.size() < 2) return;
  std::map<Hub*, int> members;
  for (TpsImpl* t : tps) ++members[t->hub()];
  if (members.size() < 2 || tps.size() > static_cast<std::size_t>(kMaxAttached)) return;
  for (auto& [hub, n] : members) detachPending(hub);
  Hub* target = nullptr;
  int most = 0;
  for (auto& [hub, n] : members) {
    int incoming = static_cast<int>(tps.size()) - n;
    if (n > most && hub->attached + incoming <= kMaxAttached) {
      target = hub;
      most = n;
    }
  }
  if (!target) target = newHub(directoryOf(tps.front()->fileName()));
  if (!target) return;
  for (TpsImpl* t : tps)
    if (t->hub() != target && t->movable()) t->moveTo(target);
  releaseHub(target);  // a new hub that took nothing goes again
}

std::unique_ptr<RecordFile::Impl> makeTpsImpl(RecordFile& file) {
  return std::make_unique<TpsImpl>(file);
}

}  // namespace vm::store

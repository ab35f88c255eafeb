#pragma once
// The record file of the TPS driver, shared by the files that hold its parts:
// store_tps.cpp (layout, open, create, close), store_tps_hubs.cpp (the
// connections files share), store_tps_log.cpp (the log and its kept keys),
// store_tps_read.cpp, store_tps_write.cpp, store_tps_transactions.cpp and
// store_tps_postings.cpp (files of pairs).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/store/impl.h"
#include "platform/store/sqlite_util.h"
#include "platform/store/tps_internal.h"

namespace vm::store {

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

using tps::codeOf;
using tps::Hub;
using tps::PairStore;

// The hubs of the directories (store_tps_hubs.cpp).
Hub* acquireHub(const std::string& directory);
std::string& hubFailure();
void detachPending(Hub* hub);
void releaseHub(Hub* hub);
std::string directoryOf(const std::string& path);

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
  bool keptAsLists() const override { return pairs(); }
  void readSpread(bool on) override;
  void cacheChanged() override;
  bool isEmpty();
  bool recEmpty();
  int64_t recCount();
  int step(bool forward) override;
  int get(int key) override;
  int get(int key, const char* table);
  int lastErrorOr() { return file_.lastError(); }
  int getByPosition(Position pos) override;
  int add(bool checkKeys) override;
  int addPairs(const uint64_t* keys, std::size_t n, bool checkKeys, std::size_t& added) override;
  int put() override;
  int erase() override;
  int eraseMatching(int key) override;
  int countGroups(int key, std::size_t parts, const RecordFile::GroupVisit& group) override;
  int wordMessages(uint32_t wordid, uint64_t from, std::size_t atLeast, std::vector<uint32_t>& ids,
                   bool& more) override;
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
    bool unkeyedText = false;  // a single text field that no key uses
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
  bool logTakesTablesPlace();
  bool recFewerThan(int64_t n);
  int64_t nextPosition();
  void checkLogKnown();
  bool recKnownEmpty();
  void forgetLog() {
    logRows_ = -1;
    recNone_ = -1;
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
    kLogLayout,
    kFewer,
    kTxLock,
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
  static void readField(sqlite3_stmt* st, int col, const FieldDecl& f, uint8_t* rec);
  void bindValue(sqlite3_stmt* st, int index, int field, bool folded, const uint8_t* rec);
  int checkUnique(Position self);
  int fetch(ThreadState& s, bool forward, std::size_t want);
  // Whether the key's values name one record each: a unique key whose index
  // is not built (its build found equal values) may hold equal ones, which
  // reads then tell apart by their positions, as along a key with duplicates.
  bool uniqueAlong(const KeyDecl& k) const { return k.unique && !keysPending_ && !keysMissing_; }
  void startBatch(ThreadState& s, bool forward);
  int fetchLevel(ThreadState& s, bool forward, int level, bool inclusive, std::size_t limit);
  int setKeysPending(bool pending);
  // Appends to the empty file that keep its keys (RecordFile::appendsKeepKeys).
  bool appendsMayKeepKeys() const;
  bool appendInKeyOrder();
  void rememberAppend();
  // Drops the keys for appends that go on without them (buildKeys() makes
  // them again); 0 or the error.
  int dropKeysForAppends();
  int attach(Hub* hub, const std::string& path, const std::string& schema);
  // How the file's pages may have been made: a plain file states its page
  // size in its header, an encrypted one is tried at each size
  // (pageSizesToOpen()) and, when scratch, with and without the cipher's
  // check of each page (pagesChecked()).
  struct PageLayout {
    int pages;
    bool checked;
  };
  std::vector<PageLayout> layoutsToTry() const;
  bool pagesChecked() const;

 public:
  // Moves the open file onto another hub (none of its statements survive);
  // 0, or the SQLite result of the attach (the file stays where it was).
  int moveTo(Hub* target);
  // The page cache's size for the schema, as PRAGMA cache_size takes it.
  std::string cacheSize() const;
  int spreadReaders_ = 0;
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
  int recNone_ = -1;          // 1: the table holds no record, 0: some; -1 not known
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
  // The keys are whole and kept by appends in their order since the file
  // was empty; the last append's values along each key (encodeKey).
  bool keysKeptByAppends_ = false;
  std::vector<std::string> lastAppended_;
};

}  // namespace vm::store

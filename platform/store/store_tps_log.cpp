// The TPS driver's log of a logged file and the entries it keeps in memory
// along the file's kept keys.

#include "platform/store/tps_driver.h"

namespace vm::store {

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

// Whether the log was made as the table is (positions given once, in the
// database's sequence): then it can become the table. A log made before
// that cannot.
bool TpsImpl::logTakesTablesPlace() {
  sqlite3_stmt* st = slot(kLogLayout, [&] {
    return "SELECT 1 FROM " + schema_ +
           ".sqlite_master WHERE name = 'log' AND sql LIKE '%AUTOINCREMENT%'";
  });
  if (!st) return false;
  const bool out = sqlite3_step(st) == SQLITE_ROW;
  sqlite3_reset(st);
  return out;
}

// True when the records' table holds fewer records than `n`.
bool TpsImpl::recFewerThan(int64_t n) {
  sqlite3_stmt* st = slot(
      kFewer, [&] { return "SELECT count(*) FROM (SELECT 1 FROM " + schema_ + ".rec LIMIT ?1)"; });
  if (!st) return false;
  sqlite3_bind_int64(st, 1, n);
  const bool out = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int64(st, 0) < n;
  sqlite3_reset(st);
  return out;
}

// Moves the log's records into the table, in position order, in one step
// of the current transaction (or one of its own).
int TpsImpl::mergeLog() {
  if (!logged_ || logCount() == 0) return 0;
  std::string cols;
  for (const auto& c : columns_) cols += ", " + c.name;
  const std::string rec = schema_ + ".rec", log = schema_ + ".log";
  const bool keysWhole = !keysPending_ && !keysMissing_;
  const bool sameLayout = logTakesTablesPlace();
  // A table that holds fewer records than the log (none, after the first
  // import into a file) gives them to the log, which then becomes the
  // table: the log's records are not copied again. Its keys are built
  // after (one sort each), and an empty log takes its place.
  const bool swap = keysWhole && sameLayout && recFewerThan(logCount());
  // Into an empty or a small table the keys are built again after the
  // records (one sort), rather than kept along (inserts all over each key).
  const bool build = !swap && keysWhole &&
                     (recEmpty() || (logCount() >= kLogBuildRows && logCount() * 4 >= recCount()));
  std::string sql = "SAVEPOINT vm_merge;";
  if (swap) {
    sql += "INSERT INTO " + log + " (_pos" + cols + ") SELECT _pos" + cols + " FROM " + rec +
           ";DROP TABLE " + rec + ";ALTER TABLE " + log + " RENAME TO rec;";
    if (!decl().keys.empty()) sql += "DROP INDEX " + schema_ + ".l_" + decl().keys[0].name + ";";
    for (auto& i : indexSql(schema_)) sql += i + ";";
    sql += logSql(schema_);
  } else {
    if (build)
      for (const auto& k : decl().keys) sql += "DROP INDEX " + schema_ + ".k_" + k.name + ";";
    sql += "INSERT INTO " + rec + " (_pos" + cols + ") SELECT _pos" + cols + " FROM " + log +
           " ORDER BY _pos;DELETE FROM " + log + ";";
    if (build)
      for (auto& i : indexSql(schema_)) sql += i + ";";
    // A log of the earlier layout, now empty, is made again in the current
    // one, so that the next move can let it take the table's place.
    if (!sameLayout) sql += "DROP TABLE " + log + ";" + logSql(schema_);
  }
  sql += "RELEASE vm_merge;";
  if (build || swap || !sameLayout) slots_.clear();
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
  recNone_ = -1;
  logEntries_.assign(file_.logKeys().size(), {});
  logEntriesKnown_ = true;
  changed();
  return 0;
}

// True when the records' table is known to hold none: asked once, and
// again after a write to it, a rollback or another connection's commit.
bool TpsImpl::recKnownEmpty() {
  checkLogKnown();
  if (recNone_ < 0) recNone_ = recEmpty() ? 1 : 0;
  return recNone_ == 1;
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

}  // namespace vm::store

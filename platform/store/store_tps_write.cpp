// The TPS driver's writes: adds, rewrites and erasures of records.

#include "platform/store/tps_driver.h"

namespace vm::store {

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
    if (checkKeys && !recKnownEmpty() && checkUnique(0)) return DuplicateKey;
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
  // in one pass once the appends are done. A file whose appends keep its
  // keys drops them at the first write that is no append in their order.
  if (keysKeptByAppends_ && (checkKeys || !appendInKeyOrder()))
    if (int rc = dropKeysForAppends()) return rc;
  if (!checkKeys && !keysPending_ && !keysKeptByAppends_ && isEmpty()) {
    if (appendsMayKeepKeys()) {
      keysKeptByAppends_ = true;
      lastAppended_.clear();
    } else if (int rc = dropKeysForAppends()) {
      return rc;
    }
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
  recNone_ = 0;
  state().position = sqlite3_last_insert_rowid(hub_->db);
  if (keysKeptByAppends_) rememberAppend();
  changed();
  return ok();
}

bool TpsImpl::appendsMayKeepKeys() const {
  if (!file_.appendsKeepKeys() || file_.logged()) return false;
  // The order compared is that of the stored values, byte for byte (arrays
  // would compare by their first element).
  for (const auto& k : decl().keys)
    for (const auto& p : k.parts) {
      const FieldDecl& f = decl().fields[p.field];
      if ((k.noCase && f.type == FieldType::String) || f.elements > 1) return false;
    }
  return true;
}

// The buffer comes after the last append along every key (beyond it along
// a unique key): its entries go to the ends of the indexes.
bool TpsImpl::appendInKeyOrder() {
  if (lastAppended_.empty()) return true;
  const uint8_t* rec = state().buffer.data();
  for (std::size_t i = 0; i < decl().keys.size(); ++i) {
    const KeyDecl& k = decl().keys[i];
    const int c = compareKey(decl(), k, rec, lastAppended_[i].data(), lastAppended_[i].size());
    if (c < 0 || (c == 0 && k.unique)) return false;
  }
  return true;
}

void TpsImpl::rememberAppend() {
  lastAppended_.resize(decl().keys.size());
  for (std::size_t i = 0; i < decl().keys.size(); ++i)
    encodeKeyInto(lastAppended_[i], decl(), decl().keys[i], state().buffer.data());
}

int TpsImpl::dropKeysForAppends() {
  keysKeptByAppends_ = false;
  slots_.clear();
  for (const auto& k : decl().keys)
    if (int rc = exec(hub_->db, "DROP INDEX IF EXISTS " + schema_ + ".k_" + k.name))
      return sqlFail(rc);
  if (int rc = setKeysPending(true)) return sqlFail(rc);
  return 0;
}

int TpsImpl::put() {
  ThreadState& s = state();
  if (s.position == 0) return fail(NotAvailable);
  if (pairs()) return pairsPut();
  if (keysKeptByAppends_)
    if (int rc = dropKeysForAppends()) return rc;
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
  if (keysKeptByAppends_)
    if (int rc = dropKeysForAppends()) return rc;
  if (int rc = mergeLog()) return rc;
  sqlite3_stmt* st =
      slot(kDelete, [&] { return "DELETE FROM " + schema_ + ".rec WHERE _pos = ?1"; });
  sqlite3_bind_int64(st, 1, s.position);
  int rc = sqlite3_step(st);
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) return sqlFail(rc);
  if (sqlite3_changes(hub_->db) == 0) return fail(NotAvailable);
  recNone_ = -1;
  s.position = 0;
  changed();
  return ok();
}

}  // namespace vm::store

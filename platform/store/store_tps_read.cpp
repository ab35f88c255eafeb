// The TPS driver's reads: values between records and rows, reads by
// position and along keys.
#include <cstring>

#include "platform/core/text.h"
#include "platform/store/tps_driver.h"

namespace vm::store {

namespace {
// The most text bytes a walk's read-ahead grows to.
constexpr std::size_t kAheadTextBytes = 256 * 1024;
}  // namespace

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
  const bool trim = file_.blanksTrimmed();
  int i = first;
  for (const auto& c : columns_) {
    if (c.memo >= 0) {
      const std::string& m = s.memos[c.memo];
      std::size_t n = std::min<std::size_t>(m.size(), decl().memos[c.memo].maxSize);
      sqlite3_bind_blob(st, i++, m.data(), static_cast<int>(n), SQLITE_STATIC);
    } else if (trim && c.unkeyedText) {
      // Read back blank-padded (readField); no key compares it.
      const FieldDecl& f = decl().fields[c.field];
      const char* p = reinterpret_cast<const char*>(s.buffer.data() + f.offset);
      std::size_t n = f.size;
      while (n > 0 && p[n - 1] == ' ') --n;
      sqlite3_bind_text(st, i++, p, static_cast<int>(n), SQLITE_STATIC);
    } else {
      bindValue(st, i++, c.field, c.shadow, s.buffer.data());
    }
  }
}

// One column's value into its field of a record buffer: text blank-padded
// to the field's width, numbers at the field's size.
void TpsImpl::readField(sqlite3_stmt* st, int col, const FieldDecl& f, uint8_t* rec) {
  uint8_t* p = rec + f.offset;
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
    readField(st, col, decl().fields[c.field], rec.data());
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
  if (inLog && (recKnownEmpty() || get(key, "rec") == NoRecord))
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
  // An empty table (the log of a first import) has nothing to add to them.
  if (kept && recKnownEmpty()) return fetchKept(s, forward, level, inclusive, limit, first);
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
    bool usePos = fileOrder || !uniqueAlong(*k);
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
  const bool unique = !fileOrder && uniqueAlong(decl().keys[s.seqKey]);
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
    // Small first batches for a look-up, growing ones for a walk. A look-up
    // from values in the buffer mostly reads one record (is it there?).
    const bool lookUp = !s.seqStarted && s.seqStart == Start::FromBuffer;
    std::size_t want = (fresh && s.aheadCount) ? std::min<std::size_t>(s.aheadCount * 8, 1024)
                       : lookUp                ? 1
                                               : 2;
    // Rows that carry texts grow their batches only while the batch's
    // texts stay small enough to be copied out of the cache rather than
    // out of memory.
    if (fresh && s.aheadCount && !s.ahead[0].memos.empty()) {
      std::size_t bytes = 0;
      for (std::size_t i = 0; i < s.aheadCount; ++i)
        for (const auto& m : s.ahead[i].memos) bytes += m.size();
      const std::size_t perRow = bytes / s.aheadCount + 1;
      want = std::max<std::size_t>(s.aheadCount, std::min(want, kAheadTextBytes / perRow));
    }
    int rc = fetch(s, forward, want);
    if (rc) return rc;
    if (s.aheadCount == 0) return fail(NotAvailable);
  }
  ThreadState::Row& row = s.ahead[s.aheadIndex++];
  std::memcpy(s.buffer.data(), row.rec.data(), row.rec.size());
  // The row is not read again (a new batch starts from the record's key
  // values and position): its texts move into the buffer.
  for (std::size_t i = 0; i < row.memos.size(); ++i) s.memos[i].swap(row.memos[i]);
  s.position = row.pos;
  s.anchorInAhead = true;
  s.seqStarted = true;
  return ok();
}

}  // namespace vm::store

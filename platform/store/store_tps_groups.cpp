// The TPS driver's grouped counts: how many records hold each value of a
// key's first components, in one query rather than a read of each record.
#include <string>

#include "platform/store/tps_driver.h"

namespace vm::store {

int TpsImpl::countGroups(int key, std::size_t parts, const RecordFile::GroupVisit& group) {
  // The pairs of a posting-list file are not rows; their adds wait in memory.
  if (pairs()) return Impl::countGroups(key, parts, group);
  const KeyDecl& k = decl().keys[key];
  // The fields as stored (never the upper-case shadows of a key ignoring
  // case), in the key's order so that its index serves the grouping.
  std::string columns;
  for (std::size_t i = 0; i < parts; ++i)
    columns += (i ? ", f_" : "f_") + decl().fields[k.parts[i].field].name;
  auto counted = [&](const char* table) {
    return "SELECT " + columns + ", count(*) AS n FROM " + schema_ + "." + table + " GROUP BY " +
           columns;
  };
  const std::string sql = logCount() > 0
                              ? "SELECT " + columns + ", sum(n) FROM (" + counted("rec") +
                                    " UNION ALL " + counted("log") + ") GROUP BY " + columns
                              : counted("rec");
  Statement st(hub_->db, sql);
  if (!st.ok()) return sqlFail(sqlite3_errcode(hub_->db));
  std::vector<uint8_t> rec(decl().recordSize);
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    clearRecord(decl(), rec.data());
    for (std::size_t i = 0; i < parts; ++i)
      readField(st.get(), static_cast<int>(i), decl().fields[k.parts[i].field], rec.data());
    group(rec.data(), sqlite3_column_int64(st.get(), static_cast<int>(parts)));
  }
  if (rc != SQLITE_DONE) return sqlFail(rc);
  return ok();
}

}  // namespace vm::store

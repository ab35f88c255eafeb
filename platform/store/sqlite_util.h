#pragma once
// Small RAII helpers over the SQLCipher C API.
#ifndef SQLITE_HAS_CODEC
#define SQLITE_HAS_CODEC 1  // declares the key functions of SQLCipher
#endif
#include <sqlcipher/sqlite3.h>

#include <string>

namespace vm::store {

// A prepared statement that finalizes itself.
class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, const std::string& sql);
  ~Statement();
  Statement(Statement&& o) noexcept : stmt_(o.stmt_), rc_(o.rc_) { o.stmt_ = nullptr; }
  Statement& operator=(Statement&& o) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  sqlite3_stmt* get() const { return stmt_; }
  bool ok() const { return stmt_ != nullptr; }
  int prepareResult() const { return rc_; }
  void reset() const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = 0;
};

// Settles how SQLite serves this process, before its first connection
// (later calls, and calls after SQLite has started, change nothing).
void prepareSqlite();

// Runs SQL without results; returns the SQLite result code.
int exec(sqlite3* db, const std::string& sql);
std::string quoteLiteral(const std::string& s);

}  // namespace vm::store

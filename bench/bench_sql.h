// Bare SQL beside the record layer: the same files opened straight through
// SQLCipher, for the figures the benchmarks compare against.
#pragma once

#include <openssl/evp.h>
#ifndef SQLITE_HAS_CODEC
#define SQLITE_HAS_CODEC 1  // declares the key functions of SQLCipher
#endif
#include <sqlcipher/sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench_support.h"

namespace vm::bench {

// The raw key of an encrypted record file, as an SQL blob literal: the
// owner password through PBKDF2 over the salt in the file's first 16 bytes.
inline std::string keyFor(const std::string& path, const char* owner) {
  unsigned char salt[16];
  std::ifstream in(path, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(salt), sizeof salt)) die("no salt");
  unsigned char key[32];
  if (!PKCS5_PBKDF2_HMAC_SHA1(owner, static_cast<int>(std::strlen(owner)), salt, 16, 64000,
                              sizeof key, key))
    die("no key");
  static const char* hex = "0123456789ABCDEF";
  std::string out = "x'";
  for (unsigned char b : key) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out + "'";
}

// Gives the files the owner password, so that the bare SQL side can derive
// their key.
inline void useOwnerPassword(const char* owner) {
  setenv("VELLUMAR_OWNER_SHORT", owner, 1);
  setenv("VELLUMAR_OWNER_LONG", owner, 1);
}

// One connection; every failing step stops the program with the statement.
class SqlConnection {
 public:
  // Opens `path` with the given sqlite3_open_v2 flags.
  SqlConnection(const std::string& path, int flags) {
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) die("bare open");
  }
  ~SqlConnection() { sqlite3_close(db_); }
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;

  // Keys the main database with a raw key from keyFor, its pages 4096 bytes.
  void key(const std::string& rawKey) {
    sqlite3_key(db_, rawKey.data(), static_cast<int>(rawKey.size()));
    exec("PRAGMA cipher_page_size=4096");
  }
  void exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK)
      die(sql + ": " + (err ? err : "?"));
  }
  sqlite3_stmt* prepare(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      die(sql + ": " + sqlite3_errmsg(db_));
    return st;
  }
  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace vm::bench

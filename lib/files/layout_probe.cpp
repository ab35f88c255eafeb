#include "lib/files/layout_probe.h"

#include <sqlcipher/sqlite3.h>

#include <filesystem>
#include <fstream>

#include "lib/files/owner_passwords.h"

namespace vm {
namespace {

// The record count of a DAT file's header (4 bytes at offset 5).
std::optional<int64_t> datRecords(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char header[85];
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
  uint32_t n =
      header[5] | header[6] << 8 | header[7] << 16 | static_cast<uint32_t>(header[8]) << 24;
  return static_cast<int64_t>(n);
}

// A text as an SQL literal.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// The rows of the record table of a TPS file, read-only, under its owner
// password, at the page size it was made with.
std::optional<int64_t> tpsRecords(const std::string& path, const std::string& owner, int pageSize,
                                  bool checked = true) {
  sqlite3* db = nullptr;
  std::optional<int64_t> result;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    if (!owner.empty()) {
      sqlite3_exec(db, ("PRAGMA key = " + quoted(owner)).c_str(), nullptr, nullptr, nullptr);
      sqlite3_exec(db, ("PRAGMA cipher_page_size = " + std::to_string(pageSize)).c_str(), nullptr,
                   nullptr, nullptr);
      if (!checked) sqlite3_exec(db, "PRAGMA cipher_use_hmac = OFF", nullptr, nullptr, nullptr);
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM rec", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      result = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return result;
}

std::optional<int64_t> tpsRecords(const store::RecordFile& file) {
  const std::string owner = ownerPassword(file.decl().owner);
  if (owner.empty()) return tpsRecords(file.name(), owner, file.pageSize());
  // A scratch file's pages carry no check of the cipher's (older ones do).
  for (int pages : file.pageSizesToOpen())
    for (bool checked : {!file.scratch(), file.scratch()})
      if (auto result = tpsRecords(file.name(), owner, pages, checked)) return result;
  return std::nullopt;
}

}  // namespace

std::optional<int64_t> storedRecordCount(const store::RecordFile& file) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(file.name(), ec) &&
      std::filesystem::file_size(file.name(), ec) == 0 && !ec)
    return 0;
  switch (file.decl().driver) {
    case store::Driver::Dat:
      return datRecords(file.name());
    case store::Driver::Tps:
      return tpsRecords(file);
    default:
      return std::nullopt;
  }
}

}  // namespace vm

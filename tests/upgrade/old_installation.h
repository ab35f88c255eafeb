#pragma once
// Builds installations of older versions for the upgrade tests: each file is
// created under its disk name with the old declaration and its password,
// then its rows are written.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/store/record_file.h"
#include "upgrade/records.h"

namespace vm::upg::test {

namespace fs = std::filesystem;

// Copies a text into a blank-padded field.
template <std::size_t N>
void put(char (&field)[N], const std::string& text) {
  std::memset(field, ' ', N);
  std::memcpy(field, text.data(), std::min(N, text.size()));
}
template <std::size_t N>
std::string get(const char (&field)[N]) {
  std::string s(field, N);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// Creates the file of a number's declaration at `path` and lets `fill`
// write its rows (the file is open).
void makeFile(int number, const fs::path& path,
              const std::function<void(store::RecordFile&)>& fill = {});

// Adds a record (and the memo) to an open file.
template <class Record>
void addRecord(store::RecordFile& f, const Record& r, const std::string& memo = {},
               bool append = false) {
  std::memcpy(f.buffer(), &r, sizeof r);
  if (!f.decl().memos.empty()) f.memo(0) = memo;
  int rc = append ? f.append() : f.add();
  if (rc != 0) throw std::runtime_error("fixture record not written: " + f.lastErrorText());
}

// Reads every record of the file of a number's declaration at `path` in
// file order.
template <class Record>
std::vector<Record> readAll(int number, const fs::path& path,
                            std::vector<std::string>* memos = nullptr) {
  store::RecordFile f(declOf(number));
  f.setOwner(ownerPassword(ownerOf(number)));
  f.setName(path.string());
  std::vector<Record> out;
  if (int rc = f.open(store::Access::Shared); rc != 0 && rc != store::BadKeys)
    throw std::runtime_error("cannot open " + path.string());
  f.set();
  while (f.next() == 0) {
    Record r;
    std::memcpy(&r, f.buffer(), sizeof r);
    out.push_back(r);
    if (memos) memos->push_back(f.memo(0));
  }
  f.close();
  return out;
}

// A Control file with the version (setting 11), setting 12 and, when given,
// the directory row.
void makeControl(int number, const fs::path& path, int32_t version, uint32_t nextNumber = 1000,
                 int32_t speed = 17, const std::string& tempDir = {},
                 const std::string& dataDir = {});
// Setting 11, 12 or 17 of a Control file.
int32_t controlLong(int number, const fs::path& path, uint8_t row, std::size_t offset);
std::string controlText(int number, const fs::path& path, uint8_t row, std::size_t offset);
uint32_t controlCounter(int number, const fs::path& path);

// Every file below the directory with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir);

// An installation of 3.00 to 3.40: CFG\IDX008.TPS with the version; with
// `oldList` the database list in the 3.30 layout (names "cis:Hardware",
// "Cooking", "Mail A") and the import file list in the 3.30 layout with two
// rows under one key.
void makeKind1(const fs::path& prog, int32_t version, bool oldList = true);

// An installation before 3.00: IDX008.TPS (version), IDX002.TPS (old list:
// 3 "CIS:Hardware" F3, 5 "CIS:MAIL" F5, 7 "Cooking" F7, 9 "cis:Software" F9),
// IDX016.TPS (mailboxes A 101, B 102, C 103), IDX010/019 in the program
// directory; F5 holds the old mail of A (mails 1-3) and B (4, 5), their
// persons, texts, key words and links; F3, F7, F9 hold forum files.
struct Kind0Options {
  int32_t version = 250;
  std::vector<std::string> ownerNames = {"Anna Alpha", "Bert Beta", "Carl Gamma"};
  uint32_t orphanOwner = 0;        // a mail of this owner id besides
  std::string mailDirName = "F5";  // OL1:DIRNAMN of the mail database
};
void makeKind0(const fs::path& prog, const Kind0Options& options = {});

// The header text of mail 1 and what is left of it.
inline const std::string kHeaderText = "From: a@b.invalid\r\nSubject: s\r\n\r\nbody";
inline const std::string kCleanedText = "body\r\n";

}  // namespace vm::upg::test

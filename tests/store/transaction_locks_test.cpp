// A transaction takes the write lock of each of its files at its start, and
// of no other file.
#include <sqlcipher/sqlite3.h>

#include "tests/store/store_fixture.h"

namespace vm::store::test {
namespace {

using TransactionLocks = TempDir;

// Whether another connection could begin writing the file now.
bool writableElsewhere(const std::string& path) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 0);
  bool free = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return free;
}

TEST_F(TransactionLocks, TheFilesOfATransactionAreLockedAndNoOthers) {
  std::vector<std::unique_ptr<ItemFile>> files;
  for (const char* name : {"IDX903.TPS", "IDX904.TPS", "IDX913.TPS"}) {
    files.push_back(std::make_unique<ItemFile>(itemDecl()));
    files.back()->setName(path(name));
    ASSERT_EQ(files.back()->create(), 0);
    ASSERT_EQ(files.back()->open(), 0);
  }
  Transaction t;
  ASSERT_EQ(t.begin({files[0].get(), files[1].get()}, 1), 0);
  EXPECT_FALSE(writableElsewhere(path("IDX903.TPS")));
  EXPECT_FALSE(writableElsewhere(path("IDX904.TPS")));
  EXPECT_TRUE(writableElsewhere(path("IDX913.TPS")));
  ASSERT_EQ(t.commit(), 0);
  EXPECT_TRUE(writableElsewhere(path("IDX903.TPS")));
}

}  // namespace
}  // namespace vm::store::test

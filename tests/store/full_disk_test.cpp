// A full disk (the fault VFS refusing writes once a byte budget is spent)
// makes the commit or flush fail with the driver's code, rolls the whole
// transaction back, and loses nothing stored before.
#include <stdlib.h>

#include <filesystem>

#include "platform/store/fault_vfs.h"
#include "tests/store/store_fixture.h"

namespace vm::store::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kStored = 20;  // records each file holds before

class FullDisk : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    const char* sync = std::getenv("VELLUMAR_SYNC");
    savedSync_ = sync ? sync : "";
    setenv("VELLUMAR_SYNC", "NORMAL", 1);
    fault::install(true);
  }
  void TearDown() override {
    fault::disarm();
    files_.clear();
    fault::uninstall();
    if (savedSync_.empty())
      unsetenv("VELLUMAR_SYNC");
    else
      setenv("VELLUMAR_SYNC", savedSync_.c_str(), 1);
    TempDir::TearDown();
  }
  // Two files of one directory, kStored records each, open.
  std::vector<RecordFile*> prepare(const std::string& sub) {
    fs::create_directories(dir_ / sub);
    files_.clear();
    std::vector<RecordFile*> all;
    for (const char* name : {"IDX903.TPS", "IDX904.TPS"}) {
      files_.push_back(std::make_unique<ItemFile>(itemDecl()));
      ItemFile& f = *files_.back();
      f.setName(path(sub + "/" + name));
      EXPECT_EQ(f.create(), 0);
      EXPECT_EQ(f.open(), 0);
      for (uint32_t id = 1; id <= kStored; ++id) {
        fill(f, id, "stored", 1);
        EXPECT_EQ(f.add(), 0);
      }
      all.push_back(&f);
    }
    return all;
  }
  // Records of each file, counted after closing and opening it again.
  std::vector<int64_t> reopenedCounts() {
    std::vector<int64_t> out;
    for (auto& f : files_) {
      f->close();
      EXPECT_EQ(f->open(), 0) << f->lastErrorText();
      out.push_back(f->records());
    }
    return out;
  }
  std::vector<std::unique_ptr<ItemFile>> files_;
  std::string savedSync_;
};

// Adds n records with texts of 6 KB to the file.
int addMany(ItemFile& f, uint32_t first, uint32_t n) {
  for (uint32_t id = first; id < first + n; ++id) {
    fill(f, id, "new", 2);
    f.memo(0) = std::string(6000, 'm');
    if (int rc = f.add()) return rc;
  }
  return 0;
}

TEST_F(FullDisk, ACommitEitherStoresEverythingOrFailsAndStoresNothing) {
  // The disk fills at every stage of the commit in turn: the budget grows
  // until the commit goes through.
  bool sawFailure = false;
  for (int64_t budget = 0;; budget += 4096) {
    ASSERT_LT(budget, 8 << 20) << "the commit never went through";
    auto files = prepare("b" + std::to_string(budget));
    Transaction t;
    ASSERT_EQ(t.begin(files, 5), 0);
    for (auto& f : files_) ASSERT_EQ(addMany(*f, 100, 10), 0);
    fault::arm({0, budget});
    int rc = t.commit();
    const int64_t refused = fault::counts().failedWrites;
    fault::disarm();
    EXPECT_FALSE(t.active());
    auto counts = reopenedCounts();
    if (rc == 0) {
      EXPECT_EQ(refused, 0);
      EXPECT_EQ(counts, (std::vector<int64_t>{kStored + 10, kStored + 10})) << budget;
      break;
    }
    sawFailure = true;
    EXPECT_EQ(rc, DriverError) << budget;
    EXPECT_EQ(t.lastError(), DriverError);
    EXPECT_EQ(t.lastErrorText(), "database or disk is full") << budget;
    EXPECT_GT(refused, 0);
    EXPECT_EQ(counts, (std::vector<int64_t>{kStored, kStored})) << budget;
    // The files take work again once there is room.
    Transaction again;
    ASSERT_EQ(again.begin(files, 5), 0);
    ASSERT_EQ(addMany(*files_[0], 100, 1), 0);
    ASSERT_EQ(again.commit(), 0);
  }
  EXPECT_TRUE(sawFailure);
}

TEST_F(FullDisk, AWriteRefusedInsideATransactionFailsAndTheRollbackKeepsTheStoredRecords) {
  auto files = prepare("w");
  Transaction t;
  ASSERT_EQ(t.begin(files, 5), 0);
  fault::arm({0, 0});  // nothing more fits
  // The file's page cache takes the first records; a write to disk fails.
  int rc = 0;
  uint32_t id = 100;
  while (rc == 0 && id < 100 + 5000) rc = addMany(*files_[0], id++, 1);
  EXPECT_EQ(rc, DriverError);
  EXPECT_EQ(files_[0]->lastErrorText(), "database or disk is full");
  t.rollback();
  fault::disarm();
  EXPECT_EQ(reopenedCounts(), (std::vector<int64_t>{kStored, kStored}));
}

TEST_F(FullDisk, AFlushOfStreamedWritesReportsTheFailureAndKeepsTheStoredRecords) {
  prepare("s");
  ItemFile& f = *files_[0];
  f.stream();
  ASSERT_EQ(addMany(f, 100, 20), 0);
  fault::arm({0, 0});
  EXPECT_EQ(f.flush(), DriverError);
  EXPECT_EQ(f.lastErrorText(), "database or disk is full");
  fault::disarm();
  EXPECT_EQ(reopenedCounts(), (std::vector<int64_t>{kStored, kStored}));
  // With room again, a stream is stored.
  f.stream();
  ASSERT_EQ(addMany(f, 100, 3), 0);
  EXPECT_EQ(f.flush(), 0);
  EXPECT_EQ(reopenedCounts(), (std::vector<int64_t>{kStored + 3, kStored}));
}

}  // namespace
}  // namespace vm::store::test

// A commit over several files is atomic on disk: the writer is killed at
// every write, sync, truncate and deletion of one commit in turn, and after
// each kill every file opens and holds either the whole transaction or none
// of it. The files lie in one directory, in two directories (the database
// list beside a database's files), or in a directory with more files open
// than one connection takes.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "platform/store/fault_vfs.h"
#include "tests/store/store_fixture.h"

namespace vm::store::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kBefore = 5;  // records each file holds before the commit
constexpr uint32_t kAdded = 4;   // records the commit adds to each file

struct Layout {
  const char* what;
  std::vector<std::string> files;    // the transaction's files, below the round's directory
  std::vector<std::string> fillers;  // files opened before them and kept open
};

std::vector<std::string> fillerNames(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("F1/IDX8" + std::to_string(10 + i) + ".TPS");
  return out;
}

const Layout kLayouts[] = {
    {"one directory", {"F1/IDX903.TPS", "F1/IDX904.TPS", "F1/IDX913.TPS"}, {}},
    {"two directories", {"CFG/IDX902.TPS", "F1/IDX903.TPS", "F1/IDX904.TPS"}, {}},
    // Nine fillers and the first file fill one connection; the other two
    // files start on a second one.
    {"a full connection", {"F1/IDX903.TPS", "F1/IDX904.TPS", "F1/IDX913.TPS"}, fillerNames(9)},
};

// A memo long enough to take pages of its own.
std::string bigText(uint32_t id) { return std::string(9000, static_cast<char>('a' + id % 26)); }

void fillBig(ItemFile& f, uint32_t id) {
  fill(f, id, "n" + std::to_string(id), static_cast<int32_t>(id));
  f.memo(0) = bigText(id);
}

// Opens the files below d (created before); empty on a failure.
std::vector<std::unique_ptr<ItemFile>> openAll(const fs::path& d,
                                               const std::vector<std::string>& names) {
  std::vector<std::unique_ptr<ItemFile>> files;
  for (const std::string& name : names) {
    files.push_back(std::make_unique<ItemFile>(itemDecl()));
    files.back()->setName((d / name).string());
    if (files.back()->open() != 0) return {};
  }
  return files;
}

std::vector<RecordFile*> pointers(const std::vector<std::unique_ptr<ItemFile>>& files) {
  std::vector<RecordFile*> out;
  for (auto& f : files) out.push_back(f.get());
  return out;
}

class AtomicCommit : public TempDir {
 protected:
  // A fresh directory with the layout's files, kBefore records in each of
  // the transaction's files.
  fs::path prepare(const Layout& layout, int round) {
    fs::path d = dir_ / ("r" + std::to_string(round));
    std::vector<std::string> all = layout.files;
    all.insert(all.end(), layout.fillers.begin(), layout.fillers.end());
    for (const std::string& name : all) {
      fs::create_directories((d / name).parent_path());
      ItemFile f(itemDecl());
      f.setName((d / name).string());
      EXPECT_EQ(f.create(), 0);
      EXPECT_EQ(f.open(), 0);
      bool filler =
          std::find(layout.fillers.begin(), layout.fillers.end(), name) != layout.fillers.end();
      for (uint32_t id = 1; !filler && id <= kBefore; ++id) {
        fillBig(f, id);
        EXPECT_EQ(f.add(), 0);
      }
    }
    return d;
  }
};

// In a child: one transaction adding kAdded records to each file, killed at
// the planned call of its commit. Writes the counts of a completed commit to
// the pipe.
[[noreturn]] void commitInChild(const Layout& layout, const fs::path& d, int64_t killAt,
                                int countsFd) {
  try {
    setenv("VELLUMAR_SYNC", "NORMAL", 1);  // SQLite keeps no super-journal without syncs
    fault::install(true);
    std::vector<std::string> first(layout.fillers);
    first.push_back(layout.files[0]);
    auto fillers = openAll(d, first);
    auto files = openAll(d, {layout.files.begin() + 1, layout.files.end()});
    if (fillers.empty() || files.empty()) _exit(2);
    files.insert(files.begin(), std::move(fillers.back()));
    fillers.pop_back();
    Transaction t;
    if (t.begin(pointers(files), 5) != 0) _exit(3);
    for (auto& f : files)
      for (uint32_t id = 100; id < 100 + kAdded; ++id) {
        fillBig(*f, id);
        if (f->add() != 0) _exit(4);
      }
    commitKilledAt(t, killAt, countsFd);
  } catch (...) {
    _exit(7);
  }
}

// Records of the file, checked whole: ids and texts.
int64_t checkedRecords(const fs::path& file) {
  ItemFile f(itemDecl());
  f.setName(file.string());
  EXPECT_EQ(f.open(), 0) << file << ": " << f.lastErrorText();
  int64_t n = 0;
  f.set(ITM::IdKey);
  while (f.next() == 0) {
    ++n;
    EXPECT_EQ(f.memo(0), bigText(f.rec().ID)) << file << " record " << f.rec().ID;
  }
  EXPECT_EQ(n, f.records());
  return n;
}

// One more committed transaction over the files.
void afterwardsOneMoreEach(const fs::path& d, const std::vector<std::string>& names) {
  auto files = openAll(d, names);
  ASSERT_FALSE(files.empty());
  Transaction t;
  ASSERT_EQ(t.begin(pointers(files), 5), 0);
  for (auto& f : files) {
    fillBig(*f, 500);
    ASSERT_EQ(f->add(), 0);
  }
  ASSERT_EQ(t.commit(), 0);
}

TEST_F(AtomicCommit, KilledAtEveryCallOfTheCommitLeavesAllOrNothing) {
  int round = 0;
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.what);
    std::set<int64_t> outcomes;
    int64_t killAt = 1;
    fault::Counts completed;
    for (;; ++killAt) {
      ASSERT_LT(killAt, 400) << "the commit never completed";
      fs::path d = prepare(layout, ++round);
      const int code =
          runKilledChild([&](int fd) { commitInChild(layout, d, killAt, fd); }, completed);
      ASSERT_TRUE(code == 0 || code == fault::kKilledStatus) << "child failed with " << code;

      std::vector<int64_t> counts;
      for (const std::string& name : layout.files) counts.push_back(checkedRecords(d / name));
      for (int64_t n : counts) {
        EXPECT_EQ(n, counts[0]) << "kill at call " << killAt << ": the files disagree";
        EXPECT_TRUE(n == kBefore || n == kBefore + kAdded) << "kill at call " << killAt;
      }
      outcomes.insert(counts[0]);
      // Beside the files a kill may leave only journals that were never
      // made valid (they are ignored, and the next commit of the file
      // replaces them) and a super-journal no valid journal names; never a
      // hub of the dead process.
      for (auto& e : fs::recursive_directory_iterator(d)) {
        if (e.is_directory()) continue;
        std::string name = e.path().filename().string();
        bool journal = name.size() > 8 && name.compare(name.size() - 8, 8, "-journal") == 0;
        bool super = name.find("-mj") != std::string::npos;
        EXPECT_TRUE(name.rfind("IDX", 0) == 0 || super) << name << ", kill at call " << killAt;
        EXPECT_TRUE(name.size() == 10 || journal || super) << name << ", kill at call " << killAt;
      }
      afterwardsOneMoreEach(d, layout.files);
      for (auto& e : fs::recursive_directory_iterator(d)) {
        std::string name = e.path().filename().string();
        EXPECT_EQ(name.find("-journal"), std::string::npos) << name << ", kill at call " << killAt;
      }
      fs::remove_all(d);
      if (code == 0) break;
    }
    // A kill before the super-journal's deletion loses the transaction, one
    // after it keeps it.
    EXPECT_EQ(outcomes, (std::set<int64_t>{kBefore, kBefore + kAdded}));
    // The commit went through one super-journal, and every kind of call
    // was among those killed.
    EXPECT_EQ(completed.superJournalOpens, 1);
    EXPECT_GT(completed.writes, 0);
    EXPECT_GE(completed.syncs, 4);    // super-journal, journals, files
    EXPECT_GE(completed.deletes, 4);  // super-journal, three journals
    EXPECT_EQ(completed.calls, killAt - 1);
  }
}

}  // namespace
}  // namespace vm::store::test

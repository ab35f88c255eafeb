#include <sqlcipher/sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "tests/store/store_fixture.h"

namespace vm::store::test {
namespace {

class Tps : public TempDir {
 protected:
  // Five records: two names twice over, a capital that sorts first, dates
  // that repeat.
  static void addFiveRows(ItemFile& f) {
    const struct {
      uint32_t id;
      const char* name;
      int32_t date;
    } rows[] = {
        {5, "bravo", 30}, {2, "alpha", 10}, {9, "bravo", 20}, {7, "Charlie", 20}, {1, "delta", 40}};
    for (auto& r : rows) {
      fill(f, r.id, r.name, r.date);
      ASSERT_EQ(f.add(), 0);
    }
  }
  ItemFile& made(const std::string& name = "IDX901.TPS") {
    file_ = std::make_unique<ItemFile>(itemDecl());
    file_->setName(path(name));
    EXPECT_EQ(file_->create(), 0);
    EXPECT_EQ(file_->open(), 0);
    return *file_;
  }
  std::vector<uint32_t> walk(ItemFile& f, int key, bool forward) {
    std::vector<uint32_t> ids;
    key < 0 ? f.set() : f.set(key);
    while ((forward ? f.next() : f.previous()) == 0) ids.push_back(f.rec().ID);
    return ids;
  }
  // An item file encrypted under "seven77", of pages of the given size.
  std::unique_ptr<ItemFile> encrypted(const char* name, int pages, bool scratch = false) {
    auto f = std::make_unique<ItemFile>(itemDecl(Driver::Tps, OwnerSlot::Short7));
    f->setName(path(name));
    f->setOwner("seven77");
    f->setPageSize(pages);
    f->setScratch(scratch);
    return f;
  }
  // Adds one record named `name` to each open file (ids 1, 2, ...) in one
  // transaction, then closes them.
  static void addOneEachAndClose(const std::vector<ItemFile*>& files, const std::string& name) {
    {
      Transaction t;
      ASSERT_EQ(t.begin(std::vector<RecordFile*>(files.begin(), files.end())), 0);
      uint32_t id = 1;
      for (auto* f : files) {
        fill(*f, id++, name, 0);
        ASSERT_EQ(f->add(), 0);
      }
      ASSERT_EQ(t.commit(), 0);
    }
    for (auto* f : files) f->close();
  }
  static std::string bytesOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::unique_ptr<ItemFile> file_;
};

TEST_F(Tps, KeysOrderAscendingDescendingAndDuplicatesInInsertionOrder) {
  auto& f = made();
  ASSERT_NO_FATAL_FAILURE(addFiveRows(f));
  EXPECT_EQ(walk(f, ITM::IdKey, true), (std::vector<uint32_t>{1, 2, 5, 7, 9}));
  EXPECT_EQ(walk(f, ITM::IdKey, false), (std::vector<uint32_t>{9, 7, 5, 2, 1}));
  // "Charlie" sorts before lower case in the 8-bit order; -ID within a name.
  EXPECT_EQ(walk(f, ITM::NameKey, true), (std::vector<uint32_t>{7, 2, 9, 5, 1}));
  EXPECT_EQ(walk(f, ITM::DateKey, true), (std::vector<uint32_t>{1, 5, 9, 7, 2}));
  EXPECT_EQ(walk(f, ITM::DateKey, false), (std::vector<uint32_t>{2, 7, 9, 5, 1}));
  EXPECT_EQ(walk(f, -1, true), (std::vector<uint32_t>{5, 2, 9, 7, 1}));
  EXPECT_EQ(f.records(), 5);
}

TEST_F(Tps, SetFromStartsAtTheBufferValuesAndDirectionCanTurn) {
  auto& f = made();
  for (uint32_t id : {10u, 20u, 30u, 40u}) {
    fill(f, id, "n" + std::to_string(id), 0);
    ASSERT_EQ(f.add(), 0);
  }
  f.clear();
  f.rec().ID = 25;
  f.setFrom(ITM::IdKey);
  ASSERT_EQ(f.next(), 0);
  EXPECT_EQ(f.rec().ID, 30u);
  ASSERT_EQ(f.next(), 0);
  EXPECT_EQ(f.rec().ID, 40u);
  ASSERT_EQ(f.previous(), 0);
  EXPECT_EQ(f.rec().ID, 30u);
  ASSERT_EQ(f.previous(), 0);
  EXPECT_EQ(f.rec().ID, 20u);
  f.rec().ID = 20;
  f.setFrom(ITM::IdKey);
  ASSERT_EQ(f.next(), 0);
  EXPECT_EQ(f.rec().ID, 20u);  // at or after
  f.rec().ID = 99;
  f.setFrom(ITM::IdKey);
  EXPECT_EQ(f.next(), NotAvailable);
}

TEST_F(Tps, GetByKeyAndByPositionAndTextComparesBlankPadded) {
  auto& f = made();
  fill(f, 3, "same", 1);
  ASSERT_EQ(f.add(), 0);
  Position p = f.position();
  f.clear();
  setField(f.rec().NAME, "SAME  ");  // ignores case and trailing blanks
  ASSERT_EQ(f.get(ITM::WordKey), 0);
  EXPECT_EQ(f.rec().ID, 3u);
  EXPECT_EQ(f.memo(0), "text of 3");
  f.clear();
  ASSERT_EQ(f.getByPosition(p), 0);
  EXPECT_EQ(fieldText(f.rec().NAME), "same");
  f.rec().ID = 4;
  EXPECT_EQ(f.get(ITM::IdKey), NoRecord);
}

TEST_F(Tps, NoCaseKeysFoldAccentedLettersToo) {
  ItemFile f(declFor<ItemRecord>("Word", "WRD", Driver::Tps, {{"WordKey", "+NAME", Unique, NoCase}},
                                 {{"TEXT", 100}}));
  f.setName(path("IDX906.TPS"));
  ASSERT_EQ(f.create(), 0);
  ASSERT_EQ(f.open(), 0);
  fill(f, 1, "\xe9t\xe9", 0);  // "été" in the 8-bit set
  ASSERT_EQ(f.add(), 0);
  fill(f, 2, "\xc9T\xc9", 0);  // "ÉTÉ": the same word
  EXPECT_EQ(f.add(), DuplicateKey);
  fill(f, 3, "\xe9t\xe9x", 0);
  EXPECT_EQ(f.add(), 0);
}

TEST_F(Tps, PositionsAreNeverReusedAfterDelete) {
  auto& f = made();
  fill(f, 1, "a", 0);
  ASSERT_EQ(f.add(), 0);
  fill(f, 2, "b", 0);
  ASSERT_EQ(f.add(), 0);
  Position last = f.position();
  ASSERT_EQ(f.erase(), 0);
  fill(f, 3, "c", 0);
  ASSERT_EQ(f.add(), 0);
  EXPECT_GT(f.position(), last);
  ASSERT_EQ(f.empty(), 0);
  fill(f, 4, "d", 0);
  ASSERT_EQ(f.add(), 0);
  EXPECT_GT(f.position(), last + 1);
}

TEST_F(Tps, DeletingWhileWalkingContinuesWithTheNextRecord) {
  auto& f = made();
  for (uint32_t id = 1; id <= 100; ++id) {
    fill(f, id, "x" + std::to_string(id % 7), static_cast<int32_t>(id % 5));
    ASSERT_EQ(f.add(), 0);
  }
  f.set(ITM::DateKey);
  int seen = 0;
  while (f.next() == 0) {
    ++seen;
    if (f.rec().ID % 2 == 0) {
      ASSERT_EQ(f.erase(), 0);
    }
  }
  EXPECT_EQ(seen, 100);
  EXPECT_EQ(f.records(), 50);
}

TEST_F(Tps, UniqueKeyRefusesDuplicatesOnAddAndPut) {
  auto& f = made();
  fill(f, 1, "one", 0);
  ASSERT_EQ(f.add(), 0);
  fill(f, 1, "uno", 0);
  EXPECT_EQ(f.add(), DuplicateKey);
  fill(f, 2, "two", 0);
  ASSERT_EQ(f.add(), 0);
  f.rec().ID = 1;
  EXPECT_EQ(f.put(), DuplicateKey);
}

// A put assigns only the columns that differ from the stored record: each
// case changes one of them (or none) and every key keeps its order.
TEST_F(Tps, PutOfOneColumnOrNoneKeepsEveryKeyInOrder) {
  struct Case {
    const char* what;
    uint32_t id;
    void (*change)(ItemFile&);
    std::vector<uint32_t> byId, byName, byDate, byWord;
  };
  const std::vector<uint32_t> ids{1, 2, 5, 7, 9}, names{7, 2, 9, 5, 1}, dates{1, 5, 9, 7, 2},
      words{2, 5, 9, 7, 1};
  const Case cases[] = {
      {"date", 9, [](ItemFile& f) { f.rec().DATE = 50; }, ids, names, {9, 1, 5, 7, 2}, words},
      {"name",
       2,
       [](ItemFile& f) { setField(f.rec().NAME, "echo"); },
       ids,
       {7, 9, 5, 1, 2},
       dates,
       {5, 9, 7, 1, 2}},
      {"case of the name only",
       7,
       [](ItemFile& f) { setField(f.rec().NAME, "charlie"); },
       ids,
       {2, 9, 5, 7, 1},
       dates,
       words},
      {"unique key",
       5,
       [](ItemFile& f) { f.rec().ID = 3; },
       {1, 2, 3, 7, 9},
       {7, 2, 9, 3, 1},
       {1, 3, 9, 7, 2},
       {2, 3, 9, 7, 1}},
      {"field in no key", 1, [](ItemFile& f) { f.rec().STATUS = 4; }, ids, names, dates, words},
      {"memo", 1, [](ItemFile& f) { f.memo(0) = "changed"; }, ids, names, dates, words},
      {"nothing", 7, [](ItemFile&) {}, ids, names, dates, words},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "IDX9" + std::to_string(10 + n++) + ".TPS";
    auto& f = made(name);
    ASSERT_NO_FATAL_FAILURE(addFiveRows(f));
    f.clear();
    f.rec().ID = c.id;
    ASSERT_EQ(f.get(ITM::IdKey), 0);
    c.change(f);
    const ItemRecord want = f.rec();
    const std::string wantMemo = f.memo(0);
    const std::string before = bytesOf(path(name));
    ASSERT_EQ(f.put(), 0);
    // A put that changes nothing writes nothing (not even the file's change
    // counter); any other rewrites the file.
    EXPECT_EQ(bytesOf(path(name)) == before, std::string(c.what) == "nothing");
    EXPECT_EQ(walk(f, ITM::IdKey, true), c.byId);
    EXPECT_EQ(walk(f, ITM::NameKey, true), c.byName);
    EXPECT_EQ(walk(f, ITM::DateKey, true), c.byDate);
    EXPECT_EQ(walk(f, ITM::WordKey, true), c.byWord);
    EXPECT_EQ(f.records(), 5);
    // The record reads back as put, the others as added.
    f.clear();
    f.rec().ID = want.ID;
    ASSERT_EQ(f.get(ITM::IdKey), 0);
    EXPECT_EQ(std::memcmp(&f.rec(), &want, sizeof want), 0);
    EXPECT_EQ(f.memo(0), wantMemo);
    f.clear();
    f.rec().ID = c.id == 2 ? 9 : 2;
    ASSERT_EQ(f.get(ITM::IdKey), 0);
    EXPECT_EQ(f.rec().DATE, c.id == 2 ? 20 : 10);
    EXPECT_EQ(f.memo(0), c.id == 2 ? "text of 9" : "text of 2");
    file_.reset();
  }
}

// A put refused by a unique key leaves the record as it was stored.
TEST_F(Tps, PutRefusedByAUniqueKeyChangesNoColumn) {
  auto& f = made();
  fill(f, 1, "one", 10);
  ASSERT_EQ(f.add(), 0);
  fill(f, 2, "two", 20);
  ASSERT_EQ(f.add(), 0);
  f.rec().ID = 1;
  f.rec().DATE = 99;
  EXPECT_EQ(f.put(), DuplicateKey);
  f.clear();
  f.rec().ID = 2;
  ASSERT_EQ(f.get(ITM::IdKey), 0);
  EXPECT_EQ(f.rec().DATE, 20);
  EXPECT_EQ(walk(f, ITM::DateKey, true), (std::vector<uint32_t>{2, 1}));
}

TEST_F(Tps, AppendDefersKeysUntilBuildAndAnOpenFindsThemMissing) {
  auto& f = made();
  for (uint32_t id : {3u, 1u, 2u}) {
    fill(f, id, "n" + std::to_string(id), 0);
    ASSERT_EQ(f.append(), 0);
  }
  f.close();
  EXPECT_EQ(f.open(), BadKeys);
  ASSERT_EQ(f.buildKeys(), 0);
  f.close();
  ASSERT_EQ(f.open(), 0);
  EXPECT_EQ(walk(f, ITM::IdKey, true), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(Tps, BuildingKeysOverDuplicateAppendsFails) {
  auto& f = made();
  for (uint32_t id : {1u, 1u}) {
    fill(f, id, "n" + std::to_string(id), 0);
    ASSERT_EQ(f.append(), 0);
  }
  EXPECT_EQ(f.buildKeys(), DuplicateKey);
}

// A unique key whose records hold equal values (appended; the build found
// the duplicates and left the key unbuilt): walks along it, from the start,
// from the end and from values in the buffer, return every record, equal
// ones in file order, however the reads are batched, before and after a
// reopen.
TEST_F(Tps, WalksAlongAUniqueKeyLeftUnbuiltReturnEveryRecord) {
  auto& f = made();
  std::vector<std::pair<uint32_t, int>> stored;  // (id, n) in file order
  for (int n = 0; n < 90; ++n) {
    const uint32_t id = n < 3 ? 1 : (n % 3 == 0 ? 5 : 9);  // three 1s, then runs of 5 and 9
    fill(f, id, "n" + std::to_string(n), 0);
    ASSERT_EQ(f.append(), 0);
    stored.push_back({id, n});
  }
  ASSERT_EQ(f.buildKeys(), DuplicateKey);
  std::vector<std::pair<uint32_t, int>> sorted = stored;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  const auto walked = [&](bool forward, uint32_t from) {
    std::vector<std::pair<uint32_t, int>> out;
    if (from == 0) {
      f.set(ITM::IdKey);
    } else {
      f.clear();
      f.rec().ID = from;
      f.setFrom(ITM::IdKey);
    }
    while ((forward ? f.next() : f.previous()) == 0)
      out.push_back({f.rec().ID, std::stoi(fieldText(f.rec().NAME).substr(1))});
    return out;
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "reopened" : "after the build");
    EXPECT_EQ(walked(true, 0), sorted);
    EXPECT_EQ(walked(false, 0), std::vector(sorted.rbegin(), sorted.rend()));
    EXPECT_EQ(walked(true, 1), sorted);
    EXPECT_EQ(walked(true, 5), std::vector(sorted.begin() + 3, sorted.end()));
    f.close();
    EXPECT_EQ(f.open(), BadKeys);
  }
}

// Made at the name (with the settings given before) and opened.
void makeAndOpen(ItemFile& f, const std::string& name) {
  f.setName(name);
  ASSERT_EQ(f.create(), 0);
  ASSERT_EQ(f.open(), 0);
}

// The rows of a query over a plain file, read by SQLite itself: each row's
// columns as whole numbers.
std::vector<std::vector<int64_t>> rowsOf(const std::string& file, const std::string& sql) {
  std::vector<std::vector<int64_t>> rows;
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW) {
      rows.emplace_back();
      for (int i = 0; i < sqlite3_column_count(st); ++i)
        rows.back().push_back(sqlite3_column_int64(st, i));
    }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

// A file like an import's staging file: a unique key and a key with
// duplicates over another field, none ignoring case.
constexpr int kStagedDateKey = 1;
FileDecl stagedDecl() {
  return declFor<ItemRecord>("Item", "ITM", Driver::Tps,
                             {{"IdKey", "+ID", Unique}, {"DateKey", "-DATE -ID", Dups}},
                             {{"TEXT", 64000}});
}

TEST_F(Tps, AppendsInKeyOrderKeepTheKeysAndTheirBuildLeavesTheFileAsItIs) {
  ItemFile f(stagedDecl());
  f.setAppendsKeepKeys(true);
  ASSERT_NO_FATAL_FAILURE(makeAndOpen(f, path("IDX914.TPS")));
  // Ascending ids with descending dates: in order along both keys.
  for (uint32_t id : {1u, 2u, 3u, 7u}) {
    fill(f, id, "n", 100 - static_cast<int32_t>(id));
    ASSERT_EQ(f.append(), 0);
  }
  const std::string before = bytesOf(path("IDX914.TPS"));
  ASSERT_EQ(f.buildKeys(), 0);
  EXPECT_EQ(bytesOf(path("IDX914.TPS")), before);
  f.close();
  ASSERT_EQ(f.open(), 0);
  EXPECT_EQ(walk(f, ITM::IdKey, true), (std::vector<uint32_t>{1, 2, 3, 7}));
  EXPECT_EQ(walk(f, kStagedDateKey, true), (std::vector<uint32_t>{1, 2, 3, 7}));
  // Later appends are checked against the keys as on any filled file.
  fill(f, 3, "n", 0);
  EXPECT_EQ(f.append(), DuplicateKey);
}

TEST_F(Tps, AnAppendOutOfKeyOrderOrAnotherWriteHandsTheKeysToTheBuild) {
  // Each step: 'a' appends (id, date), 'p' changes the id of the record at
  // position `id` to `date`; then the keys are built.
  struct Step {
    char op;
    uint32_t id;
    int32_t date;
  };
  const struct {
    const char* what;
    std::vector<Step> steps;
    int built;
    std::vector<uint32_t> byId, byDate;
  } cases[] = {
      {"out of order along the unique key",
       {{'a', 1, 50}, {'a', 3, 40}, {'a', 2, 30}},
       0,
       {1, 2, 3},
       {1, 3, 2}},
      {"out of order along the second key", {{'a', 1, 30}, {'a', 2, 40}}, 0, {1, 2}, {2, 1}},
      {"a value the unique key holds already", {{'a', 1, 50}, {'a', 1, 40}}, DuplicateKey, {}, {}},
      // The change takes the id the next append brings: that append is
      // taken as on a file without keys, and the build finds the two.
      {"a change before the next append",
       {{'a', 1, 50}, {'a', 2, 40}, {'p', 1, 3}, {'a', 3, 30}},
       DuplicateKey,
       {},
       {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ItemFile f(stagedDecl());
    f.setAppendsKeepKeys(true);
    ASSERT_NO_FATAL_FAILURE(makeAndOpen(f, path("IDX92" + std::to_string(n++) + ".TPS")));
    for (const Step& s : c.steps) {
      if (s.op == 'a') {
        fill(f, s.id, "n", s.date);
        ASSERT_EQ(f.append(), 0);
        continue;
      }
      ASSERT_EQ(f.getByPosition(s.id), 0);
      f.rec().ID = static_cast<uint32_t>(s.date);
      ASSERT_EQ(f.put(), 0);
    }
    ASSERT_EQ(f.buildKeys(), c.built);
    if (c.built != 0) continue;
    f.close();
    ASSERT_EQ(f.open(), 0);
    EXPECT_EQ(walk(f, ITM::IdKey, true), c.byId);
    EXPECT_EQ(walk(f, kStagedDateKey, true), c.byDate);
  }
}

TEST_F(Tps, AnAddOnlyFileKeepsNoRecordOfTheHighestPosition) {
  for (bool addOnly : {false, true}) {
    SCOPED_TRACE(addOnly);
    const std::string name = path(addOnly ? "IDX915.TPS" : "IDX916.TPS");
    ItemFile f(itemDecl());
    f.setAddOnly(addOnly);
    ASSERT_NO_FATAL_FAILURE(makeAndOpen(f, name));
    for (uint32_t id : {4u, 2u, 9u}) {
      fill(f, id, "n", 0);
      ASSERT_EQ(f.add(), 0);
    }
    EXPECT_EQ(f.position(), 3);
    EXPECT_EQ(walk(f, -1, true), (std::vector<uint32_t>{4, 2, 9}));
    f.close();
    EXPECT_EQ(rowsOf(name, "SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence'"),
              (std::vector<std::vector<int64_t>>{{addOnly ? 0 : 1}}));
  }
}

TEST_F(Tps, AFileThatTrimsBlanksStoresUnkeyedTextWithoutThemAndReadsItBackPadded) {
  // NAME is in no key of this declaration; the ids and dates are.
  for (bool trimmed : {false, true}) {
    SCOPED_TRACE(trimmed);
    const std::string name = path(trimmed ? "IDX917.TPS" : "IDX918.TPS");
    ItemFile f(stagedDecl());
    f.setBlanksTrimmed(trimmed);
    ASSERT_NO_FATAL_FAILURE(makeAndOpen(f, name));
    fill(f, 1, "ab", 10);
    ASSERT_EQ(f.add(), 0);
    fill(f, 2, "a  b", 20);
    ASSERT_EQ(f.add(), 0);
    // A change of the text alone, and one that leaves it as it was.
    f.clear();
    f.rec().ID = 1;
    ASSERT_EQ(f.get(ITM::IdKey), 0);
    setField(f.rec().NAME, "abc");
    ASSERT_EQ(f.put(), 0);
    f.rec().DATE = 15;
    ASSERT_EQ(f.put(), 0);
    f.close();
    ASSERT_EQ(f.open(), 0);
    f.set(ITM::IdKey);
    ASSERT_EQ(f.next(), 0);
    EXPECT_EQ(std::string(f.rec().NAME, sizeof f.rec().NAME), "abc       ");
    EXPECT_EQ(f.rec().DATE, 15);
    ASSERT_EQ(f.next(), 0);
    EXPECT_EQ(std::string(f.rec().NAME, sizeof f.rec().NAME), "a  b      ");
    f.close();
    // The texts' stored lengths; arrays keep their bytes.
    const int64_t three = trimmed ? 3 : 10, four = trimmed ? 4 : 10;
    EXPECT_EQ(rowsOf(name, "SELECT length(f_NAME), length(f_ALT) FROM rec ORDER BY _pos"),
              (std::vector<std::vector<int64_t>>{{three, 18}, {four, 18}}));
  }
}

TEST_F(Tps, OpenReportsMissingFilePathAndOtherLayout) {
  ItemFile f(itemDecl());
  f.setName(path("nothere.TPS"));
  EXPECT_EQ(f.open(), NoFile);
  f.setName(path("nodir/x.TPS"));
  EXPECT_EQ(f.open(), NoPath);
  f.setName("");
  EXPECT_EQ(f.open(), BadName);

  ItemFile old(datDecl().driver == Driver::Dat
                   ? declFor<ItemRecord>("Item", "ITM", Driver::Tps, {{"IdKey", "+ID", Unique}})
                   : itemDecl());
  old.setName(path("IDX902.TPS"));
  ASSERT_EQ(old.create(), 0);
  f.setName(path("IDX902.TPS"));
  EXPECT_EQ(f.open(), BadLayout);
}

TEST_F(Tps, OwnerPasswordIsRequiredToReadAnEncryptedFile) {
  ItemFile f(itemDecl(Driver::Tps, OwnerSlot::Short7));
  f.setName(path("IDX913.TPS"));
  f.setOwner("seven77");
  ASSERT_EQ(f.create(), 0);
  ASSERT_EQ(f.open(), 0);
  fill(f, 1, "secret", 0);
  ASSERT_EQ(f.add(), 0);
  f.close();

  ItemFile wrong(itemDecl(Driver::Tps, OwnerSlot::Short7));
  wrong.setName(path("IDX913.TPS"));
  wrong.setOwner("guessed");
  EXPECT_NE(wrong.open(), 0);
  ItemFile none(itemDecl());
  none.setName(path("IDX913.TPS"));
  EXPECT_NE(none.open(), 0);
  // The bytes on disk do not show the text.
  std::string raw;
  {
    FILE* in = std::fopen(path("IDX913.TPS").c_str(), "rb");
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) raw.append(buf, n);
    std::fclose(in);
  }
  EXPECT_EQ(raw.find("secret"), std::string::npos);
  EXPECT_EQ(raw.find("SQLite format"), std::string::npos);

  f.setOwner("seven77");
  ASSERT_EQ(f.open(), 0);
  f.rec().ID = 1;
  ASSERT_EQ(f.get(ITM::IdKey), 0);
  EXPECT_EQ(fieldText(f.rec().NAME), "secret");
}

// Rows in a file read with the stock cipher under a password and a page
// size (and without the cipher's page check when `checked` is false);
// nullopt when it cannot be read so.
std::optional<int> rowsReadWith(const std::string& file, const std::string& password, int pageSize,
                                bool checked = true) {
  sqlite3* db = nullptr;
  std::optional<int> rows;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    const std::string sql = "PRAGMA key='" + password +
                            "'; PRAGMA cipher_page_size=" + std::to_string(pageSize) + ";" +
                            (checked ? "" : "PRAGMA cipher_use_hmac=OFF;");
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM rec", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      rows = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return rows;
}

TEST_F(Tps, FilesAreMadeWithThePagesTheyAskForAndOlderEncryptedOnesStillOpen) {
  // A plain file of 16 KB pages: the size stands in its header (bytes 16
  // and 17, big-endian).
  ItemFile plain(itemDecl());
  plain.setName(path("IDX904.TPS"));
  plain.setPageSize(16384);
  ASSERT_EQ(plain.create(), 0);
  const std::string header = bytesOf(path("IDX904.TPS"));
  ASSERT_GE(header.size(), 18u);
  EXPECT_EQ(static_cast<unsigned char>(header[16]) << 8 | static_cast<unsigned char>(header[17]),
            16384);

  // An encrypted file of 64 KB pages, beside one of the standard size and
  // one made at the standard size before its declaration asked for 64 KB.
  auto big = encrypted("IDX910.TPS", 65536);
  auto standard = encrypted("IDX911.TPS", RecordFile::kStandardPageSize);
  auto older = encrypted("IDX912.TPS", RecordFile::kStandardPageSize);
  for (auto* f : {big.get(), standard.get(), older.get()}) ASSERT_EQ(f->create(), 0);
  older->setPageSize(65536);
  for (auto* f : {big.get(), standard.get(), older.get()}) ASSERT_EQ(f->open(), 0);
  ASSERT_NO_FATAL_FAILURE(addOneEachAndClose({big.get(), standard.get(), older.get()}, "paged"));

  EXPECT_EQ(rowsReadWith(path("IDX910.TPS"), "seven77", 65536), 1);
  EXPECT_EQ(rowsReadWith(path("IDX910.TPS"), "seven77", 4096), std::nullopt);
  EXPECT_EQ(rowsReadWith(path("IDX911.TPS"), "seven77", 4096), 1);
  EXPECT_EQ(rowsReadWith(path("IDX912.TPS"), "seven77", 4096), 1);
  EXPECT_FALSE(big->unfinished());
  EXPECT_FALSE(older->unfinished());
  // Opened again in the other order, each still reads.
  for (auto* f : {older.get(), standard.get(), big.get()}) {
    ASSERT_EQ(f->open(), 0);
    EXPECT_EQ(f->records(), 1);
  }
}

TEST_F(Tps, AnEncryptedScratchFileSkipsThePageCheckAndOneMadeWithItStillOpens) {
  // A scratch file, one made with checked pages before it became scratch
  // (an older build's staging), and a file that is no scratch, on one hub.
  auto scratch = encrypted("IDX920.TPS", 65536, true);
  auto older = encrypted("IDX921.TPS", 65536);
  auto kept = encrypted("IDX922.TPS", 65536);
  for (auto* f : {scratch.get(), older.get(), kept.get()}) ASSERT_EQ(f->create(), 0);
  older->setScratch(true);
  for (auto* f : {scratch.get(), older.get(), kept.get()}) ASSERT_EQ(f->open(), 0);
  ASSERT_NO_FATAL_FAILURE(
      addOneEachAndClose({scratch.get(), older.get(), kept.get()}, "plaintextmarker"));

  struct Case {
    const char* file;
    bool checked;
    std::optional<int> rows;
  };
  for (const Case& c : {Case{"IDX920.TPS", false, 1}, Case{"IDX920.TPS", true, std::nullopt},
                        Case{"IDX921.TPS", true, 1}, Case{"IDX921.TPS", false, std::nullopt},
                        Case{"IDX922.TPS", true, 1}, Case{"IDX922.TPS", false, std::nullopt}}) {
    SCOPED_TRACE(std::string(c.file) + (c.checked ? " checked" : " unchecked"));
    EXPECT_EQ(rowsReadWith(path(c.file), "seven77", 65536, c.checked), c.rows);
    // Encrypted all the same.
    EXPECT_EQ(bytesOf(path(c.file)).find("plaintextmarker"), std::string::npos);
  }
  EXPECT_FALSE(scratch->unfinished());
  EXPECT_FALSE(older->unfinished());
  for (auto* f : {kept.get(), older.get(), scratch.get()}) {
    ASSERT_EQ(f->open(), 0);
    EXPECT_EQ(f->records(), 1);
  }
  // A pack keeps the scratch file's pages as they are made.
  ASSERT_EQ(scratch->pack(), 0);
  scratch->close();
  EXPECT_EQ(rowsReadWith(path("IDX920.TPS"), "seven77", 65536, false), 1);
  ASSERT_EQ(scratch->open(), 0);
  EXPECT_EQ(scratch->records(), 1);
}

TEST_F(Tps, AFileOfFewPagesWritesNothingAheadOfItsCommit) {
  // Some 3 MB of texts in one transaction, well past the few pages such a
  // file keeps: they reach the file at the commit, not before (a page
  // written ahead would grow the file and cost a sync of the journal), and
  // a rollback of as much leaves what was committed.
  ItemFile f(itemDecl(Driver::Tps, OwnerSlot::Short7));
  f.setName(path("IDX913.TPS"));
  f.setOwner("seven77");
  ASSERT_EQ(f.create(), 0);
  ASSERT_EQ(f.open(), 0);
  f.setFewPages(true);
  auto text = [](uint32_t id) { return std::string(30000, static_cast<char>('a' + id % 26)); };
  auto addTexts = [&](Transaction& t, uint32_t from) {
    ASSERT_EQ(t.begin({&f}), 0);
    for (uint32_t id = from; id < from + 100; ++id) {
      fill(f, id, "few", 0);
      f.memo(0) = text(id);
      ASSERT_EQ(f.add(), 0);
    }
  };
  const auto sizeBefore = std::filesystem::file_size(path("IDX913.TPS"));
  {
    Transaction t;
    addTexts(t, 1);
    EXPECT_EQ(std::filesystem::file_size(path("IDX913.TPS")), sizeBefore);
    ASSERT_EQ(t.commit(), 0);
  }
  EXPECT_GT(std::filesystem::file_size(path("IDX913.TPS")), sizeBefore + 3000000);
  {
    Transaction t;
    addTexts(t, 101);
    t.rollback();
  }
  f.setFewPages(false);
  f.close();
  ASSERT_EQ(f.open(), 0);
  EXPECT_EQ(f.records(), 100);
  for (uint32_t id : {1u, 57u, 100u}) {
    f.clear();
    f.rec().ID = id;
    ASSERT_EQ(f.get(ITM::IdKey), 0);
    EXPECT_EQ(f.memo(0), text(id));
  }
  EXPECT_EQ(rowsReadWith(path("IDX913.TPS"), "seven77", 4096), 100);
}

TEST_F(Tps, TransactionOverTwoFilesCommitsOrRollsBackTogether) {
  ItemFile a(itemDecl()), b(itemDecl());
  a.setName(path("IDX903.TPS"));
  b.setName(path("IDX904.TPS"));
  ASSERT_EQ(a.create(), 0);
  ASSERT_EQ(b.create(), 0);
  ASSERT_EQ(a.open(), 0);
  ASSERT_EQ(b.open(), 0);
  {
    Transaction t;
    ASSERT_EQ(t.begin({&a, &b}), 0);
    fill(a, 1, "a", 0);
    ASSERT_EQ(a.add(), 0);
    fill(b, 1, "b", 0);
    ASSERT_EQ(b.add(), 0);
    // Not committed: the destructor rolls both back.
  }
  EXPECT_EQ(a.records(), 0);
  EXPECT_EQ(b.records(), 0);
  Transaction t;
  ASSERT_EQ(t.begin({&a, &b}), 0);
  fill(a, 2, "a", 0);
  ASSERT_EQ(a.add(), 0);
  fill(b, 2, "b", 0);
  ASSERT_EQ(b.add(), 0);
  ASSERT_EQ(t.commit(), 0);
  a.close();
  b.close();
  ASSERT_EQ(a.open(), 0);
  ASSERT_EQ(b.open(), 0);
  EXPECT_EQ(a.records(), 1);
  EXPECT_EQ(b.records(), 1);
}

TEST_F(Tps, KilledInTheMiddleOfATransactionLeavesTheLastCommittedState) {
  {
    auto& f = made("IDX905.TPS");
    fill(f, 1, "kept", 0);
    ASSERT_EQ(f.add(), 0);
    f.close();
  }
  pid_t child = fork();
  if (child == 0) {
    ItemFile f(itemDecl());
    f.setName(path("IDX905.TPS"));
    if (f.open() != 0) _exit(2);
    Transaction t;
    t.begin({&f});
    for (uint32_t id = 2; id < 1000000; ++id) {
      fill(f, id, "lost", 0);
      f.add();
      if (id == 20000) kill(getpid(), SIGKILL);
    }
    _exit(3);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ItemFile f(itemDecl());
  f.setName(path("IDX905.TPS"));
  ASSERT_EQ(f.open(), 0);
  EXPECT_EQ(f.records(), 1);
  fill(f, 2, "after", 0);
  EXPECT_EQ(f.add(), 0);
}

TEST_F(Tps, BuffersBelongToTheLogicalThread) {
  auto& f = made();
  fill(f, 1, "one", 0);
  ASSERT_EQ(f.add(), 0);
  fill(f, 2, "two", 0);
  ASSERT_EQ(f.add(), 0);
  f.set(ITM::IdKey);
  ASSERT_EQ(f.next(), 0);
  {
    ScopedLogicalThread other(7);
    f.set(ITM::IdKey);
    ASSERT_EQ(f.previous(), 0);
    EXPECT_EQ(f.rec().ID, 2u);
  }
  EXPECT_EQ(f.rec().ID, 1u);
  ASSERT_EQ(f.next(), 0);
  EXPECT_EQ(f.rec().ID, 2u);
}

}  // namespace
}  // namespace vm::store::test

namespace vm::store::test {
namespace {

TEST_F(TempDir, AHeldRecordCannotBeChangedByAnotherWindow) {
  ItemFile f(itemDecl());
  f.setName(path("IDX907.TPS"));
  ASSERT_EQ(f.create(), 0);
  ASSERT_EQ(f.open(), 0);
  fill(f, 1, "one", 0);
  ASSERT_EQ(f.add(), 0);
  ASSERT_EQ(f.hold(), 0);
  {
    ScopedLogicalThread other(5);
    f.rec().ID = 1;
    ASSERT_EQ(f.get(ITM::IdKey), 0);
    EXPECT_EQ(f.hold(), Held);
    EXPECT_EQ(f.put(), Held);
  }
  setField(f.rec().NAME, "uno");
  ASSERT_EQ(f.put(), 0);  // the holder writes and so releases
  ScopedLogicalThread other(5);
  f.rec().ID = 1;
  ASSERT_EQ(f.get(ITM::IdKey), 0);
  EXPECT_EQ(fieldText(f.rec().NAME), "uno");
  EXPECT_EQ(f.hold(), 0);
}

}  // namespace
}  // namespace vm::store::test

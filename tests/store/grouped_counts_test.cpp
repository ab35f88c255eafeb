// Grouped counts of a TPS file: the records per value of a key's first
// components, over the log and the table, against counts made by hand.
#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/store/sqlite_util.h"
#include "tests/store/store_fixture.h"

namespace vm::store::test {
namespace {

// A header's shape: a number, a sort name and an id, a date.
#define HEAD_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) U32(ID) STR(ALPHA, 6) U32(OWNERID) I32(DATE)
VM_RECORD(HeadRecord, HEAD_FIELDS)
using HeadFile = TypedFile<HeadRecord>;
enum { IdKey, AlphaKey };
FileDecl headDecl() {
  return declFor<HeadRecord>(
      "Head", "HEA", Driver::Tps,
      {{"IdKey", "-ID", Unique}, {"AlphaKey", "+ALPHA +OWNERID -DATE -ID", Dups}});
}

using Groups = std::map<std::pair<std::string, uint32_t>, int64_t>;

// The groups along the key's first `parts` components (the id 0 when only
// the sort name is asked for).
int groupsOf(HeadFile& f, int key, std::size_t parts, Groups& out) {
  out.clear();
  return f.countGroups(key, parts, [&](const uint8_t* r, int64_t n) {
    const auto& h = *reinterpret_cast<const HeadRecord*>(r);
    out[{std::string(h.ALPHA, sizeof h.ALPHA), parts > 1 ? h.OWNERID : 0}] += n;
  });
}

int64_t rowsIn(const std::string& file, const std::string& table) {
  sqlite3* db = nullptr;
  int64_t n = -1;
  if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, ("SELECT count(*) FROM " + table).c_str(), -1, &st, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return n;
}

class GroupedCounts : public TempDir {
 protected:
  HeadFile f{headDecl()};
  void SetUp() override {
    TempDir::SetUp();
    f.setLogged(true);
    f.setName(path("HEAD.TPS"));
    ASSERT_EQ(f.create(), Ok);
    ASSERT_EQ(f.open(Access::Shared), Ok);
  }
  void TearDown() override {
    f.close();
    TempDir::TearDown();
  }
  void add(uint32_t id, const std::string& alpha, uint32_t owner, int32_t date) {
    f.clear();
    f.rec().ID = id;
    setField(f.rec().ALPHA, alpha);
    f.rec().OWNERID = owner;
    f.rec().DATE = date;
    ASSERT_EQ(f.add(), Ok);
  }
};

// Four headers in the table, three in the log; names compare byte for
// byte (case and all), each value is one group whichever table holds it.
TEST_F(GroupedCounts, CountTheTableAndTheLogTogetherByStoredValue) {
  add(1, "ann", 10, 5);
  add(2, "ann", 10, 6);
  add(3, "bob", 11, 5);
  add(4, "ANN", 10, 5);
  f.close();  // the log moves into the table
  ASSERT_EQ(f.open(Access::Shared), Ok);
  add(5, "ann", 10, 7);
  add(6, "bob", 12, 7);
  add(7, "ann", 12, 7);
  ASSERT_EQ(rowsIn(path("HEAD.TPS"), "rec"), 4);
  ASSERT_EQ(rowsIn(path("HEAD.TPS"), "log"), 3);
  Groups g;
  ASSERT_EQ(groupsOf(f, AlphaKey, 2, g), Ok);
  EXPECT_EQ(g, (Groups{{{"ann   ", 10}, 3},
                       {{"ann   ", 12}, 1},
                       {{"ANN   ", 10}, 1},
                       {{"bob   ", 11}, 1},
                       {{"bob   ", 12}, 1}}));
  ASSERT_EQ(groupsOf(f, AlphaKey, 1, g), Ok);
  EXPECT_EQ(g, (Groups{{{"ann   ", 0}, 4}, {{"ANN   ", 0}, 1}, {{"bob   ", 0}, 2}}));
  // Along a unique key every record is its own group.
  std::vector<uint32_t> ids;
  ASSERT_EQ(f.countGroups(IdKey, 1,
                          [&](const uint8_t* r, int64_t n) {
                            EXPECT_EQ(n, 1);
                            ids.push_back(reinterpret_cast<const HeadRecord*>(r)->ID);
                          }),
            Ok);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7}));
  // Nothing moved: the log is still the log.
  EXPECT_EQ(rowsIn(path("HEAD.TPS"), "log"), 3);
}

// Inside a transaction the counts see its writes, as reads do; after the
// rollback they are gone. A read sequence goes on where it stood.
TEST_F(GroupedCounts, SeeTheOpenTransactionAndLeaveTheReadSequence) {
  add(1, "ann", 10, 5);
  add(2, "bob", 10, 5);
  add(3, "cid", 10, 5);
  f.set(AlphaKey);
  ASSERT_EQ(f.next(), Ok);
  ASSERT_EQ(f.rec().ID, 1u);
  Transaction t;
  ASSERT_EQ(t.begin({&f}), Ok);
  add(4, "ann", 10, 9);
  Groups g;
  ASSERT_EQ(groupsOf(f, AlphaKey, 2, g), Ok);
  EXPECT_EQ(g, (Groups{{{"ann   ", 10}, 2}, {{"bob   ", 10}, 1}, {{"cid   ", 10}, 1}}));
  t.rollback();
  ASSERT_EQ(groupsOf(f, AlphaKey, 2, g), Ok);
  EXPECT_EQ(g, (Groups{{{"ann   ", 10}, 1}, {{"bob   ", 10}, 1}, {{"cid   ", 10}, 1}}));
  f.set(AlphaKey);
  ASSERT_EQ(f.next(), Ok);
  ASSERT_EQ(groupsOf(f, AlphaKey, 1, g), Ok);
  ASSERT_EQ(f.next(), Ok);
  EXPECT_EQ(f.rec().ID, 2u);
}

// A key ignoring case still groups by the stored text; a flat file keeps
// no grouped counts (its callers read the records); bad arguments refused.
TEST_F(GroupedCounts, StoredTextDriversWithoutThemAndBadArguments) {
  ItemFile items{itemDecl()};
  items.setName(path("ITEMS.TPS"));
  ASSERT_EQ(items.create(), Ok);
  ASSERT_EQ(items.open(), Ok);
  for (auto [id, name] :
       std::vector<std::pair<uint32_t, std::string>>{{1, "Ann"}, {2, "ANN"}, {3, "Ann"}}) {
    fill(items, id, name, 1);
    ASSERT_EQ(items.add(), Ok);
  }
  std::map<std::string, int64_t> byName;
  ASSERT_EQ(items.countGroups(
                ITM::WordKey, 1,
                [&](const uint8_t* r, int64_t n) {
                  byName[clipped(fieldView(reinterpret_cast<const ItemRecord*>(r)->NAME))] += n;
                }),
            Ok);
  EXPECT_EQ(byName, (std::map<std::string, int64_t>{{"ANN", 1}, {"Ann", 2}}));
  items.close();

  ItemFile flat{datDecl()};
  flat.setName(path("ITEMS.DAT"));
  ASSERT_EQ(flat.create(), Ok);
  ASSERT_EQ(flat.open(), Ok);
  flat.clear();
  flat.rec().ID = 1;
  setField(flat.rec().NAME, "Ann");
  ASSERT_EQ(flat.add(), Ok);
  int calls = 0;
  EXPECT_EQ(flat.countGroups(0, 1, [&](const uint8_t*, int64_t) { ++calls; }), DriverError);
  EXPECT_EQ(calls, 0);
  flat.close();

  Groups g;
  EXPECT_EQ(groupsOf(f, AlphaKey, 0, g), NoRecord);
  EXPECT_EQ(groupsOf(f, AlphaKey, 5, g), NoRecord);
  EXPECT_EQ(groupsOf(f, 2, 1, g), NoRecord);
}

}  // namespace
}  // namespace vm::store::test

// A logged TPS file behaves as a plain one through every read and write
// (the plain file is the expectation), and a flat file's key orders kept
// beside it are used only while they match its records.
#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "platform/store/impl.h"
#include "platform/store/touched_records.h"
#include "tests/store/store_fixture.h"
#include "tests/support/kill_sweep.h"

namespace vm::store::test {
namespace {

// The word index's shape: two numbers, a unique pair key and a word key.
#define PAIR_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) U32(SYSID) U32(WORDID)
VM_RECORD(PairRecord, PAIR_FIELDS)
using PairFile = TypedFile<PairRecord>;
FileDecl pairDecl() {
  return declFor<PairRecord>(
      "Pairs", "PAI", Driver::Tps,
      {{"by_SysID", "+SYSID +WORDID", Unique}, {"by_WordId", "+WORDID", Dups}});
}

using Row = std::tuple<Position, uint32_t, uint32_t>;

// Every record along a key (-1 file order), forwards or backwards.
std::vector<Row> walk(PairFile& f, int key, bool forward) {
  if (key < 0)
    f.set();
  else
    f.set(key);
  std::vector<Row> out;
  while ((forward ? f.next() : f.previous()) == Ok)
    out.emplace_back(f.position(), f.rec().SYSID, f.rec().WORDID);
  return out;
}

class Logged : public TempDir {
 protected:
  PairFile plain{pairDecl()}, logged{pairDecl()};

  void SetUp() override {
    TempDir::SetUp();
    logged.setLogged(true);
    plain.setName(path("PLAIN.TPS"));
    logged.setName(path("LOGGED.TPS"));
    ASSERT_EQ(plain.create(), Ok);
    ASSERT_EQ(logged.create(), Ok);
    openBoth();
  }
  void TearDown() override {
    plain.close();
    logged.close();
    TempDir::TearDown();
  }
  void openBoth() {
    ASSERT_EQ(plain.open(Access::Exclusive), Ok);
    ASSERT_EQ(logged.open(Access::Exclusive), Ok);
  }
  void closeBoth() {
    plain.close();
    logged.close();
  }
  // The same adds to both files, in one stream each.
  void addBoth(uint32_t firstMessage, uint32_t messages) {
    for (PairFile* f : {&plain, &logged}) {
      f->stream();
      for (uint32_t m = firstMessage; m < firstMessage + messages; ++m)
        for (uint32_t w = 1 + m % 3; w <= 12; w += 1 + m % 4) {
          f->clear();
          f->rec().SYSID = m;
          f->rec().WORDID = w;
          ASSERT_EQ(f->add(), Ok);
        }
      ASSERT_EQ(f->flush(), Ok);
    }
  }
  // Reads along the pair key only: none of them moves the log.
  void expectSameAlongPairs(const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(logged.records(), plain.records());
    for (bool forward : {true, false}) {
      EXPECT_EQ(walk(logged, -1, forward), walk(plain, -1, forward));
      EXPECT_EQ(walk(logged, 0, forward), walk(plain, 0, forward));
    }
    for (uint32_t m : {1u, 7u, 30u, 31u, 55u}) {
      for (PairFile* f : {&plain, &logged}) {
        f->clear();
        f->rec().SYSID = m;
        f->setFrom(0);
      }
      for (int i = 0; i < 4; ++i) {
        const int a = plain.next(), b = logged.next();
        ASSERT_EQ(a, b);
        if (a != Ok) break;
        EXPECT_EQ(logged.position(), plain.position());
        EXPECT_EQ(logged.rec().WORDID, plain.rec().WORDID);
      }
    }
    for (Position p : {Position{1}, Position{40}, Position{250}, Position{9999}}) {
      const int a = plain.getByPosition(p), b = logged.getByPosition(p);
      EXPECT_EQ(a, b) << p;
      if (a == Ok) {
        EXPECT_EQ(logged.rec().WORDID, plain.rec().WORDID);
      }
    }
    for (uint32_t w : {1u, 5u, 12u, 13u}) {
      plain.clear();
      logged.clear();
      plain.rec().WORDID = logged.rec().WORDID = w;
      const int a = plain.get(1), b = logged.get(1);
      EXPECT_EQ(a, b) << w;
      if (a == Ok) {
        EXPECT_EQ(logged.position(), plain.position()) << w;
      }
    }
  }
  void expectSame(const char* when) {
    expectSameAlongPairs(when);
    SCOPED_TRACE(when);
    for (bool forward : {true, false}) EXPECT_EQ(walk(logged, 1, forward), walk(plain, 1, forward));
  }
};

TEST_F(Logged, ReadsWritesPositionsAndReopensAsAPlainFile) {
  addBoth(1, 40);
  expectSameAlongPairs("records in the log");
  // A duplicate pair is refused from the log as from the table.
  for (PairFile* f : {&plain, &logged}) {
    f->clear();
    f->rec().SYSID = 3;
    f->rec().WORDID = 5;  // message 3 has words 1, 5 and 9
    EXPECT_EQ(f->add(), DuplicateKey);
  }
  expectSame("after a read along the word key moved the log");
  for (PairFile* f : {&plain, &logged}) {  // now from the table
    f->clear();
    f->rec().SYSID = 3;
    f->rec().WORDID = 9;
    EXPECT_EQ(f->add(), DuplicateKey);
  }
  addBoth(41, 20);
  // The last five records in file order go (as an indexing run's undo).
  for (PairFile* f : {&plain, &logged}) {
    f->set();
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(f->previous(), Ok);
      ASSERT_EQ(f->erase(), Ok);
    }
  }
  expectSame("after removals");
  closeBoth();
  openBoth();
  addBoth(61, 3);  // positions of removed records are not given again
  expectSameAlongPairs("reopened, more in the log");
  EXPECT_EQ(logged.buildKeys(), Ok);
  expectSame("log moved by the key build");
  addBoth(64, 2);
  closeBoth();
  openBoth();
  expectSame("the close moved the log");
}

TEST_F(Logged, ARolledBackStreamLeavesNothingInTheLog) {
  addBoth(1, 10);
  for (PairFile* f : {&plain, &logged}) {
    Transaction t;
    ASSERT_EQ(t.begin({f}), Ok);
    f->clear();
    f->rec().SYSID = 500;
    f->rec().WORDID = 1;
    ASSERT_EQ(f->add(), Ok);
    t.rollback();
  }
  expectSameAlongPairs("after the rollback");
  addBoth(11, 2);
  expectSame("added after the rollback");
}

TEST_F(Logged, AFileMadeWithoutALogGetsOne) {
  closeBoth();
  PairFile old{pairDecl()};
  old.setName(path("OLD.TPS"));
  ASSERT_EQ(old.create(), Ok);  // not logged: no log table
  old.setLogged(true);
  ASSERT_EQ(old.open(Access::Exclusive), Ok);
  old.clear();
  old.rec().SYSID = 1;
  old.rec().WORDID = 2;
  ASSERT_EQ(old.add(), Ok);
  EXPECT_EQ(old.position(), 1);
  EXPECT_EQ(old.records(), 1);
  old.close();
  ASSERT_EQ(old.open(), Ok);
  old.set(1);
  ASSERT_EQ(old.next(), Ok);
  EXPECT_EQ(old.rec().WORDID, 2u);
  old.close();
  openBoth();
}

// ---- keys whose log entries are kept in memory --------------------------------------

// A mail header's shape: a unique first key running down, a key read while
// adds run (kept), one that is not, and a unique kept key.
#define HEAD_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) \
  U32(ID) STR(SUBJECT, 5) I32(DATE) I16(TIME) U8(FLAG) STR(CODE, 3)
VM_RECORD(HeadRecord, HEAD_FIELDS)
using HeadFile = TypedFile<HeadRecord>;
enum HeadKey { ById, BySubject, ByFlag, ByCode };
FileDecl headDecl() {
  return declFor<HeadRecord>("Heads", "HEA", Driver::Tps,
                             {{"ById", "-ID", Unique},
                              {"BySubject", "+SUBJECT -DATE +TIME -ID", Dups},
                              {"ByFlag", "+FLAG -DATE", Dups},
                              {"ByCode", "+CODE", Unique}});
}

using HeadRow = std::tuple<int, Position, uint32_t, std::string, int32_t, int16_t>;

// Values that order differently as signed numbers, as bytes and as
// characters: negative numbers, the extremes, bytes 0 and above 0x7F.
struct HeadValues {
  std::mt19937 rng{20261217};
  uint32_t nextId = 1;
  template <class T>
  T pick(std::initializer_list<T> list) {
    return list.begin()[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(rng)];
  }
  void subject(HeadRecord& r) {
    static const char bytes[] = {'a', 'B', ' ', '\0', '\x7f', '\x80', '\xe9', '\xff'};
    for (char& c : r.SUBJECT) c = bytes[std::uniform_int_distribution<int>(0, 7)(rng) % 8];
    if (rng() % 2) std::memcpy(r.SUBJECT, "same ", 5);  // many equal subjects
  }
  void fill(HeadRecord& r) {
    r.ID = rng() % 4 == 0 ? 4000000000u - nextId : nextId;
    ++nextId;
    subject(r);
    r.DATE = pick<int32_t>({-3, 0, 2, 7, INT32_MIN, INT32_MAX, 1 << 24});
    r.TIME = pick<int16_t>({-2, 0, 1, 300, INT16_MIN, INT16_MAX});
    r.FLAG = static_cast<uint8_t>(rng() % 3);
    for (char& c : r.CODE) c = static_cast<char>('a' + rng() % 6);
  }
};

class KeptKeys : public TempDir {
 protected:
  HeadFile plain{headDecl()}, logged{headDecl()};
  HeadValues values;

  void SetUp() override {
    TempDir::SetUp();
    logged.setLogged(true);
    logged.setLogKeys({BySubject, ByCode});
    plain.setName(path("PLAIN.TPS"));
    logged.setName(path("KEPT.TPS"));
    ASSERT_EQ(plain.create(), Ok);
    ASSERT_EQ(logged.create(), Ok);
    ASSERT_EQ(plain.open(Access::Exclusive), Ok);
    ASSERT_EQ(logged.open(Access::Shared), Ok);
  }
  void TearDown() override {
    plain.close();
    logged.close();
    TempDir::TearDown();
  }
  // One new record, added to both; both answer alike.
  void addBoth() {
    HeadRecord r{};
    values.fill(r);
    plain.rec() = r;
    logged.rec() = r;
    const int a = plain.add(), b = logged.add();
    ASSERT_EQ(a, b);
    if (a == Ok) {
      EXPECT_EQ(logged.position(), plain.position());
    }
  }
  static HeadRow row(HeadFile& f, int rc) {
    if (rc != Ok) return {rc, 0, 0, "", 0, 0};
    return {rc,           f.position(), f.rec().ID, std::string(f.rec().SUBJECT, 5),
            f.rec().DATE, f.rec().TIME};
  }
  static std::vector<HeadRow> walkHeads(HeadFile& f, int key, bool forward) {
    f.set(key);
    std::vector<HeadRow> out;
    int rc;
    while ((rc = forward ? f.next() : f.previous()) == Ok) out.push_back(row(f, rc));
    return out;
  }
  // Reads along the first and the kept keys: whole walks, walks from a
  // value both ways (turning back halfway) and look-ups.
  void expectSameAlongKept(const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(logged.records(), plain.records());
    for (int key : {ById, BySubject, ByCode})
      for (bool forward : {true, false})
        EXPECT_EQ(walkHeads(logged, key, forward), walkHeads(plain, key, forward)) << key;
    for (int i = 0; i < 30; ++i) {
      HeadRecord from{};
      values.fill(from);
      --values.nextId;
      if (i % 3 == 0 && plain.records() > 0) {  // from a stored record's values
        plain.set(BySubject);
        for (int n = 0; n <= i % 7 && plain.next() == Ok;) from = plain.rec(), ++n;
      }
      for (HeadFile* f : {&plain, &logged}) {
        f->rec() = from;
        f->setFrom(BySubject);
      }
      for (int step = 0; step < 6; ++step) {
        const bool forward = (step < 4) == (i % 2 == 0);
        const int a = forward ? plain.next() : plain.previous();
        const int b = forward ? logged.next() : logged.previous();
        ASSERT_EQ(row(logged, b), row(plain, a)) << i << " " << step;
      }
      for (int key : {BySubject, ByCode}) {
        for (HeadFile* f : {&plain, &logged}) f->rec() = from;
        const int a = plain.get(key), b = logged.get(key);
        EXPECT_EQ(row(logged, b), row(plain, a)) << key;
      }
    }
  }
  void expectSame(const char* when) {
    expectSameAlongKept(when);
    SCOPED_TRACE(when);
    for (bool forward : {true, false})
      EXPECT_EQ(walkHeads(logged, ByFlag, forward), walkHeads(plain, ByFlag, forward));
  }
};

TEST_F(KeptKeys, ReadsAlongKeptKeysMergeTheLogInKeyOrder) {
  expectSameAlongKept("empty");
  for (int i = 0; i < 150; ++i) addBoth();
  expectSameAlongKept("records in the log only");
  expectSame("a read along a key not kept moved the log");
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 60; ++i) addBoth();
    // A transaction's adds, kept or rolled back.
    for (bool keep : {false, true}) {
      Transaction t;
      ASSERT_EQ(t.begin({&plain, &logged}), Ok);
      for (int i = 0; i < 20; ++i) addBoth();
      expectSameAlongKept("inside a transaction");
      if (keep)
        ASSERT_EQ(t.commit(), Ok);
      else
        t.rollback();
    }
    expectSameAlongKept("table and log");
  }
  plain.close();
  logged.close();
  ASSERT_EQ(plain.open(Access::Exclusive), Ok);
  ASSERT_EQ(logged.open(Access::Shared), Ok);
  expectSame("the close moved the log");
}

// A table with fewer records than the log (none, or a few) gives them to
// the log at its move, and the log becomes the table: reads, positions
// (never given twice, whichever table gave them) and keys are those of a
// plain file, and a move inside a transaction that is rolled back leaves
// the table and the log as they were.
TEST_F(KeptKeys, ALogLargerThanTheTableTakesItsPlace) {
  const auto reopen = [&] {
    plain.close();
    logged.close();
    ASSERT_EQ(plain.open(Access::Exclusive), Ok);
    ASSERT_EQ(logged.open(Access::Shared), Ok);
  };
  const auto eraseLast = [&](int n) {
    for (HeadFile* f : {&plain, &logged}) {
      f->set();
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(f->previous(), Ok);
        ASSERT_EQ(f->erase(), Ok);
      }
    }
  };
  for (int i = 0; i < 40; ++i) addBoth();
  reopen();  // into the empty table
  expectSame("the log took the empty table's place");
  {
    Transaction t;
    ASSERT_EQ(t.begin({&plain, &logged}), Ok);
    for (int i = 0; i < 60; ++i) addBoth();
    expectSame("moved inside a transaction");  // the read along ByFlag moves it
    t.rollback();
  }
  expectSame("the move rolled back");
  eraseLast(2);
  reopen();
  for (int i = 0; i < 3; ++i) addBoth();
  expectSameAlongKept("added after the last records went");
  for (int i = 0; i < 100; ++i) addBoth();
  reopen();  // the table's records join the larger log
  expectSame("the log took the place of a smaller table");
  eraseLast(1);
  reopen();
  for (int i = 0; i < 2; ++i) addBoth();
  reopen();  // 2 records into the table of 140
  expectSame("a smaller log moved into the table");
}

// The SQL texts of a (plain) database's schema entries whose names match
// the pattern (GLOB), by name.
std::map<std::string, std::string> schemaSql(const std::string& file, const std::string& like) {
  std::map<std::string, std::string> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_master WHERE name GLOB ?1", -1, &st,
                           nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, like.c_str(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(st) == SQLITE_ROW)
        out[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] =
            reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

// A file whose log was made before a log could take the table's place (its
// positions not kept in the database's sequence) moves the log by copying
// it, makes it again as logs are made now, and lets it take the table's
// place at a later move.
TEST_F(KeptKeys, ALogOfTheEarlierLayoutIsMadeAgainAtItsMove) {
  logged.close();
  const std::string file = path("KEPT.TPS");
  const auto log = schemaSql(file, "log");
  ASSERT_EQ(log.size(), 1u);
  ASSERT_NE(log.at("log").find("AUTOINCREMENT"), std::string::npos);
  {
    std::string earlier = log.at("log");
    earlier.erase(earlier.find(" AUTOINCREMENT"), 14);
    std::string sql = "DROP TABLE log;" + earlier + ";";
    for (const auto& [name, text] : schemaSql(file, "l_*")) sql += text + ";";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK);
  }
  ASSERT_EQ(schemaSql(file, "log").at("log").find("AUTOINCREMENT"), std::string::npos);
  ASSERT_EQ(logged.open(Access::Shared), Ok);
  for (int i = 0; i < 30; ++i) addBoth();
  expectSameAlongKept("in the earlier log");
  plain.close();
  logged.close();
  EXPECT_NE(schemaSql(file, "log").at("log").find("AUTOINCREMENT"), std::string::npos);
  ASSERT_EQ(plain.open(Access::Exclusive), Ok);
  ASSERT_EQ(logged.open(Access::Shared), Ok);
  expectSame("the earlier log copied into the table");
  for (int i = 0; i < 60; ++i) addBoth();
  expectSame("the log made again took the table's place");
}

// Another connection's commit to the file (a second open of it) is seen
// through the entries kept: its adds, and its move of the log.
TEST_F(KeptKeys, AnotherOpenOfTheFileIsSeen) {
  for (int i = 0; i < 40; ++i) addBoth();
  expectSameAlongKept("before");
  HeadFile other{headDecl()};
  other.setLogged(true);
  other.setLogKeys({BySubject, ByCode});
  other.setName(path("KEPT.TPS"));
  ASSERT_EQ(other.open(Access::Shared), Ok);
  HeadRecord r{};
  values.fill(r);
  std::memcpy(r.CODE, "zzz", 3);  // a code no other record has
  plain.rec() = r;
  other.rec() = r;
  ASSERT_EQ(plain.add(), Ok);
  ASSERT_EQ(other.add(), Ok);
  expectSameAlongKept("the other open added");
  other.set(ByFlag);
  ASSERT_EQ(other.next(), Ok);  // moves the log into the table
  expectSameAlongKept("the other open moved the log");
  other.close();
}

// A commit into the log and the close that moves it, killed at every write,
// sync, truncate and deletion in turn: the file opens after each kill and
// holds the records before the commit or after it, alike along every key.
void fillHead(HeadRecord& r, uint32_t id) {
  r = HeadRecord{};
  r.ID = id;
  std::memcpy(r.SUBJECT, id % 3 ? "same " : "other", 5);
  r.DATE = static_cast<int32_t>(id % 5) - 2;
  r.TIME = static_cast<int16_t>(id * 7);
  r.FLAG = static_cast<uint8_t>(id % 2);
  r.CODE[0] = static_cast<char>('a' + id % 26);
  r.CODE[1] = static_cast<char>('a' + id / 26 % 26);
  r.CODE[2] = 'k';
}

void openKept(HeadFile& f, const std::string& name) {
  f.setLogged(true);
  f.setLogKeys({BySubject, ByCode});
  f.setName(name);
}

std::set<uint32_t> idsAlong(HeadFile& f, int key) {
  if (key < 0)
    f.set();
  else
    f.set(key);
  std::set<uint32_t> ids;
  while (f.next() == Ok) EXPECT_TRUE(ids.insert(f.rec().ID).second) << key << " twice";
  return ids;
}

std::set<uint32_t> idsUpTo(uint32_t last) {
  std::set<uint32_t> out;
  for (uint32_t id = 1; id <= last; ++id) out.insert(id);
  return out;
}

// The records a kill test's file holds before the child's commit and after
// it: a table larger than the child's log takes the log's records; a
// smaller one (or none) gives its records to the log, which takes its place.
struct KillCase {
  uint32_t before = 0, after = 0;
};

[[noreturn]] void commitAndCloseInChild(const std::string& name, KillCase k, int64_t killAt,
                                        int countsFd) {
  try {
    setenv("VELLUMAR_SYNC", "NORMAL", 1);
    fault::install(true);
    HeadFile f{headDecl()};
    openKept(f, name);
    if (f.open() != Ok) _exit(2);
    Transaction t;
    if (t.begin({&f}) != Ok) _exit(3);
    for (uint32_t id = k.before + 1; id <= k.after; ++id) {
      fillHead(f.rec(), id);
      if (f.add() != Ok) _exit(4);
    }
    fault::arm({killAt, -1});
    if (t.commit() != Ok) _exit(5);
    f.close();  // the log moves into the table
    const fault::Counts c = fault::counts();
    fault::disarm();
    if (write(countsFd, &c, sizeof c) != sizeof c) _exit(6);
    _exit(0);
  } catch (...) {
    _exit(7);
  }
}

class KeptKeysKill : public TempDir, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KeptKeysKill, KilledInTheCommitOrTheMoveOfTheLogLosesNothing) {
  const KillCase k = GetParam();
  std::set<std::size_t> outcomes;
  for (int64_t killAt = 1;; ++killAt) {
    ASSERT_LT(killAt, 400) << "the commit and close never completed";
    const std::string name = path("KEPT" + std::to_string(killAt) + ".TPS");
    {
      HeadFile f{headDecl()};
      openKept(f, name);
      ASSERT_EQ(f.create(), Ok);
      ASSERT_EQ(f.open(), Ok);
      for (uint32_t id = 1; id <= k.before; ++id) {
        fillHead(f.rec(), id);
        ASSERT_EQ(f.add(), Ok);
      }
    }
    fault::Counts completed;
    const int code =
        runKilledChild([&](int fd) { commitAndCloseInChild(name, k, killAt, fd); }, completed);
    ASSERT_TRUE(code == 0 || code == fault::kKilledStatus) << "child failed with " << code;

    HeadFile f{headDecl()};
    openKept(f, name);
    ASSERT_EQ(f.open(Access::Shared), Ok) << "kill at call " << killAt;
    const std::set<uint32_t> ids = idsAlong(f, BySubject);
    EXPECT_TRUE(ids == idsUpTo(k.before) || ids == idsUpTo(k.after)) << "kill at call " << killAt;
    for (int key : {-1, int{ById}, int{ByCode}, int{ByFlag}})
      EXPECT_EQ(idsAlong(f, key), ids) << "kill at call " << killAt << ", key " << key;
    EXPECT_EQ(f.records(), static_cast<int64_t>(ids.size()));
    outcomes.insert(ids.size());
    // The file takes adds again, and a close moves them.
    fillHead(f.rec(), 500);
    ASSERT_EQ(f.add(), Ok);
    f.close();
    ASSERT_EQ(f.open(), Ok);
    std::set<uint32_t> again = ids;
    again.insert(500);
    EXPECT_EQ(idsAlong(f, BySubject), again);
    EXPECT_EQ(idsAlong(f, ByFlag), again);
    f.close();
    if (code == 0) break;
    if (HasFailure()) return;
  }
  EXPECT_EQ(outcomes, (std::set<std::size_t>{k.before, k.after}));
}

INSTANTIATE_TEST_SUITE_P(TableAndLog, KeptKeysKill,
                         ::testing::Values(KillCase{30, 50}, KillCase{30, 80}, KillCase{0, 20}),
                         [](const auto& info) {
                           return "From" + std::to_string(info.param.before) + "To" +
                                  std::to_string(info.param.after);
                         });

// ---- flat files: the key orders beside them -----------------------------------------

#define WORD_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) I32(WORDID) STR(THEWORD, 40) I32(WORDCOUNT)
VM_RECORD(WordRecord, WORD_FIELDS)
using WordFile = TypedFile<WordRecord>;
FileDecl wordDecl() {
  return declFor<WordRecord>("WordList", "WOR", Driver::Dat,
                             {{"by_WordId", "+WORDID", Unique},
                              {"by_theWord", "+THEWORD", Unique, NoCase},
                              {"by_WordCount", "+WORDCOUNT", Dups}});
}

using WordRow = std::tuple<Position, int32_t, std::string, int32_t>;
std::vector<WordRow> walkWords(WordFile& f, int key, bool forward) {
  f.set(key);
  std::vector<WordRow> out;
  while ((forward ? f.next() : f.previous()) == Ok)
    out.emplace_back(f.position(), f.rec().WORDID, fieldText(f.rec().THEWORD), f.rec().WORDCOUNT);
  return out;
}

class DatKeys : public TempDir {
 protected:
  WordFile f{wordDecl()};
  std::string keys() const { return path("WORDLIST.DAT") + ".vmkeys"; }
  void SetUp() override {
    TempDir::SetUp();
    f.setName(path("WORDLIST.DAT"));
    ASSERT_EQ(f.create(), Ok);
    ASSERT_EQ(f.open(), Ok);
    // Enough records for the orders to be kept (small files build them).
    for (int32_t id = 100; id < 1300; ++id) {
      f.clear();
      f.rec().WORDID = id;
      setField(f.rec().THEWORD, "w" + std::to_string((id * 7919) % 100000));
      f.rec().WORDCOUNT = id % 17;
      ASSERT_EQ(f.add(), Ok);
    }
    const char* words[] = {"zebra", "Apple", "mango", "kiwi", "apricot", "Banana", "cherry"};
    int32_t id = 10;
    for (const char* w : words) {
      f.clear();
      f.rec().WORDID = id;
      setField(f.rec().THEWORD, w);
      f.rec().WORDCOUNT = (id * 7) % 5;
      ASSERT_EQ(f.add(), Ok);
      id -= 1;
    }
    f.set(0);
    ASSERT_EQ(f.next(), Ok);
    ASSERT_EQ(f.erase(), Ok);  // a deleted record among them
  }
  void TearDown() override {
    f.close();
    TempDir::TearDown();
  }
  // Every key both ways, and look-ups by word.
  std::vector<std::vector<WordRow>> everything() {
    std::vector<std::vector<WordRow>> out;
    for (int k = 0; k < 3; ++k)
      for (bool forward : {true, false}) out.push_back(walkWords(f, k, forward));
    for (const char* w : {"APPLE", "cherry", "Zebra", "plum"}) {
      f.clear();
      setField(f.rec().THEWORD, w);
      const int r = f.get(1);
      out.push_back({{r == Ok ? f.position() : 0, r, "", 0}});
    }
    f.clear();
    f.rec().WORDCOUNT = 2;
    f.setFrom(2);
    std::vector<WordRow> from;
    while (f.next() == Ok) from.emplace_back(f.position(), f.rec().WORDID, "", 0);
    out.push_back(from);
    return out;
  }
};

TEST_F(DatKeys, KeptOrdersReadAtOpenGiveWhatABuildGives) {
  const auto built = everything();
  f.close();
  ASSERT_TRUE(std::filesystem::exists(keys()));
  ASSERT_EQ(f.open(), Ok);
  EXPECT_EQ(everything(), built);
  // A write removes the kept orders at once, and the writes go on as before.
  f.clear();
  f.rec().WORDID = 50;
  setField(f.rec().THEWORD, "lemon");
  ASSERT_EQ(f.add(), Ok);
  EXPECT_FALSE(std::filesystem::exists(keys()));
  const auto after = everything();
  f.close();
  std::filesystem::remove(keys());
  ASSERT_EQ(f.open(), Ok);  // built from the records
  EXPECT_EQ(everything(), after);
}

TEST_F(DatKeys, KeptOrdersThatNoLongerMatchTheRecordsAreNotUsed) {
  f.close();
  // The file's records change behind the driver: "kiwi" becomes "aaaa".
  std::fstream io(path("WORDLIST.DAT"), std::ios::in | std::ios::out | std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(io)), {});
  const auto at = bytes.find("kiwi");
  ASSERT_NE(at, std::string::npos);
  io.seekp(static_cast<std::streamoff>(at));
  io.write("aaaa", 4);
  io.close();
  ASSERT_EQ(f.open(), Ok);
  const auto seen = everything();
  f.close();
  std::filesystem::remove(keys());
  ASSERT_EQ(f.open(), Ok);
  EXPECT_EQ(seen, everything());
  f.set(1);
  ASSERT_EQ(f.next(), Ok);
  EXPECT_EQ(fieldText(f.rec().THEWORD), "aaaa");
  // A damaged kept file is not used either.
  f.close();
  {
    std::fstream k(keys(), std::ios::in | std::ios::out | std::ios::binary);
    k.seekp(30);
    k.write("\x7f", 1);
  }
  ASSERT_EQ(f.open(), Ok);
  EXPECT_EQ(everything(), seen);
}

// The kept orders take the bits the highest position needs: 1,207 stored
// records, 11 bits; 1,206 live positions in 1,659 bytes a key. A damaged
// order (found when its key is first read) has the keys built from the
// records.
TEST_F(DatKeys, KeptOrdersArePackedAndADamagedOneIsNotUsed) {
  const auto built = everything();
  f.close();
  EXPECT_EQ(std::filesystem::file_size(keys()), 88u + 3 * 24 + 8 + 3 * 1659 + 8);
  std::filesystem::last_write_time(
      keys(), std::filesystem::last_write_time(keys()) + std::chrono::seconds(5));
  ASSERT_EQ(f.open(), Ok);
  EXPECT_EQ(everything(), built);
  f.close();
  {
    std::fstream k(keys(), std::ios::in | std::ios::out | std::ios::binary);
    k.seekp(88 + 3 * 24 + 8 + 1659 + 700);  // inside the second key's order
    char c = 0;
    k.seekg(k.tellp());
    k.read(&c, 1);
    c = static_cast<char>(c ^ 0x10);
    k.seekp(88 + 3 * 24 + 8 + 1659 + 700);
    k.write(&c, 1);
  }
  std::filesystem::last_write_time(
      keys(), std::filesystem::last_write_time(path("WORDLIST.DAT")) + std::chrono::seconds(5));
  ASSERT_EQ(f.open(), Ok);
  EXPECT_EQ(everything(), built);
}

// Orders kept later than the file's last change are used as they are (the
// records read when asked for); a change behind the driver after that, of
// the same size, still keeps them from being used.
TEST_F(DatKeys, KeptOrdersOfAnUnchangedFileAreUsedUntilItChanges) {
  const auto built = everything();
  f.close();
  ASSERT_TRUE(std::filesystem::exists(keys()));
  std::filesystem::last_write_time(
      keys(), std::filesystem::last_write_time(keys()) + std::chrono::seconds(5));
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(f.open(), Ok);
    EXPECT_EQ(f.records(), 1206);
    EXPECT_EQ(everything(), built);
    f.close();
  }
  std::fstream io(path("WORDLIST.DAT"), std::ios::in | std::ios::out | std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(io)), {});
  const auto at = bytes.find("kiwi");
  ASSERT_NE(at, std::string::npos);
  io.seekp(static_cast<std::streamoff>(at));
  io.write("aaaa", 4);
  io.close();
  ASSERT_EQ(f.open(), Ok);
  const auto seen = everything();
  EXPECT_NE(seen, built);
  f.close();
  std::filesystem::remove(keys());
  ASSERT_EQ(f.open(), Ok);
  EXPECT_EQ(everything(), seen);
}

// Each key's order by brute force: the key's value, then the position.
std::vector<WordRow> orderedBy(std::vector<WordRow> rows, int key, bool forward) {
  auto value = [key](const WordRow& r) {
    const auto& [pos, id, word, count] = r;
    return key == 0   ? std::tuple(int64_t{id}, std::string(), pos)
           : key == 1 ? std::tuple(int64_t{0}, upper(word), pos)
                      : std::tuple(int64_t{count}, std::string(), pos);
  };
  std::sort(rows.begin(), rows.end(),
            [&](const WordRow& a, const WordRow& b) { return value(a) < value(b); });
  if (!forward) std::reverse(rows.begin(), rows.end());
  return rows;
}

// Every key both ways as the brute force orders the records in file order.
void expectKeysAsBruteForce(WordFile& g, const char* when) {
  SCOPED_TRACE(when);
  g.set();
  std::vector<WordRow> rows;
  while (g.next() == Ok)
    rows.emplace_back(g.position(), g.rec().WORDID, fieldText(g.rec().THEWORD), g.rec().WORDCOUNT);
  ASSERT_EQ(static_cast<int64_t>(rows.size()), g.records());
  for (int k = 0; k < 3; ++k)
    for (bool forward : {true, false})
      EXPECT_EQ(walkWords(g, k, forward), orderedBy(rows, k, forward)) << k << forward;
  for (const auto& [pos, id, word, count] : rows) {
    if (id % 97 != 0) continue;
    g.clear();
    g.rec().WORDID = id;
    ASSERT_EQ(g.get(0), Ok) << id;
    EXPECT_EQ(g.position(), pos);
    g.clear();
    setField(g.rec().THEWORD, upper(word));
    ASSERT_EQ(g.get(1), Ok) << word;
    EXPECT_EQ(g.position(), pos);
  }
}

// Many writes between reads: counts changed (more changes than the count
// key holds records, and a few), words renamed, records added and erased;
// every key read in between and after a reopen gives the brute-force
// order, and unique values stay unique.
TEST_F(DatKeys, KeysReadBetweenManyWritesGiveTheBruteForceOrder) {
  f.close();
  ASSERT_EQ(f.open(), Ok);  // the kept orders
  for (int round = 0; round < 3; ++round) {
    const std::string n(1, static_cast<char>('0' + round));
    f.stream();
    const int puts = round == 1 ? 30 : 6000;
    for (int i = 0; i < puts; ++i) {
      f.clear();
      f.rec().WORDID = 100 + (i * 37 + round) % 1200;
      if (f.rec().WORDID >= 200 && f.rec().WORDID < 200 + round) continue;  // erased below
      ASSERT_EQ(f.get(0), Ok);
      f.rec().WORDCOUNT = (f.rec().WORDCOUNT * 31 + i) % 50;
      ASSERT_EQ(f.put(), Ok);
      // Read after a few changes (applied to the orders) and after many
      // (the orders made anew).
      if (i == 0 || i == 1000 || i == 5500) expectKeysAsBruteForce(f, "while counts change");
    }
    // A renamed word leaves its old name free.
    f.clear();
    f.rec().WORDID = 300 + round;
    ASSERT_EQ(f.get(0), Ok);
    const std::string old = fieldText(f.rec().THEWORD);
    setField(f.rec().THEWORD, std::string("renamed").append(n));
    ASSERT_EQ(f.put(), Ok);
    f.clear();
    setField(f.rec().THEWORD, old);
    EXPECT_EQ(f.get(1), NoRecord);
    // Unique values are refused in any case, by add and by put.
    f.clear();
    f.rec().WORDID = 5000 + round;
    setField(f.rec().THEWORD, std::string("RENAMED").append(n));
    EXPECT_EQ(f.add(), DuplicateKey);
    setField(f.rec().THEWORD, std::string("added").append(n));
    ASSERT_EQ(f.add(), Ok);
    f.rec().WORDID = 400;
    EXPECT_EQ(f.put(), DuplicateKey);
    f.clear();
    f.rec().WORDID = 200 + round;
    ASSERT_EQ(f.get(0), Ok);
    ASSERT_EQ(f.erase(), Ok);
    EXPECT_EQ(f.get(0), NoRecord);
    ASSERT_EQ(f.flush(), Ok);
    expectKeysAsBruteForce(f, "after the writes");
    // The flushed file holds what the driver holds.
    std::filesystem::copy_file(path("WORDLIST.DAT"), path("COPY.DAT"),
                               std::filesystem::copy_options::overwrite_existing);
    WordFile copy{wordDecl()};
    copy.setName(path("COPY.DAT"));
    ASSERT_EQ(copy.open(), Ok);
    expectKeysAsBruteForce(copy, "the flushed copy");
    EXPECT_EQ(walkWords(copy, 0, true), walkWords(f, 0, true));
    copy.close();
    std::filesystem::remove(path("COPY.DAT"));
    std::filesystem::remove(path("COPY.DAT.vmkeys"));
  }
  // Many count changes that no read sees before the close: the kept orders
  // are made from the records.
  for (int32_t id = 100; id < 1300; ++id) {
    if (id >= 200 && id < 203) continue;  // erased above
    for (int32_t count : {3, 9, 4, 7}) {
      f.clear();
      f.rec().WORDID = id;
      ASSERT_EQ(f.get(0), Ok);
      f.rec().WORDCOUNT = (id + count) % 11;
      ASSERT_EQ(f.put(), Ok);
    }
  }
  f.close();
  ASSERT_TRUE(std::filesystem::exists(keys()));
  ASSERT_EQ(f.open(), Ok);
  expectKeysAsBruteForce(f, "reopened");
}

// The records in file order, as rows.
std::vector<WordRow> fileRows(WordFile& g) {
  g.set();
  std::vector<WordRow> rows;
  while (g.next() == Ok)
    rows.emplace_back(g.position(), g.rec().WORDID, fieldText(g.rec().THEWORD), g.rec().WORDCOUNT);
  return rows;
}

// The positions each key's kept order holds, as the key file stores them
// (at 20 the number of keys; at 88 per key the place of its order, its
// count and the bits a position takes, 24 bytes; the positions packed in
// those bits, the lowest bits first).
std::vector<std::vector<uint32_t>> keptPositions(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(b.substr(0, 8), "VMKEYS04");
  auto num = [&](std::size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b.at(at + i));
    return v;
  };
  std::vector<std::vector<uint32_t>> out(num(20, 4));
  for (std::size_t k = 0; k < out.size(); ++k) {
    const uint64_t at = num(88 + k * 24, 8), count = num(88 + k * 24 + 8, 4),
                   bits = num(88 + k * 24 + 12, 4);
    EXPECT_GE(bits, 1u);
    EXPECT_LE(bits, 32u);
    for (uint64_t j = 0; j < count; ++j) {
      uint32_t v = 0;
      for (uint64_t i = 0; i < bits; ++i) {
        const uint64_t bit = (j * bits) + i;
        v |= uint32_t((static_cast<uint8_t>(b.at(at + bit / 8)) >> (bit % 8)) & 1) << i;
      }
      out[k].push_back(v);
    }
  }
  return out;
}

// Each key's positions in the brute-force order of the rows.
std::vector<std::vector<uint32_t>> bruteForcePositions(const std::vector<WordRow>& rows) {
  std::vector<std::vector<uint32_t>> out(3);
  for (int k = 0; k < 3; ++k)
    for (const WordRow& r : orderedBy(rows, k, true))
      out[k].push_back(static_cast<uint32_t>(std::get<0>(r)));
  return out;
}

// A few writes of every kind (counts changed, words renamed, records
// erased and added), with no key read after the first of them or with
// keys read between them: the orders kept at close are each key's sorted
// order of the records, and so is every key read after a reopen; again
// for a session that starts from those kept orders.
TEST_F(DatKeys, OrdersKeptAfterAFewWritesAreTheSortedOrders) {
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const bool readBetween = round % 2 == 1;
    f.close();
    ASSERT_EQ(f.open(), Ok);  // the kept orders
    const std::vector<WordRow> before = fileRows(f);
    f.stream();
    for (std::size_t i = 0; i < 12; ++i) {
      const auto& [pos, id, word, count] = before[(i * 97 + round * 13) % before.size()];
      ASSERT_EQ(f.getByPosition(pos), Ok);
      if (i % 4 == 3) {
        ASSERT_EQ(f.erase(), Ok);
      } else if (i % 4 == 2) {
        setField(f.rec().THEWORD, "r" + std::to_string(round) + "x" + std::to_string(i));
        ASSERT_EQ(f.put(), Ok);
      } else {
        // Counts up and down, past their neighbours or to the same value.
        f.rec().WORDCOUNT = i % 3 == 0 ? count + 5 : (i % 3 == 1 ? count - 3 : count);
        ASSERT_EQ(f.put(), Ok);
      }
      if (readBetween && i == 5) expectKeysAsBruteForce(f, "between the writes");
    }
    for (int32_t n = 0; n < 2; ++n) {
      f.clear();
      f.rec().WORDID = 20000 + round * 10 + n;
      setField(f.rec().THEWORD, "a" + std::to_string(round) + "y" + std::to_string(n));
      f.rec().WORDCOUNT = n * 8;
      ASSERT_EQ(f.add(), Ok);
    }
    ASSERT_EQ(f.flush(), Ok);
    f.close();
    ASSERT_TRUE(std::filesystem::exists(keys()));
    ASSERT_EQ(f.open(), Ok);
    const std::vector<WordRow> rows = fileRows(f);
    EXPECT_EQ(rows.size(), before.size() - 3 + 2);
    EXPECT_EQ(keptPositions(keys()), bruteForcePositions(rows));
    expectKeysAsBruteForce(f, "reopened");
  }
}

// Records appended without the key checks (as the word indexer adds its
// new words), then the keys built, in a session that starts from kept
// orders: a build finds a duplicate of a unique key wherever it stands
// (beside an old record or another appended one, by number or by word in
// any case), and gives the sorted orders otherwise, kept through a reopen.
TEST_F(DatKeys, ABuildAfterAppendsFindsEveryDuplicateOfAUniqueKey) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, std::string>> appended;  // number, word
    bool duplicate;
  };
  const Case cases[] = {
      {"new words only", {{30000, "quince"}, {30001, "aaaa"}, {30002, "zzzz"}}, false},
      {"an old word in other case", {{30000, "quince"}, {30001, "KIWI"}}, true},
      {"an old number", {{30000, "quince"}, {10, "plum"}}, true},
      {"two new alike", {{30000, "quince"}, {30001, "Quince"}}, true},
      {"beside the first and last", {{30000, "APPLE"}, {30001, "w99999"}}, true},
      {"one number twice", {{30000, "quince"}, {30000, "lime"}}, true},
  };
  f.close();
  ASSERT_EQ(f.open(), Ok);
  const std::vector<WordRow> before = fileRows(f);
  f.close();
  const std::string saved = path("SAVED.DAT");
  std::filesystem::copy_file(path("WORDLIST.DAT"), saved);
  std::filesystem::copy_file(keys(), saved + ".vmkeys");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::copy_file(saved, path("WORDLIST.DAT"),
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(saved + ".vmkeys", keys(),
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(f.open(), Ok);
    // A count changed too, so that an old record is touched as well.
    ASSERT_EQ(f.getByPosition(std::get<0>(before[40])), Ok);
    f.rec().WORDCOUNT = 99;
    ASSERT_EQ(f.put(), Ok);
    for (const auto& [id, word] : c.appended) {
      f.clear();
      f.rec().WORDID = id;
      setField(f.rec().THEWORD, word);
      f.rec().WORDCOUNT = 3;
      ASSERT_EQ(f.append(), Ok);
    }
    EXPECT_EQ(f.buildKeys(), c.duplicate ? DuplicateKey : Ok);
    if (!c.duplicate) {
      expectKeysAsBruteForce(f, "built");
      const std::vector<WordRow> rows = fileRows(f);
      f.close();
      ASSERT_TRUE(std::filesystem::exists(keys()));
      EXPECT_EQ(keptPositions(keys()), bruteForcePositions(rows));
      ASSERT_EQ(f.open(), Ok);
      EXPECT_EQ(fileRows(f).size(), before.size() + c.appended.size());
      expectKeysAsBruteForce(f, "reopened");
    }
    f.close();
  }
}

// Keys built from the records alone (no kept orders): words alike in
// their first eight bytes or more, in either case, and equal counts on
// both sides of zero, all in the brute-force order; a unique key is broken
// by words that differ in case only, however far into them, and not by
// words that differ in their last letter.
TEST_F(DatKeys, KeysBuiltFromTheRecordsOrderWordsAlikeFarIntoThem) {
  const char* words[] = {"internationalization",
                         "INTERNATIONALLY",
                         "international",
                         "Internationals",
                         "internal",
                         "INTERNALS",
                         "internationalism",
                         "abcdefgh",
                         "abcdefghi",
                         "ABCDEFGG",
                         "abcdefgf",
                         "internationalisn"};
  int32_t id = 20000;
  for (const char* w : words) {
    f.clear();
    f.rec().WORDID = id;
    setField(f.rec().THEWORD, w);
    f.rec().WORDCOUNT = (id % 2 ? -1 : 1) * (id % 3);
    ASSERT_EQ(f.add(), Ok);
    id += id % 2 ? -7 : 13;  // ids out of the order of the words
  }
  const std::vector<WordRow> rows = fileRows(f);
  f.close();
  std::filesystem::remove(keys());
  ASSERT_EQ(f.open(), Ok);
  expectKeysAsBruteForce(f, "built at the open");
  EXPECT_EQ(fileRows(f), rows);
  f.close();
  ASSERT_TRUE(std::filesystem::exists(keys()));
  EXPECT_EQ(keptPositions(keys()), bruteForcePositions(rows));

  const std::string saved = path("SAVED.DAT");
  std::filesystem::copy_file(path("WORDLIST.DAT"), saved);
  for (const auto& [word, broken] :
       std::vector<std::pair<std::string, bool>>{{"internationalizatioN", true},
                                                 {"INTERNATIONALIZATIOO", false},
                                                 {"abcdefgH", true},
                                                 {"abcdefgi", false}}) {
    SCOPED_TRACE(word);
    std::filesystem::copy_file(saved, path("WORDLIST.DAT"),
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(keys());
    ASSERT_EQ(f.open(), Ok);
    f.clear();
    f.rec().WORDID = 40000;
    setField(f.rec().THEWORD, word);
    ASSERT_EQ(f.append(), Ok);  // not checked against the unique keys
    f.close();
    std::filesystem::remove(keys());
    EXPECT_EQ(f.open(), broken ? BadKeys : Ok);
    f.close();
  }
}

// A close after a few writes, killed at every write, sync, deletion and
// rename in turn: the file opens after each kill with every key in the
// sorted order of the records it holds, and a key file left beside it
// holds those orders or is not used.
TEST_F(DatKeys, AKilledCloseAfterAFewWritesLeavesKeysThatMatchTheRecords) {
  f.close();
  const std::vector<WordRow> start = [&] {
    WordFile g{wordDecl()};
    g.setName(path("WORDLIST.DAT"));
    EXPECT_EQ(g.open(), Ok);
    return fileRows(g);
  }();
  const std::filesystem::path saved = vm::test::keepCopy(dir_, "saved-dat");
  const std::string name = path("WORDLIST.DAT");
  auto child = [&](int64_t killAt, int fd) {
    vm::test::sweepChild(killAt, fd, [&] {
      WordFile g{wordDecl()};
      g.setName(name);
      if (g.open() != Ok) return 2;
      g.stream();
      for (std::size_t i = 0; i < 6; ++i) {
        const auto& [pos, id, word, count] = start[i * 151 % start.size()];
        if (g.getByPosition(pos) != Ok) return 3;
        g.rec().WORDCOUNT = count + 7 * static_cast<int32_t>(i) - 20;
        if ((i == 4 ? g.erase() : g.put()) != Ok) return 4;
      }
      if (g.flush() != Ok) return 5;
      g.close();
      return 0;
    });
  };
  std::string kinds;
  vm::test::putBack(dir_, saved);
  ASSERT_EQ(vm::test::runSweepChild(0, child, kinds), 0);
  std::set<bool> kept;
  for (int64_t killAt : vm::test::killPoints(kinds, 1)) {
    SCOPED_TRACE("kill at call " + std::to_string(killAt) + " of " + std::to_string(kinds.size()));
    vm::test::putBack(dir_, saved);
    std::string unused;
    const int code = vm::test::runSweepChild(killAt, child, unused);
    ASSERT_TRUE(code == fault::kKilledStatus || code == 0) << code;
    kept.insert(std::filesystem::exists(keys()));
    ASSERT_EQ(f.open(), Ok);
    const std::vector<WordRow> rows = fileRows(f);
    if (code == 0) {
      EXPECT_EQ(rows.size(), start.size() - 1);
      EXPECT_EQ(keptPositions(keys()), bruteForcePositions(rows));
    }
    expectKeysAsBruteForce(f, "after the kill");
    f.close();
    if (HasFailure()) break;
  }
  std::filesystem::remove_all(saved);
  EXPECT_TRUE(kept.count(true));
  EXPECT_TRUE(kept.count(false));
}

// The positions of the records whose bytes differ between two images of
// the file (one longer than the other: its records past the other's end).
std::set<uint32_t> changedRecords(const std::string& before, const std::string& after) {
  auto get = [](const std::string& b, size_t at, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint32_t{static_cast<uint8_t>(b[at + i])} << (8 * i);
    return v;
  };
  const uint32_t length = get(before, 19, 2), data = get(before, 21, 4);
  std::set<uint32_t> out;
  for (size_t at = data; at < std::max(before.size(), after.size()); at += length)
    if ((at < before.size() ? before.substr(at, length) : std::string()) !=
        (at < after.size() ? after.substr(at, length) : std::string()))
      out.insert(static_cast<uint32_t>((at - data) / length + 1));
  return out;
}

std::string fileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sessions of writes in a row, and commits within one: the steps kept
// lead from the file as each began to the file as it stands, the union of
// the positions written since; past a sixteenth of the records the oldest
// steps go, and a session that writes more (in one commit or several)
// leaves none.
TEST_F(DatKeys, TouchedRecordsLeadFromEachSessionToTheFileAsItStands) {
  f.close();
  const std::string name = path("WORDLIST.DAT");
  auto identity = [&] {
    struct stat st {};
    EXPECT_EQ(::stat(name.c_str(), &st), 0);
    std::vector<unsigned char> id(kFileIdentityBytes);
    FileIdentity(st, id.data());
    return id;
  };
  auto since = [&](const std::vector<unsigned char>& from, bool& leads) {
    struct stat now {};
    EXPECT_EQ(::stat(name.c_str(), &now), 0);
    std::vector<uint32_t> positions;
    leads = touchedSince(name, from.data(), now, positions);
    return positions;
  };
  // Counts changed at the positions, committed after each `perCommit`.
  auto session = [&](std::vector<Position> positions, size_t perCommit) {
    ASSERT_EQ(f.open(), Ok);
    Transaction tx;
    ASSERT_EQ(tx.begin({&f}, 1), Ok);
    for (size_t i = 0; i < positions.size(); ++i) {
      ASSERT_EQ(f.getByPosition(positions[i]), Ok);
      ++f.rec().WORDCOUNT;
      ASSERT_EQ(f.put(), Ok);
      if ((i + 1) % perCommit == 0) {
        ASSERT_EQ(tx.commit(), Ok);
        ASSERT_EQ(tx.begin({&f}, 1), Ok);
      }
    }
    ASSERT_EQ(tx.commit(), Ok);
    f.close();
  };
  const auto first = identity();
  session({7, 3}, 10);
  const auto second = identity();
  session({50, 3, 60, 61}, 2);  // two steps
  bool leads = false;
  EXPECT_EQ(since(first, leads), (std::vector<uint32_t>{3, 7, 50, 60, 61}));
  EXPECT_TRUE(leads);
  EXPECT_EQ(since(second, leads), (std::vector<uint32_t>{3, 50, 60, 61}));
  EXPECT_TRUE(leads);
  // 1,207 records: a sixteenth is 75 positions.
  std::vector<Position> many;
  for (Position p = 100; p < 170; ++p) many.push_back(p);
  const auto third = identity();
  session(many, 100);
  since(first, leads);
  EXPECT_FALSE(leads);  // dropped
  EXPECT_EQ(since(third, leads).size(), 70u);
  EXPECT_TRUE(leads);
  many.push_back(200);
  for (Position p = 300; p < 310; ++p) many.push_back(p);
  session(many, 100);
  EXPECT_FALSE(std::filesystem::exists(name + ".vmtouched"));
  since(third, leads);
  EXPECT_FALSE(leads);
  // Commits of 30 each: the third takes the session past the share.
  auto from = [](Position first, Position n) {
    std::vector<Position> v;
    for (Position p = first; p < first + n; ++p) v.push_back(p);
    return v;
  };
  const auto fifth = identity();
  session(from(400, 60), 30);
  EXPECT_EQ(since(fifth, leads).size(), 60u);
  EXPECT_TRUE(leads);
  session(from(500, 90), 30);
  EXPECT_FALSE(std::filesystem::exists(name + ".vmtouched"));
}

// A session of a few writes (counts changed, a record deleted, two added),
// killed at every write, sync, deletion and rename in turn: when the
// touched records kept beside the file lead to it as it stands, a step
// begins where the session began and they name every record whose bytes
// the session changed; after a whole close they name just the records it
// wrote. Otherwise they are not taken for the file.
TEST_F(DatKeys, AKilledSessionLeavesTouchedRecordsThatNameEveryChangeOrNone) {
  f.close();
  const std::string name = path("WORDLIST.DAT");
  const std::filesystem::path saved = vm::test::keepCopy(dir_, "saved-touched");
  auto child = [&](int64_t killAt, int fd) {
    vm::test::sweepChild(killAt, fd, [&] {
      WordFile g{wordDecl()};
      g.setName(name);
      if (g.open() != Ok) return 2;
      for (Position pos : {5, 300, 301, 900}) {
        if (g.getByPosition(pos) != Ok) return 3;
        g.rec().WORDCOUNT += 3;
        if (g.put() != Ok) return 4;
      }
      if (g.getByPosition(640) != Ok || g.erase() != Ok) return 5;
      for (int32_t id : {5000, 5001}) {
        g.clear();
        g.rec().WORDID = id;
        setField(g.rec().THEWORD, "added" + std::to_string(id));
        if (g.add() != Ok) return 6;
      }
      g.close();
      return 0;
    });
  };
  std::string kinds;
  vm::test::putBack(dir_, saved);
  ASSERT_EQ(vm::test::runSweepChild(0, child, kinds), 0);
  std::vector<int64_t> points = vm::test::killPoints(kinds, 1);
  points.push_back(0);  // and the whole run
  std::set<bool> kept;
  for (int64_t killAt : points) {
    SCOPED_TRACE("kill at call " + std::to_string(killAt) + " of " + std::to_string(kinds.size()));
    vm::test::putBack(dir_, saved);
    struct stat began {};
    ASSERT_EQ(::stat(name.c_str(), &began), 0);
    unsigned char from[kFileIdentityBytes];
    FileIdentity(began, from);
    const std::string before = fileBytes(name);
    std::string unused;
    const int code = vm::test::runSweepChild(killAt, child, unused);
    ASSERT_TRUE(code == fault::kKilledStatus || code == 0) << code;
    struct stat now {};
    ASSERT_EQ(::stat(name.c_str(), &now), 0);
    std::vector<uint32_t> touched;
    const bool leads = touchedSince(name, from, now, touched);
    kept.insert(leads);
    if (code == 0) {
      EXPECT_TRUE(leads);
      EXPECT_EQ(touched, (std::vector<uint32_t>{5, 300, 301, 640, 900, 1208, 1209}));
    }
    if (leads) {
      for (uint32_t p : changedRecords(before, fileBytes(name)))
        EXPECT_TRUE(std::binary_search(touched.begin(), touched.end(), p)) << p;
    }
    if (HasFailure()) break;
  }
  std::filesystem::remove_all(saved);
  EXPECT_TRUE(kept.count(true));
  EXPECT_TRUE(kept.count(false));
}

// Words added, erased and added again in one session, thousands of them: a
// look-up by word or number finds each live one at its place, none of the
// erased, and a unique value is refused while it lives, in any case, and
// taken again once erased.
TEST_F(DatKeys, LookUpsBetweenManyAddsAndErasesFindEveryLiveWord) {
  f.close();
  ASSERT_EQ(f.open(), Ok);
  std::map<std::string, std::pair<int32_t, Position>> live;
  auto word = [](int i) { return "word" + std::to_string(i * 7 % 9973); };
  auto add = [&](int i) {
    f.clear();
    f.rec().WORDID = 50000 + i;
    setField(f.rec().THEWORD, word(i));
    ASSERT_EQ(f.add(), Ok) << i;
    live[upper(word(i))] = {50000 + i, f.position()};
  };
  for (int i = 0; i < 6000; ++i) add(i);
  for (int i = 0; i < 6000; i += 2) {
    f.clear();
    setField(f.rec().THEWORD, word(i));
    ASSERT_EQ(f.get(1), Ok) << i;
    ASSERT_EQ(f.erase(), Ok);
    live.erase(upper(word(i)));
  }
  for (int i = 0; i < 3000; i += 3) add(i + (i % 2 == 0 ? 0 : 1));
  for (int i = 0; i < 6000; ++i) {
    const std::string w = upper(word(i));
    f.clear();
    setField(f.rec().THEWORD, i % 2 ? w : word(i));
    const auto it = live.find(w);
    if (it == live.end()) {
      EXPECT_EQ(f.get(1), NoRecord) << w;
      continue;
    }
    ASSERT_EQ(f.get(1), Ok) << w;
    EXPECT_EQ(f.position(), it->second.second);
    EXPECT_EQ(f.rec().WORDID, it->second.first);
    f.clear();
    f.rec().WORDID = it->second.first;
    ASSERT_EQ(f.get(0), Ok);
    EXPECT_EQ(f.position(), it->second.second);
    f.clear();
    f.rec().WORDID = 90000 + i;
    setField(f.rec().THEWORD, w);
    EXPECT_EQ(f.add(), DuplicateKey) << w;
  }
  expectKeysAsBruteForce(f, "after the adds and erases");
}

// Words appended without the key checks (as the word indexer adds them),
// looked up between the appends by word and by number: the ones found at
// open and the appended ones are found at their places, through count
// changes, renames and erasures of appended ones, an appended duplicate
// (the old one is found, the build refuses it) and an erasure of an old one.
TEST_F(DatKeys, LookUpsBetweenAppendsFindOldAndAppendedWords) {
  f.close();
  ASSERT_EQ(f.open(), Ok);  // the kept orders
  std::map<std::string, std::pair<int32_t, Position>> live;
  std::vector<std::string> gone = {"NEVER"};
  f.set();
  while (f.next() == Ok) live[upper(fieldText(f.rec().THEWORD))] = {f.rec().WORDID, f.position()};
  auto expectAll = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const auto& [w, at] : live) {
      f.clear();
      setField(f.rec().THEWORD, w);
      ASSERT_EQ(f.get(1), Ok) << w;
      EXPECT_EQ(f.position(), at.second) << w;
      f.clear();
      f.rec().WORDID = at.first;
      ASSERT_EQ(f.get(0), Ok) << at.first;
      EXPECT_EQ(f.position(), at.second) << at.first;
    }
    for (const std::string& w : gone) {
      f.clear();
      setField(f.rec().THEWORD, w);
      EXPECT_EQ(f.get(1), NoRecord) << w;
    }
  };
  for (int i = 0; i < 400; ++i) {
    f.clear();
    f.rec().WORDID = 70000 + i;
    setField(f.rec().THEWORD, "appended" + std::to_string(i));
    ASSERT_EQ(f.append(), Ok);
    live["APPENDED" + std::to_string(i)] = {70000 + i, f.position()};
    if (i == 0 || i == 199) expectAll("between the appends");
  }
  // A count changed (no unique value), an appended word renamed and one erased.
  const auto [id7, at7] = live["APPENDED7"];
  ASSERT_EQ(f.getByPosition(at7), Ok);
  f.rec().WORDCOUNT = 99;
  ASSERT_EQ(f.put(), Ok);
  ASSERT_EQ(f.getByPosition(live["APPENDED3"].second), Ok);
  setField(f.rec().THEWORD, "renamed3");
  ASSERT_EQ(f.put(), Ok);
  live["RENAMED3"] = live["APPENDED3"];
  live.erase("APPENDED3");
  gone.push_back("APPENDED3");
  ASSERT_EQ(f.getByPosition(live["APPENDED5"].second), Ok);
  ASSERT_EQ(f.erase(), Ok);
  live.erase("APPENDED5");
  gone.push_back("APPENDED5");
  expectAll("after writes to appended words");
  // A duplicate of an old word appended: the old one is found.
  ASSERT_TRUE(live.count("KIWI"));
  f.clear();
  f.rec().WORDID = 80000;
  setField(f.rec().THEWORD, "KIWI");
  ASSERT_EQ(f.append(), Ok);
  expectAll("after a duplicate");
  // An old word erased: the look-ups go on as before.
  f.clear();
  setField(f.rec().THEWORD, "mango");
  ASSERT_EQ(f.get(1), Ok);
  ASSERT_EQ(f.erase(), Ok);
  live.erase("MANGO");
  gone.push_back("MANGO");
  expectAll("after an old word's erasure");
  EXPECT_EQ(f.buildKeys(), DuplicateKey);
}

// A record's key bytes compare against given bytes as their encoding
// does, up to the shorter of the two.
TEST(KeyBytes, CompareAsTheirEncodingUpToTheGivenBytes) {
  const FileDecl d = declFor<WordRecord>("WordList", "WOR", Driver::Dat,
                                         {{"by_WordId", "+WORDID", Unique},
                                          {"by_theWord", "+THEWORD", Unique, NoCase},
                                          {"by_Count", "-WORDCOUNT", Dups},
                                          {"by_WordDown", "+THEWORD -WORDID", Dups}});
  const std::string blanks(35, ' ');
  struct Case {
    int key;
    int32_t id;
    const char* word;
    int32_t count;
    std::string value;
    int sign;
  };
  const Case cases[] = {
      {0, -1, "", 0, std::string("\x80\x00\x00\x00", 4), -1},
      {0, 5, "", 0, std::string("\x80\x00\x00\x05", 4), 0},
      {0, 5, "", 0, std::string("\x80\x00\x00\x04", 4), 1},
      {0, 5, "", 0, std::string("\x80\x00", 2), 0},
      {1, 0, "apple", 0, "APPLF", -1},
      {1, 0, "apple", 0, "APPLE", 0},
      {1, 0, "apple", 0, "APPLE" + blanks, 0},
      {1, 0, "apple", 0, "APPL", 0},
      {1, 0, "apples", 0, "APPLE" + blanks, 1},
      {1, 0, "Zoo", 0, "", 0},
      {2, 0, "", 1, std::string("\x7f\xff\xff\xff", 4), -1},
      {2, 0, "", 1, std::string("\x7f\xff\xff\xfe", 4), 0},
      {3, 2, "b", 0, "b" + blanks + "    " + std::string("\x7f\xff\xff\xfc", 4), 1},
      {3, 3, "b", 0, "b" + blanks + "    " + std::string("\x7f\xff\xff\xfc", 4), 0},
      {3, 3, "b", 0, "b" + blanks + "    " + std::string("\x7f\xff", 2), 0},
      {3, 3, "b", 0, "B", 1},  // this key keeps case
      {3, 3, "b", 0, "c", -1},
  };
  for (const Case& c : cases) {
    WordRecord r{};
    clearRecord(d, reinterpret_cast<uint8_t*>(&r));
    r.WORDID = c.id;
    setField(r.THEWORD, c.word);
    r.WORDCOUNT = c.count;
    const int got =
        compareKey(d, d.keys[static_cast<std::size_t>(c.key)], reinterpret_cast<const uint8_t*>(&r),
                   c.value.data(), c.value.size());
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.key << " " << c.id << " " << c.word;
  }
}

}  // namespace
}  // namespace vm::store::test

// The record store against bare SQL statements doing the same work on the
// same kind of table: one million word-index records added in one
// transaction (posting lists, the store's row layout, bare rows with both
// keys), a file of them in rows converted to lists, the pairs of 2,000
// messages erased along the first key (lists and rows), the messages of 2,000 words read along the
// word key, 100,000 message headers walked along their date key forward and back, and 100,000
// message texts read by key. Run by hand:
//   build/bench/bench_store --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_program_dir.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "platform/store/transaction.h"

namespace {

namespace fs = std::filesystem;
using vm::CloseCounted;
using vm::MasIdx;
using vm::MsgNmbr;
using vm::MsgNmbrRecord;
using vm::MsgText;
using vm::MsgTextRecord;
using vm::OP_CLOSE;
using vm::OpenShared;
namespace store = vm::store;
using MSG = vm::MSG;
using TXT = vm::TXT;

// At 50 pairs a message this gives messages 1 to 20,000, the range the erase benchmark steps
// through. Changing it means changing that loop's bound as well.
constexpr int kMasIdxRecords = 1000000;
// Both fixtures number their messages 1 to kMessages, and the walks and reads check or report
// against this same count.
constexpr int kMessages = 100000;

// A fresh program directory with database F1 made current.
struct BenchDir : vm::bench::ScratchDir {
  BenchDir() : ScratchDir("vellumar-bench-") {}
};

// ---- bare SQL ---------------------------------------------------------------

sqlite3* openBare(const fs::path& path, const char* schema) {
  // The schema's CREATE statements have no IF NOT EXISTS, so they need an empty database; a file
  // left at this path would make them fail.
  fs::remove(path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // NORMAL syncs less often than SQLite's default of FULL. It is set before the schema, so it
  // holds for everything this connection writes.
  sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  sqlite3_exec(db, schema, nullptr, nullptr, nullptr);
  return db;
}

// The unique index refuses a repeated pair, which insertBare reports as false. Ending the word
// index in _pos keeps the rows of one word in the order they were added, so the word walk's ORDER
// BY needs no sort.
const char* kMasIdxSchema =
    "CREATE TABLE rec (_pos INTEGER PRIMARY KEY AUTOINCREMENT, f_SYSID INTEGER, f_WORDID INTEGER);"
    "CREATE UNIQUE INDEX k_by_SysID ON rec(f_SYSID, f_WORDID);"
    "CREATE INDEX k_by_WordId ON rec(f_WORDID, _pos);";

// The date index runs from the newest date to the oldest, and within a date from the highest
// message number down. Read one way it answers the forward walk, and read the other way the
// backward one.
const char* kMsgNmbrSchema =
    "CREATE TABLE rec (_pos INTEGER PRIMARY KEY AUTOINCREMENT, f_MSGNUMBER INTEGER,"
    " f_SECSYSID INTEGER, f_REFNUMBER INTEGER, f_THREADNUMBER INTEGER, f_THREADALPHA TEXT,"
    " f_FROMID INTEGER, f_FROMALPHA TEXT, f_TOID INTEGER, f_TOALPHA TEXT, f_DATE INTEGER,"
    " f_DUMMY INTEGER, f_FG INTEGER);"
    "CREATE UNIQUE INDEX k_IdKey ON rec(f_MSGNUMBER DESC);"
    "CREATE INDEX k_DateKey ON rec(f_DATE DESC, f_MSGNUMBER DESC, _pos);";

// The reads by key go through k_IdKey. No query here uses k_DateKey; it only costs upkeep while
// the fixture fills the table, outside the timing.
const char* kMsgTextSchema =
    "CREATE TABLE rec (_pos INTEGER PRIMARY KEY AUTOINCREMENT, f_MSGNUMBER INTEGER,"
    " f_DATE INTEGER, f_TIME INTEGER, m_MSGTEXT BLOB);"
    "CREATE UNIQUE INDEX k_IdKey ON rec(f_MSGNUMBER);"
    "CREATE INDEX k_DateKey ON rec(f_DATE, _pos);";

// The (sysid, wordid) pairs added: unique, in a mixed order.
std::vector<std::pair<uint32_t, uint32_t>> masIdxPairs() {
  std::vector<std::pair<uint32_t, uint32_t>> v;
  v.reserve(kMasIdxRecords);
  // The fixed seed gives every benchmark in one build the same pairs in the same order, so their
  // figures can be compared.
  std::mt19937 rng(7);
  // Each message gets 50 words, and word j of a message falls in its own band of 997 ids, so no
  // pair can repeat. For i = 123 the message is 3, j is 23 and the word lies between 22,931 and
  // 23,927. Over all bands the ids run from 0 to 49,849, so a word occurs in about 20 messages.
  for (uint32_t i = 0; i < kMasIdxRecords; ++i)
    v.emplace_back(i / 50 + 1, (i % 50) * 997 + rng() % 997);
  // Without the shuffle the pairs would arrive sorted by message, and the first key would only
  // ever grow at its end.
  std::shuffle(v.begin(), v.end(), rng);
  return v;
}

// Inserts the pairs into a bare SQL copy in one transaction; false when one
// is refused.
bool insertBare(sqlite3* db, const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO rec (f_SYSID, f_WORDID) VALUES (?1, ?2)", -1, &st, nullptr);
  // One transaction around all the inserts saves a commit for each row. IMMEDIATE takes the write
  // lock here rather than at the first insert.
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  bool inserted = true;
  for (const auto& [sys, word] : pairs) {
    sqlite3_bind_int64(st, 1, sys);
    sqlite3_bind_int64(st, 2, word);
    // The step stands before the && so that it still runs after an earlier refusal; the other way
    // round, one failure would skip all later rows.
    inserted = sqlite3_step(st) == SQLITE_DONE && inserted;
    // A statement must be reset before it can take new bindings and run again.
    sqlite3_reset(st);
  }
  // COMMIT runs even when a row was refused, so the rows that went in are kept and the transaction
  // is never left open by a refusal.
  inserted = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && inserted;
  sqlite3_finalize(st);
  return inserted;
}

// Adds the pairs to the file in one transaction; false when one is refused.
bool addPairs(store::TypedFile<vm::MasIdxRecord>& f,
              const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
  store::Transaction t;
  t.begin({&f}, 5);
  bool added = true;
  for (const auto& [sys, word] : pairs) {
    f.clear();
    f.rec().SYSID = sys;
    f.rec().WORDID = word;
    // As in insertBare, the add comes first in the expression, so a refused record does not stop
    // the ones after it.
    added = f.add() == 0 && added;
  }
  // The commit is called whatever the adds returned; the result is true only when it and every add
  // succeeded.
  return t.commit() == 0 && added;
}

// ---- 1. one million MasIdx records in one transaction ----------------------

void BM_MasIdxAdd_Store(benchmark::State& state) {
  // The pairs are made before the loop and so are not timed. Setting up the directory, opening and
  // closing happen inside it and are.
  auto pairs = masIdxPairs();
  for (auto _ : state) {
    BenchDir dir;
    OP_CLOSE(OpenShared, {29});
    auto& f = MasIdx();
    // SkipWithError marks the run as failed but does not leave the iteration, so the close below
    // still runs.
    if (!addPairs(f, pairs)) state.SkipWithError("add failed");
    OP_CLOSE(CloseCounted, {29});
  }
  // kIsRate divides the value by the whole measured time without multiplying by the iterations. It
  // is right because this benchmark is registered with one iteration: a run of 4 s would show
  // 250,000 records/s.
  state.counters["records/s"] = benchmark::Counter(kMasIdxRecords, benchmark::Counter::kIsRate);
}

void BM_MasIdxAdd_BareSql(benchmark::State& state) {
  auto pairs = masIdxPairs();
  for (auto _ : state) {
    BenchDir dir;
    // SQLite creates the file but not its directory, so F1 must already be there under the root.
    sqlite3* db = openBare(dir.root / "F1/BARE029.db", kMasIdxSchema);
    if (!insertBare(db, pairs)) state.SkipWithError("insert failed");
    sqlite3_close(db);
  }
  state.counters["records/s"] = benchmark::Counter(kMasIdxRecords, benchmark::Counter::kIsRate);
}

// The same pairs through the store into a file that keeps its rows (the
// layout MasIdx had before it kept posting lists).
void BM_MasIdxAdd_StoreRows(benchmark::State& state) {
  auto pairs = masIdxPairs();
  for (auto _ : state) {
    BenchDir dir;
    // This file object shares MasIdx's declaration but has its own name, and posting lists are not
    // switched on for it.
    store::TypedFile<vm::MasIdxRecord> f(MasIdx().decl());
    f.setName((dir.root / "F1/ROWS029.TPS").string());
    if (f.create() != 0 || f.open() != 0) state.SkipWithError("no file");
    if (!addPairs(f, pairs)) state.SkipWithError("add failed");
    f.close();
  }
  state.counters["records/s"] = benchmark::Counter(kMasIdxRecords, benchmark::Counter::kIsRate);
}

// A file of the pairs above in rows, converted to posting lists at its
// first open by a build that keeps them (timed: the open).
void BM_MasIdxConvert_Store(benchmark::State& state) {
  auto pairs = masIdxPairs();
  for (auto _ : state) {
    // Building the row file is preparation and stays out of the timing.
    state.PauseTiming();
    BenchDir dir;
    const std::string name = (dir.root / "F1/ROWS029.TPS").string();
    {
      // The inner block ends the life of this object before the second one opens the same file.
      store::TypedFile<vm::MasIdxRecord> rows(MasIdx().decl());
      rows.setName(name);
      if (rows.create() != 0 || rows.open() != 0) state.SkipWithError("no file");
      if (!addPairs(rows, pairs)) state.SkipWithError("add failed");
    }
    store::TypedFile<vm::MasIdxRecord> lists(MasIdx().decl());
    lists.setName(name);
    // The switch must be set before open, since the open is what converts the rows.
    lists.usePostingLists(true);
    state.ResumeTiming();
    if (lists.open() != 0) state.SkipWithError("not converted");
    state.PauseTiming();
    lists.close();
    // The timer has to be running again when the body ends, because the library stops it itself
    // after the last iteration.
    state.ResumeTiming();
  }
  state.counters["records/s"] = benchmark::Counter(kMasIdxRecords, benchmark::Counter::kIsRate);
}

// The pairs of 2,000 messages erased one by one along the first key (as a
// purge does), 100 messages a transaction: posting lists against the store's
// row layout, both filled with the pairs above.
template <bool Lists>
void BM_MasIdxEraseMessages(benchmark::State& state) {
  auto pairs = masIdxPairs();
  for (auto _ : state) {
    state.PauseTiming();
    BenchDir dir;
    store::TypedFile<vm::MasIdxRecord> f(MasIdx().decl());
    f.setName((dir.root / "F1/ERASE029.TPS").string());
    // The layout is chosen before create, so the file is filled in that layout from the start and
    // nothing is converted.
    f.usePostingLists(Lists);
    if (f.create() != 0 || f.open() != 0) state.SkipWithError("no file");
    if (!addPairs(f, pairs)) state.SkipWithError("add failed");
    // Closing and reopening makes the erasing start from a newly opened file rather than from the
    // state the adds left behind.
    f.close();
    f.open();
    const int64_t before = f.records();
    state.ResumeTiming();
    // The starts are 1, 1001, 2001 and so on to 19,001: 20 transactions of 100 messages each,
    // spread over the whole key range. At 50 pairs a message, each transaction erases 5,000 pairs.
    for (uint32_t first = 1; first <= 20000; first += 1000) {
      store::Transaction t;
      t.begin({&f}, 5);
      for (uint32_t sys = first; sys < first + 100; ++sys) {
        f.clear();
        f.rec().SYSID = sys;
        // Only the message number is filled in, so the walk begins at that message's pairs. It
        // goes on from one erased record to the next and ends at the first record of another
        // message.
        f.setFrom(vm::MAS::by_SysID);
        while (f.next() == 0 && f.rec().SYSID == sys)
          if (f.erase() != 0) state.SkipWithError("erase failed");
      }
      t.commit();
    }
    state.PauseTiming();
    // When everything was erased this shows 100,000, for both layouts.
    state.counters["erased"] = static_cast<double>(before - f.records());
    f.close();
    state.ResumeTiming();
  }
}

// Every message of 2,000 words, along the word key: the store's posting lists
// against the bare table's word index (both filled with the pairs above).
constexpr int kWalkedWords = 2000;

std::vector<uint32_t> walkedWords() {
  std::vector<uint32_t> words;
  std::mt19937 rng(9);
  // The draw covers the same bands as masIdxPairs, so a word can be any id used there, and the
  // same word may come up twice. The compiler may evaluate the two draws in either order, but both
  // walks use this one function and so get the same list.
  for (int i = 0; i < kWalkedWords; ++i) words.push_back((rng() % 50) * 997 + rng() % 997);
  return words;
}

void BM_MasIdxWordWalk_Store(benchmark::State& state) {
  auto pairs = masIdxPairs();
  BenchDir dir;
  OP_CLOSE(OpenShared, {29});
  auto& f = MasIdx();
  if (!addPairs(f, pairs)) state.SkipWithError("add failed");
  // The file is closed and opened again so that the timed walk does not start from the state the
  // filling left.
  OP_CLOSE(CloseCounted, {29});
  OP_CLOSE(OpenShared, {29});
  const auto words = walkedWords();
  int64_t found = 0;
  for (auto _ : state) {
    // Starting from 0 in each iteration makes the counter show one pass and not the sum of three.
    // About 40,000 is to be expected (2,000 words of about 20 messages each), and the bare walk
    // should find the same number.
    found = 0;
    for (uint32_t w : words) {
      f.clear();
      f.rec().WORDID = w;
      f.setFrom(vm::MAS::by_WordId);
      while (f.next() == 0 && f.rec().WORDID == w) ++found;
    }
  }
  OP_CLOSE(CloseCounted, {29});
  state.counters["found"] = static_cast<double>(found);
}

void BM_MasIdxWordWalk_BareSql(benchmark::State& state) {
  auto pairs = masIdxPairs();
  BenchDir dir;
  sqlite3* db = openBare(dir.root / "F1/BARE029.db", kMasIdxSchema);
  if (!insertBare(db, pairs)) state.SkipWithError("insert failed");
  sqlite3_stmt* st = nullptr;
  // The WHERE and ORDER BY match k_by_WordId, but f_SYSID is not in that index, so each hit also
  // costs a look into the table row.
  sqlite3_prepare_v2(db, "SELECT f_SYSID FROM rec WHERE f_WORDID = ?1 ORDER BY f_WORDID, _pos", -1,
                     &st, nullptr);
  const auto words = walkedWords();
  int64_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (uint32_t w : words) {
      sqlite3_bind_int64(st, 1, w);
      while (sqlite3_step(st) == SQLITE_ROW) ++found;
      sqlite3_reset(st);
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  state.counters["found"] = static_cast<double>(found);
}

// ---- 2. 100,000 headers along MSG:DateKey, forward and back ------------------

// Fills file 3 and a bare table with the same headers.
struct MsgNmbrFixture {
  // The directory outlives the connection: the destructor's body closes `bare` first, and only
  // then are the members destroyed.
  BenchDir dir;
  sqlite3* bare = nullptr;
  MsgNmbrFixture() {
    std::mt19937 rng(11);
    OP_CLOSE(OpenShared, {3});
    auto& f = MsgNmbr();
    bare = openBare(dir.root / "F1/BARE003.db", kMsgNmbrSchema);
    sqlite3_stmt* st = nullptr;
    // The constants repeat what the loop below puts into the store's records; only the message
    // number and the date differ from row to row.
    sqlite3_prepare_v2(bare,
                       "INSERT INTO rec (f_MSGNUMBER, f_SECSYSID, f_REFNUMBER, f_THREADNUMBER,"
                       " f_THREADALPHA, f_FROMID, f_FROMALPHA, f_TOID, f_TOALPHA, f_DATE, f_DUMMY,"
                       " f_FG) VALUES (?1, 1, 0, 2, 'THREAD    ', 3, 'FROM      ', 4,"
                       " 'TO        ', ?2, 0, 0)",
                       -1, &st, nullptr);
    store::Transaction t;
    t.begin({&f}, 5);
    sqlite3_exec(bare, "BEGIN", nullptr, nullptr, nullptr);
    for (uint32_t n = 1; n <= kMessages; ++n) {
      // With 3,000 dates for 100,000 messages, about 33 share a date, so the message number in the
      // key really decides part of the order.
      int32_t date = 80000 + static_cast<int32_t>(rng() % 3000);
      f.clear();
      f.rec().MSGNUMBER = n;
      f.rec().SECSYSID = 1;
      f.rec().THREADNUMBER = 2;
      // The alpha fields take exactly 10 characters, padded with blanks and without a terminating
      // zero.
      std::memcpy(f.rec().THREADALPHA, "THREAD    ", 10);
      f.rec().FROMID = 3;
      std::memcpy(f.rec().FROMALPHA, "FROM      ", 10);
      f.rec().TOID = 4;
      std::memcpy(f.rec().TOALPHA, "TO        ", 10);
      f.rec().DATE = date;
      f.add();
      sqlite3_bind_int64(st, 1, n);
      sqlite3_bind_int64(st, 2, date);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    t.commit();
    sqlite3_exec(bare, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(st);
  }
  ~MsgNmbrFixture() { sqlite3_close(bare); }
};

void BM_DateKeyWalk_Store(benchmark::State& state) {
  MsgNmbrFixture fx;
  auto& f = MsgNmbr();
  for (auto _ : state) {
    int64_t seen = 0;
    f.set(MSG::DateKey);
    while (f.next() == 0) ++seen;
    // Setting the key again drops the position the forward walk ended at, so that previous() runs
    // through the whole key from its other end.
    f.set(MSG::DateKey);
    while (f.previous() == 0) ++seen;
    // Both directions must see every header, 200,000 records together; a walk that stopped early
    // would otherwise look fast.
    if (seen != 2 * kMessages) state.SkipWithError("walk incomplete");
    benchmark::DoNotOptimize(f.rec().DATE);
  }
  // This kind of rate multiplies by the iterations before dividing by the time, so the three
  // passes count as 600,000 records.
  state.counters["records/s"] =
      benchmark::Counter(2.0 * kMessages, benchmark::Counter::kIsIterationInvariantRate);
}

// Steps a query to its end, copying each row into a record as the store does.
int64_t stepAll(sqlite3_stmt* st, MsgNmbrRecord& r) {
  int64_t seen = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    // The column numbers follow the SELECT list in BM_DateKeyWalk_BareSql; a change to one needs
    // the same change in the other.
    r.MSGNUMBER = static_cast<uint32_t>(sqlite3_column_int64(st, 0));
    r.SECSYSID = static_cast<uint32_t>(sqlite3_column_int64(st, 1));
    r.REFNUMBER = static_cast<uint32_t>(sqlite3_column_int64(st, 2));
    r.THREADNUMBER = static_cast<uint32_t>(sqlite3_column_int64(st, 3));
    // The copy takes 10 bytes unchecked and relies on the fixture having stored 10-character
    // texts; a shorter or NULL value would be read past its end.
    std::memcpy(r.THREADALPHA, sqlite3_column_text(st, 4), 10);
    r.FROMID = static_cast<uint32_t>(sqlite3_column_int64(st, 5));
    std::memcpy(r.FROMALPHA, sqlite3_column_text(st, 6), 10);
    r.TOID = static_cast<uint32_t>(sqlite3_column_int64(st, 7));
    std::memcpy(r.TOALPHA, sqlite3_column_text(st, 8), 10);
    r.DATE = static_cast<int32_t>(sqlite3_column_int64(st, 9));
    r.DUMMY = static_cast<uint8_t>(sqlite3_column_int(st, 10));
    r.FG = static_cast<uint8_t>(sqlite3_column_int(st, 11));
    ++seen;
  }
  // The reset lets the next iteration run the same prepared query from its start.
  sqlite3_reset(st);
  return seen;
}

void BM_DateKeyWalk_BareSql(benchmark::State& state) {
  MsgNmbrFixture fx;
  // INDEXED BY makes SQLite use the date index or refuse the statement, so the planner cannot turn
  // to a table scan with a sort.
  const char* cols =
      "SELECT f_MSGNUMBER, f_SECSYSID, f_REFNUMBER, f_THREADNUMBER, f_THREADALPHA, f_FROMID,"
      " f_FROMALPHA, f_TOID, f_TOALPHA, f_DATE, f_DUMMY, f_FG FROM rec INDEXED BY k_DateKey ";
  sqlite3_stmt *fwd = nullptr, *back = nullptr;
  sqlite3_prepare_v2(fx.bare,
                     (std::string(cols) + "ORDER BY f_DATE DESC, f_MSGNUMBER DESC, _pos").c_str(),
                     -1, &fwd, nullptr);
  // Every term is reversed, _pos included, so the same index can be read backward; leaving one
  // term as it was would force a sort.
  sqlite3_prepare_v2(fx.bare,
                     (std::string(cols) + "ORDER BY f_DATE, f_MSGNUMBER, _pos DESC").c_str(), -1,
                     &back, nullptr);
  MsgNmbrRecord r{};
  for (auto _ : state) {
    int64_t seen = stepAll(fwd, r) + stepAll(back, r);
    if (seen != 2 * kMessages) state.SkipWithError("walk incomplete");
    benchmark::DoNotOptimize(r.DATE);
  }
  sqlite3_finalize(fwd);
  sqlite3_finalize(back);
  state.counters["records/s"] =
      benchmark::Counter(2.0 * kMessages, benchmark::Counter::kIsIterationInvariantRate);
}

// ---- 3. 100,000 texts read by key ----------------------------------------------

// Fills file 4 and a bare table with the same texts (about 1 KB each).
struct MsgTextFixture {
  BenchDir dir;
  sqlite3* bare = nullptr;
  // The message numbers in the order both read benchmarks look them up.
  std::vector<uint32_t> order;
  MsgTextFixture() {
    std::mt19937 rng(13);
    OP_CLOSE(OpenShared, {4});
    auto& f = MsgText();
    bare = openBare(dir.root / "F1/BARE004.db", kMsgTextSchema);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        bare, "INSERT INTO rec (f_MSGNUMBER, f_DATE, f_TIME, m_MSGTEXT) VALUES (?1, ?2, 0, ?3)", -1,
        &st, nullptr);
    store::Transaction t;
    t.begin({&f}, 5);
    sqlite3_exec(bare, "BEGIN", nullptr, nullptr, nullptr);
    std::string text;
    for (uint32_t n = 1; n <= kMessages; ++n) {
      // Each text is 800 to 1,199 copies of one letter, chosen by the message number: 'b' for
      // message 1, 'a' for message 26.
      text.assign(800 + rng() % 400, static_cast<char>('a' + n % 26));
      f.clear();
      f.rec().MSGNUMBER = n;
      f.rec().DATE = 80000 + n % 1000;
      f.memo(TXT::MSGTEXT) = text;
      f.add();
      sqlite3_bind_int64(st, 1, n);
      sqlite3_bind_int64(st, 2, 80000 + n % 1000);
      // SQLITE_TRANSIENT has SQLite take its own copy, so the binding does not depend on `text`,
      // which the next round overwrites.
      sqlite3_bind_blob(st, 3, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
      order.push_back(n);
    }
    t.commit();
    sqlite3_exec(bare, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(st);
    // The records were added in rising order; shuffling the numbers keeps the reads from simply
    // following the order of storage.
    std::shuffle(order.begin(), order.end(), rng);
  }
  ~MsgTextFixture() { sqlite3_close(bare); }
};

void BM_TextByKey_Store(benchmark::State& state) {
  MsgTextFixture fx;
  auto& f = MsgText();
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (uint32_t n : fx.order) {
      f.clear();
      f.rec().MSGNUMBER = n;
      if (f.get(TXT::IdKey) != 0) state.SkipWithError("get failed");
      // Adding up the sizes uses each text, and the sum goes to DoNotOptimize so that the compiler
      // cannot drop the work.
      bytes += f.memo(TXT::MSGTEXT).size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["records/s"] =
      benchmark::Counter(kMessages, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TextByKey_BareSql(benchmark::State& state) {
  MsgTextFixture fx;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(
      fx.bare, "SELECT f_MSGNUMBER, f_DATE, f_TIME, m_MSGTEXT FROM rec WHERE f_MSGNUMBER = ?1", -1,
      &st, nullptr);
  MsgTextRecord r{};
  // Kept outside the loops, the string reuses its storage from one read to the next.
  std::string memo;
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (uint32_t n : fx.order) {
      sqlite3_bind_int64(st, 1, n);
      if (sqlite3_step(st) != SQLITE_ROW) state.SkipWithError("select failed");
      r.MSGNUMBER = static_cast<uint32_t>(sqlite3_column_int64(st, 0));
      r.DATE = static_cast<int32_t>(sqlite3_column_int64(st, 1));
      r.TIME = static_cast<int32_t>(sqlite3_column_int64(st, 2));
      // The blob belongs to SQLite and is valid only until the statement is stepped or reset, so
      // it is copied before the reset below.
      memo.assign(static_cast<const char*>(sqlite3_column_blob(st, 3)),
                  static_cast<std::size_t>(sqlite3_column_bytes(st, 3)));
      bytes += memo.size();
      sqlite3_reset(st);
    }
    benchmark::DoNotOptimize(bytes);
    benchmark::DoNotOptimize(r);
  }
  sqlite3_finalize(st);
  state.counters["records/s"] =
      benchmark::Counter(kMessages, benchmark::Counter::kIsIterationInvariantRate);
}

// One iteration is enough for the benchmarks that change a file, as each builds a new one.
// UseRealTime reports elapsed time, which includes waiting for the disk that CPU time would leave
// out.
BENCHMARK(BM_MasIdxAdd_Store)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MasIdxAdd_BareSql)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MasIdxAdd_StoreRows)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MasIdxConvert_Store)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
// Both layouts run the same template; the explicit names replace the template argument in the
// report.
BENCHMARK(BM_MasIdxEraseMessages<true>)
    ->Name("BM_MasIdxEraseMessages_Store")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_MasIdxEraseMessages<false>)
    ->Name("BM_MasIdxEraseMessages_StoreRows")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
// The read benchmarks fill their files once, before the loop, and then repeat the same reads three
// times.
BENCHMARK(BM_MasIdxWordWalk_Store)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MasIdxWordWalk_BareSql)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DateKeyWalk_Store)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DateKeyWalk_BareSql)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TextByKey_Store)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TextByKey_BareSql)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

// Defines main, which reads the --benchmark_ options, so a single benchmark can be picked with
// --benchmark_filter.
BENCHMARK_MAIN();

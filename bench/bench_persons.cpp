// Person merging over a forum database of 100,000 messages and 10,000
// persons with address variants: 1,000 persons merged into their
// survivors, references found by index along the person's sort name; once
// one transaction per person, once in the duplicate merge's batches (several
// persons per transaction, committed past 5000 records written and at the
// end); beside them the bare-SQL floor doing the same updates on an indexed
// table, one transaction per person. Syncs as the program sets them
// (VELLUMAR_SYNC unset: the default; FULL or OFF). Run by hand (Release):
//   build-rel/bench/bench_persons --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "app/persons/person_refs.h"
#include "bench_program_dir.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "platform/core/text.h"
#include "platform/store/transaction.h"

namespace {

namespace fs = std::filesystem;
namespace store = vm::store;

// Times the merging of 1,000 persons into their survivors in three ways: one call of mergeOne()
// per person, mergeInto() inside transactions that span several persons, and plain SQL statements
// on a table of similar shape. Each iteration builds its own directory and data while the timer is
// paused, so no variant sees another's merged persons. fill() loads the data for the first two and
// needs the files open beforehand; the SQL variant loads its own rows, drawing the same sender and
// receiver pairs from the same seed. In all three, person 5000 + i is merged into person i.
constexpr int kPersons = 10000;
constexpr int kMessages = 100000;
// Must not exceed kPersons / 2: the person merged away has the number kPersons / 2 + i, which
// would otherwise run past the last person.
constexpr int kMerges = 1000;

// Distinct for each person, so a sort name picks out one person's messages. The longest,
// "Name10000", has 9 characters and therefore survives the cut to 10 in fill() whole.
std::string lastName(int id) { return "Name" + std::to_string(id); }

// A fresh program directory with forum database F1 made current.
struct BenchDir : vm::bench::ScratchDir {
  BenchDir() : ScratchDir("vellumar-bench-persons-") { vm::Mem.ForumType = 1; }
};

// Persons 1..kPersons; person i and i + kPersons/2 share an address
// written two ways. Messages between random persons.
void fill() {
  std::mt19937 rng(7);
  store::Transaction t;
  t.begin({&vm::Person(), &vm::MsgNmbr()});
  auto& p = vm::Person();
  for (int i = 1; i <= kPersons; ++i) {
    // Persons 1 and 5001 both get 0 and so the addresses "70000,1" and "70000.1"; persons 5000 and
    // 10000 both get 4999.
    const int user = (i - 1) % (kPersons / 2);
    const std::string address = std::to_string(70000 + user) + (i > kPersons / 2 ? ".1" : ",1");
    p.clear();
    p.rec().PERSONID = static_cast<uint32_t>(i);
    vm::setField(p.rec().LASTNAME, lastName(i));
    vm::setField(p.rec().ADDRESS, address);
    vm::setField(p.rec().PERSONSTRING, vm::upper(lastName(i) + " " + address));
    p.add();
  }
  auto& m = vm::MsgNmbr();
  // With 100,000 messages over 10,000 persons, each person is sender of about 10 and receiver of
  // about 10, so a merge has some 20 references to move.
  std::uniform_int_distribution<int> who(1, kPersons);
  for (int n = 1; n <= kMessages; ++n) {
    const int from = who(rng), to = who(rng);
    m.clear();
    m.rec().MSGNUMBER = static_cast<uint32_t>(n);
    m.rec().FROMID = static_cast<uint32_t>(from);
    m.rec().TOID = static_cast<uint32_t>(to);
    m.rec().DATE = n;
    vm::setField(m.rec().FROMALPHA, lastName(from).substr(0, 10));
    vm::setField(m.rec().TOALPHA, lastName(to).substr(0, 10));
    m.add();
  }
  t.commit();
}

void BM_MergeThroughRecordLayer(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    BenchDir dir;
    vm::OP_CLOSE(vm::OpenShared, {5, 3, 23});
    fill();
    state.ResumeTiming();
    for (int i = 1; i <= kMerges; ++i) {
      const int from = kPersons / 2 + i, keep = i;
      if (vm::persons::mergeOne(static_cast<uint32_t>(from), static_cast<uint32_t>(keep),
                                lastName(keep)) != vm::persons::MergeResult::Merged)
        state.SkipWithError("merge failed");
    }
    state.PauseTiming();
    vm::closeAllFiles();
    state.ResumeTiming();
  }
  state.counters["merges"] = kMerges;
}
BENCHMARK(BM_MergeThroughRecordLayer)->Unit(benchmark::kMillisecond)->Iterations(1);

// The duplicate merge's step: a transaction held over several persons,
// committed once more than 5000 records were written, and at the end.
void BM_MergeInBatches(benchmark::State& state) {
  int commits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    BenchDir dir;
    vm::OP_CLOSE(vm::OpenShared, {5, 3, 23});
    fill();
    commits = 0;
    state.ResumeTiming();
    store::Transaction t;
    int32_t since = 0;
    for (int i = 1; i <= kMerges; ++i) {
      // Begins only when no transaction is active, that is for the first person and for the first
      // one after a commit; the persons between them join the open transaction.
      if (!t.active() && t.begin({&vm::MsgNmbr(), &vm::PLINK(), &vm::Person()}, 5) != 0) {
        state.SkipWithError("begin failed");
        break;
      }
      const int from = kPersons / 2 + i, keep = i;
      // The counter is handed in by address and carried from person to person, so it covers the
      // whole batch until the commit below sets it back to 0.
      if (vm::persons::mergeInto(static_cast<uint32_t>(from), static_cast<uint32_t>(keep),
                                 lastName(keep), false,
                                 &since) != vm::persons::MergeResult::Merged) {
        state.SkipWithError("merge failed");
        break;
      }
      // Tested after a complete merge, so one person's changes are never split over two
      // transactions. The second condition commits the last batch, which may be well below the
      // limit.
      if (since > 5000 || i == kMerges) {
        if (t.commit() != 0) state.SkipWithError("commit failed");
        ++commits;
        since = 0;
      }
    }
    state.PauseTiming();
    vm::closeAllFiles();
    state.ResumeTiming();
  }
  state.counters["merges"] = kMerges;
  state.counters["commits"] = commits;
}
BENCHMARK(BM_MergeInBatches)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MergeBareSql(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    BenchDir dir;
    sqlite3* db = nullptr;
    sqlite3_open((dir.root / "bare.db").c_str(), &db);
    // The indexes start with the name and id that the updates search by, so a person's messages
    // are found without scanning the table. Syncing is fixed at FULL here, whatever VELLUMAR_SYNC
    // says.
    sqlite3_exec(db,
                 "PRAGMA synchronous=FULL;"
                 "CREATE TABLE msg (pos INTEGER PRIMARY KEY AUTOINCREMENT, num INTEGER,"
                 " fromid INTEGER, fromalpha TEXT, toid INTEGER, toalpha TEXT, date INTEGER);"
                 "CREATE INDEX kfrom ON msg(fromalpha, fromid, num DESC);"
                 "CREATE INDEX kto ON msg(toalpha, toid, num DESC);"
                 "CREATE TABLE person (pos INTEGER PRIMARY KEY AUTOINCREMENT, id INTEGER UNIQUE,"
                 " str TEXT UNIQUE, last TEXT);"
                 "CREATE TABLE plink (pos INTEGER PRIMARY KEY AUTOINCREMENT, str TEXT UNIQUE,"
                 " id INTEGER);"
                 "CREATE INDEX kpl ON plink(id);",
                 nullptr, nullptr, nullptr);
    // One transaction around the whole load; without it each of the 110,000 inserts would be a
    // commit of its own.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> who(1, kPersons);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO msg(num,fromid,fromalpha,toid,toalpha,date) "
                       "VALUES(?,?,?,?,?,?)",
                       -1, &ins, nullptr);
    for (int n = 1; n <= kMessages; ++n) {
      const int from = who(rng), to = who(rng);
      sqlite3_bind_int(ins, 1, n);
      sqlite3_bind_int(ins, 2, from);
      // lastName() returns a temporary that is gone after this statement, so SQLite has to take
      // its own copy of the text.
      sqlite3_bind_text(ins, 3, lastName(from).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(ins, 4, to);
      sqlite3_bind_text(ins, 5, lastName(to).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(ins, 6, n);
      sqlite3_step(ins);
      // A stepped statement must be reset before new values can be bound to it; the bindings for
      // the next row would otherwise be refused.
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_prepare_v2(db, "INSERT INTO person(id,str,last) VALUES(?,?,?)", -1, &ins, nullptr);
    for (int i = 1; i <= kPersons; ++i) {
      sqlite3_bind_int(ins, 1, i);
      sqlite3_bind_text(ins, 2, ("S" + std::to_string(i)).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 3, lastName(i).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt *upFrom, *upTo, *upAlias, *addAlias, *del;
    // This statement and the next number their parameters alike (new id, new name, old name, old
    // id), which lets one loop bind both.
    sqlite3_prepare_v2(db,
                       "UPDATE msg SET fromid=?1, fromalpha=?2 WHERE fromalpha=?3 AND fromid=?4",
                       -1, &upFrom, nullptr);
    sqlite3_prepare_v2(db, "UPDATE msg SET toid=?1, toalpha=?2 WHERE toalpha=?3 AND toid=?4", -1,
                       &upTo, nullptr);
    sqlite3_prepare_v2(db, "UPDATE plink SET id=?1 WHERE id=?2", -1, &upAlias, nullptr);
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO plink(str,id) VALUES(?1,?2)", -1, &addAlias,
                       nullptr);
    sqlite3_prepare_v2(db, "DELETE FROM person WHERE id=?1", -1, &del, nullptr);
    const bool batched = state.range(0) != 0;
    bool open = false;
    // The connection's change count already includes the 110,000 loaded rows, so the batch rule
    // has to work with the difference from this starting value.
    int changesAtBegin = sqlite3_total_changes(db);
    state.ResumeTiming();
    for (int i = 1; i <= kMerges; ++i) {
      const int from = kPersons / 2 + i, keep = i;
      if (!open) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
      open = true;
      for (sqlite3_stmt* s : {upFrom, upTo}) {
        sqlite3_bind_int(s, 1, keep);
        sqlite3_bind_text(s, 2, lastName(keep).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, lastName(from).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 4, from);
        sqlite3_step(s);
        sqlite3_reset(s);
      }
      sqlite3_bind_int(upAlias, 1, keep);
      sqlite3_bind_int(upAlias, 2, from);
      sqlite3_step(upAlias);
      sqlite3_reset(upAlias);
      // Keeps the merged person's string as an alias of the survivor. The string is unique in the
      // table, so an existing row with it is replaced instead of making the insert fail.
      sqlite3_bind_text(addAlias, 1, ("S" + std::to_string(from)).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(addAlias, 2, keep);
      sqlite3_step(addAlias);
      sqlite3_reset(addAlias);
      sqlite3_bind_int(del, 1, from);
      sqlite3_step(del);
      sqlite3_reset(del);
      // A merge changes about 22 rows: some 20 message references, one alias and one deleted
      // person. The limit is thus passed after about 228 persons, which makes roughly five commits
      // for 1,000 merges, against 1,000 commits when not batched.
      if (!batched || sqlite3_total_changes(db) - changesAtBegin > 5000 || i == kMerges) {
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        open = false;
        changesAtBegin = sqlite3_total_changes(db);
      }
    }
    state.PauseTiming();
    // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
    // ones.
    for (sqlite3_stmt* s : {upFrom, upTo, upAlias, addAlias, del}) sqlite3_finalize(s);
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.counters["merges"] = kMerges;
}
// Argument 0: one transaction per person; 1: the batches' commit rule.
BENCHMARK(BM_MergeBareSql)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

// The thread tree over a large forum database, each measurement beside bare
// SQL reading the same thread's rows (and their senders) in the same run.
// Run by hand (a Release build gives the representative figures):
//   build-rel/bench/bench_tree --benchmark_counters_tabular=true
//
// The database is generated once through the record layer and kept in
// VELLUMAR_BENCH_DIR (default: <tmp>/vellumar-bench-tree); a later run with
// the same size reuses it. VELLUMAR_BENCH_THREADS sets the number of
// ordinary threads (default 20,000), of 1 to 2,000 messages each, most of
// them short (about 50 on average, a few hundred over 1,000). Beside them
// stand the measured threads: 1,000 and 10,000 messages answering earlier
// ones of their thread, and a chain of 10,000 in which every message
// answers the next higher number (a reply numbered below its parent,
// 10,000 deep). The messages of all threads arrive interleaved, so a
// thread's rows lie scattered over the file.
//
// Each benchmark runs once and reports its own sample times as counters
// (milliseconds): p50 and p95 of the tree, and sql_p50 and sql_p95 of the
// bare reading.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/browse/thread_tree.h"
#include "app/browse/thread_tree_window.h"
#include "app/browse/view_handover.h"
#include "bench_program_dir.h"
#include "bench_sql.h"
#include "bench_support.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "platform/core/text.h"
#include "platform/qt/thread_hub.h"
#include "platform/store/transaction.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kPersons = 5000;
constexpr uint32_t kMaxThread = 2000;
// The measured threads, numbered after the ordinary ones.
enum Measured : uint32_t { Thread1000 = 1, Thread10000 = 2, Chain10000 = 3, Single = 4 };
constexpr uint32_t kMeasuredSizes[] = {0, 1000, 10000, 10000, 1};

using vm::bench::check;
using vm::bench::die;
using vm::bench::ms;

uint32_t threadCount() { return vm::bench::envCount("VELLUMAR_BENCH_THREADS", 20000); }

uint32_t measuredThread(Measured m) { return threadCount() + m; }

fs::path benchDir() { return vm::bench::benchDir("tree"); }

// MsgNmbr, Person, Threads and the settings.
const std::vector<int> kFiles = {3, 5, 7, 8};

const char* const kHeadings[] = {"Propellers", "Engines of", "Re: Wings ", "Landing ge",
                                 "Weather an"};

// The heading's first ten characters of a thread.
std::string alphaOf(uint32_t thread) { return kHeadings[thread % 5]; }

void generate(uint32_t threads) {
  std::mt19937 rng(14);
  std::uniform_real_distribution<double> unit(0, 1);
  // Thread sizes: 1 + 1,999 u^39, about 50 on average.
  const uint32_t all = threads + Single;
  std::vector<uint32_t> size(all + 1, 0);
  for (uint32_t t = 1; t <= threads; ++t)
    size[t] = 1 + static_cast<uint32_t>((kMaxThread - 1) * std::pow(unit(rng), 39.0));
  for (uint32_t m = Thread1000; m <= Single; ++m) size[threads + m] = kMeasuredSizes[m];
  // Arrival order: every message of every thread, shuffled; the message
  // number is the place in it.
  std::vector<uint32_t> arrival;
  for (uint32_t t = 1; t <= all; ++t) arrival.insert(arrival.end(), size[t], t);
  std::shuffle(arrival.begin(), arrival.end(), rng);
  const uint32_t messages = static_cast<uint32_t>(arrival.size());

  // Reply-to of each message: the first of a thread starts it; a reply
  // answers the message just before it in its thread more often than not,
  // else any earlier one; one in a hundred answers a purged message.
  std::vector<uint32_t> refOf(messages + 1, 0);
  std::vector<std::vector<uint32_t>> sofar(all + 1);
  const uint32_t chain = threads + Chain10000;
  for (uint32_t n = 1; n <= messages; ++n) {
    uint32_t t = arrival[n - 1];
    auto& earlier = sofar[t];
    if (t != chain && !earlier.empty()) {
      double r = unit(rng);
      if (r < 0.01)
        refOf[n] = messages + 1 + static_cast<uint32_t>(rng() % 1000);
      else if (r < 0.6)
        refOf[n] = earlier.back();
      else
        refOf[n] = earlier[rng() % earlier.size()];
    }
    earlier.push_back(n);
  }
  // The chain: each message answers the next higher number of its thread.
  const auto& links = sofar[chain];
  for (size_t i = 0; i + 1 < links.size(); ++i) refOf[links[i]] = links[i + 1];

  auto& m = vm::MsgNmbr();
  auto& th = vm::Threads();
  auto& p = vm::Person();
  {
    vm::store::Transaction tx;
    check(tx.begin({&m, &th, &p}), "begin");
    for (uint32_t n = 1; n <= messages; ++n) {
      uint32_t t = arrival[n - 1];
      m.clear();
      m.rec().MSGNUMBER = n;
      m.rec().THREADNUMBER = t;
      vm::setField(m.rec().THREADALPHA, alphaOf(t));
      m.rec().SECSYSID = 1 + t % 7;
      m.rec().REFNUMBER = refOf[n];
      m.rec().FROMID = 1 + static_cast<uint32_t>(rng() % kPersons);
      m.rec().DATE = static_cast<int32_t>(80000 + static_cast<uint64_t>(n) * 3650 / messages);
      check(m.append(), "message append");
    }
    for (uint32_t t = 1; t <= all; ++t) {
      th.clear();
      th.rec().THREADNUMBER = t;
      th.rec().SECSYSID = 1 + t % 7;
      vm::setField(th.rec().ALPHA, alphaOf(t));
      vm::setField(th.rec().BETA, " thread " + std::to_string(t));
      th.rec().MSGCOUNT = size[t];
      check(th.append(), "thread append");
    }
    for (uint32_t id = 1; id <= kPersons; ++id) {
      p.clear();
      p.rec().PERSONID = id;
      std::string last = "Member" + std::to_string(id);
      vm::setField(p.rec().PERSONSTRING, std::to_string(id) + last);
      vm::setField(p.rec().LASTNAME, last);
      vm::setField(p.rec().FIRSTNAME, id % 3 ? "Ann" : "");
      check(p.append(), "person append");
    }
    check(tx.commit(), "commit");
  }
  check(m.buildKeys(), "message keys");
  check(th.buildKeys(), "thread keys");
  check(p.buildKeys(), "person keys");
}

// The bench's program directory with its forum database open, generated
// on first use, and the settings loaded.
void ensureDatabase() {
  static bool ready = false;
  if (ready) return;
  const uint32_t threads = threadCount();
  fs::path root = benchDir() / ("threads-" + std::to_string(threads));
  vm::bench::ensureGenerated(
      root, threads,
      [&] {
        vm::bench::setUpProgramDir(root, 9, 1, "Bench Forum");
        vm::OP_CLOSE(vm::OpenShared, kFiles);
      },
      [&] {
        generate(threads);
        return std::to_string(vm::MsgNmbr().records()) + " messages in " +
               std::to_string(threads + Single) + " threads";
      });
  if (static_cast<uint32_t>(vm::Threads().records()) != threads + Single) die("wrong thread count");
  int32_t value = 0;
  std::string text;
  if (!vm::Konfig(1, 0, value, text) || !vm::Konfig(6, 0, value, text)) die("settings");
  value = 10;  // yyyy-mm-dd
  if (!vm::Konfig(2, 10, value, text)) die("date setting");
  value = 4;  // sender, number, date
  if (!vm::Konfig(2, 16, value, text)) die("tree setting");
  vm::WindowRect r;
  if (!vm::WindowPos(1, 1, r)) die("window positions");
  ready = true;
}

// The first message of a thread (by its number along the thread key).
uint32_t firstMessageOf(uint32_t thread) {
  auto& m = vm::MsgNmbr();
  m.clear();
  vm::setField(m.rec().THREADALPHA, alphaOf(thread));
  m.rec().THREADNUMBER = thread;
  m.rec().MSGNUMBER = 0;
  m.setFrom(vm::MSG::Threadkey);
  if (m.next() != vm::store::Ok || m.rec().THREADNUMBER != thread) die("thread missing");
  return m.rec().MSGNUMBER;
}

// ---- bare SQL on the same files ----

class BareSql : vm::bench::SqlConnection {
 public:
  BareSql() : SqlConnection(vm::MsgNmbr().name(), SQLITE_OPEN_READONLY) {
    exec("ATTACH DATABASE '" + vm::Person().name() + "' AS per");
    exec("ATTACH DATABASE '" + vm::Threads().name() + "' AS thr");
    thread_ = prepare("SELECT f_ALPHA FROM thr.rec WHERE f_THREADNUMBER = ?1");
    rows_ = prepare(
        "SELECT f_MSGNUMBER, f_REFNUMBER, f_FROMID, f_DATE FROM main.rec "
        "WHERE f_THREADALPHA = ?1 AND f_THREADNUMBER = ?2 ORDER BY f_MSGNUMBER");
    person_ = prepare("SELECT f_FIRSTNAME, f_LASTNAME FROM per.rec WHERE f_PERSONID = ?1");
  }
  ~BareSql() {
    sqlite3_finalize(thread_);
    sqlite3_finalize(rows_);
    sqlite3_finalize(person_);
  }

  // The thread's record, its messages in number order and each one's
  // sender: what the tree reads. Returns the number of messages.
  int readThread(uint32_t thread) {
    sqlite3_bind_int64(thread_, 1, thread);
    if (sqlite3_step(thread_) != SQLITE_ROW) die("bare thread");
    std::string alpha(reinterpret_cast<const char*>(sqlite3_column_text(thread_, 0)));
    sqlite3_reset(thread_);
    sqlite3_bind_text(rows_, 1, alpha.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(rows_, 2, thread);
    int n = 0;
    while (sqlite3_step(rows_) == SQLITE_ROW) {
      ++n;
      sqlite3_bind_int64(person_, 1, sqlite3_column_int64(rows_, 2));
      if (sqlite3_step(person_) == SQLITE_ROW)
        benchmark::DoNotOptimize(sqlite3_column_text(person_, 1));
      sqlite3_reset(person_);
    }
    sqlite3_reset(rows_);
    return n;
  }

 private:
  sqlite3_stmt* thread_ = nullptr;
  sqlite3_stmt* rows_ = nullptr;
  sqlite3_stmt* person_ = nullptr;
};

// ---- timing ----

void report(benchmark::State& state, const std::vector<double>& tree,
            const std::vector<double>& bare, std::size_t rows) {
  vm::bench::reportPercentiles(state, tree, bare);
  state.counters["rows"] = static_cast<double>(rows);
}

int samplesFor(Measured m) { return kMeasuredSizes[m] >= 10000 ? 20 : 50; }

// The tree of a thread built from the files: the thread read along its
// key with each sender, the levels, the rows; the bare side reads the same
// rows and senders.
void BM_ThreadTree(benchmark::State& state) {
  ensureDatabase();
  const auto which = static_cast<Measured>(state.range(0));
  const uint32_t thread = measuredThread(which);
  const uint32_t message = firstMessageOf(thread);
  BareSql sql;
  std::vector<double> tree, bare;
  std::size_t rows = 0;
  for (auto _ : state) {
    for (int i = 0; i < samplesFor(which); ++i) {
      bare.push_back(ms([&] {
        if (sql.readThread(thread) != static_cast<int>(kMeasuredSizes[which])) die("bare rows");
      }));
      vm::ThreadTree t(4, "@D10-");
      tree.push_back(ms([&] {
        if (!t.showThreadOf(message)) die("no tree");
      }));
      rows = t.rows().size() - 1;
      if (rows != kMeasuredSizes[which]) die("tree rows");
    }
  }
  report(state, tree, bare, rows);
}

// The window following the browse to the thread: the view block fetched,
// the tree built, the list filled and expanded, the message highlighted.
// Between two samples the browse moves to a thread of one message.
void BM_TreeWindow(benchmark::State& state) {
  ensureDatabase();
  const auto which = static_cast<Measured>(state.range(0));
  const uint32_t thread = measuredThread(which);
  const uint32_t message = firstMessageOf(thread);
  const uint32_t elsewhere = firstMessageOf(measuredThread(Single));
  vm::MsgViewRequest block;
  block.view = 2;
  auto moveTo = [&](uint32_t id) {
    block.msgNumber = id;
    vm::MsgViewHandOver(vm::StoreView, block);
    if (!vm::followThreadTree()) die("no tree window");
  };
  block.msgNumber = elsewhere;
  vm::MsgViewHandOver(vm::StoreView, block);
  vm::ThreadTreeWindow* window = vm::openThreadTree();
  if (!window) die("tree window");
  vm::qt::deliverPending();
  BareSql sql;
  std::vector<double> tree, bare;
  for (auto _ : state) {
    for (int i = 0; i < samplesFor(which); ++i) {
      bare.push_back(ms([&] { sql.readThread(thread); }));
      moveTo(message);
      tree.push_back(ms([&] { vm::qt::deliverPending(); }));
      if (window->treeList()->currentItem() == nullptr) die("nothing highlighted");
      moveTo(elsewhere);
      vm::qt::deliverPending();
    }
  }
  moveTo(message);
  vm::qt::deliverPending();
  report(state, tree, bare, window->follower().tree().rows().size() - 1);
  vm::qt::post(window->thread(), 514);
  vm::qt::deliverPending();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

// Each tree benchmark once over each measured thread.
static void overMeasuredThreads(benchmark::internal::Benchmark* b) {
  b->ArgName("thread")
      ->Arg(Thread1000)
      ->Arg(Thread10000)
      ->Arg(Chain10000)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ThreadTree)->Apply(overMeasuredThreads);
BENCHMARK(BM_TreeWindow)->Apply(overMeasuredThreads);

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return vm::bench::runBenchmarks(argc, argv);
}

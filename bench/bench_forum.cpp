// The forum and newsgroup browse over a large forum database, each
// measurement beside the same page in bare SQL on the same files in the
// same run. Run by hand (a Release build gives the representative figures):
//   build/bench/bench_forum --benchmark_counters_tabular=true
//
// The database is generated once through the record layer and kept in
// VELLUMAR_BENCH_DIR (default: <tmp>/vellumar-bench-forum); a later run with
// the same size reuses it. VELLUMAR_BENCH_MSGS sets the number of messages
// (default 1,000,000), in 20,000 threads of 1 to 2,000 messages over 50
// sections, from 2,000 persons.
//
// Each benchmark runs once and reports its own sample times as counters
// (milliseconds): p50 and p95 of the browse, sql_p50 and sql_p95 of the
// bare query, which reads the same 25 rows with the thread, section and two
// persons of each row.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/browse/forum_browse.h"
#include "app/browse/forum_views.h"
#include "app/frame/current_db.h"
#include "bench_program_dir.h"
#include "bench_sql.h"
#include "bench_support.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "platform/core/text.h"
#include "platform/qt/list_engine.h"
#include "platform/store/transaction.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRows = 25;
constexpr int kSamples = 100;
constexpr uint32_t kThreads = 20000, kSections = 50, kPersons = 2000;
constexpr uint32_t kFirstNumber = 1000;  // message numbers start here

using vm::bench::check;
using vm::bench::die;
using vm::bench::ms;

uint32_t messageCount() { return vm::bench::envCount("VELLUMAR_BENCH_MSGS", 1000000); }

fs::path benchDir() { return vm::bench::benchDir("forum"); }

void setUpProgramDir(const fs::path& root) {
  vm::bench::setUpProgramDir(root, 7, 1, "Bench Forum");
  vm::CurrentDbStatus = 0;
}

const std::vector<int> kFiles = {3, 4, 6, 1, 9, 7, 5, 2, 29, 28, 32};

// Thread sizes between 1 and 2,000 adding up to the message count: a few
// long threads, many short ones.
std::vector<uint32_t> threadSizes(uint32_t messages, std::mt19937& rng) {
  std::vector<uint32_t> sizes(kThreads, 1);
  uint32_t left = messages > kThreads ? messages - kThreads : 0;
  sizes[0] = std::min<uint32_t>(2000, 1 + left);
  left -= sizes[0] - 1;
  std::uniform_int_distribution<uint32_t> any(1, kThreads - 1);
  while (left > 0) {
    uint32_t t = any(rng);
    uint32_t add =
        std::min<uint32_t>({left, 2000 - sizes[t], 1 + static_cast<uint32_t>(rng() % 90)});
    sizes[t] += add;
    left -= add;
  }
  return sizes;
}

std::string personName(uint32_t id) {
  static const char* names[] = {"Anderson", "Baker",  "Carter", "Dawson", "Ellis",  "Fischer",
                                "Garcia",   "Hughes", "Ivanov", "Jensen", "Keller", "Lopez"};
  return std::string(names[id % 12]) + std::to_string(id);
}

std::string headingOf(uint32_t thread) {
  static const char* words[] = {"Thermals",  "Ridge lift",    "Winch launch", "Carburettor",
                                "Wave camp", "Field landing", "Instruments",  "Trailer"};
  return std::string(words[thread % 8]) + " question " + std::to_string(thread);
}

void generate(uint32_t messages) {
  std::mt19937 rng(14);
  auto sizes = threadSizes(messages, rng);
  std::vector<uint32_t> sectionOf(kThreads + 1), order;
  for (uint32_t t = 1; t <= kThreads; ++t) sectionOf[t] = 1 + rng() % kSections;
  // Messages of the threads interleaved in time: each message takes the
  // thread of a random slot.
  for (uint32_t t = 0; t < kThreads; ++t)
    for (uint32_t i = 0; i < sizes[t]; ++i) order.push_back(t + 1);
  std::shuffle(order.begin(), order.end(), rng);
  std::vector<uint32_t> sent(kPersons + 1), received(kPersons + 1), lastOf(kThreads + 1);
  std::vector<uint32_t> sectionCount(kSections + 1);
  auto& m = vm::MsgNmbr();
  auto& t = vm::MsgText();
  {
    vm::store::Transaction tx;
    check(tx.begin({&m, &t}), "begin");
    uint32_t number = kFirstNumber;
    for (uint32_t thread : order) {
      uint32_t from = 1 + rng() % kPersons, to = 1 + rng() % kPersons;
      ++sent[from];
      ++received[to];
      ++sectionCount[sectionOf[thread]];
      int32_t date = static_cast<int32_t>(73000 + static_cast<uint64_t>(number - kFirstNumber) *
                                                      7300 / messages);
      m.clear();
      m.rec().MSGNUMBER = number;
      m.rec().SECSYSID = sectionOf[thread];
      m.rec().THREADNUMBER = thread;
      m.rec().REFNUMBER = lastOf[thread];
      vm::setField(m.rec().THREADALPHA, headingOf(thread).substr(0, 10));
      m.rec().FROMID = from;
      vm::setField(m.rec().FROMALPHA, personName(from).substr(0, 10));
      m.rec().TOID = to;
      vm::setField(m.rec().TOALPHA, personName(to).substr(0, 10));
      m.rec().DATE = date;
      check(m.append(), "message append");
      t.clear();
      t.rec().MSGNUMBER = number;
      t.rec().DATE = date;
      t.memo(vm::TXT::MSGTEXT) = "Message " + std::to_string(number) + " of thread " +
                                 std::to_string(thread) + "\r\n" + std::string(200, 'x');
      check(t.append(), "text append");
      lastOf[thread] = number++;
    }
    check(tx.commit(), "commit");
  }
  check(m.buildKeys(), "message keys");
  check(t.buildKeys(), "text keys");
  auto& th = vm::Threads();
  auto& se = vm::Sections();
  auto& p = vm::Person();
  vm::store::Transaction tx;
  check(tx.begin({&th, &se, &p}), "begin");
  for (uint32_t n = 1; n <= kThreads; ++n) {
    th.clear();
    th.rec().THREADNUMBER = n;
    th.rec().SECSYSID = sectionOf[n];
    std::string h = headingOf(n);
    vm::setField(th.rec().ALPHA, h.substr(0, 10));
    vm::setField(th.rec().BETA, h.substr(10));
    th.rec().MSGCOUNT = sizes[n - 1];
    check(th.append(), "thread append");
  }
  for (uint32_t s = 1; s <= kSections; ++s) {
    se.clear();
    se.rec().SECSYSID = s;
    se.rec().SECTIONNUMBER = static_cast<uint8_t>(s);
    vm::setField(se.rec().DESCRIPTION, "Section " + std::to_string(s));
    se.rec().MSGCOUNT = sectionCount[s];
    check(se.append(), "section append");
  }
  for (uint32_t id = 1; id <= kPersons; ++id) {
    p.clear();
    p.rec().PERSONID = id;
    std::string name = personName(id);
    vm::setField(p.rec().PERSONSTRING, name);
    vm::setField(p.rec().LASTNAME, name);
    vm::setField(p.rec().ADDRESS, name + "@example.org");
    p.rec().FROMCOUNT = sent[id];
    p.rec().TOCOUNT = received[id];
    check(p.append(), "person append");
  }
  check(tx.commit(), "commit");
  check(th.buildKeys(), "thread keys");
  check(se.buildKeys(), "section keys");
  check(p.buildKeys(), "person keys");
}

void ensureDatabase() {
  static bool ready = false;
  if (ready) return;
  uint32_t messages = messageCount();
  fs::path root = benchDir() / ("msgs-" + std::to_string(messages));
  vm::bench::ensureGenerated(
      root, messages,
      [&] {
        setUpProgramDir(root);
        vm::OP_CLOSE(vm::OpenShared, kFiles);
      },
      [&] {
        generate(messages);
        return std::to_string(messages) + " messages";
      });
  if (static_cast<uint32_t>(vm::MsgNmbr().records()) != messages) die("wrong message count");
  ready = true;
}

// ---- bare SQL on the same files ----

class BareSql : public vm::bench::SqlConnection {
 public:
  BareSql() : SqlConnection(vm::MsgNmbr().name(), SQLITE_OPEN_READONLY) {
    exec("ATTACH DATABASE '" + vm::Person().name() + "' AS per");
    exec("ATTACH DATABASE '" + vm::Threads().name() + "' AS thr");
    exec("ATTACH DATABASE '" + vm::Sections().name() + "' AS sec");
    person_ =
        prepare("SELECT f_LASTNAME, f_FIRSTNAME, f_ADDRESS FROM per.rec WHERE f_PERSONID = ?1");
    thread_ = prepare("SELECT f_ALPHA, f_BETA, f_DUMMY FROM thr.rec WHERE f_THREADNUMBER = ?1");
    section_ = prepare("SELECT f_DESCRIPTION, f_DUMMY FROM sec.rec WHERE f_SECSYSID = ?1");
  }
  ~BareSql() {
    for (auto* st : {person_, thread_, section_}) sqlite3_finalize(st);
  }
  static void drain(sqlite3_stmt* st, int64_t value) {
    sqlite3_bind_int64(st, 1, value);
    while (sqlite3_step(st) == SQLITE_ROW) {
    }
    sqlite3_reset(st);
  }
  // Steps a page query (columns: number, thread, section, from, to) and
  // reads what each row shows; the rows it gave.
  int page(sqlite3_stmt* st) {
    int n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++n;
      drain(thread_, sqlite3_column_int64(st, 1));
      drain(section_, sqlite3_column_int64(st, 2));
      drain(person_, sqlite3_column_int64(st, 3));
      drain(person_, sqlite3_column_int64(st, 4));
    }
    sqlite3_reset(st);
    return n;
  }

 private:
  sqlite3_stmt* person_ = nullptr;
  sqlite3_stmt* thread_ = nullptr;
  sqlite3_stmt* section_ = nullptr;
};

const char* kCols = "f_MSGNUMBER, f_THREADNUMBER, f_SECSYSID, f_FROMID, f_TOID";

// ---- the samples ----

std::vector<uint32_t> randomMessages(int n, unsigned seed) {
  return vm::bench::randomNumbers(n, seed, kFirstNumber, kFirstNumber + messageCount() - 1);
}

std::unique_ptr<vm::ForumBrowse> openBrowse() {
  auto b = std::make_unique<vm::ForumBrowse>();
  b->list().setProp(vm::PropVisibleRows, kRows);
  b->open();
  return b;
}

// The request that shows a view at a message, restricted as the tab would
// restrict it to the message's thread, section or sender.
vm::MsgViewRequest requestAt(int view, uint32_t number) {
  auto& m = vm::MsgNmbr();
  m.clear();
  m.rec().MSGNUMBER = number;
  if (m.get(vm::MSG::IdKey) != 0) die("message missing");
  vm::MsgViewRequest r;
  r.view = static_cast<uint8_t>(view);
  r.msgNumber = number;
  if (view == vm::ThreadView) {
    r.threadNumber = m.rec().THREADNUMBER;
    std::memcpy(r.threadAlpha, m.rec().THREADALPHA, sizeof r.threadAlpha);
  } else if (view == vm::SectionView) {
    r.sectionId = m.rec().SECSYSID;
  } else if (view == vm::MsgSenderView) {
    r.fromId = m.rec().FROMID;
    std::memcpy(r.fromAlpha, m.rec().FROMALPHA, sizeof r.fromAlpha);
  }
  return r;
}

// The page the bare query reads at a message of a view: the message's own
// restriction value, the rows from the message on in the view's order.
struct SqlView {
  std::string order, where;  // where: the restriction and the place
};
SqlView sqlView(int view) {
  switch (view) {
    case vm::ThreadView:
      return {"f_THREADALPHA, f_THREADNUMBER, f_MSGNUMBER",
              "f_THREADALPHA = ?5 AND f_THREADNUMBER = ?2 AND f_MSGNUMBER >= ?1"};
    case vm::SectionView:
      return {"f_SECSYSID, f_THREADALPHA, f_THREADNUMBER, f_MSGNUMBER",
              "f_SECSYSID = ?3 AND (f_THREADALPHA, f_THREADNUMBER, f_MSGNUMBER) >= (?5, ?2, ?1)"};
    case vm::MsgSenderView:
      return {"f_FROMALPHA, f_FROMID, f_MSGNUMBER DESC",
              "f_FROMALPHA = ?7 AND f_FROMID = ?4 AND f_MSGNUMBER <= ?1"};
    case vm::MsgDateView:
      return {"f_DATE DESC, f_MSGNUMBER DESC",
              "(f_DATE < ?6 OR (f_DATE = ?6 AND f_MSGNUMBER <= ?1))"};
    default:
      return {"f_MSGNUMBER DESC", "f_MSGNUMBER <= ?1"};
  }
}

// Views 1, 2, 3, 4 and 6 opened at their first and last rows and at 100
// random messages (the restricted views restricted to that message's
// thread, section or sender).
void BM_OpenView(benchmark::State& state) {
  ensureDatabase();
  int view = static_cast<int>(state.range(0));
  BareSql sql;
  SqlView v = sqlView(view);
  auto* at = sql.prepare(std::string("SELECT ") + kCols + " FROM rec WHERE " + v.where +
                         " ORDER BY " + v.order + " LIMIT 25");
  auto* self = sql.prepare(
      "SELECT f_THREADNUMBER, f_SECSYSID, f_FROMID, f_THREADALPHA, f_DATE, f_FROMALPHA FROM rec "
      "WHERE f_MSGNUMBER = ?1");
  std::vector<double> browse, bare;
  auto numbers = randomMessages(kSamples, 100u + static_cast<unsigned>(view));
  for (auto _ : state) {
    auto b = openBrowse();
    b->showRequest(requestAt(view, numbers[0]), numbers[0], false);
    browse.push_back(ms([&] { b->firstRow(); }));
    browse.push_back(ms([&] { b->lastRow(); }));
    for (uint32_t n : numbers) {
      auto r = requestAt(view, n);
      browse.push_back(ms([&] { b->showRequest(r, n, false); }));
      if (!b->selectedRow() || b->selectedRow()->msgNumber != n)
        state.SkipWithError("the browse is not at the message asked for");
    }
    b->close();
  }
  for (uint32_t n : numbers) {
    bare.push_back(ms([&] {
      sqlite3_bind_int64(self, 1, n);
      if (sqlite3_step(self) != SQLITE_ROW) die("bare message missing");
      sqlite3_bind_int64(at, 1, n);
      sqlite3_bind_int64(at, 2, sqlite3_column_int64(self, 0));
      sqlite3_bind_int64(at, 3, sqlite3_column_int64(self, 1));
      sqlite3_bind_int64(at, 4, sqlite3_column_int64(self, 2));
      sqlite3_bind_text(at, 5, reinterpret_cast<const char*>(sqlite3_column_text(self, 3)), -1,
                        SQLITE_TRANSIENT);
      sqlite3_bind_int64(at, 6, sqlite3_column_int64(self, 4));
      sqlite3_bind_text(at, 7, reinterpret_cast<const char*>(sqlite3_column_text(self, 5)), -1,
                        SQLITE_TRANSIENT);
      sqlite3_reset(self);
      sql.page(at);
    }));
  }
  sqlite3_finalize(at);
  sqlite3_finalize(self);
  vm::bench::reportPercentiles(state, browse, bare);
}

// Page down and up in the number view from the middle.
void BM_Paging(benchmark::State& state) {
  ensureDatabase();
  BareSql sql;
  auto* page = sql.prepare(std::string("SELECT ") + kCols +
                           " FROM rec WHERE f_MSGNUMBER < ?1 ORDER BY f_MSGNUMBER DESC LIMIT 25");
  std::vector<double> browse, bare;
  uint32_t middle = kFirstNumber + messageCount() / 2;
  for (auto _ : state) {
    auto b = openBrowse();
    b->showRequest(requestAt(vm::MsgNoView, middle), middle, false);
    for (int i = 0; i < kSamples; ++i) {
      b->list().post(i % 4 == 3 ? vm::PageUp : vm::PageDown);
      browse.push_back(ms([&] { b->fill(); }));
    }
    b->close();
  }
  int64_t below = middle;
  for (int i = 0; i < kSamples; ++i) {
    bare.push_back(ms([&] {
      sqlite3_bind_int64(page, 1, below);
      below -= sql.page(page);
    }));
  }
  sqlite3_finalize(page);
  vm::bench::reportPercentiles(state, browse, bare);
}

// The date locator: the newest message of a random day.
void BM_DateLocate(benchmark::State& state) {
  ensureDatabase();
  BareSql sql;
  auto* seek = sql.prepare(std::string("SELECT ") + kCols +
                           " FROM rec WHERE f_DATE <= ?1 ORDER BY f_DATE DESC, f_MSGNUMBER DESC "
                           "LIMIT 25");
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> day(73000, 80300);
  std::vector<int32_t> days;
  for (int i = 0; i < kSamples; ++i) days.push_back(day(rng));
  std::vector<double> browse, bare;
  for (auto _ : state) {
    auto b = openBrowse();
    b->changeView(vm::MsgDateView);
    for (int32_t d : days) browse.push_back(ms([&] { b->locateDate(d); }));
    b->close();
  }
  for (int32_t d : days) {
    bare.push_back(ms([&] {
      sqlite3_bind_int64(seek, 1, d);
      sql.page(seek);
    }));
  }
  sqlite3_finalize(seek);
  vm::bench::reportPercentiles(state, browse, bare);
}

// Next thread in heading order (the thread view's Ctrl+Down) from 100
// random threads, beside the next thread row in bare SQL.
void BM_ThreadStep(benchmark::State& state) {
  ensureDatabase();
  BareSql sql;
  auto* next = sql.prepare(
      "SELECT f_THREADNUMBER FROM thr.rec WHERE (f_ALPHA, f_THREADNUMBER) > (?1, ?2) ORDER BY "
      "f_ALPHA, f_THREADNUMBER LIMIT 1");
  std::mt19937 rng(9);
  std::vector<uint32_t> threads;
  for (int i = 0; i < kSamples; ++i) threads.push_back(1 + rng() % kThreads);
  std::vector<double> browse, bare;
  for (auto _ : state) {
    auto b = openBrowse();
    for (uint32_t t : threads) {
      browse.push_back(ms([&] {
        uint32_t n = t;
        std::string heading;
        int32_t count = 0;
        benchmark::DoNotOptimize(vm::StepThread(2002, n, heading, count));
      }));
    }
    b->close();
  }
  for (uint32_t t : threads) {
    std::string alpha = headingOf(t).substr(0, 10);
    alpha.resize(10, ' ');
    bare.push_back(ms([&] {
      sqlite3_bind_text(next, 1, alpha.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(next, 2, t);
      while (sqlite3_step(next) == SQLITE_ROW) {
      }
      sqlite3_reset(next);
    }));
  }
  sqlite3_finalize(next);
  vm::bench::reportPercentiles(state, browse, bare);
}

}  // namespace

BENCHMARK(BM_OpenView)
    ->Arg(vm::MsgNoView)
    ->Arg(vm::ThreadView)
    ->Arg(vm::SectionView)
    ->Arg(vm::MsgSenderView)
    ->Arg(vm::MsgDateView)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paging)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DateLocate)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreadStep)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return vm::bench::runBenchmarks(argc, argv);
}

// The standard find's walk over an encrypted mail database whose mails
// carry 4 KB texts, beside bare SQL reading the same rows in the same run.
// Run by hand (a Release build gives the representative figures):
//   build-rel/bench/bench_find --benchmark_counters_tabular=true
//
// The database is generated once through the record layer and kept in
// VELLUMAR_BENCH_DIR (default: <tmp>/vellumar-bench-find); a later run with
// the same size reuses it. VELLUMAR_BENCH_MAILS sets the number of mails
// (default 20,000).
//
// BM_FindTick: the find's work per timer tick (N + 1 records, N from the
// speed level), in milliseconds: p50, p95 and max over a whole walk; sql_*
// the same rows (the mail and its text) read in bare SQL.
// BM_FindWalk: the whole walk of the date view for a text that is nowhere,
// every mail's subject and text compared: records per second, beside the
// rows per second of bare SQL reading the mails in date order and each text.
#include <benchmark/benchmark.h>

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

#include "app/browse/find_logic.h"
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
#include "platform/store/transaction.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kOwner = "bench-find-owner";
constexpr std::size_t kTextSize = 4096;
constexpr const char* kAbsent = "QUAGMIRE";  // in no subject and no text

using vm::bench::check;
using vm::bench::die;
using vm::bench::percentile;

uint32_t mailCount() { return vm::bench::envCount("VELLUMAR_BENCH_MAILS", 20000); }

fs::path benchDir() { return vm::bench::benchDir("find"); }

// A text of words drawn from a small vocabulary, in CR LF lines.
std::string makeText(std::mt19937& rng) {
  static const char* words[] = {"kernel", "patch",  "mips",   "build",  "driver", "memory",
                                "Linux",  "thanks", "review", "commit", "branch", "signed",
                                "off",    "the",    "a",      "for",    "with",   "tree"};
  std::uniform_int_distribution<std::size_t> any(0, std::size(words) - 1);
  std::string t;
  t.reserve(kTextSize + 16);
  int column = 0;
  while (t.size() < kTextSize) {
    const char* w = words[any(rng)];
    t += w;
    column += static_cast<int>(std::strlen(w)) + 1;
    if (column > 70) {
      t += "\r\n";
      column = 0;
    } else {
      t += ' ';
    }
  }
  t.resize(kTextSize);
  return t;
}

void generate(uint32_t mails) {
  std::mt19937 rng(14);
  auto& m = vm::Mail();
  auto& t = vm::MsgText();
  vm::store::Transaction tx;
  tx.begin({&m});
  vm::store::Transaction ttx;
  ttx.begin({&t});
  for (uint32_t id = 1; id <= mails; ++id) {
    int32_t date = static_cast<int32_t>(73000 + static_cast<uint64_t>(id) * 7300 / mails);
    m.clear();
    m.rec().MAILID = id;
    m.rec().DATE = date;
    m.rec().TIME = static_cast<int32_t>(rng() % 8640000) + 1;
    vm::setField(m.rec().SUBJECT, "Re: patch for the driver " + std::to_string(id));
    m.rec().FROMID = 2 + id % 50;
    vm::setField(m.rec().FROMALPHA, "Person");
    m.rec().TOID = 1;
    vm::setField(m.rec().TOALPHA, "Owner");
    m.rec().PAIRID = 2 + id % 50;
    vm::setField(m.rec().PAIRALPHA, "Person");
    check(m.append(), "mail append");
    t.clear();
    t.rec().MSGNUMBER = id;
    t.rec().DATE = date;
    t.memo(vm::TXT::MSGTEXT) = makeText(rng);
    check(t.append(), "text append");
  }
  check(tx.commit(), "mail commit");
  check(ttx.commit(), "text commit");
  check(m.buildKeys(), "mail keys");
  check(t.buildKeys(), "text keys");
}

const std::vector<int> kFiles = {13, 4, 32, 9};

void ensureDatabase() {
  static bool ready = false;
  if (ready) return;
  uint32_t mails = mailCount();
  fs::path root = benchDir() / ("mails-" + std::to_string(mails));
  vm::bench::ensureGenerated(
      root, mails,
      [&] {
        vm::bench::setUpProgramDir(root, 7, 2, "Bench Mail");
        int32_t v = 0;
        std::string none;
        if (!vm::Konfig(1, 0, v, none) || !vm::Konfig(6, 0, v, none)) die("settings");
        vm::SpeedVal(2, 0, 0);
        vm::OP_CLOSE(vm::OpenShared, kFiles);
      },
      [&] {
        generate(mails);
        return std::to_string(mails) + " mails";
      });
  if (static_cast<uint32_t>(vm::Mail().records()) != mails) die("wrong mail count");
  ready = true;
}

// ---- bare SQL on the same files ----

// The mails in date order and a text by its id, as the find reads them.
class BareSql : vm::bench::SqlConnection {
 public:
  BareSql() : SqlConnection(vm::Mail().name(), SQLITE_OPEN_READONLY) {
    key(vm::bench::keyFor(vm::Mail().name(), kOwner));
    exec("ATTACH DATABASE '" + vm::MsgText().name() + "' AS txt KEY ''");
    mails_ = prepare(
        "SELECT f_MAILID, f_DATE, f_SUBJECT FROM main.rec "
        "ORDER BY f_DATE DESC, f_TIME DESC, f_MAILID DESC");
    text_ = prepare("SELECT m_MSGTEXT FROM txt.rec WHERE f_MSGNUMBER = ?1");
  }
  ~BareSql() {
    sqlite3_finalize(mails_);
    sqlite3_finalize(text_);
  }
  // The next mail in date order and its text; false at the end.
  bool step(std::size_t& bytes) {
    if (sqlite3_step(mails_) != SQLITE_ROW) {
      sqlite3_reset(mails_);
      return false;
    }
    sqlite3_bind_int64(text_, 1, sqlite3_column_int64(mails_, 0));
    if (sqlite3_step(text_) == SQLITE_ROW) bytes += sqlite3_column_bytes(text_, 0);
    sqlite3_reset(text_);
    return true;
  }

 private:
  sqlite3_stmt* mails_ = nullptr;
  sqlite3_stmt* text_ = nullptr;
};

// ---- timing ----

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A find over the date view of the whole file.
std::unique_ptr<vm::StandardFind> openFind() {
  vm::MailViewRequest view;
  view.view = 1;
  view.count = mailCount();
  vm::MailViewHandOver(vm::StoreView, view);
  auto find = std::make_unique<vm::StandardFind>(vm::makeMailFindSource(), vm::FindHooks{});
  find->open();
  find->fields().text = kAbsent;
  return find;
}

// The speed level of the find (display setting 29) and its per-tick count.
void setSpeedLevel(int32_t level) {
  std::string none;
  if (!vm::Konfig(7, 29, level, none)) die("speed level");
  vm::SpeedVal(2, 0, 0);
}

void BM_FindTick(benchmark::State& state) {
  ensureDatabase();
  setSpeedLevel(static_cast<int32_t>(state.range(0)));
  std::vector<double> ticks, bare;
  int perTick = 0;
  for (auto _ : state) {
    auto find = openFind();
    perTick = find->perTick();
    if (!find->next()) die("next");
    while (find->running()) {
      auto start = Clock::now();
      find->tick();
      ticks.push_back(msSince(start));
    }
    if (find->recordsRead() != mailCount() + 1) state.SkipWithError("the walk missed mails");
    find->close();
  }
  BareSql sql;
  for (bool more = true; more;) {
    std::size_t bytes = 0;
    auto start = Clock::now();
    for (int i = 0; i <= perTick && (more = sql.step(bytes)); ++i) {
    }
    bare.push_back(msSince(start));
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["per_tick"] = perTick + 1;
  state.counters["p50"] = percentile(ticks, 0.5);
  state.counters["p95"] = percentile(ticks, 0.95);
  state.counters["max"] = percentile(ticks, 1.0);
  state.counters["sql_p50"] = percentile(bare, 0.5);
  state.counters["sql_p95"] = percentile(bare, 0.95);
  setSpeedLevel(4);
}

void BM_FindWalk(benchmark::State& state) {
  ensureDatabase();
  double walkSeconds = 0, sqlSeconds = 0;
  uint64_t records = 0, rows = 0;
  for (auto _ : state) {
    auto find = openFind();
    auto start = Clock::now();
    if (!find->next()) die("next");
    while (find->running()) find->tick();
    walkSeconds += msSince(start) / 1000;
    records += find->recordsRead() - 1;  // the last read found the end
    find->close();

    BareSql sql;
    std::size_t bytes = 0;
    start = Clock::now();
    while (sql.step(bytes)) ++rows;
    sqlSeconds += msSince(start) / 1000;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["records"] = static_cast<double>(records);
  state.counters["records_per_s"] = static_cast<double>(records) / walkSeconds;
  state.counters["sql_rows_per_s"] = static_cast<double>(rows) / sqlSeconds;
}

}  // namespace

// Speed levels 4 (the default: 10, so 11 records a tick) and 7 (40).
BENCHMARK(BM_FindTick)->Arg(4)->Arg(7)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindWalk)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  vm::bench::useOwnerPassword(kOwner);
  return vm::bench::runBenchmarks(argc, argv);
}

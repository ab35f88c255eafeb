// The list engine over a MsgNmbr file of 1,000,000 records: opening a page
// at the first, the last and a middle record along the id key, and paging.
// Run by hand: build/bench/bench_list. The file is built once in the
// temporary directory and kept for later runs.
//
// The engine lives in the Qt platform layer, which this program does not
// link; its plain C++ part is compiled in here.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "lib/files/records.h"
#include "platform/qt/list_engine.h"
#include "platform/store/transaction.h"

namespace {

constexpr uint32_t Records = 1000000;
constexpr int Rows = 25;

// The bench file, built on first use.
vm::store::TypedFile<vm::MsgNmbrRecord>& benchFile() {
  static bool ready = false;
  auto& f = vm::MsgNmbr();
  if (ready) return f;
  auto dir = std::filesystem::temp_directory_path() / "vellumar-bench-list";
  std::filesystem::create_directories(dir);
  auto path = dir / "IDX003.TPS";
  f.setName(path.string());
  bool fresh = !std::filesystem::exists(path);
  if (fresh && f.create() != 0) std::abort();
  if (f.open() != 0) std::abort();
  if (fresh || f.records() != Records) {
    f.empty();
    vm::store::Transaction t;
    t.begin({&f});
    for (uint32_t id = 1; id <= Records; ++id) {
      f.clear();
      f.rec().MSGNUMBER = id;
      f.rec().THREADNUMBER = id / 10;
      f.rec().DATE = static_cast<int32_t>(70000 + id / 500);
      f.append();
    }
    t.commit();
    f.buildKeys();
  }
  ready = true;
  return f;
}

// The window's fill loop: every record becomes a row with its number.
void fill(vm::ListEngine& e, vm::store::RecordFile& f) {
  auto& rec = *reinterpret_cast<vm::MsgNmbrRecord*>(f.buffer());
  for (;;) {
    e.step(f, vm::MSG::IdKey);
    int s = e.prop(vm::PropState);
    if (s == vm::ListRecord)
      e.row().cells = {std::to_string(rec.MSGNUMBER)};
    else if (s != vm::ListStepAgain)
      return;
  }
}

vm::ListEngine freshEngine() {
  vm::ListEngine e;
  if (!e.init(1, false)) std::abort();
  e.setProp(vm::PropVisibleRows, Rows);
  return e;
}

void BM_OpenAtFirst(benchmark::State& state) {
  auto& f = benchFile();
  for (auto _ : state) {
    auto e = freshEngine();
    fill(e, f);
    benchmark::DoNotOptimize(e.page().size());
  }
  auto e = freshEngine();
  fill(e, f);
  if (f.records() != Records || e.page().front().cells[0] != std::to_string(Records))
    state.SkipWithError("wrong first page");
}

void BM_OpenAtLast(benchmark::State& state) {
  auto& f = benchFile();
  for (auto _ : state) {
    auto e = freshEngine();
    e.post(vm::ScrollBottom);
    fill(e, f);
    benchmark::DoNotOptimize(e.page().size());
  }
  // The id key runs downward: the last page ends with record 1.
  auto e = freshEngine();
  e.post(vm::ScrollBottom);
  fill(e, f);
  if (e.page().size() != Rows || e.page().back().cells[0] != "1")
    state.SkipWithError("wrong last page");
}

void BM_OpenAtMiddle(benchmark::State& state) {
  auto& f = benchFile();
  for (auto _ : state) {
    auto e = freshEngine();
    f.clear();
    f.rec().MSGNUMBER = Records / 2;
    e.setProp(vm::PropLocate, 1);
    fill(e, f);
    benchmark::DoNotOptimize(e.page().size());
  }
}

void BM_PageDown(benchmark::State& state) {
  auto& f = benchFile();
  auto e = freshEngine();
  f.clear();
  f.rec().MSGNUMBER = Records / 2;
  e.setProp(vm::PropLocate, 1);
  fill(e, f);
  for (auto _ : state) {
    e.post(vm::PageDown);
    fill(e, f);
  }
}

void BM_PageUp(benchmark::State& state) {
  auto& f = benchFile();
  auto e = freshEngine();
  f.clear();
  f.rec().MSGNUMBER = Records / 2;
  e.setProp(vm::PropLocate, 1);
  fill(e, f);
  for (auto _ : state) {
    e.post(vm::PageUp);
    fill(e, f);
  }
}

void BM_RowDown(benchmark::State& state) {
  auto& f = benchFile();
  auto e = freshEngine();
  fill(e, f);
  for (int i = 0; i < Rows; ++i) e.post(vm::ScrollDown);
  fill(e, f);
  for (auto _ : state) {
    e.post(vm::ScrollDown);
    fill(e, f);
  }
}

}  // namespace

BENCHMARK(BM_OpenAtFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAtLast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAtMiddle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageDown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowDown)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

// End-to-end speed of the import run: a Netscape Mail folder converted into
// the staging files and stored into a mail database, in a fresh program
// directory per iteration. Reports messages/s of the whole run (conversion
// and storing together) and of the storing phase alone.
//
// The folder is prepared by bench/bench_import.sh from the corpus
// /work/shared/corpus/linux-mips-30k.mbox.xz ("From - " separators, CR LF
// lines); the script also times notmuch, mu and mairix on the same
// messages. Besides messages/s it reports the seconds of each phase:
// converting, storing (with its commits), carbon copies, and the counts.
// The settings are loaded as the program loads them at its start, so the
// batch sizes per timer tick are the default ones. Run by hand:
//   VELLUMAR_BENCH_FOLDER=<dir holding Inbox> build/.../bench/bench_import
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>

#include "bench_mailbox_dir.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/settings.h"
#include "lib/import/import_run.h"
#include "lib/import/import_worker.h"
#include "lib/import/own_address.h"
#include "lib/import/reader_factory.h"
#include "platform/core/halt.h"
#include "platform/core/text.h"

namespace fs = std::filesystem;

namespace {

fs::path folder() {
  const char* f = std::getenv("VELLUMAR_BENCH_FOLDER");
  return f ? fs::path(f) : fs::path();
}

// The run's phases, timed step by step: converting (reading and staging),
// storing the messages (with their commits), carbon copies, and the counts
// of persons, threads and sections with the steps after them.
constexpr int kPhases = 4;
const char* const kPhaseNames[kPhases] = {"s convert", "s store", "s copies", "s counts"};

int phaseOf(int state) {
  switch (state) {
    case vm::ImportWorker::ConvStart:
    case vm::ImportWorker::NextDir:
    case vm::ImportWorker::NextFile:
    case vm::ImportWorker::ReaderStep:
      return 0;
    case vm::ImportWorker::NextTarget:
    case vm::ImportWorker::Store:
      return 1;
    case vm::ImportWorker::CarbonCopies:
      return 2;
    default:
      return 3;
  }
}

// One whole import run of the folder's Inbox.
void BM_ImportNetscapeFolder(benchmark::State& state) {
  if (folder().empty() || !fs::exists(folder() / "Inbox")) {
    state.SkipWithError("VELLUMAR_BENCH_FOLDER with an Inbox is not set (see bench_import.sh)");
    return;
  }
  vm::setHaltHandler([](const std::string& m) { std::cerr << "halt: " << m << "\n"; });
  double imported = 0, storingSeconds = 0;
  double phaseSeconds[kPhases] = {};
  for (auto _ : state) {
    state.PauseTiming();
    fs::path root = vm::bench::freshMailboxProgramDir("vellumar-bench-run-");
    vm::resetImportRunContext();
    vm::ImportRun.ImpTypeName = "Netscape Mail";
    vm::ImportRun.ImpMethod = 2;
    vm::ImportRun.ImpPath = folder().string();
    vm::ImportRun.ImpFileList = "Inbox";
    vm::ImportRun.ImpMailWanted = 1;
    vm::ImportRun.ImpTargetKind = 2;
    vm::ImportRun.ImpFilter = 1;
    uint8_t r = 0;
    std::string a, b;
    vm::OwnAddress(vm::OwnLoad, 240000, r, a, b);
    state.ResumeTiming();
    vm::ImportWorker w(vm::standardReaders());
    w.start();
    w.opened();
    auto storingStart = std::chrono::steady_clock::now();
    bool storing = false;
    auto stepStart = std::chrono::steady_clock::now();
    int stepState = w.state();
    while (true) {
      bool more = w.step();
      auto now = std::chrono::steady_clock::now();
      phaseSeconds[phaseOf(stepState)] += std::chrono::duration<double>(now - stepStart).count();
      stepStart = now;
      stepState = w.state();
      if (!more) break;
      if (!storing && w.state() == vm::ImportWorker::NextTarget) {
        storing = true;
        storingStart = now;
      }
    }
    storingSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - storingStart).count();
    w.closeDown();
    imported += w.figures().imported;
    state.PauseTiming();
    vm::closeAllFiles();
    fs::remove_all(root);
    state.ResumeTiming();
  }
  state.counters["imported"] = imported / static_cast<double>(state.iterations());
  state.counters["messages/s"] = benchmark::Counter(imported, benchmark::Counter::kIsRate);
  state.counters["storing msg/s"] = storingSeconds > 0 ? imported / storingSeconds : 0;
  for (int p = 0; p < kPhases; ++p)
    state.counters[kPhaseNames[p]] = phaseSeconds[p] / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ImportNetscapeFolder)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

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
// BM_ImportIntoFilledDatabase times the Inbox's second half taken into a
// database that holds its first half (the halves are cut once, into
// <folder>/halves).
// The settings are loaded as the program loads them at its start, so the
// batch sizes per timer tick are the default ones. Run by hand:
//   VELLUMAR_BENCH_FOLDER=<dir holding Inbox> build/.../bench/bench_import
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>

#include "bench_mailbox_dir.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/settings.h"
#include "lib/import/import_worker.h"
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

struct RunFigures {
  double imported = 0, storingSeconds = 0;
  double phaseSeconds[kPhases] = {};
};

// One import run as prepared, its phases added to the figures.
void runImport(RunFigures& f) {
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
    f.phaseSeconds[phaseOf(stepState)] += std::chrono::duration<double>(now - stepStart).count();
    stepStart = now;
    stepState = w.state();
    if (!more) break;
    if (!storing && w.state() == vm::ImportWorker::NextTarget) {
      storing = true;
      storingStart = now;
    }
  }
  f.storingSeconds +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - storingStart).count();
  w.closeDown();
  f.imported += w.figures().imported;
}

void report(benchmark::State& state, const RunFigures& f) {
  const auto n = static_cast<double>(state.iterations());
  state.counters["imported"] = f.imported / n;
  state.counters["messages/s"] = benchmark::Counter(f.imported, benchmark::Counter::kIsRate);
  state.counters["storing msg/s"] = f.storingSeconds > 0 ? f.imported / f.storingSeconds : 0;
  for (int p = 0; p < kPhases; ++p) state.counters[kPhaseNames[p]] = f.phaseSeconds[p] / n;
}

// One iteration in a fresh program directory: `before` untimed, then the
// timed import of a folder's file.
template <class Before>
void timedImport(benchmark::State& state, RunFigures& figures, const fs::path& dir,
                 const std::string& file, Before before) {
  state.PauseTiming();
  fs::path root = vm::bench::freshMailboxProgramDir("vellumar-bench-run-");
  before();
  vm::bench::prepareNetscapeImport(dir, file);
  state.ResumeTiming();
  runImport(figures);
  state.PauseTiming();
  vm::closeAllFiles();
  fs::remove_all(root);
  state.ResumeTiming();
}

bool haveFolder(benchmark::State& state) {
  if (!folder().empty() && fs::exists(folder() / "Inbox")) return true;
  state.SkipWithError("VELLUMAR_BENCH_FOLDER with an Inbox is not set (see bench_import.sh)");
  return false;
}

// One whole import run of the folder's Inbox.
void BM_ImportNetscapeFolder(benchmark::State& state) {
  if (!haveFolder(state)) return;
  vm::setHaltHandler([](const std::string& m) { std::cerr << "halt: " << m << "\n"; });
  RunFigures figures;
  for (auto _ : state) timedImport(state, figures, folder(), "Inbox", [] {});
  report(state, figures);
}
BENCHMARK(BM_ImportNetscapeFolder)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The Inbox cut in two at the message nearest its middle ("From - " at a
// line's start), as files First and Second of a folder of their own.
fs::path halvesOfInbox() {
  const fs::path dir = folder() / "halves";
  if (fs::exists(dir / "Second")) return dir;
  std::ifstream in(folder() / "Inbox", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), {});
  std::size_t cut = all.find("\nFrom - ", all.size() / 2);
  cut = cut == std::string::npos ? all.size() : cut + 1;
  fs::create_directories(dir);
  std::ofstream(dir / "First", std::ios::binary)
      .write(all.data(), static_cast<std::streamsize>(cut));
  std::ofstream(dir / "Second", std::ios::binary)
      .write(all.data() + cut, static_cast<std::streamsize>(all.size() - cut));
  return dir;
}

// The second half of the Inbox taken into a database that holds the first
// (imported untimed): the mail file's keys already hold tens of thousands
// of headers when the run's new ones go in.
void BM_ImportIntoFilledDatabase(benchmark::State& state) {
  if (!haveFolder(state)) return;
  vm::setHaltHandler([](const std::string& m) { std::cerr << "halt: " << m << "\n"; });
  const fs::path halves = halvesOfInbox();
  RunFigures figures, untimed;
  for (auto _ : state)
    timedImport(state, figures, halves, "Second", [&] {
      vm::bench::prepareNetscapeImport(halves, "First");
      runImport(untimed);
      vm::closeAllFiles();
    });
  report(state, figures);
  state.counters["held before"] = untimed.imported / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ImportIntoFilledDatabase)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

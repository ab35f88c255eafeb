// Taking a mail folder in, end to end: the import run (a Netscape Mail folder
// converted into the staging files and stored into a mail database), then
// the full word indexing of that database. Reports messages/s of the import,
// of the indexing and of both together. Run by hand through
// bench/bench_take_in.sh, which prepares the folder and times the peers:
//   VELLUMAR_BENCH_FOLDER=<dir holding Inbox> build/.../bench/bench_take_in
// With VELLUMAR_BENCH_SECOND=<a second file in that folder> the second file
// is then taken in as well, into the same database (an import and the
// partial word indexing after it), and timed on its own ("second s"); the
// first take-in's time is "take-in s".
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "bench_mailbox_dir.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/import/import_worker.h"
#include "lib/import/reader_factory.h"
#include "lib/wordindex/index_run.h"
#include "platform/core/halt.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace fs = std::filesystem;

namespace {

fs::path folder() {
  const char* f = std::getenv("VELLUMAR_BENCH_FOLDER");
  return f ? fs::path(f) : fs::path();
}

uintmax_t bytesUnder(const fs::path& dir, const std::string& prefix) {
  uintmax_t n = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    for (auto& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (it->is_regular_file() && name.rfind(prefix, 0) == 0) n += it->file_size();
  }
  return n;
}

// The process's peak resident memory so far, in MB (0 when unknown).
double peakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024;
  return 0;
}

// The CPU seconds the calling thread has used so far.
double threadCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One file of the folder imported into the mailbox database; the number of
// messages stored.
double importFile(const std::string& file) {
  vm::bench::prepareNetscapeImport(folder(), file);
  vm::ImportWorker w(vm::standardReaders());
  w.start();
  w.opened();
  while (w.step()) {
  }
  w.closeDown();
  vm::closeAllFiles();
  return static_cast<double>(w.figures().imported);
}

// The word index of the mailbox database the import filled: a full run, or
// a partial one from the position the last run ended at.
int indexDatabase(int mode, uint32_t& pos) {
  vm::Mem.Dirnamn = "F1";
  vm::Mem.ForumType = 2;
  vm::Mem.ForumNumber = 240000;
  uint32_t count = 0;
  int32_t needs = 0;
  vm::Mem.DoTask = 2;
  const int result = vm::INDEXFILE1(mode, 7, pos, 240000, 2, needs, count);
  vm::Mem.DoTask = 0;
  vm::closeAllFiles();
  return result;
}

void BM_TakeIn(benchmark::State& state) {
  if (folder().empty() || !fs::exists(folder() / "Inbox")) {
    state.SkipWithError("VELLUMAR_BENCH_FOLDER with an Inbox is not set (see bench_take_in.sh)");
    return;
  }
  vm::setHaltHandler([](const std::string& m) { std::cerr << "halt: " << m << "\n"; });
  vm::ScriptedMessages quiet;
  vm::setMessagePresenter(&quiet);
  double imported = 0, importSeconds = 0, indexSeconds = 0, indexResult = 0;
  double secondImported = 0, secondSeconds = 0;
  double indexCpu = 0;  // the indexing thread's own CPU time (its workers' apart)
  const char* second = std::getenv("VELLUMAR_BENCH_SECOND");
  for (auto _ : state) {
    state.PauseTiming();
    fs::path root = vm::bench::freshMailboxProgramDir("vellumar-take-in-");
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    imported += importFile("Inbox");
    const auto imported_at = std::chrono::steady_clock::now();
    state.counters["import peak MB"] = peakMegabytes();
    uint32_t pos = 0;
    const double cpuFrom = threadCpuSeconds();
    indexResult = indexDatabase(vm::IndexRun::Full, pos);
    const auto end = std::chrono::steady_clock::now();
    indexCpu += threadCpuSeconds() - cpuFrom;
    importSeconds += std::chrono::duration<double>(imported_at - start).count();
    indexSeconds += std::chrono::duration<double>(end - imported_at).count();
    if (second && *second) {
      // The messages that came after: imported and indexed on their own.
      secondImported += importFile(second);
      indexDatabase(vm::IndexRun::Partial, pos);
      secondSeconds +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - end).count();
    }
    state.PauseTiming();
    // MsgText (4) beside WordList (28) and MasIdx (29), as stored.
    state.counters["text MB"] = static_cast<double>(bytesUnder(root / "F1", "IDX004.TPS")) / 1e6;
    state.counters["index MB"] = static_cast<double>(bytesUnder(root / "F1", "IDX028.DAT") +
                                                     bytesUnder(root / "F1", "IDX029.TPS")) /
                                 1e6;
    // The word finder's scan file, counted in the index above.
    state.counters["scan file MB"] =
        static_cast<double>(bytesUnder(root / "F1", "IDX028.DAT.VMSCAN")) / 1e6;
    state.counters["take-in peak MB"] = peakMegabytes();
    if (!std::getenv("VELLUMAR_BENCH_KEEP")) fs::remove_all(root);
    state.ResumeTiming();
  }
  state.counters["imported"] = imported / static_cast<double>(state.iterations());
  state.counters["index result"] = indexResult;
  state.counters["import msg/s"] = importSeconds > 0 ? imported / importSeconds : 0;
  state.counters["index msg/s"] = indexSeconds > 0 ? imported / indexSeconds : 0;
  state.counters["index CPU s"] = indexCpu / static_cast<double>(state.iterations());
  state.counters["take-in s"] =
      (importSeconds + indexSeconds) / static_cast<double>(state.iterations());
  if (second && *second) {
    state.counters["second imported"] = secondImported / static_cast<double>(state.iterations());
    state.counters["second s"] = secondSeconds / static_cast<double>(state.iterations());
  }
  state.counters["take-in msg/s"] =
      importSeconds + indexSeconds > 0 ? imported / (importSeconds + indexSeconds) : 0;
}
BENCHMARK(BM_TakeIn)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

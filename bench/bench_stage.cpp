// Staging speed of the Internet mail reader over a real corpus.
//
// The corpus (/work/shared/corpus/linux-mips-30k.mbox.xz, 30,000 messages of
// a public mailing list, an mbox with LF lines) is unpacked into a temporary
// folder and converted here to the Netscape Mail layout: every mbox envelope
// line "From <addr> <date>" becomes "From - <date>", every line ends in
// CR LF. Then the reader reads the whole folder:
//   BM_ReadInetMail   the reader alone (staged messages are counted),
//   BM_StageToNewHR   the reader staging into NewHR through the file layer,
//   BM_GrepCount      `grep -c '^From - '` over the same file, for scale.
// Each reports MB/s and messages/s. Run by hand:
//   build/.../bench/bench_stage [--benchmark_filter=...]
// VELLUMAR_BENCH_DIR sets the work folder (default: the system temp folder).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/readers/byte_source.h"
#include "lib/readers/import_context.h"
#include "lib/readers/inet_mail_reader.h"
#include "lib/readers/reader_services.h"
#include "platform/core/halt.h"

namespace fs = std::filesystem;

namespace {

const char* kCorpus = "/work/shared/corpus/linux-mips-30k.mbox.xz";

fs::path workDir() {
  const char* dir = std::getenv("VELLUMAR_BENCH_DIR");
  return dir ? fs::path(dir) : fs::temp_directory_path() / "vellumar-bench";
}

// mbox (LF) to Netscape Mail: "From - " separators, CR LF lines.
bool convertToNetscape(const fs::path& mbox, const fs::path& out) {
  std::ifstream in(mbox, std::ios::binary);
  std::ofstream o(out, std::ios::binary);
  if (!in || !o) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("From ", 0) == 0) {
      // "From addr Tue Oct 02 00:26:47 2007": keep the date after the address.
      std::size_t blank = line.find(' ', 5);
      line = "From - " + (blank == std::string::npos ? std::string() : line.substr(blank + 1));
    }
    o << line << "\r\n";
  }
  return static_cast<bool>(o);
}

// The converted folder, made once per work folder.
const fs::path& netscapeFolder() {
  static fs::path folder = [] {
    fs::path dir = workDir();
    fs::create_directories(dir);
    fs::path mbox = dir / "linux-mips-30k.mbox";
    fs::path out = dir / "linux-mips-30k.netscape";
    if (!fs::exists(out)) {
      if (!fs::exists(mbox)) {
        std::string cmd = "xz -dc '" + std::string(kCorpus) + "' > '" + mbox.string() + "'";
        if (std::system(cmd.c_str()) != 0) {
          std::cerr << "cannot unpack " << kCorpus << "\n";
          std::exit(1);
        }
      }
      if (!convertToNetscape(mbox, out)) {
        std::cerr << "cannot convert " << mbox << "\n";
        std::exit(1);
      }
    }
    return out;
  }();
  return folder;
}

// The import run's services over one source file; staged messages are
// counted, or appended to NewHR as the run does.
class BenchServices : public vm::ReaderServices {
 public:
  BenchServices(const fs::path& path, bool toNewHR) : toNewHR_(toNewHR) {
    ctx_.ImpTypeName = "Netscape Mail";
    ctx_.ImpOwnName = "Bench Mailbox";
    ctx_.ImpOwnAddress = "me@bench.example";
    file_.open(path.string());
  }
  const vm::ImportRunContext& options() const override { return ctx_; }
  bool stage(const vm::StagedMessage& m) override {
    ++staged;
    return !toNewHR_ || vm::appendToNewHR(m);
  }
  uint32_t takeNumber() override { return counter++; }
  bool ImpForum(int, const std::string&, uint32_t& id, uint8_t&, bool& takes) override {
    id = 1;
    takes = true;
    return true;
  }
  uint8_t OwnAddress(int, uint32_t, std::string& a, std::string& b) override {
    b = ctx_.ImpOwnAddress;
    return vm::MailReceived;
  }
  bool InSaveFile(uint32_t, uint32_t) override { return false; }
  std::string SelectRecipient(const std::string& list) override { return list; }
  void clearLearnedGroup() override {}
  void FindCISAdress(int, std::string&, std::size_t, std::string&, std::size_t,
                     const std::string&) override {}
  void countSkipped() override { ++skipped; }
  vm::ReaderSource source() { return vm::ReaderSource{{}, file_.size(), &file_}; }
  int skipped = 0;
  int64_t staged = 0;
  uint32_t counter = 1;

 private:
  bool toNewHR_;
  vm::ImportRunContext ctx_;
  vm::FileByteSource file_;
};

// Reads the folder to its end with a reader of its own, as the run does;
// returns staged + skipped.
int64_t readFolder(BenchServices& services) {
  vm::InetMailReader reader(vm::InetMailLayout::SeparatorLine);
  if (reader.open(services.source(), services) == vm::StepResult::More)
    while (reader.step(10) == vm::StepResult::More) {
    }
  return static_cast<int64_t>(services.counter - 1) + services.skipped;
}

void report(benchmark::State& state, int64_t bytes, int64_t messages) {
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6 * state.iterations(),
                                              benchmark::Counter::kIsRate);
  state.counters["msgs/s"] = benchmark::Counter(static_cast<double>(messages) * state.iterations(),
                                                benchmark::Counter::kIsRate);
  state.counters["messages"] = static_cast<double>(messages);
}

void BM_ReadInetMail(benchmark::State& state) {
  const fs::path& folder = netscapeFolder();
  int64_t bytes = static_cast<int64_t>(fs::file_size(folder));
  int64_t messages = 0, staged = 0;
  for (auto _ : state) {
    BenchServices services(folder, false);
    messages = readFolder(services);
    staged = services.staged;
    state.counters["skipped"] = services.skipped;
  }
  state.counters["staged"] = static_cast<double>(staged);
  report(state, bytes, messages);
}
BENCHMARK(BM_ReadInetMail)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_StageToNewHR(benchmark::State& state) {
  const fs::path& folder = netscapeFolder();
  int64_t bytes = static_cast<int64_t>(fs::file_size(folder));
  fs::path program = workDir() / "program";
  fs::create_directories(program / "TEMP");
  vm::Mem.TempDir = (program / "TEMP").string();
  vm::Mem.Net = program.string();
  vm::setHaltHandler([](const std::string& m) {
    std::cerr << "halt: " << m << "\n";
    std::exit(1);
  });
  int64_t messages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    vm::closeAllFiles();
    vm::OP_CLOSE(vm::DeleteFromDisk, {10});
    vm::OP_CLOSE(vm::OpenShared, {10});
    state.ResumeTiming();
    BenchServices services(folder, true);  // stages into NewHR
    vm::NewHR().stream();
    messages = readFolder(services);
    vm::NewHR().flush();
    state.counters["records"] = static_cast<double>(vm::NewHR().records());
  }
  vm::closeAllFiles();
  report(state, bytes, messages);
}
BENCHMARK(BM_StageToNewHR)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_GrepCount(benchmark::State& state) {
  const fs::path& folder = netscapeFolder();
  int64_t bytes = static_cast<int64_t>(fs::file_size(folder));
  int64_t messages = 0;
  std::string cmd = "grep -c '^From - ' '" + folder.string() + "'";
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    long n = 0;
    if (p && std::fscanf(p, "%ld", &n) != 1) n = 0;
    if (p) pclose(p);
    messages = n;
  }
  report(state, bytes, messages);
}
BENCHMARK(BM_GrepCount)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

// Staging speed of the Internet mail reader and the other readers over a
// real corpus.
//
// The corpus (/work/shared/corpus/linux-mips-30k.mbox.xz, 30,000 messages of
// a public mailing list, an mbox with LF lines) is unpacked into a temporary
// folder and converted here to the Netscape Mail layout: every mbox envelope
// line "From <addr> <date>" becomes "From - <date>", every line ends in
// CR LF. Then the reader reads the whole folder:
//   BM_ReadInetMail   the reader alone (staged messages are counted),
//   BM_StageToNewHR   the reader staging into NewHR through the file layer,
//   BM_GrepCount      `grep -c '^From - '` over the same file, for scale;
//   BM_StageDump      with VELLUMAR_STAGE_DUMP=<file>, a digest of every
//                     staged message, for comparing two builds (see there).
// Each reports MB/s and messages/s. Run by hand:
//   build/.../bench/bench_stage [--benchmark_filter=...]
// VELLUMAR_BENCH_DIR sets the work folder (default: the system temp folder).
#include <benchmark/benchmark.h>
#include <time.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/readers/byte_source.h"
#include "lib/readers/eudora_reader.h"
#include "lib/readers/import_context.h"
#include "lib/readers/inet_mail_reader.h"
#include "lib/readers/news_file_reader.h"
#include "lib/readers/pegasus_reader.h"
#include "lib/readers/reader_services.h"
#include "lib/readers/va_agent_reader.h"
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

// The import run's services over one source file of the given type, read
// for the bench's own mailbox: the staged and skipped messages are counted.
class CountingServices : public vm::ReaderServices {
 public:
  CountingServices(const fs::path& path, const char* type) : path_(path.string()) {
    ctx_.ImpTypeName = type;
    ctx_.ImpOwnName = "Bench Mailbox";
    ctx_.ImpOwnAddress = "me@bench.example";
    file_.open(path_);
  }
  const vm::ImportRunContext& options() const override { return ctx_; }
  bool stage(const vm::StagedMessage&) override {
    ++staged;
    return true;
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
  int64_t skipped = 0;
  int64_t staged = 0;
  uint32_t counter = 1;

 protected:
  std::string path_;
  vm::ImportRunContext ctx_;
  vm::FileByteSource file_;
};

// A Netscape folder read as the run reads it; the staged messages are
// counted, or appended to NewHR as the run does.
class BenchServices : public CountingServices {
 public:
  BenchServices(const fs::path& path, bool toNewHR)
      : CountingServices(path, "Netscape Mail"), toNewHR_(toNewHR) {}
  bool stage(const vm::StagedMessage& m) override {
    ++staged;
    return !toNewHR_ || vm::appendToNewHR(m);
  }
  vm::ReaderSource source() { return vm::ReaderSource{{}, file_.size(), &file_}; }

 private:
  bool toNewHR_;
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

// grep's count of the messages in a file, for comparison: `cmd` run each
// iteration.
void grepBench(benchmark::State& state, const fs::path& file, const std::string& cmd) {
  int64_t bytes = static_cast<int64_t>(fs::file_size(file));
  int64_t messages = 0;
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    long n = 0;
    if (p && std::fscanf(p, "%ld", &n) != 1) n = 0;
    if (p) pclose(p);
    messages = n;
  }
  report(state, bytes, messages);
}

void BM_ReadInetMail(benchmark::State& state) {
  const fs::path& folder = netscapeFolder();
  int64_t bytes = static_cast<int64_t>(fs::file_size(folder));
  int64_t messages = 0, staged = 0;
  for (auto _ : state) {
    BenchServices services(folder, false);
    messages = readFolder(services);
    staged = services.staged;
    state.counters["skipped"] = static_cast<double>(services.skipped);
  }
  state.counters["staged"] = static_cast<double>(staged);
  report(state, bytes, messages);
}
BENCHMARK(BM_ReadInetMail)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The program directory the staging benchmarks write NewHR into (its
// temporary directory); a halt ends the benchmark.
void useStagingProgramDir() {
  fs::path program = workDir() / "program";
  fs::create_directories(program / "TEMP");
  vm::Mem.TempDir = (program / "TEMP").string();
  vm::Mem.Net = program.string();
  vm::setHaltHandler([](const std::string& m) {
    std::cerr << "halt: " << m << "\n";
    std::exit(1);
  });
}

// NewHR made anew and opened, as a run starts it.
void freshStagingFile() {
  vm::closeAllFiles();
  vm::OP_CLOSE(vm::DeleteFromDisk, {10});
  vm::OP_CLOSE(vm::OpenShared, {10});
}

void BM_StageToNewHR(benchmark::State& state) {
  const fs::path& folder = netscapeFolder();
  int64_t bytes = static_cast<int64_t>(fs::file_size(folder));
  useStagingProgramDir();
  int64_t messages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    freshStagingFile();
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

// ---- the staging file's round trip ------------------------------------------
//
// BM_StagingRoundTrip: a folder staged into NewHR as the import run stages
// it (streamed, flushed after every 400 staged records), its key made as
// the end of conversion makes it, then every record read back along the
// key as storing reads it; each part's milliseconds are reported.
// VELLUMAR_STAGE_FOLDER names a Netscape Mail file to read in place of the
// corpus; VELLUMAR_STAGE_KEY_BUILD=1 has the key built from the records at
// the end rather than kept by the appends (for comparison).

const fs::path& roundTripFolder() {
  static const fs::path folder = [] {
    const char* f = std::getenv("VELLUMAR_STAGE_FOLDER");
    return f && *f ? fs::path(f) : netscapeFolder();
  }();
  return folder;
}

// The calling thread's CPU time in milliseconds: the parts run on it alone,
// and it varies less than the wall time on a shared machine.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_StagingRoundTrip(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  const fs::path& folder = roundTripFolder();
  useStagingProgramDir();
  const char* build = std::getenv("VELLUMAR_STAGE_KEY_BUILD");
  if (build && std::string(build) == "1") vm::NewHR().setAppendsKeepKeys(false);
  double stageMs = 0, keyMs = 0, readMs = 0, stageCpu = 0, keyCpu = 0, readCpu = 0;
  int64_t records = 0, textBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    freshStagingFile();
    state.ResumeTiming();
    auto& staging = vm::NewHR();
    const auto start = Clock::now();
    const double cpu0 = threadCpuMs();
    BenchServices services(folder, true);
    staging.stream();
    vm::InetMailReader reader(vm::InetMailLayout::SeparatorLine);
    vm::store::Position atFlush = 0;
    if (reader.open(services.source(), services) == vm::StepResult::More) do {
        if (staging.position() - atFlush > 400) {
          atFlush = staging.position();
          if (!vm::FlushDat(staging, vm::OpAdd)) state.SkipWithError("flush failed");
          staging.stream();
        }
      } while (reader.step(10) == vm::StepResult::More);
    if (!vm::FlushDat(staging, vm::OpAdd)) state.SkipWithError("flush failed");
    const auto staged = Clock::now();
    const double cpu1 = threadCpuMs();
    if (int rc = staging.buildKeys(); rc != 0) state.SkipWithError("key build failed");
    const auto keyed = Clock::now();
    const double cpu2 = threadCpuMs();
    staging.clear();
    staging.rec().INTERNAL = 1;
    staging.rec().MSGNUMBER = 0;
    staging.setFrom(vm::NHR::MSGKEY);
    records = 0;
    textBytes = 0;
    vm::NewHRRecord rec{};
    std::string text;
    while (staging.next() == 0) {
      rec = staging.rec();
      text = staging.memo(vm::NHR::MSGTEXT);
      textBytes += static_cast<int64_t>(text.size());
      ++records;
    }
    const auto read = Clock::now();
    const double cpu3 = threadCpuMs();
    stageCpu += cpu1 - cpu0;
    keyCpu += cpu2 - cpu1;
    readCpu += cpu3 - cpu2;
    stageMs += ms(staged - start);
    keyMs += ms(keyed - staged);
    readMs += ms(read - keyed);
    benchmark::DoNotOptimize(rec);
  }
  vm::closeAllFiles();
  const double n = static_cast<double>(state.iterations());
  state.counters["stage ms"] = stageMs / n;
  state.counters["key ms"] = keyMs / n;
  state.counters["read ms"] = readMs / n;
  state.counters["stage CPU ms"] = stageCpu / n;
  state.counters["key CPU ms"] = keyCpu / n;
  state.counters["read CPU ms"] = readCpu / n;
  state.counters["records"] = static_cast<double>(records);
  state.counters["text MB"] = static_cast<double>(textBytes) / 1e6;
}
BENCHMARK(BM_StagingRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ---- a dump of what the Internet mail reader stages -------------------------
//
// With VELLUMAR_STAGE_DUMP=<file>, BM_StageDump reads the corpus folder in
// three forms (Netscape with CR LF lines, Netscape with LF lines, and the
// byte-marked layout: each separator line replaced by 7F 00 7F) and writes
// one line per staged or skipped message: its number, a digest of the
// record's bytes, the text's length and a digest of the text. Two builds'
// dumps compared show whether a change of the reader altered what it
// stages. Without the variable it is skipped.

uint64_t digest(const void* data, std::size_t size, uint64_t h = 1469598103934665603ull) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

class DumpServices : public BenchServices {
 public:
  DumpServices(const fs::path& path, std::ostream& out) : BenchServices(path, false), out_(out) {}
  bool stage(const vm::StagedMessage& m) override {
    ++staged;
    out_ << "staged " << m.rec.MSGNUMBER << ' ' << std::hex << digest(&m.rec, sizeof m.rec) << ' '
         << std::dec << m.text.size() << ' ' << std::hex << digest(m.text.data(), m.text.size())
         << std::dec << '\n';
    return true;
  }
  void countSkipped() override {
    ++skipped;
    out_ << "skipped after " << counter << '\n';
  }

 private:
  std::ostream& out_;
};

// The folder rewritten line by line: `lineEnd` after every line, each
// separator line replaced by `separator` (the line kept when it is empty).
fs::path rewrittenFolder(const std::string& name, const std::string& lineEnd,
                         const std::string& separator) {
  fs::path out = workDir() / name;
  if (fs::exists(out)) return out;
  std::ifstream in(netscapeFolder(), std::ios::binary);
  std::ofstream o(out, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!separator.empty() && line.rfind("From - ", 0) == 0)
      o << separator;
    else
      o << line << lineEnd;
  }
  return out;
}

void BM_StageDump(benchmark::State& state) {
  const char* dump = std::getenv("VELLUMAR_STAGE_DUMP");
  if (!dump) {
    state.SkipWithError("VELLUMAR_STAGE_DUMP is not set");
    return;
  }
  std::ofstream out(dump, std::ios::binary);
  for (auto _ : state) {
    struct Form {
      fs::path path;
      vm::InetMailLayout layout;
    };
    const Form forms[] = {
        {netscapeFolder(), vm::InetMailLayout::SeparatorLine},
        {rewrittenFolder("linux-mips-30k.netscape-lf", "\n", ""),
         vm::InetMailLayout::SeparatorLine},
        {rewrittenFolder("linux-mips-30k.bytemarked", "\r\n", std::string("\x7F\0\x7F", 3)),
         vm::InetMailLayout::ByteMarked},
    };
    for (const Form& f : forms) {
      out << "== " << f.path.filename().string() << '\n';
      DumpServices services(f.path, out);
      vm::InetMailReader reader(f.layout);
      if (reader.open(services.source(), services) == vm::StepResult::More)
        while (reader.step(10) == vm::StepResult::More) {
        }
      out << "staged " << services.staged << " skipped " << services.skipped << '\n';
    }
  }
}
BENCHMARK(BM_StageDump)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_GrepCount(benchmark::State& state) {
  const fs::path& folder = netscapeFolder();
  grepBench(state, folder, "grep -c '^From - ' '" + folder.string() + "'");
}
BENCHMARK(BM_GrepCount)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ---- Eudora, Pegasus, Virtual Access and Agent --------------------------------
//
// Each reader over a generated file of at least 100 MB in its own layout,
// the corpus's messages repeated (CR LF lines, LF for Pegasus), beside
// `grep -c` of its message starts over the same file:
//   BM_ReadEudora / BM_GrepEudora      "From ???@???" separators, with the
//                                       table of contents listing each one
//   BM_ReadPegasus / BM_GrepPegasus    messages ended by LF 1Ah
//   BM_ReadVirtualAccess / BM_Grep...  ten "=", a header block, mail
//   BM_ReadAgent / BM_GrepAgent        eight "="
// The bar is the Internet mail reader's figure (BM_ReadInetMail).

// The corpus's messages without their mbox envelope lines, LF lines.
const std::vector<std::string>& corpusMessages() {
  static std::vector<std::string> messages = [] {
    netscapeFolder();  // unpacks the corpus
    std::ifstream in(workDir() / "linux-mips-30k.mbox", std::ios::binary);
    std::vector<std::string> out;
    std::string line, current;
    bool started = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("From ", 0) == 0) {
        if (started) out.push_back(std::move(current));
        current.clear();
        started = true;
        continue;
      }
      current += line;
      current += '\n';
    }
    if (started) out.push_back(std::move(current));
    return out;
  }();
  return messages;
}

std::string withLineEnd(const std::string& lfText, const char* end) {
  if (std::string_view(end) == "\n") return lfText;
  std::string out;
  out.reserve(lfText.size() + lfText.size() / 30);
  for (char c : lfText) {
    if (c == '\n')
      out += end;
    else
      out += c;
  }
  return out;
}

enum class Layout { Eudora, Pegasus, VirtualAccess, Agent };

constexpr uint64_t kGeneratedSize = 100u << 20;

// Writes the generated file of a layout once per work folder; the Eudora
// mailbox gets its table of contents beside it.
fs::path generatedFile(Layout layout) {
  static const char* names[] = {"gen.mbx", "gen.pmm", "gen-va", "gen-agent"};
  fs::path path = workDir() / names[static_cast<int>(layout)];
  if (fs::exists(path) && fs::file_size(path) >= kGeneratedSize) return path;
  const auto& messages = corpusMessages();
  std::ofstream o(path, std::ios::binary);
  std::string toc(104, '\0');
  toc.replace(64, 6, std::string(6, '\xFF'));
  if (layout == Layout::Pegasus) o << std::string(128, '\0');
  uint64_t written = layout == Layout::Pegasus ? 128 : 0;
  for (std::size_t i = 0; written < kGeneratedSize; ++i) {
    const std::string& m = messages[i % messages.size()];
    std::string out;
    switch (layout) {
      case Layout::Eudora: {
        std::string entry(218, '\0');
        for (int k = 0; k < 4; ++k) entry[k] = static_cast<char>((written >> (8 * k)) & 0xFF);
        entry.replace(180, 6, std::string(6, '\xFF'));
        toc += entry;
        out = "From ???@??? Mon Dec 13 18:45:29 2010\r\n" + withLineEnd(m, "\r\n");
        break;
      }
      case Layout::Pegasus:
        out = m + "\x1A";
        break;
      case Layout::VirtualAccess:
        out = "==========\r\nMail/Inbox #" + std::to_string(i + 1) +
              ", 10 lines, 400 chars, 05-Mar-1997 10:11\r\n----------\r\n" + withLineEnd(m, "\r\n");
        break;
      case Layout::Agent:
        out = "========\r\n" + withLineEnd(m, "\r\n");
        break;
    }
    o << out;
    written += out.size();
  }
  if (!o.flush()) {
    std::cerr << "cannot write " << path << "\n";
    std::exit(1);
  }
  if (layout == Layout::Eudora) {
    std::ofstream t(workDir() / "gen.toc", std::ios::binary);
    if (!(t << toc)) {
      std::cerr << "cannot write the table of contents\n";
      std::exit(1);
    }
  }
  return path;
}

// A generated file of one layout, mail, forums and news all wanted; the
// Message-IDs are taken without being stored.
class LayoutServices : public CountingServices {
 public:
  LayoutServices(const fs::path& path, const char* type) : CountingServices(path, type) {
    ctx_.ImpMailWanted = ctx_.ImpForumWanted = ctx_.ImpNewsWanted = 1;
  }
  bool addTempID(std::string_view, uint32_t) override { return true; }
  vm::ReaderSource source() { return vm::ReaderSource{path_, file_.size(), &file_}; }
};

std::unique_ptr<vm::Reader> readerOf(Layout layout) {
  switch (layout) {
    case Layout::Eudora:
      return std::make_unique<vm::EudoraReader>();
    case Layout::Pegasus:
      return std::make_unique<vm::PegasusReader>();
    case Layout::VirtualAccess:
      return std::make_unique<vm::VaAgentReader>(vm::VaAgentType::VirtualAccess);
    case Layout::Agent:
      break;
  }
  return std::make_unique<vm::VaAgentReader>(vm::VaAgentType::Agent);
}

// A file read to its end, each iteration with a fresh reader from
// `makeReader`.
template <class MakeReader>
void readBench(benchmark::State& state, const fs::path& file, const char* type,
               MakeReader makeReader) {
  int64_t bytes = static_cast<int64_t>(fs::file_size(file));
  int64_t messages = 0;
  for (auto _ : state) {
    LayoutServices services(file, type);
    auto reader = makeReader();
    if (reader->open(services.source(), services) == vm::StepResult::More)
      while (reader->step(10) == vm::StepResult::More) {
      }
    messages = services.staged + services.skipped;
    state.counters["staged"] = static_cast<double>(services.staged);
    state.counters["skipped"] = static_cast<double>(services.skipped);
  }
  report(state, bytes, messages);
}

void readLayout(benchmark::State& state, Layout layout, const char* type) {
  readBench(state, generatedFile(layout), type, [layout] { return readerOf(layout); });
}

void grepLayout(benchmark::State& state, Layout layout, const std::string& pattern) {
  fs::path file = generatedFile(layout);
  grepBench(state, file, "LC_ALL=C grep -a -c " + pattern + " '" + file.string() + "'");
}

void BM_ReadEudora(benchmark::State& s) { readLayout(s, Layout::Eudora, "Eudora"); }
void BM_GrepEudora(benchmark::State& s) { grepLayout(s, Layout::Eudora, "'^From ???@?\?\?'"); }
void BM_ReadPegasus(benchmark::State& s) { readLayout(s, Layout::Pegasus, "Pegasus"); }
void BM_GrepPegasus(benchmark::State& s) {
  grepLayout(s, Layout::Pegasus, "\"$(printf '^\\032')\"");
}
void BM_ReadVirtualAccess(benchmark::State& s) {
  readLayout(s, Layout::VirtualAccess, "VirtualAccess");
}
void BM_GrepVirtualAccess(benchmark::State& s) {
  grepLayout(s, Layout::VirtualAccess, "'^==========.$'");
}
void BM_ReadAgent(benchmark::State& s) { readLayout(s, Layout::Agent, "Agent"); }
void BM_GrepAgent(benchmark::State& s) { grepLayout(s, Layout::Agent, "'^========.$'"); }
BENCHMARK(BM_ReadEudora)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GrepEudora)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadPegasus)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GrepPegasus)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadVirtualAccess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GrepVirtualAccess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadAgent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GrepAgent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ---- Netscape News and Outlook Express News -------------------------------
//
// The corpus's messages as two news files of 100 MB each, CR LF lines:
// "Netscape News" articles (a Newsgroups: and a Lines: header in front of
// each message's header) and "Outlook Express News" articles (an index
// record in front of each, no Newsgroups: line). The news reader reads each:
//   BM_ReadNetscapeNews, BM_ReadOutlookNews   the reader alone,
//   BM_GrepNetscapeNews, BM_GrepOutlookNews   `grep -c` of a line each
//                                             article has once, for scale.
// The bar is the Internet mail reader's figure (BM_ReadInetMail).

// One message of the corpus: its header lines (the envelope line left out)
// and its body lines, without line ends.
struct CorpusMessage {
  std::vector<std::string> header, body;
  std::string value(std::string_view name) const {
    // Header names in any case.
    auto sameName = [&](const std::string& l) {
      for (std::size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(l[i])) !=
            std::tolower(static_cast<unsigned char>(name[i])))
          return false;
      return true;
    };
    for (const auto& l : header)
      if (l.size() > name.size() && sameName(l))
        return l.substr(name.size() + (l[name.size()] == ' ' ? 1 : 0));
    return {};
  }
};

// Calls `f` with every message of the corpus, in order.
template <typename F>
void forEachCorpusMessage(F f) {
  for (const std::string& text : corpusMessages()) {
    CorpusMessage m;
    bool inHeader = true;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      start = end + 1;
      if (inHeader && line.empty()) {
        inHeader = false;
        continue;
      }
      (inHeader ? m.header : m.body).push_back(std::move(line));
    }
    f(m);
  }
}

constexpr uint64_t kNewsFileSize = 100'000'000;

// The corpus as a news file of about 100 MB in the layout of "Netscape
// News" (outlook false) or "Outlook Express News", made once per work
// folder.
fs::path makeNewsFile(bool outlook) {
  fs::path out = workDir() / (outlook ? "linux-mips.oe-news" : "linux-mips.netscape-news");
  if (fs::exists(out) && fs::file_size(out) >= kNewsFileSize) return out;
  std::ofstream o(out, std::ios::binary);
  uint64_t written = 0;
  int article = 0;
  while (written < kNewsFileSize) {
    forEachCorpusMessage([&](const CorpusMessage& m) {
      if (written >= kNewsFileSize) return;
      std::string a;
      if (outlook) {
        // An index record starts with the "<" of the Message-ID, and its
        // subject and sender are never empty: messages that cannot have
        // one are left out.
        std::string id = m.value("Message-ID:");
        std::string subject = m.value("Subject:").substr(0, 50);
        std::string from = m.value("From:").substr(0, 100);
        if (id.empty() || id[0] != '<' || subject.empty() || from.empty()) return;
        std::string refs = m.value("References:");
        std::size_t lt = refs.rfind('<');
        if (lt != std::string::npos) refs = refs.substr(lt);
        a += std::string("\xBC", 1) + std::string(21, '\0');
        a += id.substr(0, 60) + '\0' + subject + '\0' + from + '\0' + refs.substr(0, 200) + '\0' +
             "news.bench linux.mips:" + std::to_string(article + 1) + '\0';
      } else {
        a += "Newsgroups: linux.mips\r\n";
      }
      for (const auto& l : m.header)
        if (l.rfind("Lines:", 0) != 0) a += l + "\r\n";
      a += "Lines: " + std::to_string(m.body.size()) + "\r\n\r\n";
      for (const auto& l : m.body) a += l + "\r\n";
      o << a;
      written += a.size();
      ++article;
    });
  }
  if (!o) {
    std::cerr << "cannot write " << out << "\n";
    std::exit(1);
  }
  return out;
}

const fs::path& netscapeNewsFile() {
  static fs::path f = makeNewsFile(false);
  return f;
}
const fs::path& outlookNewsFile() {
  static fs::path f = makeNewsFile(true);
  return f;
}

// The news reader alone over a news file.
void readNews(benchmark::State& state, const fs::path& file, const char* type) {
  readBench(state, file, type, [] { return std::make_unique<vm::NewsFileReader>(); });
}

void grepCount(benchmark::State& state, const fs::path& file, const char* pattern) {
  grepBench(state, file,
            "LC_ALL=C grep -a -c '" + std::string(pattern) + "' '" + file.string() + "'");
}

void BM_ReadNetscapeNews(benchmark::State& state) {
  readNews(state, netscapeNewsFile(), "Netscape News");
}
BENCHMARK(BM_ReadNetscapeNews)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_GrepNetscapeNews(benchmark::State& state) {
  grepCount(state, netscapeNewsFile(), "^Newsgroups: ");
}
BENCHMARK(BM_GrepNetscapeNews)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ReadOutlookNews(benchmark::State& state) {
  readNews(state, outlookNewsFile(), "Outlook Express News");
}
BENCHMARK(BM_ReadOutlookNews)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_GrepOutlookNews(benchmark::State& state) {
  grepCount(state, outlookNewsFile(), "news.bench linux.mips:");
}
BENCHMARK(BM_GrepOutlookNews)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

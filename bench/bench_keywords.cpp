// Key-word indexing benchmark: 100,000 texts of a mail database built from
// the mailing-list corpus (its messages taken in turn until the number is
// reached) and 50 key words. The first run over every text, then a run over
// 1,000 new texts, each beside a brute-force scan of the same texts that
// tries every key word on every text by itself; the links of both agree.
// Run by hand, never by CI.
//
//   VELLUMAR_CORPUS          the corpus (.mbox or .mbox.xz); default the shared one
//   VELLUMAR_BENCH_MESSAGES  how many texts (default 100000)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/keywords/keyword_indexing.h"
#include "bench_support.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/settings.h"
#include "lib/files/substring.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"
#include "platform/store/transaction.h"

namespace {

namespace fs = std::filesystem;
using namespace vm;

using vm::bench::readCorpusBytes;

// Measures key-word indexing against a plain search over the same generated mail database. db()
// builds that database once, on its first call, from the split corpus and the key-word list; the
// benchmarks then share it, together with the links the indexing runs leave in it. They have to
// run in the order they are registered: each brute-force benchmark compares its count with the
// links stored by the indexing run before it, and the one over new texts also needs gBefore, which
// that run sets. The brute-force benchmarks do not call db() themselves.
struct Text {
  std::string subject, body;
};

// The corpus's messages: subject and CR LF text (at most 64000 characters).
std::vector<Text> splitMbox(const std::string& data) {
  std::vector<Text> out;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t end = data.find("\nFrom ", pos);
    end = end == std::string::npos ? data.size() : end + 1;
    Text m;
    bool header = true;
    size_t line = data.find('\n', pos);
    // Starts behind the message's first line, the "From " separator, which is neither header nor
    // text. A message without a line break starts at end, so the loop is skipped and an empty Text
    // is stored.
    for (size_t at = line == std::string::npos ? end : line + 1; at < end;) {
      size_t eol = data.find('\n', at);
      if (eol == std::string::npos || eol > end) eol = end;
      const std::string l = data.substr(at, eol - at);
      if (header && l.empty()) header = false;
      // The prefix is 9 characters long, and at most 50 characters after it are kept, as many as
      // bruteForce() reads back from SUBJECT. Once a subject has been found, later header lines do
      // not replace it.
      if (header && m.subject.empty() && l.rfind("Subject: ", 0) == 0) m.subject = l.substr(9, 50);
      // The blank line that ends the headers has already cleared the flag here, so it is added as
      // well and the text begins with CR LF. The size is tested before adding, so the last line
      // may run past 64000; the resize after the loop cuts it back.
      if (!header && m.body.size() < 64000) m.body += l + "\r\n";
      at = eol + 1;
    }
    if (m.body.size() > 64000) m.body.resize(64000);
    out.push_back(std::move(m));
    pos = end;
  }
  return out;
}

const char* kWords[50] = {
    "kernel", "patch",     "MIPS",   "linux",      "gcc",     "binutils",  "R4000",   "cache",
    "TLB",    "interrupt", "SGI",    "Indy",       "Cobalt",  "module",    "compile", "error",
    "bug",    "fix",       "memory", "Makefile",   "config",  "Ralf",      "driver",  "PCI",
    "serial", "console",   "boot",   "ELF",        "syscall", "signal",    "thread",  "SMP",
    "64-bit", "32-bit",    "endian", "DECstation", "Alchemy", "Broadcom",  "Sibyte",  "ptrace",
    "ioctl",  "mmap",      "page",   "exception",  "FPU",     "assembler", "glibc",   "toolchain",
    "2.6",    "regards"};

struct Db {
  fs::path root;
  ScriptedMessages quiet;
  std::vector<Text> corpus;
  uint32_t stored = 0;
  int32_t day = 80000;

  Db() {
    setMessagePresenter(&quiet);
    root = fs::temp_directory_path() / ("vellumar-bench-kw-" + std::to_string(getpid()));
    fs::create_directories(root / "CFG");
    fs::create_directories(root / "TEMP");
    fs::create_directories(root / "F1");
    fs::current_path(root);
    Mem.Net = root.string();
    Mem.TempDir = (root / "TEMP").string();
    Mem.FileDir = root.string();
    Mem.Dirnamn = "F1";
    Mem.ForumType = 2;
    Mem.ForumNumber = 1;
    Mem.DoTask = TaskMode::Interactive;
    corpus = splitMbox(readCorpusBytes());
    const char* lim = std::getenv("VELLUMAR_BENCH_MESSAGES");
    add(lim ? std::stoul(lim) : 100000);
    OP_CLOSE(OpenShared, {FileNo::Codes});
    uint32_t id = 1;
    for (const char* w : kWords) {
      Codes().clear();
      Codes().rec().TYPE = 1;
      setField(Codes().rec().INDEX, w);
      Codes().rec().ID = id;
      // Both flags follow from the ID, and all four combinations occur: "kernel" (1) has neither,
      // "binutils" (6) is word-only, "module" (14) is case-sensitive and "config" (21) is both.
      Codes().rec().CHARCASE = id % 7 == 0;
      Codes().rec().WORDONLY = id % 3 == 0;
      Codes().add();
      ++id;
    }
    closeAllFiles();
  }
  ~Db() {
    closeAllFiles();
    // With an error code remove_all reports a failure instead of throwing, and an exception
    // leaving a destructor would end the program.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // n more texts, one import (date and time) per 1000.
  void add(size_t n) {
    OP_CLOSE(OpenShared, {FileNo::MsgText, FileNo::Mail});
    store::Transaction t;
    t.begin({&MsgText(), &vm::Mail()});
    for (size_t i = 0; i < n; ++i) {
      const Text& m = corpus[stored % corpus.size()];
      ++stored;
      // The counter already holds the new text's number, so the day changes at 1, 1001, 2001 and
      // so on: texts 1 to 1000 get 80001, text 100000 gets 80100. Both values outlive the call, so
      // 1,000 texts added after that share the new day 80101.
      if (stored % 1000 == 1) ++day;
      vm::Mail().clear();
      vm::Mail().rec().MAILID = stored;
      setField(vm::Mail().rec().SUBJECT, m.subject);
      vm::Mail().add();
      MsgText().clear();
      MsgText().rec().MSGNUMBER = stored;
      MsgText().rec().DATE = day;
      MsgText().rec().TIME = 360000;
      MsgText().memo(TXT::MSGTEXT) = m.body;
      MsgText().add();
    }
    t.commit();
    OP_CLOSE(CloseCounted, {FileNo::MsgText, FileNo::Mail});
  }
};

Db& db() {
  static Db d;
  return d;
}

// One indexing run to its end; the links it added.
uint32_t indexRun() {
  upkeep::UpkeepView view;
  keywords::KeyWordIndexing run(view);
  run.open();
  run.start();
  while (!run.ended()) {
    run.tick();
    // A run that reaches step 3 without having ended is closed from here, and the loop condition
    // then decides whether ticking goes on. The loop adds no wait between ticks.
    if (run.run().Step == 3 && !run.ended()) run.close();
  }
  return run.newLinks();
}

// Every key word tried on every text numbered above `from`, by itself.
std::set<std::pair<uint32_t, uint32_t>> bruteForce(uint32_t from) {
  struct Code {
    std::string pattern;
    uint32_t id;
    bool matchCase, word;
  };
  std::vector<Code> codes;
  OP_CLOSE(OpenShared, {FileNo::Codes, FileNo::MsgText, FileNo::Mail});
  Codes().set();
  while (Codes().next() == store::Ok)
    codes.push_back({fieldText(Codes().rec().INDEX), Codes().rec().ID, Codes().rec().CHARCASE == 1,
                     Codes().rec().WORDONLY == 1});
  std::set<std::pair<uint32_t, uint32_t>> out;
  MsgText().set();
  while (MsgText().next() == store::Ok) {
    const uint32_t n = MsgText().rec().MSGNUMBER;
    if (n <= from) continue;
    vm::Mail().clear();
    vm::Mail().rec().MAILID = n;
    if (vm::Mail().get(MAI::IdKey) != store::Ok) continue;
    const std::string subject(vm::Mail().rec().SUBJECT, 50);
    const std::string& text = MsgText().memo(TXT::MSGTEXT);
    for (const Code& c : codes) {
      // Without case matching, pattern and text are both upper-cased, and that is repeated for
      // each key word, so no work is shared between key words. The text is searched only if the
      // subject has no hit; either way a key word gives at most one pair per text.
      const std::string p = c.matchCase ? c.pattern : upper(c.pattern);
      const bool hit =
          c.matchCase
              ? (findSubstring(subject, p, c.word) || findSubstring(text, p, c.word))
              : (findSubstring(upper(subject), p, c.word) || findSubstring(upper(text), p, c.word));
      if (hit) out.insert({c.id, n});
    }
  }
  OP_CLOSE(CloseCounted, {FileNo::Codes, FileNo::MsgText, FileNo::Mail});
  return out;
}

size_t linksAbove(uint32_t from) {
  OP_CLOSE(OpenShared, {FileNo::SIndex});
  // Each link whose text number is above the limit adds 1. The agree counters compare this number
  // alone with the size of the brute-force set, not the pairs themselves.
  size_t n = 0;
  SIndex().set();
  while (SIndex().next() == store::Ok) n += SIndex().rec().MSGNUMBER > from;
  OP_CLOSE(CloseCounted, {FileNo::SIndex});
  return n;
}

void BM_FirstRun(benchmark::State& state) {
  auto& d = db();
  // The database is built before the timed loop, so only indexing is measured. The single
  // iteration matters: a second one would run over texts that are already indexed.
  for (auto _ : state) state.counters["links"] = indexRun();
  state.counters["texts"] = d.stored;
}
BENCHMARK(BM_FirstRun)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_FirstRunBruteForce(benchmark::State& state) {
  size_t found = 0;
  for (auto _ : state) found = bruteForce(0).size();
  state.counters["links"] = static_cast<double>(found);
  state.counters["agree"] = found == linksAbove(0);
}
BENCHMARK(BM_FirstRunBruteForce)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

uint32_t gBefore = 0;

void BM_ThousandNewTexts(benchmark::State& state) {
  auto& d = db();
  // Has to be taken before the new texts are added: with 100000 stored, the brute-force scan then
  // covers texts 100001 to 101000.
  gBefore = d.stored;
  d.add(1000);
  for (auto _ : state) state.counters["links"] = indexRun();
}
BENCHMARK(BM_ThousandNewTexts)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThousandNewTextsBruteForce(benchmark::State& state) {
  size_t found = 0;
  for (auto _ : state) found = bruteForce(gBefore).size();
  state.counters["links"] = static_cast<double>(found);
  state.counters["agree"] = found == linksAbove(gBefore);
}
BENCHMARK(BM_ThousandNewTextsBruteForce)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

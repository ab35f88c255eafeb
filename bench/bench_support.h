// What the benchmark programs share: their sizes and directories from the
// environment, the stop on a failed step, the program directory they set up,
// the mail corpus they read and the sample timings they report.
#pragma once

#include <benchmark/benchmark.h>
#include <errno.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vm::bench {

// The packed mail corpus the benchmarks draw their texts from.
inline constexpr const char* kCorpusPath = "/work/shared/corpus/linux-mips-30k.mbox.xz";

// Stops the program with what failed, under the program's name.
[[noreturn]] inline void die(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
  std::exit(1);
}

// A record layer result: anything but 0 stops the program.
inline void check(int rc, const char* what) {
  if (rc != 0) die(what);
}

// A whole number from the environment variable, else the default.
inline uint32_t envCount(const char* variable, uint32_t fallback) {
  const char* n = std::getenv(variable);
  return n ? static_cast<uint32_t>(std::strtoul(n, nullptr, 10)) : fallback;
}

// Where a benchmark keeps its generated files: VELLUMAR_BENCH_DIR, else
// <tmp>/vellumar-bench-<name>.
inline std::filesystem::path benchDir(const std::string& name) {
  const char* d = std::getenv("VELLUMAR_BENCH_DIR");
  if (d) return d;
  auto dir = std::filesystem::temp_directory_path() / "vellumar-bench-";
  dir += name;
  return dir;
}

// `n` numbers drawn evenly from first..last, the same ones for the same seed.
inline std::vector<uint32_t> randomNumbers(int n, unsigned seed, uint32_t first, uint32_t last) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<uint32_t> any(first, last);
  std::vector<uint32_t> out;
  for (int i = 0; i < n; ++i) out.push_back(any(rng));
  return out;
}

// A generated database kept between runs in `root`, marked by a file
// "ready" (holding `count`) once complete. Without the mark the directory is
// emptied; `setUp` then makes it the program directory and opens its files,
// and where it was emptied, `generate` fills it and says what it made
// ("1000 mails"), told on stderr with the time it took.
inline void ensureGenerated(const std::filesystem::path& root, uint32_t count,
                            const std::function<void()>& setUp,
                            const std::function<std::string()>& generate) {
  const bool fresh = !std::filesystem::exists(root / "ready");
  if (fresh) std::filesystem::remove_all(root);
  setUp();
  if (!fresh) return;
  auto start = std::chrono::steady_clock::now();
  const std::string made = generate();
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "generated %s in %.1f s\n", made.c_str(), s);
  std::ofstream(root / "ready") << count << "\n";
}

// ---- timing ----

inline double ms(const std::function<void()>& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The sample at fraction p of the sorted samples (nearest rank); 0 when none.
inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// p50 and p95 of the measured samples, sql_p50 and sql_p95 of the bare
// query's, and n, the number of measured samples.
inline void reportPercentiles(benchmark::State& state, const std::vector<double>& measured,
                              const std::vector<double>& bare) {
  state.counters["p50"] = percentile(measured, 0.5);
  state.counters["p95"] = percentile(measured, 0.95);
  state.counters["sql_p50"] = percentile(bare, 0.5);
  state.counters["sql_p95"] = percentile(bare, 0.95);
  state.counters["n"] = static_cast<double>(measured.size());
}

// ---- the mail corpus ----

// The corpus as bytes: VELLUMAR_CORPUS names a file (unpacked through xz
// when it ends in .xz), else the packed corpus. Empty when it cannot be read.
inline std::string readCorpusBytes() {
  const char* env = std::getenv("VELLUMAR_CORPUS");
  const std::string path = env ? env : kCorpusPath;
  const bool xz = path.size() > 3 && path.substr(path.size() - 3) == ".xz";
  const std::string cmd = (xz ? "xz -dc '" : "cat '") + path + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  std::string data;
  if (!p) return data;
  char buf[1 << 16];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p.get())) > 0) data.append(buf, n);
  return data;
}

// One corpus message: its subject (at most 50 characters), sender ("From:"
// line) and text (CR LF lines).
struct CorpusMail {
  std::string subject, sender, text;
};

// Up to `want` corpus messages, each text stopped once it reaches
// `textCap` characters (the line that crosses it is kept whole).
// VELLUMAR_BENCH_MBOX names a plain mbox, else the packed corpus is read
// through xz. Stops the program when there is no message.
inline std::vector<CorpusMail> readCorpusMails(std::size_t want, std::size_t textCap) {
  std::FILE* in = nullptr;
  bool piped = false;
  if (const char* mbox = std::getenv("VELLUMAR_BENCH_MBOX")) {
    in = std::fopen(mbox, "rb");
  } else {
    in = popen((std::string("xz -dc ") + kCorpusPath).c_str(), "r");
    piped = true;
  }
  if (!in) die("cannot read the mail corpus");
  std::vector<CorpusMail> out;
  CorpusMail cur;
  bool inHeader = false, prevBlank = true, started = false;
  char* line = nullptr;
  size_t cap = 0;
  ssize_t n;
  auto flush = [&] {
    if (started && !cur.text.empty()) out.push_back(std::move(cur));
    cur = {};
  };
  while (out.size() < want && (n = getline(&line, &cap, in)) >= 0) {
    std::string l(line, static_cast<size_t>(n));
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    if (prevBlank && l.rfind("From ", 0) == 0) {
      flush();
      started = true;
      inHeader = true;
      prevBlank = false;
      continue;
    }
    prevBlank = l.empty();
    if (inHeader) {
      if (l.empty())
        inHeader = false;
      else if (l.rfind("Subject: ", 0) == 0)
        cur.subject = l.substr(9, 50);
      else if (l.rfind("From: ", 0) == 0)
        cur.sender = l.substr(6);
      continue;
    }
    if (cur.text.size() < textCap) cur.text += l + "\r\n";
  }
  flush();
  std::free(line);
  if (piped)
    pclose(in);
  else
    std::fclose(in);
  if (out.empty()) die("no mail in the corpus");
  return out;
}

}  // namespace vm::bench

// Upkeep benchmark: the mail count and the mail purge over a mail database
// of 100,000 messages from the mailing-list corpus (texts repeated to reach
// the number), with a word index of every message written through the record
// layer, run tick after tick with the timer bypassed. Each run is set beside
// its floor in bare SQL on a copy of the same files: the GROUP BY count of
// the persons' mail, the DELETE ... WHERE marked of mail, texts and index
// entries with the GROUP BY recount of the words. The word index is kept as
// posting lists, so the floor deletes its entries from a copy of the pairs
// one row each with both keys (`index-rows.db` beside the files, keyed like
// the mail file), the layout a bare SQL archive would use. The recount of every word
// from the index (what a purge or index check does after a stopped run) is
// measured alone and inside a purge; a purge of a few mails beside the
// floor of deleting them (their texts, index rows and words' counts). The
// count, that purge and the purge of nothing open the files once before
// their clock, as the browse they are started from has them (the encrypted
// mail file's key is derived once per process, as the floor's is before
// its clock).
//
//   VELLUMAR_BENCH_MAILS  how many messages (default 100000)
//   VELLUMAR_BENCH_DIR    where the generated database is kept between runs
//   VELLUMAR_BENCH_MBOX   an unpacked corpus instead of the shared .xz
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/upkeep/mail_purge.h"
#include "app/upkeep/upkeep_codes.h"
#include "bench_program_dir.h"
#include "bench_sql.h"
#include "bench_support.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "lib/files/word_counts_marker.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"
#include "platform/store/transaction.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kOwner = "bench-upkeep-owner";
constexpr uint32_t kPartners = 2000;
const std::vector<int> kFiles = {13, 4, 5, 17, 2, 23, 9, 1, 28, 29};

using vm::bench::check;
using vm::bench::CorpusMail;
using vm::bench::die;

uint32_t mailCount() { return vm::bench::envCount("VELLUMAR_BENCH_MAILS", 100000); }

fs::path benchDir() { return vm::bench::benchDir("upkeep"); }

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The distinct words of a text: runs of letters, 2 to 25 long, upper case.
std::vector<std::string> wordsOf(const std::string& text) {
  std::set<std::string> words;
  std::string w;
  auto end = [&] {
    if (w.size() >= 2 && w.size() <= 25) words.insert(w);
    w.clear();
  };
  for (char c : text) {
    if (std::isalpha(static_cast<unsigned char>(c)))
      w += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    else
      end();
  }
  end();
  return {words.begin(), words.end()};
}

void setUpProgramDir(const fs::path& root) {
  vm::bench::setUpProgramDir(root, 7, 2, "Bench Mail");
  vm::Mem.DoTask = vm::TaskMode::Interactive;
}

uint64_t gEntries = 0;
// The (SYSID, WORDID) pairs written, for the row-per-pair copy.
std::vector<std::pair<uint32_t, uint32_t>> gPairs;

void generate(uint32_t mails) {
  // The corpus messages, each text cut at 8000 characters.
  const auto corpus = vm::bench::readCorpusMails(SIZE_MAX, 8000);
  std::mt19937 rng(18);
  auto& forums = vm::Forums();
  forums.clear();
  forums.rec().ID = 7;
  vm::setField(forums.rec().DESCRIPTION, "Bench Mail");
  forums.rec().DIRNUMBER = 7;
  forums.rec().TYPE = 2;
  forums.rec().PERSONID = 1;
  check(forums.add(), "forum add");
  std::vector<std::string> lastNames(kPartners + 2);
  lastNames[1] = "Owner";
  for (uint32_t id = 2; id <= kPartners + 1; ++id) lastNames[id] = "Partner" + std::to_string(id);
  std::vector<uint32_t> sent(kPartners + 2), received(kPartners + 2);
  std::unordered_map<std::string, int32_t> wordIds;
  std::vector<int32_t> wordCounts(1, 0);
  std::vector<std::string> wordNames(1);
  auto& m = vm::Mail();
  auto& t = vm::MsgText();
  auto& mas = vm::MasIdx();
  std::uniform_int_distribution<uint32_t> anyPartner(2, kPartners + 1);
  {
    vm::store::Transaction tx;
    check(tx.begin({&m, &t, &mas}), "begin");
    for (uint32_t id = 1; id <= mails; ++id) {
      const uint32_t partner = anyPartner(rng);
      const bool outgoing = id % 3 == 0;
      const uint32_t from = outgoing ? 1 : partner, to = outgoing ? partner : 1;
      ++sent[from];
      ++received[to];
      const auto& c = corpus[(id - 1) % corpus.size()];
      const int32_t date = static_cast<int32_t>(73000 + static_cast<uint64_t>(id) * 7300 / mails);
      m.clear();
      m.rec().MAILID = id;
      m.rec().DATE = date;
      // Times on their minute: the first purge step leaves them as stored.
      m.rec().TIME = static_cast<int32_t>(rng() % 1440) * 6000 + 1;
      vm::setField(m.rec().SUBJECT, c.subject.empty() ? "(no subject)" : c.subject);
      m.rec().FROMID = from;
      vm::setField(m.rec().FROMALPHA, lastNames[from].substr(0, 10));
      m.rec().TOID = to;
      vm::setField(m.rec().TOALPHA, lastNames[to].substr(0, 10));
      m.rec().PAIRID = partner;
      vm::setField(m.rec().PAIRALPHA, lastNames[partner]);
      check(m.append(), "mail append");
      t.clear();
      t.rec().MSGNUMBER = id;
      t.rec().DATE = date;
      t.memo(vm::TXT::MSGTEXT) = c.text;
      check(t.append(), "text append");
      for (const std::string& w : wordsOf(c.subject + " " + c.text)) {
        auto it = wordIds.find(w);
        if (it == wordIds.end()) {
          it = wordIds.emplace(w, static_cast<int32_t>(wordNames.size())).first;
          wordNames.push_back(w);
          wordCounts.push_back(0);
        }
        ++wordCounts[it->second];
        mas.clear();
        mas.rec().SYSID = id;
        mas.rec().WORDID = static_cast<uint32_t>(it->second);
        check(mas.append(), "entry append");
        gPairs.emplace_back(id, static_cast<uint32_t>(it->second));
        ++gEntries;
      }
    }
    check(tx.commit(), "commit");
  }
  check(m.buildKeys(), "mail keys");
  check(t.buildKeys(), "text keys");
  check(mas.buildKeys(), "index keys");
  auto& p = vm::Person();
  auto& wl = vm::WordList();
  {
    vm::store::Transaction tx;
    check(tx.begin({&p}), "begin persons");
    for (uint32_t id = 1; id <= kPartners + 1; ++id) {
      p.clear();
      p.rec().PERSONID = id;
      vm::setField(p.rec().PERSONSTRING, std::to_string(id) + lastNames[id]);
      vm::setField(p.rec().LASTNAME, lastNames[id]);
      p.rec().FROMCOUNT = sent[id];
      p.rec().TOCOUNT = received[id];
      check(p.append(), "person append");
    }
    check(tx.commit(), "person commit");
  }
  check(p.buildKeys(), "person keys");
  {
    vm::store::Transaction tx;
    check(tx.begin({&wl}), "begin words");
    wl.stream();
    for (size_t w = 1; w < wordNames.size(); ++w) {
      wl.clear();
      wl.rec().WORDID = static_cast<int32_t>(w);
      vm::setField(wl.rec().THEWORD, wordNames[w]);
      wl.rec().WORDCOUNT = wordCounts[w];
      check(wl.append(), "word append");
    }
    check(wl.flush(), "word flush");
    check(tx.commit(), "word commit");
  }
  check(wl.buildKeys(), "word keys");
}

std::string keyFor(const std::string& path) { return vm::bench::keyFor(path, kOwner); }

// The names of the mail and text files, the record files closed.
struct ClosedFiles {
  std::string mail, text;
  ClosedFiles() {
    vm::OP_CLOSE(vm::OpenShared, {13, 4});
    mail = vm::Mail().name();
    text = vm::MsgText().name();
    vm::closeAllFiles();
  }
};

fs::path rowsCopy(const fs::path& root) { return root / "index-rows.db"; }

// The word index one row per pair with both keys, encrypted with the mail
// file's key.
void writeRowsCopy(const fs::path& root) {
  const ClosedFiles files;
  // Attached beside the mail file as the floor attaches it: the same key.
  vm::bench::SqlConnection sql(files.mail, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  sql.key(keyFor(files.mail));
  sql.exec("PRAGMA cipher_default_page_size=4096");
  sql.exec("ATTACH DATABASE '" + rowsCopy(root).string() + "' AS mas KEY " + keyFor(files.mail));
  sql.exec(
      "CREATE TABLE mas.rec (_pos INTEGER PRIMARY KEY AUTOINCREMENT, f_SYSID INTEGER NOT NULL "
      "DEFAULT 0, f_WORDID INTEGER NOT NULL DEFAULT 0)");
  sql.exec("BEGIN");
  sqlite3_stmt* st = sql.prepare("INSERT INTO mas.rec (f_SYSID, f_WORDID) VALUES (?, ?)");
  for (const auto& [sysId, wordId] : gPairs) {
    sqlite3_bind_int64(st, 1, sysId);
    sqlite3_bind_int64(st, 2, wordId);
    if (sqlite3_step(st) != SQLITE_DONE) die("row copy insert");
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sql.exec("CREATE UNIQUE INDEX mas.k_by_SysID ON rec(f_SYSID, f_WORDID)");
  sql.exec("CREATE INDEX mas.k_by_WordId ON rec(f_WORDID, _pos)");
  sql.exec("COMMIT");
  gPairs = {};
}

// The generated database, made on first use and kept between runs.
fs::path masterRoot() {
  static fs::path root;
  if (!root.empty()) return root;
  const uint32_t mails = mailCount();
  root = benchDir() / ("mails-" + std::to_string(mails));
  const bool fresh = !fs::exists(root / "ready");
  if (fresh) fs::remove_all(root);
  setUpProgramDir(root);
  if (fresh) {
    vm::OP_CLOSE(vm::OpenShared, kFiles);
    const auto start = std::chrono::steady_clock::now();
    generate(mails);
    std::fprintf(stderr, "generated %u mails, %llu index entries in %.1f s\n", mails,
                 static_cast<unsigned long long>(gEntries), secondsSince(start));
    vm::closeAllFiles();
    writeRowsCopy(root);
    std::ofstream(root / "ready") << mails << "\n";
  }
  return root;
}

// A fresh copy of the generated database, made current (files closed).
fs::path freshCopy(const std::string& name) {
  const fs::path master = masterRoot();
  vm::closeAllFiles();
  static fs::path last;
  if (!last.empty()) fs::remove_all(last);  // the previous run's copy
  const fs::path copy = benchDir() / ("run-" + name);
  last = copy;
  fs::remove_all(copy);
  fs::copy(master, copy, fs::copy_options::recursive);
  setUpProgramDir(copy);
  return copy;
}

struct View : vm::upkeep::UpkeepView {
  int step = 0;
};

struct RunFigures {
  double seconds = 0, worstTick = 0, wordIndexSteps = 0, opening = 0, closing = 0;
  int worstStep = 0, completed = 0;
  std::map<int, double> perStep;
  int32_t deleted = 0;
};

// One purge or count from Start to its end, tick after tick.
RunFigures runWindow(int request) {
  RunFigures f;
  View view;
  vm::GlobalRequest = request;
  vm::upkeep::MailPurge p(view);
  const auto start = std::chrono::steady_clock::now();
  if (!p.open()) die("window did not open");
  p.start();
  f.opening = secondsSince(start);
  while (p.running()) {
    const int step = p.run().Step;
    const auto tickStart = std::chrono::steady_clock::now();
    p.tick();
    const double s = secondsSince(tickStart);
    if (s > f.worstTick) {
      f.worstTick = s;
      f.worstStep = step;
    }
    f.perStep[step] += s;
    if (step == 25 || step == 8 || step == 26) f.wordIndexSteps += s;
  }
  const auto closeStart = std::chrono::steady_clock::now();
  p.close();
  f.closing = secondsSince(closeStart);
  f.seconds = secondsSince(start);
  f.completed = p.run().Completed;
  f.deleted = p.deleted();
  return f;
}

void report(benchmark::State& state, const RunFigures& f) {
  state.SetIterationTime(f.seconds);
  state.counters["seconds"] = f.seconds;
  state.counters["worst_tick_s"] = f.worstTick;
  state.counters["worst_tick_step"] = f.worstStep;
  state.counters["open_s"] = f.opening;
  state.counters["close_s"] = f.closing;
  std::string steps;
  for (const auto& [step, s] : f.perStep)
    steps += " " + std::to_string(step) + ":" + std::to_string(s).substr(0, 5);
  state.SetLabel("s per step" + steps);
  state.counters["word_index_s"] = f.wordIndexSteps;
  state.counters["completed"] = f.completed;
  state.counters["deleted"] = f.deleted;
}

// Every `step`th mail marked for deletion, at most `most` of them.
void markEvery(uint32_t step, uint32_t most = UINT32_MAX) {
  vm::OP_CLOSE(vm::OpenShared, {13});
  auto& m = vm::Mail();
  vm::store::Transaction tx;
  check(tx.begin({&m}), "begin marks");
  for (uint32_t id = step, n = 0; id <= mailCount() && n < most; id += step, ++n) {
    m.clear();
    m.rec().MAILID = id;
    check(m.get(vm::MAI::IdKey), "mark get");
    m.rec().DUMMY = 2;
    check(m.put(), "mark put");
  }
  check(tx.commit(), "commit marks");
  vm::OP_CLOSE(vm::CloseCounted, {13});
}

void markTenPercent() { markEvery(10); }

// A few mails spread over the file.
constexpr uint32_t kFew = 5;
void markFew() { markEvery(mailCount() / (kFew + 1), kFew); }

// The files opened once and closed, as the browse that a count or purge is
// started from has them: the key of the encrypted mail file is then
// derived (once per process and file), as the floor's is before its clock.
void openedBefore() {
  vm::OP_CLOSE(vm::OpenShared, kFiles);
  vm::OP_CLOSE(vm::CloseCounted, kFiles);
}

// ---- bare SQL on a copy of the same files ----

class BareSql : ClosedFiles, public vm::bench::SqlConnection {
 public:
  // `root`: the copy whose files are opened.
  explicit BareSql(const fs::path& root)
      : SqlConnection(mail, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE),
        rowsPath_(rowsCopy(root).string()) {
    key(keyFor(mail));
    exec("PRAGMA cipher_default_page_size=4096");
    attach(text, "txt");
    attach(rowsPath_, "mas");
    // The journal and cache the record files are given.
    for (const char* schema : {"main", "txt", "mas"}) {
      exec(std::string("PRAGMA ") + schema + ".journal_mode=DELETE");
      exec(std::string("PRAGMA ") + schema + ".cache_size=-32768");
    }
  }
  // An encrypted file with its key (the row copy: the mail file's), a plain
  // one without.
  void attach(const std::string& path, const std::string& schema) {
    const std::string sql = "ATTACH DATABASE '" + path + "' AS " + schema + " KEY ";
    const std::string key = keyFor(path == rowsPath_ ? mail : path);
    if (sqlite3_exec(handle(), (sql + key).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
        rows("SELECT 1 FROM " + schema + ".sqlite_master") > 0)
      return;
    sqlite3_exec(handle(), ("DETACH DATABASE " + schema).c_str(), nullptr, nullptr, nullptr);
    exec(sql + "''");
  }
  int64_t rows(const std::string& sql) {
    sqlite3_stmt* st = prepare(sql);
    int64_t n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) ++n;
    sqlite3_finalize(st);
    return n;
  }

 private:
  std::string rowsPath_;
};

// ---- the benchmarks ----

void BM_Count(benchmark::State& state) {
  for (auto _ : state) {
    freshCopy("count");
    openedBefore();
    report(state, runWindow(vm::upkeep::RequestCount));
  }
}

void BM_CountFloor(benchmark::State& state) {
  for (auto _ : state) {
    BareSql sql(freshCopy("count-floor"));
    const auto start = std::chrono::steady_clock::now();
    int64_t n = sql.rows("SELECT f_FROMID, COUNT(*) FROM rec GROUP BY f_FROMID");
    n += sql.rows("SELECT f_TOID, COUNT(*) FROM rec GROUP BY f_TOID");
    state.SetIterationTime(secondsSince(start));
    state.counters["groups"] = static_cast<double>(n);
  }
}

// The purge of 10 % with its recounts, then, on the purged files, a purge
// that deletes nothing.
void BM_PurgeTenPercent(benchmark::State& state) {
  for (auto _ : state) {
    freshCopy("purge");
    markTenPercent();
    report(state, runWindow(vm::upkeep::RequestPurge));
  }
}

void BM_PurgeNothing(benchmark::State& state) {
  for (auto _ : state) {
    freshCopy("purge-nothing");
    openedBefore();
    report(state, runWindow(vm::upkeep::RequestPurge));
  }
}

void BM_PurgeFloor(benchmark::State& state) {
  const bool marked = state.range(0) != 0;
  for (auto _ : state) {
    const fs::path copy = freshCopy("purge-floor");
    if (marked) markTenPercent();
    BareSql sql(copy);
    const auto start = std::chrono::steady_clock::now();
    sql.exec("BEGIN");
    sql.exec(
        "CREATE TEMP TABLE gone AS SELECT f_MAILID AS id FROM rec WHERE f_DUMMY = 2;"
        "DELETE FROM txt.rec WHERE f_MSGNUMBER IN (SELECT id FROM gone);"
        "DELETE FROM mas.rec WHERE f_SYSID IN (SELECT id FROM gone);"
        "DELETE FROM main.rec WHERE f_DUMMY = 2;");
    sql.exec("COMMIT");
    const int64_t words = sql.rows("SELECT f_WORDID, COUNT(*) FROM mas.rec GROUP BY f_WORDID");
    state.SetIterationTime(secondsSince(start));
    state.counters["words"] = static_cast<double>(words);
  }
}

// The purge of a few mails (kFew, spread over the file): beside a purge
// that deletes nothing (BM_PurgeNothing, the walks over every mail that a
// purge makes whatever it deletes), what the deletions cost, the word
// index steps (word_index_s) most of all.
void BM_PurgeFew(benchmark::State& state) {
  for (auto _ : state) {
    freshCopy("purge-few");
    markFew();
    openedBefore();
    report(state, runWindow(vm::upkeep::RequestPurge));
  }
}

// The floor of deleting the few: their texts and index rows, the counts of
// their words (one GROUP BY over their rows) and the headers.
void BM_PurgeFewFloor(benchmark::State& state) {
  for (auto _ : state) {
    const fs::path copy = freshCopy("purge-few-floor");
    markFew();
    BareSql sql(copy);
    const auto start = std::chrono::steady_clock::now();
    sql.exec("BEGIN");
    sql.exec(
        "CREATE TEMP TABLE gone AS SELECT f_MAILID AS id FROM rec WHERE f_DUMMY = 2;"
        "DELETE FROM txt.rec WHERE f_MSGNUMBER IN (SELECT id FROM gone);");
    const int64_t words = sql.rows(
        "SELECT f_WORDID, COUNT(*) FROM mas.rec WHERE f_SYSID IN (SELECT id FROM gone) GROUP BY "
        "f_WORDID");
    sql.exec(
        "DELETE FROM mas.rec WHERE f_SYSID IN (SELECT id FROM gone);"
        "DELETE FROM main.rec WHERE f_DUMMY = 2;");
    sql.exec("COMMIT");
    state.SetIterationTime(secondsSince(start));
    state.counters["words"] = static_cast<double>(words);
  }
}

// The recount of every word from the index (a run that finds the counts
// marker), beside the GROUP BY floor in BM_PurgeFloor/0.
void BM_RecountAllWords(benchmark::State& state) {
  for (auto _ : state) {
    freshCopy("recount");
    vm::OP_CLOSE(vm::OpenShared, {28, 29});
    if (!vm::SetCountsDirty()) die("marker");
    const auto start = std::chrono::steady_clock::now();
    const bool ok = vm::RecountAllWords();
    state.SetIterationTime(secondsSince(start));
    state.counters["ok"] = ok;
    vm::OP_CLOSE(vm::CloseCounted, {28, 29});
  }
}

// A purge that finds the counts marker left by a stopped run: the recount
// of every word spread over its ticks.
void BM_PurgeAfterAStoppedRun(benchmark::State& state) {
  for (auto _ : state) {
    freshCopy("purge-marker");
    vm::OP_CLOSE(vm::OpenShared, {28, 29});
    if (!vm::SetCountsDirty()) die("marker");
    vm::OP_CLOSE(vm::CloseCounted, {28, 29});
    report(state, runWindow(vm::upkeep::RequestPurge));
  }
}

}  // namespace

BENCHMARK(BM_Count)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CountFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PurgeTenPercent)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PurgeFloor)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PurgeNothing)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PurgeFloor)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PurgeFew)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PurgeFewFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RecountAllWords)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PurgeAfterAStoppedRun)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
  vm::bench::useOwnerPassword(kOwner);
  vm::ScriptedMessages quiet;
  vm::setMessagePresenter(&quiet);
  return vm::bench::runBenchmarks(argc, argv);
}

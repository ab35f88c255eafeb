// Word-index benchmark: stores the messages of the mailing-list corpus as
// the mail of one database, word-indexes them (messages/s) and runs a fixed
// set of professional searches (ms per search). Run by hand, never by CI;
// bench_index.sh runs it beside notmuch and mu on the same messages.
//
//   VELLUMAR_CORPUS   the corpus (.mbox or .mbox.xz); default the shared one
//   VELLUMAR_BENCH_MESSAGES  how many messages to take (default all)
//   VELLUMAR_BENCH_REPEAT  the messages taken this many times over, numbered
//                        on (default 1: a larger archive of the same shape)
//   VELLUMAR_INDEX_DUMP  a folder: after indexing, the WordList file's bytes
//                        (WordList.dat), MasIdx walked along both keys
//                        (masidx.txt) and the stop list (stopwords.txt) are
//                        written there, so that two builds' indexes can be
//                        compared with cmp; lists.txt holds each word's
//                        messages read as a search reads them (the lines
//                        after by_WordId in masidx.txt again). With a kept
//                        index (VELLUMAR_BENCH_KEEP) BM_IndexCorpus writes
//                        them of that index
//   VELLUMAR_BENCH_KEEP  a folder kept as the program directory: the first run
//                        stores and indexes the messages there, later runs
//                        with the same folder search that index as it is
//                        (BM_IndexCorpus then measures nothing, unless
//                        VELLUMAR_BENCH_REINDEX is set: the kept messages are
//                        then indexed again in full)
//   VELLUMAR_BENCH_FIRST_ONLY  each search runs once, its first run after
//                        opening only (cold_ms; for profiling that call)
//
// Each search runs twice: "first" answers Cancel when asked to search more
// (the time to its first block of hits, as the dialog shows it), "whole"
// answers Yes until the search is exhausted. The first run of each is timed
// apart (cold_ms, with the page faults it took: cold_faults); the iterations
// are the runs after it. open_ms is the process's first opening of the
// index files, made just before its first search.
//
// The indexing also reports the peak resident memory while it ran
// (peak_MB: the high-water mark, reset before it starts; before_MB: what
// was resident then, the corpus held by the benchmark among it) and the word
// index's size on disk (index_MB: WordList, MasIdx and the files beside
// them).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/wordindex/index_run.h"
#include "lib/wordindex/match.h"
#include "lib/wordindex/professional_search.h"
#include "lib/wordindex/word_finder.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"
#include "platform/store/transaction.h"

namespace {

namespace fs = std::filesystem;
using namespace vm;

using vm::bench::readCorpusBytes;

struct MboxMail {
  std::string subject, text;
};

// mboxrd messages: subject and CR LF text (cut at 64000 characters).
std::vector<MboxMail> splitMbox(const std::string& data, size_t limit) {
  std::vector<MboxMail> out;
  size_t pos = 0;
  while (pos < data.size() && out.size() < limit) {
    size_t end = data.find("\nFrom ", pos);
    end = end == std::string::npos ? data.size() : end + 1;
    MboxMail m;
    bool header = true;
    size_t line = data.find('\n', pos);  // the envelope line
    for (size_t at = line == std::string::npos ? end : line + 1; at < end;) {
      size_t eol = data.find('\n', at);
      if (eol == std::string::npos || eol > end) eol = end;
      std::string l = data.substr(at, eol - at);
      if (header && l.empty()) header = false;
      if (header && m.subject.empty() && l.rfind("Subject: ", 0) == 0) m.subject = l.substr(9, 50);
      if (!l.empty() && l[0] == '>' && l.find("From ") == l.find_first_not_of('>')) l.erase(0, 1);
      if (m.text.size() < 64000) m.text += l + "\r\n";
      at = eol + 1;
    }
    if (m.text.size() > 64000) m.text.resize(64000);
    out.push_back(std::move(m));
    pos = end;
  }
  return out;
}

// A program directory with one mail database holding the corpus.
struct Corpus {
  fs::path root;
  size_t messages = 0;
  ScriptedMessages quiet;
  bool indexed = false;

  bool kept = false;

  Corpus() {
    setMessagePresenter(&quiet);
    // As the program has it from its start: the word list opened to be read
    // readies the first scan.
    ReadyWordScanOnOpen();
    const char* keep = std::getenv("VELLUMAR_BENCH_KEEP");
    kept = keep != nullptr;
    root = kept ? fs::path(keep)
                : fs::temp_directory_path() / ("vellumar-bench-" + std::to_string(getpid()));
    fs::create_directories(root / "CFG");
    fs::create_directories(root / "TEMP");
    fs::create_directories(root / "F1");
    fs::current_path(root);
    Mem.Net = root.string();
    Mem.TempDir = (root / "TEMP").string();
    Mem.FileDir = root.string();
    MasIdxPath = root.string();
    Mem.Dirnamn = "F1";
    Mem.ForumType = 2;
    Mem.ForumNumber = 1;
    if (kept) {
      std::ifstream done(root / "indexed.txt");
      if (done >> messages) {
        indexed = std::getenv("VELLUMAR_BENCH_REINDEX") == nullptr;
        return;
      }
    }
    const char* lim = std::getenv("VELLUMAR_BENCH_MESSAGES");
    auto mails = splitMbox(readCorpusBytes(), lim ? std::stoul(lim) : SIZE_MAX);
    const char* rep = std::getenv("VELLUMAR_BENCH_REPEAT");
    const std::vector<MboxMail> first(mails.begin(), mails.end());
    for (unsigned long r = rep ? std::stoul(rep) : 1; r > 1; --r)
      mails.insert(mails.end(), first.begin(), first.end());
    OP_CLOSE(OpenShared, {4, 13});
    store::Transaction t;
    t.begin({&MsgText(), &vm::Mail()});
    uint32_t id = 1;
    for (const auto& m : mails) {
      vm::Mail().clear();
      vm::Mail().rec().MAILID = id;
      setField(vm::Mail().rec().SUBJECT, m.subject);
      vm::Mail().add();
      MsgText().clear();
      MsgText().rec().MSGNUMBER = id;
      MsgText().memo(TXT::MSGTEXT) = m.text;
      MsgText().add();
      ++id;
    }
    t.commit();
    closeAllFiles();
    messages = mails.size();
  }
  // Run from main before the program ends: the files are closed while
  // they all still stand (each is made on its first use, many after the
  // corpus, and so would be gone before a static corpus at exit).
  void finish() {
    closeAllFiles();
    setMessagePresenter(nullptr);
    if (kept) {
      if (indexed) std::ofstream(root / "indexed.txt") << messages << '\n';
      return;
    }
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Corpus*& corpusHeld() {
  static Corpus* c = nullptr;
  return c;
}

Corpus& corpus() {
  if (!corpusHeld()) corpusHeld() = new Corpus;
  return *corpusHeld();
}

// The index as bytes: WordList's file, and MasIdx along by_SysID then along
// by_WordId (positions left out: only the order they give matters).
void dumpIndex() {
  const char* dir = std::getenv("VELLUMAR_INDEX_DUMP");
  if (!dir) return;
  fs::create_directories(dir);
  closeAllFiles();
  OP_CLOSE(OpenShared, {FileNo::WordList, FileNo::MasIdx});
  std::error_code ec;
  fs::copy_file(WordList().name(), fs::path(dir) / "WordList.dat",
                fs::copy_options::overwrite_existing, ec);
  if (ec)
    std::fprintf(stderr, "cannot copy %s: %s\n", WordList().name().c_str(), ec.message().c_str());
  std::ofstream out(fs::path(dir) / "masidx.txt");
  auto& mas = MasIdx();
  size_t n = 0;
  out << "by_SysID\n";
  mas.set(MAS::by_SysID);
  while (mas.next() == store::Ok) {
    out << mas.rec().SYSID << ' ' << mas.rec().WORDID << '\n';
    ++n;
  }
  out << "by_WordId\n";
  mas.set(MAS::by_WordId);
  std::vector<uint32_t> words;
  while (mas.next() == store::Ok) {
    out << mas.rec().WORDID << ' ' << mas.rec().SYSID << '\n';
    if (words.empty() || words.back() != mas.rec().WORDID) words.push_back(mas.rec().WORDID);
  }
  out.close();
  // Each word's messages as a search walks them, a piece at a time: the
  // lines of by_WordId again (lists.txt).
  if (mas.keptAsLists()) {
    std::ofstream lists(fs::path(dir) / "lists.txt");
    lists << "by_WordId\n";
    std::vector<uint32_t> ids;
    for (uint32_t w : words) {
      uint64_t from = 0;
      for (bool more = true; more;) {
        if (mas.wordMessages(w, from, 100, ids, more) != store::Ok) {
          std::fprintf(stderr, "word %u: %s\n", w, mas.lastErrorText().c_str());
          break;
        }
        for (uint32_t id : ids) lists << w << ' ' << id << '\n';
        if (!ids.empty()) from = uint64_t{ids.back()} + 1;
      }
    }
  }
  if (!out) std::fprintf(stderr, "cannot write the MasIdx dump\n");
  std::ofstream stop(fs::path(dir) / "stopwords.txt");
  OP_CLOSE(OpenShared, {FileNo::StopWords});
  StopWords().set(STO::BY_THEWORD);
  while (StopWords().next() == store::Ok) stop << fieldText(StopWords().rec().THEWORD) << '\n';
  std::fprintf(stderr, "index dump: %zu MasIdx entries, %lld words\n", n,
               static_cast<long long>(WordList().records()));
  closeAllFiles();
}

// The high-water mark of resident memory starts again from the current use.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A line of /proc/self/status in MB (0 when unknown): VmHWM, the
// high-water mark of resident memory, or VmRSS, the resident memory now.
double statusMB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string name = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.rfind(name, 0) == 0) return std::stod(line.substr(name.size())) / 1024.0;
  return 0;
}

// The word index's files (and those beside them named after them), in MB.
double indexSizeMB() {
  closeAllFiles();
  OP_CLOSE(OpenShared, {FileNo::WordList, FileNo::MasIdx});
  const std::vector<fs::path> names{WordList().name(), MasIdx().name()};
  closeAllFiles();
  uintmax_t bytes = 0;
  std::error_code ec;
  for (const auto& n : names)
    for (const auto& e : fs::directory_iterator(n.parent_path(), ec))
      if (e.is_regular_file(ec) &&
          e.path().filename().string().rfind(n.filename().string(), 0) == 0)
        bytes += e.file_size(ec);
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// The first opening of the index files in the process, in ms (0 before it).
double& firstOpenMs() {
  static double ms = 0;
  return ms;
}

// The searches run with the index files held open, as by a window that
// uses them; BM_OpenIndexFiles gives what opening them costs, and each
// search reports the process's first opening (open_ms: the one before the
// first search of a process).
void ensureIndexed() {
  auto& c = corpus();
  if (!c.indexed) {
    uint32_t pos = 0, count = 0;
    int32_t needs = 0;
    Mem.DoTask = 2;
    INDEXFILE1(IndexRun::Full, 7, pos, 1, 2, needs, count);
    Mem.DoTask = 0;
    c.indexed = true;
  }
  static bool held = false;
  if (!held) {
    const auto start = std::chrono::steady_clock::now();
    OP_CLOSE(OpenShared, {4, 28, 29});
    firstOpenMs() =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  held = true;
}

void BM_IndexCorpus(benchmark::State& state) {
  auto& c = corpus();
  if (c.indexed) {
    for (auto _ : state) {
    }
    state.SetLabel("kept index, not measured");
    dumpIndex();
    return;
  }
  resetPeakMemory();
  // The corpus the benchmark holds is resident before the run starts: the
  // indexer's own share is peak_MB - before_MB.
  const double before = statusMB("VmRSS");
  for (auto _ : state) {
    uint32_t pos = 0, count = 0;
    int32_t needs = 0;
    Mem.DoTask = 2;  // no question before the full run
    const int r = INDEXFILE1(IndexRun::Full, 7, pos, 1, 2, needs, count);
    Mem.DoTask = 0;
    c.indexed = true;
    state.counters["result"] = r;
    state.counters["indexed"] = count;
  }
  state.counters["peak_MB"] = statusMB("VmHWM");
  state.counters["before_MB"] = before;
  state.counters["index_MB"] = indexSizeMB();
  dumpIndex();
  state.counters["messages/s"] =
      benchmark::Counter(static_cast<double>(c.messages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IndexCorpus)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The index check's count of the messages after the last indexed one, at
// its largest: a walk of MsgText in file order over every message (the
// check takes it when messages wait to be indexed).
void BM_CountMessagesAfter(benchmark::State& state) {
  auto& c = corpus();
  OP_CLOSE(OpenShared, {4});
  auto& text = MsgText();
  for (auto _ : state) {
    int64_t after = 0;
    text.set();
    if (text.next() == store::Ok)
      while (text.next() == store::Ok) ++after;
    if (after + 1 != static_cast<int64_t>(c.messages)) state.SkipWithError("walk incomplete");
  }
  OP_CLOSE(CloseCounted, {4});
  state.counters["messages"] = static_cast<double>(c.messages);
}
BENCHMARK(BM_CountMessagesAfter)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenIndexFiles(benchmark::State& state) {
  ensureIndexed();
  OP_CLOSE(ForceClose, {4, 28, 29});
  for (auto _ : state) {
    OP_CLOSE(OpenShared, {4, 28, 29});
    OP_CLOSE(CloseCounted, {4, 28, 29});
  }
  OP_CLOSE(OpenShared, {4, 28, 29});
}
BENCHMARK(BM_OpenIndexFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

SearchTerm termOf(const std::string& word, bool isNot = false) {
  ensureIndexed();  // a kept index: the program directory set up first
  OP_CLOSE(OpenShared, {28});
  WordList().clear();
  setField(WordList().rec().THEWORD, word);
  SearchTerm t{isNot ? "NOT" : "", word, 0, 0, 0};
  if (WordList().get(WOR::by_theWord) == store::Ok) {
    t.count = WordList().rec().WORDCOUNT;
    t.wordId = WordList().rec().WORDID;
  }
  OP_CLOSE(CloseCounted, {28});
  return t;
}

// Answers "Search More?" with Yes (the whole search) or Cancel (its first
// block only); every other box gets its default button.
struct SearchAnswers : MessagePresenter {
  bool more = true;
  unsigned show(const MessageBoxRequest& r) override {
    if (r.title == "Search More?") return more ? BtnYes : BtnCancel;
    return r.defaultButton;
  }
};

// Page faults of the process so far that read nothing from disk: on a
// virtual machine each can cost as much as reading a page.
long minorFaults() {
  struct rusage use {};
  getrusage(RUSAGE_SELF, &use);
  return use.ru_minflt;
}

// One search: the finder's words (when options are given) or fixed lists.
size_t runSearch(const SearchTermQueue& andTerms, const SearchTermQueue& orTerms,
                 const FinderOptions* find) {
  SearchResultQueue results;
  SearchWordQueue words;
  SearchTermQueue orQ = orTerms, andQ = andTerms;
  PhraseWordQueue phrase;
  FoundWordQueue found;
  SearchState st;
  ProfessionalSearch s(results, words, orQ, andQ, phrase, found, st);
  s.open();
  if (find) {
    const bool closed = s.insert(*find);
    if (!closed && !found.empty()) {
      s.selectAll();
      s.addToList(ProfessionalSearch::List::Or);
      s.getMsgs();
    }
  } else {
    s.getMsgs();
  }
  s.close();
  return results.size();
}

// state.range(0): 0 the first block, 1 the whole search.
void searchBench(benchmark::State& state, SearchTermQueue andTerms, SearchTermQueue orTerms,
                 const FinderOptions* find) {
  ensureIndexed();
  SearchAnswers answers;
  answers.more = state.range(0) != 0;
  MessagePresenter* before = setMessagePresenter(&answers);
  // The first run of a search meets its index pages cold; it is timed on
  // its own (cold_ms) and the iterations time the runs after it.
  const long faultsBefore = minorFaults();
  const auto coldStart = std::chrono::steady_clock::now();
  size_t hits = runSearch(andTerms, orTerms, find);
  const std::chrono::duration<double, std::milli> cold =
      std::chrono::steady_clock::now() - coldStart;
  state.counters["cold_ms"] = cold.count();
  state.counters["open_ms"] = firstOpenMs();
  state.counters["cold_faults"] = static_cast<double>(minorFaults() - faultsBefore);
  if (std::getenv("VELLUMAR_BENCH_FIRST_ONLY") != nullptr) {
    for (auto _ : state) {
    }
  } else {
    for (auto _ : state) hits = runSearch(andTerms, orTerms, find);
  }
  setMessagePresenter(before);
  state.counters["hits"] = static_cast<double>(hits);
  state.SetLabel(answers.more ? "whole" : "first");
}

FinderOptions finder(const std::string& text) {
  FinderOptions o;
  o.text = text;
  return o;
}

void BM_SearchCommonWord(benchmark::State& s) { searchBench(s, {termOf("COMPILER")}, {}, nullptr); }
void BM_SearchTwoWordAnd(benchmark::State& s) {
  searchBench(s, {termOf("COMPILER"), termOf("GCC")}, {}, nullptr);
}
void BM_SearchNot(benchmark::State& s) {
  searchBench(s, {termOf("COMPILER"), termOf("GCC", true)}, {}, nullptr);
}
void BM_SearchPhrase(benchmark::State& s) {
  FinderOptions o = finder("cross compiler");
  o.phrase = true;
  searchBench(s, {}, {}, &o);
}
void BM_SearchSoundex(benchmark::State& s) {
  FinderOptions o = finder("ralf");
  o.soundex = true;
  searchBench(s, {}, {}, &o);
}
void BM_SearchStartsWith(benchmark::State& s) {
  FinderOptions o = finder("interr");
  searchBench(s, {}, {}, &o);
}
void BM_SearchWholeWord(benchmark::State& s) {
  FinderOptions o = finder("interrupt");
  o.wholeWord = true;
  searchBench(s, {}, {}, &o);
}
void BM_SearchContains(benchmark::State& s) {
  FinderOptions o = finder("errupt");
  o.startsWith = false;
  searchBench(s, {}, {}, &o);
}
void BM_SearchApproximate(benchmark::State& s) {
  FinderOptions o = finder("compiler");
  o.approximate = true;
  o.startsWith = false;
  o.degree = 1;
  searchBench(s, {}, {}, &o);
}
void BM_SearchApproximate2(benchmark::State& s) {
  FinderOptions o = finder("interrupt");
  o.approximate = true;
  o.startsWith = false;
  o.degree = 2;
  searchBench(s, {}, {}, &o);
}
// The word list scan alone, each mode (range(0) the mode, the word prepared
// as the finder would).
void BM_WordListScan(benchmark::State& state) {
  ensureIndexed();
  OP_CLOSE(OpenShared, {28});
  std::vector<DatFieldEntry> fields;
  DatFileInfo info;
  ReadDatHeader(WordList(), fields, info);
  const int mode = static_cast<int>(state.range(0));
  const std::string text = mode == SoundexMode       ? SoundexCode("RALF")
                           : mode == ApproximateMode ? "COMPILER"
                           : mode == ContainsMode    ? "ERRUPT"
                                                     : "INTERR";
  size_t found = 0;
  for (auto _ : state) {
    MatchedRecordQueue q;
    SINGLE_ONEFLD(q, info, fields, mode, text, 1, false, false);
    found = q.size();
  }
  OP_CLOSE(CloseCounted, {28});
  state.counters["words"] = static_cast<double>(found);
}
BENCHMARK(BM_WordListScan)
    ->Unit(benchmark::kMillisecond)
    ->Arg(SoundexMode)
    ->Arg(ApproximateMode)
    ->Arg(ContainsMode)
    ->Arg(StartsWithMode);

// The first scan after the word list is written outside an index run (as
// a purge and the word-count clean-up write it: range(1) words' counts
// changed, a tenth of them deleted and added again, in a transaction),
// each mode (range(0)), the list held open; the writes and the kept file
// made beforehand are not timed. range(2) 0: the kept file is made before
// each round; 1: once, before the first (rounds of writes follow one
// another, as purges without an index run between them).
void BM_WordListScanAfterPurge(benchmark::State& state) {
  ensureIndexed();
  const std::string list = [] {
    OP_CLOSE(OpenShared, {28});
    std::string name = CurrentFileName(WordList());
    OP_CLOSE(CloseCounted, {28});
    return name;
  }();
  std::vector<DatFieldEntry> fields;
  DatFileInfo info;
  ReadDatHeader(list, fields, info);
  const int mode = static_cast<int>(state.range(0));
  const auto written = static_cast<int>(state.range(1));
  const std::string text = mode == SoundexMode       ? SoundexCode("RALF")
                           : mode == ApproximateMode ? "COMPILER"
                                                     : "ERRUPT";
  size_t found = 0;
  int round = 0;
  bool made = false;
  for (auto _ : state) {
    state.PauseTiming();
    if (!made || state.range(2) == 0) PrepareWordScanFile(list);
    made = true;
    OP_CLOSE(OpenShared, {28});
    auto& words = WordList();
    store::Transaction tx;
    tx.begin({&words}, 5);
    words.set(WOR::by_WordId);
    std::vector<std::vector<uint8_t>> again;
    for (int i = 0; i < written && words.next() == store::Ok; ++i) {
      words.rec().WORDCOUNT += (++round % 2) ? 1 : -1;
      words.put();
      if (i % 10 == 0) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&words.rec());
        again.emplace_back(bytes, bytes + sizeof words.rec());
        words.erase();
      }
    }
    for (const auto& bytes : again) {
      words.clear();
      std::memcpy(&words.rec(), bytes.data(), bytes.size());
      words.add();
    }
    tx.commit();
    OP_CLOSE(CloseCounted, {28});
    ReadDatInfo(list, info);
    state.ResumeTiming();
    MatchedRecordQueue q;
    SINGLE_ONEFLD(q, info, fields, mode, text, 1, false, false);
    found = q.size();
  }
  state.counters["words"] = static_cast<double>(found);
}
BENCHMARK(BM_WordListScanAfterPurge)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Args({SoundexMode, 1000, 0})
    ->Args({ContainsMode, 1000, 0})
    ->Args({ApproximateMode, 1000, 0})
    ->Args({SoundexMode, 1000, 1})
    ->Args({ContainsMode, 1000, 1})
    ->Args({ApproximateMode, 1000, 1});

// VELLUMAR_BENCH_ITERATIONS: the warm runs of each search (default 5; more
// for a profile of the warm search).
int searchIterations() {
  const char* v = std::getenv("VELLUMAR_BENCH_ITERATIONS");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 5;
}
#define SEARCH_BENCH(f) \
  BENCHMARK(f)->Unit(benchmark::kMillisecond)->Iterations(searchIterations())->Arg(0)->Arg(1)
SEARCH_BENCH(BM_SearchCommonWord);
SEARCH_BENCH(BM_SearchTwoWordAnd);
SEARCH_BENCH(BM_SearchNot);
SEARCH_BENCH(BM_SearchPhrase);
SEARCH_BENCH(BM_SearchSoundex);
SEARCH_BENCH(BM_SearchStartsWith);
SEARCH_BENCH(BM_SearchWholeWord);
SEARCH_BENCH(BM_SearchContains);
SEARCH_BENCH(BM_SearchApproximate);
SEARCH_BENCH(BM_SearchApproximate2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (Corpus* c = corpusHeld()) {
    c->finish();
    delete c;
    corpusHeld() = nullptr;
  }
  return 0;
}

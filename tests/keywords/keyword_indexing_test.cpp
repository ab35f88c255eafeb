// Key-word indexing on forum and mail databases written through the record
// layer; every run is checked against a brute-force scan of the same texts
// that shares nothing with the indexer but the stored records.
#include "app/keywords/keyword_indexing.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/upkeep/upkeep_codes.h"
#include "app/upkeep/upkeep_marker.h"
#include "lib/files/busy.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/keyword_codes.h"
#include "lib/files/records.h"
#include "lib/files/settings.h"
#include "platform/core/text.h"
#include "platform/store/fault_vfs.h"
#include "tests/store/store_fixture.h"
#include "tests/support/full_disk.h"
#include "tests/support/program_dir.h"

namespace vm::keywords::test {
namespace {

using Link = std::pair<uint32_t, uint32_t>;  // code id, text number

struct View : upkeep::UpkeepView {
  std::vector<std::string> statuses, titles;
  upkeep::WindowTexts texts;
  int32_t counters[3] = {};
  void setTitle(const std::string& t) override { titles.push_back(t); }
  void setTexts(const upkeep::WindowTexts& t) override { texts = t; }
  void showStatus(const std::string& t) override {
    if (statuses.empty() || statuses.back() != t) statuses.push_back(t);
  }
  void showCounters(int32_t a, int32_t b, int32_t c) override {
    counters[0] = a;
    counters[1] = b;
    counters[2] = c;
  }
};

// ---- the brute-force oracle -------------------------------------------------

bool isWordChar(unsigned char c, bool numericPattern) {
  if (numericPattern) return c >= '0' && c <= '9';
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '1' || (c >= 128 && c <= 133);
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string up(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

bool numeric(const std::string& p) {
  if (p.empty()) return false;
  for (char c : p)
    if (c < '0' || c > '9') return false;
  return true;
}

// Every position, one by one.
bool contains(std::string text, std::string pattern, bool caseSensitive, bool wholeWord) {
  text = rtrim(text);
  pattern = rtrim(pattern);
  if (!caseSensitive) {
    text = up(text);
    pattern = up(pattern);
  }
  if (pattern.empty()) return false;
  const bool num = numeric(pattern);
  for (std::size_t i = 0; i + pattern.size() <= text.size(); ++i) {
    if (text.compare(i, pattern.size(), pattern) != 0) continue;
    if (!wholeWord) return true;
    const std::size_t end = i + pattern.size();
    const bool left = i == 0 || !isWordChar(static_cast<unsigned char>(text[i - 1]), num);
    const bool right =
        end == text.size() || !isWordChar(static_cast<unsigned char>(text[end]), num);
    if (left && right) return true;
  }
  return false;
}

// What one set has and the other lacks, for the failure message.
std::string difference(const std::set<Link>& got, const std::set<Link>& want) {
  std::string out;
  for (auto& l : got)
    if (!want.count(l))
      out += " extra(" + std::to_string(l.first) + "," + std::to_string(l.second) + ")";
  for (auto& l : want)
    if (!got.count(l))
      out += " missing(" + std::to_string(l.first) + "," + std::to_string(l.second) + ")";
  return out;
}

constexpr int32_t kDay = 80000;
constexpr uint32_t kNoThread = 99;

class KeyWordTest : public ::testing::Test {
 public:
  vm::test::ProgramDir dir;
  uint32_t nextCode = 1;

  void open(int forumType) {
    Mem.DoTask = TaskMode::Interactive;
    resetSettings();
    resetBusyCount();
    Mem.ForumNumber = 7;
    Mem.Dirnamn = "F7";
    Mem.ForumType = forumType;
    Mem.Description = "Tech Talk    ";
    std::filesystem::create_directories(dir.path() / "F7");
    OP_CLOSE(OpenShared, {FileNo::Codes, FileNo::SIndex, FileNo::MsgText, FileNo::MsgNmbr,
                          FileNo::Threads, FileNo::Mail});
  }
  void TearDown() override {
    closeAllFiles();
    resetBusyCount();
  }

  uint32_t addCode(const std::string& text, bool matchCase = false, bool word = false,
                   uint8_t type = KeyWordCode) {
    auto& c = Codes();
    c.clear();
    c.rec().TYPE = type;
    setField(c.rec().INDEX, text);
    c.rec().ID = nextCode++;
    c.rec().CHARCASE = matchCase;
    c.rec().WORDONLY = word;
    EXPECT_EQ(c.add(), 0);
    return c.rec().ID;
  }
  void deleteCode(uint32_t id) {
    auto& c = Codes();
    c.set();
    while (c.next() == 0)
      if (c.rec().ID == id) {
        ASSERT_EQ(c.erase(), 0);
        return;
      }
  }
  void addForumText(uint32_t number, uint32_t thread, const std::string& heading,
                    const std::string& text, int32_t date, int32_t time, bool header = true) {
    auto& t = Threads();
    t.clear();
    t.rec().THREADNUMBER = thread;
    if (thread != kNoThread && t.get(THR::ThreadKey) != 0) {
      t.clear();
      t.rec().THREADNUMBER = thread;
      setField(t.rec().ALPHA, heading.substr(0, std::min<std::size_t>(10, heading.size())));
      if (heading.size() > 10) setField(t.rec().BETA, heading.substr(10));
      ASSERT_EQ(t.add(), 0);
    }
    if (header) {
      auto& m = MsgNmbr();
      m.clear();
      m.rec().MSGNUMBER = number;
      m.rec().THREADNUMBER = thread;
      m.rec().DATE = date;
      ASSERT_EQ(m.add(), 0);
    }
    addText(number, text, date, time);
  }
  void addMail(uint32_t number, const std::string& subject, const std::string& text, int32_t date,
               int32_t time) {
    auto& m = Mail();
    m.clear();
    m.rec().MAILID = number;
    m.rec().DATE = date;
    m.rec().TIME = time;
    setField(m.rec().SUBJECT, subject);
    ASSERT_EQ(m.add(), 0);
    addText(number, text, date, time);
  }
  void addText(uint32_t number, const std::string& text, int32_t date, int32_t time) {
    auto& x = MsgText();
    x.clear();
    x.rec().MSGNUMBER = number;
    x.rec().DATE = date;
    x.rec().TIME = time;
    x.memo(TXT::MSGTEXT) = text;
    ASSERT_EQ(x.add(), 0);
  }

  std::set<Link> links() {
    std::set<Link> out;
    auto& s = SIndex();
    s.set();
    while (s.next() == 0) EXPECT_TRUE(out.insert({s.rec().ID, s.rec().MSGNUMBER}).second);
    return out;
  }
  struct CodeRowCopy {
    std::string text;
    bool matchCase, word;
    uint32_t count;
    int32_t date, time;
  };
  std::map<uint32_t, CodeRowCopy> codes() {
    std::map<uint32_t, CodeRowCopy> out;
    auto& c = Codes();
    c.set();
    while (c.next() == 0)
      out[c.rec().ID] = {fieldText(c.rec().INDEX),
                         c.rec().CHARCASE == 1,
                         c.rec().WORDONLY == 1,
                         c.rec().COUNT,
                         c.rec().DATE,
                         c.rec().TIME};
    return out;
  }
  // The subject of a text as the oracle sees it, from the stored headers.
  bool subjectOf(uint32_t number, std::string& subject) {
    if (Mem.ForumType == 2) {
      auto& m = Mail();
      m.clear();
      m.rec().MAILID = number;
      if (m.get(MAI::IdKey) != 0) return false;
      subject = std::string(m.rec().SUBJECT, 50);
      return true;
    }
    auto& m = MsgNmbr();
    m.clear();
    m.rec().MSGNUMBER = number;
    if (m.get(MSG::IdKey) != 0) return false;
    auto& t = Threads();
    t.clear();
    t.rec().THREADNUMBER = m.rec().THREADNUMBER;
    if (t.get(THR::ThreadKey) != 0) return false;
    subject = std::string(t.rec().ALPHA, 10) + std::string(t.rec().BETA, 40);
    return true;
  }
  // Every (code, text) pair that matches, over every text.
  std::set<Link> bruteForce(const std::set<uint32_t>& only = {}) {
    std::set<Link> out;
    auto all = codes();
    auto& x = MsgText();
    x.set();
    std::vector<std::pair<uint32_t, std::string>> texts;
    while (x.next() == 0) texts.emplace_back(x.rec().MSGNUMBER, x.memo(TXT::MSGTEXT));
    for (auto& [number, text] : texts) {
      std::string subject;
      if (!subjectOf(number, subject)) continue;
      for (auto& [id, c] : all) {
        if (!only.empty() && !only.count(id)) continue;
        if (contains(subject, c.text, c.matchCase, c.word) ||
            contains(text, c.text, c.matchCase, c.word))
          out.insert({id, number});
      }
    }
    return out;
  }
  void expectCountsMatchLinks() {
    std::map<uint32_t, uint32_t> per;
    for (auto& l : links()) ++per[l.first];
    for (auto& [id, c] : codes()) EXPECT_EQ(c.count, per[id]) << c.text;
  }

  // Opens, starts and ticks to the end (or for at most `ticks` ticks).
  struct Run {
    View view;
    std::unique_ptr<KeyWordIndexing> frame;
  };
  std::unique_ptr<Run> begin() {
    auto r = std::make_unique<Run>();
    r->frame = std::make_unique<KeyWordIndexing>(r->view);
    EXPECT_TRUE(r->frame->open());
    r->frame->start();
    return r;
  }
  uint32_t runToEnd() {
    auto r = begin();
    for (int i = 0; i < 1000000 && !r->frame->ended(); ++i) {
      r->frame->tick();
      if (r->frame->run().Step == 3 && !r->frame->ended()) r->frame->close();
    }
    EXPECT_TRUE(r->frame->ended());
    EXPECT_EQ(r->frame->run().Completed, 1);
    return r->frame->newLinks();
  }
};

const char* kVocabulary[] = {"alpha", "Beta", "GAMMA", "delta", "net",   "network", "1999",
                             "21999", "x1",   "café",  "tech",  "Tech.", "TECHNO",  "modem",
                             "z",     "a-b",  "Ohm",   "ohms",  "OS/2",  "os2"};

std::string randomText(std::mt19937& rng, int words) {
  std::string s;
  std::uniform_int_distribution<int> pick(0, std::size(kVocabulary) - 1);
  std::uniform_int_distribution<int> sep(0, 5);
  const char* seps[] = {" ", " ", ", ", "\r\n", "-", ""};
  for (int i = 0; i < words; ++i) {
    s += kVocabulary[pick(rng)];
    s += seps[sep(rng)];
  }
  return s;
}

void addCodes(KeyWordTest& t) {
  t.addCode("tech");                          // anywhere, any case
  t.addCode("Tech", true);                    // case
  t.addCode("net", false, true);              // whole word
  t.addCode("1999", false, true);             // numeric whole word: digits bound it
  t.addCode("OS/2", true, true);              // case and word
  t.addCode("ohm", false, false, TopicCode);  // a topic is matched the same way
  t.addCode("modem alpha");                   // two words
}

TEST_F(KeyWordTest, LinksExactlyWhatTheBruteForceScanFindsAndCountsThem) {
  open(1);
  std::mt19937 rng(20);
  addCodes(*this);
  for (uint32_t n = 1; n <= 400; ++n)
    addForumText(n, 1 + n % 37, randomText(rng, 3), randomText(rng, 1 + n % 40), kDay + n % 9,
                 static_cast<int32_t>(rng() % 8640000) + 1);
  const uint32_t added = runToEnd();
  const auto expected = bruteForce();
  EXPECT_EQ(links(), expected);
  EXPECT_EQ(added, expected.size());
  expectCountsMatchLinks();
  // Nothing new: nothing added, counts unchanged.
  EXPECT_EQ(runToEnd(), 0u);
  EXPECT_EQ(links(), expected);
  expectCountsMatchLinks();
  // A new key word is tried on every text, whatever the marks of the others.
  const uint32_t late = addCode("GAMMA");
  const uint32_t more = runToEnd();
  EXPECT_EQ(links(), bruteForce());
  EXPECT_EQ(more, bruteForce({late}).size());
  EXPECT_GT(more, 0u);
  expectCountsMatchLinks();
}

TEST_F(KeyWordTest, MailSubjectsAndTextsAreSearched) {
  open(2);
  std::mt19937 rng(7);
  addCodes(*this);
  for (uint32_t n = 1; n <= 200; ++n)
    addMail(n, randomText(rng, 4), randomText(rng, n % 30), kDay + n % 4,
            static_cast<int32_t>(rng() % 8640000) + 1);
  runToEnd();
  EXPECT_EQ(links(), bruteForce());
  expectCountsMatchLinks();
}

TEST_F(KeyWordTest, TableOfMatchingRules) {
  open(2);
  struct Case {
    const char* code;
    bool matchCase, word;
    std::string subject;
    std::string text;
    bool linked;
  } cases[] = {
      {"tech", false, false, "", "HIGH-TECH world", true},
      {"tech", true, false, "", "HIGH-TECH world", false},
      {"tech", false, true, "", "technology", false},
      {"tech", false, true, "Tech news", "", true},
      {"1999", false, true, "", "in 21999", false},
      {"1999", false, true, "", "year1999", true},  // letters do not bound a number
      {"net", false, true, "", "net1", false},      // the digit 1 bounds a word
      {"net", false, true, "", "net2", true},
      {"modem", false, false, "", std::string(40000, 'x') + " modem", true},
  };
  for (const auto& c : cases) {
    for (auto* f :
         {static_cast<store::RecordFile*>(&Codes()), static_cast<store::RecordFile*>(&SIndex()),
          static_cast<store::RecordFile*>(&MsgText()), static_cast<store::RecordFile*>(&Mail())})
      ASSERT_EQ(f->empty(), 0);
    const uint32_t id = addCode(c.code, c.matchCase, c.word);
    addMail(5, c.subject, c.text, kDay, 100);
    runToEnd();
    EXPECT_EQ(links().count({id, 5u}) == 1, c.linked)
        << c.code << " in " << c.subject << "/" << c.text.substr(0, 30);
  }
}

TEST_F(KeyWordTest, ClosedDuringTheScanCountsAndMarksAndTheNextRunMissesNothing) {
  open(1);
  std::mt19937 rng(3);
  addCodes(*this);
  // Texts of one date stored out of time order (later positions, earlier
  // times), then one import's texts sharing one (date, time).
  constexpr int32_t kImportTime = 5000000;
  uint32_t n = 0;
  for (int i = 0; i < 60; ++i) {
    ++n;
    addForumText(n, 1 + n % 5, "tech " + std::to_string(n), randomText(rng, 10), kDay,
                 1 + (i * 37) % 60 * 100000);
  }
  for (int i = 0; i < 60; ++i) {
    ++n;
    addForumText(n, 1 + n % 5, "", randomText(rng, 10), kDay + 1, kImportTime);
  }
  for (int stop : {1, 3, 7}) {
    auto r = begin();
    ASSERT_LT(r->frame->run().TickLimit, 40);  // several ticks per date
    for (int i = 0; i < stop && !r->frame->ended(); ++i) r->frame->tick();
    if (r->frame->run().Step == 1) {
      r->frame->close();
      EXPECT_TRUE(r->frame->ended());
      EXPECT_EQ(r->frame->run().Completed, 1);
      expectCountsMatchLinks();
      // Every code is stamped with the same mark: a (date, time) every text
      // before which has been tried.
      for (auto& [id, c] : codes()) EXPECT_EQ(c.date, r->frame->markDate());
    }
    // The import is still storing texts of its (date, time) meanwhile.
    ++n;
    addForumText(n, 2, "", "tech network 1999", kDay + 1, kImportTime);
  }
  runToEnd();
  EXPECT_EQ(links(), bruteForce()) << difference(links(), bruteForce());
  expectCountsMatchLinks();
}

TEST_F(KeyWordTest, CodesChangedDuringTheRun) {
  open(1);
  const uint32_t kept = addCode("alpha");
  const uint32_t doomed = addCode("beta");
  for (uint32_t n = 1; n <= 50; ++n) addForumText(n, 1, "", "alpha beta", kDay, n);
  auto r = begin();
  r->frame->tick();  // the start
  const uint32_t late = addCode("alpha beta");
  deleteCode(doomed);
  while (!r->frame->ended()) {
    r->frame->tick();
    if (r->frame->run().Step == 3 && !r->frame->ended()) r->frame->close();
  }
  auto all = codes();
  // The code added meanwhile was tried on nothing: still never indexed, and
  // its count is its links (none).
  EXPECT_EQ(all[late].date, 0);
  EXPECT_EQ(all[late].count, 0u);
  EXPECT_NE(all[kept].date, 0);
  for (auto& l : links()) EXPECT_NE(l.first, doomed);
  EXPECT_EQ(links().size(), 50u);
  // The next run tries the new one on every text.
  runToEnd();
  EXPECT_EQ(codes()[late].count, 50u);
  expectCountsMatchLinks();
}

TEST_F(KeyWordTest, TextsWithoutHeaderOrThreadAreNeverLinked) {
  open(1);
  addCode("alpha");
  addForumText(1, 1, "heading", "alpha", kDay, 1);
  addForumText(2, 1, "", "alpha", kDay, 2, false);   // no header
  addForumText(3, kNoThread, "", "alpha", kDay, 3);  // no thread
  runToEnd();
  EXPECT_EQ(links(), (std::set<Link>{{1, 1}}));
}

TEST_F(KeyWordTest, TitlesTextsAndStartWithoutCodes) {
  open(1);
  auto r = std::make_unique<Run>();
  r->frame = std::make_unique<KeyWordIndexing>(r->view);
  ASSERT_TRUE(r->frame->open());
  EXPECT_EQ(r->view.titles.back(), " Standard Word Indexing [Tech Talk]");
  EXPECT_EQ(r->view.texts.labels[0], "Number of Key Words:");
  EXPECT_EQ(r->view.texts.labels[1], "Existing number of indexes:");
  EXPECT_EQ(r->view.texts.labels[2], "New indexes added:");
  r->frame->start();
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_EQ(dir.boxes().shown[0].title, " Option not available!");
  EXPECT_FALSE(r->frame->running());
  EXPECT_FALSE(r->frame->ended());
  r->frame->close();
  // With a code it starts.
  addCode("alpha");
  addForumText(1, 1, "x", "alpha", kDay, 1);
  r = std::make_unique<Run>();
  r->frame = std::make_unique<KeyWordIndexing>(r->view);
  ASSERT_TRUE(r->frame->open());
  r->frame->start();
  EXPECT_TRUE(r->frame->running());
  EXPECT_EQ(r->view.titles.back(), " Key Word Indexing .. Please Wait!");
  while (!r->frame->ended()) {
    r->frame->tick();
    if (r->frame->run().Step == 3 && !r->frame->ended()) r->frame->close();
  }
  EXPECT_EQ(r->view.statuses,
            (std::vector<std::string>{"Indexing key words!", "Counting indexes per key word!"}));
  EXPECT_EQ(r->view.counters[2], 1);
  r.reset();
  Mem.DoTask = TaskMode::Due;
  View v;
  KeyWordIndexing scheduled(v);
  ASSERT_TRUE(scheduled.open());
  EXPECT_EQ(v.titles.front(), " Scheduled Standard Word Indexing [Tech Talk]");
  scheduled.close();
}

TEST_F(KeyWordTest, EachTextIsUpperCasedOnceWhateverTheNumberOfCodes) {
  open(1);
  for (int i = 0; i < 30; ++i) addCode("word" + std::to_string(i));
  for (uint32_t n = 1; n <= 20; ++n) addForumText(n, 1, "", "nothing to find here", kDay, n);
  auto r = begin();
  while (!r->frame->ended()) {
    r->frame->tick();
    if (r->frame->run().Step == 3 && !r->frame->ended()) r->frame->close();
  }
  EXPECT_EQ(r->frame->upperCased(), 20u);
}

// The database of the kill and full-disk runs: 120 forum texts in 13
// threads, each message naming its thread as stored, the threads counted.
void buildSweepDatabase(KeyWordTest& kw) {
  closeAllFiles();
  std::filesystem::remove_all(kw.dir.path() / "F7");
  kw.nextCode = 1;
  kw.open(1);
  OP_CLOSE(OpenShared, {FileNo::Person, FileNo::PLINK, FileNo::Sections, FileNo::Forums,
                        FileNo::WordList, FileNo::MasIdx});
  std::mt19937 rng(31);
  addCodes(kw);
  for (uint32_t n = 1; n <= 120; ++n)
    kw.addForumText(n, 1 + n % 13, randomText(rng, 3), randomText(rng, 1 + n % 30), kDay + n % 5,
                    static_cast<int32_t>(rng() % 8640000) + 1);
  // Each message names its thread by heading and number, as stored.
  auto& t = Threads();
  auto& msg = MsgNmbr();
  msg.set();
  while (msg.next() == 0) {
    const store::Position at = msg.position();
    t.clear();
    t.rec().THREADNUMBER = msg.rec().THREADNUMBER;
    ASSERT_EQ(t.get(THR::ThreadKey), 0);
    ASSERT_EQ(msg.getByPosition(at), 0);
    std::memcpy(msg.rec().THREADALPHA, t.rec().ALPHA, sizeof msg.rec().THREADALPHA);
    ASSERT_EQ(msg.put(), 0);
  }
  t.set();
  while (t.next() == 0) {
    uint32_t count = 0;
    auto& m = MsgNmbr();
    m.set();
    while (m.next() == 0) count += m.rec().THREADNUMBER == t.rec().THREADNUMBER;
    t.rec().MSGCOUNT = count;
    ASSERT_EQ(t.put(), 0);
  }
  closeAllFiles();
}

void reopenSweepFiles() {
  OP_CLOSE(OpenShared, {FileNo::Codes, FileNo::SIndex, FileNo::MsgText, FileNo::MsgNmbr,
                        FileNo::Threads, FileNo::Mail, FileNo::Person, FileNo::PLINK,
                        FileNo::Sections, FileNo::Forums, FileNo::WordList, FileNo::MasIdx});
}

// Killed at every call of the run that changes the disk, each from a fresh
// copy: every link the kill left is one the texts call for; the counts
// agree with the links, or the marker says that the count is pending and
// the clean-up done as the database is made active sets them; a run after
// it links everything and counts it. Kills before the links committed and
// after both occur.
TEST_F(KeyWordTest, KilledAtEveryCallTheCountsAgreeOrAreMarkedAndMended) {
  auto build = [&] { buildSweepDatabase(*this); };
  auto reopen = [] { reopenSweepFiles(); };
  // The child: the run with the fault layer armed; 0 when it completed.
  auto child = [&](int64_t killAt, store::fault::Counts& completed) {
    return store::test::runKilledChild(
        [&](int fd) {
          setenv("VELLUMAR_SYNC", "NORMAL", 1);
          store::fault::install(true);
          reopen();
          View view;
          KeyWordIndexing k(view);
          store::fault::arm({killAt, -1});
          if (!k.open()) _exit(3);
          k.start();
          for (int i = 0; i < 1000000 && !k.ended(); ++i) {
            k.tick();
            if (k.run().Step == 3 && !k.ended()) k.close();
          }
          store::test::reportRunAndExit(fd, k.run().Completed == 1);
        },
        completed);
  };
  build();
  store::fault::Counts whole, ignored;
  ASSERT_EQ(child(0, whole), 0);
  ASSERT_GT(whole.calls, 5);
  const int64_t stride = std::max<int64_t>(1, whole.calls / 60);
  int before = 0, after = 0;
  for (int64_t killAt = 1; killAt <= whole.calls; killAt += stride) {
    SCOPED_TRACE("killed at call " + std::to_string(killAt));
    build();
    ASSERT_EQ(child(killAt, ignored), store::fault::kKilledStatus);
    reopen();
    const auto all = bruteForce();
    if (links().empty())
      ++before;
    else if (links() == all)
      ++after;
    if (upkeep::UpkeepPending()) EXPECT_TRUE(upkeep::MendUpkeep());
    for (const Link& l : links()) EXPECT_TRUE(all.count(l)) << l.first << "," << l.second;
    expectCountsMatchLinks();
    EXPECT_FALSE(upkeep::UpkeepPending());
    runToEnd();
    EXPECT_EQ(links(), all);
    expectCountsMatchLinks();
    if (HasFailure()) break;
  }
  // Killed before the links committed, and after.
  EXPECT_GT(before, 0);
  EXPECT_GT(after, 0);
}

// A disk that fills up at points spread over the run (the budget of bytes
// that writes may still write): the run ends with the driver's words in
// its box and never halts; every link left is one the texts call for, and
// the counts agree with them or the marker says that they are pending and
// the clean-up sets them; the run with room links and counts everything.
TEST_F(KeyWordTest, AFullDiskStopsTheRunWithTheDriversWordsAndTheNextRunCompletes) {
  int stopped = 0, linkedNotCounted = 0;
  for (int64_t budget = 0; budget <= 135168; budget += 8192) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    buildSweepDatabase(*this);
    View view;
    store::fault::Counts c;
    int completed = 0;
    {
      vm::test::DiskBudget disk;
      reopenSweepFiles();
      dir.boxes().shown.clear();
      KeyWordIndexing k(view);
      ASSERT_TRUE(k.open());
      disk.arm(budget);
      try {
        k.start();
        for (int i = 0; i < 1000000 && !k.ended(); ++i) {
          k.tick();
          if (k.run().Step == 3 && !k.ended()) k.close();
        }
      } catch (const std::exception& e) {
        ADD_FAILURE() << "halted: " << e.what();
      }
      completed = k.run().Completed;
      c = disk.end();
    }
    reopenSweepFiles();
    if (c.failedWrites > 0) {
      ++stopped;
      EXPECT_NE(completed, 1);
      vm::test::expectFullDiskReported(dir.boxes());
    } else {
      EXPECT_EQ(completed, 1);
    }
    const auto all = bruteForce();
    for (const Link& l : links()) EXPECT_TRUE(all.count(l)) << l.first << "," << l.second;
    if (upkeep::UpkeepPending()) {
      linkedNotCounted += !links().empty();
      EXPECT_TRUE(upkeep::MendUpkeep());
    }
    expectCountsMatchLinks();
    EXPECT_FALSE(upkeep::UpkeepPending());
    runToEnd();
    EXPECT_EQ(links(), all);
    expectCountsMatchLinks();
    EXPECT_TRUE(dir.halts().empty());
    if (HasFailure()) break;
  }
  // Stopped in the scan and in the count.
  EXPECT_GT(stopped, linkedNotCounted);
  EXPECT_GT(linkedNotCounted, 0);
}

}  // namespace
}  // namespace vm::keywords::test

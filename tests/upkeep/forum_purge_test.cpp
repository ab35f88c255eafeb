// The forum and newsgroup purge and count on a database written through the
// record layer, with a word index beside it; after every run the word index,
// the key-word counts, the alias links and the counts of threads, sections
// and the database are checked by brute force.
#include "app/upkeep/forum_purge.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/frame/current_db.h"
#include "app/frame/dispatcher.h"
#include "app/upkeep/forum_purge_window.h"
#include "app/upkeep/upkeep_codes.h"
#include "app/upkeep/upkeep_marker.h"
#include "lib/files/busy.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/settings.h"
#include "lib/files/word_counts_marker.h"
#include "lib/wordindex/index_control.h"
#include "lib/wordindex/index_database.h"
#include "platform/core/clock.h"
#include "platform/core/logical_thread.h"
#include "platform/core/procedures.h"
#include "platform/core/text.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"
#include "platform/store/fault_vfs.h"
#include "tests/import/import_fixture.h"
#include "tests/qt/qt_app.h"
#include "tests/support/program_dir.h"
#include "tests/upkeep/purge_checks.h"

namespace vm::upkeep::test {
namespace {

struct View : UpkeepView {
  std::vector<std::string> statuses;
  std::string title, titleLine, labels[3], valueTips[3], startTip;
  int32_t counters[3] = {};
  std::vector<int> selfPosts, mainPosts;
  std::vector<std::pair<std::string, int>> namedPosts;
  bool startDisabled = false, closed = false;
  void setTitle(const std::string& t) override { title = t; }
  void setTexts(const WindowTexts& t) override {
    titleLine = t.titleLine;
    for (int i = 0; i < 3; ++i) {
      labels[i] = t.labels[i];
      valueTips[i] = t.valueTips[i];
    }
    startTip = t.startTip;
  }
  void showStatus(const std::string& t) override {
    if (statuses.empty() || statuses.back() != t) statuses.push_back(t);
  }
  void showCounters(int32_t a, int32_t b, int32_t c) override {
    counters[0] = a;
    counters[1] = b;
    counters[2] = c;
  }
  void disableStart() override { startDisabled = true; }
  void postSelf(int e) override { selfPosts.push_back(e); }
  void postMain(int e) override { mainPosts.push_back(e); }
  void postNamed(const std::string& n, int e) override { namedPosts.emplace_back(n, e); }
  void closeWindow() override { closed = true; }
};

struct Aging : AgingView {
  bool hidden = false;
  int weeks = -1;
  bool enabled = false;
  void hideAging() override { hidden = true; }
  void showWeeks(int w, bool e) override {
    weeks = w;
    enabled = e;
  }
};

struct Report {
  int action;
  int32_t seconds;
  int completed, kind;
  uint32_t forum;
};

const std::vector<int> kFiles = {7, 3, 4, 9, 1, 5, 6, 2, 23, 28, 29};
constexpr int32_t kToday = 80000;

// Item 4 and the counts by brute force: each index pair once and only
// for existing messages, each word's count its pairs, key-word counts
// their links, no alias naming a missing person, no header without text
// or text without header; each thread's count its messages, each
// section's the sum of its threads, the database's its message rows.
void checkDatabase(uint32_t forumId, bool counted) {
  std::set<uint32_t> msgs;
  MsgNmbr().set();
  while (MsgNmbr().next() == 0) msgs.insert(MsgNmbr().rec().MSGNUMBER);
  std::set<uint32_t> texts;
  MsgText().set();
  while (MsgText().next() == 0) texts.insert(MsgText().rec().MSGNUMBER);
  EXPECT_EQ(texts, msgs) << "headers and texts differ";
  std::map<int32_t, int32_t> counts;
  std::set<std::pair<uint32_t, uint32_t>> pairs;
  MasIdx().set();
  while (MasIdx().next() == 0) {
    EXPECT_TRUE(pairs.insert({MasIdx().rec().SYSID, MasIdx().rec().WORDID}).second);
    EXPECT_TRUE(msgs.count(MasIdx().rec().SYSID)) << "entry of a missing message";
    ++counts[static_cast<int32_t>(MasIdx().rec().WORDID)];
  }
  std::set<int32_t> listed;
  WordList().set();
  while (WordList().next() == 0) {
    listed.insert(WordList().rec().WORDID);
    EXPECT_EQ(WordList().rec().WORDCOUNT, counts[WordList().rec().WORDID])
        << fieldText(WordList().rec().THEWORD);
    EXPECT_GT(WordList().rec().WORDCOUNT, 0);
  }
  for (const auto& [w, n] : counts) EXPECT_TRUE(listed.count(w)) << "unlisted word " << w;
  Codes().set();
  while (Codes().next() == 0) {
    uint32_t links = 0;
    SIndex().set();
    while (SIndex().next() == 0) links += SIndex().rec().ID == Codes().rec().ID;
    EXPECT_EQ(Codes().rec().COUNT, links) << Codes().rec().ID;
  }
  std::set<uint32_t> persons;
  Person().set();
  while (Person().next() == 0) persons.insert(Person().rec().PERSONID);
  PLINK().set();
  while (PLINK().next() == 0) EXPECT_TRUE(persons.count(PLINK().rec().PERSONID));
  EXPECT_FALSE(CountsDirty());
  if (!counted) return;
  std::map<uint32_t, uint32_t> perThread;
  MsgNmbr().set();
  while (MsgNmbr().next() == 0) ++perThread[MsgNmbr().rec().THREADNUMBER];
  std::map<uint32_t, uint32_t> perSection;
  Threads().set();
  while (Threads().next() == 0) {
    EXPECT_EQ(Threads().rec().MSGCOUNT, perThread[Threads().rec().THREADNUMBER]);
    perSection[Threads().rec().SECSYSID] += Threads().rec().MSGCOUNT;
  }
  Sections().set();
  while (Sections().next() == 0)
    EXPECT_EQ(Sections().rec().MSGCOUNT, perSection[Sections().rec().SECSYSID]);
  Forums().clear();
  Forums().rec().ID = forumId;
  ASSERT_EQ(Forums().get(FOR::ForumKey), 0);
  EXPECT_EQ(Forums().rec().MSGCOUNT, msgs.size());
  EXPECT_EQ(Forums().rec().COUNTFLAG, 0);
}

// The purge with a tick counter (the frame's steps, one per tick).
class CountedPurge : public ForumPurge {
 public:
  using ForumPurge::ForumPurge;
  std::vector<int> steps;

 protected:
  void runStep(int step) override {
    steps.push_back(step);
    ForumPurge::runStep(step);
  }
};

class ForumPurgeTest : public ::testing::Test {
 protected:
  vm::test::ProgramDir dir;
  std::map<std::string, int32_t> wordIds;
  std::vector<Report> reports;

  void SetUp() override {
    Mem.DoTask = TaskMode::Interactive;
    resetSettings();
    resetBusyCount();
    setClockSource({[] { return kToday; }, [] { return 1; }});
    setTaskReport([this](int a, int32_t s, int c, int k, uint32_t f) {
      reports.push_back({a, s, c, k, f});
    });
    useDatabase(1);
  }
  void TearDown() override {
    closeAllFiles();
    resetBusyCount();
    setTaskReport({});
    setClockSource({});
    Mem.DoTask = TaskMode::Interactive;
  }

  // A forum (1) or newsgroup (3) database, its Forums row marked with the
  // status.
  void useDatabase(int type, uint8_t status = 0) {
    closeAllFiles();
    Mem.ForumNumber = 5;
    Mem.Dirnamn = "F5";
    Mem.ForumType = type;
    Mem.Description = "Pets Forum";
    CurrentDbStatus = 0;
    std::filesystem::create_directories(dir.path() / "F5");
    OP_CLOSE(OpenShared, kFiles);
    auto& f = Forums();
    f.clear();
    f.rec().ID = 5;
    const bool stored = f.get(FOR::ForumKey) == 0;
    setField(f.rec().DESCRIPTION, "Pets Forum");
    f.rec().DIRNUMBER = 5;
    f.rec().TYPE = static_cast<uint8_t>(type);
    f.rec().COUNTFLAG = 1;
    f.rec().DUMMY = status;
    ASSERT_EQ(stored ? f.put() : f.add(), 0);
  }

  void addPerson(uint32_t id, const std::string& last) {
    auto& p = Person();
    p.clear();
    p.rec().PERSONID = id;
    setField(p.rec().PERSONSTRING, last + " " + std::to_string(id));
    setField(p.rec().LASTNAME, last);
    ASSERT_EQ(p.add(), 0);
  }
  void addSection(uint32_t id, uint8_t status = 0) {
    auto& s = Sections();
    s.clear();
    s.rec().SECSYSID = id;
    s.rec().SECTIONNUMBER = static_cast<uint8_t>(id);
    setField(s.rec().DESCRIPTION, "Section " + std::to_string(id));
    s.rec().DUMMY = status;
    ASSERT_EQ(s.add(), 0);
  }
  void addThread(uint32_t number, uint32_t section, uint8_t status = 0) {
    auto& t = Threads();
    t.clear();
    t.rec().THREADNUMBER = number;
    t.rec().SECSYSID = section;
    setField(t.rec().ALPHA, "TOPIC" + std::to_string(number));
    t.rec().DUMMY = status;
    ASSERT_EQ(t.add(), 0);
  }
  // A message of a thread from one person to another, with its text and
  // one index entry per distinct word.
  void addMessage(uint32_t number, uint32_t thread, const std::string& text, uint8_t status = 0,
                  int32_t date = kToday - 30, uint32_t from = 0, uint32_t to = 0,
                  bool withText = true, uint32_t ref = 0) {
    auto& t = Threads();
    t.clear();
    t.rec().THREADNUMBER = thread;
    ASSERT_EQ(t.get(THR::ThreadKey), 0);
    auto& m = MsgNmbr();
    m.clear();
    m.rec().MSGNUMBER = number;
    m.rec().SECSYSID = t.rec().SECSYSID;
    m.rec().THREADNUMBER = thread;
    setField(m.rec().THREADALPHA, clipped(fieldView(t.rec().ALPHA)));
    m.rec().FROMID = from;
    setField(m.rec().FROMALPHA, from ? lastName(from) : "");
    m.rec().TOID = to;
    setField(m.rec().TOALPHA, to ? lastName(to) : "");
    m.rec().REFNUMBER = ref;
    m.rec().DATE = date;
    m.rec().DUMMY = status;
    ASSERT_EQ(m.add(), 0);
    if (withText) {
      auto& x = MsgText();
      x.clear();
      x.rec().MSGNUMBER = number;
      x.memo(TXT::MSGTEXT) = text;
      ASSERT_EQ(x.add(), 0);
    }
    std::set<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.insert(upper(w));
    for (const std::string& w : words) addEntry(number, w);
  }
  std::string lastName(uint32_t id) {
    auto& p = Person();
    p.clear();
    p.rec().PERSONID = id;
    EXPECT_EQ(p.get(PER::PersonKey), 0) << id;
    return clipped(fieldView(p.rec().LASTNAME));
  }
  void addEntry(uint32_t id, const std::string& word) {
    auto& wl = WordList();
    auto it = wordIds.find(word);
    if (it == wordIds.end()) {
      const int32_t wid = static_cast<int32_t>(wordIds.size()) + 1;
      it = wordIds.emplace(word, wid).first;
      wl.clear();
      wl.rec().WORDID = wid;
      setField(wl.rec().THEWORD, word);
      ASSERT_EQ(wl.add(), 0);
    }
    wl.clear();
    wl.rec().WORDID = it->second;
    ASSERT_EQ(wl.get(WOR::by_WordId), 0);
    wl.rec().WORDCOUNT += 1;
    ASSERT_EQ(wl.put(), 0);
    auto& mas = MasIdx();
    mas.clear();
    mas.rec().SYSID = id;
    mas.rec().WORDID = static_cast<uint32_t>(it->second);
    ASSERT_EQ(mas.add(), 0);
  }
  void addCode(uint32_t id, uint32_t count) {
    auto& c = Codes();
    c.clear();
    c.rec().ID = id;
    c.rec().TYPE = 1;
    setField(c.rec().INDEX, "CODE" + std::to_string(id));
    c.rec().COUNT = count;
    ASSERT_EQ(c.add(), 0);
  }
  void addLink(uint32_t code, uint32_t msg) {
    auto& s = SIndex();
    s.clear();
    s.rec().ID = code;
    s.rec().MSGNUMBER = msg;
    ASSERT_EQ(s.add(), 0);
  }
  void addAlias(const std::string& string, uint32_t person) {
    auto& l = PLINK();
    l.clear();
    setField(l.rec().PERSONSTRING, string);
    l.rec().PERSONID = person;
    ASSERT_EQ(l.add(), 0);
  }

  // Opens the window's logic (purge or count), starts it unless unattended
  // and ticks it to its end.
  std::unique_ptr<CountedPurge> run(View& view, Aging& aging, int request, int weeks = -1,
                                    int maxTicks = 100000) {
    GlobalRequest = request;
    auto p = std::make_unique<CountedPurge>(view, aging);
    EXPECT_TRUE(p->open());
    if (weeks >= 0) {
      p->setAging(true);
      p->setWeeks(weeks);
    }
    if (Mem.DoTask != TaskMode::Unattended) p->start();
    for (int i = 0; i < maxTicks && p->running(); ++i) p->tick();
    p->close();
    return p;
  }

  template <class F>
  std::set<uint32_t> ids(store::RecordFile& file, F field) {
    std::set<uint32_t> out;
    file.set();
    while (file.next() == 0) out.insert(field());
    return out;
  }
  std::set<uint32_t> messageIds() {
    return ids(MsgNmbr(), [] { return MsgNmbr().rec().MSGNUMBER; });
  }
  std::set<uint32_t> threadIds() {
    return ids(Threads(), [] { return Threads().rec().THREADNUMBER; });
  }
  std::set<uint32_t> sectionIds() {
    return ids(Sections(), [] { return Sections().rec().SECSYSID; });
  }
  std::set<uint32_t> personIds() {
    return ids(Person(), [] { return Person().rec().PERSONID; });
  }
  const ThreadsRecord thread(uint32_t number) {
    Threads().clear();
    Threads().rec().THREADNUMBER = number;
    EXPECT_EQ(Threads().get(THR::ThreadKey), 0) << number;
    return Threads().rec();
  }
  const ForumsRecord forum() {
    Forums().clear();
    Forums().rec().ID = 5;
    EXPECT_EQ(Forums().get(FOR::ForumKey), 0);
    return Forums().rec();
  }

  void checkInvariants(bool counted = true) { checkDatabase(5, counted); }

  std::string wordListBytes() {
    closeAllFiles();
    std::ifstream in(std::filesystem::path(CountsDirtyPath()).parent_path() / "IDX028.DAT",
                     std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    OP_CLOSE(OpenShared, kFiles);
    return bytes;
  }
};

// Item 1: what the marks of threads, messages and sections take.
TEST_F(ForumPurgeTest, MarksDecideWhatGoes) {
  addPerson(1, "ANNA");
  addPerson(2, "BERT");
  addPerson(3, "CARL");  // nothing sent or received
  addSection(10);
  addSection(20);         // emptied by its only message's deletion
  addSection(30, 2);      // marked for deletion
  addSection(40, 1);      // marked keep
  addThread(100, 10, 2);  // marked, one message kept
  addMessage(1001, 100, "cats purr softly", 0, kToday - 30, 1, 2);
  addMessage(1002, 100, "kept cats forever", 1, kToday - 30, 2, 1);
  addMessage(1003, 100, "more cats", 2, kToday - 30, 1, 2);
  addThread(200, 20);  // its only message marked
  addMessage(2001, 200, "dogs bark", 2, kToday - 30, 1, 2);
  addThread(300, 10);  // untouched
  addMessage(3001, 300, "birds sing", 0, kToday - 30, 2, 1);
  addThread(400, 30);  // in the marked section
  addMessage(4001, 400, "fish swim", 0, kToday - 30, 1, 2);
  addThread(401, 30, 1);  // a kept thread in the marked section
  addMessage(4011, 401, "kept fish", 0, kToday - 30, 1, 2);
  addThread(402, 30);  // a kept message in the marked section
  addMessage(4021, 402, "mice squeak", 0, kToday - 30, 1, 2);
  addMessage(4022, 402, "kept mice", 1, kToday - 30, 1, 2);
  addThread(500, 40);
  addMessage(5001, 500, "horses run", 0, kToday - 30, 2, 1);
  addCode(900, 3);
  addLink(900, 1001);
  addLink(900, 3001);
  addLink(900, 2001);
  addAlias("CARL OLD", 3);
  addAlias("ANNA OLD", 1);

  View view;
  Aging aging;
  auto p = run(view, aging, RequestPurge);
  EXPECT_EQ(p->run().Completed, 1);
  EXPECT_EQ(messageIds(), (std::set<uint32_t>{1002, 3001, 4011, 4022, 5001}));
  EXPECT_EQ(threadIds(), (std::set<uint32_t>{100, 300, 401, 402, 500}));
  EXPECT_EQ(sectionIds(), (std::set<uint32_t>{10, 30, 40}));
  EXPECT_EQ(thread(100).MSGCOUNT, 1u);
  EXPECT_EQ(thread(100).DUMMY, 2);  // stays marked
  EXPECT_EQ(personIds(), (std::set<uint32_t>{1, 2}));
  EXPECT_EQ(p->deleted(), 5);
  EXPECT_EQ(view.counters[0], 10);
  EXPECT_EQ(view.counters[1], 5);
  EXPECT_EQ(view.counters[2], 5);
  checkInvariants();
  EXPECT_EQ(view.namedPosts,
            (std::vector<std::pair<std::string, int>>{{"BrowseMsgNmbr", EventRecount}}));
  EXPECT_EQ(busyCount(), 0);
}

// In a database marked for deletion (only a scheduled run purges it)
// every section not marked keep is emptied; a kept one never is.
TEST_F(ForumPurgeTest, DatabaseMarkedForDeletionEmptiesAllButKeptSections) {
  useDatabase(1, 2);
  addSection(10);
  addSection(40, 1);
  addThread(100, 10);
  addMessage(1001, 100, "cats");
  addThread(500, 40);
  addMessage(5001, 500, "horses");
  Mem.DoTask = TaskMode::Unattended;
  View view;
  Aging aging;
  run(view, aging, RequestPurge);
  EXPECT_EQ(messageIds(), std::set<uint32_t>{5001});
  EXPECT_EQ(sectionIds(), std::set<uint32_t>{40});
  checkInvariants();
}

// Item 2: aging by weeks against an injected today.
TEST_F(ForumPurgeTest, AgingMarksThreadsByTheirNewestMessage) {
  addSection(10);
  struct Case {
    uint32_t thread;
    int32_t newest;  // days before today
    uint8_t status;
    bool goes;
  } cases[] = {
      {100, 8, 0, true},    // 8 days old: goes
      {200, 6, 0, false},   // 6 days old, though its first message is older
      {300, 30, 1, false},  // marked keep: never
      {400, 7, 0, true},    // exactly on the cutoff
  };
  uint32_t n = 1;
  for (const Case& c : cases) {
    addThread(c.thread, 10, c.status);
    addMessage(n++, c.thread, "old words", 0, kToday - 40);
    addMessage(n++, c.thread, "new words", 0, kToday - c.newest);
  }
  View view;
  Aging aging;
  run(view, aging, RequestPurge, 1);
  const std::set<uint32_t> left = threadIds();
  for (const Case& c : cases) EXPECT_EQ(left.count(c.thread) == 0, c.goes) << c.thread;
  EXPECT_EQ(view.statuses.front(), StatusAging);
  checkInvariants();
}

TEST_F(ForumPurgeTest, AgingOptionWeeks) {
  View view;
  Aging aging;
  GlobalRequest = RequestPurge;
  ForumPurge p(view, aging);
  ASSERT_TRUE(p.open());
  EXPECT_EQ(aging.weeks, 0);
  EXPECT_FALSE(aging.enabled);
  p.setAging(true);
  EXPECT_EQ(aging.weeks, 999);
  EXPECT_TRUE(aging.enabled);
  p.setWeeks(3);
  p.setAging(false);
  EXPECT_EQ(aging.weeks, 0);
  EXPECT_FALSE(aging.enabled);
  p.setWeeks(3);
  p.setAging(true);  // a value that is not 0 stays
  EXPECT_EQ(p.weeks(), 3);
  p.close();
}

// Item 4: nothing marked, nothing deleted: the word list stays as it was
// to the byte.
TEST_F(ForumPurgeTest, DeletingNothingLeavesTheWordListByteIdentical) {
  addPerson(1, "ANNA");
  addSection(10);
  addThread(100, 10);
  addMessage(1001, 100, "cats purr", 0, kToday - 30, 1, 1);
  addMessage(1002, 100, "dogs bark", 0, kToday - 30, 1, 1);
  const std::string before = wordListBytes();
  View view;
  Aging aging;
  run(view, aging, RequestPurge);
  EXPECT_EQ(messageIds(), (std::set<uint32_t>{1001, 1002}));
  EXPECT_EQ(wordListBytes(), before);
  checkInvariants();
}

// A marked message whose text is missing goes with its index entries.
TEST_F(ForumPurgeTest, MarkedHeaderWithoutTextIsDeleted) {
  addSection(10);
  addThread(100, 10);
  addMessage(1001, 100, "cats", 0);
  addMessage(1002, 100, "ghost words", 2, kToday - 30, 0, 0, false);
  View view;
  Aging aging;
  run(view, aging, RequestPurge);
  EXPECT_EQ(messageIds(), std::set<uint32_t>{1001});
  checkInvariants();
}

// Item 6: the status texts in the order of the chain.
TEST_F(ForumPurgeTest, StatusTextsInChainOrder) {
  addPerson(1, "ANNA");
  addSection(10);
  addThread(100, 10);
  addMessage(1001, 100, "cats purr", 2, kToday - 30, 1, 1);
  addMessage(1002, 100, "dogs bark", 0, kToday - 30, 1, 1);
  View view;
  Aging aging;
  auto p = run(view, aging, RequestPurge);
  const std::vector<std::string> order = {
      StatusDeletingMessages, StatusSearchOrphans, StatusCodeCounts, StatusWordPurge,
      StatusWordCounts,       StatusFlushing,      StatusRebuilding, StatusAliasOrphans,
      StatusPersons,          StatusThreads,       StatusSections};
  EXPECT_EQ(view.statuses, order);
  const std::vector<int> chain = {0, 1, 2, 21, 3, 4, 25, 24, 26, 8, 5, 6, 7, 9};
  EXPECT_EQ(p->steps, chain);
  checkInvariants();
}

// Item 6: with speed level 1 (50 records a tick) a marked thread of many
// messages costs 2 per message; the deletions commit past 5000 records.
TEST_F(ForumPurgeTest, BatchesPerTickAndCommits) {
  std::string unused;
  int32_t level = 1;
  ASSERT_TRUE(Konfig(7, 27, level, unused));
  SpeedVal(2, 0, 0);
  addSection(10);
  for (uint32_t t = 0; t < 60; ++t) {
    addThread(100 + t, 10, 2);
    addMessage(10000 + t, 100 + t, "w" + std::to_string(t), 0);
  }
  View view;
  Aging aging;
  auto p = run(view, aging, RequestPurge);
  // Step 1: each thread costs 3 (its message with text 2, the thread 1); a
  // tick ends past 50: 17 threads, then the rest.
  int ticksOfStep1 = 0;
  for (int s : p->steps) ticksOfStep1 += s == 1;
  EXPECT_EQ(ticksOfStep1, 4);  // 17 + 17 + 17 + 9 (the last tick reaches the end)
  EXPECT_TRUE(messageIds().empty());
  checkInvariants();
}

// A purge aborted in its deleting steps keeps what it committed: no index
// entry of a deleted message is left behind, the counts marker says the
// word counts are stale, and the next purge makes everything whole.
TEST_F(ForumPurgeTest, AbortedPurgeLeavesNoEntriesOfDeletedMessages) {
  std::string unused;
  int32_t level = 1;
  ASSERT_TRUE(Konfig(7, 27, level, unused));
  SpeedVal(2, 0, 0);
  addSection(10);
  for (uint32_t t = 0; t < 60; ++t) {
    addThread(100 + t, 10, t < 50 ? 2 : 0);
    addMessage(10000 + t, 100 + t, "shared w" + std::to_string(t), 0);
  }
  View view;
  Aging aging;
  GlobalRequest = RequestPurge;
  {
    CountedPurge p(view, aging);
    ASSERT_TRUE(p.open());
    p.start();
    for (int i = 0; i < 3; ++i) p.tick();  // step 0 and two ticks of step 1
    p.abort();
    EXPECT_EQ(view.selfPosts.back(), ev::CloseWindow);
    p.close();
    EXPECT_EQ(p.run().Completed, 2);
    EXPECT_GT(p.deleted(), 0);
    EXPECT_LT(p.deleted(), 50);
  }
  const std::set<uint32_t> msgs = messageIds();
  std::set<uint32_t> texts;
  MsgText().set();
  while (MsgText().next() == 0) texts.insert(MsgText().rec().MSGNUMBER);
  EXPECT_EQ(texts, msgs);
  MasIdx().set();
  while (MasIdx().next() == 0) EXPECT_TRUE(msgs.count(MasIdx().rec().SYSID));
  EXPECT_TRUE(CountsDirty());
  EXPECT_EQ(busyCount(), 0);
  View again;
  run(again, aging, RequestPurge);
  EXPECT_EQ(messageIds().size(), 10u);
  checkInvariants();
}

// Item 6: Start on a database marked for deletion asks; Cancel touches
// nothing and leaves Start disabled.
TEST_F(ForumPurgeTest, StartOnADatabaseMarkedForDeletionAsks) {
  useDatabase(1, 2);
  addSection(10);
  addThread(100, 10, 2);
  addMessage(1001, 100, "cats");
  struct Case {
    unsigned answer;
    bool deletes;
  };
  for (const Case& c : {Case{BtnCancel, false}, Case{BtnOk, true}}) {
    SCOPED_TRACE(c.answer);
    dir.boxes().clear();
    dir.boxes().answers = {c.answer};
    View view;
    Aging aging;
    GlobalRequest = RequestPurge;
    ForumPurge p(view, aging);
    ASSERT_TRUE(p.open());
    p.start();
    ASSERT_EQ(dir.boxes().shown.size(), 1u);
    EXPECT_EQ(dir.boxes().shown[0].title, " Forum marked for deletion!");
    EXPECT_EQ(dir.boxes().shown[0].text,
              "Do you really want to delete all messages in this Forum? If you do, the entire "
              "Forum directory will be removed.");
    EXPECT_TRUE(view.startDisabled);
    EXPECT_FALSE(p.running());
    EXPECT_EQ(view.mainPosts.empty(), !c.deletes);
    if (c.deletes) {
      EXPECT_EQ(view.mainPosts, std::vector<int>{EventDeleteDatabase});
    }
    EXPECT_EQ(busyCount(), 0);
    p.close();
    OP_CLOSE(OpenShared, kFiles);
    EXPECT_EQ(messageIds(), std::set<uint32_t>{1001});
  }
  EXPECT_TRUE(reports.empty());
}

// Item 5: the count's texts; a person with nothing sent or received goes.
TEST_F(ForumPurgeTest, CountShowsItsTextsAndDeletesPersonsWithoutMessages) {
  addPerson(1, "ANNA");
  addPerson(2, "BERT");
  addSection(10);
  addThread(100, 10);
  addMessage(1001, 100, "cats", 0, kToday - 30, 1, 1);
  View view;
  Aging aging;
  auto p = run(view, aging, RequestCount);
  EXPECT_EQ(view.titleLine, "Message Counting");
  EXPECT_EQ(view.title, " Message Counting [Pets Forum]");
  EXPECT_EQ(view.labels[0], "Number of messages:");
  EXPECT_EQ(view.labels[1], "Number of threads:");
  EXPECT_EQ(view.labels[2], "Number of Forum members:");
  EXPECT_EQ(view.valueTips[0], "Number of messages in database");
  EXPECT_EQ(view.valueTips[1], "Number of threads in database");
  EXPECT_EQ(view.valueTips[2], "Number of Forum members in database");
  EXPECT_EQ(view.startTip, "Start the counting process");
  EXPECT_TRUE(aging.hidden);
  EXPECT_EQ(view.counters[0], 1);
  EXPECT_EQ(view.counters[1], 1);
  EXPECT_EQ(view.counters[2], 2);
  EXPECT_EQ(view.statuses,
            (std::vector<std::string>{StatusPersons, StatusThreads, StatusSections}));
  EXPECT_EQ(p->steps, (std::vector<int>{5, 6, 7, 9}));
  EXPECT_EQ(personIds(), std::set<uint32_t>{1});
  EXPECT_EQ(p->run().Completed, 1);
  checkInvariants();
}

// The count of each person's messages and each thread's is what bare SQL
// counts by name and number: names sharing their first 10 characters or
// differing only in case, and messages filed under another thread name
// than their thread's (a thread left with none is deleted).
TEST_F(ForumPurgeTest, CountsAreWhatBareSqlCounts) {
  if (!haveShell()) GTEST_SKIP() << "no sqlcipher shell";
  const std::map<uint32_t, std::string> persons = {
      {1, "BERNARDINE-A"}, {2, "BERNARDINE-B"}, {3, "anna"}, {4, "ANNA"}};
  for (const auto& [id, name] : persons) addPerson(id, name);
  addSection(10);
  for (uint32_t t : {100u, 101u, 102u}) addThread(t, 10);
  for (uint32_t n = 1000; n < 1030; ++n)
    addMessage(n, 100 + n % 3, "text", 0, kToday - 30, 1 + n % 4, 1 + n / 3 % 4);
  // Two of thread 101's and every one of thread 102's under other names.
  for (uint32_t n = 1000; n < 1030; ++n) {
    const uint32_t t = 100 + n % 3;
    if (t == 100 || (t == 101 && n > 1003)) continue;
    MsgNmbr().clear();
    MsgNmbr().rec().MSGNUMBER = n;
    ASSERT_EQ(MsgNmbr().get(MSG::IdKey), 0);
    setField(MsgNmbr().rec().THREADALPHA, t == 102 ? "OTHER" : "topic101");
    ASSERT_EQ(MsgNmbr().put(), 0);
  }
  auto sent = sqlCounts(MsgNmbr(), "FROMALPHA", "FROMID");
  auto received = sqlCounts(MsgNmbr(), "TOALPHA", "TOID");
  auto inThread = sqlCounts(MsgNmbr(), "THREADALPHA", "THREADNUMBER");
  View view;
  Aging aging;
  EXPECT_EQ(run(view, aging, RequestCount)->run().Completed, 1);
  for (const auto& [id, name] : persons) {
    Person().clear();
    Person().rec().PERSONID = id;
    ASSERT_EQ(Person().get(PER::PersonKey), 0) << id;
    const auto key = std::make_pair(name.substr(0, 10), id);
    EXPECT_EQ(Person().rec().FROMCOUNT, sent[key]) << id;
    EXPECT_EQ(Person().rec().TOCOUNT, received[key]) << id;
  }
  const auto expected = std::make_pair(std::string("TOPIC100"), 100u);
  EXPECT_EQ(thread(100).MSGCOUNT, inThread[expected]);
  EXPECT_EQ(thread(101).MSGCOUNT, inThread[std::make_pair(std::string("TOPIC101"), 101u)]);
  EXPECT_EQ(thread(101).MSGCOUNT, 8u);  // the fixture is what it is meant to be
  EXPECT_EQ(threadIds(), (std::set<uint32_t>{100, 101}));
}

TEST_F(ForumPurgeTest, PurgeTexts) {
  View view;
  Aging aging;
  GlobalRequest = RequestPurge;
  ForumPurge p(view, aging);
  ASSERT_TRUE(p.open());
  EXPECT_EQ(view.title, " Message Purging [Pets Forum]");
  EXPECT_EQ(view.titleLine, "Purge Deleted Forum Messages");
  EXPECT_EQ(view.labels[0], "Number of messages in database:");
  EXPECT_EQ(view.labels[1], "Number of deleted messages:");
  EXPECT_EQ(view.labels[2], "Number of remaining messages:");
  EXPECT_EQ(view.valueTips[0], "Messages before purging");
  EXPECT_EQ(view.valueTips[1], "Deleted during this session");
  EXPECT_EQ(view.valueTips[2], "Messages after purging");
  EXPECT_EQ(view.startTip, "Start the purging process");
  EXPECT_FALSE(aging.hidden);
  p.close();
}

// A newsgroup count gives each reply the sender of the article it answers
// as its receiver; an article that answers nothing is left as it is.
TEST_F(ForumPurgeTest, NewsgroupCountSetsReceiversOfReplies) {
  useDatabase(3);
  addPerson(1, "ANNA");
  addPerson(2, "BERT");
  addPerson(3, "CARL");
  addSection(10);
  addThread(100, 10);
  addMessage(1, 100, "question", 0, kToday - 30, 1, 3);
  addMessage(2, 100, "answer", 0, kToday - 30, 2, 3, true, 1);     // wrong receiver
  addMessage(3, 100, "thanks", 0, kToday - 30, 1, 2, true, 2);     // right already
  addMessage(4, 100, "dangling", 0, kToday - 30, 3, 3, true, 99);  // answers nothing stored
  View view;
  Aging aging;
  auto p = run(view, aging, RequestCount);
  EXPECT_EQ(view.statuses.front(), StatusReceivers);
  std::map<uint32_t, uint32_t> receivers;
  MsgNmbr().set();
  while (MsgNmbr().next() == 0) receivers[MsgNmbr().rec().MSGNUMBER] = MsgNmbr().rec().TOID;
  EXPECT_EQ(receivers, (std::map<uint32_t, uint32_t>{{1, 3}, {2, 1}, {3, 2}, {4, 3}}));
  MsgNmbr().clear();
  MsgNmbr().rec().MSGNUMBER = 2;
  ASSERT_EQ(MsgNmbr().get(MSG::IdKey), 0);
  EXPECT_EQ(clipped(fieldView(MsgNmbr().rec().TOALPHA)), "ANNA");
  EXPECT_EQ(p->steps.front(), 10);
  checkInvariants();
}

// Item 7: unattended, no box; the result and the seconds are reported once.
TEST_F(ForumPurgeTest, UnattendedReportsOnceWithoutABox) {
  std::string unused;
  int32_t showTime = 1;
  ASSERT_TRUE(Konfig(7, 32, showTime, unused));
  addSection(10);
  addThread(100, 10, 2);
  addMessage(1001, 100, "cats");
  Mem.DoTask = TaskMode::Unattended;
  View view;
  Aging aging;
  run(view, aging, RequestPurge);
  EXPECT_TRUE(dir.boxes().shown.empty());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].action, CleanUpReport);
  EXPECT_EQ(reports[0].completed, 1);
  EXPECT_EQ(reports[0].kind, StepKindPurge);
  EXPECT_EQ(reports[0].forum, 5u);
  EXPECT_TRUE(messageIds().empty());
  EXPECT_EQ(view.title, " Scheduled Message Purging [Pets Forum]");
  EXPECT_EQ(busyCount(), 0);
}

// Item 7: closed before its end, the unattended run ends the task: nothing
// is reported, the main window is told.
TEST_F(ForumPurgeTest, UnattendedClosedEarlyEndsTheTask) {
  addSection(10);
  addThread(100, 10, 2);
  addMessage(1001, 100, "cats");
  Mem.DoTask = TaskMode::Unattended;
  View view;
  Aging aging;
  GlobalRequest = RequestCount;
  ForumPurge p(view, aging);
  ASSERT_TRUE(p.open());
  EXPECT_EQ(busyCount(), 1);
  p.tick();
  p.close();
  EXPECT_EQ(Mem.DoTask, TaskMode::EndedEarly);
  EXPECT_EQ(view.mainPosts, std::vector<int>{EventEndTask});
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(busyCount(), 0);
}

// The window as the Purge and Count commands of the main window open it.
class ForumPurgeWindowTest : public ForumPurgeTest {
 protected:
  std::vector<int> mainEvents;
  void SetUp() override {
    vm::test::qtApp();
    qt::resetThreads();
    clearRegistry();
    clearProcedures();
    ForumPurgeTest::SetUp();
    registerPurgeMess();
    qt::startMainThread([this](int e, int) { mainEvents.push_back(e); });
  }
  void TearDown() override {
    qt::deliverPending();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qt::resetThreads();
    clearRegistry();
    clearProcedures();
    ForumPurgeTest::TearDown();
  }
  ForumPurgeWindow* openByCommand(int code) {
    closeAllFiles();
    {
      ScopedLogicalThread on(MainWindowThread);
      EXPECT_EQ(StartCommand(code), CommandStart::Done);
    }
    qt::deliverPending();
    const int t = TmGetId(NotToolsGroup, "", "PurgeMess");
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = dynamic_cast<ForumPurgeWindow*>(w); p && p->thread() == t && !p->closedDown())
        return p;
    return nullptr;
  }
  // Ticks the window's steps without waiting for its timer.
  void tickToTheEnd(int thread) {
    for (int i = 0; i < 1000 && TmGetId(NotToolsGroup, "", "PurgeMess") != 0; ++i) {
      qt::post(thread, qt::EventTimer);
      qt::deliverPending();
    }
    EXPECT_EQ(TmGetId(NotToolsGroup, "", "PurgeMess"), 0);
  }
};

TEST_F(ForumPurgeWindowTest, PurgeCommandOpensThePurgeWithItsAgingOption) {
  addSection(10);
  addThread(100, 10, 2);
  addMessage(1001, 100, "cats");
  addThread(200, 10);
  addMessage(2001, 200, "dogs");
  ForumPurgeWindow* w = openByCommand(CodePurge);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), " Message Purging [Pets Forum]");
  EXPECT_EQ(w->titleLine()->text(), "Purge Deleted Forum Messages");
  EXPECT_EQ(w->label(0)->text(), "Number of messages in database:");
  EXPECT_EQ(w->value(0)->text(), "2");
  EXPECT_EQ(w->agingCheck()->text(), "Purge threads older than ..");
  EXPECT_FALSE(w->agingBox()->isHidden());
  EXPECT_FALSE(w->weeksField()->isEnabled());
  w->agingCheck()->setChecked(true);
  EXPECT_EQ(w->weeksField()->value(), 999);
  EXPECT_TRUE(w->weeksField()->isEnabled());
  w->agingCheck()->setChecked(false);
  EXPECT_EQ(w->weeksField()->value(), 0);
  EXPECT_FALSE(w->weeksField()->isEnabled());
  const int t = w->thread();
  w->startButton()->click();
  qt::deliverPending();
  EXPECT_EQ(busyCount(), 1);
  tickToTheEnd(t);
  EXPECT_EQ(busyCount(), 0);
  OP_CLOSE(OpenShared, kFiles);
  EXPECT_EQ(messageIds(), std::set<uint32_t>{2001});
  checkInvariants();
}

TEST_F(ForumPurgeWindowTest, CountCommandHidesTheAgingOption) {
  addPerson(1, "ANNA");
  addSection(10);
  addThread(100, 10);
  addMessage(1001, 100, "cats", 0, kToday - 30, 1, 1);
  ForumPurgeWindow* w = openByCommand(CodeCount);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), " Message Counting [Pets Forum]");
  EXPECT_EQ(w->titleLine()->text(), "Message Counting");
  EXPECT_EQ(w->label(1)->text(), "Number of threads:");
  EXPECT_TRUE(w->agingBox()->isHidden());
  // Closed before Start: nothing done, the busy count untouched.
  const int t = w->thread();
  qt::post(t, qt::EventCloseWindow);
  qt::deliverPending();
  EXPECT_EQ(TmGetId(NotToolsGroup, "", "PurgeMess"), 0);
  EXPECT_EQ(busyCount(), 0);
  OP_CLOSE(OpenShared, kFiles);
  EXPECT_EQ(forum().COUNTFLAG, 1);
}

// Articles imported by the import run with the news reader into their
// newsgroup database, indexed by the indexer, marked, then purged: the
// purge walks the threads, sections and persons as the import stored them.
class ImportedNewsPurge : public vm::test::ImportFixture {
 protected:
  static std::string article(const std::string& id, const std::string& from,
                             const std::string& subject, const std::string& references,
                             const std::string& body) {
    std::string a = "From: " + from + "\r\nNewsgroups: rec.pets\r\nSubject: " + subject +
                    "\r\nMessage-ID: " + id + "\r\n";
    if (!references.empty()) a += "References: " + references + "\r\n";
    return a + "Date: Mon, 23 Jun 2008 19:58:07 +0400\r\nLines: 1\r\n\r\n" + body + "\r\n";
  }
  static uint32_t numberOf(const std::string& messageId) {
    auto& ids = MsgIdIndex();
    ids.clear();
    setField(ids.rec().IDSTRING, messageId);
    EXPECT_EQ(ids.get(MST::IDSTRINGKEY), 0) << messageId;
    return ids.rec().MSGNUMBER;
  }
};

TEST_F(ImportedNewsPurge, MarkedThreadAndArticleGoWithTheirIndexEntries) {
  ImportRun.ImpTypeName = "Netscape News";
  ImportRun.ImpNewsWanted = 1;
  ImportRun.ImpMailWanted = 0;
  std::string file;
  file += article("<a1@x>", "Ann <ann@x.invalid>", "Cats", "", "cats purr softly");
  file += article("<a2@x>", "Bob <bob@x.invalid>", "Re: Cats", "<a1@x>", "cats sleep all day");
  file += article("<b1@x>", "Bob <bob@x.invalid>", "Dogs", "", "dogs bark loudly");
  file += article("<b2@x>", "Ann <ann@x.invalid>", "Re: Dogs", "<b1@x>", "dogs dig holes");
  file += article("<c1@x>", "Cy <cy@x.invalid>", "Fish", "", "fish swim");
  std::ofstream(sources / "pets.snm", std::ios::binary) << file;
  ImportRun.ImpFileList = "pets.snm";
  ASSERT_EQ(runStandardImport(), 5);
  ForumsRecord db;
  ASSERT_TRUE(findDatabase("rec.pets", db));
  ASSERT_EQ(db.TYPE, 3);
  closeAllFiles();
  Mem.ForumNumber = db.ID;
  Mem.Dirnamn = "F" + std::to_string(db.DIRNUMBER);
  Mem.ForumType = 3;
  Mem.Description = "rec.pets";
  Mem.DoTask = TaskMode::Interactive;
  ASSERT_EQ(IndexCurrentDatabase(1, 4), 1);
  OP_CLOSE(OpenShared, kFiles);
  OP_CLOSE(OpenShared, {25});
  const uint32_t a1 = numberOf("<a1@x>"), a2 = numberOf("<a2@x>"), b1 = numberOf("<b1@x>"),
                 b2 = numberOf("<b2@x>"), c1 = numberOf("<c1@x>");
  OP_CLOSE(CloseCounted, {25});
  ASSERT_GT(MasIdx().records(), 0);
  // The thread of a1 and the article c1, the only one of its thread.
  MsgNmbr().clear();
  MsgNmbr().rec().MSGNUMBER = a1;
  ASSERT_EQ(MsgNmbr().get(MSG::IdKey), 0);
  Threads().clear();
  Threads().rec().THREADNUMBER = MsgNmbr().rec().THREADNUMBER;
  ASSERT_EQ(Threads().get(THR::ThreadKey), 0);
  Threads().rec().DUMMY = 2;
  ASSERT_EQ(Threads().put(), 0);
  MsgNmbr().clear();
  MsgNmbr().rec().MSGNUMBER = c1;
  ASSERT_EQ(MsgNmbr().get(MSG::IdKey), 0);
  const uint32_t fishThread = MsgNmbr().rec().THREADNUMBER;
  MsgNmbr().rec().DUMMY = 2;
  ASSERT_EQ(MsgNmbr().put(), 0);
  closeAllFiles();
  OP_CLOSE(OpenShared, kFiles);
  View view;
  Aging aging;
  GlobalRequest = RequestPurge;
  ForumPurge p(view, aging);
  ASSERT_TRUE(p.open());
  p.start();
  for (int i = 0; i < 10000 && p.running(); ++i) p.tick();
  p.close();
  EXPECT_EQ(p.run().Completed, 1);
  std::set<uint32_t> left;
  MsgNmbr().set();
  while (MsgNmbr().next() == 0) left.insert(MsgNmbr().rec().MSGNUMBER);
  EXPECT_EQ(left, (std::set<uint32_t>{b1, b2}));
  (void)a2;
  Threads().clear();
  Threads().rec().THREADNUMBER = fishThread;
  EXPECT_NE(Threads().get(THR::ThreadKey), 0);  // emptied, then deleted by the count
  // Cy sent nothing that is left and received nothing: gone; "All", the
  // receiver of the articles that answer nothing, stays.
  std::set<std::string> persons;
  Person().set();
  while (Person().next() == 0) persons.insert(clipped(fieldView(Person().rec().LASTNAME)));
  EXPECT_EQ(persons, (std::set<std::string>{"All", "Ann", "Bob"}));
  checkDatabase(db.ID, true);
  closeAllFiles();
}

// Item 9: a purge killed anywhere (at a counted write, sync, truncate or
// delete of the record files), then purged again: every file opens, the
// index and counts check out, no header is left without its text nor a text
// without its header, and what the marks keep is still there.
class KilledPurge : public ForumPurgeTest {
 protected:
  std::filesystem::path snapshot;

  void SetUp() override {
    ForumPurgeTest::SetUp();
    std::string unused;
    int32_t level = 1;  // 50 records a tick: many ticks and commits
    ASSERT_TRUE(Konfig(7, 27, level, unused));
    SpeedVal(2, 0, 0);
    addPerson(1, "ANNA");
    addPerson(2, "BERT");
    addPerson(3, "CARL");
    addSection(10);
    addSection(20, 2);
    addCode(900, 0);
    uint32_t n = 1;
    for (uint32_t t = 0; t < 24; ++t) {
      const uint32_t section = t % 4 == 0 ? 20 : 10;
      addThread(100 + t, section, t % 3 == 0 ? 2 : 0);
      for (uint32_t m = 0; m < 4; ++m, ++n) {
        const uint8_t status = m == 1 && t % 5 == 0 ? 1 : (n % 7 == 0 ? 2 : 0);
        addMessage(n, 100 + t, "word" + std::to_string(n % 11) + " common text" + std::to_string(t),
                   status, kToday - 30, 1 + n % 2, 1 + (n + 1) % 2);
        if (n % 3 == 0) addLink(900, n);
      }
    }
    addAlias("CARL OLD", 3);
    closeAllFiles();
    snapshot = dir.path().parent_path() / (dir.path().filename().string() + "-snapshot");
    std::filesystem::remove_all(snapshot);
    std::filesystem::copy(dir.path(), snapshot, std::filesystem::copy_options::recursive);
  }
  void TearDown() override {
    ForumPurgeTest::TearDown();
    std::filesystem::remove_all(snapshot);
  }
  void restore() {
    closeAllFiles();
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      std::filesystem::remove_all(e.path());
    std::filesystem::copy(snapshot, dir.path(), std::filesystem::copy_options::recursive);
  }

  // Everything counted first (persons, threads, sections, key words and
  // the database), and that state kept as the copy.
  void keepCountedCopy() {
    restore();
    OP_CLOSE(OpenShared, kFiles);
    {
      View view;
      Aging aging;
      ASSERT_EQ(run(view, aging, RequestCount)->run().Completed, 1);
    }
    std::map<uint32_t, uint32_t> links;
    SIndex().set();
    while (SIndex().next() == 0) ++links[SIndex().rec().ID];
    Codes().set();
    while (Codes().next() == 0) {
      Codes().rec().COUNT = links[Codes().rec().ID];
      ASSERT_EQ(Codes().put(), 0);
    }
    closeAllFiles();
    std::filesystem::remove_all(snapshot);
    std::filesystem::copy(dir.path(), snapshot, std::filesystem::copy_options::recursive);
  }
  // Every person's, thread's and section's count set wrong, for a count
  // that has to write them all.
  void unsettleCounts() {
    Person().set();
    while (Person().next() == 0) {
      Person().rec().FROMCOUNT = 99;
      Person().rec().TOCOUNT = 99;
      ASSERT_EQ(Person().put(), 0);
    }
    Threads().set();
    while (Threads().next() == 0) {
      Threads().rec().MSGCOUNT = 99;
      ASSERT_EQ(Threads().put(), 0);
    }
    Sections().set();
    while (Sections().next() == 0) {
      Sections().rec().MSGCOUNT = 99;
      ASSERT_EQ(Sections().put(), 0);
    }
  }
  // Every file open, the index and every count agreeing, no message naming
  // a missing person, no clean-up pending.
  void checkCounted() {
    for (int n : kFiles) EXPECT_TRUE(fileByNumber(n)->isOpen()) << n;
    checkDatabase(5, true);
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> counted;
    std::set<uint32_t> persons;
    Person().set();
    while (Person().next() == 0) persons.insert(Person().rec().PERSONID);
    MsgNmbr().set();
    while (MsgNmbr().next() == 0) {
      EXPECT_TRUE(persons.count(MsgNmbr().rec().FROMID));
      EXPECT_TRUE(persons.count(MsgNmbr().rec().TOID));
      counted[MsgNmbr().rec().FROMID].first++;
      counted[MsgNmbr().rec().TOID].second++;
    }
    Person().set();
    while (Person().next() == 0) {
      EXPECT_EQ(Person().rec().FROMCOUNT, counted[Person().rec().PERSONID].first);
      EXPECT_EQ(Person().rec().TOCOUNT, counted[Person().rec().PERSONID].second);
    }
    EXPECT_FALSE(UpkeepPending());
  }

  // In a child: the purge with syncs on, through the counting file system,
  // ended at the planned call (0: never). The calls made go to a file.
  [[noreturn]] void purgeInChild(int64_t killAt) {
    try {
      setenv("VELLUMAR_SYNC", "NORMAL", 1);
      store::fault::install(true);
      store::fault::arm({killAt, -1});
      OP_CLOSE(OpenShared, kFiles);
      View view;
      Aging aging;
      auto p = run(view, aging, RequestPurge);
      closeAllFiles();
      const int64_t calls = store::fault::counts().calls;
      store::fault::disarm();
      std::ofstream(dir.path() / "calls.txt") << calls;
      _exit(p->run().Completed == 1 ? 0 : 3);
    } catch (...) {
      _exit(5);
    }
  }
  int purgeForked(int64_t killAt) {
    closeAllFiles();
    const pid_t child = fork();
    if (child == 0) purgeInChild(killAt);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    return WEXITSTATUS(status);
  }
};

// In a child: a full indexing of the database with syncs on, through the
// counting file system, ended at the planned call (0: never).
[[noreturn]] void indexInChild(const std::filesystem::path& callsFile, int64_t killAt) {
  try {
    setenv("VELLUMAR_SYNC", "NORMAL", 1);
    store::fault::install(true);
    store::fault::arm({killAt, -1});
    const int result = IndexCurrentDatabase(1, 1);
    closeAllFiles();
    const int64_t calls = store::fault::counts().calls;
    store::fault::disarm();
    std::ofstream(callsFile) << calls;
    _exit(result == 1 ? 0 : 3);
  } catch (...) {
    _exit(5);
  }
}

// Item 9 for indexing: the indexer killed anywhere, the program started
// again and the database purged; then the index control's check and the
// indexing it advises: every file opens and the index and counts check out
// at each stage.
TEST_F(KilledPurge, IndexingKilledThenIndexedAndPurged) {
  const std::filesystem::path indexDir = std::filesystem::path(CountsDirtyPath()).parent_path();
  auto unindexed = [&] {
    restore();
    for (const auto& e : std::filesystem::directory_iterator(indexDir))
      std::filesystem::remove_all(e.path());
  };
  auto indexForked = [&](int64_t killAt) {
    const pid_t child = fork();
    if (child == 0) indexInChild(dir.path() / "calls.txt", killAt);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    return WEXITSTATUS(status);
  };
  unindexed();
  ASSERT_EQ(indexForked(0), 0);
  int64_t calls = 0;
  std::ifstream(dir.path() / "calls.txt") >> calls;
  ASSERT_GT(calls, 10);
  std::vector<int64_t> points;
  for (int i = 1; i <= 8; ++i) points.push_back(calls * i / 9);
  std::srand(1380);
  for (int i = 0; i < 4; ++i) points.push_back(1 + std::rand() % calls);
  for (int64_t killAt : points) {
    SCOPED_TRACE("indexing killed at call " + std::to_string(killAt));
    unindexed();
    ASSERT_EQ(indexForked(killAt), store::fault::kKilledStatus);
    OP_CLOSE(OpenShared, kFiles);
    for (int n : kFiles) EXPECT_TRUE(fileByNumber(n)->isOpen()) << n;
    {
      // Purged straight after the kill.
      View view;
      Aging aging;
      auto p = run(view, aging, RequestPurge);
      EXPECT_EQ(p->run().Completed, 1);
      checkInvariants();
    }
    // The index control's check and the indexing it advises.
    Forums().clear();
    Forums().rec().ID = 5;
    ASSERT_EQ(Forums().get(FOR::ForumKey), 0);
    uint32_t position = Forums().rec().LASTMSGID, count = Forums().rec().RECSLASTTIME;
    uint8_t advice = 0;
    KVIndexFixup(advice, position, count);
    closeAllFiles();
    if (advice != AdviceNone) {
      EXPECT_EQ(IndexCurrentDatabase(advice == AdviceFull ? 1 : advice, 4), 1);
    }
    OP_CLOSE(OpenShared, kFiles);
    checkInvariants();
    closeAllFiles();
    EXPECT_EQ(IndexCurrentDatabase(0, 4), 1);  // nothing left to index: no change
    OP_CLOSE(OpenShared, kFiles);
    checkInvariants();
  }
}

TEST_F(KilledPurge, PurgeAgainRepairsEverything) {
  // The whole purge once, to learn its calls and what it leaves.
  ASSERT_EQ(purgeForked(0), 0);
  int64_t calls = 0;
  std::ifstream(dir.path() / "calls.txt") >> calls;
  ASSERT_GT(calls, 20);
  OP_CLOSE(OpenShared, kFiles);
  const std::set<uint32_t> survivors = messageIds();
  checkInvariants();
  // Kill points spread over the whole run, and a few drawn at random.
  std::vector<int64_t> points;
  for (int i = 1; i <= 16; ++i) points.push_back(calls * i / 17);
  std::srand(18);
  for (int i = 0; i < 8; ++i) points.push_back(1 + std::rand() % calls);
  for (int64_t killAt : points) {
    SCOPED_TRACE("killed at call " + std::to_string(killAt));
    restore();
    ASSERT_EQ(purgeForked(killAt), store::fault::kKilledStatus);
    OP_CLOSE(OpenShared, kFiles);
    for (int n : kFiles) EXPECT_TRUE(fileByNumber(n)->isOpen()) << n;
    {
      // Between the kill and the next purge: no half messages.
      std::set<uint32_t> texts;
      MsgText().set();
      while (MsgText().next() == 0) texts.insert(MsgText().rec().MSGNUMBER);
      EXPECT_EQ(texts, messageIds());
    }
    View view;
    Aging aging;
    auto p = run(view, aging, RequestPurge);
    EXPECT_EQ(p->run().Completed, 1);
    EXPECT_EQ(messageIds(), survivors);
    checkInvariants();
  }
  EXPECT_TRUE(dir.boxes().shown.empty());
}

// Killed at calls spread over the whole purge, each from a fresh copy of a
// counted database: every file opens; what the kill left agrees everywhere
// (links, counts of key words, persons, threads, sections and the
// database, no alias or message naming a missing person), or the marker
// says that the clean-up is pending and the clean-up done as the database
// is made active repairs it; a purge after it leaves everything whole.
// Both cases occur.
TEST_F(KilledPurge, KilledAnywhereTheCleanUpIsMarkedAndMendedBeforeAnythingReads) {
  keepCountedCopy();
  ASSERT_EQ(purgeForked(0), 0);
  int64_t calls = 0;
  std::ifstream(dir.path() / "calls.txt") >> calls;
  ASSERT_GT(calls, 20);
  KillOutcomes outcomes;
  for (int64_t killAt = 1; killAt <= calls; killAt += std::max<int64_t>(1, calls / 25)) {
    SCOPED_TRACE("killed at call " + std::to_string(killAt));
    restore();
    ASSERT_EQ(purgeForked(killAt), store::fault::kKilledStatus);
    OP_CLOSE(OpenShared, kFiles);
    outcomes.mend();
    checkCounted();
    View view;
    Aging aging;
    EXPECT_EQ(run(view, aging, RequestPurge)->run().Completed, 1);
    checkCounted();
    if (HasFailure()) break;
  }
  outcomes.expectBoth();
}

// A disk that fills up at points spread over the writing of a purge and of
// a count, each from a fresh copy of a counted database: the run stops with
// the driver's words, keeps every message it was not asked to delete and
// halts nothing; the clean-up and the same run with room leave everything
// whole and counted.
TEST_F(KilledPurge, AFullDiskStopsThePurgeAndTheCountWithTheDriversWordsAndTheNextRunCompletes) {
  ASSERT_EQ(purgeForked(0), 0);
  OP_CLOSE(OpenShared, kFiles);
  const std::set<uint32_t> survivors = messageIds();
  closeAllFiles();
  keepCountedCopy();
  for (int request : {RequestPurge, RequestCount}) {
    int stopped = 0;
    // Budgets a few pages apart, each at another place within its page,
    // until the run has room.
    bool completed = false;
    for (int64_t i = 0, budget = 0; !completed; ++i, budget = i * 8192 + i % 8 * 1024) {
      SCOPED_TRACE("request " + std::to_string(request) + ", budget " + std::to_string(budget));
      restore();
      OP_CLOSE(OpenShared, kFiles);
      if (request == RequestCount) unsettleCounts();
      const std::set<uint32_t> before = messageIds();
      // In this process: the box is shown and read back.
      dir.boxes().shown.clear();
      View view;
      Aging aging;
      store::fault::Counts c;
      auto p = onFullDisk(kFiles, budget, c, [&] { return run(view, aging, request); });
      completed = c.failedWrites == 0;
      if (c.failedWrites > 0) {
        ++stopped;
        EXPECT_EQ(p->run().Completed, 2);
        EXPECT_TRUE(saidDiskFull(dir.boxes().shown));
        const std::set<uint32_t> after = messageIds();
        for (uint32_t id : after) EXPECT_TRUE(before.count(id)) << id;
        for (uint32_t id : request == RequestPurge ? survivors : before)
          EXPECT_TRUE(after.count(id)) << "lost " << id;
      }
      if (UpkeepPending()) EXPECT_TRUE(MendUpkeep());
      if (request == RequestPurge) checkCounted();
      View again;
      EXPECT_EQ(run(again, aging, request)->run().Completed, 1);
      checkCounted();
      if (request == RequestPurge) EXPECT_EQ(messageIds(), survivors);
      EXPECT_TRUE(dir.halts().empty());
      if (HasFailure()) break;
    }
    EXPECT_GT(stopped, 0);
  }
}

}  // namespace
}  // namespace vm::upkeep::test

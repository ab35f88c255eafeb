// The mail purge and count on a mail database written through the record
// layer, with a word index built beside it; after every run the word index,
// the key-word counts and the alias links are checked by brute force.
#include "app/upkeep/mail_purge.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "app/frame/current_db.h"
#include "app/upkeep/upkeep_codes.h"
#include "lib/files/busy.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/settings.h"
#include "lib/files/word_counts_marker.h"
#include "lib/wordindex/index_database.h"
#include "lib/wordindex/index_run.h"
#include "lib/wordindex/word_finder.h"
#include "platform/core/text.h"
#include "platform/store/fault_vfs.h"
#include "tests/store/store_fixture.h"
#include "tests/support/program_dir.h"
#include "tests/support/word_scans.h"
#include "tests/upkeep/purge_checks.h"

namespace vm::upkeep::test {
namespace {

struct View : UpkeepView {
  std::vector<std::string> statuses;
  std::string titleLine, labels[3];
  int32_t counters[3] = {};
  void setTexts(const WindowTexts& t) override {
    titleLine = t.titleLine;
    for (int i = 0; i < 3; ++i) labels[i] = t.labels[i];
  }
  void showStatus(const std::string& t) override {
    if (statuses.empty() || statuses.back() != t) statuses.push_back(t);
  }
  void showCounters(int32_t a, int32_t b, int32_t c) override {
    counters[0] = a;
    counters[1] = b;
    counters[2] = c;
  }
};

const std::vector<int> kFiles = {13, 4, 5, 17, 2, 23, 9, 1, 28, 29};
constexpr uint32_t kOwner = 1;
constexpr int32_t kDay = 80000;

class MailPurgeTest : public ::testing::Test {
 protected:
  vm::test::ProgramDir dir;
  std::map<std::string, int32_t> wordIds;
  bool writeEntries = true;  // false: the indexer makes the word index

  void SetUp() override {
    Mem.DoTask = TaskMode::Interactive;
    resetSettings();
    resetBusyCount();
    Mem.ForumNumber = 7;
    Mem.Dirnamn = "F7";
    Mem.ForumType = 2;
    Mem.Description = "Office Mail";
    CurrentDbStatus = 0;
    std::filesystem::create_directories(dir.path() / "F7");
    OP_CLOSE(OpenShared, kFiles);
    auto& f = Forums();
    f.clear();
    f.rec().ID = 7;
    setField(f.rec().DESCRIPTION, "Office Mail");
    f.rec().DIRNUMBER = 7;
    f.rec().TYPE = 2;
    f.rec().PERSONID = kOwner;
    f.rec().COUNTFLAG = 1;
    ASSERT_EQ(f.add(), 0);
    addPerson(kOwner, "OWNER");
  }
  void TearDown() override {
    closeAllFiles();
    resetBusyCount();
  }

  void addPerson(uint32_t id, const std::string& last, uint8_t status = 0) {
    auto& p = Person();
    p.clear();
    p.rec().PERSONID = id;
    setField(p.rec().PERSONSTRING, last + " " + std::to_string(id));
    setField(p.rec().LASTNAME, last);
    p.rec().DUMMY = status;
    ASSERT_EQ(p.add(), 0);
  }
  std::string lastName(uint32_t id) {
    auto& p = Person();
    p.clear();
    p.rec().PERSONID = id;
    EXPECT_EQ(p.get(PER::PersonKey), 0) << id;
    return clipped(fieldView(p.rec().LASTNAME));
  }
  // A mail between the owner and a partner, with its text and index
  // entries (the words of subject and text, one entry per word).
  void addMail(uint32_t id, uint32_t from, uint32_t to, const std::string& subject,
               const std::string& text, uint8_t status = 0, int32_t time = 360000,
               bool withText = true) {
    const uint32_t pair = from == kOwner ? to : from;
    auto& m = Mail();
    m.clear();
    m.rec().MAILID = id;
    m.rec().DATE = kDay;
    m.rec().TIME = time;
    setField(m.rec().SUBJECT, subject);
    m.rec().FROMID = from;
    setField(m.rec().FROMALPHA, lastName(from).substr(0, 10));
    m.rec().TOID = to;
    setField(m.rec().TOALPHA, lastName(to).substr(0, 10));
    m.rec().PAIRID = pair;
    setField(m.rec().PAIRALPHA, lastName(pair));
    m.rec().DUMMY = status;
    ASSERT_EQ(m.add(), 0);
    if (withText) {
      auto& t = MsgText();
      t.clear();
      t.rec().MSGNUMBER = id;
      t.memo(TXT::MSGTEXT) = text;
      ASSERT_EQ(t.add(), 0);
    }
    if (!writeEntries) return;
    std::set<std::string> words;
    std::istringstream in(subject + " " + (withText ? text : ""));
    for (std::string w; in >> w;) words.insert(upper(w));
    for (const std::string& w : words) addEntry(id, w);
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
      wl.rec().WORDCOUNT = 0;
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
  void addCopy(uint32_t mail, const std::string& address) {
    auto& c = CCR();
    c.clear();
    c.rec().MAILID = mail;
    setField(c.rec().R_CISADRESS, address);
    ASSERT_EQ(c.add(), 0);
  }
  void addCode(uint32_t id, uint8_t type, const std::string& name, uint32_t count) {
    auto& c = Codes();
    c.clear();
    c.rec().ID = id;
    c.rec().TYPE = type;
    setField(c.rec().INDEX, name);
    c.rec().COUNT = count;
    ASSERT_EQ(c.add(), 0);
  }
  void addLink(uint32_t code, uint32_t mail) {
    auto& s = SIndex();
    s.clear();
    s.rec().ID = code;
    s.rec().MSGNUMBER = mail;
    ASSERT_EQ(s.add(), 0);
  }
  void addAlias(const std::string& string, uint32_t person) {
    auto& l = PLINK();
    l.clear();
    setField(l.rec().PERSONSTRING, string);
    l.rec().PERSONID = person;
    ASSERT_EQ(l.add(), 0);
  }

  // Opens the purge or count, starts it and ticks it to its end.
  std::unique_ptr<MailPurge> run(View& view, int request, int maxTicks = 10000) {
    GlobalRequest = request;
    auto p = std::make_unique<MailPurge>(view);
    EXPECT_TRUE(p->open());
    p->start();
    for (int i = 0; i < maxTicks && p->running(); ++i) p->tick();
    p->close();
    return p;
  }

  std::set<uint32_t> mailIds() { return storedMailIds(); }
  std::set<uint32_t> personIds() { return storedPersonIds(); }
  void checkInvariants(bool allMailHasText = true) { checkPurgeInvariants(allMailHasText); }

  // After a kill: no header without text, no text without header.
  void checkHalves() { EXPECT_EQ(mailIds(), storedTextIds()); }

  std::string wordListBytes() {
    closeAllFiles();
    std::ifstream in(std::filesystem::path(CountsDirtyPath()).parent_path() / "IDX028.DAT",
                     std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    OP_CLOSE(OpenShared, kFiles);
    return bytes;
  }
};

TEST_F(MailPurgeTest, PurgeDeletesMarkedMailDuplicatesAndTheirLinks) {
  addPerson(2, "ALICE");
  addPerson(3, "BOB", 2);    // partner marked for deletion, one mail kept
  addPerson(4, "CAROL", 2);  // partner marked for deletion, nothing kept
  addPerson(5, "DAVE");      // nothing sent or received
  addMail(10, 2, kOwner, "Lunch plans", "see you at noon");
  addMail(11, kOwner, 2, "Budget", "numbers attached", 2);
  addMail(12, 3, kOwner, "Old news", "nothing new here");
  addMail(13, 3, kOwner, "Keep this", "important words", 1);
  addMail(14, 4, kOwner, "Spam", "buy now");
  // Duplicates: same subject apart from case, same minute, sender, receiver
  // and text: the second in candidate order goes (the subject key puts
  // "REPORT" before "Report").
  addMail(20, 2, kOwner, "Report", "the weekly report text", 0, 360000 + 1520);
  addMail(21, 2, kOwner, "REPORT", "the weekly report text", 0, 360000 + 5020);
  // A marked mail whose text is missing.
  addMail(30, 2, kOwner, "Ghost", "", 2, 360000, false);
  addCopy(11, "a@b");
  addCopy(10, "c@d");
  addCode(100, 1, "FINANCE", 3);
  addLink(100, 11);
  addLink(100, 10);
  addLink(100, 14);
  addCode(101, 2, "TOPIC", 1);
  addLink(101, 14);
  addLink(999, 10);  // a link of no key word
  addAlias("CAROL OLD", 4);
  addAlias("ALICE OLD", 2);

  View view;
  auto p = run(view, RequestPurge);
  EXPECT_EQ(p->run().Completed, 1);
  EXPECT_EQ(mailIds(), (std::set<uint32_t>{10, 13, 21}));
  EXPECT_EQ(personIds(), (std::set<uint32_t>{kOwner, 2, 3}));
  EXPECT_EQ(p->deleted(), 5);
  // Carbon copies of deleted mail go; those of remaining mail stay.
  std::set<uint32_t> copies;
  CCR().set();
  while (CCR().next() == 0) copies.insert(CCR().rec().MAILID);
  EXPECT_EQ(copies, std::set<uint32_t>{10});
  // The key word loses its deleted links; the topic stays with 0.
  Codes().clear();
  Codes().rec().TYPE = 2;
  setField(Codes().rec().INDEX, "TOPIC");
  ASSERT_EQ(Codes().get(COD::ClassKey), 0);
  EXPECT_EQ(Codes().rec().COUNT, 0u);
  checkInvariants();
  Forums().clear();
  Forums().rec().ID = 7;
  ASSERT_EQ(Forums().get(FOR::ForumKey), 0);
  EXPECT_EQ(Forums().rec().MSGCOUNT, 3u);
  EXPECT_EQ(Forums().rec().COUNTFLAG, 0);
  const std::vector<std::string> order = {
      StatusPreparing,    StatusIdentifying,   StatusMarkingDuplicates, StatusDeleting,
      StatusAliasOrphans, StatusWordPurge,     StatusWordCounts,        StatusFlushing,
      StatusRebuilding,   StatusSearchOrphans, StatusCodeCounts,        StatusPersonCounts};
  EXPECT_EQ(view.statuses, order);
  EXPECT_EQ(view.titleLine, "Purge Deleted Mail Messages");
  EXPECT_EQ(view.labels[0], "Number of messages in database:");
  EXPECT_EQ(busyCount(), 0);
}

TEST_F(MailPurgeTest, TheOwnerIsNeverDeleted) {
  // The owner marked for deletion with none of its mail kept, and with
  // nothing sent or received after the purge.
  Person().clear();
  Person().rec().PERSONID = kOwner;
  ASSERT_EQ(Person().get(PER::PersonKey), 0);
  Person().rec().DUMMY = 2;
  ASSERT_EQ(Person().put(), 0);
  addPerson(2, "ALICE");
  addMail(10, 2, kOwner, "Hello", "text", 2);
  View view;
  run(view, RequestPurge);
  EXPECT_EQ(personIds(), std::set<uint32_t>{kOwner});
  Person().clear();
  Person().rec().PERSONID = kOwner;
  ASSERT_EQ(Person().get(PER::PersonKey), 0);
  EXPECT_EQ(Person().rec().FROMCOUNT, 0u);
  EXPECT_EQ(Person().rec().TOCOUNT, 0u);
  checkInvariants();
}

TEST_F(MailPurgeTest, DeletingNothingLeavesTheWordListByteIdentical) {
  addPerson(2, "ALICE");
  addMail(10, 2, kOwner, "Hello", "some text here");
  addMail(11, kOwner, 2, "Reply", "more text here");
  const std::string before = wordListBytes();
  View view;
  run(view, RequestPurge);
  EXPECT_EQ(mailIds(), (std::set<uint32_t>{10, 11}));
  EXPECT_EQ(wordListBytes(), before);
  checkInvariants();
}

TEST_F(MailPurgeTest, CountShowsItsTextsAndDeletesPersonsWithoutMail) {
  addPerson(2, "ALICE");
  addPerson(3, "BOB");
  addMail(10, 2, kOwner, "Hello", "text");
  View view;
  auto p = run(view, RequestCount);
  EXPECT_EQ(view.titleLine, "Message Counting");
  EXPECT_EQ(view.labels[0], "Number of messages:");
  EXPECT_EQ(view.labels[1], "Number of mailpartners:");
  EXPECT_EQ(view.labels[2], "Number of persons:");
  EXPECT_EQ(view.counters[1], 2);  // three persons less the owner
  EXPECT_EQ(view.statuses, std::vector<std::string>{StatusPartnerCounts});
  EXPECT_EQ(personIds(), (std::set<uint32_t>{kOwner, 2}));
  EXPECT_EQ(p->run().Completed, 1);
}

// The count goes by sort name and id together: persons whose last names
// share their first 10 characters, or differ only in case, each get their
// own mail's counts, and mail whose sort name no longer matches its
// sender counts for nobody.
TEST_F(MailPurgeTest, CountKeepsEachPersonsMailBySortNameAndId) {
  addPerson(2, "LONGERNAME-A");
  addPerson(3, "LONGERNAME-B");
  addPerson(4, "mixed");
  addPerson(5, "MIXED");
  addMail(10, 2, kOwner, "One", "text");
  addMail(11, 2, kOwner, "Two", "text");
  addMail(12, 3, kOwner, "Three", "text");
  addMail(13, kOwner, 4, "Four", "text");
  addMail(14, 5, kOwner, "Five", "text");
  addMail(15, 5, 4, "Six", "text");
  // Mail 16 from person 5 under a sort name that is not its own.
  addMail(16, 5, kOwner, "Seven", "text");
  Mail().clear();
  Mail().rec().MAILID = 16;
  ASSERT_EQ(Mail().get(MAI::IdKey), 0);
  setField(Mail().rec().FROMALPHA, "mixed");
  ASSERT_EQ(Mail().put(), 0);
  View view;
  EXPECT_EQ(run(view, RequestCount)->run().Completed, 1);
  // {sent, received} as the mail above says.
  const std::map<uint32_t, std::pair<uint32_t, uint32_t>> expected = {
      {kOwner, {1, 5}}, {2, {2, 0}}, {3, {1, 0}}, {4, {0, 2}}, {5, {2, 0}}};
  for (const auto& [id, counts] : expected) {
    Person().clear();
    Person().rec().PERSONID = id;
    ASSERT_EQ(Person().get(PER::PersonKey), 0) << id;
    EXPECT_EQ(Person().rec().FROMCOUNT, counts.first) << id;
    EXPECT_EQ(Person().rec().TOCOUNT, counts.second) << id;
  }
}

// The count of every person's mail is what bare SQL counts over the mail
// file's table and its log (headers of an import not yet moved), by sort
// name (the first 10 characters of the last name) and id: names that
// share their first 10 characters, that differ only in case, that hold a
// blank, and mail filed under a sort name that is not its sender's.
TEST_F(MailPurgeTest, CountsAreWhatBareSqlCountsOverTheTableAndTheLog) {
  const std::map<uint32_t, std::string> partners = {{2, "LONGERNAME-A"}, {3, "LONGERNAME-B"},
                                                    {4, "mixed"},        {5, "MIXED"},
                                                    {6, "Ann Lee"},      {7, "Quiet"}};
  for (const auto& [id, name] : partners) addPerson(id, name);
  std::mt19937 rng(35);
  auto addSome = [&](uint32_t first, uint32_t n) {
    for (uint32_t id = first; id < first + n; ++id) {
      const uint32_t partner = 2 + rng() % 5;  // never 7
      const bool out = rng() % 3 == 0;
      addMail(id, out ? kOwner : partner, out ? partner : kOwner, "Mail", "text");
    }
  };
  addMail(10, 5, kOwner, "Mail", "text");
  addSome(11, 39);
  // Mail 10 filed under another sort name than its sender's.
  Mail().clear();
  Mail().rec().MAILID = 10;
  ASSERT_EQ(Mail().get(MAI::IdKey), 0);
  setField(Mail().rec().FROMALPHA, "mixed");
  ASSERT_EQ(Mail().put(), 0);
  // Closed and opened again: these headers are in the table, the next in the log.
  OP_CLOSE(CloseCounted, {13});
  OP_CLOSE(OpenShared, {13});
  addSome(100, 30);
  if (!haveShell()) GTEST_SKIP() << "no sqlcipher shell";
  ASSERT_EQ(shellRows(Mail(),
                      "SELECT 'R|' || (SELECT count(*) FROM rec) || '|' || (SELECT count(*) FROM "
                      "log)"),
            std::vector<std::string>{"40|30"});
  auto sent = sqlCounts(Mail(), "FROMALPHA", "FROMID");
  auto received = sqlCounts(Mail(), "TOALPHA", "TOID");
  View view;
  EXPECT_EQ(run(view, RequestCount)->run().Completed, 1);
  auto expect = [&](uint32_t id, const std::string& name) {
    std::string alpha = name.substr(0, 10);
    alpha.erase(alpha.find_last_not_of(' ') + 1);
    Person().clear();
    Person().rec().PERSONID = id;
    ASSERT_EQ(Person().get(PER::PersonKey), 0) << id;
    EXPECT_EQ(Person().rec().FROMCOUNT, sent[std::make_pair(alpha, id)]) << id;
    EXPECT_EQ(Person().rec().TOCOUNT, received[std::make_pair(alpha, id)]) << id;
  };
  expect(kOwner, "OWNER");
  for (const auto& [id, name] : partners)
    if (id != 7) expect(id, name);
  // No mail names person 7: the count deletes it.
  Person().clear();
  Person().rec().PERSONID = 7;
  EXPECT_NE(Person().get(PER::PersonKey), 0);
  EXPECT_EQ(sent[std::make_pair(std::string("mixed"), 5u)],
            1u);  // the fixture has what it is meant to
}

// A purge of a few mails out of a word list of more than a thousand words
// (its key orders kept beside it, read at open): each word's count is its
// entries counted again from the index, a word left without entries is
// gone, and the count key runs in count order, after the purge and after
// the files are opened again. The count key is built again only when the
// database says it is out of date; either way both flags end at 0.
class FewMailsPurge : public MailPurgeTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(FewMailsPurge, LeavesEveryWordCountAsARecount) {
  const int32_t stale = GetParam();
  {
    addPerson(2, "ALICE");
    constexpr int kWords = 1200;
    for (uint32_t id = 10; id < 60; ++id) {
      std::string text = "ONLY" + std::to_string(id);
      for (uint32_t k = 0; k < 40; ++k) text += " W" + std::to_string((id * 37 + k * 31) % kWords);
      addMail(id, 2, kOwner, "Mail", text);
    }
    ASSERT_GT(WordList().records(), 1000);
    for (uint32_t id : {11u, 30u, 47u}) {
      Mail().clear();
      Mail().rec().MAILID = id;
      ASSERT_EQ(Mail().get(MAI::IdKey), 0);
      Mail().rec().DUMMY = 2;
      ASSERT_EQ(Mail().put(), 0);
    }
    Forums().clear();
    Forums().rec().ID = 7;
    ASSERT_EQ(Forums().get(FOR::ForumKey), 0);
    Forums().rec().WORDLISTINDEXNEEDSUPDATE = stale;
    ASSERT_EQ(Forums().put(), 0);
    Mem.WordListIndexNeedsUpdate = stale;
    closeAllFiles();  // the word list's key orders are kept beside it
    OP_CLOSE(OpenShared, kFiles);
    View view;
    auto p = run(view, RequestPurge);
    EXPECT_EQ(p->deleted(), 3);
    EXPECT_EQ(p->run().Completed, 1);
    auto countKeyInOrder = [] {
      std::multiset<int32_t> all, along;
      WordList().set();
      while (WordList().next() == 0) all.insert(WordList().rec().WORDCOUNT);
      int32_t last = INT32_MIN;
      WordList().set(WOR::by_WordCount);
      while (WordList().next() == 0) {
        EXPECT_GE(WordList().rec().WORDCOUNT, last);
        last = WordList().rec().WORDCOUNT;
        along.insert(last);
      }
      EXPECT_EQ(along, all);
    };
    for (int round = 0; round < 2; ++round) {
      checkInvariants();
      countKeyInOrder();
      for (const char* gone : {"ONLY11", "ONLY30", "ONLY47"}) {
        WordList().clear();
        setField(WordList().rec().THEWORD, gone);
        EXPECT_NE(WordList().get(WOR::by_theWord), 0) << gone;
      }
      closeAllFiles();
      OP_CLOSE(OpenShared, kFiles);
    }
    EXPECT_EQ(Mem.WordListIndexNeedsUpdate, 0);
    Forums().clear();
    Forums().rec().ID = 7;
    ASSERT_EQ(Forums().get(FOR::ForumKey), 0);
    EXPECT_EQ(Forums().rec().WORDLISTINDEXNEEDSUPDATE, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(CountKeyInDateOrNot, FewMailsPurge, ::testing::Values(0, 1));

// A purge of a few mails out of a word list of some 1,500 words, held open
// throughout as by a search window, the word scan's kept file made
// beforehand: the kept file stays in use (it is not
// written again) and every scan mode answers as the list read raw does
// (the kept file removed before each scan): the purged mails' own words
// are not found, a word whose count changed is.
TEST_F(MailPurgeTest, AFewMailsPurgedLeaveTheWordScanFileInUse) {
  addPerson(2, "ALICE");
  static const char* const kSyllables[] = {"BA", "KE", "LO", "MI", "NU", "RA",
                                           "SI", "TO", "PE", "DU", "GA", "HO"};
  auto word = [](int i) {
    return std::string(kSyllables[i % 12]) + kSyllables[i / 12 % 12] + kSyllables[i / 144 % 12];
  };
  std::string vocabulary = "KEEPER";
  for (int i = 0; i < 1500; ++i) vocabulary += " " + word(i);
  addMail(9, 2, kOwner, "Words", vocabulary);
  for (uint32_t id = 10; id < 30; ++id) {
    std::string text = "ONLY" + std::to_string(id) + " KEEPER";
    for (uint32_t k = 0; k < 8; ++k)
      text += " " + word(1500 + static_cast<int>(id * 7 + k * 3) % 200);
    addMail(id, 2, kOwner, "Mail", text);
  }
  for (uint32_t id : {11u, 20u}) {
    Mail().clear();
    Mail().rec().MAILID = id;
    ASSERT_EQ(Mail().get(MAI::IdKey), 0);
    Mail().rec().DUMMY = 2;
    ASSERT_EQ(Mail().put(), 0);
  }
  closeAllFiles();
  const std::string list = (dir.path() / "F7" / "IDX028.DAT").string();
  const std::string kept = list + ".vmscan";
  ASSERT_TRUE(PrepareWordScanFile(list));
  auto keptIdentity = [&] {
    struct stat st {};
    EXPECT_EQ(::stat(kept.c_str(), &st), 0);
    return std::make_tuple(st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  };
  const auto made = keptIdentity();
  OP_CLOSE(OpenShared, {28});
  View view;
  EXPECT_EQ(run(view, RequestPurge)->deleted(), 2);
  EXPECT_TRUE(std::filesystem::exists(list + ".vmtouched"));

  const std::vector<vm::test::WordScanCase> scans = {
      {StartsWithMode, "ONLY11", 0, true, true},  {StartsWithMode, "ONLY1", 0, false, true},
      {StartsWithMode, "KEEPER", 0, true, true},  {ContainsMode, "KELO", 0, false, false},
      {ContainsMode, "ONLY2", 0, false, false},   {ApproximateMode, "KEEPR", 1, false, false},
      {ApproximateMode, "BAKELO", 1, true, true}, {SoundexMode, "K16", 0, false, false},
      {SoundexMode, "O54", 0, false, false},      {SoundexMode, "B24", 0, false, false},
  };
  const auto got = vm::test::ScanWordList(list, scans, false);
  EXPECT_EQ(keptIdentity(), made);  // used as it was, not written again
  EXPECT_EQ(got, vm::test::ScanWordList(list, scans, true));
  EXPECT_TRUE(got[0].empty());   // ONLY11 went with its mail
  EXPECT_EQ(got[1].size(), 9u);  // ONLY1, ONLY10, ONLY12 to ONLY19
  EXPECT_EQ(got[2].size(), 1u);  // KEEPER, its count changed
  EXPECT_EQ(got[4].size(), 9u);  // ONLY21 to ONLY29
  EXPECT_FALSE(got[3].empty());
  EXPECT_FALSE(got[5].empty());
  EXPECT_FALSE(got[6].empty());
  EXPECT_FALSE(got[7].empty());
  EXPECT_FALSE(got[9].empty());
  WordList().clear();
  setField(WordList().rec().THEWORD, "KEEPER");
  ASSERT_EQ(WordList().get(WOR::by_theWord), 0);
  EXPECT_EQ(WordList().rec().WORDCOUNT, 19);
}

// Index entries left by an earlier purge that was stopped (their mail is
// gone) and a counts marker it left are taken by the next purge.
TEST_F(MailPurgeTest, LeftoverEntriesAndAStaleMarkerAreRepairedByTheNextPurge) {
  addPerson(2, "ALICE");
  addMail(10, 2, kOwner, "Hello", "alpha beta");
  addMail(11, 2, kOwner, "Gone", "alpha gamma");
  // Mail 11 vanished with its text; its entries and counts stayed.
  Mail().clear();
  Mail().rec().MAILID = 11;
  ASSERT_EQ(Mail().get(MAI::IdKey), 0);
  ASSERT_EQ(Mail().erase(), 0);
  MsgText().clear();
  MsgText().rec().MSGNUMBER = 11;
  ASSERT_EQ(MsgText().get(TXT::IdKey), 0);
  ASSERT_EQ(MsgText().erase(), 0);
  ASSERT_TRUE(SetCountsDirty());
  View view;
  run(view, RequestPurge);
  checkInvariants();
}

// Entries of numbers that are no mail, below, between, beside and above
// the mail's numbers, alone and in runs: all go, those of mail stay.
TEST_F(MailPurgeTest, EntriesOfMissingMailAnywhereAmongTheNumbersGo) {
  addPerson(2, "ALICE");
  for (uint32_t id : {5u, 6u, 7u, 10u, 11u, 20u})
    addMail(id, 2, kOwner, "Mail " + std::to_string(id), "common words");
  for (uint32_t id : {1u, 4u, 8u, 9u, 12u, 19u, 21u, 1000u, 0xFFFFFFFFu}) {
    addEntry(id, "COMMON");
    addEntry(id, "STRAY" + std::to_string(id % 3));
  }
  View view;
  auto p = run(view, RequestPurge);
  EXPECT_EQ(p->run().Completed, 1);
  checkInvariants();
  std::set<uint32_t> indexed;
  MasIdx().set();
  while (MasIdx().next() == 0) indexed.insert(MasIdx().rec().SYSID);
  EXPECT_EQ(indexed, (std::set<uint32_t>{5, 6, 7, 10, 11, 20}));
}

// The recount read in parts of any size, the last one empty or not, gives
// the entries per word that a count of the whole index gives.
TEST_F(MailPurgeTest, TheRecountInPartsCountsEveryEntryOnce) {
  addPerson(2, "ALICE");
  for (uint32_t id = 10; id < 30; ++id)
    addMail(id, 2, kOwner, "Subject " + std::to_string(id % 4), "words " + std::to_string(id % 3));
  std::unordered_map<int32_t, int32_t> want;
  int64_t total = 0;
  MasIdx().set();
  while (MasIdx().next() == 0) {
    ++want[static_cast<int32_t>(MasIdx().rec().WORDID)];
    ++total;
  }
  for (int64_t limit : {int64_t{1}, int64_t{7}, total, total + 1, INT64_MAX}) {
    SCOPED_TRACE(limit);
    WordRecount recount;
    int parts = 1;
    while (!CountWordEntries(recount, limit)) ++parts;
    EXPECT_FALSE(recount.failed);
    EXPECT_EQ(recount.entries, want);
    EXPECT_GE(parts, static_cast<int>(std::min<int64_t>(total / limit, 1000)));
  }
}

// A run killed after its first deletions committed leaves the marker and
// counts above their entries; the next run deletes mail of its own before
// it reaches the word steps, and still sets every count from MasIdx.
TEST_F(MailPurgeTest, AMarkerLeftBehindIsHonouredByARunThatDeletesToo) {
  addPerson(2, "ALICE");
  addMail(10, 2, kOwner, "Hello", "alpha beta");
  addMail(11, 2, kOwner, "Gone", "alpha gamma");
  addMail(12, 2, kOwner, "Marked", "alpha delta", 2);
  // What the killed run committed: mail 11 with its text and entries,
  // the counts of alpha and gamma not yet lowered.
  Mail().clear();
  Mail().rec().MAILID = 11;
  ASSERT_EQ(Mail().get(MAI::IdKey), 0);
  ASSERT_EQ(Mail().erase(), 0);
  MsgText().clear();
  MsgText().rec().MSGNUMBER = 11;
  ASSERT_EQ(MsgText().get(TXT::IdKey), 0);
  ASSERT_EQ(MsgText().erase(), 0);
  for (const char* w : {"GONE", "ALPHA", "GAMMA"}) {
    MasIdx().clear();
    MasIdx().rec().SYSID = 11;
    MasIdx().rec().WORDID = static_cast<uint32_t>(wordIds.at(w));
    ASSERT_EQ(MasIdx().get(MAS::by_SysID), 0) << w;
    ASSERT_EQ(MasIdx().erase(), 0);
  }
  ASSERT_TRUE(SetCountsDirty());
  View view;
  auto p = run(view, RequestPurge);
  EXPECT_EQ(p->run().Completed, 1);
  EXPECT_EQ(mailIds(), std::set<uint32_t>{10});
  checkInvariants();
  // alpha: mail 10 only.
  WordList().clear();
  WordList().rec().WORDID = wordIds.at("ALPHA");
  ASSERT_EQ(WordList().get(WOR::by_WordId), 0);
  EXPECT_EQ(WordList().rec().WORDCOUNT, 1);
}

// A purge killed at random moments (between ticks and inside commits), then
// the files reopened and purged again: every file opens, no mail is left
// half deleted, and the index, counts and links are whole afterwards.
// VELLUMAR_KILL_ROUNDS sets the number of rounds (6 by default) and
// VELLUMAR_KILL_SEED the seed of the kill moments.
TEST_F(MailPurgeTest, KilledPurgeLeavesNoHalfMailAndTheNextPurgeRepairs) {
  const std::filesystem::path dbDir = dir.path() / "F7";
  const std::filesystem::path indexDir = std::filesystem::path(CountsDirtyPath()).parent_path();
  const char* roundsText = std::getenv("VELLUMAR_KILL_ROUNDS");
  const char* seedText = std::getenv("VELLUMAR_KILL_SEED");
  const int rounds = roundsText ? std::atoi(roundsText) : 6;
  std::mt19937 random(seedText ? static_cast<unsigned>(std::atoi(seedText)) : 18u);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    closeAllFiles();
    std::filesystem::remove_all(dbDir);
    std::filesystem::remove_all(indexDir);
    std::filesystem::create_directories(dbDir);
    wordIds.clear();
    OP_CLOSE(OpenShared, kFiles);
    addPerson(kOwner, "OWNER");
    addPerson(2, "ALICE");
    addPerson(3, "BOB", 2);
    for (uint32_t id = 10; id < 250; ++id)
      addMail(id, id % 3 ? 2 : 3, kOwner, "Subject " + std::to_string(id % 17),
              "text of mail " + std::to_string(id) + " word" + std::to_string(id % 23),
              id % 4 == 0 ? 2 : 0, 360000 + static_cast<int32_t>(id) * 6000);
    closeAllFiles();
    const int delayMs = std::uniform_int_distribution<int>(0, 200)(random);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("VELLUMAR_SYNC", "NORMAL", 1);  // the program's own setting: syncs on
      int32_t level = 1;
      std::string unused;
      (void)Konfig(7, 27, level, unused);
      SpeedVal(2, 0, 0);
      OP_CLOSE(OpenShared, kFiles);
      View view;
      GlobalRequest = RequestPurge;
      MailPurge p(view);
      if (!p.open()) _exit(2);
      p.start();
      for (int i = 0; i < 100000 && p.running(); ++i) p.tick();
      p.close();
      _exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    OP_CLOSE(OpenShared, kFiles);
    checkHalves();
    View view;
    auto p = run(view, RequestPurge);
    EXPECT_EQ(p->run().Completed, 1) << "round " << round;
    checkInvariants();
    std::set<uint32_t> left = mailIds();
    for (uint32_t id : left) EXPECT_NE(id % 4, 0u) << "marked mail survived " << id;
    EXPECT_TRUE(dir.halts().empty());
  }
}

// The indexer killed at random moments of a run over mail that was never
// indexed; the next indexing run repairs what the kill left, and a purge
// after it leaves a whole index with true counts.
TEST_F(MailPurgeTest, KilledIndexingIsRepairedAndTheNextPurgeLeavesAWholeIndex) {
  const std::filesystem::path dbDir = dir.path() / "F7";
  const std::filesystem::path indexDir = std::filesystem::path(CountsDirtyPath()).parent_path();
  const char* roundsText = std::getenv("VELLUMAR_KILL_ROUNDS");
  const char* seedText = std::getenv("VELLUMAR_KILL_SEED");
  const int rounds = roundsText ? std::atoi(roundsText) : 4;
  std::mt19937 random(seedText ? static_cast<unsigned>(std::atoi(seedText)) : 9u);
  writeEntries = false;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    closeAllFiles();
    std::filesystem::remove_all(dbDir);
    std::filesystem::remove_all(indexDir);
    std::filesystem::create_directories(dbDir);
    OP_CLOSE(OpenShared, kFiles);
    // A database never indexed: no index state in its record.
    Forums().clear();
    Forums().rec().ID = 7;
    ASSERT_EQ(Forums().get(FOR::ForumKey), 0);
    Forums().rec().LASTMSGID = 0;
    Forums().rec().RECSLASTTIME = 0;
    Forums().rec().WORDLISTINDEXNEEDSUPDATE = 0;
    ASSERT_EQ(Forums().put(), 0);
    addPerson(kOwner, "OWNER");
    addPerson(2, "ALICE");
    for (uint32_t id = 10; id < 250; ++id)
      addMail(id, 2, kOwner, "Subject " + std::to_string(id % 17),
              "From: alice\r\n\r\ntext of mail " + std::to_string(id) + " word" +
                  std::to_string(id % 23) + " unique" + std::to_string(id),
              id % 5 == 0 ? 2 : 0, 360000 + static_cast<int32_t>(id) * 6000);
    closeAllFiles();
    const int delayMs = std::uniform_int_distribution<int>(0, 200)(random);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("VELLUMAR_SYNC", "NORMAL", 1);
      (void)IndexCurrentDatabase(IndexRun::Partial, 1);
      _exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // The restart: the indexer runs again from the stored state.
    EXPECT_EQ(IndexCurrentDatabase(IndexRun::Partial, 4), 1);
    closeAllFiles();
    OP_CLOSE(OpenShared, kFiles);
    checkHalves();
    View view;
    auto p = run(view, RequestPurge);
    EXPECT_EQ(p->run().Completed, 1);
    checkInvariants();
    // Every mail left has the entries of its unique word.
    std::set<uint32_t> withUnique;
    WordList().set();
    while (WordList().next() == 0) {
      const std::string w = fieldText(WordList().rec().THEWORD);
      if (w.rfind("UNIQUE", 0) == 0) withUnique.insert(std::stoul(w.substr(6)));
    }
    std::set<uint32_t> left = mailIds();
    EXPECT_EQ(withUnique, left);
    for (uint32_t id : left) EXPECT_NE(id % 5, 0u) << "marked mail survived " << id;
  }
}

// The count deletes a person left without mail together with the aliases
// that name it: no alias is left pointing at a person that is gone.
TEST_F(MailPurgeTest, CountDeletesAPersonWithItsAliases) {
  addPerson(2, "ALICE");
  addPerson(3, "BOB");  // nothing sent or received
  addMail(10, 2, kOwner, "Hello", "text");
  addAlias("BOB OLD", 3);
  addAlias("ALICE OLD", 2);
  View view;
  auto p = run(view, RequestCount);
  EXPECT_EQ(p->run().Completed, 1);
  EXPECT_EQ(personIds(), (std::set<uint32_t>{kOwner, 2}));
  std::map<std::string, uint32_t> aliases;
  PLINK().set();
  while (PLINK().next() == 0)
    aliases[clipped(fieldView(PLINK().rec().PERSONSTRING))] = PLINK().rec().PERSONID;
  EXPECT_EQ(aliases, (std::map<std::string, uint32_t>{{"ALICE OLD", 2}}));
}

// A mail whose sort field went stale still names its partner: the purge's
// recount, which walks the sort-name keys, keeps the person.
TEST_F(MailPurgeTest, APersonNamedOnlyThroughAStaleSortFieldIsKept) {
  addPerson(2, "ALICE");
  addMail(10, 2, kOwner, "Hello", "text");
  Mail().clear();
  Mail().rec().MAILID = 10;
  ASSERT_EQ(Mail().get(MAI::IdKey), 0);
  setField(Mail().rec().FROMALPHA, "ALISON");
  setField(Mail().rec().PAIRALPHA, "ALISON");
  ASSERT_EQ(Mail().put(), 0);
  View view;
  run(view, RequestCount);
  EXPECT_EQ(personIds(), (std::set<uint32_t>{kOwner, 2}));
}

// Two marked mails among a large vocabulary: the word counts are lowered
// for the words of the deleted mail only, in a tick or two, not in a pass
// over the whole word list.
TEST_F(MailPurgeTest, WordCountsCostWhatThePurgeDeleted) {
  addPerson(2, "ALICE");
  addMail(10, 2, kOwner, "Kept", "kept text");
  for (int w = 0; w < 2000; ++w) addEntry(10, "VOCABULARY" + std::to_string(w));
  addMail(11, 2, kOwner, "Gone", "first marked", 2);
  addMail(12, 2, kOwner, "Gone", "second marked", 2);
  GlobalRequest = RequestPurge;
  View view;
  MailPurge p(view);
  ASSERT_TRUE(p.open());
  p.start();
  int wordCountTicks = 0;
  for (int i = 0; i < 10000 && p.running(); ++i) {
    if (p.run().Step == 8) ++wordCountTicks;
    p.tick();
  }
  p.close();
  EXPECT_EQ(p.run().Completed, 1);
  EXPECT_GE(wordCountTicks, 1);
  EXPECT_LE(wordCountTicks, 2);
  EXPECT_EQ(mailIds(), std::set<uint32_t>{10});
  checkInvariants();
  WordList().clear();
  WordList().rec().WORDID = wordIds.at("GONE");
  EXPECT_NE(WordList().get(WOR::by_WordId), 0);  // its count fell to 0
  WordList().clear();
  WordList().rec().WORDID = wordIds.at("TEXT");
  ASSERT_EQ(WordList().get(WOR::by_WordId), 0);
  EXPECT_EQ(WordList().rec().WORDCOUNT, 1);
}

// ---- a purge killed at every step of its writing, and a full disk ----

class MailPurgeSweep : public MailPurgeTest {
 protected:
  // A database whose counts all agree with what they count: mail of three
  // partners (one marked for deletion, one whose mail is all marked), key
  // words and a topic linked to mail that goes and mail that stays,
  // aliases, carbon copies.
  void build() {
    closeAllFiles();
    std::filesystem::remove_all(dir.path() / "F7");
    std::filesystem::remove_all(std::filesystem::path(CountsDirtyPath()).parent_path());
    std::filesystem::create_directories(dir.path() / "F7");
    wordIds.clear();
    OP_CLOSE(OpenShared, kFiles);
    addPerson(kOwner, "OWNER");
    addPerson(2, "ALICE");
    addPerson(3, "BOB", 2);
    addPerson(4, "CAROL");
    std::map<uint32_t, uint32_t> links100, links101;
    for (uint32_t id = 10; id < 34; ++id) {
      const uint32_t partner = id % 3 == 0 ? 3 : id % 5 == 0 ? 4 : 2;
      const bool marked = id % 4 == 0 || partner == 4;
      addMail(id, id % 2 ? partner : kOwner, id % 2 ? kOwner : partner,
              "Subject " + std::to_string(id % 7), "text " + std::to_string(id) + " common",
              marked ? 2 : 0, 360000 + static_cast<int32_t>(id) * 6000);
      if (id % 3 != 1) addLink(100, id);
      if (id % 5 == 0) addLink(101, id);
      if (id % 6 == 0) addCopy(id, "copy@example.org");
    }
    addAlias("BOB OLD", 3);
    addAlias("CAROL OLD", 4);
    addAlias("ALICE OLD", 2);
    uint32_t n100 = 0, n101 = 0;
    SIndex().set();
    while (SIndex().next() == 0) (SIndex().rec().ID == 100 ? n100 : n101)++;
    addCode(100, 1, "COMMON", n100);
    addCode(101, 2, "TOPIC", n101);
    settlePersons();
    closeAllFiles();
  }
  // Sent and received counts from the mail, and the database's count.
  void settlePersons() {
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> counted;
    Mail().set();
    while (Mail().next() == 0) {
      counted[Mail().rec().FROMID].first++;
      counted[Mail().rec().TOID].second++;
    }
    for (const auto& [id, c] : counted) {
      Person().clear();
      Person().rec().PERSONID = id;
      ASSERT_EQ(Person().get(PER::PersonKey), 0);
      Person().rec().FROMCOUNT = c.first;
      Person().rec().TOCOUNT = c.second;
      ASSERT_EQ(Person().put(), 0);
    }
    Forums().clear();
    Forums().rec().ID = 7;
    ASSERT_EQ(Forums().get(FOR::ForumKey), 0);
    Forums().rec().MSGCOUNT = static_cast<uint32_t>(Mail().records());
    ASSERT_EQ(Forums().put(), 0);
  }
  void checkAll() {
    for (int f : kFiles) EXPECT_TRUE(OpenFile(f)) << "file " << f;
    checkInvariants();
    checkMailCounts();
  }
  static bool OpenFile(int number) {
    switch (number) {
      case 13:
        return Mail().isOpen();
      case 4:
        return MsgText().isOpen();
      case 5:
        return Person().isOpen();
      case 17:
        return CCR().isOpen();
      case 2:
        return Forums().isOpen();
      case 23:
        return PLINK().isOpen();
      case 9:
        return SIndex().isOpen();
      case 1:
        return Codes().isOpen();
      case 28:
        return WordList().isOpen();
      default:
        return MasIdx().isOpen();
    }
  }
  // The purge in a child process with the fault layer armed: killed at the
  // given counted call (0: never), or made to find the disk full after
  // `budget` bytes. The child's exit status: the kill's, or 0 when the run
  // completed, 1 when it ended without completing.
  int runChild(int64_t killAt, int64_t budget, store::fault::Counts* counts = nullptr) {
    store::fault::Counts completed{};
    const int code = store::test::runKilledChild(
        [&](int fd) {
          setenv("VELLUMAR_SYNC", "NORMAL", 1);
          store::fault::install(true);
          OP_CLOSE(OpenShared, kFiles);
          View view;
          GlobalRequest = RequestPurge;
          Mem.DoTask = TaskMode::Unattended;  // no box: a box would wait
          MailPurge p(view);
          store::fault::arm({killAt, budget});
          if (!p.open()) _exit(3);
          for (int i = 0; i < 100000 && p.running(); ++i) p.tick();
          p.close();
          closeAllFiles();
          store::test::reportRunAndExit(fd, p.run().Completed == 1);
        },
        completed);
    if (counts) *counts = completed;
    return code;
  }
};

// Killed at calls that change the disk, spread evenly over the whole run
// (about 60 kills, each from a fresh copy):
// every file opens; what the kill left either agrees everywhere, or the
// marker says that the clean-up is pending and the clean-up done as the
// database is made active repairs it all; a purge after it completes and
// leaves everything whole. Both cases occur.
TEST_F(MailPurgeSweep, KilledAtEveryCallEverythingIsWholeOrMarkedAndMended) {
  build();
  store::fault::Counts whole;
  ASSERT_EQ(runChild(0, -1, &whole), 0);
  ASSERT_GT(whole.calls, 20);
  const int64_t stride = std::max<int64_t>(1, whole.calls / 60);
  KillOutcomes outcomes;
  for (int64_t killAt = 1; killAt <= whole.calls; killAt += stride) {
    SCOPED_TRACE("killed at call " + std::to_string(killAt));
    build();
    ASSERT_EQ(runChild(killAt, -1), store::fault::kKilledStatus);
    OP_CLOSE(OpenShared, kFiles);
    outcomes.mend();
    checkAll();
    View view;
    Mem.DoTask = TaskMode::Interactive;
    auto p = run(view, RequestPurge);
    EXPECT_EQ(p->run().Completed, 1);
    checkAll();
    for (uint32_t id : mailIds()) EXPECT_NE(id % 4, 0u) << "marked mail survived " << id;
    if (HasFailure()) break;
  }
  outcomes.expectBoth();
  RecordProperty("calls", std::to_string(whole.calls));
  RecordProperty("marked", std::to_string(outcomes.marked));
  RecordProperty("agreeing", std::to_string(outcomes.agreeing));
  EXPECT_TRUE(dir.halts().empty());
}

// A disk that fills up at every tenth of the run's writing: the run stops
// with the driver's words, keeps what it had stored, halts nothing, and
// the clean-up and a purge with room leave everything whole.
TEST_F(MailPurgeSweep, AFullDiskStopsTheRunWithTheDriversWordsAndTheNextRunCompletes) {
  int stopped = 0;
  for (int64_t budget :
       {int64_t{0}, int64_t{4096}, int64_t{40000}, int64_t{120000}, int64_t{300000}}) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    build();
    OP_CLOSE(OpenShared, kFiles);
    const std::set<uint32_t> before = mailIds();
    // In this process: the box is shown and read back.
    dir.boxes().shown.clear();
    View view;
    store::fault::Counts c;
    auto p = onFullDisk(kFiles, budget, c, [&] { return run(view, RequestPurge); });
    if (c.failedWrites > 0) {
      ++stopped;
      EXPECT_EQ(p->run().Completed, 2);
      bool driverText = false;
      for (const auto& box : dir.boxes().shown)
        if (box.text.find("database or disk is full") != std::string::npos) driverText = true;
      EXPECT_TRUE(driverText);
      // Nothing that was kept is lost: the mail left is a subset of before
      // and holds every mail not marked.
      for (uint32_t id : mailIds()) EXPECT_TRUE(before.count(id));
      for (uint32_t id : before)
        if (id % 4 != 0 && id % 3 != 0 && id % 5 != 0) EXPECT_TRUE(mailIds().count(id)) << id;
    }
    if (UpkeepPending()) EXPECT_TRUE(MendUpkeep());
    checkAll();
    auto again = run(view, RequestPurge);
    EXPECT_EQ(again->run().Completed, 1);
    checkAll();
    EXPECT_TRUE(dir.halts().empty());
  }
  EXPECT_GT(stopped, 0);
}

// The count on a disk that fills up at budgets a page or so apart, over a
// database whose person counts are all wrong: the count stops with the
// driver's words, keeps every mail and halts nothing; the clean-up and a
// count with room leave everything counted.
TEST_F(MailPurgeSweep, AFullDiskStopsTheCountWithTheDriversWordsAndTheNextCountCompletes) {
  int stopped = 0;
  bool completed = false;
  for (int64_t i = 0, budget = 0; !completed; ++i, budget = i * 4096 + i % 8 * 512) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    build();
    OP_CLOSE(OpenShared, kFiles);
    const std::set<uint32_t> before = mailIds();
    Person().set();
    while (Person().next() == 0) {
      Person().rec().FROMCOUNT = 99;
      Person().rec().TOCOUNT = 99;
      ASSERT_EQ(Person().put(), 0);
    }
    dir.boxes().shown.clear();
    View view;
    store::fault::Counts c;
    auto p = onFullDisk(kFiles, budget, c, [&] { return run(view, RequestCount); });
    completed = c.failedWrites == 0;
    if (!completed) {
      ++stopped;
      EXPECT_EQ(p->run().Completed, 2);
      EXPECT_TRUE(saidDiskFull(dir.boxes().shown));
      EXPECT_EQ(mailIds(), before);
    }
    if (UpkeepPending()) EXPECT_TRUE(MendUpkeep());
    auto again = run(view, RequestCount);
    EXPECT_EQ(again->run().Completed, 1);
    checkAll();
    EXPECT_EQ(mailIds(), before);
    EXPECT_TRUE(dir.halts().empty());
    if (HasFailure()) break;
  }
  EXPECT_GT(stopped, 0);
}

}  // namespace
}  // namespace vm::upkeep::test

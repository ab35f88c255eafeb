// The database merge: the choice of two databases of one kind, and the
// worker over forum, newsgroup and mail databases built record by record.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "lib/files/busy.h"
#include "lib/files/database_list.h"
#include "lib/files/persons.h"
#include "lib/import/merge_run.h"
#include "platform/core/clock.h"
#include "platform/core/halt.h"
#include "platform/store/fault_vfs.h"
#include "tests/import/import_fixture.h"
#include "tests/support/kill_sweep.h"

namespace vm::test {
namespace {

std::vector<int> kindFiles(int kind) {
  if (kind == 2) return {13, 4, 5, 17, 23, 9, 1, 8};
  if (kind == 3) return {3, 4, 5, 6, 7, 23, 25, 1, 8};
  return {3, 4, 5, 6, 7, 23, 1, 8};
}

// A stored message of a forum or newsgroup database.
struct Msg {
  uint32_t number = 0, ref = 0, thread = 0;
  std::string heading, from = "Ann Example", fromAddress = "ann@example.com", text;
  std::string messageId;  // newsgroup
  uint8_t status = 0;
};

// A stored mail of a mailbox: received (from the partner to the owner) or
// sent.
struct StoredMail {
  uint32_t id = 0;
  std::string subject, partner = "Bob Partner", partnerAddress = "bob@example.com", text;
  bool received = true;
  int32_t date = 80000, time = 3240001;
};

class MergeTest : public ImportFixture {
 protected:
  void SetUp() override {
    ImportFixture::SetUp();
    resetBusyCount();
    MergeRequest none;
    MergeParms(MergeStore, none);
  }
  void TearDown() override {
    setForumListWindow({});
    ImportFixture::TearDown();
  }

  // Opens the database's files while `body` runs.
  static void inDatabase(uint32_t dir, int kind, const std::function<void()>& body) {
    const std::string previous = Mem.Dirnamn;
    Mem.Dirnamn = "F" + std::to_string(dir);
    OP_CLOSE(OpenShared, kindFiles(kind));
    body();
    OP_CLOSE(CloseCounted, kindFiles(kind));
    Mem.Dirnamn = previous;
  }

  static void addMessages(uint32_t dir, int kind, const std::vector<Msg>& msgs) {
    inDatabase(dir, kind, [&] {
      auto& s = Sections();
      s.clear();
      s.rec().SECSYSID = 1000 + dir;
      if (s.get(SEC::SysIdKey) != 0) {
        s.clear();
        s.rec().SECSYSID = 1000 + dir;
        s.rec().SECTIONNUMBER = 1;
        setField(s.rec().DESCRIPTION, "General");
        ASSERT_EQ(s.add(), 0);
      }
      for (const Msg& m : msgs) {
        auto& t = Threads();
        t.clear();
        t.rec().THREADNUMBER = m.thread;
        if (t.get(THR::ThreadKey) != 0) {
          t.clear();
          t.rec().THREADNUMBER = m.thread;
          t.rec().SECSYSID = 1000 + dir;
          setField(t.rec().ALPHA, m.heading.substr(0, 10));
          setField(t.rec().BETA, m.heading.size() > 10 ? m.heading.substr(10) : "");
          ASSERT_EQ(t.add(), 0);
        }
        ASSERT_EQ(AddPers(m.fromAddress, m.from), 0);
        const uint32_t from = Person().rec().PERSONID;
        auto& h = MsgNmbr();
        h.clear();
        h.rec().MSGNUMBER = m.number;
        h.rec().REFNUMBER = m.ref;
        h.rec().SECSYSID = 1000 + dir;
        h.rec().THREADNUMBER = m.thread;
        setField(h.rec().THREADALPHA, m.heading.substr(0, 10));
        h.rec().FROMID = from;
        h.rec().DATE = 80000;
        h.rec().DUMMY = m.status;
        ASSERT_EQ(h.add(), 0);
        auto& x = MsgText();
        x.clear();
        x.rec().MSGNUMBER = m.number;
        x.memo(TXT::MSGTEXT) = m.text;
        ASSERT_EQ(x.add(), 0);
        if (kind == 3) {
          auto& i = MsgIdIndex();
          i.clear();
          setField(i.rec().IDSTRING, m.messageId);
          i.rec().MSGNUMBER = m.number;
          ASSERT_EQ(i.add(), 0);
        }
      }
    });
  }

  // The owner's person of a mailbox; its id.
  static uint32_t addOwner(uint32_t dir, const std::string& name, const std::string& address) {
    uint32_t id = 0;
    inDatabase(dir, 2, [&] {
      ASSERT_EQ(AddPers(address, name), 0);
      id = Person().rec().PERSONID;
    });
    return id;
  }

  static void addMails(uint32_t dir, uint32_t owner, const std::vector<StoredMail>& mails) {
    inDatabase(dir, 2, [&] {
      for (const StoredMail& m : mails) {
        ASSERT_EQ(AddPers(m.partnerAddress, m.partner), 0);
        const uint32_t partner = Person().rec().PERSONID;
        const std::string partnerLast = fieldText(Person().rec().LASTNAME);
        auto& p = Person();
        p.clear();
        p.rec().PERSONID = owner;
        ASSERT_EQ(p.get(PER::PersonKey), 0);
        const std::string ownerLast = fieldText(p.rec().LASTNAME);
        auto& r = Mail();
        r.clear();
        r.rec().MAILID = m.id;
        setField(r.rec().SUBJECT, m.subject);
        r.rec().FROMID = m.received ? partner : owner;
        setField(r.rec().FROMALPHA, (m.received ? partnerLast : ownerLast).substr(0, 10));
        r.rec().TOID = m.received ? owner : partner;
        setField(r.rec().TOALPHA, (m.received ? ownerLast : partnerLast).substr(0, 10));
        r.rec().PAIRID = partner;
        setField(r.rec().PAIRALPHA, partnerLast);
        r.rec().DATE = m.date;
        r.rec().TIME = m.time;
        setField(r.rec().RECIPTYPE, "TO");
        r.rec().DUMMY = 1;
        ASSERT_EQ(r.add(), 0);
        auto& x = MsgText();
        x.clear();
        x.rec().MSGNUMBER = m.id;
        x.memo(TXT::MSGTEXT) = m.text;
        ASSERT_EQ(x.add(), 0);
      }
    });
  }

  static void addCode(uint32_t dir, int kind, const std::string& word) {
    inDatabase(dir, kind, [&] {
      auto& c = Codes();
      c.clear();
      c.rec().TYPE = 1;
      setField(c.rec().INDEX, word);
      c.rec().ID = 900 + dir;
      c.rec().DATE = 80000;
      c.rec().TIME = 100;
      ASSERT_EQ(c.add(), 0);
    });
  }

  // Message numbers with their text, thread and sender name.
  struct Seen {
    std::string text;
    uint32_t thread = 0;
    std::string from;
    uint8_t status = 0;
  };
  static std::map<uint32_t, Seen> messages(uint32_t dir, int kind) {
    std::map<uint32_t, Seen> out;
    inDatabase(dir, kind, [&] {
      auto& h = MsgNmbr();
      h.set();
      while (h.next() == 0) {
        Seen s;
        s.thread = h.rec().THREADNUMBER;
        s.status = h.rec().DUMMY;
        auto& x = MsgText();
        x.clear();
        x.rec().MSGNUMBER = h.rec().MSGNUMBER;
        if (x.get(TXT::IdKey) == 0) s.text = x.memo(TXT::MSGTEXT);
        auto& p = Person();
        p.clear();
        p.rec().PERSONID = h.rec().FROMID;
        if (p.get(PER::PersonKey) == 0)
          s.from = fieldText(p.rec().FIRSTNAME) + " " + fieldText(p.rec().LASTNAME);
        out[h.rec().MSGNUMBER] = s;
      }
    });
    return out;
  }

  static std::map<uint32_t, std::string> mails(uint32_t dir) {
    std::map<uint32_t, std::string> out;
    inDatabase(dir, 2, [&] {
      auto& m = Mail();
      m.set();
      while (m.next() == 0) out[m.rec().MAILID] = fieldText(m.rec().SUBJECT);
    });
    return out;
  }

  // The request as MERGEMENY stores it, and the worker run to its close.
  struct Outcome {
    MergeFigures figures;
    std::string status;
    std::vector<MergePost> posted;
    bool early = false;
  };
  static Outcome merge(uint32_t source, uint32_t target, uint8_t kind,
                       const std::string& targetAddress = "") {
    MergeRequest r;
    r.sourceId = source;
    r.targetId = target;
    r.sourceKind = r.targetKind = kind;
    r.targetAddress = targetAddress;
    MergeParms(MergeStore, r);
    MergeWorker w;
    w.opened();
    for (int guard = 0; guard < 100000 && !w.closed(); ++guard) {
      w.step();
      if (!w.posted().empty() && w.posted().back().target.empty() && w.posted().back().event == 514)
        w.closeDown();
    }
    EXPECT_TRUE(w.closed());
    return {w.figures(), w.status(), w.posted(), w.endedEarly()};
  }

  static bool posted(const Outcome& o, const std::string& target, int event) {
    for (const auto& p : o.posted)
      if (p.target == target && p.event == event) return true;
    return false;
  }
};

// ---- the choice -------------------------------------------------------------

TEST_F(MergeTest, StartNeedsTwoChosenDifferentDatabasesOfOneKind) {
  addDatabase(240001, "Forum One", 1, 1);
  addDatabase(240002, "Forum Two", 1, 2);
  addDatabase(240003, "Mail Three", 2, 3);
  int listOpened = 0;
  setForumListWindow([&](int, uint32_t&, std::string&, uint8_t&) {
    ++listOpened;
    return 0;  // cancelled
  });
  {
    MergeMenu menu;
    // Two cancelled look-ups leave nothing chosen: 0 = 0 is no choice.
    EXPECT_FALSE(menu.chooseSource("", true));
    EXPECT_FALSE(menu.chooseTarget("", true));
    EXPECT_EQ(listOpened, 2);
    EXPECT_EQ(menu.start(), MergeMenu::Start::Refused);
    // One side empty.
    EXPECT_TRUE(menu.chooseSource("Forum O", false));
    EXPECT_EQ(menu.start(), MergeMenu::Start::Refused);
    EXPECT_FALSE(menu.chooseTarget("", false));
    EXPECT_EQ(menu.focus(), MergeMenu::TargetEntry);
    EXPECT_EQ(menu.start(), MergeMenu::Start::Refused);
    // The same database twice.
    EXPECT_TRUE(menu.chooseTarget("forum one", false));
    EXPECT_EQ(menu.start(), MergeMenu::Start::Refused);
    // A target of another kind: refused and cleared.
    dir.boxes().clear();
    EXPECT_FALSE(menu.chooseTarget("Mail", false));
    ASSERT_EQ(dir.boxes().shown.size(), 1u);
    EXPECT_EQ(dir.boxes().shown[0].title, "Illegal selection!");
    EXPECT_EQ(dir.boxes().shown[0].text,
              "You cannot merge different kinds of databases - they both will have to be "
              "either Mail, Forum or Newsgroup!");
    EXPECT_EQ(menu.request().targetId, 0u);
    EXPECT_EQ(menu.request().targetName, "");
    EXPECT_EQ(menu.focus(), MergeMenu::TargetEntry);
    EXPECT_EQ(menu.start(), MergeMenu::Start::Refused);
    EXPECT_EQ(busyCount(), 0);
    // Two forums: the merge starts; the request is handed over.
    EXPECT_TRUE(menu.chooseTarget("Forum T", false));
    EXPECT_EQ(menu.start(), MergeMenu::Start::Started);
    MergeRequest got;
    MergeParms(MergeFetch, got);
    EXPECT_EQ(got.sourceId, 240001u);
    EXPECT_EQ(got.targetId, 240002u);
    EXPECT_EQ(got.sourceName, "Forum One");
    EXPECT_EQ(got.targetName, "Forum Two");
    EXPECT_EQ(got.sourceKind, 1);
    EXPECT_EQ(got.targetKind, 1);
    // Start pressed again (the worker brought to the front): one hold only.
    EXPECT_EQ(menu.start(), MergeMenu::Start::Started);
    EXPECT_EQ(busyCount(), 1);
    menu.end();
    EXPECT_EQ(busyCount(), 0);
    menu.end();
  }
  EXPECT_EQ(busyCount(), 0);
}

TEST_F(MergeTest, AMailTargetHandsOverItsMailboxAddress) {
  addDatabase(240003, "Mail Three", 2, 3, "three@example.com");
  addDatabase(240004, "Mail Four", 2, 4, "four@example.com");
  MergeMenu menu;
  ASSERT_TRUE(menu.chooseSource("Mail Three", false));
  ASSERT_TRUE(menu.chooseTarget("Mail Four", false));
  ASSERT_EQ(menu.start(), MergeMenu::Start::Started);
  MergeRequest got;
  MergeParms(MergeFetch, got);
  EXPECT_EQ(got.targetAddress, "four@example.com");
  EXPECT_EQ(got.sourceAddress, "");
}

// ---- forum ------------------------------------------------------------------

TEST_F(MergeTest, AForumMergeSkipsExactlyTheNumbersTheTargetHolds) {
  addDatabase(240001, "Source", 1, 1);
  addDatabase(240002, "Target", 1, 2);
  addMessages(1, 1,
              {{101, 0, 501, "Hello world", "Ann Example", "ann@x", "first", "", 1},
               {102, 101, 501, "Hello world", "Bob Builder", "bob@x", "reply", "", 2},
               {103, 0, 502, "Another topic", "Ann Example", "ann@x", "third", "", 0},
               {104, 0, 503, "Topic four", "Cid Moe", "cid@x", "fourth", "", 0}});
  addMessages(2, 1,
              {{101, 0, 601, "Hello world", "Ann Example", "ann@x", "first", "", 0},
               {103, 0, 602, "Another topic", "Ann Example", "ann@x", "kept text", "", 0}});
  addCode(2, 1, "WORD");
  const auto sourceBefore = messages(1, 1);

  Outcome o = merge(240001, 240002, 1);
  EXPECT_FALSE(o.early);
  EXPECT_EQ(o.figures.skipped, 2);
  EXPECT_EQ(o.figures.imported, 2);
  EXPECT_EQ(o.figures.existing, 2);
  EXPECT_EQ(o.status, "The merging process has finished!");
  EXPECT_TRUE(posted(o, "MergeMeny", 513));
  EXPECT_FALSE(posted(o, "MergeMeny", 1313));

  const auto target = messages(2, 1);
  ASSERT_EQ(target.size(), 4u);
  EXPECT_EQ(target.at(103).text, "kept text");  // the target's own is untouched
  EXPECT_EQ(target.at(102).text, "reply");
  EXPECT_EQ(target.at(104).text, "fourth");
  EXPECT_EQ(target.at(104).from, "Cid Moe");
  // The reply joins the thread of the message it answers in the target.
  EXPECT_EQ(target.at(102).thread, target.at(101).thread);
  // Merged messages carry no keep or delete mark.
  EXPECT_EQ(target.at(102).status, 0);
  EXPECT_EQ(messages(1, 1).size(), sourceBefore.size());
  EXPECT_EQ(messages(1, 1).at(102).status, 2);
  // Every key word of the target counts as never indexed.
  inDatabase(2, 1, [] {
    Codes().set();
    ASSERT_EQ(Codes().next(), 0);
    EXPECT_EQ(Codes().rec().DATE, 0);
    EXPECT_EQ(Codes().rec().TIME, 0);
  });
  // The staging files are gone, the busy count untouched.
  EXPECT_FALSE(std::filesystem::exists(fullFileName(10)));
  EXPECT_EQ(busyCount(), 0);

  // The same merge again: nothing new.
  Outcome again = merge(240001, 240002, 1);
  EXPECT_EQ(again.figures.skipped, 4);
  EXPECT_EQ(again.figures.imported, 0);
  EXPECT_EQ(again.status, "No messages to merge!");
}

// The database list shows the target's count as the merge left it, marked
// as not counted (its persons, threads and sections are the counting's).
TEST_F(MergeTest, TheTargetsListCountFollowsTheMerge) {
  addDatabase(240001, "Source", 1, 1);
  addDatabase(240002, "Target", 1, 2);
  addMessages(1, 1,
              {{201, 0, 701, "One", "Ann Example", "ann@x", "a", "", 0},
               {202, 0, 702, "Two", "Ann Example", "ann@x", "b", "", 0},
               {203, 0, 703, "Three", "Bob Builder", "bob@x", "c", "", 0}});
  addMessages(2, 1, {{101, 0, 601, "Hello world", "Ann Example", "ann@x", "first", "", 0}});
  Outcome o = merge(240001, 240002, 1);
  ASSERT_EQ(o.figures.imported, 3);
  ForumsRecord target;
  ASSERT_TRUE(findDatabase("Target", target));
  EXPECT_EQ(target.MSGCOUNT, 4u);
  EXPECT_EQ(target.COUNTFLAG, 1);
  ForumsRecord source;
  ASSERT_TRUE(findDatabase("Source", source));
  EXPECT_EQ(source.COUNTFLAG, 0);  // the source is only read
}

TEST_F(MergeTest, AMissingSourceOrTargetSaysWhyAndStopsEarly) {
  addDatabase(240002, "Target", 1, 2);
  Outcome o = merge(240009, 240002, 1);
  EXPECT_TRUE(o.early);
  EXPECT_TRUE(posted(o, "MergeMeny", 1313));
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_EQ(dir.boxes().shown[0].title, "Merge stopped!");
  EXPECT_NE(dir.boxes().shown[0].text.find("source database"), std::string::npos);
}

// ---- newsgroup --------------------------------------------------------------

TEST_F(MergeTest, ANewsgroupMergeSkipsArticlesTheTargetHoldsByMessageId) {
  addDatabase(240001, "news.one", 3, 1);
  addDatabase(240002, "news.two", 3, 2);
  addMessages(1, 3,
              {{300001, 0, 501, "Question", "Ann Example", "ann@x", "q", "<q@host>", 0},
               {300002, 300001, 501, "Question", "Bob Builder", "bob@x", "answer", "<a@host>", 0},
               {300003, 0, 502, "Other", "Cid Moe", "cid@x", "other", "<o@host>", 0}});
  // The target holds the question under a number of its own.
  addMessages(2, 3, {{400007, 0, 601, "Question", "Ann Example", "ann@x", "q", "<q@host>", 0}});

  Outcome o = merge(240001, 240002, 3);
  EXPECT_FALSE(o.early);
  EXPECT_EQ(o.figures.skipped, 1);
  EXPECT_EQ(o.figures.imported, 2);
  const auto target = messages(2, 3);
  ASSERT_EQ(target.size(), 3u);
  EXPECT_EQ(target.count(300001), 0u);
  ASSERT_EQ(target.count(300002), 1u);
  EXPECT_EQ(target.at(300002).text, "answer");
  // The answer joins the thread of the question the target already had.
  EXPECT_EQ(target.at(300002).thread, target.at(400007).thread);
  // Every new article's Message-ID is known to the target.
  inDatabase(2, 3, [] { EXPECT_EQ(MsgIdIndex().records(), 3); });

  Outcome again = merge(240001, 240002, 3);
  EXPECT_EQ(again.figures.skipped, 3);
  EXPECT_EQ(again.figures.imported, 0);
  EXPECT_EQ(again.status, "No messages to merge!");
}

// ---- mail -------------------------------------------------------------------

TEST_F(MergeTest, MergedMailKeepsItsIdsAndEqualMailIsSkipped) {
  addDatabase(240001, "Ann Source", 2, 1, "ann@example.com");
  addDatabase(240002, "Kent Target", 2, 2, "kent@example.com");
  const uint32_t ann = addOwner(1, "Ann Source", "ann@example.com");
  const uint32_t kent = addOwner(2, "Kent Target", "kent@example.com");
  OP_CLOSE(OpenShared, {2});
  for (auto [id, owner] : {std::pair{240001u, ann}, std::pair{240002u, kent}}) {
    Forums().clear();
    Forums().rec().ID = id;
    ASSERT_EQ(Forums().get(FOR::ForumKey), 0);
    Forums().rec().PERSONID = owner;
    ASSERT_EQ(Forums().put(), 0);
  }
  OP_CLOSE(CloseCounted, {2});
  addMails(1, ann,
           {{500001, "Same news", "Bob Partner", "bob@example.com", "same text", true},
            {500002, "New news", "Bob Partner", "bob@example.com", "new text", true},
            {500003, "Sent note", "Cid Moe", "cid@example.com", "sent text", false}});
  addMails(2, kent, {{600001, "Same news", "Bob Partner", "bob@example.com", "same text", true}});

  Outcome o = merge(240001, 240002, 2, "kent@example.com");
  EXPECT_FALSE(o.early);
  EXPECT_EQ(o.figures.skipped, 1);
  EXPECT_EQ(o.figures.imported, 2);
  const auto got = mails(2);
  EXPECT_EQ(got, (std::map<uint32_t, std::string>{
                     {500002, "New news"}, {500003, "Sent note"}, {600001, "Same news"}}));
  inDatabase(2, 2, [&] {
    auto& m = Mail();
    m.clear();
    m.rec().MAILID = 500002;
    ASSERT_EQ(m.get(MAI::IdKey), 0);
    EXPECT_EQ(m.rec().TOID, kent);  // received: the target's owner
    EXPECT_EQ(m.rec().DUMMY, 0);
    EXPECT_EQ(fieldText(m.rec().PAIRALPHA), "Partner");
    m.clear();
    m.rec().MAILID = 500003;
    ASSERT_EQ(m.get(MAI::IdKey), 0);
    EXPECT_EQ(m.rec().FROMID, kent);  // sent: from the target's owner
    EXPECT_EQ(fieldText(m.rec().PAIRALPHA), "Moe");
    auto& x = MsgText();
    x.clear();
    x.rec().MSGNUMBER = 500003;
    ASSERT_EQ(x.get(TXT::IdKey), 0);
    EXPECT_EQ(x.memo(TXT::MSGTEXT), "sent text");
  });
  EXPECT_EQ(mails(1).size(), 3u);
}

TEST_F(MergeTest, AMailTargetWithoutItsOwnerSaysWhy) {
  addDatabase(240001, "Ann Source", 2, 1, "ann@example.com");
  addDatabase(240002, "Kent Target", 2, 2, "kent@example.com", 777);
  const uint32_t ann = addOwner(1, "Ann Source", "ann@example.com");
  addMails(1, ann, {{500001, "News", "Bob Partner", "bob@example.com", "text", true}});
  Outcome o = merge(240001, 240002, 2, "kent@example.com");
  EXPECT_TRUE(o.early);
  EXPECT_TRUE(posted(o, "MergeMeny", 1313));
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_NE(dir.boxes().shown[0].text.find("owner of the mailbox Kent Target"), std::string::npos);
  EXPECT_TRUE(mails(2).empty());
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

// A forum merge of thirty messages into a database holding five of them.
class MergeCutShort : public MergeTest {
 protected:
  void prepare() {
    addDatabase(240001, "Source", 1, 1);
    addDatabase(240002, "Target", 1, 2);
    std::vector<Msg> source, target;
    for (uint32_t n = 1; n <= 30; ++n) {
      Msg m{100 + n,
            n > 1 && n % 4 ? 100 + n - 1 : 0,
            500 + n / 4,
            "Topic " + std::to_string(n / 4),
            "Person " + std::to_string(n % 6),
            "p" + std::to_string(n % 6) + "@x",
            "text of " + std::to_string(n) + std::string(300, 'x'),
            "",
            0};
      source.push_back(m);
      if (n % 6 == 0) target.push_back(m);
    }
    addMessages(1, 1, source);
    addMessages(2, 1, target);
    closeAllFiles();
    expected = messages(1, 1);
    targetBefore = messages(2, 1);
  }

  // Every file of the target opens; every header has its text and its
  // thread, every text its header; only the source's messages came in.
  void check(const std::string& where) {
    SCOPED_TRACE(where);
    closeAllFiles();
    const auto got = messages(2, 1);
    for (const auto& [number, seen] : got) {
      EXPECT_TRUE(expected.count(number)) << number;
      EXPECT_EQ(seen.text, expected.count(number) ? expected.at(number).text : "") << number;
      EXPECT_FALSE(seen.from.empty()) << number << " names no person";
    }
    for (const auto& [number, seen] : targetBefore) EXPECT_TRUE(got.count(number)) << number;
    inDatabase(2, 1, [&] {
      EXPECT_EQ(MsgText().records(), MsgNmbr().records());
      auto& h = MsgNmbr();
      h.set();
      while (h.next() == 0) {
        Threads().clear();
        Threads().rec().THREADNUMBER = h.rec().THREADNUMBER;
        EXPECT_EQ(Threads().get(THR::ThreadKey), 0) << h.rec().MSGNUMBER << " names no thread";
      }
    });
    EXPECT_TRUE(dir.halts().empty());
  }
  size_t merged() { return messages(2, 1).size(); }

  std::map<uint32_t, Seen> expected, targetBefore;
};

// A full disk at any point of the merge: no halt and no word of a missing
// file, the driver's reason shown, what was stored kept whole, and the
// merge with room completes.
TEST_F(MergeCutShort, AFullDiskNeverHaltsAndTheMergeWithRoomCompletes) {
  prepare();
  const std::filesystem::path saved = dir.path().string() + ".saved";
  std::filesystem::copy(dir.path(), saved, std::filesystem::copy_options::recursive);
  store::fault::install(true);
  int refused = 0;
  for (int64_t budget : {0, 8192, 32768, 131072, 262144, 1 << 20, 8 << 20}) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    closeAllFiles();
    putBack(dir.path(), saved);
    dir.boxes().shown.clear();
    store::fault::arm({.killAt = 0, .byteBudget = budget});
    try {
      merge(240001, 240002, 1);
    } catch (const HaltRequested&) {
      ADD_FAILURE() << "halted";
    }
    const bool full = store::fault::counts().failedWrites > 0;
    store::fault::disarm();
    if (full) {
      ++refused;
      bool reason = false;
      for (const auto& b : dir.boxes().shown) {
        reason |= b.text.find("database or disk is full") != std::string::npos ||
                  b.text.find(std::strerror(ENOSPC)) != std::string::npos;
        EXPECT_EQ(b.text.find("is missing"), std::string::npos) << b.text;
        EXPECT_EQ(b.text.find("terminate"), std::string::npos) << b.text;
      }
      EXPECT_TRUE(reason) << "no box gave the driver's reason";
    }
    check("full");
    merge(240001, 240002, 1);
    check("with room");
    EXPECT_EQ(merged(), expected.size());
  }
  store::fault::uninstall();
  closeAllFiles();
  std::filesystem::remove_all(saved);
  EXPECT_GE(refused, 3);
}

// The merge killed at every sync, deletion and rename and at every 12th
// write: the target is whole after each kill, and the merge run again
// brings in the rest.
TEST_F(MergeCutShort, KilledAtEveryCallTheTargetIsWholeAndTheNextMergeCompletes) {
  prepare();
  const std::filesystem::path saved = dir.path().string() + ".saved";
  std::filesystem::copy(dir.path(), saved, std::filesystem::copy_options::recursive);
  auto restore = [&] {
    closeAllFiles();
    putBack(dir.path(), saved);
  };
  auto child = [&](int64_t killAt, int fd) {
    sweepChild(killAt, fd, [] {
      merge(240001, 240002, 1);
      return 0;
    });
  };
  std::string kinds;
  ASSERT_EQ(runSweepChild(0, child, kinds), 0);
  ASSERT_GT(kinds.size(), 20u);
  std::set<bool> outcomes;
  for (int64_t killAt : killPoints(kinds, 12)) {
    SCOPED_TRACE("kill at call " + std::to_string(killAt) + " of " + std::to_string(kinds.size()));
    restore();
    std::string unused;
    const int code = runSweepChild(killAt, child, unused);
    ASSERT_TRUE(code == 0 || code == store::fault::kKilledStatus) << code;
    check("after the kill");
    outcomes.insert(merged() == expected.size());
    merge(240001, 240002, 1);
    check("merged again");
    EXPECT_EQ(merged(), expected.size());
    if (HasFailure()) break;
  }
  restore();
  std::filesystem::remove_all(saved);
  EXPECT_EQ(outcomes, (std::set<bool>{false, true}));
}

}  // namespace
}  // namespace vm::test

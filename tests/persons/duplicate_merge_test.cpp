// The duplicate merge on the upkeep run frame: survivors, re-pointed
// references, aliases, the recount, a later import under a merged-away
// string, and a process killed inside a merge step.
#include "app/persons/duplicate_merge.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "app/persons/manual_merge.h"
#include "app/persons/person_refs.h"
#include "app/upkeep/upkeep_marker.h"
#include "lib/files/busy.h"
#include "lib/files/persons.h"
#include "platform/core/events.h"
#include "platform/store/fault_vfs.h"
#include "tests/persons/persons_fixture.h"
#include "tests/store/store_fixture.h"
#include "tests/support/full_disk.h"

namespace vm::test {
namespace {

struct View : upkeep::UpkeepView {
  bool closeRequested = false, closed = false;
  std::vector<std::string> statuses;
  void showStatus(const std::string& t) override { statuses.push_back(t); }
  void postSelf(int e) override {
    if (e == ev::CloseWindow) closeRequested = true;
  }
  void closeWindow() override { closed = true; }
};

class DuplicateMergeTest : public PersonsFixture {
 protected:
  void SetUp() override { resetBusyCount(); }

  // Runs the merge from Start to its close; the counters at the end.
  persons::DupCounters run() {
    View view;
    persons::DuplicateMerge d(view);
    persons::DupCounters shown;
    d.showCounters = [&](const persons::DupCounters& c) { shown = c; };
    GlobalRequest = 0;
    EXPECT_TRUE(d.open());
    d.start();
    for (int i = 0; i < 10000 && !view.closeRequested && !d.ended(); ++i) d.tick();
    EXPECT_TRUE(view.closeRequested);
    d.close();
    EXPECT_TRUE(view.closed);
    EXPECT_EQ(d.run().Completed, 1);
    return shown;
  }

  uint32_t importPerson(const std::string& address, const std::string& name) {
    store::Transaction t;
    EXPECT_EQ(t.begin({&Person(), &Control(), &PLINK()}), 0);
    EXPECT_EQ(AddPers(address, name), 0);
    const uint32_t id = Person().rec().PERSONID;
    EXPECT_EQ(t.commit(), 0);
    return id;
  }
};

TEST_F(DuplicateMergeTest, ForumMembersOfOneUserIdBecomeOne) {
  openDatabase(1);
  addPerson(2, "Andersen", "Anna", "123.456");    // sent last year
  addPerson(3, "Andersen", "Anna", "[123,456]");  // sent yesterday: survives
  addPerson(4, "Andersen", "A", "123, 456");      // sent nothing
  addPerson(5, "Berg", "Bo", "222,333");
  addPerson(6, "Lonely", "L", "999,999");  // no message at all
  addMessage(10, 100, 2, 5);
  addMessage(11, 900, 3, 5);
  addMessage(12, 500, 5, 4);
  addMessage(13, 501, 5, 2);
  addAlias("OLD ANDERSEN 123,456", 2);
  const persons::DupCounters c = run();
  EXPECT_EQ(c.PersonsBefore, 5);
  EXPECT_EQ(c.PersonsMerged, 2);
  EXPECT_EQ(c.PersonsRemoved, 1);
  EXPECT_EQ(c.PersonsLeft, 2);
  EXPECT_EQ(persons::dupTexts(1).labelMerged, "Duplicate Forum Members merged:");
  EXPECT_TRUE(personExists(3));
  EXPECT_FALSE(personExists(2));
  EXPECT_FALSE(personExists(4));
  EXPECT_FALSE(personExists(6));
  EXPECT_EQ(aliasOf("ANNA ANDERSEN 123.456"), 3u);
  EXPECT_EQ(aliasOf("A ANDERSEN 123, 456"), 3u);
  EXPECT_EQ(aliasOf("OLD ANDERSEN 123,456"), 3u);
  checkReferences(true);
  // A later import under a merged-away string lands on the survivor.
  EXPECT_EQ(importPerson("123.456", "Anna Andersen"), 3u);
}

TEST_F(DuplicateMergeTest, MailGroupsIgnoringCaseAndKeepsTheOwner) {
  openDatabase(2, 1);
  addPerson(1, "Owner", "Olga", "olga@harbour.example");
  addPerson(2, "Owner", "O", "olga@Harbour.example");  // sent later: still merged into the owner
  addPerson(3, "Smith", "Sam", "sam@example.org");
  addPerson(4, "Smith", "Samuel", "sam@Example.org");
  addPerson(5, "Dalton", "Dan", "dan@example.org");
  addMail(10, 100, 1, 3, 3);
  addMail(11, 900, 2, 5, 5);
  addMail(12, 300, 3, 1, 3);
  addMail(13, 400, 4, 1, 4);
  addMail(14, 500, 4, 5, 5);  // partner Dan, sender the merged-away Samuel
  addMail(15, 600, 5, 3, 5);  // partner Dan, receiver Sam
  const persons::DupCounters c = run();
  EXPECT_EQ(c.PersonsMerged, 2);
  EXPECT_TRUE(personExists(1));
  EXPECT_FALSE(personExists(2));
  EXPECT_TRUE(personExists(4));  // the later sender survives
  EXPECT_FALSE(personExists(3));
  EXPECT_EQ(aliasOf("SAM SMITH SAM@EXAMPLE.ORG"), 4u);
  checkReferences(true);
  Forums().clear();
  Forums().rec().ID = kForum;
  ASSERT_EQ(Forums().get(FOR::ForumKey), store::Ok);
  EXPECT_EQ(Forums().rec().MSGCOUNT, 6u);
  EXPECT_EQ(Forums().rec().COUNTFLAG, 0);
}

TEST_F(DuplicateMergeTest, OwnerWithoutMailIsNeverRemoved) {
  openDatabase(2, 1);
  addPerson(1, "Owner", "Olga", "olga@harbour.example");
  addPerson(2, "Dalton", "Dan", "dan@example.org");
  addPerson(3, "Evans", "Eve", "eve@example.org");
  addMail(10, 100, 2, 3, 2);
  run();
  EXPECT_TRUE(personExists(1));
  checkReferences(true);
}

// Abort asks in the writing steps only; No goes on, Yes closes.
TEST_F(DuplicateMergeTest, AbortAsksInTheWritingStepsOnly) {
  openDatabase(1);
  addPerson(2, "Andersen", "Anna", "1,1");
  View view;
  persons::DuplicateMerge d(view);
  GlobalRequest = 0;
  ASSERT_TRUE(d.open());
  d.start();
  ASSERT_EQ(d.run().Step, persons::StepNormalise);
  dir.boxes().answers = {BtnNo, BtnYes};
  EXPECT_FALSE(d.confirmAbort());
  EXPECT_TRUE(d.confirmAbort());
  ASSERT_EQ(dir.boxes().shown.size(), 2u);
  EXPECT_EQ(dir.boxes().shown[0].title, "Duplicate Forum Member elimination interrupted");
  EXPECT_EQ(dir.boxes().shown[0].defaultButton, BtnNo);
  d.tick();
  ASSERT_EQ(d.run().Step, persons::StepIdentify);
  EXPECT_TRUE(d.confirmAbort());
  EXPECT_EQ(dir.boxes().shown.size(), 2u);
  d.close();
}

// A message whose sort field went stale still refers to its sender: the
// recount, which walks by sort name, must not delete the person.
TEST_F(DuplicateMergeTest, StaleSortFieldNeverDeletesAReferredPerson) {
  openDatabase(1);
  addPerson(2, "Andersen", "Anna", "1,1");
  addPerson(3, "Berg", "Bo", "2,2");
  addMessage(10, 100, 2, 3);
  auto& m = MsgNmbr();
  m.clear();
  m.rec().MSGNUMBER = 10;
  ASSERT_EQ(m.get(MSG::IdKey), store::Ok);
  setField(m.rec().FROMALPHA, "Andresen");
  ASSERT_EQ(m.put(), store::Ok);
  const persons::DupCounters c = run();
  EXPECT_EQ(c.PersonsRemoved, 0);
  EXPECT_TRUE(personExists(2));
  EXPECT_TRUE(personExists(3));
}

// Many messages on each key of one person: every one is re-pointed though
// each rewrite moves the record along the key being walked.
TEST_F(DuplicateMergeTest, EveryMessageOfAMergedPersonFollows) {
  openDatabase(1);
  addPerson(2, "Andersen", "Anna", "55,55");
  addPerson(3, "Andersen", "Anna", "55.55");
  addPerson(4, "Berg", "Bo", "6,6");
  addMessage(1, 900, 3, 4);  // person 3 sent last: survives
  for (uint32_t n = 10; n < 70; ++n) addMessage(n, 100, n % 2 ? 2 : 4, n % 2 ? 4 : 2);
  const persons::DupCounters c = run();
  EXPECT_EQ(c.PersonsMerged, 1);
  EXPECT_FALSE(personExists(2));
  ASSERT_TRUE(personExists(3));
  EXPECT_EQ(Person().rec().FROMCOUNT, 31u);
  EXPECT_EQ(Person().rec().TOCOUNT, 30u);
  checkReferences(true);
}

// Killed inside the second merged person of a batch, then started again:
// the batch's transaction left no trace (the first person's merge, already
// done in it, went with it), and a second run completes with every alias
// present.
TEST_F(DuplicateMergeTest, KilledInsideAMergeStepThenRunAgain) {
  openDatabase(1);
  for (uint32_t g = 0; g < 4; ++g) {
    const std::string address = std::to_string(100 + g) + ",1";
    for (uint32_t k = 0; k < 3; ++k) {
      const uint32_t id = 10 + g * 3 + k;
      addPerson(id, "Name" + std::to_string(id), "F", address);
    }
  }
  for (uint32_t id = 10; id < 22; ++id)
    addMessage(id * 10, static_cast<int32_t>(100 + id % 3), id, 10 + ((id - 10) / 3 + 1) % 4 * 3);
  closeAllFiles();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int f : kFiles) OP_CLOSE(OpenShared, {f});
    int merges = 0;
    persons::mergeStepHook() = [&] {
      if (++merges == 2) raise(SIGKILL);
    };
    View view;
    persons::DuplicateMerge d(view);
    GlobalRequest = 0;
    d.open();
    d.start();
    for (int i = 0; i < 10000 && !view.closeRequested; ++i) d.tick();
    _exit(3);  // not killed: the test fails below
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  for (int f : kFiles) OP_CLOSE(OpenShared, {f});
  EXPECT_EQ(Person().records(), 12);
  EXPECT_EQ(aliasCount(), 0u);
  checkReferences(false);
  const persons::DupCounters c = run();
  EXPECT_EQ(c.PersonsMerged, 8);
  EXPECT_EQ(Person().records(), 4);
  EXPECT_EQ(aliasCount(), 8u);
  for (uint32_t id = 10; id < 22; ++id) {
    if (personExists(id)) continue;
    EXPECT_NE(
        aliasOf("F NAME" + std::to_string(id) + " " + std::to_string(100 + (id - 10) / 3) + ",1"),
        0u)
        << id;
  }
  checkReferences(true);
}

// DUPMAIL on a mail database whose Forums row cannot be read ends at Start
// and gives the busy hold back for good: no scheduled task is kept waiting
// by a window whose run has ended.
TEST_F(DuplicateMergeTest, AnUnreadableDatabaseRowEndsTheRunWithoutHoldingTheBusyCount) {
  openDatabase(2, 1);
  addPerson(1, "Owner", "Olga", "olga@harbour.example");
  Forums().clear();
  Forums().rec().ID = kForum;
  ASSERT_EQ(Forums().get(FOR::ForumKey), store::Ok);
  ASSERT_EQ(Forums().erase(), store::Ok);
  for (int task : {0, 2}) {
    SCOPED_TRACE(task);
    Mem.DoTask = task;
    View view;
    persons::DuplicateMerge d(view);
    GlobalRequest = 0;
    if (d.open()) d.start();
    EXPECT_TRUE(d.ended());
    EXPECT_FALSE(d.running());
    EXPECT_FALSE(d.busyHeld());
    EXPECT_EQ(busyCount(), 0);
    d.tick();
    d.close();
    EXPECT_EQ(busyCount(), 0);
  }
  Mem.DoTask = 0;
}

// A merged-away person's mail whose sort fields went stale follows the
// person by id: nothing is left pointing at the deleted person.
TEST_F(DuplicateMergeTest, MailWithAStaleSortFieldFollowsItsMergedPerson) {
  openDatabase(2, 1);
  addPerson(1, "Owner", "Olga", "olga@harbour.example");
  addPerson(2, "Smith", "Sam", "sam@example.org");
  addPerson(3, "Smith", "Samuel", "sam@example.org");
  addMail(10, 100, 2, 1, 2);
  addMail(11, 900, 3, 1, 3);  // person 3 sent last: survives
  addMail(12, 200, 1, 2, 2);
  auto& m = Mail();
  m.clear();
  m.rec().MAILID = 12;
  ASSERT_EQ(m.get(MAI::IdKey), store::Ok);
  setField(m.rec().TOALPHA, "Smyth");
  setField(m.rec().PAIRALPHA, "Smyth");
  ASSERT_EQ(m.put(), store::Ok);
  const persons::DupCounters c = run();
  EXPECT_EQ(c.PersonsMerged, 1);
  EXPECT_FALSE(personExists(2));
  m.clear();
  m.rec().MAILID = 12;
  ASSERT_EQ(m.get(MAI::IdKey), store::Ok);
  EXPECT_EQ(m.rec().TOID, 3u);
  EXPECT_EQ(m.rec().PAIRID, 3u);
  checkReferences(true);
}

// Three mails, oldest first: two from "Ann Example", then one from the same
// address with no name, stored under the placeholder name. The placeholder
// counts as no name: the named person survives and every mail shows it.
TEST_F(DuplicateMergeTest, ThePlaceholderOfAMissingNameNeverWinsOverARealName) {
  openDatabase(2, 1);
  addPerson(1, "Owner", "Olga", "olga@harbour.example");
  addPerson(2, "Example", "Ann", "ann@mailhost.example.de");
  addPerson(3, "Unknown", "Name", "ann@mailhost.example.de");
  addMail(10, 100, 2, 1, 2);
  addMail(11, 200, 2, 1, 2);
  addMail(12, 300, 3, 1, 3);
  const persons::DupCounters c = run();
  EXPECT_EQ(c.PersonsMerged, 1);
  EXPECT_TRUE(personExists(2));
  EXPECT_FALSE(personExists(3));
  auto& m = Mail();
  m.set();
  while (m.next() == store::Ok) {
    EXPECT_EQ(m.rec().FROMID, 2u) << m.rec().MAILID;
    EXPECT_EQ(clipped(fieldView(m.rec().FROMALPHA)), "Example");
  }
  checkReferences(true);
}

// The duplicate merge (false) or a manual merge of six persons (true) on
// a fresh copy of one database, cut short by a kill or a full disk.
class MergeSweep : public DuplicateMergeTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The run of the test: true when it ran to its end.
  bool runMerge(bool manual) {
    if (manual) {
      persons::ManualMerge m;
      for (uint32_t id = 10; id < 16; ++id) m.drop(id);
      return m.merge();
    }
    View view;
    persons::DuplicateMerge d(view);
    GlobalRequest = 0;
    if (d.open()) d.start();
    for (int i = 0; i < 100000 && !view.closeRequested && !d.ended(); ++i) d.tick();
    d.close();
    return d.run().Completed == 1;
  }
  // A counted mail database: the owner and four groups of three persons
  // sharing an address, each with two mails, and an alias of person 10.
  void build() {
    closeAllFiles();
    std::filesystem::remove_all(dir.path() / "F7");
    last_.clear();
    if (!opened_) {
      openDatabase(2, 1);
      opened_ = true;
    } else {
      std::filesystem::create_directories(dir.path() / "F7");
      for (int f : kFiles) OP_CLOSE(OpenShared, {f});
    }
    addPerson(1, "Owner", "Olga", "olga@harbour.example");
    for (uint32_t g = 0; g < 4; ++g)
      for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t id = 10 + g * 3 + k;
        addPerson(id, "Name" + std::to_string(id), "F", "p" + std::to_string(g) + "@example.org");
      }
    for (uint32_t id = 10; id < 22; ++id) {
      addMail(id * 10, static_cast<int32_t>(100 + id % 3), id, 1, id);
      addMail(id * 10 + 1, static_cast<int32_t>(200 + id % 5), 1, id, id);
    }
    addAlias("OLD NAME10", 10);
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> counted;
    Mail().set();
    while (Mail().next() == store::Ok) {
      counted[Mail().rec().FROMID].first++;
      counted[Mail().rec().TOID].second++;
    }
    for (const auto& [id, c] : counted) {
      Person().clear();
      Person().rec().PERSONID = id;
      ASSERT_EQ(Person().get(PER::PersonKey), store::Ok);
      Person().rec().FROMCOUNT = c.first;
      Person().rec().TOCOUNT = c.second;
      ASSERT_EQ(Person().put(), store::Ok);
    }
    closeAllFiles();
  }
  void reopen() {
    for (int f : kFiles) OP_CLOSE(OpenShared, {f});
  }
  bool opened_ = false;
};

// The duplicate merge, or a manual merge of six persons, killed at calls
// spread over the whole run, each from a fresh copy of a counted database:
// every file opens; nothing names a person that is gone and every count
// agrees, or the marker says that the recount is pending and the clean-up
// done as the database is made active does it; the merge run again after
// it completes with every alias present. Kills before the first merge
// committed and after the last both occur.
class KilledMerge : public MergeSweep {};

TEST_P(KilledMerge, NothingNamesAMissingPersonAndCountsAreMended) {
  const bool manual = GetParam();
  auto build = [&] { MergeSweep::build(); };
  auto reopen = [&] { MergeSweep::reopen(); };
  auto child = [&](int64_t killAt, store::fault::Counts& completed) {
    return store::test::runKilledChild(
        [&](int fd) {
          setenv("VELLUMAR_SYNC", "NORMAL", 1);
          store::fault::install(true);
          reopen();
          Mem.DoTask = 2;  // no box: a box would wait
          store::fault::arm({killAt, -1});
          store::test::reportRunAndExit(fd, runMerge(manual));
        },
        completed);
  };
  build();
  store::fault::Counts whole, ignored;
  ASSERT_EQ(child(0, whole), 0);
  ASSERT_GT(whole.calls, 5);
  int before = 0, after = 0;
  for (int64_t killAt = 1; killAt <= whole.calls;
       killAt += std::max<int64_t>(1, whole.calls / 20)) {
    SCOPED_TRACE("killed at call " + std::to_string(killAt));
    build();
    // The last calls may lie past the end of a run on this copy.
    const int code = child(killAt, ignored);
    ASSERT_TRUE(code == store::fault::kKilledStatus || code == 0) << code;
    reopen();
    if (Person().records() == 13) ++before;
    if (Person().records() == (manual ? 8 : 5)) ++after;
    if (upkeep::UpkeepPending()) EXPECT_TRUE(upkeep::MendUpkeep());
    checkReferences(true);
    EXPECT_FALSE(upkeep::UpkeepPending());
    const bool ran = runMerge(manual);
    if (!manual) EXPECT_TRUE(ran);  // a manual merge with nobody left to merge does nothing
    checkReferences(true);
    EXPECT_EQ(Person().records(), manual ? 8 : 5);
    EXPECT_NE(aliasOf("OLD NAME10"), 0u);
    if (HasFailure()) break;
  }
  // Killed before the first merge committed, and after the last.
  EXPECT_GT(before, 0);
  EXPECT_GT(after, 0);
}

INSTANTIATE_TEST_SUITE_P(DuplicateAndManual, KilledMerge, ::testing::Bool());

// The disk fills up at points spread over the merge (the budget of bytes
// that writes may still write): the merge stops with the driver's words in
// its box and never halts; nothing names a person that is gone, no mail is
// lost, and the counts agree or the marker says that the recount is
// pending and the clean-up does it; the merge with room completes.
class FullDiskMerge : public MergeSweep {};

TEST_P(FullDiskMerge, StopsWithTheDriversWordsAndTheMergeWithRoomCompletes) {
  const bool manual = GetParam();
  int stopped = 0, mergedNotCounted = 0;
  // From an empty disk up to the first budget the whole merge fits in.
  bool fitted = false;
  for (int64_t budget = 0; !fitted; budget += 10000) {
    ASSERT_LT(budget, 4 << 20) << "the merge never fitted";
    SCOPED_TRACE("budget " + std::to_string(budget));
    build();
    bool ran = false;
    store::fault::Counts c;
    {
      DiskBudget disk;
      reopen();
      dir.boxes().shown.clear();
      Mem.DoTask = 0;  // the boxes are shown
      disk.arm(budget);
      try {
        ran = runMerge(manual);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "halted: " << e.what();
      }
      c = disk.end();
    }
    reopen();
    if (c.failedWrites > 0) {
      ++stopped;
      EXPECT_FALSE(ran && Person().records() == 13);
      expectFullDiskReported(dir.boxes());
    } else {
      EXPECT_TRUE(ran);
      fitted = true;
    }
    EXPECT_EQ(Mail().records(), 24);
    if (upkeep::UpkeepPending()) {
      mergedNotCounted += Person().records() < 13;
      EXPECT_TRUE(upkeep::MendUpkeep());
    }
    checkReferences(true);
    EXPECT_FALSE(upkeep::UpkeepPending());
    const bool again = runMerge(manual);
    if (!manual) {
      EXPECT_TRUE(again);
    }
    checkReferences(true);
    EXPECT_EQ(Person().records(), manual ? 8 : 5);
    EXPECT_EQ(Mail().records(), 24);
    EXPECT_NE(aliasOf("OLD NAME10"), 0u);
    EXPECT_TRUE(dir.halts().empty());
    if (HasFailure()) break;
  }
  // Stopped before the first merge committed, and after one.
  EXPECT_GT(stopped, mergedNotCounted);
  EXPECT_GT(mergedNotCounted, 0);
}

INSTANTIATE_TEST_SUITE_P(DuplicateAndManual, FullDiskMerge, ::testing::Bool());

}  // namespace
}  // namespace vm::test

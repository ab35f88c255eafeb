// Target databases of a run, own addresses, and the id counter's block.
#include <algorithm>
#include <fstream>

#include "lib/import/imp_forum.h"
#include "lib/import/own_address.h"
#include "tests/import/import_fixture.h"

namespace vm::test {
namespace {

// Covers how a run finds or creates the databases it writes to. ImpForum works on a queue: Load
// fills it from the stored databases, Find looks a name up or queues a new one under a fresh id,
// Select creates the database on disk, and Prune drops unused entries. The tests that call it
// directly keep files 2 and 8 open around the calls. The later ones stage messages through a whole
// worker run and check the ids, the counter and the reports.
class Targets : public ImportFixture {};

// Entries are keyed by the upper-case name, so two stored databases that differ only in case share
// one entry, and any spelling finds it.
TEST_F(Targets, NamesDifferingInCaseMeetOneEntryAndNewOnesWaitForStoring) {
  addDatabase(250100, "Tech Forum", 1, 4);
  addDatabase(250101, "TECH FORUM", 1, 9);
  OP_CLOSE(OpenShared, {2, 8});
  ImportTargetQueue q;
  uint32_t id = 0;
  uint8_t kind = 0, allowed = 0;
  ImpForum(ImpForumLoad, q, id, kind, allowed);
  EXPECT_EQ(q.size(), 1u);
  // The kind is an input to Find: with 1 or 3 an unknown name is queued as a new target, with 2 it
  // is refused.
  kind = 1;
  ImpForum(ImpForumFind, q, id, kind, allowed, "tech forum");
  EXPECT_EQ(id, q.entries[q.find("TECH FORUM")].id);
  uint32_t counter = 300000;
  // The id source is a pointer to this local counter, so it must be reset before the test returns.
  // Find takes the current value and advances it: 300000 is handed out and 300001 is left.
  setImportIdSource(&counter);
  kind = 3;
  ImpForum(ImpForumFind, q, id, kind, allowed, "alt.new.group");
  EXPECT_EQ(id, 300000u);
  EXPECT_EQ(counter, 300001u);
  EXPECT_EQ(kind, 3);
  // Another spelling of a queued name must return the id already given and not draw a second one.
  uint32_t again = 0;
  ImpForum(ImpForumFind, q, again, kind, allowed, "ALT.NEW.GROUP");
  EXPECT_EQ(again, id);
  kind = 2;
  ImpForum(ImpForumFind, q, again, kind, allowed, "No Such Mailbox");
  EXPECT_EQ(allowed, 0);  // mail never creates a database
  EXPECT_EQ(q.find("NO SUCH MAILBOX"), -1);
  kind = 1;
  ImpForum(ImpForumFind, q, again, kind, allowed, "Nobody Writes Here");
  // An unused new target is dropped and never written.
  usedTargets();
  ImportTargetQueue unused;
  ImpForum(ImpForumLoad, unused, id, kind, allowed);  // resets the used list
  EXPECT_EQ(ImpForum(ImpForumPrune, unused, id, kind, allowed), 0);
  setImportIdSource(nullptr);
  ForumsRecord rec;
  // Find alone leaves nothing in the database list; a queued target is written only when it is
  // selected.
  EXPECT_FALSE(findDatabase("alt.new.group", rec));
  OP_CLOSE(CloseCounted, {2, 8});
}

// Two new targets are queued but only one is selected, so only that one may get a record and a
// directory.
TEST_F(Targets, SelectingANewTargetCreatesItsDatabase) {
  OP_CLOSE(OpenShared, {2, 8});
  ImportTargetQueue q;
  uint32_t id = 0;
  uint8_t kind = 0, allowed = 0;
  ImpForum(ImpForumLoad, q, id, kind, allowed);
  kind = 3;
  ImpForum(ImpForumFind, q, id, kind, allowed, "alt.test");
  kind = 1;
  uint32_t idle = 0;
  ImpForum(ImpForumFind, q, idle, kind, allowed, "Idle Forum");
  // An unknown name gives -1 from find, so this erase relies on the Find just above having queued
  // the entry.
  q.entries.erase(q.entries.begin() + q.find("IDLE FORUM"));
  ASSERT_EQ(ImpForum(ImpForumSelect, q, id, kind, allowed, "ALT.TEST"), 1);
  EXPECT_EQ(Mem.ForumNumber, id);
  // The type comes from the entry, queued with kind 3, and not from the kind variable, which is 1
  // by now.
  EXPECT_EQ(Mem.ForumType, 3);
  EXPECT_EQ(Mem.Dirnamn, "F1");
  // The description keeps the spelling first given to Find, although Select was called in upper
  // case.
  EXPECT_EQ(Mem.Description, "alt.test");
  ForumsRecord rec;
  ASSERT_TRUE(findDatabase("alt.test", rec));
  EXPECT_EQ(rec.DIRNUMBER, 1u);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "F1" / "IDX022.DAT"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "F2"));
  // Select does not create a name that was never queued; it returns 0.
  EXPECT_EQ(ImpForum(ImpForumSelect, q, id, kind, allowed, "missing"), 0);
  OP_CLOSE(CloseCounted, {2, 8});
}

// No record uses number 1, yet F1 exists on disk, so the new database must take 2. Choosing by the
// records alone would mix old files into it.
TEST_F(Targets, ANewTargetNeverAdoptsALeftoverDirectory) {
  // What an erased database left behind: its directory and old files.
  const auto leftover = dir.path() / "F1";
  std::filesystem::create_directories(leftover);
  std::ofstream(leftover / "IDX003.TPS") << "old messages";
  std::ofstream(leftover / "notes.txt") << "kept";
  OP_CLOSE(OpenShared, {2, 8});
  ImportTargetQueue q;
  uint32_t id = 0;
  uint8_t kind = 0, allowed = 0;
  ImpForum(ImpForumLoad, q, id, kind, allowed);
  kind = 1;
  ImpForum(ImpForumFind, q, id, kind, allowed, "New Forum");
  ASSERT_EQ(ImpForum(ImpForumSelect, q, id, kind, allowed, "NEW FORUM"), 1);
  EXPECT_EQ(Mem.Dirnamn, "F2");
  ForumsRecord rec;
  ASSERT_TRUE(findDatabase("New Forum", rec));
  EXPECT_EQ(rec.DIRNUMBER, 2u);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "F2" / "IDX022.DAT"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "F2" / "IDX003.TPS"));
  EXPECT_FALSE(std::filesystem::exists(leftover / "IDX022.DAT"));
  // The 12 bytes are the length of "old messages": the old file was left as it was.
  EXPECT_EQ(std::filesystem::file_size(leftover / "IDX003.TPS"), 12u);
  EXPECT_EQ(std::filesystem::status(dir.path() / "F2").permissions(),
            std::filesystem::perms::owner_all);
  OP_CLOSE(CloseCounted, {2, 8});
}

// Direction 1 means received and 2 means sent. The call decides by comparing the sender with the
// loaded address regardless of case, and puts the own address on the mailbox's side.
TEST_F(Targets, OwnAddressesDecideTheMailDirection) {
  addDatabase(250200, "Box", 2, 5, "Main@Example.com", 42);
  uint8_t r = 0;
  std::string a, b;
  OwnAddress(OwnLoad, 250200, r, a, b);
  EXPECT_EQ(ImportRun.ImpOwnName, "Box");
  EXPECT_EQ(ImportRun.ImpOwnAddress, "Main@Example.com");
  EXPECT_EQ(Mem.PersonID, 42u);
  struct Case {
    const char* sender;
    const char* receiver;
    uint8_t dir;
    const char* s;
    const char* r;
  };
  // In the first row the receiver "x" is replaced by the own address. In the last the blank sender
  // counts as the mailbox itself, so the mail is taken as sent. Both addresses come back in lower
  // case.
  const Case cases[] = {
      {"Friend@Example.com", "x", 1, "friend@example.com", "main@example.com"},
      {"MAIN@example.com", "Friend@Example.com", 2, "main@example.com", "friend@example.com"},
      {"", "Friend@Example.com", 2, "main@example.com", "friend@example.com"},  // blank slots
  };
  for (const Case& c : cases) {
    // Copies are needed because the call rewrites both strings in place. It takes the receiver
    // first and the sender second.
    std::string receiver = c.receiver, sender = c.sender;
    OwnAddress(OwnDirection, 0, r, receiver, sender);
    EXPECT_EQ(r, c.dir) << c.sender;
    EXPECT_EQ(sender, c.s);
    EXPECT_EQ(receiver, c.r);
  }
  std::string cc = "main@EXAMPLE.com";
  // The answer comes back in r: 0 for the own address in any case, 1 for another one.
  OwnAddress(OwnIsForeign, 0, r, cc, b);
  EXPECT_EQ(r, 0);
  cc = "someone@else";
  OwnAddress(OwnIsForeign, 0, r, cc, b);
  EXPECT_EQ(r, 1);
  // An unknown id clears the name and the person, so nothing of the mailbox loaded before stays in
  // force.
  OwnAddress(OwnLoad, 999, r, a, b);
  EXPECT_EQ(ImportRun.ImpOwnName, "");
  EXPECT_EQ(Mem.PersonID, 0u);
}

// New targets used to take their ids from NextNr while the run held the
// same numbers in its own block, and the block written back could lower
// the counter below ids handed out meanwhile.
TEST_F(Targets, TheRunsBlockAndNewDatabasesNeverShareAnId) {
  ImportRun.ImpMailWanted = 1;
  addDatabase(240000, "Box", 2, 3, "me@example.com");
  uint8_t r = 0;
  std::string a, b;
  OwnAddress(OwnLoad, 240000, r, a, b);
  ImportRun.ImpForumWanted = 1;
  std::vector<uint32_t> handedOut;
  // The callback runs inside run() and fills handedOut by reference.
  readers.stage = [&](ReaderServices& s) {
    for (int i = 0; i < 3; ++i) {
      Staged m;
      m.number = m.ref = s.takeNumber();
      handedOut.push_back(m.number);
      m.database = "Box";
      m.heading = "Mail " + std::to_string(i);
      m.fromAddress = "x@example.com";
      m.mailType = 1;
      stage(s, m, 2);
      // Forum messages carry numbers of their own, 10 to 12, so they take none from the block;
      // what each draws is an id for its new database.
      Staged f;
      f.number = 10 + i;
      f.database = "New Forum " + std::to_string(i);
      f.heading = "Topic";
      f.fromAddress = "71111,1";
      stage(s, f, 1);
    }
  };
  run();
  OP_CLOSE(OpenShared, {2});
  Forums().set();
  while (Forums().next() == 0) handedOut.push_back(Forums().rec().ID);
  OP_CLOSE(CloseCounted, {2});
  // Sorting brings equal ids together, so adjacent_find sees any duplicate, and it puts the
  // highest id last for the counter check.
  std::sort(handedOut.begin(), handedOut.end());
  EXPECT_EQ(std::adjacent_find(handedOut.begin(), handedOut.end()), handedOut.end());
  // Three mail numbers, the mailbox and three new forums make seven.
  EXPECT_EQ(handedOut.size(), 7u);
  EXPECT_GT(controlCounter(), handedOut.back());
  // Persons, threads and sections drawn while storing came after the block.
  EXPECT_GE(controlCounter(), 250000u + 6u);
}

// The counter is raised while the run holds its own numbers. Writing the end of the block back
// without comparing could undo that.
TEST_F(Targets, WritingTheCounterBackNeverLowersIt) {
  ImportRun.ImpMailWanted = 1;
  addDatabase(240000, "Box", 2, 3, "me@example.com");
  readers.stage = [&](ReaderServices& s) {
    // Another writer raises the counter while the run converts.
    setControlCounter(900000);
    Staged m;
    m.number = m.ref = s.takeNumber();
    m.database = "Box";
    m.heading = "One";
    m.mailType = 1;
    stage(s, m, 2);
  };
  run();
  EXPECT_GE(controlCounter(), 900000u);
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

TEST_F(Targets, AnUnattendedRunReportsItsTargetsAndResultWithoutBoxes) {
  Mem.DoTask = 2;
  std::vector<uint32_t> used;
  // Both reporters capture locals of this test by reference, so they are removed again before
  // those go out of scope.
  setTargetUsedReporter([&](uint32_t id) { used.push_back(id); });
  uint8_t result = 0;
  ImportWorker::setBatchResultReporter([&](uint8_t r, int32_t, const std::string&) { result = r; });
  ImportRun.ImpForumWanted = 1;
  ImportRun.ImpFileList = "INBOX;GONE";
  readers.stage = [](ReaderServices& s) {
    Staged m;
    m.number = 5;
    m.database = "Task Forum";
    m.heading = "T";
    m.fromAddress = "70000,1";
    stage(s, m, 1);
  };
  run();
  setTargetUsedReporter({});
  ImportWorker::setBatchResultReporter({});
  EXPECT_EQ(result, 1);
  EXPECT_EQ(used.size(), 1u);
  // Nobody is there to answer a box in an unattended run, so the outcome may reach the caller
  // through the reporters only.
  EXPECT_TRUE(dir.boxes().shown.empty());
  EXPECT_EQ(Mem.DoTask, 2);
}

}  // namespace
}  // namespace vm::test

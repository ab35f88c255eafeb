// Forum messages through a whole run: sections, threads, persons, the save
// file, counts, and a second import of the same rows.
#include "lib/import/message_threads.h"
#include "platform/core/status_line.h"
#include "tests/import/import_fixture.h"

namespace vm::test {
namespace {

// Runs forum imports end to end and then reads the stored files back to check them. A fake reader
// stages five fixed messages, run() drives the worker to its end, and each test compares the run's
// figures with the database records. Whether a row is staged at all can depend on the save file,
// which the first run fills and later runs consult. Settings live in the global ImportRun and must
// be in place before run(). Files are reached through shared record buffers, so a test opens them
// by number before reading and closes the same numbers afterwards.
class ForumStoring : public ImportFixture {
 protected:
  // A thread root, its reply (staged first), a self-reply and two headings
  // that share their first ten characters.
  std::vector<Staged> rows() {
    // Section, date, time and mail type keep the defaults of Staged, so every row lands in section
    // 1, "General".
    auto msg = [](uint32_t n, uint32_t ref, const char* heading, const char* from) {
      Staged s;
      s.number = n;
      s.ref = ref;
      s.database = "Test Forum";
      s.heading = heading;
      s.fromAddress = from;
      s.fromName = "Sender Name";
      s.toAddress = "70000,1";
      s.toName = "All";
      s.text = std::string("Text of ") + std::to_string(n);
      return s;
    };
    // Message 102 refers to its own number, which makes it the self-reply; 100, 103 and 104 have
    // reference 0 and are roots.
    return {msg(101, 100, "Re: Hello world", "71111,11"), msg(100, 0, "Hello world", "72222,22"),
            msg(102, 102, "Talking to myself", "71111,11"),
            msg(103, 0, "Same first ten A", "72222,22"),
            msg(104, 0, "Same first ten B", "72222,22")};
  }

  void stageAll(bool honourSaveFile) {
    // The lambda runs later, when a reader takes its step inside run(), so the flag is captured by
    // value; the run's settings are read at that time, not when stageAll is called.
    readers.stage = [this, honourSaveFile](ReaderServices& s) {
      for (const Staged& m : rows()) {
        if (honourSaveFile) {
          uint32_t id = 0;
          uint8_t kind = 1;
          bool takes = false;
          // InSaveFile needs the database's id, and this call supplies it. The refusal in `takes`
          // is not looked at here because stage() makes the same call again and counts a refused
          // message as skipped.
          s.ImpForum(5, m.database, id, kind, takes);
          if (!s.options().ImpReimport && s.InSaveFile(id, m.number)) {
            s.countSkipped();
            continue;
          }
        }
        stage(s, m, 1);
      }
    };
  }

  struct Db {
    ForumsRecord rec;
  };

  // Needs file 3 of the database open. The record is returned by value because MsgNmbr() has one
  // shared buffer that the next lookup overwrites. A missing number fails the test but still
  // returns, since ASSERT_EQ can't be used in a function that returns a value.
  MsgNmbrRecord header(uint32_t number) {
    MsgNmbr().clear();
    MsgNmbr().rec().MSGNUMBER = number;
    EXPECT_EQ(MsgNmbr().get(MSG::IdKey), 0) << number;
    return MsgNmbr().rec();
  }
};

TEST_F(ForumStoring, StoresThreadsSectionsTextsAndCounts) {
  ImportRun.ImpForumWanted = 1;
  stageAll(false);
  EXPECT_EQ(run(), ImportWorker::End);
  EXPECT_EQ(lastStatus, "The import process has finished!");
  EXPECT_EQ(lastResult, 1);
  EXPECT_EQ(figures.imported, 5);
  EXPECT_EQ(figures.converted, 5);
  ForumsRecord db;
  ASSERT_TRUE(findDatabase("Test Forum", db));
  EXPECT_EQ(db.TYPE, 1);
  EXPECT_EQ(db.MSGCOUNT, 5u);
  EXPECT_EQ(db.WORDLISTINDEXNEEDSUPDATE, 1);
  EXPECT_TRUE(
      std::filesystem::exists(dir.path() / ("F" + std::to_string(db.DIRNUMBER)) / "IDX022.DAT"));

  openDatabase(db.DIRNUMBER, {3, 4, 5, 6, 7});
  MsgNmbrRecord root = header(100), reply = header(101), self = header(102);
  MsgNmbrRecord a = header(103), b = header(104);
  EXPECT_EQ(reply.THREADNUMBER, root.THREADNUMBER);  // stored after its parent
  // Message 102 named itself as its parent; the reference is stored as 0 and the message starts a
  // thread of its own.
  EXPECT_EQ(self.REFNUMBER, 0u);
  EXPECT_NE(self.THREADNUMBER, root.THREADNUMBER);
  // Both headings shorten to "Same first" in THREADALPHA, so two threads may share that text and
  // only the thread number tells them apart.
  EXPECT_NE(a.THREADNUMBER, b.THREADNUMBER);
  EXPECT_EQ(fieldText(a.THREADALPHA), "Same first");

  MsgText().clear();
  MsgText().rec().MSGNUMBER = 104;
  ASSERT_EQ(MsgText().get(TXT::IdKey), 0);
  EXPECT_EQ(MsgText().memo(TXT::MSGTEXT), "Text of 104");

  // Every row carries section 1, so one section record holds all five messages, and the first
  // next() after set() reaches it.
  EXPECT_EQ(Sections().records(), 1);
  Sections().set();
  ASSERT_EQ(Sections().next(), 0);
  EXPECT_EQ(Sections().rec().MSGCOUNT, 5u);
  EXPECT_EQ(fieldText(Sections().rec().DESCRIPTION), "General");

  Threads().clear();
  Threads().rec().THREADNUMBER = root.THREADNUMBER;
  ASSERT_EQ(Threads().get(THR::ThreadKey), 0);
  // The thread of root 100 holds the root and its reply 101.
  EXPECT_EQ(Threads().rec().MSGCOUNT, 2u);

  Person().clear();
  Person().rec().PERSONID = root.FROMID;
  ASSERT_EQ(Person().get(PER::PersonKey), 0);
  EXPECT_EQ(Person().rec().FROMCOUNT, 3u);  // 100, 103, 104
  Person().clear();
  Person().rec().PERSONID = root.TOID;
  ASSERT_EQ(Person().get(PER::PersonKey), 0);
  // All five rows are addressed to 70000,1, so one person record collects every receiver count.
  EXPECT_EQ(Person().rec().TOCOUNT, 5u);
  OP_CLOSE(CloseCounted, {3, 4, 5, 6, 7});

  OP_CLOSE(OpenShared, {18});
  EXPECT_EQ(SaveFile().records(), 5);
  EXPECT_TRUE(InSaveFile(db.ID, 103));
  // No row has the number 105, so this shows that the lookup tells numbers apart within one
  // database.
  EXPECT_FALSE(InSaveFile(db.ID, 105));
  OP_CLOSE(CloseCounted, {18});
}

// Without the completion box the main window's status line keeps what a
// run did: what it stored, and a second run's duplicates that it left out.
TEST_F(ForumStoring, TheStatusLineKeepsEachRunsFigures) {
  std::vector<std::string> said;
  // The callback holds a reference to the local `said`, so the previous status line must be put
  // back before this test returns.
  StatusLine previous = setStatusLine([&said](const std::string& t) { said.push_back(t); });
  ImportRun.ImpForumWanted = 1;
  stageAll(true);
  run();
  ImportRun.ImpPath = sources.string();
  readers.stage = [this](ReaderServices& s) {
    std::vector<Staged> again = rows();
    // Copies row 104 and then changes its number and heading, giving six rows of which only 105 is
    // new to the second run.
    again.push_back(again.back());
    again.back().number = 105;
    again.back().heading = "A new one";
    for (const Staged& m : again) {
      uint32_t id = 0;
      uint8_t kind = 1;
      bool takes = false;
      s.ImpForum(5, m.database, id, kind, takes);
      if (s.InSaveFile(id, m.number)) {
        s.countSkipped();
        continue;
      }
      stage(s, m, 1);
    }
  };
  run();
  run();
  setStatusLine(previous);
  EXPECT_TRUE(dir.boxes().shown.empty());
  // The second run skips the five known rows and stores 105. The third uses the same six rows, but
  // 105 is in the save file by then, so all six are skipped.
  EXPECT_EQ(said, (std::vector<std::string>{
                      "The import process has finished! Messages converted: 5, "
                      "Messages skipped: 0, New messages imported: 5",
                      "The import process has finished! Messages converted: 1, "
                      "Messages skipped: 5, New messages imported: 1",
                      "No messages to import! Messages converted: 0, "
                      "Messages skipped: 6, New messages imported: 0",
                  }));
}

TEST_F(ForumStoring, ImportingTheSameRowsAgainStoresNothingNew) {
  ImportRun.ImpForumWanted = 1;
  stageAll(true);
  run();
  ImportRun.ImpPath = sources.string();
  EXPECT_EQ(run(), ImportWorker::End);
  EXPECT_EQ(figures.skipped, 5);
  EXPECT_EQ(figures.imported, 0);
  EXPECT_EQ(lastStatus, "No messages to import!");
  // The readers still name the target, so the run goes on to storing.
  ForumsRecord db;
  ASSERT_TRUE(findDatabase("Test Forum", db));
  // The database's own count must stay at 5 as well as the number of records, since a repeated run
  // could raise one without the other.
  EXPECT_EQ(db.MSGCOUNT, 5u);
  openDatabase(db.DIRNUMBER, {3, 4, 6});
  EXPECT_EQ(MsgNmbr().records(), 5);
  EXPECT_EQ(MsgText().records(), 5);
  OP_CLOSE(CloseCounted, {3, 4, 6});
}

TEST_F(ForumStoring, ReimportChangesInPlaceWithoutCountingAgain) {
  ImportRun.ImpForumWanted = 1;
  // With false the rows are staged without asking the save file, so all five reach the storing
  // step again in the second run.
  stageAll(false);
  run();
  ForumsRecord db;
  ASSERT_TRUE(findDatabase("Test Forum", db));
  // A header whose text went missing gets its text back on re-import.
  openDatabase(db.DIRNUMBER, {4});
  MsgText().clear();
  MsgText().rec().MSGNUMBER = 103;
  ASSERT_EQ(MsgText().get(TXT::IdKey), 0);
  // erase() acts on the record that the get() before it made current. This leaves five headers but
  // four texts, and the second run has to bring back the fifth.
  ASSERT_EQ(MsgText().erase(), 0);
  OP_CLOSE(CloseCounted, {4});
  ImportRun.ImpPath = sources.string();
  ImportRun.ImpReimport = 1;
  run();
  openDatabase(db.DIRNUMBER, {3, 4, 6});
  EXPECT_EQ(MsgNmbr().records(), 5);
  EXPECT_EQ(MsgText().records(), 5);
  MsgText().clear();
  MsgText().rec().MSGNUMBER = 103;
  ASSERT_EQ(MsgText().get(TXT::IdKey), 0);
  EXPECT_EQ(MsgText().memo(TXT::MSGTEXT), "Text of 103");
  Sections().set();
  ASSERT_EQ(Sections().next(), 0);
  // Storing the five rows twice must not add up to 10; the save file below must likewise keep five
  // pairs.
  EXPECT_EQ(Sections().rec().MSGCOUNT, 5u);
  OP_CLOSE(CloseCounted, {3, 4, 6});
  OP_CLOSE(OpenShared, {18});
  EXPECT_EQ(SaveFile().records(), 5);
  OP_CLOSE(CloseCounted, {18});
}

TEST_F(ForumStoring, ADatabaseThatTakesNoImportsReceivesNothing) {
  addDatabase(260000, "Test Forum", 1, 7);
  OP_CLOSE(OpenShared, {2});
  Forums().clear();
  Forums().rec().ID = 260000;
  // The record is read before it is changed, so that put() writes back the other fields as
  // addDatabase set them.
  ASSERT_EQ(Forums().get(FOR::ForumKey), 0);
  Forums().rec().NOIMPORT = 1;
  ASSERT_EQ(Forums().put(), 0);
  OP_CLOSE(CloseCounted, {2});
  ImportRun.ImpForumWanted = 1;
  stageAll(false);
  run();
  // stage() counts each refused row as skipped and still succeeds, so the refusal shows up in the
  // figures and not as a failed assertion.
  EXPECT_EQ(figures.skipped, 5);
  EXPECT_EQ(figures.imported, 0);
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

// The same message in two source files of one run: stored once, and the
// save file's key can still be built (a pair appended twice would leave it
// without keys, and the next open would stop the program).
TEST_F(ForumStoring, AMessageStagedTwiceInOneRunIsStoredOnce) {
  ImportRun.ImpForumWanted = 1;
  std::ofstream(sources / "SECOND") << "x";
  // One reader is made for each listed file, so the stage callback below runs twice and stages
  // message 100 both times.
  ImportRun.ImpFileList = "INBOX;SECOND";
  readers.stage = [this](ReaderServices& s) { stage(s, rows()[1], 1); };
  run();
  EXPECT_EQ(figures.imported, 2);  // the second copy changes the first in place
  ForumsRecord db;
  ASSERT_TRUE(findDatabase("Test Forum", db));
  // The two figures differ on purpose: imported counts both copies, while the database counts the
  // one message it holds.
  EXPECT_EQ(db.MSGCOUNT, 1u);
  // Everything is closed first so that the save file is really opened anew below, which is where a
  // pair stored twice would show.
  closeAllFiles();
  OP_CLOSE(OpenShared, {18});
  EXPECT_EQ(SaveFile().records(), 1);
  EXPECT_TRUE(InSaveFile(db.ID, 100));
  OP_CLOSE(CloseCounted, {18});
  EXPECT_TRUE(dir.halts().empty());
}

}  // namespace
}  // namespace vm::test

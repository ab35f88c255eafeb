// The import wizard's logic: pages per type, look-ups, selection, start,
// the saved session and a run of a real mailbox file.
#include "lib/import/wizard_logic.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "lib/files/busy.h"
#include "lib/files/file_layer.h"
#include "lib/files/mailbox_form.h"
#include "lib/files/settings.h"
#include "lib/import/file_lists.h"
#include "lib/import/import_run.h"
#include "lib/import/import_worker.h"
#include "lib/import/reader_factory.h"
#include "platform/core/clock.h"
#include "tests/databases/databases_fixture.h"

namespace vm {
namespace {

using test::DatabasesTest;
namespace fs = std::filesystem;

// Drives ImportWizardModel page by page, from choosing a type through Messages, Method, Files and
// Options to start(), and checks what each step leaves in the model and in the global ImportRun.
// Both hold the state of one import: the tests set ImpPath themselves before selectionDone, which
// then fills or clears ImpFileList. The Wizard fixture gives each test a clean context, a fixed
// clock and an empty source directory. WizardRun goes on from there, taking a real mailbox file to
// the Options page and stepping an ImportWorker until it has no more to do.
constexpr int kNetscapeMail = 22;

TEST(WizardTypes, MessagesPageFollowsTheType) {
  struct Case {
    int type;
    uint8_t mail, forum, news, method;
    // In the rows, mailShown is true exactly where mail is 1, and forumShown only where forum is 1
    // and mail is 0. Type 9 has news alone and shows neither entry. Only types 1, 3 and 19 skip
    // the method page.
    bool forumShown, mailShown, filterEnabled, skipsMethod;
  } cases[] = {
      {1, 0, 1, 0, 2, true, true, false, true},   {4, 1, 1, 0, 1, false, true, true, false},
      {3, 1, 1, 0, 2, false, true, true, true},   {22, 1, 0, 0, 2, false, true, false, false},
      {9, 0, 0, 1, 2, false, false, true, false}, {16, 1, 1, 1, 2, false, true, true, false},
      {19, 0, 1, 0, 2, true, true, false, true},  {25, 1, 1, 0, 2, false, true, true, false},
  };
  // The checks are EXPECTs that print the type, so one wrong row is named and the remaining rows
  // still run.
  for (const auto& c : cases) {
    MessagesSetup s = messagesSetup(c.type);
    EXPECT_EQ(s.mail, c.mail) << c.type;
    EXPECT_EQ(s.forum, c.forum) << c.type;
    EXPECT_EQ(s.news, c.news) << c.type;
    EXPECT_EQ(s.method, c.method) << c.type;
    EXPECT_EQ(s.forumEntryShown, c.forumShown) << c.type;
    EXPECT_EQ(s.mailEntryShown, c.mailShown) << c.type;
    EXPECT_EQ(s.filterEnabled, c.filterEnabled) << c.type;
    EXPECT_EQ(skipsMethodPage(c.type), c.skipsMethod) << c.type;
  }
  // The text ends in " to:" for type 1, whose forum entry is shown, and has no such ending for
  // type 22, where no entry follows.
  EXPECT_EQ(messagesSetup(1).forumBoxText, " Forum message import to:");
  EXPECT_EQ(messagesSetup(22).forumBoxText, " Forum message import");
}

// An empty result means the name is usable. Joined into a list, "/data/in;box" would read back as
// two names, "/data/in" and "box".
TEST(WizardFileNames, ASemicolonCannotJoinAList) {
  EXPECT_EQ(fileNameProblem("/data/in;box"),
            "The file name /data/in;box holds a \";\", which separates the names of a file "
            "list: rename the file to import it.");
  EXPECT_EQ(fileNameProblem("/data/inbox"), "");
}

class Wizard : public DatabasesTest {
 protected:
  // ImportRun, the busy count and the clock are global and outlive a test, so each test starts by
  // resetting them. The fixed date 82533 and time 3240001 make the description of a saved session
  // predictable.
  Wizard() {
    resetImportRunContext();
    resetBusyCount();
    setClockSource({[] { return 82533; }, [] { return 3240001; }});
    sources = dir.path() / "src";
    fs::create_directories(sources);
  }
  // The clock source refers to nothing in the fixture, but left in place it would freeze the time
  // for later tests in the same process.
  ~Wizard() override {
    setClockSource({});
    resetImportRunContext();
  }
  // A wizard on the messages page of Netscape Mail.
  void toMessages(ImportWizardModel& w) {
    // A failed ASSERT here leaves only this helper, not the calling test. The type has to be
    // chosen between the two next() calls, because the Messages page is set up from it.
    ASSERT_TRUE(w.next());
    w.chooseType(kNetscapeMail);
    ASSERT_TRUE(w.next());
    ASSERT_EQ(w.page(), WizardPage::Messages);
  }
  // Returns the id as the database list reports it, taken from the first row. The insert is
  // checked with EXPECT because ASSERT cannot be used in a function that returns a value.
  uint32_t makeMailbox() {
    MailboxEntry e;
    e.owner = "Ann Example";
    e.address = "ann@example.org";
    uint32_t next = 1;
    EXPECT_TRUE(insertMailbox(e, next));
    return databaseRows(1, 2, DatabaseOrder::ByName).at(0).id;
  }
  fs::path sources;
};

TEST_F(Wizard, NetscapeMailIsMailOnlyWithTheMethodPage) {
  ImportWizardModel w;
  EXPECT_EQ(w.helpNumber(), 0);
  toMessages(w);
  EXPECT_EQ(w.helpNumber(), 21);
  EXPECT_EQ(w.instructionsHeading(), " Instructions for import from Netscape Mail files ");
  // These follow the row for type 22 in the table above: mail 1, forum 0.
  EXPECT_EQ(ImportRun.ImpMailWanted, 1);
  EXPECT_EQ(ImportRun.ImpForumWanted, 0);
  EXPECT_FALSE(w.setup().forumBoxEnabled);
  EXPECT_EQ(w.selectionTitle(), " File Selection Dialog - Netscape Mail format file(s)");
}

TEST_F(Wizard, MailWithoutAMailboxStaysOnItsPage) {
  ImportWizardModel w;
  toMessages(w);
  // No mailbox was made, so next() must refuse, show exactly one box and leave the page as it was.
  EXPECT_FALSE(w.next());
  EXPECT_EQ(w.page(), WizardPage::Messages);
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_EQ(dir.boxes().shown[0].title, "No MailBox available!");
  EXPECT_EQ(dir.boxes().shown[0].text, "You must set up a MailBox to import to!");
}

TEST_F(Wizard, TheBusyCountIsHeldWhileOpen) {
  // Each round destroys the wizard after close(), so the counts read in the next round and after
  // the loop also cover the destructor. Repeating it shows up a count that drifts.
  for (int i = 0; i < 10; ++i) {
    ImportWizardModel w;
    EXPECT_EQ(busyCount(), 1);
    w.close();
    EXPECT_EQ(busyCount(), 0);
  }
  EXPECT_EQ(busyCount(), 0);
}

TEST_F(Wizard, LookUpWithoutAChoiceLeavesNoMailbox) {
  makeMailbox();
  scriptList("");
  ImportWizardModel w;
  toMessages(w);
  // "Zed" does not fit the only mailbox and the scripted list gives no choice. The failed look-up
  // must leave the name empty in both the model and ImportRun, or an import could go to a mailbox
  // nobody picked.
  EXPECT_FALSE(w.lookUpMailbox("Zed"));
  EXPECT_EQ(w.mailbox(), 0u);
  EXPECT_EQ(w.mailboxName(), "");
  EXPECT_EQ(ImportRun.ImpTargetName, "");
  // A lower-case beginning is enough to find "Ann Example", and the look-up also copies the
  // mailbox's address into ImportRun.
  EXPECT_TRUE(w.lookUpMailbox("ann", 0));
  EXPECT_EQ(w.mailboxName(), "Ann Example");
  EXPECT_EQ(ImportRun.ImpOwnAddress, "ann@example.org");
}

// The selection dialog closed with Select but no file marked: the
// directory stands with nothing to import, and Next leads on; closing it
// without Select restores the defaults and keeps Next off.
TEST_F(Wizard, ASelectionWithNoFileMarkedIsASelectionWithNothingToImport) {
  makeMailbox();
  int32_t unused = 0;
  std::string lastDirectory = "/srv/last";
  // Stores a last used directory, which is the default expected back in ImpPath when the selection
  // is cancelled below.
  ASSERT_TRUE(Konfig(2, 14, unused, lastDirectory));
  ImportWizardModel w;
  toMessages(w);
  ASSERT_TRUE(w.lookUpMailbox("Ann", 0));
  ASSERT_TRUE(w.next());
  w.setMethod(2);
  ASSERT_TRUE(w.next());
  ASSERT_EQ(w.page(), WizardPage::Files);
  ImportRun.ImpPath = sources.string();
  // A leftover list, there to prove that an empty selection clears it.
  ImportRun.ImpFileList = "stale";
  // False means that no file was taken, not that the selection failed: selectionMade() and
  // filesNextEnabled() are true afterwards.
  EXPECT_FALSE(w.selectionDone(true, {}));  // no file taken
  EXPECT_TRUE(w.selectionMade());
  EXPECT_TRUE(w.filesNextEnabled());
  EXPECT_EQ(w.directoryText(), sources.string());
  EXPECT_EQ(w.fileText(), "");
  EXPECT_EQ(ImportRun.ImpPath, sources.string());
  EXPECT_EQ(ImportRun.ImpFileList, "");
  EXPECT_TRUE(dir.boxes().shown.empty());
  // Leaves the Files page and comes back, so that the cancelled selection is tried on a page
  // entered afresh.
  ASSERT_TRUE(w.back());
  ASSERT_TRUE(w.next());
  EXPECT_FALSE(w.selectionDone(false));
  EXPECT_FALSE(w.selectionMade());
  EXPECT_FALSE(w.filesNextEnabled());
  EXPECT_EQ(w.directoryText(), "");
  EXPECT_EQ(ImportRun.ImpPath, "/srv/last");
  // The cancel put "/srv/last" into ImpPath, so the directory has to be set again before the next
  // selection.
  ImportRun.ImpPath = sources.string();
  EXPECT_FALSE(w.selectionDone(true, {}));
  EXPECT_TRUE(w.next());
  EXPECT_EQ(w.page(), WizardPage::Options);
}

TEST_F(Wizard, ASelectionWithASemicolonNameIsRefused) {
  uint32_t box = makeMailbox();
  (void)box;
  ImportWizardModel w;
  toMessages(w);
  ASSERT_TRUE(w.lookUpMailbox("Ann", 0));
  ASSERT_TRUE(w.next());
  ASSERT_EQ(w.page(), WizardPage::Method);
  w.setMethod(2);
  ASSERT_TRUE(w.next());
  EXPECT_EQ(w.helpNumber(), 4);
  ImportRun.ImpPath = sources.string();
  // One bad name refuses the whole selection: "inbox" is not kept either, the list stays empty and
  // next() stays on the page.
  EXPECT_FALSE(w.selectionDone(true, {"inbox", "in;box"}));
  EXPECT_TRUE(dir.boxes().sawText("holds a \";\""));
  EXPECT_EQ(ImportRun.ImpFileList, "");
  EXPECT_FALSE(w.next());
  EXPECT_EQ(w.page(), WizardPage::Files);
  EXPECT_FALSE(w.selectionDone(true, {}));  // nothing chosen
  // After a refusal a good selection is still accepted, and its names are joined with ";" in the
  // order given.
  ASSERT_TRUE(w.selectionDone(true, {"inbox", "sent"}));
  EXPECT_EQ(ImportRun.ImpFileList, "inbox;sent");
  EXPECT_TRUE(w.next());
}

// Drives the wizard to Start over a copy of the real mailbox file.
class WizardRun : public Wizard {
 protected:
  // Returns the mailbox id so that a test can read its record after the run. The mailbox must
  // exist before the look-up, and ImpPath must be set before selectionDone. On return the wizard
  // stands on Options with only start() left to call.
  uint32_t toStart(ImportWizardModel& w) {
    uint32_t box = makeMailbox();
    fs::copy_file(test::dataFile("import/movemailspool-crlf"), sources / "movemailspool");
    toMessages(w);
    EXPECT_TRUE(w.lookUpMailbox("Ann", 0));
    EXPECT_TRUE(w.next());
    w.setMethod(2);
    EXPECT_TRUE(w.next());
    ImportRun.ImpPath = sources.string();
    EXPECT_TRUE(w.selectionDone(true, {"movemailspool"}));
    EXPECT_EQ(w.fileText(), "movemailspool");
    EXPECT_TRUE(w.next());
    EXPECT_EQ(w.page(), WizardPage::Options);
    return box;
  }
  // Does by hand what would otherwise be driven from outside: start, opened, then step() until it
  // returns false. The figures are read after closeDown().
  int32_t run() {
    ImportWorker worker(standardReaders());
    worker.start();
    worker.opened();
    while (worker.step()) {
    }
    worker.closeDown();
    return worker.figures().imported;
  }
};

TEST_F(WizardRun, TheRealMailboxIsImportedAndCounted) {
  ImportWizardModel w;
  uint32_t box = toStart(w);
  ASSERT_TRUE(w.start());
  EXPECT_EQ(ImportRun.ImpTypeName, "Netscape Mail");
  int32_t imported = run();
  // Without this, an import that read nothing would pass the comparisons below as 0 == 0.
  EXPECT_GT(imported, 0);
  ForumsRecord r;
  ASSERT_TRUE(readDatabase(box, r));
  // Three counts must agree: the worker's figure, MSGCOUNT in the mailbox record and the messages
  // column of the list.
  EXPECT_EQ(static_cast<int32_t>(r.MSGCOUNT), imported);
  auto rows = databaseRows(0, 0, DatabaseOrder::ByName);
  EXPECT_EQ(static_cast<int32_t>(rows.at(0).messages), imported);
}

TEST_F(WizardRun, ADisallowedMailboxGetsNothing) {
  ImportWizardModel w;
  uint32_t box = toStart(w);
  // The mailbox is named by its position in the list here, not by its id. It is disallowed after
  // the wizard has accepted it, and start() still succeeds, so it is the run that has to leave it
  // empty.
  ASSERT_TRUE(setImportAllowed(databaseRows(0, 0, DatabaseOrder::ByName).at(0).position, false));
  EXPECT_EQ(databaseRows(0, 0, DatabaseOrder::ByName).at(0).import, "No");
  ASSERT_TRUE(w.start());
  run();
  ForumsRecord r;
  ASSERT_TRUE(readDatabase(box, r));
  EXPECT_EQ(r.MSGCOUNT, 0u);
}

TEST_F(WizardRun, SavedSessionWritesTheProcedureAndItsFiles) {
  ImportWizardModel w;
  // Must be set before start(), which does the saving.
  w.saveSession = true;
  uint32_t box = toStart(w);
  ASSERT_TRUE(w.start());
  EXPECT_EQ(w.saveOutcome(), "");
  ASSERT_NE(w.savedProcedure(), 0u);
  // File 34 has to be open before Batch() is read. The record is copied out so that the checks
  // below do not depend on the buffer once the file is closed.
  OP_CLOSE(OpenShared, {34});
  Batch().clear();
  Batch().rec().ID = w.savedProcedure();
  ASSERT_EQ(Batch().get(BAT::IDKEY), 0);
  BatchRecord b = Batch().rec();
  OP_CLOSE(CloseCounted, {34});
  EXPECT_EQ(fieldText(b.DESCRIPTION).rfind("Saved from ImportWizard  ", 0), 0u);
  EXPECT_EQ(fieldText(b.DESCRIPTION), "Saved from ImportWizard  " + formatDate(82533, "@D18") +
                                          " " + formatTime(3240001, "@T7"));
  EXPECT_EQ(b.TYPE, 1u);
  EXPECT_EQ(b.FILETYPE, kNetscapeMail);
  EXPECT_EQ(b.SELMETHOD, 2);
  EXPECT_EQ(b.MAILBOX, box);
  EXPECT_EQ(b.MAILMSG, 1);
  EXPECT_EQ(fieldText(b.IMPPATH), sources.string());
  // Emptied first, so the name checked below can only have come from the stored list.
  ImportRun.ImpFileList.clear();
  ASSERT_TRUE(LoadFileList(2, w.savedProcedure()));
  EXPECT_EQ(ImportRun.ImpFileList, "movemailspool");
}

TEST_F(WizardRun, ASessionThatCouldNeverRunIsNotSaved) {
  ImportWizardModel w;
  w.saveSession = true;
  toStart(w);
  // The path is 121 characters long, a slash and 120 letters, against a limit of 100.
  ImportRun.ImpPath = "/" + std::string(120, 'd');
  ASSERT_TRUE(w.start());  // the import itself still starts
  EXPECT_NE(w.saveOutcome().find("longer than the 100 characters"), std::string::npos);
  EXPECT_EQ(w.savedProcedure(), 0u);
  // start() switches the option off when the session cannot be saved, and the record count below
  // shows that no partial procedure was written.
  EXPECT_FALSE(w.saveSession);
  OP_CLOSE(OpenShared, {34});
  EXPECT_EQ(Batch().records(), 0);
  OP_CLOSE(CloseCounted, {34});
}

// Uses no fixture, so it resets the global context itself at both ends.
TEST(WizardSave, AnEmptyFileSelectionCannotBeSaved) {
  resetImportRunContext();
  ImportRun.ImpMethod = 2;
  ImportRun.ImpPath = "/data";
  EXPECT_EQ(sessionSaveProblem(), "No import files were selected.");
  // Separators alone name no file, so ";;" counts as an empty selection.
  ImportRun.ImpFileList = ";;";
  EXPECT_EQ(sessionSaveProblem(), "No import files were selected.");
  ImportRun.ImpFileList = "inbox";
  EXPECT_EQ(sessionSaveProblem(), "");
  // Method 1 is judged by its masks: "inbox" is still in the file list and does not help.
  ImportRun.ImpMethod = 1;
  ImportRun.ImpMasks = "";
  EXPECT_EQ(sessionSaveProblem(), "No file extensions were given.");
  resetImportRunContext();
}

}  // namespace
}  // namespace vm

namespace vm {
namespace {

TEST_F(WizardRun, ATopicIsLookedUpInTheMailboxAndAttached) {
  ImportWizardModel w;
  toStart(w);
  std::string seenDir;
  uint32_t seenDb = 0;
  std::string seenTyped;
  // Starts at -1, a value the call does not pass, so the 0 checked below proves that the look-up
  // ran.
  int seenForce = -1;
  // Stands in for the topic look-up and records what it is given. While it runs, Mem must point at
  // the chosen mailbox, directory "F1" and its number; afterwards ForumNumber must be back at 0.
  setTopicLookUp([&](uint32_t& id, std::string& name, int force) {
    seenTyped = name;
    seenForce = force;
    seenDir = Mem.Dirnamn;
    seenDb = Mem.ForumNumber;
    id = 77;
    name = "Travel";
    return true;
  });
  EXPECT_TRUE(w.lookUpTopic("tra", 0));
  // The function holds references to locals of this test, so it must be removed before they go.
  // Removing it here also makes the second look-up use the built-in way.
  setTopicLookUp({});
  EXPECT_EQ(seenTyped, "tra");
  EXPECT_EQ(seenForce, 0);
  EXPECT_EQ(seenDir, "F1");
  EXPECT_EQ(seenDb, w.mailbox());
  EXPECT_EQ(Mem.ForumNumber, 0u);
  EXPECT_TRUE(w.attachTopic());
  EXPECT_EQ(w.topicName(), "Travel");
  EXPECT_EQ(ImportRun.ImpMailTopic, 77);
  // The mailbox has no topics and no pick list is installed: nothing is
  // chosen and the topic goes.
  EXPECT_FALSE(w.lookUpTopic("tra", 0));
  EXPECT_EQ(ImportRun.ImpMailTopic, 0);
  EXPECT_FALSE(w.attachTopic());
}

}  // namespace
}  // namespace vm

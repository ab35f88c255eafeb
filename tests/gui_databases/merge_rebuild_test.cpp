// The merge, the rebuild utility and the about box through their windows,
// and a whole run on a program directory: two mailboxes imported from real
// mail folders, one merged into the other through the merge window, the
// database list removed and rebuilt through the rebuild utility.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <fstream>

#include "app/frame/about_box.h"
#include "app/frame/rebuild_menu.h"
#include "lib/files/help_texts.h"
#include "lib/files/mailbox_form.h"
#include "lib/files/rebuild_run.h"
#include "lib/files/settings.h"
#include "lib/files/ui/preferences_window.h"
#include "lib/files/ui/rebuild_window.h"
#include "lib/import/import_worker.h"
#include "lib/import/own_address.h"
#include "lib/import/reader_factory.h"
#include "lib/import/ui/merge_window.h"
#include "platform/core/procedures.h"
#include "tests/gui_databases/gui_databases_fixture.h"

namespace vm::test {
namespace {

class MergeRebuildWindows : public GuiDatabasesTest {
 protected:
  void SetUp() override {
    GuiDatabasesTest::SetUp();
    clearProcedures();
    clearStarters();
    registerMergeWindows();
    registerRebuildWindow();
    registerRebuildMenu();
    registerAboutBox();
    registerPreferencesWindow();
    std::filesystem::create_directories(dir.path() / "CFG");
    std::filesystem::create_directories(dir.path() / "TEMP");
  }
  // The directory chooser and the beeper are static and outlive a test, while the lambdas set by
  // the tests capture locals by reference. Left in place, they would be called after those locals
  // are gone. Tool tips are a program-wide switch too, and a test that stops halfway could leave
  // them off.
  void TearDown() override {
    PreferencesWindow::setDirectoryChooser({});
    RebuildWindow::setBeeper({});
    showToolTips(true);
    clearProcedures();
    clearStarters();
    GuiDatabasesTest::TearDown();
  }
  template <class W>
  static W* window(const char* name) {
    // The name gives the thread number, and the thread number gives the window. W is not checked
    // against the name, so the caller must pair them correctly. The registry's void pointer goes
    // back to ChildWindow first and only then down to W, because a direct cast would not adjust
    // the address where the two differ. With no match the result is null, so callers assert on it
    // before use.
    int t = TmGetId("", "", name);
    for (const auto& e : registryEntries())
      if (e.thread == t && e.window)
        return static_cast<W*>(static_cast<qt::ChildWindow*>(const_cast<void*>(e.window)));
    return nullptr;
  }

  // A new mailbox through the mailbox form's work; its id.
  static uint32_t mailbox(const std::string& owner, const std::string& address) {
    uint32_t next = nextFreeDirNumber();
    MailboxEntry e;
    e.owner = owner;
    e.address = address;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one.
    EXPECT_TRUE(insertMailbox(e, next));
    // The id is found by reading the list back under the owner's name, so a test must give each
    // mailbox a different owner. An owner that is not in the list gives 0.
    for (const auto& row : databaseRows(0, 0, DatabaseOrder::ByName))
      if (row.name == owner) return row.id;
    return 0;
  }

  // One import of a mail folder of tests/data/import into the mailbox.
  int32_t importInto(uint32_t id, const std::string& sample) {
    // The run context is global, so without this reset a second import would start from the fields
    // left by the first.
    resetImportRunContext();
    // One source directory for each mailbox id, such as src1 and src2. Both samples are copied
    // under the name Inbox, and copy_file fails when its target already exists.
    const auto src = dir.path() / ("src" + std::to_string(id));
    std::filesystem::create_directories(src);
    std::filesystem::copy_file(dataFile("import/" + sample), src / "Inbox");
    ImportRun.ImpTypeName = "Netscape Mail";
    ImportRun.ImpMethod = 2;
    ImportRun.ImpPath = src.string();
    ImportRun.ImpFileList = "Inbox";
    ImportRun.ImpFilter = 1;
    ImportRun.ImpMailWanted = 1;
    ImportRun.ImpTargetKind = 2;
    uint8_t r = 0;
    std::string a, b;
    OwnAddress(OwnLoad, id, r, a, b);
    ImportWorker w(standardReaders());
    // The worker is driven by hand here, without a window or a timer: start, opened, step until it
    // returns false, then closeDown. The figures are read after closeDown, when the run is
    // complete.
    w.start();
    w.opened();
    while (w.step()) {
    }
    w.closeDown();
    return w.figures().imported;
  }

  // Settings as the running program holds them, before a window opens
  // (both groups loaded once from the Control file, then set).
  static void loadSettings() {
    // Call this before setGeneral and setDisplay. Konfig takes 1 to load and 2 to set a general
    // setting, 6 to load and 7 to set a display setting.
    int32_t v = 0;
    std::string t;
    ASSERT_TRUE(Konfig(1, 0, v, t));
    ASSERT_TRUE(Konfig(6, 0, v, t));
  }
  static void setGeneral(int x, int32_t value) {
    std::string t;
    ASSERT_TRUE(Konfig(2, x, value, t));
  }
  static void setDisplay(int x, int32_t value, std::string text = {}) {
    ASSERT_TRUE(Konfig(7, x, value, text));
  }
  PreferencesWindow* openPreferences() {
    // A starter that succeeds returns 0. The window is looked up even if the start failed, so the
    // caller still has to test the pointer for null.
    EXPECT_EQ(SemaFore(StartPreferences), 0);
    return window<PreferencesWindow>("UserPanel");
  }
  static void cancel(PreferencesWindow* prefs) {
    // The close is only queued here; the window goes while turnUntil turns the queues. The
    // caller's pointer is dead after this.
    qt::post(prefs->thread(), qt::EventCloseWindow);
    ASSERT_TRUE(turnUntil([] { return TmGetId("", "", "UserPanel") == 0; }, 1000));
  }

  static int64_t storedMail(uint32_t id) {
    for (const auto& row : databaseRows(0, 0, DatabaseOrder::ByName))
      if (row.id == id) {
        // The file layer finds the mail file through Mem.Dirnamn, so the directory is switched
        // before the open and put back only after the close. The count comes from the mail file
        // itself and not from the list row, which lets a test compare the two. An unknown id gives
        // -1, which keeps a missing database apart from an empty one.
        const std::string previous = Mem.Dirnamn;
        Mem.Dirnamn = row.directory;
        OP_CLOSE(OpenShared, {13});
        const int64_t n = Mail().records();
        OP_CLOSE(CloseCounted, {13});
        Mem.Dirnamn = previous;
        return n;
      }
    return -1;
  }
};

TEST_F(MergeRebuildWindows, TheAboutBoxShowsVersionPlatformAndDate) {
  // The number is the version times one hundred, always with two decimals: 340 gives 3.40 and 0
  // gives 0.00.
  EXPECT_EQ(aboutVersionLine(340), "Program version 3.40");
  EXPECT_EQ(aboutVersionLine(0), "Program version 0.00");
  int32_t v = 340;
  std::string t;
  // General setting 11 holds the version, and it must be set before the window opens and fills its
  // label.
  ASSERT_TRUE(Konfig(2, 11, v, t));
  ASSERT_TRUE(startProcedure("ABOUT"));
  auto* about = window<AboutWindow>("About");
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->windowTitle(), " About ..");
  EXPECT_EQ(about->version->text(), "Program version 3.40");
  EXPECT_EQ(about->platform->text(), "32-bit");
  EXPECT_EQ(about->date->text(), "January 1998");
  about->ok->click();
  ASSERT_TRUE(turnUntil([] { return TmGetId("", "", "About") == 0; }, 1000));
}

TEST_F(MergeRebuildWindows, ClosingTheRebuildUtilityUntouchedTellsTheMainWindowAndHoldsNothing) {
  ASSERT_TRUE(startProcedure("REBUILDMENY"));
  auto* menu = window<RebuildMenuWindow>("RebuildMeny");
  ASSERT_NE(menu, nullptr);
  qt::post(menu->thread(), qt::EventCloseWindow);
  ASSERT_TRUE(turnUntil([] { return TmGetId("", "", "RebuildMeny") == 0; }, 1000));
  EXPECT_TRUE(mainGot(1299));
  EXPECT_EQ(busyCount(), 0);
}

TEST_F(MergeRebuildWindows, NextIdHoldsTheBusyCountOnceAndTheWindowClosesWhenTheWorkerEnds) {
  // Replaces the fixture's 250000 with a low number. No database exists in this test, so a counter
  // worked out from the ids in use alone would fall below 100.
  setControlCounter(100);
  ASSERT_TRUE(startProcedure("REBUILDMENY"));
  auto* menu = window<RebuildMenuWindow>("RebuildMeny");
  ASSERT_NE(menu, nullptr);
  menu->nextId->click();
  // Delivers the queued events without a timer tick, so the busy count can be seen while the run
  // still holds it. A full turn could already carry the worker to its end.
  qt::deliverPending();
  EXPECT_EQ(busyCount(), 1);
  EXPECT_TRUE(menu->busyHeld());
  ASSERT_TRUE(turnUntil([] { return TmGetId("", "", "RebuildMeny") == 0; }, 1000));
  EXPECT_EQ(busyCount(), 0);
  EXPECT_TRUE(mainGot(1299));
  OP_CLOSE(OpenShared, {8});
  Control().clear();
  Control().rec().ID = 1;
  ASSERT_EQ(Control().get(CTL::IdKey), 0);
  EXPECT_EQ(Control().rec().NEXTNUMBER, 100u);  // never lowered to the highest id in use + 1
  OP_CLOSE(CloseCounted, {8});
}

TEST_F(MergeRebuildWindows, PreferencesBrowseCancelledKeepsTheFieldAndSaveStoresTheDateFormat) {
  ASSERT_EQ(SemaFore(StartPreferences), 0);
  auto* prefs = window<PreferencesWindow>("UserPanel");
  ASSERT_NE(prefs, nullptr);
  EXPECT_EQ(prefs->windowTitle(), "Changing program setup");
  EXPECT_EQ(busyCount(), 1);
  EXPECT_FALSE(prefs->mailbox->isEnabled());  // no mail database
  const QString before = prefs->directories[1]->text();
  std::string asked;
  // An empty string from the chooser stands for a cancelled choice, and the field must then keep
  // its old text.
  PreferencesWindow::setDirectoryChooser([&](const std::string& title, const std::string&) {
    asked = title;
    return std::string();  // closed without a choice
  });
  prefs->browse[2]->click();
  EXPECT_EQ(asked, " Path to database files");
  EXPECT_EQ(prefs->directories[1]->text(), before);
  prefs->dateFormat->setCurrentText("dd-mm-yyyy");
  prefs->save->click();
  ASSERT_TRUE(turnUntil([] { return TmGetId("", "", "UserPanel") == 0; }, 1000));
  EXPECT_TRUE(mainGot(1331));
  EXPECT_EQ(busyCount(), 0);
  // Drops the settings held in memory, so that the load below has to read the Control file. The 6
  // for dd-mm-yyyy then proves that Save wrote it to disk.
  resetSettings();
  int32_t v = 0;
  std::string t;
  ASSERT_TRUE(Konfig(1, 0, v, t));
  EXPECT_EQ(generalSetting(10), 6);
}

TEST_F(MergeRebuildWindows, PreferencesShowTheirSamplesAndHelpTexts) {
  loadSettings();
  setGeneral(16, 4);                       // SenderName MsgNumber MsgDate
  setDisplay(22, 0x00FF00);                // tab: green
  setDisplay(23, 0x0000FF);                // read-only: red (red in the low byte)
  setDisplay(24, 0xFF0000);                // keep: blue
  // The low and middle bytes are set, red and green, which gives QColor(255, 255, 0). Read in the
  // opposite order it would be cyan. Green alone looks the same both ways, so the other three
  // colours are the ones that catch a swapped order.
  setDisplay(25, 0x00FFFF);                // delete: yellow
  setDisplay(35, 17, "DejaVu Sans Mono");  // entry fields
  auto* prefs = openPreferences();
  ASSERT_NE(prefs, nullptr);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(prefs->helpTexts[i]->isReadOnly());
    EXPECT_FALSE(prefs->helpTexts[i]->toPlainText().isEmpty());
    // The three texts are numbers 11, 12 and 13. The stored text may have CR LF line ends, while
    // the text widget returns plain LF, hence the replacement before comparing.
    EXPECT_EQ(prefs->helpTexts[i]->toPlainText(),
              QString::fromStdString(GetMenuText(11 + i)).replace("\r\n", "\n"));
    EXPECT_EQ(prefs->helpTexts[i]->palette().color(QPalette::Base), QColor(255, 0, 0));
  }
  EXPECT_EQ(prefs->readOnlySample->palette().color(QPalette::Base), QColor(255, 0, 0));
  EXPECT_EQ(prefs->tabSample->palette().color(QPalette::Window), QColor(0, 255, 0));
  EXPECT_EQ(prefs->statusSamples[0]->text(), "Normal");
  EXPECT_EQ(prefs->statusSamples[1]->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_EQ(prefs->statusSamples[2]->palette().color(QPalette::WindowText), QColor(255, 255, 0));
  EXPECT_EQ(prefs->fontSamples[2]->font().pointSize(), 17);
  EXPECT_EQ(prefs->fontSamples[2]->font().family(), "DejaVu Sans Mono");
  EXPECT_EQ(prefs->defaultDatabase->font().pointSize(), 17);  // the window's fields too
  // Setting 35 is for the entry fields alone, so the first font sample must not take its size.
  EXPECT_NE(prefs->fontSamples[0]->font().pointSize(), 17);

  // The sample tree: four entries, the node text of the chosen format.
  QTreeWidget* tree = prefs->treeSample;
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* top = tree->topLevelItem(0);
  ASSERT_EQ(top->childCount(), 2);
  ASSERT_EQ(top->child(0)->childCount(), 1);
  // The date that follows the number is left unchecked, so only the start is compared. Below, the
  // first 19 characters are exactly "Carla Mendes 123459".
  EXPECT_TRUE(top->text(0).startsWith("Anna Lindqvist 123456 "));
  EXPECT_EQ(top->child(1)->text(0).left(19), "Carla Mendes 123459");
  prefs->treeFormat->setCurrentText("SenderName");
  // The items are fetched from the tree again after each change of format and not through top,
  // since refilling the tree may replace them.
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Anna Lindqvist");
  EXPECT_EQ(tree->topLevelItem(0)->child(0)->child(0)->text(0), "Anna Lindqvist");
  prefs->treeFormat->setCurrentText("SenderName MsgNumber");
  EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Boris Keller 123457");
  cancel(prefs);
}

TEST_F(MergeRebuildWindows, PreferencesTimeFieldsFollowTheTimeFormat) {
  loadSettings();
  setGeneral(13, 1);  // hh:mm
  auto* prefs = openPreferences();
  ASSERT_NE(prefs, nullptr);
  prefs->restrictFrom->setTime(QTime(22, 0));
  prefs->restrictTo->setTime(QTime(6, 30));
  EXPECT_EQ(prefs->restrictFrom->text(), "22:00");
  EXPECT_EQ(prefs->restrictTo->text(), "06:30");
  prefs->timeFormat->setCurrentText("hh:mmXM");
  // 22:00 becomes 10:00PM and 06:30 becomes 6:30AM, without the leading zero that hh:mm shows.
  EXPECT_EQ(prefs->restrictFrom->text(), "10:00PM");
  EXPECT_EQ(prefs->restrictTo->text(), "6:30AM");
  EXPECT_EQ(prefs->restrictFrom->time(), QTime(22, 0));  // the value stays
  prefs->timeFormat->setCurrentText("hh:mm");
  EXPECT_EQ(prefs->restrictTo->text(), "06:30");
  cancel(prefs);
}

TEST_F(MergeRebuildWindows, PreferencesToolTipsFollowTheSettingAtOnce) {
  loadSettings();
  // In this setting 1 means tool tips on and 2 means off, as the checks after each Save show; off
  // is not 0.
  setGeneral(2, 1);
  auto* prefs = openPreferences();
  ASSERT_NE(prefs, nullptr);
  EXPECT_EQ(prefs->save->toolTip(), "Save changes");
  EXPECT_EQ(prefs->defaultDatabase->toolTip(), "Deafult Forum to show at startup");
  EXPECT_EQ(prefs->mailbox->toolTip(), "Deafult MailBox to show in the ImportWizard");
  EXPECT_EQ(prefs->restrictFrom->toolTip(), "Task restriction time period");
  EXPECT_EQ(prefs->speeds[4]->toolTip(), "Speed options for import/merge");
  EXPECT_TRUE(toolTipsShown());
  prefs->toolTips->setChecked(false);
  prefs->save->click();
  ASSERT_TRUE(turnUntil([] { return TmGetId("", "", "UserPanel") == 0; }, 1000));
  EXPECT_FALSE(toolTipsShown());  // at once, for the whole program
  EXPECT_EQ(generalSetting(2), 2);

  // Opened with tool tips off, the window sets none; switched on again,
  // they show at once.
  prefs = openPreferences();
  ASSERT_NE(prefs, nullptr);
  EXPECT_TRUE(prefs->save->toolTip().isEmpty());
  EXPECT_TRUE(prefs->defaultDatabase->toolTip().isEmpty());
  prefs->toolTips->setChecked(true);
  prefs->save->click();
  ASSERT_TRUE(turnUntil([] { return TmGetId("", "", "UserPanel") == 0; }, 1000));
  EXPECT_TRUE(toolTipsShown());
  EXPECT_EQ(generalSetting(2), 1);
}

TEST_F(MergeRebuildWindows, TheRebuildUtilitysWarningsBeepAndItsOtherBoxesDoNot) {
  ScopedScriptedMessages boxes;
  int beeps = 0;
  RebuildWindow::setBeeper([&] { ++beeps; });
  auto rebuild = [] {
    // The request is a global that tells the worker what to do, so it is set before every start.
    // The ASSERTs inside the lambda leave only the lambda, not the test.
    GlobalRequest = RebuildWorker::RebuildRequest;
    ASSERT_EQ(SemaFore(StartRebuild), 0);
    ASSERT_TRUE(turnUntil([] { return TmGetId("", "", RebuildWorker::kRegistryName) == 0; }, 1000));
  };
  // A missing temporary directory: one warning, one beep.
  const std::string temp = Mem.TempDir;
  Mem.TempDir = (dir.path() / "NoSuchTemp").string();
  rebuild();
  Mem.TempDir = temp;
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, "Warning!");
  EXPECT_TRUE(boxes.sawText("The temporary file directory path "));
  EXPECT_EQ(beeps, 1);

  // No database directory at all: "No databases!" is said without a beep.
  boxes.clear();
  rebuild();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, "No databases!");
  EXPECT_EQ(beeps, 1);
}

// A whole run: two mailboxes imported from real folders, one merged into
// the other through the merge window, the database list file removed and
// rebuilt: every database is back with its name.
TEST_F(MergeRebuildWindows, ImportMergeAndRebuildOnARealProgramDirectory) {
  const uint32_t ann = mailbox("Ann Example", "ann@example.com");
  const uint32_t kent = mailbox("Kent Example", "kent@example.com");
  const int32_t annMail = importInto(ann, "linux-mips-40.mbx");
  const int32_t kentMail = importInto(kent, "movemailspool-crlf");
  ASSERT_GT(annMail, 0);
  ASSERT_GT(kentMail, 0);
  // The worker's own figure must match the records in the file, which makes the sums after the
  // merge meaningful.
  ASSERT_EQ(storedMail(ann), annMail);
  ASSERT_EQ(storedMail(kent), kentMail);

  // " Merge databases": Ann's mailbox into Kent's.
  ASSERT_EQ(SemaFore(StartMerge), 0);
  auto* merge = window<MergeMenuWindow>("MergeMeny");
  ASSERT_NE(merge, nullptr);
  EXPECT_EQ(merge->windowTitle(), " Merge databases");
  merge->source->setText("Ann");
  // setText clears the modified flag of a QLineEdit, so it is set by hand to make the entry look
  // typed. "Ann" is only the start of the name and has to be completed to "Ann Example".
  merge->source->setModified(true);
  merge->target->setText("Kent");
  merge->target->setModified(true);
  merge->start->click();
  // Uses the default bound of 100000 turns, as the merge has to work through real mail; the
  // windows that merely close are given 1000.
  ASSERT_TRUE(turnUntil([] { return TmGetId("", "", "MergeMeny") == 0; }));
  EXPECT_EQ(TmGetId("", "", "MergeIt"), 0);
  EXPECT_TRUE(mainGot(1299));
  EXPECT_EQ(busyCount(), 0);
  // The plain sum means that no message was dropped or stored twice on the way.
  EXPECT_EQ(storedMail(kent), kentMail + annMail);
  EXPECT_EQ(storedMail(ann), annMail);  // the source is left as it was

  // The list file goes; " Rebuild Utility ": Rebuild.
  closeAllFiles();
  int removed = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
    if (e.path().filename() == "IDX002.TPS") removed += std::filesystem::remove(e.path()) ? 1 : 0;
  // Exactly one list file must have gone. With 0 the rebuild would find the old list still there
  // and prove nothing.
  ASSERT_EQ(removed, 1);
  ASSERT_TRUE(startProcedure("REBUILDMENY"));
  auto* menu = window<RebuildMenuWindow>("RebuildMeny");
  ASSERT_NE(menu, nullptr);
  menu->rebuild->click();
  ASSERT_TRUE(turnUntil([] { return TmGetId("", "", "RebuildMeny") == 0; }));
  EXPECT_EQ(busyCount(), 0);
  const auto rows = databaseRows(0, 0, DatabaseOrder::ByName);
  ASSERT_EQ(rows.size(), 2u);
  // The rows come sorted by name, so Ann is row 0 and Kent row 1. Their counts must match the mail
  // files after the merge, not the counts from the imports.
  EXPECT_EQ(rows[0].name, "Ann Example");
  EXPECT_EQ(rows[0].type, 2);
  EXPECT_EQ(rows[0].messages, static_cast<uint32_t>(annMail));
  EXPECT_EQ(rows[1].name, "Kent Example");
  EXPECT_EQ(rows[1].type, 2);
  EXPECT_EQ(rows[1].messages, static_cast<uint32_t>(kentMail + annMail));
  std::ifstream report(testDbPath());
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function instead of a string holding the whole report.
  std::string all((std::istreambuf_iterator<char>(report)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find(" Databases not recorded in the IDX002.TPS file"), std::string::npos);
}

}  // namespace
}  // namespace vm::test

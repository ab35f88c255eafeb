// The import wizard window, driven by its controls.
#include "lib/import/ui/wizard_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include "lib/files/help_texts.h"
#include "lib/files/keyword_codes.h"
#include "lib/files/mailbox_form.h"
#include "lib/files/ui/codes_pick_window.h"
#include "tests/gui_databases/gui_databases_fixture.h"

namespace vm::test {
namespace {

// Drives the wizard through its own controls. A test starts it with the registered command, finds
// the window again through the thread registry and clicks from page to page, while a scripted
// chooser answers in place of the file dialog. The base SetUp comes first because the sources
// directory lies under its dir.
class WizardWindow : public GuiDatabasesTest {
 protected:
  void SetUp() override {
    GuiDatabasesTest::SetUp();
    registerImportWizard();
    sources = dir.path() / "src";
    std::filesystem::create_directories(sources);
  }
  void TearDown() override {
    // The chooser from scriptSelection captures this fixture, so it is cleared before the fixture
    // goes. A later call would otherwise reach a destroyed object.
    setWizardFileChooser({});
    GuiDatabasesTest::TearDown();
  }
  // The wizard as the main window's command starts it.
  ImportWizardWindow* openWizard() {
    EXPECT_TRUE(starterRegistered(StartImportWizard));
    SemaFore(StartImportWizard);
    return wizard();
  }
  // Looks the wizard's thread up by registry name, then takes the entry with that thread and a
  // window. Without one it returns nullptr, which the tests poll for to learn that the wizard has
  // closed. The untyped pointer is taken as a qt::ChildWindow first, so that the downcast can
  // adjust for where that base sits.
  static ImportWizardWindow* wizard() {
    int t = TmGetId("", "", ImportWizardWindow::kRegistryName);
    for (const auto& e : registryEntries())
      if (e.thread == t && e.window)
        return static_cast<ImportWizardWindow*>(
            static_cast<qt::ChildWindow*>(const_cast<void*>(e.window)));
    return nullptr;
  }
  static int page(ImportWizardWindow* w) { return w->pages->currentIndex() + 1; }
  // Pages count from 1 and the button array from 0: on page 3 this clicks nextButtons[2]. A click
  // doesn't promise a move, since a page whose check fails stays, so tests compare page()
  // afterwards.
  static void next(ImportWizardWindow* w) { w->nextButtons[page(w) - 1]->click(); }
  static void chooseType(ImportWizardWindow* w, const char* name) {
    auto items = w->types->findItems(QString::fromLatin1(name), Qt::MatchExactly);
    // A failed ASSERT leaves only this helper. The calling test goes on with the type unchanged.
    ASSERT_EQ(items.size(), 1);
    w->types->setCurrentItem(items.front());
  }
  void makeMailbox() {
    MailboxEntry e;
    e.owner = "Ann Example";
    e.address = "ann@example.org";
    uint32_t nextDir = 1;
    ASSERT_TRUE(insertMailbox(e, nextDir));
  }
  // The real folder as the user's selection.
  void scriptSelection() {
    // copy_file throws when the target exists, so scriptSelection can run once per test.
    std::filesystem::copy_file(dataFile("import/movemailspool-crlf"), sources / "movemailspool");
    setWizardFileChooser([this](const std::string& title, int mode, std::string& directory,
                                std::string&, std::vector<std::string>& names) {
      chooserTitle = title;
      chooserMode = mode;
      directory = sources.string();
      names = {"movemailspool"};
      return true;
    });
  }

  std::filesystem::path sources;
  std::string chooserTitle;
  // No real mode was seen yet; a test expecting 2 fails if the chooser is never called.
  int chooserMode = -1;
};

TEST_F(WizardWindow, NetscapeMailIsMailOnlyWithTheMethodPage) {
  ImportWizardWindow* w = openWizard();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), " Import Wizard");
  EXPECT_TRUE(w->welcome->toPlainText().startsWith("Welcome to the Vellumar Import Wizard!"));
  next(w);
  EXPECT_EQ(page(w), 2);
  chooseType(w, "Netscape Mail");
  next(w);
  EXPECT_EQ(page(w), 3);
  EXPECT_TRUE(w->mailBox->isChecked());
  EXPECT_FALSE(w->forumBox->isChecked());
  EXPECT_FALSE(w->forumBox->isEnabled());
  EXPECT_FALSE(w->newsBox->isEnabled());
  EXPECT_EQ(w->instructionsGroup->title(), " Instructions for import from Netscape Mail files ");
  // Mail ticked and no mailbox: the check's box, and the page stays.
  next(w);
  EXPECT_EQ(page(w), 3);
  // This must stop the test, because back() on an empty list is undefined.
  ASSERT_FALSE(dir.boxes().shown.empty());
  EXPECT_EQ(dir.boxes().shown.back().title, "No MailBox available!");
  EXPECT_EQ(dir.boxes().shown.back().text, "You must set up a MailBox to import to!");
  w->cancel->click();
  // The window closes through the event loop and not within the click, so the loop is turned until
  // the registry no longer lists it.
  EXPECT_TRUE(turnUntil([] { return wizard() == nullptr; }, 1000));
}

// Opening and closing ten times shows that each round gives back the one count it took. The 1299
// check stands after the loop and so proves at least one such event, not ten.
TEST_F(WizardWindow, TheBusyCountIsHeldWhileOpen) {
  for (int i = 0; i < 10; ++i) {
    ImportWizardWindow* w = openWizard();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(busyCount(), 1);
    w->cancel->click();
    ASSERT_TRUE(turnUntil([] { return wizard() == nullptr; }, 1000));
    EXPECT_EQ(busyCount(), 0);
  }
  EXPECT_TRUE(mainGot(1299));
}

TEST_F(WizardWindow, OnlyOneWizardOpens) {
  ImportWizardWindow* w = openWizard();
  ASSERT_NE(w, nullptr);
  // Called directly and not through openWizard, since the registry entries are what counts here: a
  // second start must add none.
  SemaFore(StartImportWizard);
  int wizards = 0;
  for (const auto& e : registryEntries())
    if (e.name == ImportWizardWindow::kRegistryName) ++wizards;
  EXPECT_EQ(wizards, 1);
}

TEST_F(WizardWindow, ARunStoresTheMailClosesTheWizardAndTellsTheMainWindow) {
  makeMailbox();
  scriptSelection();
  ImportWizardWindow* w = openWizard();
  ASSERT_NE(w, nullptr);
  next(w);
  chooseType(w, "Netscape Mail");
  next(w);
  w->mailEntry->setText("ann");
  next(w);  // the typed start is looked up
  ASSERT_EQ(page(w), 4);
  EXPECT_EQ(w->model().mailboxName(), "Ann Example");
  // QButtonGroup::button takes an id, not a position, and returns null for an id the group doesn't
  // have.
  w->method->button(2)->click();
  next(w);
  ASSERT_EQ(page(w), 5);
  EXPECT_FALSE(w->filesNext->isEnabled());
  w->select->click();
  EXPECT_EQ(chooserTitle, " File Selection Dialog - Netscape Mail format file(s)");
  EXPECT_EQ(chooserMode, 2);
  EXPECT_EQ(w->filesEntry->text(), "movemailspool");
  EXPECT_TRUE(w->filesNext->isEnabled());
  next(w);
  ASSERT_EQ(page(w), 6);
  w->start->click();
  // The wizard closes itself at the end of the run. From here w may no longer be used, so the
  // remaining checks read only the main window's events, the busy count and the stored rows.
  ASSERT_TRUE(turnUntil([] { return wizard() == nullptr; }));
  EXPECT_TRUE(mainGot(1299));
  EXPECT_EQ(busyCount(), 0);
  auto rows = databaseRows(1, 2, DatabaseOrder::ByName);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_GT(rows[0].messages, 0u);
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

// The README's picture of the wizard: taken only when a directory is named
// for it (under a virtual screen: xvfb-run with QT_QPA_PLATFORM=xcb).
class WizardPicture : public WizardWindow {};

TEST_F(WizardPicture, TakenWhenAsked) {
  const char* out = std::getenv("VELLUMAR_SCREENSHOT_DIR");
  if (!out) GTEST_SKIP() << "VELLUMAR_SCREENSHOT_DIR not set";
  makeMailbox();
  ImportWizardWindow* w = openWizard();
  ASSERT_NE(w, nullptr);
  w->resize(560, 520);
  next(w);
  chooseType(w, "Netscape Mail");
  // Gives the page time to lay out and paint before the grab: 20 turns of at most about 20 ms
  // each, so some 400 ms at the longest.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  const auto path = std::filesystem::path(out) / "import-wizard.png";
  // QPixmap::save creates no directories and returns false if the named one is absent.
  ASSERT_TRUE(w->grab().save(QString::fromStdString(path.string())));
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

// Plays the worker by hand: the window is disabled as if a run were on, and 1313 is posted to its
// thread. The wizard returns to page 1 and is enabled again, but it is still open, so the busy
// count stays 1 until Cancel.
TEST_F(WizardWindow, AWorkerStoppedEarlyBringsTheWizardBackToItsStart) {
  ImportWizardWindow* w = openWizard();
  ASSERT_NE(w, nullptr);
  next(w);
  chooseType(w, "Netscape Mail");
  next(w);
  w->setEnabled(false);
  qt::post(w->thread(), 1313);
  qt::deliverPending();
  EXPECT_EQ(page(w), 1);
  EXPECT_TRUE(w->isEnabled());
  EXPECT_EQ(busyCount(), 1);
  w->cancel->click();
  ASSERT_TRUE(turnUntil([] { return wizard() == nullptr; }, 1000));
  EXPECT_EQ(busyCount(), 0);
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

// Adds the topic pick list to the wizard fixture. The picker is a global hook, so TearDown clears
// it before the base class takes the rest down.
class WizardTopic : public WizardWindow {
 protected:
  void SetUp() override {
    WizardWindow::SetUp();
    registerCodesPickWindow();
  }
  void TearDown() override {
    setCodesPicker({});
    WizardWindow::TearDown();
  }
  // Topics of the mailbox's database F1, added through the form's logic.
  void addTopics(std::initializer_list<const char*> topics) {
    Mem.Dirnamn = "F1";
    OP_CLOSE(OpenShared, {1});
    for (const char* t : topics) {
      // Clearing comes before TYPE is set, as it would wipe it. GlobalRequest is also set anew for
      // each form, so no round depends on what the previous one left.
      Codes().clear();
      Codes().rec().TYPE = TopicCode;
      GlobalRequest = 1;
      UpdateCodesForm form;
      form.text = t;
      ASSERT_EQ(form.accept(), UpdateCodesForm::Outcome::Completed) << t;
    }
    OP_CLOSE(CloseCounted, {1});
    Mem.Dirnamn.clear();
  }
  // The wizard on its options page with the mailbox chosen.
  ImportWizardWindow* toOptions() {
    ImportWizardWindow* w = openWizard();
    // The caller must have run makeMailbox and scriptSelection, or the clicks stop at an earlier
    // page. Nothing is checked on the way, so the caller asserts page 6 itself.
    if (!w) return nullptr;
    next(w);
    chooseType(w, "Netscape Mail");
    next(w);
    w->mailEntry->setText("ann");
    next(w);
    w->method->button(2)->click();
    next(w);
    w->select->click();
    next(w);
    return w;
  }
};

TEST_F(WizardTopic, TheTypedBeginningIsLookedUpAndTheAmbiguousOneOffersThePickList) {
  makeMailbox();
  addTopics({"Tech", "technics", "Travel"});
  scriptSelection();
  ImportWizardWindow* w = toOptions();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(page(w), 6);
  EXPECT_FALSE(w->topicEntry->isEnabled());
  w->attachTopic->click();
  ASSERT_TRUE(w->topicEntry->isEnabled());
  // Unique without regard to case: taken without a window.
  w->topicEntry->setText("TRA");
  press(w->topicEntry, Qt::Key_Return);
  EXPECT_EQ(w->topicEntry->text(), "Travel");
  EXPECT_TRUE(w->model().attachTopic());
  const int32_t travel = ImportRun.ImpMailTopic;
  EXPECT_NE(travel, 0);
  // Ambiguous: the pick list opens on the first match; the user moves to
  // the other and chooses it.
  QString title;
  QString shownFirst;
  int rows = 0;
  // The handler has to be in place before the key press below, because a modal dialog holds that
  // call until it closes. Its findings are kept in the outer variables and compared afterwards;
  // had no list opened, rows would still be 0 and the check would fail.
  whenModal<CodesPickDialog>([&](CodesPickDialog* d) {
    title = d->windowTitle();
    rows = d->list->topLevelItemCount();
    shownFirst = d->list->currentItem()->text(0);
    EXPECT_FALSE(d->insert->isVisible());
    // The type-ahead locator moves without regard to case.
    d->list->setCurrentItem(d->list->topLevelItem(2));
    press(d->list, Qt::Key_T);
    EXPECT_EQ(d->list->currentItem()->text(0), "Tech");
    d->locate("TRA");
    EXPECT_EQ(d->list->currentItem()->text(0), "Travel");
    d->locate("TECHN");
    EXPECT_EQ(d->list->currentItem()->text(0), "technics");
    press(d, Qt::Key_Return);
  });
  w->topicEntry->setText("tec");
  press(w->topicEntry, Qt::Key_Return);
  EXPECT_EQ(title, "  Topics [3]");
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(shownFirst, "Tech");
  EXPECT_EQ(w->topicEntry->text(), "technics");
  EXPECT_NE(ImportRun.ImpMailTopic, travel);
  EXPECT_NE(ImportRun.ImpMailTopic, 0);
  // The list closed without a choice: no topic.
  whenModal<CodesPickDialog>([](CodesPickDialog* d) { d->reject(); });
  w->topicEntry->setText("tec");
  press(w->topicEntry, Qt::Key_Return);
  EXPECT_EQ(ImportRun.ImpMailTopic, 0);
  EXPECT_FALSE(w->model().attachTopic());
  EXPECT_EQ(w->topicEntry->text(), "");
  // The look-up button opens the list with its Insert even for a unique
  // beginning; a topic added there is chosen.
  w->attachTopic->click();
  whenModal<CodesPickDialog>([](CodesPickDialog* d) {
    EXPECT_TRUE(d->insert->isVisible());
    EXPECT_EQ(d->list->currentItem()->text(0), "Travel");
    // Nested for the same reason: the click on Insert returns only after the second dialog has
    // closed, so its handler is set first.
    whenModal<UpdateCodesDialog>([](UpdateCodesDialog* u) {
      EXPECT_EQ(u->windowTitle(), " Add New Topic");
      u->entry->setText("Tennis");
      u->ok->click();
    });
    d->insert->click();
    EXPECT_EQ(d->windowTitle(), "  Topics [4]");
    EXPECT_EQ(d->list->currentItem()->text(0), "Tennis");
    press(d, Qt::Key_Return);
  });
  w->topicEntry->setText("tra");
  w->topicLookup->click();
  EXPECT_EQ(w->topicEntry->text(), "Tennis");
  EXPECT_NE(ImportRun.ImpMailTopic, 0);
  // Adding the topic has left no database active in the globals.
  EXPECT_EQ(Mem.ForumNumber, 0u);
  w->cancel->click();
  EXPECT_TRUE(turnUntil([] { return wizard() == nullptr; }, 1000));
}

}  // namespace
}  // namespace vm::test

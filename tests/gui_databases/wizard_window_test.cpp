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

#include "lib/files/help_texts.h"
#include "lib/files/mailbox_form.h"
#include "tests/gui_databases/gui_databases_fixture.h"

namespace vm::test {
namespace {

class WizardWindow : public GuiDatabasesTest {
 protected:
  void SetUp() override {
    GuiDatabasesTest::SetUp();
    registerImportWizard();
    sources = dir.path() / "src";
    std::filesystem::create_directories(sources);
  }
  void TearDown() override {
    setWizardFileChooser({});
    GuiDatabasesTest::TearDown();
  }
  // The wizard as the main window's command starts it.
  ImportWizardWindow* openWizard() {
    EXPECT_TRUE(starterRegistered(StartImportWizard));
    SemaFore(StartImportWizard);
    return wizard();
  }
  static ImportWizardWindow* wizard() {
    int t = TmGetId("", "", ImportWizardWindow::kRegistryName);
    for (const auto& e : registryEntries())
      if (e.thread == t && e.window)
        return static_cast<ImportWizardWindow*>(
            static_cast<qt::ChildWindow*>(const_cast<void*>(e.window)));
    return nullptr;
  }
  static int page(ImportWizardWindow* w) { return w->pages->currentIndex() + 1; }
  static void next(ImportWizardWindow* w) { w->nextButtons[page(w) - 1]->click(); }
  static void chooseType(ImportWizardWindow* w, const char* name) {
    auto items = w->types->findItems(QString::fromLatin1(name), Qt::MatchExactly);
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
  ASSERT_FALSE(dir.boxes().shown.empty());
  EXPECT_EQ(dir.boxes().shown.back().title, "No MailBox available!");
  EXPECT_EQ(dir.boxes().shown.back().text, "You must set up a MailBox to import to!");
  w->cancel->click();
  EXPECT_TRUE(turnUntil([] { return wizard() == nullptr; }, 1000));
}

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
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  const auto path = std::filesystem::path(out) / "import-wizard.png";
  ASSERT_TRUE(w->grab().save(QString::fromStdString(path.string())));
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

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

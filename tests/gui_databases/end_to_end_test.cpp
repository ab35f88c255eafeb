// From an empty install to imported mail, through the program's own
// windows as the main window's commands open them: a new mailbox in the
// mailbox list, the import wizard over a real mailbox file, and the
// database selection that shows the mailbox with its count and makes it
// the active database, and its mail browse on the imported mail.
#include <QButtonGroup>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include "app/browse/mail_browse_window.h"
#include "app/databases/database_windows.h"
#include "lib/files/keyword_codes.h"
#include "lib/files/ui/database_list_window.h"
#include "lib/files/ui/mailbox_form_window.h"
#include "lib/import/ui/import_window.h"
#include "lib/import/ui/wizard_window.h"
#include "tests/gui_databases/gui_databases_fixture.h"

namespace vm::test {
namespace {

class EndToEnd : public GuiDatabasesTest {
 protected:
  void SetUp() override {
    GuiDatabasesTest::SetUp();
    clearProcedures();
    clearStarters();
    registerDatabaseWindows();
    registerDatabaseListWindow();
    registerImportWizard();
    registerImportWindow();
    registerMailBrowse();
  }
  void TearDown() override {
    setWizardFileChooser({});
    setCodesPicker({});
    clearProcedures();
    clearStarters();
    GuiDatabasesTest::TearDown();
  }
  template <class W>
  static W* window() {
    int t = TmGetId("", "", W::kRegistryName);
    for (const auto& e : registryEntries())
      if (e.thread == t && e.window)
        return static_cast<W*>(static_cast<qt::ChildWindow*>(const_cast<void*>(e.window)));
    return nullptr;
  }
  template <class W>
  static void closeAndWait(W* w) {
    qt::post(w->thread(), qt::EventCloseWindow);
    ASSERT_TRUE(turnUntil([] { return window<W>() == nullptr; }, 1000));
  }
  // Mail headers stored in the database's directory.
  static int64_t storedMail(uint32_t dirNumber) {
    const std::string previous = Mem.Dirnamn;
    Mem.Dirnamn = "F" + std::to_string(dirNumber);
    OP_CLOSE(OpenShared, {13});
    const int64_t n = Mail().records();
    OP_CLOSE(CloseCounted, {13});
    Mem.Dirnamn = previous;
    return n;
  }
};

TEST_F(EndToEnd, NewMailboxWizardImportAndTheDatabaseList) {
  // "MailBox Setup": an empty list; Insert adds Ann's mailbox.
  ASSERT_EQ(StartCommand(9), CommandStart::Done);
  auto* boxes = window<MailboxListWindow>();
  ASSERT_NE(boxes, nullptr);
  EXPECT_EQ(boxes->windowTitle(), " MailBoxes [0]");
  whenModal<MailboxFormDialog>([](MailboxFormDialog* d) {
    d->owner->setText("Ann Example");
    d->address->setText("kent@example.com");
    d->ok->click();
  });
  boxes->insert->click();
  ASSERT_EQ(boxes->windowTitle(), " MailBoxes [1]");
  closeAndWait(boxes);

  // "Import Wizard": Netscape Mail, the mailbox looked up by its start,
  // one file chosen, Start.
  const auto sources = dir.path() / "src";
  std::filesystem::create_directories(sources);
  std::filesystem::copy_file(dataFile("import/movemailspool-crlf"), sources / "movemailspool");
  setWizardFileChooser([&](const std::string&, int, std::string& directory, std::string&,
                           std::vector<std::string>& names) {
    directory = sources.string();
    names = {"movemailspool"};
    return true;
  });
  ASSERT_EQ(StartCommand(1), CommandStart::Done);
  auto* wizard = window<ImportWizardWindow>();
  ASSERT_NE(wizard, nullptr);
  auto next = [wizard] { wizard->nextButtons[wizard->pages->currentIndex()]->click(); };
  next();
  wizard->types->setCurrentItem(wizard->types->findItems("Netscape Mail", Qt::MatchExactly)[0]);
  next();
  wizard->mailEntry->setText("Ann");
  next();
  wizard->method->button(2)->click();
  next();
  wizard->select->click();
  next();
  ASSERT_EQ(wizard->pages->currentIndex(), 5);
  wizard->start->click();
  ASSERT_TRUE(turnUntil([] { return window<ImportWizardWindow>() == nullptr; }));
  EXPECT_TRUE(mainGot(1299));

  // "Change Active Database": the mailbox with its count; Enter makes it
  // the active database and tells the main window, which opens its browse.
  ASSERT_EQ(StartCommand(2), CommandStart::Done);
  auto* selection = window<DatabaseSelectionWindow>();
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(selection->windowTitle(), " Database Selection [1]");
  QTreeWidgetItem* row = selection->list->topLevelItem(0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->text(0), "Ann Example");
  EXPECT_EQ(row->text(1), "Mail");
  const int64_t stored = storedMail(1);
  EXPECT_GT(stored, 0);
  EXPECT_EQ(row->text(3).toLongLong(), stored);
  selection->list->setCurrentItem(row);
  press(selection->list, Qt::Key_Return);
  ASSERT_TRUE(turnUntil([] { return window<DatabaseSelectionWindow>() == nullptr; }, 1000));
  EXPECT_EQ(Mem.Description, "Ann Example");
  EXPECT_EQ(Mem.ForumType, 2);
  EXPECT_TRUE(mainGot(1298));

  // The main window answers 1298 with the active database's browse: the
  // mail browse opens on the imported mail.
  ASSERT_EQ(StartCommand(7), CommandStart::Done);
  const int browseThread = TmGetId(NotToolsGroup, "", MailBrowseWindow::RegistryName);
  ASSERT_NE(browseThread, 0);
  MailBrowseWindow* browse = nullptr;
  for (const auto& e : registryEntries())
    if (e.thread == browseThread && e.window)
      browse = static_cast<MailBrowseWindow*>(
          static_cast<qt::ChildWindow*>(const_cast<void*>(e.window)));
  ASSERT_NE(browse, nullptr);
  qt::deliverPending();
  EXPECT_EQ(browse->windowTitle().toStdString(),
            " Mail database: Ann Example [" + std::to_string(stored) + "]");
  ASSERT_NE(browse->browse().selectedRow(), nullptr);
  EXPECT_FALSE(browse->textPane()->toPlainText().isEmpty());
  qt::post(browseThread, MailBrowseWindow::EventClose);
  ASSERT_TRUE(turnUntil([] { return TmGetId(NotToolsGroup, "", "BrowseMail") == 0; }, 1000));
  EXPECT_EQ(busyCount(), 0);
}

}  // namespace
}  // namespace vm::test

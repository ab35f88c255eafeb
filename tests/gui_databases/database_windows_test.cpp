// The mailbox list and form, the database selection with its rename, the
// selection list of the look-up, the forum form and the engine choice.
#include "app/databases/database_windows.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>

#include "lib/files/mailbox_form.h"
#include "lib/files/ui/database_list_window.h"
#include "lib/files/ui/mailbox_form_window.h"
#include "platform/core/clock.h"
#include "platform/core/text.h"
#include "tests/gui_databases/gui_databases_fixture.h"

namespace vm::test {
namespace {

// The windows run for real but without a user: a test starts one by its command code, works its
// widgets directly, and finds it again through the window registry. Databases are written straight
// into the Forums file, with their directories beside it.
class DatabaseWindows : public GuiDatabasesTest {
 protected:
  void SetUp() override {
    GuiDatabasesTest::SetUp();
    // Procedures are cleared first so that the registrations below start from an empty table, and
    // again in TearDown so that none reaches the next test.
    clearProcedures();
    registerDatabaseWindows();
    registerDatabaseListWindow();
  }
  void TearDown() override {
    clearProcedures();
    GuiDatabasesTest::TearDown();
  }
  // Finds the open window of type W through the registry. A null answer also means that the window
  // has closed, which is what the waits with turnUntil look for.
  template <class W>
  static W* window() {
    int t = TmGetId("", "", W::kRegistryName);
    // The registry keeps plain const pointers, so the cast goes back to ChildWindow first and from
    // there down to W; a direct cast from void to W would skip any offset between the two.
    for (const auto& e : registryEntries())
      if (e.thread == t && e.window)
        return static_cast<W*>(static_cast<qt::ChildWindow*>(const_cast<void*>(e.window)));
    return nullptr;
  }
  // EXPECT is used because ASSERT cannot leave a function that returns a value; callers check the
  // pointer themselves before using it.
  template <class W>
  W* start(int code) {
    EXPECT_EQ(StartCommand(code), CommandStart::Done);
    W* w = window<W>();
    EXPECT_NE(w, nullptr);
    return w;
  }
  // Type 1 makes a forum and type 2 a mail database. The directory is given by number, so 2 stands
  // for F2, and it is created along with the record.
  void addDatabase(uint32_t id, const std::string& name, uint32_t dir, uint8_t type,
                   uint32_t count = 0) {
    OP_CLOSE(OpenShared, {2});
    Forums().clear();
    Forums().rec().ID = id;
    setField(Forums().rec().DESCRIPTION, name);
    Forums().rec().DIRNUMBER = dir;
    Forums().rec().TYPE = type;
    Forums().rec().MSGCOUNT = count;
    ASSERT_EQ(Forums().add(), 0);
    OP_CLOSE(CloseCounted, {2});
    std::filesystem::create_directories(dir_(dir));
  }
  std::filesystem::path dir_(uint32_t n) const { return dir.path() / ("F" + std::to_string(n)); }
  static QTreeWidgetItem* row(QTreeWidget* list, const QString& name) {
    auto found = list->findItems(name, Qt::MatchExactly, 0);
    return found.isEmpty() ? nullptr : found.front();
  }
};

// The owner form's Cancel closes it as Esc does: nothing is written.
TEST_F(DatabaseWindows, CancelOnTheOwnerFormAddsNothing) {
  auto* w = start<MailboxListWindow>(9);
  ASSERT_NE(w, nullptr);
  // The action is set up before the click: click() returns only once the form has closed, so the
  // form must be worked from inside.
  whenModal<MailboxFormDialog>([](MailboxFormDialog* d) {
    ASSERT_NE(d->cancel, nullptr);
    EXPECT_EQ(d->cancel->text(), "Cancel");
    d->owner->setText("Ann Example");
    d->address->setText("ann@example.org");
    d->cancel->click();
  });
  w->insert->click();
  // 2 reports a form left without saving, 1 a form that was saved.
  EXPECT_EQ(GlobalResponse, 2);
  EXPECT_EQ(w->windowTitle(), " MailBoxes [0]");
  EXPECT_FALSE(std::filesystem::exists(dir_(1)));
  EXPECT_TRUE(mailboxRows().empty());
}

TEST_F(DatabaseWindows, AnEmptyInstallInsertsMailboxesOneAfterAnother) {
  auto* w = start<MailboxListWindow>(9);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), " MailBoxes [0]");
  // OK with a blank address beeps and stays; then the complete entry.
  whenModal<MailboxFormDialog>([](MailboxFormDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Add New MailBox");
    EXPECT_EQ(d->owner->maxLength(), 40);
    d->owner->setText("Ann Example");
    d->ok->click();
    EXPECT_TRUE(d->isVisible());
    d->address->setText("ann@example.org");
    // The address goes into the fourth field, leaving three empty before it; the update below
    // finds it in the first.
    d->alternatives[3]->setText("ann@work.example.org");
    d->ok->click();
  });
  w->insert->click();
  EXPECT_EQ(GlobalResponse, 1);
  EXPECT_EQ(w->windowTitle(), " MailBoxes [1]");
  EXPECT_TRUE(std::filesystem::exists(dir_(1)));
  EXPECT_EQ(w->list->topLevelItem(0)->text(2), "Yes");
  whenModal<MailboxFormDialog>([](MailboxFormDialog* d) {
    d->owner->setText("Bob Example");
    d->address->setText("bob@example.org");
    d->ok->click();
  });
  w->insert->click();
  EXPECT_TRUE(std::filesystem::exists(dir_(2)));
  EXPECT_EQ(w->windowTitle(), " MailBoxes [2]");
  // Update: only the alternative addresses can be changed; a gap closes.
  w->list->setCurrentItem(row(w->list, "Ann Example"));
  whenModal<MailboxFormDialog>([](MailboxFormDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Update alternative addresses");
    EXPECT_FALSE(d->owner->isEnabled());
    EXPECT_FALSE(d->address->isEnabled());
    EXPECT_EQ(d->alternatives[0]->text(), "ann@work.example.org");  // compacted at OK
    // Again a gap: the first field is filled and the seventh added, and the record must hold them
    // at 0 and 1.
    d->alternatives[6]->setText("ann@home.example.org");
    d->ok->click();
  });
  w->update->click();
  auto rows = mailboxRows();
  ASSERT_EQ(rows.size(), 2u);
  OP_CLOSE(OpenShared, {2});
  ASSERT_EQ(Forums().getByPosition(rows[0].position), 0);
  EXPECT_EQ(fieldText(Forums().rec().ALTADDRESS[0]), "ann@work.example.org");
  EXPECT_EQ(fieldText(Forums().rec().ALTADDRESS[1]), "ann@home.example.org");
  OP_CLOSE(CloseCounted, {2});
  // The close is only posted, so the event loop has to turn until the window has left the
  // registry; w must not be used after that.
  qt::post(w->thread(), qt::EventCloseWindow);
  ASSERT_TRUE(turnUntil([] { return window<MailboxListWindow>() == nullptr; }, 100));
  EXPECT_TRUE(mainGot(1331));
}

TEST_F(DatabaseWindows, FormsHoldTheBusyCountWhileOpen) {
  for (int i = 0; i < 10; ++i) {
    whenModal<MailboxFormDialog>([](MailboxFormDialog* d) {
      EXPECT_EQ(busyCount(), 1);
      d->reject();
    });
    GlobalRequest = 1;
    Forums().clear();
    uint32_t next = 1;
    // The form is opened here directly, without the list window.
    UpDateBox(next);
    EXPECT_EQ(GlobalResponse, 2);
    EXPECT_EQ(busyCount(), 0);
    whenModal<AddForumDialog>([](AddForumDialog* d) {
      EXPECT_EQ(d->windowTitle(), " Add New Forum");
      EXPECT_EQ(busyCount(), 1);
      d->reject();
    });
    ADDFORUM();
    EXPECT_EQ(GlobalResponse, 2);
    EXPECT_EQ(busyCount(), 0);
  }
}

TEST_F(DatabaseWindows, SelectionShowsTheListAndSetsTheStatus) {
  addDatabase(5, "Gardening", 2, 1, 12);
  addDatabase(6, "Ann Example", 1, 2, 3);
  auto* w = start<DatabaseSelectionWindow>(2);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), " Database Selection [2]");
  QStringList headers;
  for (int i = 0; i < w->list->columnCount(); ++i) headers << w->list->headerItem()->text(i);
  EXPECT_EQ(headers, QStringList({"Database", "Type", "Directory", "Msg", "Counted", "Import"}));
  QTreeWidgetItem* garden = row(w->list, "Gardening");
  ASSERT_NE(garden, nullptr);
  EXPECT_EQ(garden->text(1), "Forum");
  EXPECT_EQ(garden->text(2), "F2");
  EXPECT_EQ(garden->text(3), "12");
  w->list->setCurrentItem(garden);
  // Ctrl with D, K or N sets status 2, 1 or 0, so the last key takes the mark off again.
  struct Key {
    Qt::Key key;
    uint8_t status;
  } keys[] = {{Qt::Key_D, 2}, {Qt::Key_K, 1}, {Qt::Key_N, 0}};
  for (const auto& k : keys) {
    press(w->list, k.key, Qt::ControlModifier);
    // Sorted by name, Ann Example comes first, so index 1 is Gardening although it was added
    // first. The rows are read anew after each key.
    auto rows = databaseRows(0, 0, DatabaseOrder::ByName);
    EXPECT_EQ(rows[1].status, k.status);
  }
  w->setImport(false);
  EXPECT_EQ(row(w->list, "Gardening")->text(5), "No");
  // Enter: the database becomes current and the main window learns it.
  w->list->setCurrentItem(row(w->list, "Ann Example"));
  press(w->list, Qt::Key_Return);
  ASSERT_TRUE(turnUntil([] { return window<DatabaseSelectionWindow>() == nullptr; }, 100));
  EXPECT_EQ(Mem.ForumNumber, 6u);
  EXPECT_EQ(Mem.Description, "Ann Example");
  EXPECT_EQ(GlobalResponse, 1);
  EXPECT_TRUE(mainGot(1298));
}

TEST_F(DatabaseWindows, RenameRefusesATakenNameAndSurvivesTheNextFill) {
  addDatabase(5, "Unknown:F4", 4, 1);
  addDatabase(6, "Cooking", 5, 1);
  whenModal<RenameDatabaseDialog>([this](RenameDatabaseDialog* d) {
    EXPECT_EQ(d->windowTitle(), " Change Database Name");
    d->name->setText("Cooking");
    // The refused name leaves the dialog open after a message, so the second name goes into the
    // same dialog.
    d->ok->click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(dir.boxes().sawText("A record with identical key already exists!"));
    d->name->setText("Gardening");
    d->ok->click();
  });
  EXPECT_TRUE(NEWDBNAME(5));
  // Opening the selection fills its list afresh; the old name must not come back from there.
  auto* w = start<DatabaseSelectionWindow>(2);
  ASSERT_NE(w, nullptr);
  EXPECT_NE(row(w->list, "Gardening"), nullptr);
  // The name is also kept in the directory's own file. Dirnamn points file 22 at F4, then set()
  // and next() read its first record.
  Mem.Dirnamn = "F4";
  OP_CLOSE(OpenShared, {22});
  DbIdent().set();
  ASSERT_EQ(DbIdent().next(), 0);
  EXPECT_EQ(fieldText(DbIdent().rec().DESCRIPTION), "Gardening");
  OP_CLOSE(CloseCounted, {22});
}

// The mailbox picker of the import wizard and the procedure form has no
// button of its own for the choice: Enter on the highlighted mail database
// chooses it, as a double click does.
TEST_F(DatabaseWindows, EnterInTheMailPickerChoosesTheHighlightedDatabase) {
  addDatabase(5, "Forum", 1, 1);
  addDatabase(6, "Home mail", 2, 2);
  addDatabase(7, "Work mail", 3, 2);
  whenModal<DatabaseListDialog>([](DatabaseListDialog* d) {
    EXPECT_EQ(d->windowTitle(), " Mail Database Selection ");
    EXPECT_EQ(d->list->topLevelItemCount(), 2);
    d->list->setCurrentItem(d->list->findItems("Work mail", Qt::MatchExactly).front());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(d->list, &enter);
  });
  uint32_t id = 0;
  std::string name;
  // The type passed in limits the list: 2 to mail and 1 to forums, while 0 shows both.
  uint8_t type = 2;
  EXPECT_EQ(ForumLup(id, name, 40, 1, 1, type), 1);
  EXPECT_EQ(name, "Work mail");
  EXPECT_EQ(id, 7u);
}

TEST_F(DatabaseWindows, LookUpListOpensOnTheNearestAndAddsForums) {
  addDatabase(5, "Abc", 1, 1);
  addDatabase(6, "abd", 2, 1);
  addDatabase(7, "Mail", 3, 2);
  whenModal<DatabaseListDialog>([](DatabaseListDialog* d) {
    EXPECT_EQ(d->windowTitle(), " Forum Database Selection ");
    EXPECT_EQ(d->list->topLevelItemCount(), 2);
    // Both "Abc" and "abd" fit "ab" when case is ignored; the list opens at the first.
    EXPECT_EQ(d->list->currentItem()->text(0), "Abc");
    EXPECT_TRUE(d->insert->isVisibleTo(d));
    // The inner form needs its own action, ready before the click below, because that click blocks
    // in turn until the form closes.
    whenModal<AddForumDialog>([](AddForumDialog* f) {
      f->name->setText("Birds");
      f->ok->click();
    });
    d->insert->click();
    EXPECT_EQ(d->list->topLevelItemCount(), 3);
    d->list->setCurrentItem(d->list->findItems("Birds", Qt::MatchExactly).front());
    d->choose();
  });
  uint32_t id = 0;
  std::string name = "ab";
  uint8_t type = 1;
  EXPECT_EQ(ForumLup(id, name, 100, 1, 0, type), 1);
  EXPECT_EQ(name, "Birds");
  EXPECT_NE(id, 0u);
  // Directories 1 to 3 are taken, so the new forum gets 4.
  EXPECT_TRUE(std::filesystem::exists(dir_(4)));
  // The whole list, without a choice.
  whenModal<DatabaseListDialog>([](DatabaseListDialog* d) {
    EXPECT_EQ(d->windowTitle(), " Database Selection [4]");
    EXPECT_FALSE(d->insert->isVisibleTo(d));
    d->reject();
  });
  // id still holds the number of Birds here, so the 0 checked below shows that a list left without
  // a choice clears id and name instead of keeping the old values.
  name = "Zz";
  type = 0;
  EXPECT_EQ(ForumLup(id, name, 30, 0, 1, type), 0);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(name, "");
  EXPECT_EQ(type, 0);
}

TEST_F(DatabaseWindows, EngineChoiceStoresOnlyAChange) {
  addDatabase(5, "Gardening", 2, 1);
  Mem.ForumNumber = 5;
  Mem.IndexType = 0;
  auto* w = start<IndexEngineWindow>(33);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), " Select Search and Indexing Engine ");
  w->ok->click();  // no change: nothing posted
  ASSERT_TRUE(turnUntil([] { return window<IndexEngineWindow>() == nullptr; }, 100));
  EXPECT_FALSE(mainGot(1383));
  w = start<IndexEngineWindow>(33);
  w->professional->click();
  // The click changes Mem at once; OK is what writes the forum's record and posts to the main
  // window.
  EXPECT_EQ(Mem.IndexType, 1);
  w->ok->click();
  ASSERT_TRUE(turnUntil([] { return window<IndexEngineWindow>() == nullptr; }, 100));
  EXPECT_TRUE(mainGot(1383));
  OP_CLOSE(OpenShared, {2});
  Forums().clear();
  Forums().rec().ID = 5;
  ASSERT_EQ(Forums().get(FOR::ForumKey), 0);
  EXPECT_EQ(Forums().rec().INDEXTYPE, 1);
  OP_CLOSE(CloseCounted, {2});
  // Closed without OK: the click is taken back.
  w = start<IndexEngineWindow>(33);
  w->standard->click();
  qt::post(w->thread(), qt::EventCloseWindow);
  ASSERT_TRUE(turnUntil([] { return window<IndexEngineWindow>() == nullptr; }, 100));
  // A window that has left the registry need not be destroyed yet; its pending deletion is carried
  // out before the value is read.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Mem.IndexType, 1);
}

TEST_F(DatabaseWindows, AFailedEngineStorePostsNothing) {
  Mem.ForumNumber = 99;  // gone from the list
  Mem.IndexType = 0;
  auto* w = start<IndexEngineWindow>(33);
  ASSERT_NE(w, nullptr);
  w->professional->click();
  w->ok->click();
  ASSERT_TRUE(turnUntil([] { return window<IndexEngineWindow>() == nullptr; }, 100));
  // With no record 99 to write to, OK still closes the window but posts nothing, and the engine in
  // memory returns to 0.
  EXPECT_FALSE(mainGot(1383));
  EXPECT_EQ(Mem.IndexType, 0);
}

}  // namespace
}  // namespace vm::test

#include "platform/qt/dialog_units.h"

namespace vm::test {
namespace {

TEST_F(DatabaseWindows, WindowsOpenWhereTheyWereClosed) {
  auto* w = start<DatabaseSelectionWindow>(2);
  ASSERT_NE(w, nullptr);
  // These are pixels, while the position is kept in dialog units, so rounding may shift it a
  // little. The comparison below therefore converts the kept values and does not expect 48, 64,
  // 480 and 320 back.
  w->setGeometry(48, 64, 480, 320);
  qt::post(w->thread(), qt::EventCloseWindow);
  ASSERT_TRUE(turnUntil([] { return window<DatabaseSelectionWindow>() == nullptr; }, 100));
  WindowRect kept;
  ASSERT_TRUE(WindowPos(3, 7, kept));
  EXPECT_GT(kept.width, 0);
  EXPECT_GT(kept.height, 0);
  w = start<DatabaseSelectionWindow>(2);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->geometry(),
            qt::dluToPixels(QRect(kept.x, kept.y, kept.width, kept.height), w->font()));
  // The list's columns as well.
  const qt::BaseUnits u = qt::baseUnits(w->list->font());
  w->list->setColumnWidth(0, qt::dluToPixelsX(120, u));
  qt::post(w->thread(), qt::EventCloseWindow);
  ASSERT_TRUE(turnUntil([] { return window<DatabaseSelectionWindow>() == nullptr; }, 100));
  w = start<DatabaseSelectionWindow>(2);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->list->columnWidth(0), qt::dluToPixelsX(120, u));
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

TEST_F(DatabaseWindows, MarkedDatabasesShowTheirColours) {
  std::string unused;
  // Colours hold red in the lowest byte and blue in the highest of the three: 0x0000ff becomes
  // QColor(255, 0, 0).
  int32_t red = 0x0000ff, green = 0x00ff00;
  EXPECT_TRUE(Konfig(7, 25, red, unused));
  EXPECT_TRUE(Konfig(7, 24, green, unused));
  addDatabase(5, "Gone soon", 1, 1);
  addDatabase(6, "Kept", 2, 1);
  addDatabase(7, "Plain", 3, 1);
  // Status 2 takes the colour of setting 25 and status 1 that of 24; the marks are set before the
  // window opens and fills its list.
  ASSERT_TRUE(setDatabaseStatus(5, 2));
  ASSERT_TRUE(setDatabaseStatus(6, 1));
  auto* w = start<DatabaseSelectionWindow>(2);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(row(w->list, "Gone soon")->foreground(3).color(), QColor(255, 0, 0));
  EXPECT_EQ(row(w->list, "Kept")->foreground(0).color(), QColor(0, 255, 0));
  EXPECT_EQ(row(w->list, "Plain")->foreground(0).style(), Qt::NoBrush);
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

// Keys typed on a list; each call starts a new locator text (the clock
// moves on past the locator's delay first).
class ListLocators : public DatabaseWindows {
 protected:
  void SetUp() override {
    DatabaseWindows::SetUp();
    setClockSource({[] { return 82533; }, [this] { return clock; }});
  }
  void TearDown() override {
    // The clock function holds this fixture's address, so it is taken out before the fixture goes.
    setClockSource({});
    DatabaseWindows::TearDown();
  }
  void type(QWidget* list, const char* keys) {
    clock += 1000;
    // Qt's codes for letters are those of the capitals, so keys has to be written in capitals;
    // digits match as they are. The clock stands still inside the loop, so the keys join into one
    // text.
    for (const char* k = keys; *k; ++k) press(list, static_cast<Qt::Key>(*k));
  }
  static QString current(QTreeWidget* list, int column = 0) {
    return list->currentItem() ? list->currentItem()->text(column) : QString();
  }
  int32_t clock = 3240001;
};

TEST_F(ListLocators, TheSelectionLocatesByNameAndByDirectory) {
  addDatabase(5, "Apple", 3, 1);
  addDatabase(6, "Gardening", 2, 1);
  addDatabase(7, "garlic", 12, 1);
  addDatabase(8, "Zoo", 7, 2);
  auto* w = start<DatabaseSelectionWindow>(2);
  ASSERT_NE(w, nullptr);
  struct Case {
    const char* keys;
    const char* shown;
  } byName[] = {
      {"GAR", "Gardening"}, {"GARL", "garlic"}, {"M", "Zoo"}, {"A", "Apple"}, {"ZZZ", "Zoo"}};
  // Case is ignored: "GAR" stops at Gardening and "GARL" goes on to garlic. "M" has no match and
  // lands on the next name, Zoo; "ZZZ" lies past the end and gives the last row.
  for (const auto& c : byName) {
    type(w->list, c.keys);
    EXPECT_EQ(current(w->list), c.shown) << c.keys;
  }
  w->byDirectory->click();
  // Directories run by number, 2, 3, 7, 12, and not as text, which would put F12 first. So "4"
  // lands on F7, the next above, and "F99" on the last, F12.
  Case byDirectory[] = {{"F7", "F7"}, {"7", "F7"}, {"12", "F12"}, {"4", "F7"}, {"F99", "F12"}};
  for (const auto& c : byDirectory) {
    type(w->list, c.keys);
    EXPECT_EQ(current(w->list, 2), c.shown) << c.keys;
  }
  // Control keys stay the status keys.
  press(w->list, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(databaseRows(0, 0, DatabaseOrder::ByDirectory).back().status, 1);
}

TEST_F(ListLocators, TheMailboxListAndTheLookUpListLocate) {
  addDatabase(5, "Ann Example", 1, 2);
  addDatabase(6, "bob Example", 2, 2);
  addDatabase(7, "Cooking", 3, 1);
  addDatabase(8, "Carl Example", 4, 2);
  auto* w = start<MailboxListWindow>(9);
  ASSERT_NE(w, nullptr);
  // Cooking is a forum and not in this list, so "C" finds Carl Example; in the look-up's list of
  // both types "CO" finds Cooking.
  type(w->list, "C");
  EXPECT_EQ(current(w->list), "Carl Example");
  type(w->list, "BO");
  EXPECT_EQ(current(w->list), "bob Example");
  type(w->list, "A");
  EXPECT_EQ(current(w->list), "Ann Example");
  // The look-up's list, by directory: "F3" and "3" reach directory 3.
  whenModal<DatabaseListDialog>([this](DatabaseListDialog* d) {
    d->tabs->setCurrentIndex(1);
    type(d->list, "F3");
    EXPECT_EQ(current(d->list, 1), "F3");
    type(d->list, "4");
    EXPECT_EQ(current(d->list, 1), "F4");
    d->tabs->setCurrentIndex(0);
    type(d->list, "CO");
    EXPECT_EQ(current(d->list), "Cooking");
    d->reject();
  });
  uint32_t id = 0;
  std::string name;
  uint8_t kind = 0;
  ForumLup(id, name, 30, 0, 1, kind);
}

TEST_F(ListLocators, TheCurrentSortChoiceAndTabTakeTheirColour) {
  std::string unused;
  int32_t blue = 0xff0000;
  ASSERT_TRUE(Konfig(7, 22, blue, unused));
  addDatabase(5, "Apple", 3, 1);
  auto* w = start<DatabaseSelectionWindow>(2);
  ASSERT_NE(w, nullptr);
  // Taken while this button is not the current choice, so it can serve below as the plain colour
  // expected on the other one.
  const QColor own = w->byDirectory->palette().color(QPalette::WindowText);
  EXPECT_EQ(w->byName->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  w->byDirectory->click();
  EXPECT_EQ(w->byDirectory->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_EQ(w->byName->palette().color(QPalette::WindowText), own);
  whenModal<DatabaseListDialog>([](DatabaseListDialog* d) {
    // The same for the tabs: the colour of the tab not in use is noted before the switch and
    // expected on the other tab after it.
    const QColor ownTab = d->tabs->tabTextColor(1);
    EXPECT_EQ(d->tabs->tabTextColor(0), QColor(0, 0, 255));
    d->tabs->setCurrentIndex(1);
    EXPECT_EQ(d->tabs->tabTextColor(1), QColor(0, 0, 255));
    EXPECT_EQ(d->tabs->tabTextColor(0), ownTab);
    d->reject();
  });
  uint32_t id = 0;
  std::string name;
  uint8_t kind = 0;
  ForumLup(id, name, 30, 0, 1, kind);
}

}  // namespace
}  // namespace vm::test

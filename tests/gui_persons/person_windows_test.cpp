// The persons' windows offscreen: started by the dispatcher's procedures,
// the person list pages through the list engine, locates typed text in
// either order, keeps its place and columns and takes the display
// settings; its Merge button opens the manual merge; the duplicate merge
// runs from Start to its close.
#include "app/persons/person_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>

#include "app/upkeep/upkeep_window.h"
#include "lib/files/busy.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "platform/core/procedures.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"
#include "tests/persons/persons_fixture.h"
#include "tests/qt/qt_app.h"

namespace vm::test {
namespace {

void pump() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QWidget* windowTitled(const QString& title) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowTitle() == title && w->isVisible()) return w;
  return nullptr;
}

QString cell(QTableView* table, int row, int column) {
  return table->model()->data(table->model()->index(row, column)).toString();
}

// A key typed into the list.
void type(QWidget* list, const QString& text) {
  for (QChar c : text) {
    const int key =
        c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A + (c.toUpper().unicode() - 'A');
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(list, &press);
  }
}

class PersonWindows : public PersonsFixture {
 protected:
  void SetUp() override {
    qtApp();
    resetBusyCount();
    persons::registerPersonWindows();
  }
  void TearDown() override {
    for (const char* n : {"BrowsePerson", "MergePersons", "Duplicates", "ShowAlias"})
      if (int t = TmGetId("", "", n)) qt::post(t, ev::CloseWindow);
    pump();
    PersonsFixture::TearDown();
  }
};

TEST_F(PersonWindows, PersonListOpensItsMergeWindow) {
  openDatabase(1);
  addPerson(2, "Andersen", "Anna", "1,1");
  addPerson(3, "Berg", "Bo", "2,2");
  ASSERT_TRUE(startProcedure("BROWSEPERSON"));
  pump();
  const int list = TmGetId("", "", "BrowsePerson");
  ASSERT_NE(list, 0);
  QWidget* w = windowTitled(QStringLiteral(" Harbour Mail Forum Members [2]"));
  ASSERT_NE(w, nullptr);
  auto* table = w->findChild<QTableView*>();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->model()->rowCount(), 2);
  EXPECT_EQ(cell(table, 0, 0), QStringLiteral("Andersen,Anna"));
  EXPECT_EQ(cell(table, 0, 2), QStringLiteral("     0"));
  qt::post(list, qt::EventAccepted, 6);
  pump();
  EXPECT_NE(TmGetId("", "", "MergePersons"), 0);
  EXPECT_NE(windowTitled(QStringLiteral(" Merge duplicate persons")), nullptr);
}

TEST_F(PersonWindows, DuplicateMergeRunsFromStartToClose) {
  openDatabase(1);
  addPerson(2, "Andersen", "Anna", "123.456");
  addPerson(3, "Andersen", "Anna", "123,456");
  addMessage(10, 100, 2, 3);
  addMessage(11, 200, 3, 2);
  ASSERT_TRUE(startProcedure("DUPLICATES"));
  pump();
  const int t = TmGetId("", "", "Duplicates");
  ASSERT_NE(t, 0);
  qt::post(t, qt::EventAccepted, upkeep::UpkeepWindow::StartControl);
  for (int i = 0; i < 200 && TmGetId("", "", "Duplicates") != 0; ++i) {
    qt::post(t, ev::Timer);
    pump();
  }
  EXPECT_EQ(TmGetId("", "", "Duplicates"), 0);
  EXPECT_EQ(Person().records(), 1);
  checkReferences(true);
}

// The person list's window, opened by the dispatcher's procedure.
QWidget* openPersonList() {
  if (!startProcedure("BROWSEPERSON")) return nullptr;
  pump();
  for (QWidget* w : QApplication::allWidgets())
    if (w->windowTitle().contains(QStringLiteral("Forum Members [")) &&
        !w->inherits("QMdiSubWindow"))
      return w;
  return nullptr;
}

void closePersonList() {
  if (int t = TmGetId("", "", "BrowsePerson")) qt::post(t, ev::CloseWindow);
  pump();
}

TEST_F(PersonWindows, PersonListPagesAndLocatesTypedTextInEitherOrder) {
  openDatabase(1);
  for (uint32_t i = 0; i < 40; ++i) {
    char last[8];
    std::snprintf(last, sizeof last, "N%02u", i);
    addPerson(10 + i, last, "F", std::to_string(139 - i) + ",1");
  }
  QWidget* w = openPersonList();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), QStringLiteral(" Harbour Mail Forum Members [40]"));
  auto* table = w->findChild<QTableView*>();
  ASSERT_NE(table, nullptr);
  // A page, not every row: the engine reads what the list shows.
  const int page = table->model()->rowCount();
  EXPECT_GT(page, 0);
  EXPECT_LT(page, 40);
  EXPECT_EQ(cell(table, 0, 0), QStringLiteral("N00,F"));
  struct Case {
    int tab;
    QString typed, firstName, firstAddress;
  };
  const Case cases[] = {
      {0, "N2", "N20,F", "119,1"},
      {1, "12", "N19,F", "120,1"},
      {1, "135", "N04,F", "135,1"},
  };
  auto* tabs = w->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  for (const Case& c : cases) {
    tabs->setCurrentIndex(c.tab);
    pump();
    resetLocator();
    type(table, c.typed);
    pump();
    ASSERT_GT(table->model()->rowCount(), 0) << c.typed.toStdString();
    EXPECT_EQ(cell(table, 0, 0), c.firstName) << c.typed.toStdString();
    EXPECT_EQ(cell(table, 0, 1), c.firstAddress) << c.typed.toStdString();
  }
  // Back to the name order at the highlighted person.
  tabs->setCurrentIndex(0);
  pump();
  resetLocator();
  type(table, "N");
  pump();
  EXPECT_EQ(cell(table, 0, 0), QStringLiteral("N00,F"));
  // Paging down reads the following rows.
  table->setFocus();
  QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
  QApplication::sendEvent(table, &pageDown);
  pump();
  EXPECT_NE(cell(table, 0, 0), QStringLiteral("N00,F"));
}

TEST_F(PersonWindows, PersonListKeepsItsPlaceAndColumnsAndTakesTheDisplaySettings) {
  openDatabase(1);
  addPerson(2, "Andersen", "Anna", "1,1");
  int32_t blue = 0xFF0000;  // red in the low byte
  std::string font = "DejaVu Sans";
  int32_t size = 13;
  std::string none;
  ASSERT_TRUE(Konfig(7, 22, blue, none));
  ASSERT_TRUE(Konfig(7, 33, size, font));
  QWidget* w = openPersonList();
  ASSERT_NE(w, nullptr);
  auto* table = w->findChild<QTableView*>();
  auto* tabs = w->findChild<QTabBar*>();
  ASSERT_NE(table, nullptr);
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(table->font().pointSize(), 13);
  EXPECT_EQ(tabs->tabTextColor(0), QColor(0, 0, 255));
  const QColor own = tabs->tabTextColor(1);
  tabs->setCurrentIndex(1);
  pump();
  EXPECT_EQ(tabs->tabTextColor(1), QColor(0, 0, 255));
  EXPECT_NE(tabs->tabTextColor(0), QColor(0, 0, 255));
  EXPECT_EQ(tabs->tabTextColor(0), own);
  // Place and column widths kept at the close, taken at the next opening.
  QWidget* frame =
      w->parentWidget() && w->parentWidget()->inherits("QMdiSubWindow") ? w->parentWidget() : w;
  frame->setGeometry(40, 56, 520, 300);
  const qt::BaseUnits u = qt::baseUnits(table->font());
  table->horizontalHeader()->resizeSection(1, qt::dluToPixelsX(90, u));
  closePersonList();
  ASSERT_EQ(TmGetId("", "", "BrowsePerson"), 0);
  WindowRect kept;
  ASSERT_TRUE(WindowPos(3, 8, kept));
  EXPECT_GT(kept.width, 0);
  w = openPersonList();
  ASSERT_NE(w, nullptr);
  table = w->findChild<QTableView*>();
  frame = w->parentWidget() && w->parentWidget()->inherits("QMdiSubWindow") ? w->parentWidget() : w;
  EXPECT_EQ(frame->geometry(),
            qt::dluToPixels(QRect(kept.x, kept.y, kept.width, kept.height), w->font()));
  EXPECT_EQ(table->horizontalHeader()->sectionSize(1), qt::dluToPixelsX(90, u));
}

TEST_F(PersonWindows, PersonListUpdateIsDisabledWithoutPersons) {
  openDatabase(1);
  QWidget* w = openPersonList();
  ASSERT_NE(w, nullptr);
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("&Update")) {
      EXPECT_FALSE(b->isEnabled());
    }
}

}  // namespace
}  // namespace vm::test

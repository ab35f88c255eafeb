// The persons' windows offscreen: started by the dispatcher's procedures,
// the person list pages through the list engine, locates typed text in
// either order, keeps its place and columns and takes the display
// settings; its Merge button opens the manual merge, its Show Alias the
// alias window and its Update the person form, each with its place, fonts,
// colours and groups; the duplicate merge runs from Start to its close.
#include "app/persons/person_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

#include "app/upkeep/upkeep_window.h"
#include "lib/files/busy.h"
#include "lib/files/keyword_codes.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "lib/files/ui/codes_pick_window.h"
#include "platform/core/procedures.h"
#include "platform/qt/child_window.h"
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
    if (w->windowTitle().contains(QStringLiteral(" [")) && !w->inherits("QMdiSubWindow")) return w;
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
  // A page of five rows: a person located among the last five is the
  // page's first row.
  const int rowHeight = table->verticalHeader()->defaultSectionSize();
  w->resize(w->width(), w->height() - table->viewport()->height() + 5 * rowHeight + rowHeight / 2);
  pump();
  ASSERT_EQ(table->model()->rowCount(), 5);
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

// ---- the windows the person list opens -------------------------------------------

// The window (not its frame) shown under the title.
QWidget* childTitled(const QString& title) {
  for (QWidget* w : QApplication::allWidgets())
    if (w->windowTitle() == title && !w->inherits("QMdiSubWindow") && w->isVisible()) return w;
  return nullptr;
}

// The window as placed: its MDI frame when it has one.
QWidget* placed(QWidget* w) {
  return w->parentWidget() && w->parentWidget()->inherits("QMdiSubWindow") ? w->parentWidget() : w;
}

QStringList groupTitles(QWidget* w) {
  QStringList titles;
  for (QGroupBox* g : w->findChildren<QGroupBox*>()) titles << g->title();
  return titles;
}

template <class W>
W* childWithText(QWidget* w, const QString& text) {
  for (W* c : w->findChildren<W*>())
    if (c->text() == text) return c;
  return nullptr;
}

QLineEdit* entryWithTip(QWidget* w, const char* tip) {
  for (QLineEdit* e : w->findChildren<QLineEdit*>())
    if (e->toolTip() == QString::fromLatin1(tip)) return e;
  return nullptr;
}

// Runs `act` on the dialog of type D (and object name, when given) as soon
// as it is shown, from within its modal loop.
template <class D>
void whenShown(std::function<void(D*)> act, const QString& name = {}) {
  auto* timer = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, act, tries, name] {
    D* d = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* found = dynamic_cast<D*>(w);
          found && found->isVisible() && (name.isEmpty() || found->objectName() == name))
        d = found;
    if (!d && ++*tries < 1000) return;
    timer->stop();
    timer->deleteLater();
    ASSERT_NE(d, nullptr);
    act(d);
  });
  timer->start(1);
}

// A person row of the list dropped on the manual merge's list.
void dropPerson(QTreeWidget* list, uint32_t id) {
  QMimeData data;
  data.setData(QStringLiteral("application/x-vellumar-person"), QByteArray::number(id));
  const QPoint at = list->viewport()->rect().center();
  // The drop goes to the widget that accepted the drag's entry.
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &drop);
  pump();
}

// The slot of the first (WindowPos) or second (WindowPos2) position table
// holds the window's geometry in dialogue units of its font.
void expectKept(bool secondTable, int slot, const QRect& g, const QFont& font) {
  WindowRect kept;
  ASSERT_TRUE(secondTable ? WindowPos2(3, slot, kept) : WindowPos(3, slot, kept));
  const qt::BaseUnits u = qt::baseUnits(font);
  EXPECT_EQ(kept.x, qt::pixelsToDluX(g.x(), u));
  EXPECT_EQ(kept.y, qt::pixelsToDluY(g.y(), u));
  EXPECT_EQ(kept.width, qt::pixelsToDluX(g.width(), u));
  EXPECT_EQ(kept.height, qt::pixelsToDluY(g.height(), u));
}

void setFontSetting(int xType, const char* name, int32_t size) {
  std::string font = name;
  ASSERT_TRUE(Konfig(7, xType, size, font));
}

void setColourSetting(int xType, int32_t colour) {
  std::string none;
  ASSERT_TRUE(Konfig(7, xType, colour, none));
}

TEST_F(PersonWindows, ManualMergeTakesItsPlaceListFontAndRowColours) {
  openDatabase(1);
  addPerson(2, "Andersen", "Anna", "1,1");
  addPerson(3, "Berg", "Bo", "2,2");
  setColourSetting(24, 0x800000);  // navy: red in the low byte
  setColourSetting(25, 0x0000FF);  // red
  setFontSetting(33, "DejaVu Sans", 13);
  WindowRect slot{30, 20, 300, 150};
  ASSERT_TRUE(WindowPos2(2, 18, slot));
  ASSERT_NE(openPersonList(), nullptr);
  qt::post(TmGetId("", "", "BrowsePerson"), qt::EventAccepted, 6);
  pump();
  QWidget* w = childTitled(QStringLiteral(" Merge duplicate persons"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(placed(w)->geometry(), qt::dluToPixels(QRect(30, 20, 300, 150), w->font()));
  EXPECT_EQ(w->minimumSize(), qt::dluToPixels(QSize(158, 86), w->font()));
  EXPECT_EQ(groupTitles(w),
            QStringList{QStringLiteral(" Duplicate persons that should be merged ")});
  auto* list = w->findChild<QTreeWidget*>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->font().pointSize(), 13);
  auto* keep = childWithText<QPushButton>(w, QStringLiteral("&Keep"));
  auto* remove = childWithText<QPushButton>(w, QStringLiteral("&Remove"));
  auto* merge = childWithText<QPushButton>(w, QStringLiteral("&Merge"));
  ASSERT_TRUE(keep && remove && merge);
  // Empty: nothing to keep, remove or merge.
  EXPECT_FALSE(keep->isEnabled());
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_FALSE(merge->isEnabled());
  // Buttons at the bottom right: Remove, Keep, Merge from left to right.
  EXPECT_LT(remove->x(), keep->x());
  EXPECT_LT(keep->x(), merge->x());
  dropPerson(list, 3);
  EXPECT_TRUE(keep->isEnabled());
  EXPECT_TRUE(remove->isEnabled());
  EXPECT_FALSE(merge->isEnabled());
  dropPerson(list, 2);
  dropPerson(list, 3);  // listed already
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_TRUE(merge->isEnabled());
  const QColor navy(0, 0, 128), red(255, 0, 0);
  constexpr int kSelectedBackground = Qt::UserRole + 1;
  struct Row {
    const char* status;
    const char* name;
    QColor colour;
  };
  auto expectRows = [&](const Row(&rows)[2]) {
    for (int r = 0; r < 2; ++r) {
      QTreeWidgetItem* item = list->topLevelItem(r);
      EXPECT_EQ(item->text(0), QString::fromLatin1(rows[r].status)) << r;
      EXPECT_EQ(item->text(1), QString::fromLatin1(rows[r].name)) << r;
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(item->foreground(c).color(), rows[r].colour) << r << "," << c;
        EXPECT_EQ(item->data(c, kSelectedBackground).value<QColor>(), rows[r].colour)
            << r << "," << c;
      }
    }
  };
  // In person-id order; the first one dropped is kept.
  expectRows({{"Merge", "Andersen,Anna", red}, {"Keep", "Berg,Bo", navy}});
  list->setCurrentItem(list->topLevelItem(0));
  keep->click();
  pump();
  expectRows({{"Keep", "Andersen,Anna", navy}, {"Merge", "Berg,Bo", red}});
  EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
  // The place is kept when the window closes.
  placed(w)->setGeometry(50, 60, 480, 260);
  const QRect moved = placed(w)->geometry();
  const QFont font = w->font();
  qt::post(TmGetId("", "", "MergePersons"), ev::CloseWindow);
  pump();
  ASSERT_EQ(TmGetId("", "", "MergePersons"), 0);
  expectKept(true, 18, moved, font);
}

TEST_F(PersonWindows, AliasWindowTakesItsPlaceAndFontsAndFollowsTheNextPersonAsked) {
  openDatabase(1);
  addPerson(2, "Andersen", "Anna", "1,1");
  addPerson(3, "Berg", "Bo", "2,2");
  addAlias("ANNA ANDERSEN 1,9", 2);
  addAlias("BO BERG 2,7", 3);
  addAlias("BO BERG 2,8", 3);
  setFontSetting(33, "DejaVu Sans", 13);
  setFontSetting(35, "DejaVu Sans", 11);
  WindowRect slot{24, 16, 280, 190};
  ASSERT_TRUE(WindowPos2(2, 19, slot));
  QWidget* persons = openPersonList();
  ASSERT_NE(persons, nullptr);
  auto* table = persons->findChild<QTableView*>();
  ASSERT_NE(table, nullptr);
  const int personList = TmGetId("", "", "BrowsePerson");
  qt::post(personList, qt::EventAccepted, 5);
  pump();
  QWidget* w = childTitled(QStringLiteral(" Show Alias Address Strings"));
  ASSERT_NE(w, nullptr);
  const int aliasWindow = TmGetId("", "", "ShowAlias");
  EXPECT_EQ(placed(w)->geometry(), qt::dluToPixels(QRect(24, 16, 280, 190), w->font()));
  EXPECT_EQ(w->minimumSize(), qt::dluToPixels(QSize(158, 86), w->font()));
  EXPECT_EQ(groupTitles(w),
            (QStringList{QStringLiteral(" Person "), QStringLiteral(" Alias addresses ")}));
  auto* prompt = w->findChild<QLabel*>();
  auto* current = w->findChild<QLineEdit*>();
  auto* list = w->findChild<QTreeWidget*>();
  ASSERT_TRUE(prompt && current && list);
  EXPECT_EQ(prompt->text(), QStringLiteral(" Current address for Andersen,Anna"));
  EXPECT_EQ(current->text(), QStringLiteral("1,1"));
  EXPECT_TRUE(current->isReadOnly());
  EXPECT_EQ(current->font().pointSize(), 11);
  EXPECT_EQ(list->font().pointSize(), 13);
  ASSERT_EQ(list->topLevelItemCount(), 1);
  // Show Alias for the next person while the window is open: the window
  // comes to the front with that person.
  table->setFocus();
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(table, &down);
  pump();
  qt::post(personList, qt::EventAccepted, 5);
  pump();
  EXPECT_EQ(TmGetId("", "", "ShowAlias"), aliasWindow);
  EXPECT_EQ(prompt->text(), QStringLiteral(" Current address for Berg,Bo"));
  EXPECT_EQ(current->text(), QStringLiteral("2,2"));
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("2,8"));
  // Swap and OK save the person shown.
  list->setCurrentItem(list->topLevelItem(1));
  childWithText<QPushButton>(w, QStringLiteral("Swap"))->click();
  pump();
  EXPECT_EQ(current->text(), QStringLiteral("2,8"));
  placed(w)->setGeometry(44, 36, 500, 320);
  const QRect moved = placed(w)->geometry();
  const QFont font = w->font();
  childWithText<QPushButton>(w, QStringLiteral("OK"))->click();
  pump();
  ASSERT_EQ(TmGetId("", "", "ShowAlias"), 0);
  ASSERT_TRUE(personExists(3));
  EXPECT_EQ(clipped(fieldView(Person().rec().ADDRESS)), "2,8");
  EXPECT_EQ(aliasOf("BO BERG 2,2"), 3u);
  ASSERT_TRUE(personExists(2));
  EXPECT_EQ(clipped(fieldView(Person().rec().ADDRESS)), "1,1");
  EXPECT_EQ(aliasOf("ANNA ANDERSEN 1,9"), 2u);
  expectKept(true, 19, moved, font);
}

TEST_F(PersonWindows, PersonFormHoldsTheBusyCountAndTakesItsPlaceFontsAndColours) {
  openDatabase(3);
  addPerson(2, "Smith", "Sam", "sam@news.example");
  WindowRect unused;
  ASSERT_TRUE(WindowPos(1, 20, unused));  // a new installation: every slot at its default
  ASSERT_NE(openPersonList(), nullptr);
  const int personList = TmGetId("", "", "BrowsePerson");
  // Update on the highlighted person: `act` runs in the form; the last
  // name as stored afterwards.
  auto update = [&](const std::function<void(QDialog*)>& act) {
    bool shown = false;
    whenShown<QDialog>(
        [&](QDialog* d) {
          shown = true;
          act(d);
        },
        QStringLiteral("UpdatePerson"));
    qt::post(personList, qt::EventAccepted, 8);
    pump();
    EXPECT_TRUE(shown);
    EXPECT_EQ(busyCount(), 0);
    return personExists(2) ? clipped(fieldView(Person().rec().LASTNAME)) : std::string();
  };
  // At its default place and size the whole form shows; Esc saves nothing,
  // and the busy count goes down all the same.
  EXPECT_EQ(update([](QDialog* d) {
              EXPECT_EQ(d->windowTitle(), QStringLiteral(" Update Newsgroup Participant name"));
              EXPECT_EQ(d->property("helpTopic").toString(),
                        QStringLiteral("~Newsgroup_Participants"));
              // No scheduled task starts while the form is open.
              EXPECT_EQ(NextTask(BusyTest), 1);
              const QSize standard = qt::dluToPixels(QSize(231, 158), d->font());
              EXPECT_LE(d->minimumSizeHint().width(), standard.width());
              EXPECT_LE(d->minimumSizeHint().height(), standard.height());
              EXPECT_EQ(groupTitles(d), (QStringList{QStringLiteral(" Address string "),
                                                     QStringLiteral(" Name and address "),
                                                     QStringLiteral(" Messages ")}));
              entryWithTip(d, "Lastname - can be changed")->setText(QStringLiteral("Smythe"));
              d->reject();
            }),
            "Smith");
  // The fonts and colours of the display settings, the place of the slot;
  // Save writes and the place is kept.
  setFontSetting(35, "DejaVu Sans", 11);
  setColourSetting(23, 0x00FFFF);  // yellow
  WindowRect slot{16, 12, 260, 200};
  ASSERT_TRUE(WindowPos(2, 20, slot));
  QRect moved;
  QFont font;
  EXPECT_EQ(update([&](QDialog* d) {
              EXPECT_EQ(busyCount(), 1);
              EXPECT_EQ(d->geometry(), qt::dluToPixels(QRect(16, 12, 260, 200), d->font()));
              QLineEdit* last = entryWithTip(d, "Lastname - can be changed");
              QLineEdit* address = entryWithTip(d, "Address - cannot be changed");
              QLineEdit* sent = entryWithTip(d, "Messages sent - cannot be changed");
              ASSERT_TRUE(last && address && sent);
              EXPECT_FALSE(last->isReadOnly());
              EXPECT_EQ(last->font().pointSize(), 11);
              EXPECT_EQ(address->font().pointSize(), 11);
              EXPECT_TRUE(address->isReadOnly());
              EXPECT_EQ(address->palette().color(QPalette::Base), QColor(255, 255, 0));
              EXPECT_EQ(sent->palette().color(QPalette::Base), QColor(255, 255, 0));
              EXPECT_NE(last->palette().color(QPalette::Base), QColor(255, 255, 0));
              d->setGeometry(40, 30, 480, 360);
              moved = d->geometry();
              font = d->font();
              last->setText(QStringLiteral("Smythe"));
              childWithText<QPushButton>(d, QStringLiteral("Save"))->click();
            }),
            "Smythe");
  expectKept(false, 20, moved, font);
}

TEST_F(PersonWindows, StarterCode210RunsTheKeyWordAndTopicFormOnTheCallingThread) {
  openDatabase(1);
  registerCodesPickWindow();
  ASSERT_TRUE(starterRegistered(UpdateCodesCode));
  Codes().clear();
  Codes().rec().TYPE = TopicCode;
  GlobalRequest = 1;
  QString title;
  whenShown<UpdateCodesDialog>([&](UpdateCodesDialog* u) {
    title = u->windowTitle();
    u->entry->setText(QStringLiteral("Harbour"));
    u->ok->click();
  });
  EXPECT_EQ(SemaFore(UpdateCodesCode), 0);
  EXPECT_EQ(title, QStringLiteral(" Add New Topic"));
  EXPECT_EQ(GlobalResponse, 1);
  EXPECT_EQ(Codes().records(), 1);
  registerStarter(UpdateCodesCode, {});
  setCodesPicker({});
}

// The person list in the main window's area at its default place, with the
// display settings of a new installation: the list takes the height its
// tabs and buttons leave, its rows are as high as the list font needs, and
// the engine fills every row that fits; a taller window shows more rows.
TEST_F(PersonWindows, PersonListOpensWithItsRowsFillingItsList) {
  openDatabase(1);
  for (uint32_t i = 0; i < 40; ++i) addPerson(10 + i, "N" + std::to_string(i), "F", "1");
  WindowRect unused;
  ASSERT_TRUE(WindowPos(1, 8, unused));
  int32_t loaded = 0;
  std::string none;
  ASSERT_TRUE(Konfig(6, 0, loaded, none));
  QMdiArea area;
  area.resize(1000, 700);
  area.show();
  qt::setChildHost([&area](QWidget* child) { return area.addSubWindow(child); });
  QWidget* w = openPersonList();
  ASSERT_NE(w, nullptr);
  pump();
  EXPECT_EQ(placed(w)->size(), qt::dluToPixels(QSize(280, 110), w->font()));
  auto* table = w->findChild<QTableView*>();
  ASSERT_NE(table, nullptr);
  const int rowHeight = table->verticalHeader()->defaultSectionSize();
  EXPECT_LE(rowHeight, QFontMetrics(table->font()).height() + 6);
  const int fits = table->viewport()->height() / rowHeight;
  EXPECT_GE(fits, 3);
  EXPECT_EQ(table->model()->rowCount(), fits);
  placed(w)->resize(placed(w)->width(), placed(w)->height() + 10 * rowHeight);
  pump();
  EXPECT_EQ(table->model()->rowCount(), table->viewport()->height() / rowHeight);
  EXPECT_GE(table->model()->rowCount(), fits + 10);
  closePersonList();
  qt::setChildHost({});
}

}  // namespace
}  // namespace vm::test

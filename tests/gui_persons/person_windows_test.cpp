// The persons' windows offscreen: started by the dispatcher's procedures,
// the person list shows its title and rows, its Merge button opens the
// manual merge, and the duplicate merge runs from Start to its close.
#include "app/persons/person_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeWidget>

#include "app/upkeep/upkeep_window.h"
#include "lib/files/busy.h"
#include "platform/core/procedures.h"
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
  auto* tree = w->findChild<QTreeWidget*>();
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Andersen,Anna"));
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

}  // namespace
}  // namespace vm::test

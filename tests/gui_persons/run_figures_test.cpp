// A run window closes as soon as its run has ended: the duplicate merge
// leaves its title line and its three figures (before, merged, left) on
// the program's status line; a run closed before its end leaves nothing.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/persons/person_windows.h"
#include "app/upkeep/upkeep_window.h"
#include "lib/files/busy.h"
#include "platform/core/procedures.h"
#include "platform/core/status_line.h"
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

class RunFigures : public PersonsFixture {
 protected:
  void SetUp() override {
    qtApp();
    resetBusyCount();
    persons::registerPersonWindows();
    previous_ = setStatusLine([this](const std::string& t) { said.push_back(t); });
    openDatabase(1);
    addPerson(2, "Andersen", "Anna", "123.456");
    addPerson(3, "Andersen", "Anna", "123,456");
    addPerson(4, "Berg", "Bo", "777.1");
    addMessage(10, 100, 2, 3);
    addMessage(11, 200, 3, 4);
  }
  void TearDown() override {
    if (int t = TmGetId("", "", "Duplicates")) qt::post(t, ev::CloseWindow);
    pump();
    setStatusLine(previous_);
    PersonsFixture::TearDown();
  }
  int open() {
    EXPECT_TRUE(startProcedure("DUPLICATES"));
    pump();
    return TmGetId("", "", "Duplicates");
  }

  std::vector<std::string> said;
  StatusLine previous_;
};

TEST_F(RunFigures, TheDuplicateMergeLeavesItsFiguresOnTheStatusLine) {
  const int t = open();
  ASSERT_NE(t, 0);
  qt::post(t, qt::EventAccepted, upkeep::UpkeepWindow::StartControl);
  for (int i = 0; i < 200 && TmGetId("", "", "Duplicates") != 0; ++i) {
    qt::post(t, ev::Timer);
    pump();
  }
  ASSERT_EQ(TmGetId("", "", "Duplicates"), 0);
  // Three persons before, one merged, two left.
  EXPECT_EQ(said, std::vector<std::string>{"Merge Duplicate Forum Members - Existing Forum Members "
                                           "in database: 3, Duplicate Forum Members merged: 1, "
                                           "Remaining Forum Members: 2"});
}

TEST_F(RunFigures, AWindowClosedBeforeItsRunSaysNothing) {
  const int t = open();
  ASSERT_NE(t, 0);
  qt::post(t, ev::CloseWindow);
  pump();
  EXPECT_EQ(TmGetId("", "", "Duplicates"), 0);
  EXPECT_TRUE(said.empty());
}

}  // namespace
}  // namespace vm::test

// The task log window and the task start window on the offscreen screen.
#include "lib/import/ui/task_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <filesystem>
#include <fstream>

#include "lib/files/busy.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/import/task_runner.h"
#include "lib/import/task_schedule.h"
#include "platform/core/clock.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"
#include "tests/qt/qt_app.h"
#include "tests/support/program_dir.h"

namespace vm::test {
namespace {

namespace fs = std::filesystem;

class TaskWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    qtApp();
    qt::resetThreads();
    clearRegistry();
    setTaskPoster([this](int e) { posted_.push_back(e); });
  }
  void TearDown() override {
    setTaskPoster({});
    setClockSource({});
    qt::resetThreads();
    clearRegistry();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    closeAllFiles();
    resetGlobals();
    resetBusyCount();
  }
  ProgramDir dir_;
  std::vector<int> posted_;
};

TEST_F(TaskWindows, TheLogWindowShowsTheLogAndDeleteRemovesIt) {
  fs::create_directories(fs::path(taskLogPath()).parent_path());
  {
    std::ofstream out(taskLogPath(), std::ios::binary);
    out << "\r\nNightly   \r\nImport procedures:\r\n";
  }
  auto* w = new TaskLogWindow;
  w->open();
  EXPECT_EQ(w->windowTitle().toStdString(), " Task Log");
  EXPECT_EQ(w->text->toPlainText().toStdString(), "\nNightly\nImport procedures:\n");
  // The runner appends while the window is open.
  { std::ofstream(taskLogPath(), std::ios::binary | std::ios::app) << "more\r\n"; }
  w->deleteButton->click();
  QCoreApplication::processEvents();
  EXPECT_FALSE(fs::exists(taskLogPath()));
}

TEST_F(TaskWindows, WithNoLogTheWindowCreatesAnEmptyOne) {
  auto* w = new TaskLogWindow;
  w->open();
  EXPECT_TRUE(w->text->toPlainText().isEmpty());
  EXPECT_TRUE(fs::exists(taskLogPath()));
  w->closeDown();
}

TEST_F(TaskWindows, TheStartWindowCountsDownAndSkipCloses) {
  int32_t today = dayNumber(2026, 12, 16), clock = clockValue(9, 0, 0);
  setClockSource({[&] { return today; }, [&] { return clock; }});
  OP_CLOSE(OpenShared, {FileNo::Tasks, FileNo::TaskItem});
  TasksRecord t{};
  t.ID = 3;
  t.ACTIVE = 1;
  t.RUNNEXTDATE = today;
  t.RUNNEXTTIME = clock;
  t.DAYS[0] = 1;
  Tasks().rec() = t;
  ASSERT_EQ(Tasks().add(), store::Ok);
  TaskItem().clear();
  TaskItem().rec().TASKID = 3;
  TaskItem().rec().BATCHID = 5;
  ASSERT_EQ(TaskItem().add(), store::Ok);
  OP_CLOSE(CloseCounted, {FileNo::Tasks, FileNo::TaskItem});
  Mem.DoTask = TaskMode::Due;
  auto* w = new StartTaskWindow;
  w->open();
  ASSERT_TRUE(w->start());
  EXPECT_EQ(w->windowTitle().toStdString(), " Task processing starts in 60 seconds");
  clock += 1000;
  // The countdown's timer runs every 10 ms; give it up to five seconds on a
  // busy machine.
  QElapsedTimer waited;
  waited.start();
  while (w->windowTitle().toStdString().find("50") == std::string::npos &&
         waited.elapsed() < 5000) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  EXPECT_EQ(w->windowTitle().toStdString(), " Task processing starts in 50 seconds");
  w->options->button(OptionSkip)->click();
  w->ok->click();
  EXPECT_EQ(posted_, std::vector<int>{EventTaskNotStarted});
  EXPECT_EQ(Mem.DoTask, TaskMode::Interactive);
  EXPECT_EQ(GlobalResponse, 2);
}

}  // namespace
}  // namespace vm::test

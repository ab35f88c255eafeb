// The task log window and the task start window on the offscreen screen.
#include "lib/import/ui/task_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "lib/files/busy.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "lib/files/ui/window_place.h"
#include "lib/import/task_records.h"
#include "lib/import/task_runner.h"
#include "lib/import/task_schedule.h"
#include "platform/core/clock.h"
#include "platform/core/text.h"
#include "platform/qt/child_window.h"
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

// A kept place smaller than the window's contents (an older, smaller
// window's slot) does not squash the processing options into each other:
// the window opens at least as large as its layout needs.
TEST_F(TaskWindows, TheStartWindowOpensLargeEnoughForItsOptions) {
  OP_CLOSE(OpenShared, {FileNo::Tasks, FileNo::TaskItem});
  TasksRecord t{};
  t.ID = 4;
  t.ACTIVE = 1;
  Tasks().rec() = t;
  ASSERT_EQ(Tasks().add(), store::Ok);
  OP_CLOSE(CloseCounted, {FileNo::Tasks, FileNo::TaskItem});
  QWidget small;
  small.setGeometry(0, 0, 200, 60);
  keepPlace(&small, PlaceTable::Second, StartTaskWindow::PositionSlot);
  // Inside the main window's area, as the program opens it.
  QMdiArea area;
  area.resize(1280, 800);
  area.show();
  qt::setChildHost([&area](QWidget* child) { return area.addSubWindow(child); });
  registerTaskWindows();
  Mem.DoTask = TaskMode::Due;
  SemaFore(StartTaskStart);
  StartTaskWindow* w = nullptr;
  for (QWidget* x : QApplication::allWidgets())
    if (auto* s = dynamic_cast<StartTaskWindow*>(x)) w = s;
  ASSERT_NE(w, nullptr);
  const QSize need = w->minimumSizeHint();
  EXPECT_GE(w->height(), need.height());
  EXPECT_GE(w->width(), need.width());
  w->options->button(OptionSkip)->click();
  w->ok->click();
  qt::setChildHost({});
  clearStarters();
}

// The task form: a new task starts deactivated, its run information is
// typed in the pictures of the date and time settings, its description is
// kept, and it keeps its place.
TEST_F(TaskWindows, TheTaskFormTakesDatesAndTimesInTheSettingsPictures) {
  std::string text;
  int32_t monthFirst = 2, withAmPm = 3;
  ASSERT_TRUE(Konfig(2, 10, monthFirst, text));
  ASSERT_TRUE(Konfig(2, 13, withAmPm, text));
  auto* w = new TaskListWindow;
  w->open();
  EXPECT_EQ(w->windowTitle().toStdString(), " Scheduled Tasks [0]");
  bool ran = false;
  QTimer::singleShot(0, [&] {
    TaskForm* f = w->form();
    ASSERT_NE(f, nullptr);
    ran = true;
    EXPECT_TRUE(f->deactivate->isChecked());
    EXPECT_EQ(f->nextDate->placeholderText().toStdString(), "mm-dd-yyyy");
    // No run information yet: it cannot be made active.
    f->deactivate->click();
    EXPECT_TRUE(f->deactivate->isChecked());
    ASSERT_EQ(dir_.boxes().shown.size(), 1u);
    EXPECT_EQ(dir_.boxes().shown[0].title, " Warning! ");
    EXPECT_EQ(dir_.boxes().shown[0].text, " A Task without run information cannot be active!");
    f->description->end(false);
    f->description->insert("Weekly");
    f->nextDate->setText("12-16-2026");
    emit f->nextDate->editingFinished();
    EXPECT_FALSE(f->days[0]->isEnabled());  // a date without a time
    f->nextTime->setText("9:05PM");
    emit f->nextTime->editingFinished();
    EXPECT_TRUE(f->days[0]->isEnabled());
    f->deactivate->click();
    EXPECT_FALSE(f->deactivate->isChecked());
    f->days[3]->click();
    const std::pair<int, int> help[] = {{0, 16}, {1, 17}, {2, 18}, {3, 19}};
    for (auto [tab, number] : help) {
      f->tabs->setCurrentIndex(tab);
      EXPECT_EQ(f->helpNumber(), number);
    }
    f->ok->click();
    EXPECT_TRUE(f->saved());
  });
  w->edit(FormInsert);
  ASSERT_TRUE(ran);
  EXPECT_EQ(w->windowTitle().toStdString(), " Scheduled Tasks [1]");
  OP_CLOSE(OpenShared, {FileNo::Tasks});
  Tasks().set();
  ASSERT_EQ(Tasks().next(), store::Ok);
  const TasksRecord t = Tasks().rec();
  OP_CLOSE(CloseCounted, {FileNo::Tasks});
  EXPECT_EQ(clipped(fieldText(t.DESCRIPTION)), "Weekly");
  EXPECT_EQ(t.RUNNEXTDATE, dayNumber(2026, 12, 16));
  EXPECT_EQ(t.RUNNEXTTIME, clockValue(21, 5, 0));
  EXPECT_EQ(t.ACTIVE, 1);
  EXPECT_EQ(t.DAYS[3], 1);
  WindowRect place;
  ASSERT_TRUE(WindowPos2(3, TaskForm::PositionSlot, place));
  EXPECT_GT(place.width, 0);
  w->closeDown();
}

// A style that prefers tab bars without scroll arrows, as some desktops'
// styles do.
class NoTabArrows : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_TabBar_PreferNoArrows) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

// The form's four tabs do not fit a narrow form side by side: the tab bar
// scrolls them with its arrows instead of widening the form, whatever the
// style prefers.
TEST_F(TaskWindows, TheTaskFormsTabsScrollWhenTheyDoNotFit) {
  auto* w = new TaskListWindow;
  w->open();
  bool ran = false;
  QTimer::singleShot(0, [&] {
    TaskForm* f = w->form();
    ASSERT_NE(f, nullptr);
    ran = true;
    QTabBar* bar = f->tabs->tabBar();
    auto* style = new NoTabArrows;
    style->setParent(f);
    bar->setStyle(style);
    EXPECT_TRUE(bar->usesScrollButtons());
    int all = 0;
    for (int i = 0; i < bar->count(); ++i) all += bar->tabRect(i).width();
    EXPECT_LT(f->tabs->minimumSizeHint().width(), all);
    f->reject();
  });
  w->edit(FormInsert);
  ASSERT_TRUE(ran);
  w->closeDown();
}

}  // namespace
}  // namespace vm::test

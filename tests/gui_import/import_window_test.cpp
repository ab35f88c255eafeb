// The import run window over a real mail folder: a whole run driven by its
// timer, the Abort question, the low-disk warning and the unattended run.
#include <QGroupBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>

#include "platform/qt/dialog_units.h"
#include "tests/gui_import/import_window_fixture.h"

namespace vm::test {
namespace {

// The window opens registered, shows the run's texts, and its own timer
// carries the run to its completion text, the completion box and the
// wizard's close.
TEST_F(ImportWindowTest, RealFolderRunsToCompletionOnItsTimer) {
  copySample();
  displaySetting(32, 1);  // show the completion time
  ASSERT_NE(start(), nullptr);
  EXPECT_EQ(window->windowTitle().toStdString(), " Import Wizard");
  EXPECT_EQ(window->controls().heading->text().toStdString(), "Netscape Mail Import Processing");
  EXPECT_EQ(window->controls().fromGroup->title().toStdString(), " Converting from: ");
  EXPECT_FALSE(window->controls().imported->isEnabled());
  EXPECT_EQ(window->controls().status->text().toStdString(), "Import preparations");

  runByEventLoop();
  expectClosedCleanly();
  EXPECT_EQ(lastStatus, "The import process has finished!");
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_EQ(dir.boxes().shown[0].title, " Import Processing ");
  EXPECT_EQ(dir.boxes().shown[0].text.rfind("The time for completion was: ", 0), 0u);
  EXPECT_TRUE(wizardGot(513));
  EXPECT_FALSE(wizardGot(1313));
  EXPECT_GT(figures.imported, 0);
  EXPECT_EQ(mailCount(), figures.imported);
  // The box says what the run did, as the window showed it at its end.
  const std::string& said = dir.boxes().shown[0].text;
  EXPECT_NE(said.find("\r\nThe import process has finished!\r\n"), std::string::npos) << said;
  EXPECT_NE(said.find("\r\nMessages skipped: " + std::to_string(figures.skipped) + "\r\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.substr(said.rfind("\r\n") + 2),
            "New messages imported: " + std::to_string(figures.imported));
}

// A second start while a run is open brings the open one to the front.
TEST_F(ImportWindowTest, SecondStartActivatesTheOpenRun) {
  copySample();
  ASSERT_NE(start(), nullptr);
  EXPECT_EQ(openImportWindow(standardReaders()), nullptr);
  int windows = 0;
  for (const auto& e : registryEntries()) windows += e.name == "ImportIt";
  EXPECT_EQ(windows, 1);
  turnUntilClosed();
  EXPECT_EQ(lastStatus, "The import process has finished!");
}

// Before storing the Abort button asks nothing; while storing it asks, No
// goes on to the end, Yes stops with what was stored kept.
struct AbortCase {
  const char* name;
  bool whileStoring;
  unsigned answer;
  bool asks, completes;
};

class AbortTest : public ImportWindowTest, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(AbortTest, AbortButton) {
  const AbortCase& c = GetParam();
  copyLargerSample(8);
  displaySetting(30, 1);  // the slowest speed: 8 records per tick
  dir.boxes().answers = {c.answer};
  ASSERT_NE(start(), nullptr);
  if (c.whileStoring)
    turnUntil([&] {
      return window->worker().state() == ImportWorker::Store &&
             window->worker().figures().imported > 0;
    });
  else
    turnUntil([&] { return window->worker().state() == ImportWorker::ReaderStep; });
  ASSERT_TRUE(open());
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(Mem.TempDir) / "IDX010.TPS"));
  int storedBefore = figures.imported;
  pressAbort();
  EXPECT_EQ(sawBox("Are you sure you want to quit?"), c.asks);
  if (c.asks) {
    EXPECT_EQ(dir.boxes().shown[0].title, "Import process interrupted");
    EXPECT_EQ(dir.boxes().shown[0].defaultButton, BtnNo);
  }
  turnUntilClosed();
  expectClosedCleanly();
  EXPECT_EQ(wizardGot(513), c.completes);
  EXPECT_EQ(wizardGot(1313), !c.completes);
  if (c.completes) {
    EXPECT_EQ(lastStatus, "The import process has finished!");
    EXPECT_EQ(figures.imported, figures.converted);
  } else {
    EXPECT_EQ(figures.imported, storedBefore);
  }
  EXPECT_EQ(mailCount(), figures.imported);
}

INSTANTIATE_TEST_SUITE_P(Cases, AbortTest,
                         ::testing::Values(AbortCase{"BeforeStoring", false, BtnYes, false, false},
                                           AbortCase{"StoringNo", true, BtnNo, true, true},
                                           AbortCase{"StoringYes", true, BtnYes, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Low free space on the data drive while storing: OK goes on, Cancel ends
// the run cleanly with the stored messages committed; unattended, the low
// space ends the run without a box.
struct LowDiskCase {
  const char* name;
  int doTask;
  unsigned answer;
  bool warns, completes;
};

class LowDiskTest : public ImportWindowTest, public ::testing::WithParamInterface<LowDiskCase> {};

TEST_P(LowDiskTest, DataDriveLow) {
  const LowDiskCase& c = GetParam();
  copyLargerSample(8);
  displaySetting(30, 1);
  Mem.DoTask = c.doTask;
  std::string dataDir = Mem.FileDir;
  setDiskFreeSource([dataDir](const std::string& path, int64_t& freeBytes, int64_t& total) {
    freeBytes = path == dataDir ? 1234567 : 5000000000;
    total = 10000000000;
    return true;
  });
  dir.boxes().answers.assign(8, c.answer);  // asked after every storing tick
  ASSERT_NE(start(), nullptr);
  turnUntilClosed();
  expectClosedCleanly();
  EXPECT_EQ(sawBox("1,234,567 bytes free on disk "), c.warns);
  if (c.warns) {
    EXPECT_EQ(dir.boxes().shown[0].text.rfind("You have only ", 0), 0u);
    EXPECT_EQ(dir.boxes().shown[0].buttons, BtnOk | BtnCancel);
    EXPECT_EQ(dir.boxes().shown[0].defaultButton, BtnCancel);
  } else {
    EXPECT_TRUE(dir.boxes().shown.empty());
  }
  EXPECT_EQ(lastStatus, "The import process has finished!");
  EXPECT_TRUE(wizardGot(513));
  if (c.completes)
    EXPECT_EQ(figures.imported, figures.converted);
  else
    EXPECT_LT(figures.imported, 12);
  EXPECT_GT(figures.imported, 0);
  EXPECT_EQ(mailCount(), figures.imported);
}

INSTANTIATE_TEST_SUITE_P(Cases, LowDiskTest,
                         ::testing::Values(LowDiskCase{"Ok", 0, BtnOk, true, true},
                                           LowDiskCase{"Cancel", 0, BtnCancel, true, false},
                                           LowDiskCase{"Unattended", 2, BtnOk, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Unattended: no box even with the completion box switched on, the title
// of a scheduled import, and the run's result reaches the task runner.
TEST_F(ImportWindowTest, UnattendedRunShowsNoBox) {
  copySample();
  displaySetting(32, 1);
  Mem.DoTask = 2;
  std::vector<int> results;
  ImportWorker::setBatchResultReporter(
      [&](uint8_t r, int32_t, const std::string&) { results.push_back(r); });
  ASSERT_NE(start(), nullptr);
  EXPECT_EQ(window->windowTitle().toStdString(), "Scheduled import");
  runByEventLoop();
  expectClosedCleanly();
  EXPECT_TRUE(dir.boxes().shown.empty());
  EXPECT_EQ(lastStatus, "The import process has finished!");
  EXPECT_EQ(results, std::vector<int>{1});
  EXPECT_EQ(Mem.DoTask, 2);
  EXPECT_EQ(mailCount(), figures.imported);
}

// A close request in the middle of an unattended run: the wizard hears of
// the early end, the task is marked as ended early and records no result.
TEST_F(ImportWindowTest, CloseRequestEndsAnUnattendedRunEarly) {
  copyLargerSample(8);
  displaySetting(30, 1);
  Mem.DoTask = 2;
  std::vector<int> results;
  ImportWorker::setBatchResultReporter(
      [&](uint8_t r, int32_t, const std::string&) { results.push_back(r); });
  ASSERT_NE(start(), nullptr);
  turnUntil([&] {
    return window->worker().state() == ImportWorker::Store &&
           window->worker().figures().imported > 0;
  });
  ASSERT_TRUE(open());
  int stored = figures.imported;
  qt::post(window->thread(), qt::EventCloseWindow);
  turnUntilClosed();
  expectClosedCleanly();
  EXPECT_TRUE(wizardGot(1313));
  EXPECT_FALSE(wizardGot(513));
  EXPECT_EQ(Mem.DoTask, 6);
  EXPECT_TRUE(results.empty());
  EXPECT_TRUE(dir.boxes().shown.empty());
  EXPECT_EQ(figures.imported, stored);
  EXPECT_EQ(mailCount(), stored);
}

// The window opens where slot 17 says and puts its place back there, alone
// and inside the main window's MDI area (where its frame is placed).
class PositionTest : public ImportWindowTest, public ::testing::WithParamInterface<bool> {
 protected:
  void TearDown() override {
    qt::setChildHost({});
    ImportWindowTest::TearDown();
  }
};

TEST_P(PositionTest, ComesFromSlot17AndGoesBack) {
  QMdiArea area;
  area.resize(1200, 900);
  if (GetParam()) qt::setChildHost([&area](QWidget* child) { return area.addSubWindow(child); });
  copySample();
  WindowRect saved{12, 20, 260, 170};
  EXPECT_TRUE(WindowPos(2, ImportWindow::PositionSlot, saved));
  ASSERT_NE(start(), nullptr);
  QWidget* placedWidget = GetParam() ? window->parentWidget() : window.data();
  ASSERT_NE(placedWidget, nullptr);
  if (GetParam()) {
    EXPECT_EQ(area.subWindowList().size(), 1);
  }
  QRect placed = placedWidget->geometry();
  EXPECT_EQ(placed, qt::dluToPixels(QRect(12, 20, 260, 170), window->font()));
  placedWidget->setGeometry(placed.translated(qt::baseUnits(window->font()).x, 0));  // 4 units
  turnUntilClosed();
  WindowRect back;
  ASSERT_TRUE(WindowPos(3, ImportWindow::PositionSlot, back));
  EXPECT_EQ(back.x, 16);
  EXPECT_EQ(back.y, 20);
  EXPECT_EQ(back.width, 260);
  EXPECT_EQ(back.height, 170);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

INSTANTIATE_TEST_SUITE_P(Hosts, PositionTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "InMdiArea" : "Alone"; });

}  // namespace
}  // namespace vm::test

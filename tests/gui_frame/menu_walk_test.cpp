// Every command of the main window's menus and toolbar, tried one after the
// other as a new user would: whatever window a command opens is answered
// or closed, and afterwards the frame is usable again: the same menus and
// buttons are enabled as before and no modal window is left open.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <set>

#include "app/browse/forum_browse_window.h"
#include "app/frame/main_window.h"
#include "app/frame/menu_items.h"
#include "app/frame/program.h"
#include "lib/files/busy.h"
#include "lib/files/globals.h"
#include "lib/files/services.h"
#include "lib/wordindex/word_tables.h"
#include "tests/gui_frame/frame_fixture.h"

namespace vm::test {
namespace {

class MenuWalk : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    registerLibraryWindows();
    // Any modal window a command opens is answered with Cancel.
    QObject::connect(&closer_, &QTimer::timeout, [this] {
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        answered_.insert(d->windowTitle().toStdString());
        d->reject();
      }
    });
    closer_.start(5);
  }
  void TearDown() override {
    closer_.stop();
    window.reset();
    FrameTest::TearDown();
  }

  void openWindow() {
    ASSERT_EQ(InitProgram(), 1);
    window = std::make_unique<MainWindow>();
    window->start();
    settle();
  }

  // Runs the loop until the frame's events are all handled.
  void settle() {
    for (int i = 0; i < 50; ++i) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      run();
    }
  }

  // Closes what a command left open: the program's windows on their logical
  // threads, the children of the frame and other top-level windows.
  void closeWhatOpened() {
    for (int round = 0; round < 10 && !registryEntries().empty(); ++round) {
      for (const auto& e : registryEntries()) qt::post(e.thread, qt::EventCloseWindow);
      settle();
    }
    window->mdiArea()->closeAllSubWindows();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != window.get() && w->isVisible() && !qobject_cast<QMenu*>(w)) w->close();
    settle();
  }

  std::set<int> enabledUses() const {
    std::set<int> on;
    for (const auto& item : menuBar())
      if (item.use != 0 && window->action(item.use) && window->action(item.use)->isEnabled())
        on.insert(item.use);
    for (const auto& b : toolBar())
      if (window->action(b.use) && window->action(b.use)->isEnabled()) on.insert(b.use);
    return on;
  }

  // Every enabled command of the menus and the toolbar but Exit.
  std::vector<int> commands() const {
    std::vector<int> uses;
    for (const auto& item : menuBar())
      if (item.kind == MenuItem::Item && item.use != -20) uses.push_back(item.use);
    for (const auto& b : toolBar())
      if (b.use < 0 && b.use != -64) uses.push_back(b.use);
    return uses;
  }

  // Triggers each command in turn and checks the frame afterwards.
  void walk() {
    const std::set<int> before = enabledUses();
    ASSERT_FALSE(before.empty());
    int tried = 0;
    for (int use : commands()) {
      QAction* a = window->action(use);
      ASSERT_NE(a, nullptr) << use;
      if (!a->isEnabled()) continue;
      SCOPED_TRACE(use);
      ++tried;
      dir.boxes().clear();
      a->trigger();
      settle();
      for (const auto& e : registryEntries()) opened[use].insert(e.name);
      opened[use].insert(answered_.begin(), answered_.end());
      answered_.clear();
      closeWhatOpened();
      EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
      EXPECT_EQ(enabledUses(), before);
      EXPECT_FALSE(window->frame().closed());
      if (HasFatalFailure()) return;
    }
    EXPECT_GT(tried, 10);
  }

  std::unique_ptr<MainWindow> window;
  // Registry names each command left open, titles of the modal windows it opened.
  std::map<int, std::set<std::string>> opened;
  QTimer closer_;
  std::set<std::string> answered_;  // titles of the modal windows answered
};

TEST_F(MenuWalk, WithoutADatabaseEveryCommandLeavesTheFrameUsable) {
  openWindow();
  EXPECT_TRUE(window->frame().noDatabase());
  walk();
  // The preferences, the rebuild utility and the about box open from their
  // menu items and buttons.
  EXPECT_TRUE(opened[-7].count("UserPanel"));
  EXPECT_TRUE(opened[-52].count("UserPanel"));
  EXPECT_TRUE(opened[-10].count("RebuildMeny"));
  EXPECT_TRUE(opened[-49].count("About"));
  // "Define Import Procedures" and the task list open their lists.
  EXPECT_TRUE(opened[-4].count("BrowseBatch"));
  EXPECT_TRUE(opened[-5].count("BrowseTasks"));
  EXPECT_EQ(busyCount(), 0);
}

TEST_F(MenuWalk, WithAForumDatabaseEveryCommandLeavesTheFrameUsable) {
  addDatabase(1, 1, 1, "Forum One");
  registerForumBrowse();
  openWindow();
  ASSERT_FALSE(window->frame().noDatabase());
  walk();
  // "&Browse Messages" and its button open the forum browse.
  EXPECT_TRUE(opened[-29].count("BrowseMsgNmbr"));
  EXPECT_TRUE(opened[-57].count("BrowseMsgNmbr"));
  // The key word and topic lists and the key-word indexing (menu and
  // toolbar).
  EXPECT_EQ(opened[-37], std::set<std::string>{"BrowseCodes"});
  EXPECT_EQ(opened[-62], std::set<std::string>{"BrowseCodes"});
  EXPECT_EQ(opened[-34], std::set<std::string>{"BrowseTopics"});
  EXPECT_EQ(opened[-60], std::set<std::string>{"BrowseTopics"});
  EXPECT_EQ(opened[-38], std::set<std::string>{"BuildBatch"});
  // The merge window opens from its item and its button.
  EXPECT_TRUE(opened[-9].count("MergeMeny"));
  EXPECT_TRUE(opened[-54].count("MergeMeny"));
  EXPECT_EQ(busyCount(), 0);
}

TEST_F(MenuWalk, WithAWordIndexedMailDatabaseEveryCommandLeavesTheFrameUsable) {
  addDatabase(1, 1, 2, "Mail One");
  OP_CLOSE(OpenShared, {2});
  Forums().clear();
  Forums().rec().ID = 1;
  ASSERT_EQ(Forums().get(FOR::ForumKey), 0);
  Forums().rec().INDEXTYPE = 1;
  ASSERT_EQ(Forums().put(), 0);
  OP_CLOSE(CloseCounted, {2});
  openWindow();
  ASSERT_EQ(Mem.IndexType, 1);
  walk();
  // "&Build Word Index" and its button open the word-index control window.
  EXPECT_EQ(opened[-41], std::set<std::string>{"AutoIndex"});
  EXPECT_EQ(opened[-63], std::set<std::string>{"AutoIndex"});
  // The word list and the stop list.
  EXPECT_EQ(opened[-39], std::set<std::string>{"WordList"});
  EXPECT_EQ(opened[-40], std::set<std::string>{"StopList"});
  // "&Professional Search" without a browse: the program's own search window.
  EXPECT_TRUE(opened[-33].count(" Professional Search ")) << opened[-33].size();
}

// A command whose window is not part of the program says so in a box.
TEST_F(MenuWalk, ACommandThatCannotStartSaysSo) {
  openWindow();
  clearStarters();                // as in a program built without the list
  window->action(-4)->trigger();  // the predefined import procedures
  settle();
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_EQ(dir.boxes().shown[0].title, NotAvailableTitle);
  EXPECT_EQ(dir.boxes().shown[0].text, NotAvailableText);
  EXPECT_TRUE(window->action(-4)->isEnabled());
  EXPECT_EQ(window->windowTitle(), " Vellumar Message Archiver for Windows [No Active Database]");
}

// The word tables are built when the program starts.
TEST_F(MenuWalk, StartUpBuildsTheWordTables) {
  UpperTable['a'] = 0;
  SemaFore(InitWordTablesCode);
  EXPECT_EQ(UpperTable['a'], 'A');
}

}  // namespace
}  // namespace vm::test

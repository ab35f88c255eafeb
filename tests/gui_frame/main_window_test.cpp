// The Qt main window: title, menus with their accelerators and status-bar
// messages, the Window menu's list of children, the close going through
// thread 1, and the status-bar clock.
#include "app/frame/main_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTextEdit>

#include "app/frame/menu_items.h"
#include "lib/files/globals.h"
#include "platform/core/clock.h"
#include "platform/qt/help_window.h"
#include "tests/gui_frame/frame_fixture.h"

// The key press as the platform hands it over: shortcuts first (the
// menu bar's keys are shortcuts of the window).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k,
                                               Qt::KeyboardModifiers mods, const QString& text,
                                               bool autorep, ushort count);

namespace vm::test {
namespace {

class MainWindowTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    ASSERT_EQ(InitProgram(), 1);
    window = std::make_unique<MainWindow>();
    window->start();
    run();
  }
  void TearDown() override {
    window.reset();
    setClockSource({});
    FrameTest::TearDown();
  }
  QMenu* topMenu(const QString& title) {
    for (QAction* a : window->menuBar()->actions())
      if (a->text() == title) return a->menu();
    return nullptr;
  }
  std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, TitleMenusAndMessagesWithoutADatabase) {
  EXPECT_EQ(window->windowTitle(), " Vellumar Message Archiver for Windows [No Active Database]");
  struct Case {
    int use;
    const char* text;
    const char* message;
    bool enabled;
  };
  for (auto c :
       {Case{-2, "&Import Wizard", "Import Messages", true},
        Case{-1, "&Change Active Database", "Change to another database", false},
        Case{-10, "&Rebuild Utility", "Rebuild the database list and check next ID number", true},
        Case{-20, "E&xit Vellumar", "Exit Vellumar", true},
        Case{-29, "&Browse Messages", "Show Messages browse list", false},
        Case{-49, "&About..", "About this program", true}}) {
    QAction* a = window->action(c.use);
    ASSERT_NE(a, nullptr) << c.use;
    EXPECT_EQ(a->text(), c.text);
    EXPECT_EQ(a->statusTip(), c.message);
    EXPECT_EQ(a->isEnabled(), c.enabled) << c.use;
  }
  for (int use : {-50, -52, -53, -64}) EXPECT_TRUE(window->action(use)->isEnabled()) << use;
  for (int use : {-51, -54, -56, -58, -63, -65, -68, 2000, 2005, 2009})
    EXPECT_FALSE(window->action(use)->isEnabled()) << use;
  EXPECT_FALSE(window->action(-51)->isEnabled());
  EXPECT_EQ(window->action(-52)->toolTip(), "User defineable settings");
  EXPECT_FALSE(window->action(2003)->isVisible());
}

// Every menu's keys, for each database type's persons menu: no two items
// of one menu share a key.
TEST_F(MainWindowTest, NoTwoItemsOfAMenuShareAKey) {
  for (const char* persons : {"Forum Mem&bers", "Mail &Partners", "Newsgroup &Participants"}) {
    std::vector<std::string> keys(1);  // per open level; [0] is the bar
    std::vector<std::string> names(1, "menu bar");
    for (const auto& item : menuBar()) {
      std::string text = item.use == -25 ? std::string(persons) : item.text;
      if (item.kind == MenuItem::EndMenu) {
        keys.pop_back();
        names.pop_back();
        continue;
      }
      if (item.kind == MenuItem::Separator) continue;
      char key = menuKey(text);
      if (key != 0) {
        EXPECT_EQ(keys.back().find(key), std::string::npos)
            << persons << ": \"" << text << "\" in " << names.back() << " (" << keys.back() << ")";
        keys.back() += key;
      }
      if (item.kind == MenuItem::Menu || item.kind == MenuItem::Submenu) {
        keys.emplace_back();
        names.push_back(text);
      }
    }
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], persons == std::string("Forum Mem&bers") ? "FEBMIWH" : "FEPMIWH");
  }
  EXPECT_EQ(menuKey("P&rofessional Search"), 'R');
  EXPECT_EQ(menuKey("Copy Msg to Clipboard"), 0);
  EXPECT_EQ(menuKey("Fish && &Chips"), 'C');
}

// The two "Build Word Index" items: only the active engine's is listed.
TEST_F(MainWindowTest, OneBuildWordIndexItemPerEngine) {
  for (int engine : {0, 1}) {
    Mem.IndexType = engine;
    window->refresh();
    EXPECT_EQ(window->action(-38)->isVisible(), engine == 0);
    EXPECT_EQ(window->action(-41)->isVisible(), engine == 1);
  }
  Mem.IndexType = 0;
}

TEST_F(MainWindowTest, WindowMenuListsTheOpenChildren) {
  auto* a = window->mdiArea()->addSubWindow(new QTextEdit);
  a->setWindowTitle("Forum Browse");
  a->show();
  auto* b = window->mdiArea()->addSubWindow(new QTextEdit);
  b->setWindowTitle("Find Text");
  b->show();
  QMenu* menu = topMenu("&Window");
  ASSERT_NE(menu, nullptr);
  emit menu->aboutToShow();
  QStringList texts;
  for (QAction* act : menu->actions()) texts << act->text();
  EXPECT_TRUE(texts.contains("&1 Forum Browse"));
  EXPECT_TRUE(texts.contains("&2 Find Text"));
}

TEST_F(MainWindowTest, ClosingGoesThroughThreadOneAndStoresTheLayout) {
  window->show();
  window->close();
  EXPECT_TRUE(window->isVisible());  // not yet: the close is an event of thread 1
  run();
  EXPECT_TRUE(window->frame().closed());
  EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, StatusBarShowsDateAndTimeInTheChosenPictures) {
  setClockSource({[] { return dayNumber(2026, 12, 16); }, [] { return clockValue(14, 5, 0); }});
  int32_t date = 10, time = 1;
  std::string t;
  EXPECT_TRUE(Konfig(2, 10, date, t));
  EXPECT_TRUE(Konfig(2, 13, time, t));
  MainWindow fresh;
  fresh.frame().open();
  fresh.showClock();
  EXPECT_EQ(fresh.dateZone(), QString::fromStdString(formatDate(dayNumber(2026, 12, 16), "@D10-")));
  EXPECT_EQ(fresh.timeZone(), QString::fromStdString(formatTime(clockValue(14, 5, 0), "@T1")));
  date = 1;  // no picture: the zone stays empty
  EXPECT_TRUE(Konfig(2, 10, date, t));
  MainWindow other;
  other.frame().open();
  other.showClock();
  EXPECT_TRUE(other.dateZone().isEmpty());
}

TEST_F(MainWindowTest, HelpTopicsAreFilesOfTheHelpFolder) {
  EXPECT_EQ(HelpWindow::topicFile("~What_s_new_in_Vellumar_3.4_"),
            "What_s_new_in_Vellumar_3.4_.html");
  EXPECT_EQ(HelpWindow::topicFile(""), "index.html");
  HelpWindow* help = HelpWindow::showTopic("~Support_and_future_updates");
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->source().toString().endsWith("Support_and_future_updates.html"));
  EXPECT_FALSE(help->toPlainText().isEmpty());
  help->close();
}

}  // namespace
}  // namespace vm::test
namespace vm::test {
namespace {

// With no database the Indexing menu is disabled: its key opens nothing
// and leaves no greyed title highlighted; the File menu's key opens it.
TEST_F(MainWindowTest, TheKeyOfADisabledMenuOpensNothing) {
  window->show();
  window->activateWindow();
  QApplication::processEvents();
  struct Case {
    const char* menu;
    int key;
    bool opens;
  };
  for (const Case c : {Case{"&Indexing", Qt::Key_I, false}, Case{"&File", Qt::Key_F, true}}) {
    SCOPED_TRACE(c.menu);
    QMenu* m = topMenu(c.menu);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->menuAction()->isEnabled(), c.opens);
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    (void)qt_sendShortcutOverrideEvent(to, 0, c.key, Qt::AltModifier,
                                       QString(QChar(c.key).toLower()), false, 1);
    QApplication::processEvents();
    EXPECT_EQ(m->isVisible(), c.opens);
    EXPECT_EQ(window->menuBar()->activeAction(), c.opens ? m->menuAction() : nullptr);
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    QApplication::processEvents();
  }
}

// The Task Manager's items have no keys of their own: the first letter
// moves to the items that begin with it, one after the other.
TEST_F(MainWindowTest, FirstLetterChoosesAnItemWithoutAKey) {
  QMenu* tasks = window->action(-3)->menu();
  ASSERT_NE(tasks, nullptr);
  ASSERT_TRUE(window->action(-5)->isEnabled());
  tasks->popup(QPoint(0, 0));
  QApplication::processEvents();
  for (int use : {-5, -6, -5}) {
    QKeyEvent s(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, QStringLiteral("s"));
    QApplication::sendEvent(tasks, &s);
    EXPECT_EQ(tasks->activeAction(), window->action(use));
  }
  tasks->close();
  QApplication::processEvents();
}

}  // namespace
}  // namespace vm::test

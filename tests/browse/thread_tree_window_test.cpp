// The thread tree window offscreen, beside a stand-in for the forum browse
// that answers the tree's events as the browse does: the nodes of a thread
// written through the record layer, the highlight that follows the browse,
// the chain of events one row change sets off, follow requests that come
// late, double-clicks in each view, the keys, the window's settings and its
// closing.
#include "app/browse/thread_tree_window.h"

#include <QKeyEvent>
#include <QPointer>
#include <map>
#include <vector>

#include "app/browse/view_handover.h"
#include "lib/files/globals.h"
#include "platform/core/clock.h"
#include "platform/core/procedures.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"
#include "tests/browse/thread_fixture.h"
#include "tests/qt/qt_app.h"

namespace vm::test {
namespace {

// The forum browse as the tree sees it: a thread registered as
// "BrowseMsgNmbr" that keeps the current view, stores it in the view block
// whenever its row moves and then tells the tree (1321, to itself, posts
// 1315 to the tree); it shows what the tree asks for (1317, 1368) and takes
// the focus on 1328. A careless browse also refills on taking the focus and
// announces its row again though it did not move.
class StandInBrowse {
 public:
  StandInBrowse() {
    thread = qt::startThread([this](int event, int control) { handle(event); });
    TmCreate(thread, this, NotToolsGroup, ThreadTreeWindow::BrowseName);
  }
  ~StandInBrowse() { qt::endThread(thread); }

  // The user moves the browse to a message.
  void moveTo(uint32_t message) {
    view.msgNumber = message;
    MsgViewHandOver(StoreView, view);
    qt::post(thread, 1321);
  }
  int count(int event) const {
    int n = 0;
    for (int e : events)
      if (e == event) ++n;
    return n;
  }

  int thread = 0;
  MsgViewRequest view;
  std::vector<int> events;
  bool careless = false;
  bool treeOpen = true;

 private:
  void handle(int event) {
    events.push_back(event);
    if (events.size() > 200) return;  // a chain that never ends stops here
    switch (event) {
      case 1321:
        followThreadTree();
        break;
      case 1328:
        if (careless) qt::post(thread, 1024);
        break;
      case 1024:
        MsgViewHandOver(StoreView, view);
        qt::post(thread, 1321);
        break;
      case 1316:
        treeOpen = false;
        break;
      case 1317:
        moveTo(ShowMsgId);
        break;
      case 1368: {
        MsgViewRequest asked;
        MsgViewHandOver(FetchView, asked);
        view = asked;
        moveTo(ShowMsgId);
        break;
      }
      default:
        break;
    }
  }
};

class ThreadTreeWindowTest : public ThreadFixture {
 protected:
  void SetUp() override {
    qtApp();
    qt::resetThreads();
    clearRegistry();
    clearProcedures();
    resetViewHandOver();
    ThreadFixture::SetUp();
    int32_t v = 0;
    std::string t;
    ASSERT_TRUE(Konfig(6, 0, v, t));
    WindowRect r;
    ASSERT_TRUE(WindowPos(1, 1, r));
    setDateFormat(10);
    setGeneral(16, 4);
    qt::startMainThread([this](int event, int control) {
      if (event == qt::EventAccepted) buttons.push_back(control);
    });
    browse = std::make_unique<StandInBrowse>();
    browse->view.view = 2;

    const int32_t day = dayNumber(2026, 12, 17);
    addPerson(1, "Lee", "Ann", "ann@example.org");
    addPerson(2, "Okafor", "", "okafor@example.org");
    addThread(5, 1, "Propellers and pitch");
    addThread(6, 1, "Propellers of gliders");
    addThread(7, 1, "Round and round");
    addThreadMessage(40, 5, "Propellers", 0, day, 1);
    addThreadMessage(41, 6, "Propellers", 0, day, 2);
    addThreadMessage(42, 5, "Propellers", 40, day + 1, 2);
    addThreadMessage(43, 5, "Propellers", 40, day, 1);
    addThreadMessage(44, 5, "Propellers", 39, day, 2);  // parent purged
    addThreadMessage(45, 6, "Propellers", 41, day, 1);
    addThreadMessage(38, 5, "Propellers", 42, day, 1);  // numbered below its parent
    addThreadMessage(50, 7, "Round and ", 51, day, 1);  // a reply loop
    addThreadMessage(51, 7, "Round and ", 50, day, 2);
  }
  void TearDown() override {
    if (window && !window->closedDown()) qt::post(window->thread(), qt::EventCloseDown);
    qt::deliverPending();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    browse.reset();
    qt::resetThreads();
    clearRegistry();
    clearProcedures();
    resetViewHandOver();
    ThreadFixture::TearDown();
  }

  void setGeneral(int xType, int32_t value) {
    std::string none;
    ASSERT_TRUE(Konfig(2, xType, value, none));
  }
  void setDisplay(int xType, int32_t value, const std::string& text = "") {
    std::string t = text;
    ASSERT_TRUE(Konfig(7, xType, value, t));
  }

  // The browse stands at a message; the tree opens beside it.
  ThreadTreeWindow* openAt(uint32_t message) {
    browse->view.msgNumber = message;
    MsgViewHandOver(StoreView, browse->view);
    window = openThreadTree();
    qt::deliverPending();
    return window;
  }
  // The rows of the list as "depth:text" in display order.
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    std::vector<std::pair<QTreeWidgetItem*, int>> stack;
    auto* root = window->treeList()->invisibleRootItem();
    for (int i = root->childCount() - 1; i >= 0; --i) stack.emplace_back(root->child(i), 0);
    while (!stack.empty()) {
      auto [item, depth] = stack.back();
      stack.pop_back();
      out.push_back(std::to_string(depth) + ":" + item->text(0).toStdString());
      for (int i = item->childCount() - 1; i >= 0; --i)
        stack.emplace_back(item->child(i), depth + 1);
    }
    return out;
  }
  // The message of the highlighted row; 0 for none.
  uint32_t highlighted() const {
    QTreeWidgetItem* item = window->treeList()->currentItem();
    if (!item) return 0;
    return window->follower().tree().rows()[item->data(0, Qt::UserRole).toInt()].number;
  }
  QTreeWidgetItem* itemOf(uint32_t message) const {
    return window->itemOfRow(window->follower().tree().rowOf(message));
  }

  std::unique_ptr<StandInBrowse> browse;
  QPointer<ThreadTreeWindow> window;
  std::vector<int> buttons;
};

TEST_F(ThreadTreeWindowTest, OpensOnTheBrowsesThreadWithItsNodes) {
  ASSERT_NE(openAt(42), nullptr);
  EXPECT_EQ(window->windowTitle(), " Thread Tree");
  EXPECT_EQ(TmGetId(FindGroup, "", "ThreadTree"), window->thread());
  // Branch starts in number order, each reply below its parent in number
  // order; the empty first row.
  EXPECT_EQ(shown(),
            (std::vector<std::string>{"0:", "0:Ann Lee 40 2026-12-17", "1: Okafor 42 2026-12-18",
                                      "2:Ann Lee 38 2026-12-17", "1:Ann Lee 43 2026-12-17",
                                      "0: Okafor 44 2026-12-17"}));
  EXPECT_EQ(highlighted(), 42u);
  EXPECT_TRUE(itemOf(40)->isExpanded());
  EXPECT_FALSE(itemOf(40)->icon(0).isNull());
  EXPECT_FALSE(itemOf(42)->icon(0).isNull());
  EXPECT_EQ(window->fills(), 1);
  EXPECT_EQ(browse->count(1328), 1);  // the browse keeps the focus
  EXPECT_EQ(GlobalRequest, 0);
  EXPECT_EQ(GlobalResponse, 0);
}

TEST_F(ThreadTreeWindowTest, NodeTextsFollowTheFormatSetting) {
  struct Case {
    int32_t format;
    const char* text;
  } cases[] = {{1, "Ann Lee"},
               {2, "Ann Lee 40"},
               {3, "Ann Lee 2026-12-17"},
               {4, "Ann Lee 40 2026-12-17"},
               {5, "Ann Lee 2026-12-17 40"}};
  for (const auto& c : cases) {
    setGeneral(16, c.format);
    ASSERT_NE(openAt(42), nullptr);
    EXPECT_EQ(itemOf(40)->text(0).toStdString(), c.text) << c.format;
    qt::post(window->thread(), qt::EventCloseWindow);
    qt::deliverPending();
    EXPECT_EQ(TmGetId(FindGroup, "", "ThreadTree"), 0);
  }
}

TEST_F(ThreadTreeWindowTest, HighlightFollowsTheBrowseAndAnotherThreadRebuilds) {
  ASSERT_NE(openAt(42), nullptr);
  browse->moveTo(38);
  qt::deliverPending();
  EXPECT_EQ(highlighted(), 38u);
  EXPECT_EQ(window->fills(), 1);  // the same thread: only the highlight moved
  browse->moveTo(45);
  qt::deliverPending();
  EXPECT_EQ(window->fills(), 2);
  EXPECT_EQ(shown(),
            (std::vector<std::string>{"0:", "0: Okafor 41 2026-12-17", "1:Ann Lee 45 2026-12-17"}));
  EXPECT_EQ(highlighted(), 45u);
  // A message that is missing: thread 0, the empty first row alone.
  browse->moveTo(999);
  qt::deliverPending();
  EXPECT_EQ(shown(), (std::vector<std::string>{"0:"}));
}

TEST_F(ThreadTreeWindowTest, AReplyLoopShowsBothMessages) {
  ASSERT_NE(openAt(51), nullptr);
  EXPECT_EQ(shown(),
            (std::vector<std::string>{"0:", "0:Ann Lee 50 2026-12-17", "0: Okafor 51 2026-12-17"}));
  EXPECT_EQ(highlighted(), 51u);
  browse->moveTo(50);
  EXPECT_LT(qt::deliverPending(), 20);
  EXPECT_EQ(highlighted(), 50u);
}

// One row change of the browse, counted event by event. Even a browse that
// announces its row again on every refill comes to rest: the tree ignores a
// block equal to the one it fetched last.
TEST_F(ThreadTreeWindowTest, OneRowChangeGivesABoundedChainOfEvents) {
  ASSERT_NE(openAt(42), nullptr);
  browse->careless = true;
  struct Case {
    uint32_t message;
    int fills;
  } cases[] = {{38, 1}, {45, 2}, {41, 2}, {51, 3}};
  for (const auto& c : cases) {
    browse->events.clear();
    browse->moveTo(c.message);
    // 1321, 1315, the tree's new selection, 1328, 1024, 1321, 1315.
    EXPECT_EQ(qt::deliverPending(), 7) << c.message;
    EXPECT_EQ(browse->events, (std::vector<int>{1321, 1328, 1024, 1321})) << c.message;
    EXPECT_EQ(qt::deliverPending(), 0);
    EXPECT_EQ(window->fills(), c.fills) << c.message;
    EXPECT_EQ(highlighted(), c.message);
  }
}

// Follow requests that arrive after the browse has moved on find the
// newest block: the tree goes straight to the last row, and the requests
// left over change nothing.
TEST_F(ThreadTreeWindowTest, StaleFollowRequestsAreIgnored) {
  ASSERT_NE(openAt(42), nullptr);
  browse->events.clear();
  browse->moveTo(45);  // another thread ...
  browse->moveTo(38);  // ... and back, before the tree has looked
  qt::deliverPending();
  EXPECT_EQ(window->fills(), 1);  // never built for thread 6
  EXPECT_EQ(highlighted(), 38u);
  EXPECT_EQ(browse->count(1328), 1);
  // Requests without a change of row.
  EXPECT_TRUE(followThreadTree());
  EXPECT_TRUE(followThreadTree());
  qt::deliverPending();
  EXPECT_EQ(browse->count(1328), 1);
  EXPECT_EQ(window->fills(), 1);
  // A request after the tree has closed goes nowhere.
  qt::post(window->thread(), qt::EventCloseWindow);
  qt::deliverPending();
  EXPECT_FALSE(followThreadTree());
}

// A user's click is a new selection of the list: the highlight stays with
// the browse's message.
TEST_F(ThreadTreeWindowTest, AClickLeavesTheHighlightWithTheBrowse) {
  ASSERT_NE(openAt(42), nullptr);
  window->treeList()->setCurrentItem(itemOf(44));
  qt::deliverPending();
  EXPECT_EQ(highlighted(), 42u);
  EXPECT_EQ(browse->count(1328), 2);
}

TEST_F(ThreadTreeWindowTest, DoubleClickAsksTheBrowseForTheMessage) {
  // Views 1 MsgNo, 2 Thread, 3 Section and 6 Date show the message where
  // they are; the others switch to the Thread view.
  struct Case {
    uint8_t view;
    int event;
    uint8_t storedView;
  } cases[] = {{1, 1317, 1}, {2, 1317, 2}, {3, 1317, 3}, {4, 1368, 2}, {5, 1368, 2},
               {6, 1317, 6}, {7, 1368, 2}, {8, 1368, 2}, {9, 1368, 2}};
  for (const auto& c : cases) {
    browse->view.view = c.view;
    ASSERT_NE(openAt(42), nullptr);
    browse->events.clear();
    ShowMsgId = 0;
    emit window->treeList()->itemDoubleClicked(itemOf(44), 0);
    MsgViewRequest stored;
    MsgViewHandOver(FetchView, stored);
    EXPECT_EQ(ShowMsgId, 44u) << int(c.view);
    EXPECT_EQ(stored.msgNumber, 44u);
    EXPECT_EQ(stored.view, c.storedView) << int(c.view);
    qt::deliverPending();
    ASSERT_FALSE(browse->events.empty());
    EXPECT_EQ(browse->events.front(), c.event) << int(c.view);
    EXPECT_EQ(browse->view.view, c.storedView);
    // The browse shows the message, and the tree follows it there.
    EXPECT_EQ(highlighted(), 44u) << int(c.view);
    qt::post(window->thread(), qt::EventCloseWindow);
    qt::deliverPending();
  }
  // The empty first row asks for nothing.
  browse->view.view = 2;
  ASSERT_NE(openAt(42), nullptr);
  browse->events.clear();
  emit window->treeList()->itemDoubleClicked(window->itemOfRow(0), 0);
  qt::deliverPending();
  EXPECT_EQ(browse->events, (std::vector<int>{1328}));
}

TEST_F(ThreadTreeWindowTest, KeysMoveTheBrowseAsTheToolbarButtons) {
  ASSERT_NE(openAt(42), nullptr);
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    int button;
  } cases[] = {
      {Qt::Key_Up, Qt::NoModifier, 2009},          {Qt::Key_Down, Qt::NoModifier, 2008},
      {Qt::Key_PageUp, Qt::NoModifier, 2007},      {Qt::Key_PageDown, Qt::NoModifier, 2006},
      {Qt::Key_PageUp, Qt::ControlModifier, 2005}, {Qt::Key_PageDown, Qt::ControlModifier, 2004}};
  for (const auto& c : cases) {
    buttons.clear();
    browse->events.clear();
    QKeyEvent e(QEvent::KeyPress, c.key, c.modifiers);
    QApplication::sendEvent(window->treeList(), &e);
    qt::deliverPending();
    EXPECT_EQ(buttons, std::vector<int>{c.button}) << c.key;
    EXPECT_EQ(browse->events, std::vector<int>{1328}) << c.key;
    EXPECT_EQ(highlighted(), 42u);  // the tree itself does not move
  }
  EXPECT_EQ(threadTreeKeyButton(Qt::Key_Home, Qt::NoModifier), 0);
  EXPECT_EQ(threadTreeKeyButton(Qt::Key_Up, Qt::ControlModifier), 0);
}

TEST_F(ThreadTreeWindowTest, ASecondStartBringsTheOpenTreeToTheFront) {
  registerThreadTree();
  ASSERT_NE(openAt(42), nullptr);
  EXPECT_TRUE(startProcedure("THREADTREE"));
  qt::deliverPending();
  EXPECT_EQ(registryEntries().size(), 2u);  // the browse and one tree
  EXPECT_EQ(openThreadTree(), nullptr);
}

TEST_F(ThreadTreeWindowTest, ClosingKeepsThePlaceAndTellsTheBrowse) {
  const int msg = openCount(3), thr = openCount(7), per = openCount(5);
  struct Case {
    int scrRes;
    int slot;
  } cases[] = {{1, 3}, {0, 4}};
  for (const auto& c : cases) {
    Mem.ScrRes = c.scrRes;
    WindowRect place{10, 12, 150, 90};
    ASSERT_TRUE(WindowPos(2, c.slot, place));
    browse->treeOpen = true;
    ASSERT_NE(openAt(42), nullptr);
    EXPECT_EQ(openCount(3), msg + 1);
    const QRect g = window->geometry();
    EXPECT_EQ(g, qt::dluToPixels(QRect(10, 12, 150, 90), window->font())) << c.slot;
    // Moved by the user, then closed.
    window->setGeometry(qt::dluToPixels(QRect(20, 24, 160, 100), window->font()));
    qt::post(window->thread(), qt::EventCloseWindow);
    qt::deliverPending();
    EXPECT_FALSE(browse->treeOpen);
    EXPECT_EQ(TmGetId(FindGroup, "", "ThreadTree"), 0);
    EXPECT_EQ(openCount(3), msg);
    EXPECT_EQ(openCount(7), thr);
    EXPECT_EQ(openCount(5), per);
    EXPECT_EQ(GlobalResponse, 2);
    WindowRect kept;
    ASSERT_TRUE(WindowPos(3, c.slot, kept));
    EXPECT_EQ(kept.x, 20);
    EXPECT_EQ(kept.y, 24);
    EXPECT_EQ(kept.width, 160);
    EXPECT_EQ(kept.height, 100);
  }
}

// The browse closing its find group closes the tree first.
TEST_F(ThreadTreeWindowTest, TheFindGroupClosesTheTree) {
  ASSERT_NE(openAt(42), nullptr);
  EXPECT_EQ(TmDestroyGroup(FindGroup), 1);
  qt::deliverPending();
  EXPECT_TRUE(window.isNull() || window->closedDown());
  EXPECT_FALSE(browse->treeOpen);
  EXPECT_EQ(TmGetId(FindGroup, "", "ThreadTree"), 0);
}

TEST_F(ThreadTreeWindowTest, WithoutADateFormatTheTreeClosesAtOnce) {
  const int msg = openCount(3);
  setGeneral(10, 99);
  EXPECT_EQ(openAt(42), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(TmGetId(FindGroup, "", "ThreadTree"), 0);
  EXPECT_FALSE(browse->treeOpen);
  EXPECT_EQ(openCount(3), msg);
}

TEST_F(ThreadTreeWindowTest, FontAndFloatingFromTheDisplaySettings) {
  setDisplay(36, 13, "Courier New");
  setDisplay(37, 1);
  ASSERT_NE(openAt(42), nullptr);
  EXPECT_EQ(window->treeList()->font().pointSize(), 13);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  qt::post(window->thread(), qt::EventCloseWindow);
  qt::deliverPending();
  setDisplay(37, 0);
  ASSERT_NE(openAt(42), nullptr);
  EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_GE(window->minimumWidth(), qt::dluToPixels(QSize(100, 60), window->font()).width());
}

// A chain 10,000 deep: every row shown at its depth, rebuilt and closed
// without a recursion as deep as the chain.
TEST_F(ThreadTreeWindowTest, ADeepChainIsShownAndTakenDown) {
  addThread(9, 1, "Deep water");
  addDescendingChain(9, "Deep water", 100001, 110000, 1);
  ASSERT_NE(openAt(100001), nullptr);
  const auto rows = shown();
  ASSERT_EQ(rows.size(), 10001u);
  EXPECT_EQ(rows[1], "0:Ann Lee 110000           ");
  EXPECT_EQ(rows[10000], "9999:Ann Lee 100001           ");
  EXPECT_EQ(highlighted(), 100001u);
  browse->moveTo(42);
  qt::deliverPending();
  EXPECT_EQ(shown().size(), 6u);
  browse->moveTo(105000);
  qt::deliverPending();
  EXPECT_EQ(highlighted(), 105000u);
}

}  // namespace
}  // namespace vm::test

// Threaded child windows: registration, 546, close requests from the
// registry and from the title bar, dialogs as modal calls.
#include "platform/qt/child_window.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <vector>

#include "platform/core/logical_thread.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"
#include "tests/qt/qt_app.h"

namespace vm::qt {
namespace {

// A child that records the events it sees and may refuse to close.
class Probe : public ChildWindow {
 public:
  using ChildWindow::ChildWindow;
  // Stays null unless a test points it at a vector. The fixture owns that vector, so it outlives
  // the window that writes to it.
  std::vector<int>* seen = nullptr;
  bool refuse = false;

 protected:
  bool onEvent(int event, int) override {
    if (seen) seen->push_back(event);
    return false;
  }
  bool closeRequested() override { return !refuse; }
};

class Children : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    resetThreads();
    clearRegistry();
    area = new QMdiArea;
    // The host is a lambda that reaches through this to area, so area has to exist before a test
    // opens a child.
    setChildHost([this](QWidget* w) { return area->addSubWindow(w); });
  }
  void TearDown() override {
    // The host goes first, because its lambda would otherwise add a window to an area that is
    // already deleted.
    setChildHost({});
    delete area;
    resetThreads();
    clearRegistry();
  }
  // Delivers the hub's events and Qt's deferred deletes.
  void run() {
    deliverPending();
    // No event loop runs between the steps of a test, so a window released with deleteLater stays
    // alive until its DeferredDelete event is sent by hand. The null checks on QPointer depend on
    // this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QMdiArea* area = nullptr;
  std::vector<int> seen;
};

TEST_F(Children, OpensInTheHostRegisteredOnItsOwnThread) {
  auto* w = new Probe("BrowseMail", NotToolsGroup);
  w->seen = &seen;
  w->open();
  ASSERT_EQ(area->subWindowList().size(), 1);
  EXPECT_EQ(area->subWindowList()[0]->property("vmThread").toInt(), w->thread());
  EXPECT_EQ(TmGetId("", "", "BrowseMail"), w->thread());
  // Nothing is seen until run() delivers the event. The probe then gets EventActivate first and
  // 521 after it, although the test posts only the former.
  post(w->thread(), EventActivate);
  run();
  EXPECT_EQ(seen, (std::vector<int>{EventActivate, 521}));
}

TEST_F(Children, AWindowPlacedByHandShowsWholeInItsFrame) {
  auto* w = new Probe("AutoIndex", NotToolsGroup);
  w->resize(420, 230);  // controls placed at fixed places, no layout
  w->open();
  ASSERT_EQ(area->subWindowList().size(), 1);
  // The size was set before open(), and without a layout no size hint carries it. The checks are
  // lower bounds because the frame also needs room for its borders and title bar.
  QMdiSubWindow* frame = area->subWindowList()[0];
  EXPECT_GE(frame->width(), 420);
  EXPECT_GE(frame->height(), 230);
  EXPECT_GE(w->width(), 420);
  EXPECT_GE(w->height(), 230);
}

TEST_F(Children, GroupCloseEndsTheWindowAndFreesItsName) {
  QPointer<Probe> w = new Probe("MailFind", FindGroup);
  w->open();
  // Read now, because w turns null once run() has deleted the window.
  int thread = w->thread();
  TmDestroyGroup(FindGroup);
  run();
  EXPECT_EQ(TmGetId("", "", "MailFind"), 0);
  EXPECT_FALSE(threadAlive(thread));
  EXPECT_TRUE(w.isNull());
}

TEST_F(Children, TitleBarCloseIsARequestTheWindowMayRefuse) {
  QPointer<Probe> w = new Probe("Topics", NotToolsGroup);
  w->refuse = true;
  w->open();
  // Closing the frame only asks closeRequested(). While refuse is set, the window and its registry
  // entry must both survive, and the same call succeeds once the flag is cleared.
  area->subWindowList()[0]->close();
  run();
  ASSERT_FALSE(w.isNull());
  EXPECT_NE(TmGetId("", "", "Topics"), 0);
  w->refuse = false;
  area->subWindowList()[0]->close();
  run();
  EXPECT_TRUE(w.isNull());
  EXPECT_EQ(TmGetId("", "", "Topics"), 0);
}

TEST_F(Children, CloseRequestCancelsAFormShownOnTheWindowsThread) {
  auto* w = new Probe("BrowseBox", NotToolsGroup);
  w->open();
  // Neither Accepted (1) nor Rejected (0), so the check shows that execModal really returned an
  // answer.
  int result = -1;
  {
    ScopedLogicalThread on(w->thread());
    QDialog form;
    // Must be set up before execModal, which blocks. The timer fires inside the form's own event
    // loop, so the group is closed while the form is showing.
    QTimer::singleShot(0, [&] { TmDestroyGroup(NotToolsGroup); });
    result = execModal(form);
  }
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_NE(TmGetId("", "", "BrowseBox"), 0);  // the close waits for the form
  run();
  EXPECT_EQ(TmGetId("", "", "BrowseBox"), 0);
}

}  // namespace
}  // namespace vm::qt

// Logical threads: posting, delivery order, modal holds, close requests
// cancelling modals, coalesced timer ticks.
#include "platform/qt/thread_hub.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <utility>
#include <vector>

#include "platform/core/logical_thread.h"
#include "platform/qt/events.h"
#include "platform/qt/window_registry.h"
#include "tests/qt/qt_app.h"

namespace vm::qt {
namespace {

// What a handler saw: (thread current at delivery, event).
using Seen = std::vector<std::pair<int, int>>;

// Fixture for state that lives outside the test object: logical threads and the window registry
// are reached through free functions, so both are reset before and after each test and no test
// inherits another's windows or queues. Handlers append to the shared log, which the tests compare
// after delivery.
class Hub : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    resetThreads();
    clearRegistry();
  }
  void TearDown() override {
    resetThreads();
    clearRegistry();
  }
  // A thread that records every event it gets.
  int recorder() {
    // The first half of the pair is read from currentLogicalThread() at delivery, not from the id
    // startThread returned, so an event run under the wrong thread shows up in the log.
    return startThread([this](int e, int) { seen.emplace_back(currentLogicalThread(), e); });
  }
  Seen seen;
};

TEST_F(Hub, EventsArriveInPostingOrderOnTheirOwnThread) {
  int a = recorder();
  int b = recorder();
  post(a, 1280);
  post(b, 546);
  post(a, 1298);
  deliverPending();
  Seen aSeen, bSeen;
  // The log is split by thread because order is asserted within each thread, while the order
  // between a and b is left open.
  for (auto s : seen) (s.first == a ? aSeen : bSeen).push_back(s);
  EXPECT_EQ(aSeen, (Seen{{a, 1280}, {a, 1298}}));
  EXPECT_EQ(bSeen, (Seen{{b, 546}}));
  EXPECT_EQ(currentLogicalThread(), 0);
}

TEST_F(Hub, EventsForNoThreadGoNowhere) {
  EXPECT_FALSE(post(0, 546));
  EXPECT_FALSE(post(77, 546));
  int a = recorder();
  endThread(a);
  EXPECT_FALSE(post(a, 546));
  EXPECT_EQ(deliverPending(), 0);
}

TEST_F(Hub, EndingAThreadDropsItsEventsAndItsRegistration) {
  int a = recorder();
  TmCreate(a, nullptr, NotToolsGroup, "About");
  post(a, 1280);
  endThread(a);
  deliverPending();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(TmGetId("", "", "About"), 0);
}

TEST_F(Hub, ModalHoldsItsThreadOnlyAndReleasesInOrder) {
  int other = recorder();
  Seen duringModal;
  int a = 0;
  // The id is declared first and captured by reference because the handler posts to its own
  // thread; by the time an event is delivered, the assignment has been made.
  a = startThread([&](int e, int) {
    seen.emplace_back(currentLogicalThread(), e);
    // The handler also gets the held events later. Without this return, 1298 and the timer event
    // would each open another modal.
    if (e != 1280) return;
    ModalScope modal([] {});
    post(a, 1298);        // held: the thread is in its modal
    post(a, EventTimer);  // held too
    post(other, 546);     // other windows go on
    deliverPending();
    duringModal = seen;
    EXPECT_EQ(pendingEvents(a), 2);
    EXPECT_TRUE(heldInModal(a));
  });
  post(a, 1280);
  deliverPending();
  EXPECT_EQ(duringModal, (Seen{{a, 1280}, {other, 546}}));
  // The modal scope ended when the handler returned, so the two held events are free to arrive, in
  // posting order.
  deliverPending();
  EXPECT_EQ(seen, (Seen{{a, 1280}, {other, 546}, {a, 1298}, {a, EventTimer}}));
}

TEST_F(Hub, CloseRequestCancelsTheModalThenArrives) {
  bool cancelled = false;
  int a = startThread([&](int e, int) { seen.emplace_back(currentLogicalThread(), e); });
  {
    // ModalScope takes no thread id, so the thread must be current before the modal is built.
    ScopedLogicalThread on(a);
    ModalScope modal([&] { cancelled = true; });
    // The cancel callback runs inside post itself, before any delivery, but the close event stays
    // held until the scope ends.
    post(a, EventCloseWindow);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(modal.cancelled());
    deliverPending();
    EXPECT_TRUE(seen.empty());
  }
  deliverPending();
  EXPECT_EQ(seen, (Seen{{a, EventCloseWindow}}));
}

TEST_F(Hub, TimerTicksAreCoalescedToOnePending) {
  int a = recorder();
  timerTick(a);
  timerTick(a);
  timerTick(a);
  EXPECT_EQ(pendingEvents(a), 1);
  deliverPending();
  timerTick(a);
  deliverPending();
  EXPECT_EQ(seen, (Seen{{a, EventTimer}, {a, EventTimer}}));
}

TEST_F(Hub, TimerOneTicksOnTheNextTurnOfTheLoop) {
  QEventLoop loop;
  int a = startThread([&](int e, int) {
    seen.emplace_back(currentLogicalThread(), e);
    loop.quit();
  });
  setTimer(a, 1);
  EXPECT_EQ(timer(a), 1);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // only if it never ticks
  loop.exec();
  setTimer(a, 0);
  // ASSERT stops the test here, since front() on an empty vector is undefined.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), std::make_pair(a, EventTimer));
}

TEST_F(Hub, DestroyGroupPostsCloseRequestsToTheMembers) {
  int a = recorder();
  int b = recorder();
  TmCreate(a, nullptr, FindGroup, "MailFind");
  TmCreate(b, nullptr, NotToolsGroup, "BrowseMail");
  // Closing a group queues a close event rather than calling the handler, so a delivery is needed;
  // b is in another group and gets nothing.
  TmDestroyGroup(FindGroup);
  deliverPending();
  EXPECT_EQ(seen, (Seen{{a, EventCloseWindow}}));
}

}  // namespace
}  // namespace vm::qt

namespace vm::qt {
namespace {

TEST_F(Hub, DeferredPostWaitsForTheRegistryToChange) {
  int a = recorder();
  int b = recorder();
  TmCreate(b, nullptr, FindGroup, "MailFind");
  postWhenRegistryChanges(a, 1280, -1);
  deliverPending();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(deferredEvents(), 1);
  TmDestroy(b);  // the window closed
  deliverPending();
  EXPECT_EQ(seen, (Seen{{a, 1280}}));
  EXPECT_EQ(deferredEvents(), 0);
}

}  // namespace
}  // namespace vm::qt

// The Qt message boxes: text lines, the answer of a cancelled box, and a
// close request cancelling a box shown on a thread.
#include <gtest/gtest.h>

#include <QTimer>

#include "platform/core/logical_thread.h"
#include "platform/qt/events.h"
#include "platform/qt/message_presenter.h"
#include "platform/qt/thread_hub.h"
#include "tests/qt/qt_app.h"

namespace vm::qt {
namespace {

TEST(Presenter, BarAndCrLfBothBreakLines) {
  EXPECT_EQ(boxText("You May NOT Exit until Indexing Is Done.|This is to Avoid Corruption."),
            "You May NOT Exit until Indexing Is Done.\nThis is to Avoid Corruption.");
  EXPECT_EQ(boxText("a\r\nb\rc"), "a\nb\rc");
}

TEST(Presenter, CancelledBoxAnswersCancelThenNoThenTheDefault) {
  struct Case {
    unsigned buttons, def, want;
  };
  for (auto c :
       {Case{BtnYes | BtnNo | BtnCancel, BtnYes, BtnCancel}, Case{BtnYes | BtnNo, BtnYes, BtnNo},
        Case{BtnOk, BtnOk, BtnOk}, Case{BtnAbort | BtnRetry, BtnRetry, BtnRetry}})
    EXPECT_EQ(cancelAnswer(c.buttons, c.def), c.want);
}

TEST(Presenter, CloseRequestToTheThreadCancelsItsBox) {
  test::qtApp();
  resetThreads();
  QtMessagePresenter presenter;
  unsigned answer = 0;
  int closes = 0;
  int a = startThread([&](int e, int) {
    if (e == EventCloseWindow) ++closes;
  });
  {
    ScopedLogicalThread on(a);
    QTimer::singleShot(0, [a] { post(a, EventCloseWindow); });
    answer = presenter.show({"Delete it?", "Question", Icon::Question, BtnYes | BtnNo, BtnYes});
  }
  EXPECT_EQ(answer, static_cast<unsigned>(BtnNo));
  EXPECT_EQ(closes, 0);  // held until the box returned
  deliverPending();
  EXPECT_EQ(closes, 1);
  resetThreads();
}

}  // namespace
}  // namespace vm::qt

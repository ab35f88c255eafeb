// The busy count that keeps scheduled tasks from starting.
#include "lib/files/busy.h"

#include <gtest/gtest.h>

namespace vm {
namespace {

class BusyCount : public ::testing::Test {
 protected:
  void SetUp() override { resetBusyCount(); }
  void TearDown() override {
    resetBusyCount();
    setNextTaskHandler({});
  }
};

// The start of the program lowers once without a raise: nothing changes.
TEST_F(BusyCount, LoweringAtZeroStaysZero) {
  EXPECT_EQ(NextTask(BusyLower), 0);
  EXPECT_EQ(busyCount(), 0);
  EXPECT_EQ(NextTask(BusyTest), 0);
  NextTask(BusyRaise);
  EXPECT_EQ(NextTask(BusyTest), 1);
}

// Two windows raise; closing one still keeps tasks from starting.
TEST_F(BusyCount, TwoWindowsThenOneCloses) {
  EXPECT_EQ(NextTask(BusyRaise), 0);
  EXPECT_EQ(NextTask(BusyRaise), 0);
  EXPECT_EQ(busyCount(), 2);
  NextTask(BusyLower);
  EXPECT_EQ(busyCount(), 1);
  EXPECT_EQ(NextTask(BusyTest), 1);
  NextTask(BusyLower);
  EXPECT_EQ(NextTask(BusyTest), 0);
}

// Other actions belong to the task runner and reach its handler.
TEST_F(BusyCount, OtherActionsGoToTheTaskRunner) {
  EXPECT_EQ(NextTask(3), 0);
  int seen = 0;
  setNextTaskHandler([&](int action) {
    seen = action;
    return 7;
  });
  EXPECT_EQ(NextTask(3), 7);
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(NextTask(BusyTest), 0);
  EXPECT_EQ(seen, 3);
}

}  // namespace
}  // namespace vm

// The program's halt handler: files closed, nothing more shown, the process
// ends with the halt exit code.
#include "platform/qt/halt_handler.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/core/halt.h"

namespace vm::qt {
namespace {

TEST(HaltHandlerDeathTest, ClosesTheFilesAndEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        installProgramHaltHandler([] { std::fprintf(stderr, "files closed\n"); });
        halt("Probable access rights violation");
      },
      ::testing::ExitedWithCode(HaltExitCode), "files closed");
}

}  // namespace
}  // namespace vm::qt

// The import run's stager: a staged message lands in NewHR with its text.
#include <gtest/gtest.h>

#include "fake_services.h"
#include "lib/files/file_layer.h"
#include "lib/files/records.h"
#include "mailbox_builders.h"
#include "tests/support/program_dir.h"

namespace vm::test {
namespace {

TEST(Staging, ReaderAppendsToNewHR) {
  ProgramDir dir;
  OP_CLOSE(OpenShared, {10});
  FakeServices s(netscapeFolder(
      {mailText("Ann <ann@x.example>", "me@home.example", "hello", "first line\r\nsecond line\r\n"),
       mailText("bob@y.example", "me@home.example", "again", "b\r\n")}));
  s.stager = appendToNewHR;  // the run's stager: NewHR through the file layer
  readAll(s, 4000);
  auto& file = NewHR();
  ASSERT_EQ(file.records(), 2);
  file.set();
  ASSERT_EQ(file.next(), 0);
  EXPECT_EQ(+file.rec().MSGNUMBER, 4000u);
  EXPECT_EQ(fieldText(file.rec().S_CISADRESS), "ann@x.example");
  EXPECT_EQ(fieldText(file.rec().HEADING), "hello");
  EXPECT_EQ(file.memo(NHR::MSGTEXT), "first line\r\nsecond line\r\n");
  ASSERT_EQ(file.next(), 0);
  EXPECT_EQ(+file.rec().MSGNUMBER, 4001u);
  EXPECT_EQ(file.memo(NHR::MSGTEXT), "b\r\n");
  OP_CLOSE(CloseCounted, {10});
}

}  // namespace
}  // namespace vm::test

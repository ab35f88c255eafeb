// A real Netscape Mail folder through the import run with the standard
// readers, into a mailbox database.
#include "tests/import/import_fixture.h"

namespace vm::test {
namespace {

class NetscapeRun : public ImportFixture {};

TEST_F(NetscapeRun, ImportsTheFolderOnceAndSkipsItsDuplicatesTheSecondTime) {
  prepareSampleImport("movemailspool-crlf");
  const int32_t first = runStandardImport();
  EXPECT_GT(first, 0);
  openDatabase(3, {13, 4});
  EXPECT_EQ(Mail().records(), first);
  EXPECT_EQ(MsgText().records(), first);
  OP_CLOSE(CloseCounted, {13, 4});

  ImportRun.ImpPath = sources.string();
  EXPECT_EQ(runStandardImport(), 0);
  openDatabase(3, {13});
  EXPECT_EQ(Mail().records(), first);
  OP_CLOSE(CloseCounted, {13});
}

}  // namespace
}  // namespace vm::test

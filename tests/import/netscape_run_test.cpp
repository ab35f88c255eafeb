// A real Netscape Mail folder through the import run with the standard
// readers, into a mailbox database.
#include "tests/import/import_fixture.h"

#include "lib/import/own_address.h"

namespace vm::test {
namespace {

// The fixture below tests/data; beside this source when the environment
// does not name the data directory.
std::filesystem::path sample(const std::string& name) {
  std::filesystem::path p = dataFile("import/" + name);
  if (std::filesystem::exists(p)) return p;
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "import" / name;
}

class NetscapeRun : public ImportFixture {};

TEST_F(NetscapeRun, ImportsTheFolderOnceAndSkipsItsDuplicatesTheSecondTime) {
  std::filesystem::copy_file(sample("movemailspool-crlf"), sources / "Inbox");
  addDatabase(240000, "Kent", 2, 3, "kent@example.com");
  ImportRun.ImpFileList = "Inbox";
  ImportRun.ImpMailWanted = 1;
  ImportRun.ImpTargetKind = 2;
  uint8_t r = 0;
  std::string a, b;
  OwnAddress(OwnLoad, 240000, r, a, b);
  ImportWorker w(standardReaders());
  w.start();
  w.opened();
  while (w.step()) {
  }
  w.closeDown();
  int32_t first = w.figures().imported;
  EXPECT_GT(first, 0);
  openDatabase(3, {13, 4});
  EXPECT_EQ(Mail().records(), first);
  EXPECT_EQ(MsgText().records(), first);
  OP_CLOSE(CloseCounted, {13, 4});

  ImportRun.ImpPath = sources.string();
  ImportWorker again(standardReaders());
  again.start();
  again.opened();
  while (again.step()) {
  }
  again.closeDown();
  EXPECT_EQ(again.figures().imported, 0);
  openDatabase(3, {13});
  EXPECT_EQ(Mail().records(), first);
  OP_CLOSE(CloseCounted, {13});
}

}  // namespace
}  // namespace vm::test

// The real Eudora inbox (In.mbx with its table of contents In.toc) and the
// empty outbox through the import run with the standard readers, into a
// mailbox database.
#include <set>

#include "tests/import/import_fixture.h"

namespace vm::test {
namespace {

class EudoraRun : public ImportFixture {
 protected:
  void prepareEudora() {
    for (const char* name : {"In.mbx", "In.toc", "Out.mbx", "Out.toc"})
      std::filesystem::copy_file(dataFile(std::string("readers/eudora/") + name), sources / name);
    addDatabase(240000, "Kent", 2, 3, "eudtest@arlut.utexas.edu");
    ImportRun.ImpTypeName = "Eudora";
    ImportRun.ImpFileList = "In.mbx;Out.mbx";
    ImportRun.ImpMailWanted = 1;
    ImportRun.ImpTargetKind = 2;
    uint8_t r = 0;
    std::string a, b;
    OwnAddress(OwnLoad, 240000, r, a, b);
  }
};

TEST_F(EudoraRun, StoresTheFiveInboxMailsOnceAndNothingTheSecondTime) {
  prepareEudora();
  EXPECT_EQ(runStandardImport(), 5);
  openDatabase(3, {13, 4});
  EXPECT_EQ(Mail().records(), 5);
  EXPECT_EQ(MsgText().records(), 5);
  std::set<std::string> subjects;
  Mail().set();
  while (Mail().next() == 0) subjects.insert(fieldText(Mail().rec().SUBJECT));
  EXPECT_TRUE(subjects.contains("Email Attachment Test"));
  EXPECT_TRUE(subjects.contains("UT Department of Computer Science Newsletter:  New"));
  OP_CLOSE(CloseCounted, {13, 4});

  ImportRun.ImpPath = sources.string();
  EXPECT_EQ(runStandardImport(), 0);
  openDatabase(3, {13, 4});
  EXPECT_EQ(Mail().records(), 5);
  EXPECT_EQ(MsgText().records(), 5);
  OP_CLOSE(CloseCounted, {13, 4});
}

}  // namespace
}  // namespace vm::test

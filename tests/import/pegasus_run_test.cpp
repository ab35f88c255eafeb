// A Pegasus folder built from its layout through the import run with the
// standard readers, into a mailbox database.
#include <fstream>

#include "tests/import/import_fixture.h"

namespace vm::test {
namespace {

// Writes a two-message folder file, imports it twice and counts the stored records after each run,
// so the second half depends on what the first run left in the database.
class PegasusRun : public ImportFixture {};

TEST_F(PegasusRun, StoresEveryMessageOnceAndNothingTheSecondTime) {
  // The literal is split after \x1A because the F of "From" is a hex digit and would be read into
  // the escape. The second message has neither that byte nor a final newline, so only the end of
  // the file can finish it.
  std::ofstream(sources / "FOLDER.PMM", std::ios::binary)
      << std::string(16, '\0')
      << "From: Ann <ann@x.invalid>\nTo: kent@example.com\nSubject: Re: Test\n"
         "Date: Wed, 2 Jan 98 10:11\n\nHello wor=\nld\n\x1A"
         "From: Bob <bob@x.invalid>\nTo: kent@example.com\nSubject: Two\n"
         "Date: 3 Feb 1999 11:12:13\n\nLast line";
  addDatabase(240000, "Kent", 2, 3, "kent@example.com");
  ImportRun.ImpTypeName = "Pegasus";
  ImportRun.ImpFileList = "FOLDER.PMM";
  ImportRun.ImpMailWanted = 1;
  ImportRun.ImpTargetKind = 2;
  uint8_t r = 0;
  std::string a, b;
  OwnAddress(OwnLoad, 240000, r, a, b);

  EXPECT_EQ(runStandardImport(), 2);
  openDatabase(3, {13, 4});
  EXPECT_EQ(Mail().records(), 2);
  EXPECT_EQ(MsgText().records(), 2);
  OP_CLOSE(CloseCounted, {13, 4});

  // Only the path is set again here; the type, file list and target are not.
  ImportRun.ImpPath = sources.string();
  EXPECT_EQ(runStandardImport(), 0);
  openDatabase(3, {13});
  EXPECT_EQ(Mail().records(), 2);
  OP_CLOSE(CloseCounted, {13});
}

}  // namespace
}  // namespace vm::test

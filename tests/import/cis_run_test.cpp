// CIM message files and a filing cabinet through the import run with the
// standard readers: forum messages into the forum database the files name,
// mail into the mailbox with its carbon-copy rows, and a second import of
// the same files that stores nothing twice.
#include <fstream>

#include "platform/core/clock.h"
#include "tests/import/import_fixture.h"
#include "tests/readers/cis_builders.h"

namespace vm::test {
namespace {

class CisRun : public ImportFixture {
 protected:
  void write(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, so the file is flushed and closed by the end of the statement,
    // before a run can open it. Binary mode keeps the built bytes unchanged.
    std::ofstream(sources / name, std::ios::binary) << bytes;
  }

  // The mailbox "Box" (240000, directory 3) and the run's options.
  void prepare(const std::string& type, const std::string& files) {
    addDatabase(240000, "Box", 2, 3, "box@x.invalid");
    ImportRun.ImpTypeName = type;
    ImportRun.ImpFileList = files;
    // Mail and forum messages are both wanted, though the target is the mailbox; forum messages go
    // to the database their own file names.
    ImportRun.ImpMailWanted = 1;
    ImportRun.ImpForumWanted = 1;
    ImportRun.ImpTargetKind = 2;
    uint8_t r = 0;
    std::string a, b;
    OwnAddress(OwnLoad, 240000, r, a, b);
  }

  // The caller must have table 4 of the right directory open. The check is an EXPECT because
  // GoogleTest's ASSERT macros return without a value and do not compile in a function that
  // returns one.
  static std::string messageText(uint32_t number) {
    MsgText().clear();
    MsgText().rec().MSGNUMBER = number;
    EXPECT_EQ(MsgText().get(TXT::IdKey), 0) << number;
    return MsgText().memo(TXT::MSGTEXT);
  }

  // Needs table 3 open. The record is returned by value, so later lookups or a close do not change
  // what the caller holds.
  static MsgNmbrRecord header(uint32_t number) {
    MsgNmbr().clear();
    MsgNmbr().rec().MSGNUMBER = number;
    EXPECT_EQ(MsgNmbr().get(MSG::IdKey), 0) << number;
    return MsgNmbr().rec();
  }

  // Messages and texts of the forum database of that name.
  void expectForum(const std::string& name, int64_t messages, int64_t texts) {
    ForumsRecord db;
    ASSERT_TRUE(findDatabase(name, db));
    EXPECT_EQ(db.TYPE, 1);
    openDatabase(db.DIRNUMBER, {3, 4});
    EXPECT_EQ(MsgNmbr().records(), messages);
    EXPECT_EQ(MsgText().records(), texts);
    OP_CLOSE(CloseCounted, {3, 4});
  }

  // The carbon copies stored leave out the mailbox's own address.
  void expectMailbox(int64_t mails, int64_t copies) {
    openDatabase(3, {13, 17});
    EXPECT_EQ(Mail().records(), mails);
    EXPECT_EQ(CCR().records(), copies);
    OP_CLOSE(CloseCounted, {13, 17});
  }

  static std::vector<CimThreadMessage> thread() {
    std::vector<CimThreadMessage> msgs(3);
    const char* texts[] = {"First@b\n", "Second", "Third"};
    for (uint32_t i = 0; i < 3; ++i) {
      msgs[i].number = 100 + i;
      // Makes a chain in which each message answers the one before: 100 has reference 0, 101
      // refers to 100, and 102 refers to 101.
      msgs[i].ref = i == 0 ? 0 : 99 + i;
      msgs[i].text = texts[i];
    }
    return msgs;
  }
};

TEST_F(CisRun, WinCimFilesIntoTheirForumAndTheMailbox) {
  CimMail mail;
  mail.to8 = {{"Box", "box@x.invalid"}, {"Ann", "ann@x.invalid"}};
  mail.cc13 = {{"Cy", "70000,1"}};
  write("FORUM.MSG", cimForumFile({}));
  write("TONER.THD", cimThreadFile(thread()));
  write("MAIL.MSG", cimMailFile(mail));
  prepare("WinCIM", "FORUM.MSG;TONER.THD;MAIL.MSG");

  // One message from FORUM.MSG, three from TONER.THD and one mail make 5. The first two files name
  // the same forum, hence 4 messages in HARDWARE.
  EXPECT_EQ(runStandardImport(), 5);
  expectForum("HARDWARE", 4, 4);
  ForumsRecord db;
  ASSERT_TRUE(findDatabase("HARDWARE", db));
  openDatabase(db.DIRNUMBER, {3, 4});
  EXPECT_EQ(messageText(123456), "Hello\r\nWorld");
  // The text was written as "First@b\n"; the trailing "@b" and line end are not stored.
  EXPECT_EQ(messageText(100), "First");
  EXPECT_EQ(header(123456).DATE, dayNumber(1996, 3, 15));
  EXPECT_EQ(header(101).REFNUMBER, 100u);
  OP_CLOSE(CloseCounted, {3, 4});
  // The mail has three addressees, Box and Ann in the to list and Cy in the copy list. Leaving out
  // Box gives 2 rows.
  expectMailbox(1, 2);

  ImportRun.ImpPath = sources.string();
  EXPECT_EQ(runStandardImport(), 0);
  expectForum("HARDWARE", 4, 4);
  expectMailbox(1, 2);
}

TEST_F(CisRun, FilingCabinetIntoItsForumAndTheMailbox) {
  FcabForum first, second;
  first.number = 5000;
  second.number = 5001;
  second.ref = 5000;
  FcabMail mail;
  mail.to = {{"Box", "box@x.invalid"}, {"Ann", "ann@x.invalid"}, {"Cy", "70000.2"}};
  // The mail record sits between the two forum records, so the run has to choose the target record
  // by record and not once for the file.
  write("FCABINET.DAT",
        fcabFile({fcabForumRecord(first), fcabMailRecord(mail), fcabForumRecord(second)}));
  prepare("CompuServe 3.x", "FCABINET.DAT");

  EXPECT_EQ(runStandardImport(), 3);
  expectForum("HARDWARE", 2, 2);
  ForumsRecord db;
  ASSERT_TRUE(findDatabase("HARDWARE", db));
  openDatabase(db.DIRNUMBER, {3, 4});
  EXPECT_EQ(messageText(5001), "Hello\r\nWorld");
  EXPECT_EQ(header(5001).REFNUMBER, 5000u);
  EXPECT_EQ(header(5000).DATE, dayNumber(1997, 5, 21));
  OP_CLOSE(CloseCounted, {3, 4});
  expectMailbox(1, 2);

  ImportRun.ImpPath = sources.string();
  EXPECT_EQ(runStandardImport(), 0);
  expectForum("HARDWARE", 2, 2);
  expectMailbox(1, 2);
}

TEST_F(CisRun, AFileThatIsNoCabinetIsPassedOver) {
  // The name is that of a cabinet but the content is a CIM forum file. Under the type WinCIM the
  // same bytes would create HARDWARE, which makes the check for its absence below meaningful.
  write("FCABINET.DAT", cimForumFile({}));
  prepare("CompuServe 3.x", "FCABINET.DAT");
  EXPECT_EQ(runStandardImport(), 0);
  EXPECT_TRUE(dir.boxes().sawText("is not a CompuServe 3.x file!"));
  ForumsRecord db;
  EXPECT_FALSE(findDatabase("HARDWARE", db));
}

}  // namespace
}  // namespace vm::test

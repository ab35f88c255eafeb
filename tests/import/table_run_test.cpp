// The CISCOMM and NavCIS tables through whole import runs with the
// standard readers: into their databases, nothing stored twice, the tables
// left as they were, and a tick's bytes bounded.
#include <sys/stat.h>

#include "lib/files/globals.h"
#include "platform/core/clock.h"
#include "tests/import/import_fixture.h"
#include "tests/readers/table_builders.h"

namespace vm::test {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode, so carriage returns and NUL bytes come back as stored and two snapshots
// can be compared byte for byte. A file that cannot be opened gives an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives the modification time in nanoseconds since the epoch, or -1 when stat fails. The seconds
// are widened to 64 bits before the multiplication, which would overflow 32 bits.
int64_t mtimeNs(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return -1;
  return int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

// Tests here write a table and its memo file into the sources directory, describe the run in the
// global ImportRun, drive the worker with runTables, then open the target database to see what was
// stored. ImportRun keeps its settings between two runs of one test, which is how a repeated
// import is set up.
class TableRuns : public ImportFixture {
 protected:
  // One whole run with the standard readers; its figures, and the ticks in
  // which the reader was stepped.
  struct Outcome {
    ImportFigures figures;
    int readerTicks = 0;
  };
  // Drives the worker by hand in the order it needs: start, opened, then step until it returns
  // false. The guard ends a run that never finishes, so such a test fails on its figures instead
  // of hanging.
  static Outcome runTables() {
    Outcome o;
    ImportWorker w(standardReaders());
    w.start();
    w.opened();
    for (int guard = 0; guard < 100000; ++guard) {
      // The state is taken before the step, since the step itself may move the worker on to
      // another state. The step that returns false is not counted.
      bool reader = w.state() == ImportWorker::ReaderStep;
      if (!w.step()) break;
      if (reader) ++o.readerTicks;
    }
    // The figures are copied out while the worker is still up, before closeDown.
    o.figures = w.figures();
    w.closeDown();
    return o;
  }

  // Looks a message up by number in the database that is open at the moment, so openDatabase must
  // come first. The result is a copy and outlives the closing of the files.
  MsgNmbrRecord header(uint32_t number) {
    MsgNmbr().clear();
    MsgNmbr().rec().MSGNUMBER = number;
    EXPECT_EQ(MsgNmbr().get(MSG::IdKey), 0) << number;
    return MsgNmbr().rec();
  }

  // Sets up a type 2 database in directory 3, which the mail tests open by that number. OwnLoad
  // then makes its address the run's own; r, a and b only fill the parameter list here.
  void useMailbox() {
    addDatabase(240000, "Kent", 2, 3, "kent@example.com");
    uint8_t r = 0;
    std::string a, b;
    OwnAddress(OwnLoad, 240000, r, a, b);
  }
};

// Four rows go in: two ordinary ones, one numbered 0 and one marked deleted. The deleted one is
// imported too, so the first run gives three imported and one skipped.
TEST_F(TableRuns, CiscommForumTableIntoItsTargetOnceAndLeftAsItWas) {
  TableBuilder t(ciscommForumFields(), DbfWriter::Memo::Dbt);
  t.add({{"MSG_NUMBER", "123400"},
         {"MSG_DATE", "19960315"},
         {"MSG_SUBJEC", "Toner low"},
         {"MSG_SENDER", "Jo Smith"},
         {"MSG_SENDID", "70123.456"},
         {"MSG_RECVR", "All"},
         {"MSG_SECTNO", "4"},
         {"MSG_SECT", "Printers"},
         {"MSG_TEXT", "Hello\r\nWorld"}});
  t.add({{"MSG_NUMBER", "123456"},
         {"MSG_DATE", "19960316"},
         {"MSG_SUBJEC", "Toner low"},
         {"MSG_SENDER", "Ann"},
         {"MSG_SENDID", "70000,1"},
         {"MSG_RECVR", "Jo Smith"},
         {"MSG_RECVID", "70123,456"},
         {"MSG_PARENT", "123400"},
         {"MSG_SECTNO", "4"},
         {"MSG_SECT", "Printers"},
         {"MSG_TEXT", "Reply"}});
  t.add({{"MSG_NUMBER", "0"}, {"MSG_TEXT", "never"}});
  t.add({{"MSG_NUMBER", "123457"}, {"MSG_TEXT", "deleted, read all the same"}}, true);
  t.write(sources / "FORUM.DBF");
  // Bytes and times are taken before the first run and compared after the second, so both runs are
  // covered.
  const std::string dbf = slurp(sources / "FORUM.DBF"), dbt = slurp(sources / "FORUM.DBT");
  const auto dbfTime = mtimeNs(sources / "FORUM.DBF"), dbtTime = mtimeNs(sources / "FORUM.DBT");

  ImportRun.ImpTypeName = "CISCOMM";
  ImportRun.ImpFileList = "FORUM.DBF";
  ImportRun.ImpForumWanted = 1;
  ImportRun.ImpTargetKind = 1;
  ImportRun.ImpTargetName = "HARDWARE";
  Outcome first = runTables();
  EXPECT_EQ(first.figures.imported, 3);
  EXPECT_EQ(first.figures.skipped, 1);
  ForumsRecord db;
  ASSERT_TRUE(findDatabase("HARDWARE", db));
  EXPECT_EQ(+db.TYPE, 1);
  EXPECT_EQ(+db.MSGCOUNT, 3u);
  openDatabase(db.DIRNUMBER, {3, 4, 5, 6, 7});
  // The reply's MSG_PARENT of 123400 must arrive as REFNUMBER, and its date 19960316 as a day
  // number.
  MsgNmbrRecord reply = header(123456);
  EXPECT_EQ(+reply.REFNUMBER, 123400u);
  EXPECT_EQ(+reply.DATE, dayNumber(1996, 3, 16));
  OP_CLOSE(CloseCounted, {3, 4, 5, 6, 7});

  ImportRun.ImpPath = sources.string();
  Outcome second = runTables();
  EXPECT_EQ(second.figures.imported, 0);
  EXPECT_EQ(second.figures.skipped, 4);  // three already imported, one numbered 0
  // The record is looked up again because db is a copy from before the second run and would show
  // the old count.
  ASSERT_TRUE(findDatabase("HARDWARE", db));
  EXPECT_EQ(+db.MSGCOUNT, 3u);

  EXPECT_EQ(slurp(sources / "FORUM.DBF"), dbf);
  EXPECT_EQ(slurp(sources / "FORUM.DBT"), dbt);
  // The time is checked besides the bytes, as a rewrite with equal content would pass the byte
  // comparison.
  EXPECT_EQ(mtimeNs(sources / "FORUM.DBF"), dbfTime);
  EXPECT_EQ(mtimeNs(sources / "FORUM.DBT"), dbtTime);
}

// One mail comes from outside and one from the mailbox's own address, written in another case. The
// rows have no MSG_NUMBER, so the second run must know them again by something other than a
// number.
TEST_F(TableRuns, CiscommMailTableIntoTheMailbox) {
  useMailbox();
  TableBuilder t(ciscommMailFields(), DbfWriter::Memo::Dbt);
  t.add({{"MSG_DATE", "19970305"},
         {"MSG_TIME", "10:11"},
         {"MSG_SUBJEC", "Plans"},
         {"MSG_SENDER", "Bob"},
         {"MSG_SENDID", "internet:Bob@Example.com"},
         {"MSG_RECVID", "kent@example.com"},
         {"MSG_TEXT", "Body"}});
  t.add({{"MSG_DATE", "19970306"},
         {"MSG_SUBJEC", "Re: Plans"},
         {"MSG_SENDID", "KENT@example.com"},
         {"MSG_RECVR", "Bob"},
         {"MSG_RECVID", "INTERNET:bob@example.com"},
         {"MSG_TEXT", "Answer"}});
  t.write(sources / "MAIL.DBF", "mail.dbt");
  ImportRun.ImpTypeName = "CISCOMM";
  ImportRun.ImpFileList = "MAIL.DBF";
  ImportRun.ImpMailWanted = 1;
  ImportRun.ImpTargetKind = 2;
  ImportRun.ImpTargetName = "Kent";
  Outcome o = runTables();
  EXPECT_EQ(o.figures.imported, 2);
  openDatabase(3, {13, 4});
  EXPECT_EQ(Mail().records(), 2);
  OP_CLOSE(CloseCounted, {13, 4});
  ImportRun.ImpPath = sources.string();
  EXPECT_EQ(runTables().figures.imported, 0);
}

// A NavCIS 1.6x table of forum messages of one forum in two cases and a
// mail: one forum database, the mail in the mailbox.
TEST_F(TableRuns, NavCisTableIntoItsForumAndTheMailbox) {
  useMailbox();
  TableBuilder t(navCisFields(), DbfWriter::Memo::Fpt);
  // Builds a forum row in which only the forum's name and the message number vary. The memo text
  // needs its explicit length of 5, because a plain C string would end at the NUL after "l1".
  auto forum = [](const char* name, const char* number) {
    return Row{{"FORUM_NAME", name},
               {"INTERNAL", "3"},
               {"SEC_NUMBER", "4"},
               {"SEC_NAME", "Printers"},
               {"SUBJECT", "Toner"},
               {"SEND_ID", "70123,456"},
               {"SEND_NAME", "Jo Smith"},
               {"RECV_NAME", "All"},
               {"MSG_NUMBER", number},
               {"MSG_DATE", "05-Mar-97"},
               {"MSG_TEXT", std::string("l1\0l2", 5)}};
  };
  t.add(forum("Hardware", "4711"));
  t.add(forum("HARDWARE", "4712"));
  // The mail row names no forum and has INTERNAL 0; it goes to the mailbox set as the run's
  // target, while the forum rows go to the forum they name.
  t.add({{"INTERNAL", "0"},
         {"SEND_ID", "bob@example.com"},
         {"SEND_NAME", "Bob"},
         {"SUBJECT", "Hi"},
         {"MSG_DATE", "06-Mar-97"},
         {"MSG_TIME", "10:11"},
         {"MSG_TEXT", "mail text"}});
  // The memo file is named in lower case beside an upper-case table, so the reader has to find it
  // despite the difference. The text check below would fail without it.
  t.write(sources / "RECV.DBF", "recv.fpt");
  ImportRun.ImpTypeName = "NavCIS 1.6x";
  ImportRun.ImpFileList = "RECV.DBF";
  ImportRun.ImpMailWanted = 1;
  ImportRun.ImpForumWanted = 1;
  ImportRun.ImpTargetKind = 2;
  ImportRun.ImpTargetName = "Kent";
  GlobalRequest = 62;
  Outcome o = runTables();
  // GlobalRequest is global state, so it is put back as soon as the run is over.
  GlobalRequest = 0;
  EXPECT_EQ(o.figures.imported, 3);
  ForumsRecord db;
  ASSERT_TRUE(findDatabase("HARDWARE", db));
  ForumsRecord other;
  // The lookup distinguishes case: only the upper-case name exists, although the first row says
  // "Hardware". With both messages counted in it, this shows that no second database was made.
  EXPECT_FALSE(findDatabase("Hardware", other));
  EXPECT_EQ(+db.MSGCOUNT, 2u);
  openDatabase(db.DIRNUMBER, {3, 4});
  MsgText().clear();
  MsgText().rec().MSGNUMBER = 4711;
  ASSERT_EQ(MsgText().get(TXT::IdKey), 0);
  // The NUL inside the memo is stored as a line break, CR LF.
  EXPECT_EQ(MsgText().memo(TXT::MSGTEXT), "l1\r\nl2");
  OP_CLOSE(CloseCounted, {3, 4});
  openDatabase(3, {13});
  EXPECT_EQ(Mail().records(), 1);
  OP_CLOSE(CloseCounted, {13});
}

// Records of three 64,000-byte memos each: the run reads no more than a
// tick's bytes per tick, whatever its records per tick.
TEST_F(TableRuns, ATickReadsABoundedNumberOfBytes) {
  TableBuilder t(navCisFields(), DbfWriter::Memo::Fpt);
  // Three such memos make 192,000 bytes a record, and six records 1,152,000. At 384,000 bytes a
  // tick that takes at least three reader ticks.
  const std::string big(64000, 'x');
  for (int i = 1; i <= 6; ++i)
    t.add({{"FORUM_NAME", "BIG"},
           {"INTERNAL", "1"},
           {"MSG_NUMBER", std::to_string(i)},
           {"MSG_TEXT", big},
           {"NAV_CODES", big},
           {"GROUP_LIST", big}});
  t.write(sources / "HRECV.DBF");
  ImportRun.ImpTypeName = "NavCIS 1.7x-";
  ImportRun.ImpFileList = "HRECV.DBF";
  ImportRun.ImpForumWanted = 1;
  Outcome o = runTables();
  EXPECT_EQ(o.figures.imported, 6);
  EXPECT_GE(o.readerTicks, 3);  // two records (384,000 bytes) per tick at most
}

}  // namespace
}  // namespace vm::test

// The CISCOMM and NavCIS table readers over tables built byte by byte: one
// table per message kind checked field by field, the staging record cleared
// per record, the numbers the tables may give, and every cut of a table.
#include "lib/readers/table_readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "platform/core/clock.h"
#include "tests/readers/table_builders.h"

namespace vm::test {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder and a run context set to take everything. A test fills a builder
// and hands it to ciscomm() or navcis(), which write the table to disk and read it back through
// runTable, so the driver and the reader are both exercised.
class TableReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // Two random numbers in the name keep test processes running at the same time out of each
    // other's folders.
    dir = fs::temp_directory_path() / ("vm-tables-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir);
    s.ctx.ImpTypeName = "CISCOMM";
    s.ctx.ImpForumWanted = 1;
    s.ctx.ImpMailWanted = 1;
    s.ctx.ImpFilter = 1;
    s.ctx.ImpTargetName = "HARDWARE";
    s.ctx.ImpTargetKind = 1;
  }
  // The record files are reached through functions and outlive the fixture, so one left open would
  // carry over into the next test. They are closed before the folder goes because some platforms
  // refuse to delete an open file. This also runs after a failed ASSERT.
  void TearDown() override {
    DbfForumMsg().close();
    DbfMailMsg().close();
    DbfNavMsg().close();
    fs::remove_all(dir);
  }

  // Mail goes to the user's own mailbox, target kind 2, and forum messages to kind 1. The target
  // name is set only for mail and then stays, so a test that needs both must run its forum table
  // first to see HARDWARE.
  TableRun ciscomm(TableBuilder& t, bool mail) {
    s.ctx.ImpTargetKind = mail ? 2 : 1;
    if (mail) s.ctx.ImpTargetName = s.ctx.ImpOwnName;
    t.write(dir / "CIS.DBF");
    CiscommReader reader;
    return runTable(s, mail ? static_cast<store::RecordFile&>(DbfMailMsg()) : DbfForumMsg(),
                    dir / "CIS.DBF", reader);
  }

  // The format picks the type name, the file names and the request passed to the reader: 62 reads
  // RECV.DBF with recv.fpt, any other value HRECV.DBF with hrecv.fpt.
  TableRun navcis(TableBuilder& t, int32_t format) {
    s.ctx.ImpTypeName = format == 62 ? "NavCIS 1.6x" : "NavCIS 1.7x-";
    t.write(dir / (format == 62 ? "RECV.DBF" : "HRECV.DBF"),
            format == 62 ? "recv.fpt" : "hrecv.fpt");
    NavCisTableReader reader;
    return runTable(s, DbfNavMsg(), dir / (format == 62 ? "RECV.DBF" : "HRECV.DBF"), reader,
                    format);
  }

  static TableBuilder ciscommForum() {
    return TableBuilder(ciscommForumFields(), DbfWriter::Memo::Dbt);
  }
  static TableBuilder ciscommMail() {
    return TableBuilder(ciscommMailFields(), DbfWriter::Memo::Dbt);
  }
  static TableBuilder navCis() { return TableBuilder(navCisFields(), DbfWriter::Memo::Fpt); }

  // A NavCIS forum message of HARDWARE, section 4.
  static Row navForum(const std::string& number) {
    // INTERNAL is nonzero here and 0 in the mail rows of these tests. The CR LF after the subject
    // and the time are there to be dropped: a forum message is staged with a trimmed heading and
    // time 0. Tests change or erase single fields by name before adding the row.
    return {{"FORUM_NAME", "Hardware"},   {"INTERNAL", "12"},
            {"SEC_NUMBER", "4"},          {"SEC_NAME", "Printers-Laser"},
            {"SUBJECT", "Toner low\r\n"}, {"SEND_ID", "70123.456"},
            {"SEND_NAME", "Jo Smith"},    {"RECV_NAME", "All"},
            {"MSG_NUMBER", number},       {"MSG_PARENT", "4700"},
            {"MSG_DATE", "05-Mar-97"},    {"MSG_TIME", "10:11"},
            {"MSG_TEXT", "Body"}};
  }

  // One set of services serves all runs of a test. runTable reports staged and skipped messages
  // per run, but the counter and the list of targets go on growing across runs.
  FakeServices s{""};
  fs::path dir;
};

TEST_F(TableReaders, CiscommForumMessageFieldByField) {
  auto t = ciscommForum();
  // The values need conversion on purpose: blanks before the number, a dot in the sender's id, a
  // prefix on the recipient's, and a text with an empty line in front and a closing "@b" line,
  // both of which must be gone from the staged text.
  t.add({{"MSG_NUMBER", "    123456"},
         {"MSG_DATE", "19960315"},
         {"MSG_TIME", "10:11"},
         {"MSG_SUBJEC", "Toner low"},
         {"MSG_SENDER", "Jo Smith"},
         {"MSG_SENDID", "70123.456"},
         {"MSG_RECVR", "All"},
         {"MSG_RECVID", "INTERNET:ab"},
         {"MSG_PARENT", "123400"},
         {"MSG_SECTNO", "4"},
         {"MSG_SECT", "Printers"},
         {"MSG_TEXT", "\r\nHello\r\nWorld\r\n@b"}});
  t.add({{"MSG_NUMBER", "123457"}, {"MSG_SENDID", "internet:ab"}, {"MSG_TEXT", "Two"}});
  TableRun r = ciscomm(t, false);
  ASSERT_EQ(r.opened, 0);
  ASSERT_EQ(r.staged.size(), 2u);
  EXPECT_EQ(r.skipped, 0);
  const NewHRRecord& m = r.staged[0].rec;
  // The table has no such column, so the 7 comes from outside the row.
  EXPECT_EQ(+m.INTERNAL, 7u);
  EXPECT_EQ(text(m.FOR_DESCRIPTION), "HARDWARE");  // the target's name
  EXPECT_EQ(+m.MSGNUMBER, 123456u);
  EXPECT_EQ(+m.REFNUMBER, 123400u);
  EXPECT_EQ(+m.SECTIONNUMBER, 4);
  EXPECT_EQ(text(m.SEC_DESCRIPTION), "Printers");
  EXPECT_EQ(text(m.HEADING), "Toner low");
  EXPECT_EQ(text(m.S_NAME), "Jo Smith");
  EXPECT_EQ(text(m.S_CISADRESS), "70123,456");
  EXPECT_EQ(text(m.R_NAME), "All");
  EXPECT_EQ(text(m.R_CISADRESS), "ab");
  EXPECT_EQ(+m.DATE, dayNumber(1996, 3, 15));
  EXPECT_EQ(+m.TIME, 0);  // forum messages have no time
  EXPECT_EQ(+m.MAILTYPE, 0);
  EXPECT_EQ(text(m.RECIPTYPE), "");
  EXPECT_EQ(+m.DUMMY, 0);
  EXPECT_EQ(r.staged[0].text, "Hello\r\nWorld");
  // Only the upper-case prefix goes in a forum message.
  EXPECT_EQ(text(r.staged[1].rec.S_CISADRESS), "internet:ab");
  EXPECT_EQ(+r.staged[1].rec.REFNUMBER, 0u);
  EXPECT_EQ(text(r.staged[1].rec.SEC_DESCRIPTION), "");
  // The target is asked for once per record, not once per run, hence the same name twice.
  EXPECT_EQ(s.targets, (std::vector<std::string>{"HARDWARE", "HARDWARE"}));
}

TEST_F(TableReaders, CiscommReceivedMailFieldByField) {
  auto t = ciscommMail();
  t.add({{"MSG_NUMBER", "55"},
         {"MSG_DATE", "19970305"},
         {"MSG_TIME", "10:11"},
         {"MSG_SUBJEC", "Plans"},
         {"MSG_SENDER", "Bob"},
         {"MSG_SENDID", "internet:Bob@Example.com"},
         {"MSG_RECVR", "Me"},
         {"MSG_RECVID", "70000,1"},
         {"MSG_TEXT", "From: bob@example.com\r\n\r\nBody"}});
  s.counter = 250000;
  TableRun r = ciscomm(t, true);
  ASSERT_EQ(r.staged.size(), 1u);
  const NewHRRecord& m = r.staged[0].rec;
  EXPECT_EQ(text(m.FOR_DESCRIPTION), "My Mailbox");
  EXPECT_EQ(+m.MSGNUMBER, 250000u);  // the run counter, not the table's number
  // A mail's reference number is its own number, and each staged mail moves the counter on by one.
  EXPECT_EQ(+m.REFNUMBER, 250000u);
  EXPECT_EQ(s.counter, 250001u);
  EXPECT_EQ(+m.MAILTYPE, 1);
  EXPECT_EQ(text(m.RECIPTYPE), "TO");
  EXPECT_EQ(text(m.HEADING), "Plans");
  EXPECT_EQ(text(m.S_NAME), "Bob");
  // In mail the prefix goes in either case and the address is made lower-case, whereas a forum
  // message keeps a lower-case "internet:".
  EXPECT_EQ(text(m.S_CISADRESS), "bob@example.com");
  EXPECT_EQ(text(m.R_NAME), "My Mailbox");
  EXPECT_EQ(text(m.R_CISADRESS), "me@home.example");
  EXPECT_EQ(+m.DATE, dayNumber(1997, 3, 5));
  EXPECT_EQ(+m.TIME, clockValue(10, 11, 0));
  EXPECT_EQ(+m.SECTIONNUMBER, 0);
  EXPECT_EQ(r.staged[0].text, "Body\r\n");  // the mail header is cleaned away
}

TEST_F(TableReaders, CiscommSentMailFieldByField) {
  auto t = ciscommMail();
  // The sender id matches the user's own address except for its case, so the comparison has to
  // ignore case for this to count as sent. "Kent" then gives way to the mailbox's name, and the
  // recipient is taken from the row.
  t.add({{"MSG_DATE", "19970306"},
         {"MSG_TIME", " 9:05"},
         {"MSG_SUBJEC", "Re: Plans"},
         {"MSG_SENDER", "Kent"},
         {"MSG_SENDID", "ME@home.example"},
         {"MSG_RECVR", "Ann"},
         {"MSG_RECVID", "INTERNET:Ann@X.invalid"},
         {"MSG_TEXT", "Reply\nline"}});
  TableRun r = ciscomm(t, true);
  ASSERT_EQ(r.staged.size(), 1u);
  const NewHRRecord& m = r.staged[0].rec;
  EXPECT_EQ(+m.MAILTYPE, 2);
  EXPECT_EQ(text(m.S_NAME), "My Mailbox");
  EXPECT_EQ(text(m.S_CISADRESS), "me@home.example");
  EXPECT_EQ(text(m.R_NAME), "Ann");
  EXPECT_EQ(text(m.R_CISADRESS), "ann@x.invalid");
  EXPECT_EQ(+m.TIME, clockValue(9, 5, 0));
  EXPECT_EQ(text(m.HEADING), "Re: Plans");
  EXPECT_EQ(r.staged[0].text, "Reply\nline");  // CISCOMM texts keep their line ends
}

TEST_F(TableReaders, NavCis16ForumMessageFieldByField) {
  auto t = navCis();
  Row row = navForum("4711");
  // The length is given because a string built from the bare literal would stop at the first NUL
  // and hold just "l1". Of the two NULs, the inner one becomes CR LF and the last one is trimmed.
  row["MSG_TEXT"] = std::string("l1\0l2\0", 6);
  // Both marks are set to show which wins: KEEP alone gives status 1, but with IS_DELETE the
  // result is 2. The file name in BFILENAME leaves the staged text alone, which still comes from
  // the memo.
  row["KEEP"] = "T";
  row["IS_DELETE"] = "T";
  row["BFILENAME"] = "/etc/passwd";
  t.add(row);
  TableRun r = navcis(t, 62);
  ASSERT_EQ(r.opened, 0);
  ASSERT_EQ(r.staged.size(), 1u);
  const NewHRRecord& m = r.staged[0].rec;
  EXPECT_EQ(text(m.FOR_DESCRIPTION), "HARDWARE");
  EXPECT_EQ(+m.MSGNUMBER, 4711u);
  EXPECT_EQ(+m.REFNUMBER, 4700u);
  EXPECT_EQ(+m.SECTIONNUMBER, 4);
  EXPECT_EQ(text(m.SEC_DESCRIPTION), "Printers-Laser");
  EXPECT_EQ(text(m.HEADING), "Toner low");  // its final CR LF removed
  EXPECT_EQ(text(m.S_NAME), "Jo Smith");
  EXPECT_EQ(text(m.S_CISADRESS), "70123,456");
  EXPECT_EQ(text(m.R_NAME), "All");
  EXPECT_EQ(text(m.R_CISADRESS), "");
  EXPECT_EQ(+m.DATE, dayNumber(1997, 3, 5));
  EXPECT_EQ(+m.TIME, 0);
  EXPECT_EQ(+m.DUMMY, 2);  // keep, then delete
  EXPECT_EQ(+m.MAILTYPE, 0);
  EXPECT_EQ(r.staged[0].text, "l1\r\nl2");
}

TEST_F(TableReaders, NavCis17MailsReceivedAndSent) {
  auto t = navCis();
  t.add({{"INTERNAL", "0"},
         {"SEC_NUMBER", "0"},
         {"SUBJECT", "Hello"},
         {"SEND_ID", "INTERNET:Bob@Example.COM"},
         {"SEND_NAME", "Bob"},
         {"RECV_ID", "me@home.example"},
         {"RECV_NAME", "Me"},
         {"MSG_NUMBER", "0"},
         {"MSG_DATE", "28-Feb-98"},
         {"MSG_TIME", " 9:05\r\n"},
         {"KEEP", "T"},
         {"MSG_TEXT", "one\ntwo\n"}});
  // The prefix must come off before the sender is compared with the user's own address, or this
  // mail would count as received. The row also has a time with seconds and a two-digit year that
  // falls after 2000.
  t.add({{"INTERNAL", "0"},
         {"SEND_ID", "internet:me@home.example"},
         {"SEND_NAME", "Kent"},
         {"RECV_ID", "75046.2325"},
         {"RECV_NAME", "Jon"},
         {"MSG_DATE", "01-Jan-05"},
         {"MSG_TIME", "9:05:07"},
         {"MSG_TEXT", "a\r\nb\nc"}});
  t.add({{"INTERNAL", "0"}, {"SEND_ID", "x@y.invalid"}, {"MSG_TIME", "12"}});
  s.counter = 500;
  TableRun r = navcis(t, 76);
  ASSERT_EQ(r.staged.size(), 3u);
  const NewHRRecord& a = r.staged[0].rec;
  EXPECT_EQ(text(a.FOR_DESCRIPTION), "My Mailbox");
  EXPECT_EQ(+a.MSGNUMBER, 500u);
  EXPECT_EQ(+a.REFNUMBER, 500u);
  EXPECT_EQ(+a.MAILTYPE, 1);
  EXPECT_EQ(text(a.RECIPTYPE), "TO");
  EXPECT_EQ(text(a.S_CISADRESS), "bob@example.com");
  EXPECT_EQ(text(a.S_NAME), "Bob");
  EXPECT_EQ(text(a.R_CISADRESS), "me@home.example");
  EXPECT_EQ(text(a.R_NAME), "My Mailbox");
  EXPECT_EQ(text(a.HEADING), "Hello");
  EXPECT_EQ(+a.DATE, dayNumber(1998, 2, 28));
  EXPECT_EQ(+a.TIME, clockValue(9, 5, 0));
  EXPECT_EQ(+a.DUMMY, 1);
  EXPECT_EQ(r.staged[0].text, "one\r\ntwo");  // bare line feeds become CR LF in mail

  const NewHRRecord& b = r.staged[1].rec;
  EXPECT_EQ(+b.MSGNUMBER, 501u);
  EXPECT_EQ(+b.MAILTYPE, 2);
  EXPECT_EQ(text(b.S_CISADRESS), "me@home.example");
  EXPECT_EQ(text(b.S_NAME), "My Mailbox");
  EXPECT_EQ(text(b.R_CISADRESS), "75046,2325");
  EXPECT_EQ(text(b.R_NAME), "Jon");
  EXPECT_EQ(+b.DATE, dayNumber(2005, 1, 1));
  EXPECT_EQ(+b.TIME, clockValue(9, 5, 7));
  EXPECT_EQ(+b.DUMMY, 0);
  EXPECT_EQ(r.staged[1].text, "a\r\nb\nc");  // a text with CR LF keeps its bare line feeds

  EXPECT_EQ(+r.staged[2].rec.TIME, 0);  // "12" is no time
  // Three mails starting from 500 take 500, 501 and 502; the one with the unusable time uses up a
  // number as well.
  EXPECT_EQ(s.counter, 503u);
}

TEST_F(TableReaders, NavCis17ForumTextKeepsItsLineFeeds) {
  auto t = navCis();
  Row row = navForum("4711");
  row["MSG_TEXT"] = "a\nb\n";
  t.add(row);
  TableRun r = navcis(t, 76);
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(r.staged[0].text, "a\nb");  // only the line feed at the end is trimmed
}

// Nothing of one record reaches the next: a forum message after a sent mail
// with a status has no mail direction, recipient type, time or status.
TEST_F(TableReaders, EachRecordStartsFromAClearedStagingRecord) {
  auto t = navCis();
  t.add({{"INTERNAL", "0"},
         {"SEC_NUMBER", "9"},
         {"SEC_NAME", "Mail section"},
         {"SEND_ID", "me@home.example"},
         {"MSG_TIME", "10:11"},
         {"KEEP", "T"},
         {"MSG_TEXT", "mail"}});
  Row forum = navForum("4711");
  // With the section fields blank in the second row, a 9 or "Mail section" left over from the mail
  // would show. The row keeps its MSG_TIME, so time 0 below also proves that forum times are
  // ignored.
  forum.erase("SEC_NAME");
  forum.erase("SEC_NUMBER");
  t.add(forum);
  TableRun r = navcis(t, 76);
  ASSERT_EQ(r.staged.size(), 2u);
  EXPECT_EQ(+r.staged[0].rec.MAILTYPE, 2);
  const NewHRRecord& f = r.staged[1].rec;
  EXPECT_EQ(+f.MAILTYPE, 0);
  EXPECT_EQ(text(f.RECIPTYPE), "");
  EXPECT_EQ(+f.TIME, 0);
  EXPECT_EQ(+f.DUMMY, 0);
  EXPECT_EQ(+f.SECTIONNUMBER, 0);
  EXPECT_EQ(text(f.SEC_DESCRIPTION), "");
}

// Forum numbers 1 to 8,999,999 are staged; 0, 9,000,000 and more, and
// numbers that are not numbers, are skipped and counted.
TEST_F(TableReaders, ForumNumbersOutsideTheirRangeAreSkippedAndCounted) {
  struct Case {
    std::string number;
    bool staged;
  };
  // Both ends of the range are tried with their neighbours: 0 and 1, 8999999 and 9000000. Staging
  // keeps the table's order, so 8999999 comes out before 1.
  const std::vector<Case> cases = {{"0", false}, {"9000000", false},  {"8999999", true},
                                   {"1", true},  {"99999999", false}, {"", false}};
  auto nav = navCis();
  auto cis = ciscommForum();
  for (const Case& c : cases) {
    nav.add(navForum(c.number));
    cis.add({{"MSG_NUMBER", c.number}, {"MSG_TEXT", "x"}});
  }
  // These two go only into the CISCOMM table, whose number column is a character field; in NavCIS
  // it is numeric. They raise the skipped count from the four shared bad cases to six.
  cis.add({{"MSG_NUMBER", "12a"}, {"MSG_TEXT", "x"}});
  cis.add({{"MSG_NUMBER", "-5"}, {"MSG_TEXT", "x"}});
  TableRun n = navcis(nav, 62);
  ASSERT_EQ(n.staged.size(), 2u);
  EXPECT_EQ(+n.staged[0].rec.MSGNUMBER, 8999999u);
  EXPECT_EQ(+n.staged[1].rec.MSGNUMBER, 1u);
  EXPECT_EQ(n.skipped, 4);
  TableRun c = ciscomm(cis, false);
  ASSERT_EQ(c.staged.size(), 2u);
  EXPECT_EQ(+c.staged[0].rec.MSGNUMBER, 8999999u);
  EXPECT_EQ(c.skipped, 6);
}

// The table's own field order does not matter.
TEST_F(TableReaders, ReorderedFieldsGiveTheSameRows) {
  auto fields = navCisFields();
  std::reverse(fields.begin(), fields.end());
  TableBuilder reversed(fields, DbfWriter::Memo::Fpt);
  auto ordered = navCis();
  Row row = navForum("4711");
  row["RECV_ID"] = "[70000, 1]";
  // Rows are given by field name, so each builder puts the same values into its own column order.
  for (auto* t : {&reversed, &ordered}) t->add(row);
  TableRun a = navcis(ordered, 62);
  TableRun b = navcis(reversed, 62);
  ASSERT_EQ(a.staged.size(), 1u);
  ASSERT_EQ(b.staged.size(), 1u);
  // Comparing raw bytes is stricter than comparing fields: it also covers what lies behind the end
  // of short texts, so both records must start out cleared the same way. A forum message is used
  // because a mail's number comes from the counter and would differ between the two runs.
  EXPECT_EQ(std::memcmp(&a.staged[0].rec, &b.staged[0].rec, sizeof(NewHRRecord)), 0);
  EXPECT_EQ(a.staged[0].text, b.staged[0].text);
  EXPECT_EQ(text(a.staged[0].rec.R_CISADRESS), "70000,1");
}

// Kinds that are not wanted, closed databases, filter 2 and blank database
// names: nothing staged, every record counted; the databases are asked
// for, so a run with filter 2 still creates them.
TEST_F(TableReaders, SkipsThatStageNothingAreCounted) {
  // Three records are read in each run: a forum message, a mail and a forum message without a
  // forum name. Staged and skipped therefore have to add up to three each time.
  auto t = navCis();
  t.add(navForum("1"));
  t.add({{"INTERNAL", "0"}, {"SEND_ID", "x@y.invalid"}});
  Row blank = navForum("2");
  blank["FORUM_NAME"] = "";
  t.add(blank);

  s.ctx.ImpForumWanted = 0;
  TableRun r = navcis(t, 76);
  EXPECT_EQ(r.staged.size(), 1u);  // the mail
  EXPECT_EQ(r.skipped, 2);

  s.ctx.ImpForumWanted = 1;
  s.ctx.ImpFilter = 2;
  // The first run has already asked for targets, so the list is emptied to show only what the run
  // with filter 2 asks for. Three records give two names, since the blank forum name is never
  // asked for.
  s.targets.clear();
  r = navcis(t, 76);
  EXPECT_EQ(r.staged.size(), 0u);
  EXPECT_EQ(r.skipped, 3);
  EXPECT_EQ(s.targets, (std::vector<std::string>{"HARDWARE", "My Mailbox"}));

  s.ctx.ImpFilter = 1;
  // The fake now turns messages away, which stands for a closed database; wanted kinds and filter
  // 1 do not help then.
  s.takes = false;
  r = navcis(t, 76);
  EXPECT_EQ(r.staged.size(), 0u);
  EXPECT_EQ(r.skipped, 3);
}

// A record that the driver cannot read is counted and the next one read.
TEST_F(TableReaders, ADamagedRecordIsCountedAndTheNextConverted) {
  auto t = ciscommForum();
  t.add({{"MSG_NUMBER", "1"}, {"MSG_TEXT", "one"}});
  t.add({{"MSG_NUMBER", "2"}, {"MSG_TEXT", "two"}});
  t.write(dir / "CIS.DBF");
  std::string dbf = t.writer().dbf();
  // The first record's memo pointer: the record starts after the header.
  const std::size_t header = 32 * (ciscommForumFields().size() + 1) + 1;
  // Starts at 1 because each xBase record opens with a one-byte deletion mark. The widths of the
  // fields before MSG_TEXT add 181, so the pointer lies 182 bytes into the record, after a header
  // of 32 * 24 + 1 = 769 bytes.
  std::size_t memoAt = 1;
  for (const auto& f : ciscommForumFields()) {
    if (f.name == "MSG_TEXT") break;
    memoAt += f.width;
  }
  // The new pointer has exactly the field's ten characters, so nothing after it moves and the
  // second record stays readable. The "x" keeps it from being a number.
  dbf.replace(header + memoAt, 10, "    99999x");
  DbfWriter::writeBytes(dir / "CIS.DBF", dbf);
  CiscommReader reader;
  TableRun r = runTable(s, DbfForumMsg(), dir / "CIS.DBF", reader);
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(+r.staged[0].rec.MSGNUMBER, 2u);
  EXPECT_EQ(r.skipped, 1);
}

// Every prefix of a table and of its memo file: the run ends, and never
// stages or counts more than the table's records.
TEST_F(TableReaders, EveryCutOfATableEndsCleanly) {
  auto t = navCis();
  t.add(navForum("4711"));
  t.add({{"INTERNAL", "0"}, {"SEND_ID", "x@y.invalid"}, {"MSG_TEXT", "mail"}});
  const std::string dbf = t.writer().dbf(), memo = t.writer().memo();
  auto run = [&](const std::string& d, const std::string& m) {
    DbfWriter::writeBytes(dir / "RECV.DBF", d);
    DbfWriter::writeBytes(dir / "recv.fpt", m);
    // Fresh services for each cut keep the staged messages from piling up over the many runs; the
    // context is copied so that the wanted kinds and the filter stay those of the fixture.
    FakeServices fresh("");
    fresh.ctx = s.ctx;
    NavCisTableReader reader;
    TableRun r = runTable(fresh, DbfNavMsg(), dir / "RECV.DBF", reader, 62);
    // A cut table may still claim two records in its header while their bytes are gone. Each
    // record may be staged or counted once, never both.
    EXPECT_LE(r.staged.size() + static_cast<std::size_t>(r.skipped), 2u);
    return r.staged.size();
  };
  // The whole table must give both messages first; otherwise the cuts below could pass with a
  // reader that stages nothing.
  EXPECT_EQ(run(dbf, memo), 2u);
  // The table is cut at every third length, 0, 3, 6 and so on, with its memo whole; then the memo
  // is cut at every length with the table whole.
  for (std::size_t n = 0; n < dbf.size(); n += 3) run(dbf.substr(0, n), memo);
  for (std::size_t n = 0; n < memo.size(); ++n) run(dbf, memo.substr(0, n));
}

TEST(TableValues, NumbersTimesAndDates) {
  EXPECT_EQ(tableNumber("    123456"), 123456);
  EXPECT_EQ(tableNumber("          "), 0);
  // Three outcomes are kept apart: a blank field is 0, a field with anything but one number is -1,
  // and twenty nines, too many for 64 bits, must come out at or above the limit instead of
  // wrapping round to a small number.
  EXPECT_EQ(tableNumber("12 3"), -1);
  EXPECT_GE(tableNumber("99999999999999999999"), kTableNumberLimit);
  struct TimeCase {
    const char* text;
    int32_t clock;
  };
  // The list's type is spelled out because nested braces alone give the loop nothing to deduce it
  // from. Seconds may be left out, but minutes need two digits and hours end at 23; whatever does
  // not fit gives 0.
  for (const TimeCase& c : std::initializer_list<TimeCase>{{" 9:05\r\n", clockValue(9, 5, 0)},
                                                           {"9:05:07", clockValue(9, 5, 7)},
                                                           {"23:59:59", clockValue(23, 59, 59)},
                                                           {"12", 0},
                                                           {"24:00", 0},
                                                           {"9:5", 0},
                                                           {"ab:cd", 0},
                                                           {"", 0}})
    EXPECT_EQ(navCisTime(c.text), c.clock) << c.text;
  EXPECT_EQ(ciscommTime("10:11"), clockValue(10, 11, 0));
  EXPECT_EQ(ciscommTime("10.11"), 0);
  EXPECT_EQ(navCisDate("05-Mar-97"), dayNumber(1997, 3, 5));
  EXPECT_EQ(navCisDate("05-M\xE4r-04"), dayNumber(2004, 3, 5));  // German, 8-bit
  // Month names must match in case and the day needs two digits; a date that fails either gives 0,
  // as an empty one does.
  EXPECT_EQ(navCisDate("05-mar-97"), 0);
  EXPECT_EQ(navCisDate("5-Mar-97"), 0);
  EXPECT_EQ(navCisDate(""), 0);
}

}  // namespace
}  // namespace vm::test

// The Golden Compass reader: a real forum capture read as a Golden Compass
// file, the line-break codes, mail in and out, the budgets per call, and
// every fixture cut at every byte.
#include "lib/readers/golden_compass_reader.h"

#include <gtest/gtest.h>

#include "capture_services.h"

namespace vm::test {
namespace {

// Text captures, read from data files or put together line by line, are run through a
// GoldenCompassReader by stepAll, and the tests compare the messages, skips and numbers left in
// the CaptureServices. Mail files are opened with 2 as the third argument of the services. The
// budget goes to the reader on its calls, and the returned perCall and progress lists show how the
// work was divided. The splitting of text at line-break codes is tested directly through
// GcTextLines.
Stepped readGc(CaptureServices& s, int32_t budget = 10) {
  GoldenCompassReader r;
  return stepAll(s, r, budget);
}

// Pairs a text that may hold codes and line feeds with the lines expected from it.
struct CodeCase {
  std::string line;
  std::vector<std::string> lines;
};

TEST(GoldenCompassText, CodesBecomeLineBreaks) {
  // Position decides what a code does: "@b" before a line feed or at the end of a longer text goes
  // away, but inside a line it stays as text. A plain line feed also splits, a closing one adds no
  // empty line, and an empty text still gives one empty line. Alone, "@b" is kept while "@l" gives
  // an empty line.
  const std::vector<CodeCase> cases = {
      {"@lone@b\n@ltwo@b", {"one", "two"}},
      {"", {""}},
      {"plain text", {"plain text"}},
      {"@lstarts and ends@b", {"starts and ends"}},
      {"ends in code and LF@b\n", {"ends in code and LF"}},
      {"a\nb", {"a", "b"}},
      {"a\n@lb", {"a", "b"}},
      {"a@b\nb@l\r\nc", {"a", "b", "c"}},
      {"@b\n@lx", {"", "", "x"}},
      {"x\n", {"x"}},
      {"@b", {"@b"}},
      {"@l", {""}},
      {"mid @b code stays", {"mid @b code stays"}},
  };
  for (const CodeCase& c : cases) EXPECT_EQ(GcTextLines(c.line), c.lines) << c.line;
}

TEST(GoldenCompassReader, ForumFileGivesTheCapturesMessages) {
  CaptureServices s(readerData("SWITCH.USE"), "GoldenCompass");
  readGc(s);
  ASSERT_EQ(s.staged.size(), 9u);
  std::vector<uint32_t> nums;
  // The numbers are compared in the order of the file, which is not ascending: 37027 comes before
  // 36915.
  for (const auto& m : s.staged) nums.push_back(m.rec.MSGNUMBER);
  EXPECT_EQ(nums,
            (std::vector<uint32_t>{36372, 36373, 36376, 37027, 36915, 36916, 36925, 36979, 37016}));
  const StagedMessage& a = s.staged[0];
  EXPECT_EQ(text(a.rec.FOR_DESCRIPTION), "M100SIG");
  EXPECT_EQ(a.rec.SECTIONNUMBER, 8);
  EXPECT_EQ(text(a.rec.SEC_DESCRIPTION), "Tech/Programming");
  EXPECT_EQ(text(a.rec.HEADING), "Data events into M100");
  EXPECT_EQ(text(a.rec.S_NAME), "David Spoelstra");
  EXPECT_EQ(text(a.rec.S_CISADRESS), "76256,3161");
  EXPECT_EQ(text(a.rec.R_NAME), "ALL");
  EXPECT_EQ(a.rec.DATE, day(1991, 7, 20));
  EXPECT_EQ(a.rec.TIME, 0);
  EXPECT_TRUE(a.text.starts_with("I've started on a new programming project."));
  // Blank lines at the end of a message are part of its text and are kept.
  EXPECT_TRUE(a.text.ends_with("when I'm done.\r\n\r\n\r\n"));
  // The second message answers the first: its reference is the first one's number and its receiver
  // is the first one's sender.
  EXPECT_EQ(s.staged[1].rec.REFNUMBER, 36372u);
  EXPECT_EQ(text(s.staged[1].rec.R_NAME), "David Spoelstra");
  EXPECT_EQ(text(s.staged[6].rec.HEADING), "PORT.USE");
  EXPECT_EQ(text(s.staged[6].rec.R_CISADRESS), "76703,4062");
  EXPECT_EQ(s.skipped, 0);
}

TEST(GoldenCompassReader, ForumMessagesImportedBeforeAreSkippedUnlessReimported) {
  {
    CaptureServices s(readerData("SWITCH.USE"), "GoldenCompass");
    // Entries pair the database id with a message number. Two of the nine messages match, so seven
    // are staged and two are counted as skipped.
    s.saved = {{7, 36373}, {7, 37016}};
    readGc(s);
    std::vector<uint32_t> nums;
    for (const auto& m : s.staged) nums.push_back(m.rec.MSGNUMBER);
    EXPECT_EQ(nums, (std::vector<uint32_t>{36372, 36376, 37027, 36915, 36916, 36925, 36979}));
    EXPECT_EQ(s.skipped, 2);
  }
  {
    CaptureServices s(readerData("SWITCH.USE"), "GoldenCompass");
    s.saved = {{7, 36373}, {7, 37016}};
    // Same file and same saved entries as above, so the different outcome comes from this setting
    // alone.
    s.ctx.ImpReimport = 1;
    readGc(s);
    EXPECT_EQ(s.staged.size(), 9u);
    EXPECT_EQ(s.skipped, 0);
  }
}

TEST(GoldenCompassReader, MailInAndOutWithItsCodesAndItsLastLine) {
  CaptureServices s(readerData("gc-mail.msg"), "GoldenCompass", 2);
  // An unusual start value shows that mail numbers come from the counter: the sent mail gets 70
  // and the received one 71.
  s.counter = 70;
  readGc(s);
  ASSERT_EQ(s.staged.size(), 2u);
  const StagedMessage& sent = s.staged[0];
  EXPECT_EQ(sent.rec.MAILTYPE, 2);
  EXPECT_EQ(text(sent.rec.FOR_DESCRIPTION), "Box");
  // For sent mail the sender fields hold the mailbox's own name and address.
  EXPECT_EQ(text(sent.rec.S_NAME), "Box");
  EXPECT_EQ(text(sent.rec.S_CISADRESS), "box@x.invalid");
  EXPECT_EQ(text(sent.rec.R_NAME), "Jo Smith");
  EXPECT_EQ(text(sent.rec.R_CISADRESS), "70123,456");
  EXPECT_EQ(text(sent.rec.HEADING), "Plans");
  EXPECT_EQ(text(sent.rec.RECIPTYPE), "TO");
  EXPECT_EQ(sent.rec.DATE, day(1998, 1, 2));
  EXPECT_EQ(sent.rec.TIME, clockValue(9, 5, 0));
  EXPECT_EQ(sent.rec.MSGNUMBER, 70u);
  EXPECT_EQ(sent.rec.REFNUMBER, 70u);
  EXPECT_EQ(sent.text, "one\r\ntwo\r\n");
  const StagedMessage& got = s.staged[1];
  EXPECT_EQ(got.rec.MAILTYPE, 1);
  EXPECT_EQ(text(got.rec.S_NAME), "Bob");
  EXPECT_EQ(text(got.rec.S_CISADRESS), "bob@example.com");
  EXPECT_EQ(text(got.rec.R_NAME), "Box");
  EXPECT_EQ(text(got.rec.R_CISADRESS), "box@x.invalid");
  EXPECT_EQ(text(got.rec.HEADING), "Re: Plans");
  EXPECT_EQ(got.rec.TIME, clockValue(10, 11, 12));
  EXPECT_EQ(got.rec.MSGNUMBER, 71u);
  // The last line of the file has no line end, yet the stored text closes it with CR LF like the
  // others.
  EXPECT_EQ(got.text, "Hello\r\nlast line without CR LF\r\n");
}

TEST(GoldenCompassReader, OutboxAnywhereOnTheMarkerLineMakesAMailSent) {
  // "Outbox" stands in the middle of the marker line with more text after it, so a test for the
  // line's ending would miss it.
  std::string file = crlf(
      {"#: 3 Mail/Outbox/Kept", "    2-Jan-98", "Sb: x", "Fm: ignored", "To: Jo 1,1", "", "text"});
  CaptureServices s(file, "GoldenCompass", 2);
  readGc(s);
  ASSERT_EQ(s.staged.size(), 1u);
  EXPECT_EQ(s.staged[0].rec.MAILTYPE, 2);
  // The date line has no clock time, which leaves TIME at 0.
  EXPECT_EQ(s.staged[0].rec.TIME, 0);
  EXPECT_EQ(s.staged[0].text, "text\r\n");
}

// Builds forum messages numbered from 101 up, alike in all other lines, so that counts per call
// depend on the number of messages alone.
std::string gcForum(int count) {
  std::string file;
  for (int i = 1; i <= count; ++i)
    file += crlf({"#: " + std::to_string(100 + i) + " S2/Sec", "    01-Feb-92", "Sb: s",
                  "Fm: a 1,1", "To: b", "", "text"});
  return file;
}

// Builds received mail: the marker names the Inbox and there is no To line.
std::string gcMail(int count) {
  std::string file;
  for (int i = 1; i <= count; ++i)
    file += crlf({"#: " + std::to_string(i) + " S0/Inbox", "    01-Feb-92", "Sb: s", "Fm: a 1,1",
                  "", "text"});
  return file;
}

TEST(GoldenCompassReader, BudgetsPerCall) {
  {
    CaptureServices s(gcForum(120), "GoldenCompass");
    // Forum messages follow the budget given: 120 at 50 per call make 50, 50 and 20.
    EXPECT_EQ(readGc(s, 50).perCall, (std::vector<int>{50, 50, 20}));
  }
  {
    CaptureServices s(gcMail(7), "GoldenCompass", 2);
    // Mail stops at three messages per call even with a budget of 50, so seven take three calls.
    EXPECT_EQ(readGc(s, 50).perCall, (std::vector<int>{3, 3, 1}));
  }
}

TEST(GoldenCompassReader, NumbersAndHeadersThatFailAreSkippedAndCounted) {
  // Of five messages one is staged. Numbers 0 and 9000000 fall outside the accepted range while
  // 8999999 is just inside, number 5 has "Xb:" where the subject line belongs, and number 6 ends
  // right after its marker line.
  std::string file = crlf({"#: 0 S1/A",
                           "    01-Feb-92",
                           "Sb: s",
                           "Fm: a 1,1",
                           "To: b",
                           "",
                           "t",
                           "#: 9000000 S1/A",
                           "    01-Feb-92",
                           "Sb: s",
                           "Fm: a 1,1",
                           "To: b",
                           "",
                           "t",
                           "#: 8999999 S1/A",
                           "    01-Feb-92",
                           "Sb: s",
                           "Fm: a 1,1",
                           "To: b",
                           "",
                           "t",
                           "#: 5 S1/A",
                           "    01-Feb-92",
                           "Xb: s",
                           "Fm: a",
                           "To: b",
                           "",
                           "t",
                           "#: 6"});
  CaptureServices s(file, "GoldenCompass");
  readGc(s);
  ASSERT_EQ(s.staged.size(), 1u);
  EXPECT_EQ(s.staged[0].rec.MSGNUMBER, 8999999u);
  EXPECT_EQ(s.skipped, 4);
}

TEST(GoldenCompassReader, ALongFileIsReadInPortionsOfBoundedSize) {
  std::string body;
  // Each line is 101 bytes with its CR LF, so the body is 4040000 bytes long and cannot be read in
  // one portion.
  for (int i = 0; i < 40000; ++i) body += std::string(99, 'y') + "\r\n";
  std::string file = crlf({"#: 5 S1/A", "    01-Feb-92", "Sb: s", "Fm: a 1,1", "To: b", ""}) +
                     body +
                     crlf({"#: 6 S1/A", "    01-Feb-92", "Sb: s", "Fm: a 1,1", "To: b", "", "end"});
  CaptureServices s(file, "GoldenCompass");
  Stepped st = readGc(s, 50);
  ASSERT_EQ(s.staged.size(), 2u);
  EXPECT_GE(st.perCall.size(), 4u);
  double before = 0;
  for (double p : st.progress) {
    // Progress counts bytes, so its growth from one call to the next shows how much that call
    // read.
    EXPECT_LE(p - before, GoldenCompassReader::kBytesPerCall + 10);
    before = p;
  }
  // The stored text is capped, but the rest of the body must still be read past to reach message
  // 6.
  EXPECT_LE(s.staged[0].text.size(), 64000u);
  EXPECT_EQ(s.staged[1].text, "end\r\n");
}

TEST(GoldenCompassReader, EveryFixtureCutAtEveryByteEndsCleanly) {
  const std::pair<const char*, uint8_t> cases[] = {
      {"SWITCH.USE", 1}, {"LUV100.THD", 1}, {"gc-mail.msg", 2}, {"capture-tapcis5.msg", 1}};
  for (const auto& [file, kind] : cases) {
    const std::string whole = readerData(file);
    CaptureServices all(whole, "GoldenCompass", kind);
    readGc(all);
    // The count from the uncut file is the ceiling: a cut may lose messages but must not create
    // more.
    const std::size_t full = all.staged.size();
    for (std::size_t n = 0; n <= whole.size(); ++n) {
      CaptureServices s(whole.substr(0, n), "GoldenCompass", kind);
      GoldenCompassReader r;
      // The small budget spreads the messages over several calls, so cuts are also tried on reads
      // that stop and resume.
      Stepped st = stepAll(s, r, 2, 1000);
      ASSERT_LE(s.staged.size(), full) << file << " cut at " << n;
      ASSERT_LE(st.perCall.size(), 20u) << file << " cut at " << n;
    }
  }
}

}  // namespace
}  // namespace vm::test

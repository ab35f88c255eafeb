// The text capture reader and its sniffer: the real captures, one derived
// fixture per layout, the numbers and replies, the budgets per call by
// messages and by bytes, and every fixture cut at every byte.
#include "lib/readers/capture_reader.h"

#include <gtest/gtest.h>

#include "capture_services.h"

namespace vm::test {
namespace {

using Msgs = std::vector<StagedMessage>;

// Runs a fresh reader over the whole file, staging up to the budget per call until the file has
// ended, and returns a copy of what was staged. The file must be one that open accepts; for others
// the test opens the reader itself. EXPECT is used because ASSERT cannot stand in a function that
// returns a value.
Msgs readCapture(CaptureServices& s, int32_t budget = 10) {
  CaptureReader r;
  Stepped st = stepAll(s, r, budget);
  EXPECT_EQ(st.opened, StepResult::More);
  return s.staged;
}

// Numbers in staging order, so one comparison checks count, identity and order together.
std::vector<uint32_t> numbers(const Msgs& m) {
  std::vector<uint32_t> out;
  for (const auto& x : m) out.push_back(x.rec.MSGNUMBER);
  return out;
}

// ---- sniffing -------------------------------------------------------------------

struct SniffCase {
  const char* what;
  std::string type;
  // Kind of the chosen import target: 1 is a forum, 2 a mailbox.
  uint8_t targetKind;
  std::string bytes;
  // Expected answer: 1 for forum messages, 2 for mail, 0 for a file that is not recognised.
  uint8_t kind;
  // GoogleTest finds this by argument lookup and prints the description in place of the whole
  // file's bytes.
  friend void PrintTo(const SniffCase& c, std::ostream* os) { *os << c.what; }
};

class Sniff : public ::testing::TestWithParam<SniffCase> {};

TEST_P(Sniff, TellsForumMessagesFromMail) {
  const SniffCase& c = GetParam();
  MemoryByteSource src(c.bytes);
  ByteLineSource lines(src);
  EXPECT_EQ(SniffMsgFile(c.type, c.targetKind, lines), c.kind) << c.what;
}

// A complete forum header. Paired with a type that is no capture type, it shows that the right
// content alone is not enough.
const std::string kForumHead = crlf({"#: 5 S1/A", "    1-Jan-91", "Sb: x", "Fm: a 1,1", "To: b"});

// For the TAPCIS and AUTOSIG types the target decides: SWITCH.USE is forum text for target 1 and
// mail for target 2. For the Oz types the content decides, so KOOSH.TXT is mail even with target
// 1. A marker needs its following header lines too, which is why one on the last line gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sniff,
    ::testing::Values(
        SniffCase{"OzCIS forum capture", "OzCIS", 1, readerData("SWITCH.USE"), 1},
        SniffCase{"OzCIS mail capture", "OzCIS", 1, readerData("KOOSH.TXT"), 2},
        SniffCase{"TAPCIS into a mailbox", "TAPCIS 5.x", 2, readerData("SWITCH.USE"), 2},
        SniffCase{"AUTOSIG into a forum", "AUTOSIG  ", 1, readerData("SWITCH.USE"), 1},
        SniffCase{"OzWin II, sent mail", "OzWin II", 1, crlf({"", "Date:  1-Jan-91", "MgTo: x"}),
                  2},
        SniffCase{"Oz marker without Sb: two lines on", "OzWin I", 1,
                  crlf({"#: 5 S1/A", "    1-Jan-91", "Subj: x"}), 0},
        SniffCase{"Oz date line without From:", "OzCIS", 1, crlf({"Date:  1-Jan-91", "Subj: x"}),
                  0},
        SniffCase{"no marker at all", "TAPCIS 6.x", 1, crlf({"just", "text"}), 0},
        SniffCase{"empty file", "OzCIS", 1, "", 0},
        SniffCase{"not a capture type", "Eudora", 1, kForumHead, 0},
        SniffCase{"marker as last line", "OzCIS", 1, "#: 5 S1/A", 0}),
    [](const auto& info) {
      // Test names take letters and digits, so the rest is dropped: "OzWin II, sent mail" becomes
      // "OzWinIIsentmail".
      std::string n;
      for (char c : std::string(info.param.what))
        if (std::isalnum(static_cast<unsigned char>(c))) n += c;
      return n;
    });

TEST(CaptureReader, AFileThatIsNoCaptureIsSkippedUnread) {
  CaptureServices s(crlf({"nothing", "here"}), "OzCIS");
  CaptureReader r;
  // The refusal comes from open itself, before any step. The skipped counter stays at 0 because it
  // counts messages, not files.
  EXPECT_EQ(r.open(s.source(), s), StepResult::Skipped);
  EXPECT_TRUE(s.staged.empty());
  EXPECT_EQ(s.skipped, 0);
}

// ---- the real captures ------------------------------------------------------------

TEST(CaptureReader, ForumCaptureGivesEveryMessageAndNothingOfItsPreamble) {
  CaptureServices s(readerData("SWITCH.USE"), "OzCIS");
  Msgs m = readCapture(s);
  // Messages are staged in file order, not sorted: 37027 stands before 36915.
  EXPECT_EQ(numbers(m),
            (std::vector<uint32_t>{36372, 36373, 36376, 37027, 36915, 36916, 36925, 36979, 37016}));
  EXPECT_EQ(s.skipped, 0);
  for (const auto& x : m) {
    EXPECT_EQ(text(x.rec.FOR_DESCRIPTION), "M100SIG");
    // This is the database key that a later test pairs with message numbers to mark messages as
    // already saved.
    EXPECT_EQ(x.rec.INTERNAL, 7u);
    EXPECT_EQ(x.rec.MAILTYPE, 0);
    EXPECT_EQ(x.text.find("Copyright 1991"), std::string::npos);
  }
  const StagedMessage& a = m[0];
  EXPECT_EQ(a.rec.SECTIONNUMBER, 8);
  EXPECT_EQ(text(a.rec.SEC_DESCRIPTION), "Tech/Programming");
  EXPECT_EQ(text(a.rec.HEADING), "Data events into M100");
  EXPECT_EQ(a.rec.REFNUMBER, 0u);
  EXPECT_EQ(text(a.rec.S_NAME), "David Spoelstra");
  EXPECT_EQ(text(a.rec.S_CISADRESS), "76256,3161");
  EXPECT_EQ(text(a.rec.R_NAME), "ALL");
  // A receiver without an address leaves this field empty; it is not filled from the name.
  EXPECT_EQ(text(a.rec.R_CISADRESS), "");
  EXPECT_EQ(a.rec.DATE, day(1991, 7, 20));
  // The date line reads 14:32:15, yet a forum message is staged with time 0. Mail keeps its time,
  // as the mail tests show.
  EXPECT_EQ(a.rec.TIME, 0);
  // The text begins after the header's blank line and keeps its own blank lines at the end.
  EXPECT_EQ(a.text,
            "I've started on a new programming project.  I'm writing a ML program so that\r\n"
            "we can time cars in an autocross.  I want to keep the whole thing battery\r\n"
            "powered, hence the use of the M100 to time the cars.  I can supply a switch\r\n"
            "closure to the M100, or any other type of stimulus that will work well.  My\r\n"
            "question is this:  What type of stimulus works well, and where is the best\r\n"
            "place to bring it in??   Should I toggle lines on the serial port?  I'm all\r\n"
            "ears.  I will make the program public domain, and post it here when I'm done.\r\n"
            "\r\n\r\n");

  const StagedMessage& b = m[1];
  EXPECT_EQ(b.rec.REFNUMBER, 36372u);
  EXPECT_EQ(text(b.rec.HEADING), "Data events into M100");
  EXPECT_EQ(text(b.rec.R_NAME), "David Spoelstra");  // "(X)" gone
  EXPECT_EQ(text(b.rec.R_CISADRESS), "76256,3161");
  EXPECT_EQ(m[2].rec.REFNUMBER, 36372u);
  EXPECT_EQ(text(m[2].rec.HEADING), "Data events into M100");  // "#36372-#Data ..."

  const StagedMessage& c = m[6];  // 36925 "Sb: #PORT.USE"
  EXPECT_EQ(text(c.rec.HEADING), "PORT.USE");
  // A hash with no number behind it is removed from the heading and makes no reply.
  EXPECT_EQ(c.rec.REFNUMBER, 0u);
  // This receiver is given by address alone, so the name stays empty.
  EXPECT_EQ(text(c.rec.R_NAME), "");
  EXPECT_EQ(text(c.rec.R_CISADRESS), "76703,4062");
  EXPECT_EQ(m[8].rec.DATE, day(1991, 8, 23));
  EXPECT_TRUE(m[8].text.ends_with("Have fun!\r\n    Van\r\n\r\n")) << m[8].text;
}

TEST(CaptureReader, ThreadCaptureKeepsItsRepliesButNotItsClosingLine) {
  CaptureServices s(readerData("LUV100.THD"), "TAPCIS 6.x");
  Msgs m = readCapture(s);
  ASSERT_EQ(numbers(m), (std::vector<uint32_t>{189074, 189075, 189086, 189087}));
  std::vector<uint32_t> refs;
  for (const auto& x : m) {
    refs.push_back(x.rec.REFNUMBER);
    EXPECT_EQ(x.rec.SECTIONNUMBER, 14);
    EXPECT_EQ(text(x.rec.SEC_DESCRIPTION), "Private For-Sales");
    EXPECT_EQ(text(x.rec.HEADING), "Model 100/600 Sale");
    EXPECT_EQ(x.rec.DATE, day(1989, 10, 25));
  }
  // Replies may point outside the file: 189068 and 189067 are not among the four messages staged,
  // and their numbers are kept all the same.
  EXPECT_EQ(refs, (std::vector<uint32_t>{189068, 189074, 189067, 189075}));
  // The capture's closing "#" line is no part of the last message.
  EXPECT_TRUE(m[3].text.ends_with("or the 200.\r\n\r\n")) << m[3].text;
  EXPECT_TRUE(m[0].text.starts_with("Tony, Interesting comment."));
}

TEST(CaptureReader, AForumReceiverListsCommaIsNoPartOfTheName) {
  // SWITCH.USE with its first receiver written "ALL," (and "ALL ,"), as
  // other captures of the forum have it.
  for (const char* to : {"ALL,\r\n", "ALL ,  \r\n"}) {
    std::string file = readerData("SWITCH.USE");
    std::size_t k = file.find("To: ALL\r\n");
    ASSERT_NE(k, std::string::npos);
    // Four characters skip "To: ", and the five replaced are "ALL" with its line end, which the
    // new text brings along itself.
    file.replace(k + 4, 5, to);
    CaptureServices s(file, "OzCIS");
    Msgs m = readCapture(s);
    ASSERT_EQ(m.size(), 9u);
    EXPECT_EQ(text(m[0].rec.R_NAME), "ALL") << to;
    EXPECT_EQ(text(m[0].rec.R_CISADRESS), "") << to;
  }
}

TEST(CaptureReader, OnlyALoneHashAtTheEndOfTheFileIsTheClosingLine) {
  // A "#" line inside the text, or followed by more text, stays.
  std::string file = readerData("LUV100.THD");
  // Both variants below rest on the fixture ending in a lone hash line, so this is checked first.
  ASSERT_TRUE(file.ends_with("\r\n#\r\n"));
  // Text after the hash makes it an ordinary line of the message, kept together with what follows.
  CaptureServices s(file + "P.S.\r\n", "TAPCIS 6.x");
  Msgs m = readCapture(s);
  ASSERT_EQ(m.size(), 4u);
  EXPECT_TRUE(m[3].text.ends_with("the 200.\r\n\r\n#\r\nP.S.\r\n")) << m[3].text;
  // Blank lines after the hash do not count as text: it is still the closing line and is dropped
  // along with them.
  CaptureServices t(file + "\r\n\r\n", "TAPCIS 6.x");
  m = readCapture(t);
  ASSERT_EQ(m.size(), 4u);
  EXPECT_TRUE(m[3].text.ends_with("the 200.\r\n\r\n")) << m[3].text;
}

TEST(CaptureReader, TwoDigitYearsBelow80AreOfThe2000s) {
  // The first message's date line "    20-Jul-91  14:32:15" of the forum
  // capture and the mail's "Date:  25-May-87 21:28 PDT", with other years.
  struct YearCase {
    const char* file;
    const char* date;
    // Offset of the two year digits within the date text: four spaces and "20-Jul-" give 11, while
    // "25-May-" gives 7.
    std::size_t at;
    const char* year;
    std::size_t messages;
    int32_t expected;
  };
  // The turn lies between 79 and 80: 80 is read as 1980, 79 as 2079 and 00 as 2000. The message
  // count is part of each row because a changed year must not cost a message.
  const YearCase cases[] = {
      {"SWITCH.USE", "    20-Jul-91  14:32:15", 11, "91", 9, day(1991, 7, 20)},
      {"SWITCH.USE", "    20-Jul-91  14:32:15", 11, "80", 9, day(1980, 7, 20)},
      {"SWITCH.USE", "    20-Jul-91  14:32:15", 11, "79", 9, day(2079, 7, 20)},
      {"SWITCH.USE", "    20-Jul-91  14:32:15", 11, "03", 9, day(2003, 7, 20)},
      {"SWITCH.USE", "    20-Jul-91  14:32:15", 11, "00", 9, day(2000, 7, 20)},
      {"KOOSH.TXT", "25-May-87", 7, "87", 1, day(1987, 5, 25)},
      {"KOOSH.TXT", "25-May-87", 7, "12", 1, day(2012, 5, 25)}};
  for (const YearCase& c : cases) {
    CaptureServices s(readerDataWith(c.file, c.date, c.at, c.year), "OzCIS");
    Msgs m = readCapture(s);
    ASSERT_EQ(m.size(), c.messages) << c.file;
    EXPECT_EQ(m[0].rec.DATE, c.expected) << c.file << " " << c.year;
  }
}

TEST(CaptureReader, MailCaptureIsStagedToTheMailbox) {
  CaptureServices s(readerData("KOOSH.TXT"), "OzCIS");
  // Mail has no number of its own here, so it draws one from this counter. The message gets 500 as
  // both its number and its reference, and the counter moves on to 501.
  s.counter = 500;
  Msgs m = readCapture(s);
  ASSERT_EQ(m.size(), 1u);
  const StagedMessage& a = m[0];
  EXPECT_EQ(a.rec.MAILTYPE, 1);
  EXPECT_EQ(text(a.rec.FOR_DESCRIPTION), "Box");
  EXPECT_EQ(text(a.rec.S_NAME), "JON L. OLSON");
  EXPECT_EQ(text(a.rec.S_CISADRESS), "75046,2325");
  // The receiver's name and address are those of the mailbox.
  EXPECT_EQ(text(a.rec.R_NAME), "Box");
  EXPECT_EQ(text(a.rec.R_CISADRESS), "box@x.invalid");
  EXPECT_EQ(text(a.rec.RECIPTYPE), "TO");
  EXPECT_EQ(text(a.rec.HEADING), "HI");
  EXPECT_EQ(a.rec.DATE, day(1987, 5, 25));
  EXPECT_EQ(a.rec.TIME, clockValue(21, 28, 0));
  EXPECT_EQ(a.rec.MSGNUMBER, 500u);
  EXPECT_EQ(a.rec.REFNUMBER, 500u);
  EXPECT_EQ(s.counter, 501u);
  EXPECT_TRUE(a.text.starts_with(" Here's a little story for your amusement.\r\n*****"));
  EXPECT_TRUE(a.text.ends_with("\r\n\r\n       Everyone got all wet, too!\r\n"));
}

// ---- derived layouts --------------------------------------------------------------

TEST(CaptureReader, OzWinNamesTheForumOnTheHeaderLine) {
  CaptureServices s(readerData("capture-ozwin1.msg"), "OzWin I");
  // A different name is chosen on purpose: the one on the header line has to win over it.
  s.ctx.ImpTargetName = "Other";
  Msgs m = readCapture(s);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(text(m[0].rec.FOR_DESCRIPTION), "M100SIG");
  // The target is asked for once per staged message, hence the same name twice.
  EXPECT_EQ(s.targets, (std::vector<std::string>{"M100SIG", "M100SIG"}));
  EXPECT_EQ(m[0].rec.SECTIONNUMBER, 8);
  EXPECT_EQ(text(m[0].rec.SEC_DESCRIPTION), "Tech/Programming");
  EXPECT_EQ(m[0].text, "I've started on a new programming project.\r\ndone.\r\n\r\n");
  EXPECT_EQ(m[1].rec.REFNUMBER, 36372u);
  EXPECT_EQ(text(m[1].rec.R_NAME), "David Spoelstra");
  EXPECT_EQ(m[1].text, "I think you better decide.\r\n");
}

TEST(CaptureReader, OzWinWithoutAForumNameTakesTheChosenDatabaseOrSkips) {
  // The first header line has no parentheses and the second has an empty pair; both count as
  // naming no forum. The chosen database then takes the messages, and without one both are counted
  // as skipped.
  std::string file =
      crlf({"#: 5 S1/A", "    01-Feb-92", "Sb: x", "Fm: a 1,1", "To: b", "", "t", "#: 6 S1/A ()",
            "    01-Feb-92", "Sb: x", "Fm: a 1,1", "To: b", "", "t"});
  CaptureServices s(file, "OzWin I");
  EXPECT_EQ(readCapture(s).size(), 2u);
  EXPECT_EQ(s.targets, (std::vector<std::string>{"M100SIG", "M100SIG"}));
  CaptureServices blank(file, "OzWin I");
  blank.ctx.ImpTargetName = "";
  EXPECT_TRUE(readCapture(blank).empty());
  EXPECT_EQ(blank.skipped, 2);
  EXPECT_TRUE(blank.targets.empty());
}

TEST(CaptureReader, OzWinTwoTakesTheReplyFromItsParLine) {
  CaptureServices s(readerData("capture-ozwin2.msg"), "OzWin II");
  Msgs m = readCapture(s);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].rec.MSGNUMBER, 36373u);
  EXPECT_EQ(m[0].rec.REFNUMBER, 36372u);
  EXPECT_EQ(text(m[0].rec.HEADING), "Data events into M100");
  EXPECT_EQ(text(m[0].rec.FOR_DESCRIPTION), "M100SIG");
  EXPECT_EQ(m[0].text, "I think you better decide.\r\n");
}

TEST(CaptureReader, TapcisFiveDropsItsLineEndCodes) {
  CaptureServices s(readerData("capture-tapcis5.msg"), "TAPCIS 5.x");
  Msgs m = readCapture(s);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(text(m[0].rec.SEC_DESCRIPTION), "Tech/Programming");
  EXPECT_EQ(text(m[0].rec.HEADING), "Data events into M100");
  EXPECT_EQ(text(m[0].rec.S_CISADRESS), "76256,3161");
  EXPECT_EQ(text(m[0].rec.R_NAME), "ALL");
  EXPECT_EQ(m[0].rec.DATE, day(1991, 7, 20));
  EXPECT_EQ(m[0].text, "Text line\r\n\r\n");
  EXPECT_EQ(m[1].rec.REFNUMBER, 36372u);
  EXPECT_EQ(text(m[1].rec.R_CISADRESS), "76256,3161");
  EXPECT_EQ(m[1].text, "Reply text\r\n");
}

TEST(CaptureReader, TapcisFiveMailIsSentFromTheOutbox) {
  CaptureServices s(readerData("capture-tapcis5-mail.msg"), "TAPCIS 5.x", 2);
  // The two messages draw 40 and 41. The mailbox stands in as the sender of the sent message and
  // as the receiver of the other, so its name appears on opposite sides.
  s.counter = 40;
  Msgs m = readCapture(s);
  ASSERT_EQ(m.size(), 2u);
  const StagedMessage& sent = m[0];
  EXPECT_EQ(sent.rec.MAILTYPE, 2);
  EXPECT_EQ(text(sent.rec.S_NAME), "Box");
  EXPECT_EQ(text(sent.rec.S_CISADRESS), "box@x.invalid");
  EXPECT_EQ(text(sent.rec.R_NAME), "Jo Smith");
  EXPECT_EQ(text(sent.rec.R_CISADRESS), "70123,456");
  EXPECT_EQ(sent.rec.DATE, day(1998, 1, 2));
  EXPECT_EQ(sent.rec.TIME, clockValue(9, 5, 0));
  EXPECT_EQ(text(sent.rec.HEADING), "Plans");
  EXPECT_EQ(sent.text, "Sent text\r\n");
  EXPECT_EQ(sent.rec.MSGNUMBER, 40u);
  const StagedMessage& got = m[1];
  EXPECT_EQ(got.rec.MAILTYPE, 1);
  EXPECT_EQ(text(got.rec.S_NAME), "Bob");
  EXPECT_EQ(text(got.rec.S_CISADRESS), "bob@example.com");
  EXPECT_EQ(text(got.rec.R_NAME), "Box");
  EXPECT_EQ(got.rec.TIME, clockValue(10, 11, 12));
  EXPECT_EQ(got.text, "Received text\r\n");
  EXPECT_EQ(got.rec.MSGNUMBER, 41u);
}

TEST(CaptureReader, TapcisSixMailAsksTheMailboxForItsDirection) {
  // The first sender matches the mailbox address once the INTERNET: prefix and the letter case are
  // set aside, so that message is sent mail and its sender "Me" becomes "Box". The second comes
  // from someone else and is received mail. A time without seconds, 09:05, is read as 9:05:00.
  std::string file =
      crlf({"#: 1 S0/Mail", "    02-Jan-98  09:05", "Sb: Mine", "Fm: Me INTERNET:BOX@X.INVALID",
            "To: Jo Smith 70123,456", "", "Sent", "#: 2 S0/Mail", "    03-Jan-98  10:11:12",
            "Sb: Theirs", "Fm: Jo Smith 70123,456", "To: Box", "", "Received"});
  CaptureServices s(file, "AUTOSIG", 2);
  Msgs m = readCapture(s);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].rec.MAILTYPE, 2);
  EXPECT_EQ(text(m[0].rec.S_NAME), "Box");
  EXPECT_EQ(text(m[0].rec.S_CISADRESS), "box@x.invalid");
  EXPECT_EQ(text(m[0].rec.R_CISADRESS), "70123,456");
  EXPECT_EQ(m[0].rec.TIME, clockValue(9, 5, 0));
  EXPECT_EQ(m[0].text, "Sent\r\n");
  EXPECT_EQ(m[1].rec.MAILTYPE, 1);
  EXPECT_EQ(text(m[1].rec.S_NAME), "Jo Smith");
  EXPECT_EQ(text(m[1].rec.R_NAME), "Box");
  EXPECT_EQ(m[1].rec.TIME, clockValue(10, 11, 12));
  EXPECT_EQ(m[1].text, "Received\r\n");
}

// ---- numbers, replies, skips -----------------------------------------------------------

std::string forumMessage(const std::string& number, const std::string& subject,
                         const std::string& body = "Body") {
  // Five header lines, a blank line and the body, each closed with a line end. A body that already
  // ends in one therefore leaves an extra blank line behind it.
  return crlf({"#: " + number + " S3/Sec", "    01-Feb-92", "Sb: " + subject, "Fm: Jo 1,1",
               "To: All", "", body});
}

TEST(CaptureReader, NumbersOutsideTheRangeAreSkippedAndCounted) {
  // Accepted numbers run from 1 to 8999999. Zero, 9000000, "12x" and an empty number are each
  // counted, which makes four skipped.
  std::string file = forumMessage("0", "zero") + forumMessage("9000000", "limit") +
                     forumMessage("8999999", "below") + forumMessage("12x", "letters") +
                     forumMessage("", "none");
  CaptureServices s(file, "OzCIS");
  Msgs m = readCapture(s);
  EXPECT_EQ(numbers(m), (std::vector<uint32_t>{8999999}));
  EXPECT_EQ(s.skipped, 4);
}

struct ReplyCase {
  std::string number, subject;
  // Expected reference number; 0 means the message is no reply.
  uint32_t ref;
  std::string heading;
};

TEST(CaptureReader, ReplyNumbersWithinReachOnly) {
  // Reach is 30000 numbers back: 50000 - 20000 is exactly that and counts, while 19999 is 30001
  // away and does not. A number that is refused stays in the heading, which loses just its leading
  // hash. The hash is optional, as the row starting with 45000 shows.
  const std::vector<ReplyCase> cases = {
      {"50000", "#20000-Exactly at reach", 20000, "Exactly at reach"},
      {"50000", "#19999-One past reach", 0, "19999-One past reach"},
      {"50000", "#50001-Above the number", 0, "50001-Above the number"},
      {"50000", "#0-Zero", 0, "0-Zero"},
      {"50000", "45000 Digit first", 45000, "Digit first"},
      {"50000", "#-Dash first", 0, "-Dash first"},
      {"50", "#123456-Too long to be looked at", 0, "123456-Too long to be looked at"},
  };
  for (const ReplyCase& c : cases) {
    CaptureServices s(forumMessage(c.number, c.subject), "OzCIS");
    Msgs m = readCapture(s);
    ASSERT_EQ(m.size(), 1u) << c.subject;
    EXPECT_EQ(m[0].rec.REFNUMBER, c.ref) << c.subject;
    EXPECT_EQ(text(m[0].rec.HEADING), c.heading) << c.subject;
  }
}

TEST(CaptureReader, MissingHeaderLinesSkipOnlyTheirMessage) {
  // Message 10 has no "Sb:" line and message 12 ends inside its header, so two are skipped. The
  // text of message 10 must not end up in message 11, which is staged whole.
  std::string file = crlf({"#: 10 S1/A", "    01-Feb-92", "Xb: no subject", "Fm: a 1,1", "To: b",
                           "", "lost text", "#: 11 S1/A", "    01-Feb-92", "Sb: fine", "Fm: a 1,1",
                           "To: b", "", "kept text", "#: 12 S1/A", "short"});
  CaptureServices s(file, "TAPCIS 6.x");
  Msgs m = readCapture(s);
  EXPECT_EQ(numbers(m), (std::vector<uint32_t>{11}));
  EXPECT_EQ(m[0].text, "kept text\r\n");
  EXPECT_EQ(s.skipped, 2);
}

TEST(CaptureReader, KindsNotWantedTargetsClosedAndSavedMessagesAreCounted) {
  {
    CaptureServices s(readerData("SWITCH.USE"), "OzCIS");
    // With forum messages unwanted, each of the nine is still read and counted as skipped.
    s.ctx.ImpForumWanted = 0;
    EXPECT_TRUE(readCapture(s).empty());
    EXPECT_EQ(s.skipped, 9);
  }
  {
    // Databases only: nothing staged, the database still named.
    CaptureServices s(readerData("SWITCH.USE"), "OzCIS");
    s.ctx.ImpFilter = 2;
    EXPECT_TRUE(readCapture(s).empty());
    EXPECT_EQ(s.skipped, 9);
    EXPECT_EQ(s.targets.front(), "M100SIG");
  }
  {
    CaptureServices s(readerData("SWITCH.USE"), "OzCIS");
    // Saved messages are known by database key and number. Two of the nine match, so seven are
    // staged.
    s.saved = {{7, 36373}, {7, 37016}};
    EXPECT_EQ(readCapture(s).size(), 7u);
    EXPECT_EQ(s.skipped, 2);
  }
  {
    CaptureServices s(readerData("SWITCH.USE"), "OzCIS");
    s.saved = {{7, 36373}, {7, 37016}};
    // Reimport overrides the saved list, and all nine are staged again.
    s.ctx.ImpReimport = 1;
    EXPECT_EQ(readCapture(s).size(), 9u);
  }
  {
    CaptureServices s(readerData("KOOSH.TXT"), "OzCIS");
    // The target refuses the message. The check comes before a number is drawn, so refused mail
    // leaves no gap in the numbering.
    s.takes = false;
    EXPECT_TRUE(readCapture(s).empty());
    EXPECT_EQ(s.skipped, 1);
    EXPECT_EQ(s.counter, 1000u);  // no number drawn for a skipped mail
  }
}

// ---- lines ------------------------------------------------------------------------------

TEST(CaptureReader, TheLastLineWithoutALineEndIsKept) {
  std::string file = forumMessage("5", "x", "first");
  file += "last line";
  CaptureServices s(file, "OzCIS");
  Msgs m = readCapture(s);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].text, "first\r\nlast line\r\n");

  // Lines ending in a bare LF are accepted as well, and the staged text still gets CR LF.
  CaptureServices lf("#: 6 S1/A\n    01-Feb-92\nSb: x\nFm: a 1,1\nTo: b\n\nbody", "OzCIS");
  Msgs n = readCapture(lf);
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].text, "body\r\n");
}

TEST(CaptureReader, ALongLineComesBackWholeAndNeverStartsAMessageInside) {
  std::string longLine(1000, 'a');
  // The marker sits at offset 400 of the line. If a long line were treated as several lines, one
  // starting here would look like a new message.
  longLine.replace(400, 2, "#:");
  std::string file = forumMessage("5", "x", longLine + "\r\n" + std::string(1500, 'b'));
  CaptureServices s(file, "OzCIS");
  Msgs m = readCapture(s);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(s.skipped, 0);
  // 1000 characters whole; of a longer line the first 1200.
  EXPECT_EQ(m[0].text, longLine + "\r\n" + std::string(1200, 'b') + "\r\n");
}

// ---- budgets ----------------------------------------------------------------------------

std::string manyMessages(int count, int textLines) {
  std::string file;
  std::vector<std::string> body(static_cast<std::size_t>(textLines), "some text of the message");
  for (int i = 1; i <= count; ++i) {
    std::string b;
    for (const auto& l : body) b += l + "\r\n";
    // Numbers start at 1001 and differ, so no message is a double of another. Each message has
    // textLines + 7 lines: five of header, the blank one, and the one left after the body's own
    // line end. With 73 text lines that makes 80.
    file += forumMessage(std::to_string(1000 + i), "Subject", b);
  }
  return file;
}

TEST(CaptureReader, AQueueOfThirtyMessagesTakesThreeCallsAtABudgetOfTen) {
  // Messages of 80 lines: the first portion (2500 lines and on to the next
  // message start) holds 31 of them; each later call reads about as many
  // lines as the call before staged, so the file ends only after a few calls.
  CaptureServices s(manyMessages(100, 73), "OzCIS");
  CaptureReader r;
  Stepped st = stepAll(s, r, 10);
  EXPECT_EQ(s.staged.size(), 100u);
  ASSERT_GE(st.perCall.size(), 4u);
  for (std::size_t i = 0; i + 1 < st.perCall.size(); ++i) EXPECT_EQ(st.perCall[i], 10) << i;
  // Once the file has ended, the rest in one call.
  EXPECT_GT(st.perCall.back(), 10);
}

TEST(CaptureReader, AtTheEndOfTheFileEverythingLeftIsStagedInOneCall) {
  CaptureServices s(manyMessages(30, 3), "OzCIS");
  CaptureReader r;
  Stepped st = stepAll(s, r, 10);
  // 30 messages of 10 lines are 300 lines, well inside the first portion. The file has thus ended
  // within the first call, and the budget of ten no longer holds messages back.
  EXPECT_EQ(st.perCall, (std::vector<int>{30}));
}

TEST(CaptureReader, ALongFileIsReadInPortionsOfBoundedSize) {
  // One message of 6 MB and one after it: no call reads more than its
  // share of bytes, and the long text is cut at 64000 characters.
  std::string line(99, 'x');
  std::string body;
  // Each line is 101 bytes with its line end, so 60000 of them make 6060000 bytes.
  for (int i = 0; i < 60000; ++i) body += line + "\r\n";
  std::string file = forumMessage("5", "long", body) + forumMessage("6", "short", "end");
  CaptureServices s(file, "OzCIS");
  CaptureReader r;
  Stepped st = stepAll(s, r, 50);
  ASSERT_EQ(s.staged.size(), 2u);
  EXPECT_GE(st.perCall.size(), 5u);
  // Progress is a running total of bytes, so the share of one call is the difference from the call
  // before. The last total must equal the file size.
  double before = 0;
  for (double p : st.progress) {
    EXPECT_LE(p - before, CaptureQueueReader::kBytesPerCall + 2000);
    before = p;
  }
  EXPECT_EQ(st.progress.back(), static_cast<double>(file.size()));
  EXPECT_LE(s.staged[0].text.size(), 64000u);
  EXPECT_EQ(s.staged[1].text, "end\r\n");
}

// ---- damaged files ----------------------------------------------------------------------

struct CutCase {
  const char* file;
  const char* type;
  uint8_t targetKind;
};

TEST(CaptureReader, EveryFixtureCutAtEveryByteEndsCleanly) {
  const CutCase cases[] = {{"SWITCH.USE", "OzCIS", 1},
                           {"LUV100.THD", "TAPCIS 6.x", 1},
                           {"KOOSH.TXT", "OzCIS", 1},
                           {"capture-ozwin1.msg", "OzWin I", 1},
                           {"capture-ozwin2.msg", "OzWin II", 1},
                           {"capture-tapcis5.msg", "TAPCIS 5.x", 1},
                           {"capture-tapcis5-mail.msg", "TAPCIS 5.x", 2}};
  for (const CutCase& c : cases) {
    const std::string whole = readerData(c.file);
    CaptureServices all(whole, c.type, c.targetKind);
    // The whole file sets the upper bound: a cut may lose messages but must not produce extra
    // ones.
    const std::size_t full = readCapture(all).size();
    for (std::size_t n = 0; n <= whole.size(); ++n) {
      CaptureServices s(whole.substr(0, n), c.type, c.targetKind);
      // The reader is stepped directly because readCapture expects open to succeed, which a file
      // cut to a few bytes cannot promise.
      CaptureReader r;
      Stepped st = stepAll(s, r, 3, 1000);
      ASSERT_LE(s.staged.size(), full) << c.file << " cut at " << n;
      ASSERT_LE(st.perCall.size(), 50u) << c.file << " cut at " << n;
      for (const auto& m : s.staged) ASSERT_LE(m.text.size(), 64000u);
    }
  }
}

TEST(CaptureReader, BinaryAndNulBytesEndCleanly) {
  std::string junk;
  // Repeatable junk: the factor is odd, so the low byte passes through all 256 values in each run
  // of 256 steps. The largest product, 237562081, still fits an int.
  for (int i = 0; i < 30000; ++i) junk.push_back(static_cast<char>((i * 7919) & 0xFF));
  // Junk alone, junk behind a marker, and junk behind a good message whose body holds a NUL, which
  // is why that string is given its length. At most the good message can be staged.
  for (std::string file : {junk, "#:" + junk, forumMessage("5", std::string("a\0b", 3)) + junk}) {
    for (const char* type : {"OzCIS", "TAPCIS 5.x", "OzWin II"}) {
      CaptureServices s(file, type);
      CaptureReader r;
      stepAll(s, r, 10, 1000);
      EXPECT_LE(s.staged.size(), 1u);
    }
  }
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

// Three readers over three files in turns, one message per call each, stage
// what each stages alone.
TEST(CaptureReader, ReadersInTurnsKeepTheirOwnState) {
  auto headings = [](const std::vector<StagedMessage>& m) {
    std::vector<std::string> out;
    for (const auto& x : m) out.push_back(std::to_string(x.rec.MSGNUMBER) + text(x.rec.HEADING));
    return out;
  };
  CaptureServices a1(readerData("SWITCH.USE"), "OzCIS"), a2(readerData("SWITCH.USE"), "OzCIS");
  CaptureServices b1(readerData("LUV100.THD"), "TAPCIS 6.x"),
      b2(readerData("LUV100.THD"), "TAPCIS 6.x");
  CaptureServices c1(readerData("capture-tapcis5.msg"), "TAPCIS 5.x"),
      c2(readerData("capture-tapcis5.msg"), "TAPCIS 5.x");
  // The runs alone use the same budget of one as the runs in turns, so the comparison differs in
  // nothing but the interleaving.
  readCapture(a1, 1);
  readCapture(b1, 1);
  readCapture(c1, 1);
  CaptureReader ra, rb, rc;
  ASSERT_EQ(ra.open(a2.source(), a2), StepResult::More);
  ASSERT_EQ(rb.open(b2.source(), b2), StepResult::More);
  ASSERT_EQ(rc.open(c2.source(), c2), StepResult::More);
  bool da = false, db = false, dc = false;
  // The limit of 100 rounds turns a reader that does not end into a failed test instead of a hang.
  for (int n = 0; n < 100 && !(da && db && dc); ++n) {
    // A reader that has answered anything but More is finished and is not stepped again.
    if (!da) da = ra.step(1) != StepResult::More;
    if (!db) db = rb.step(1) != StepResult::More;
    if (!dc) dc = rc.step(1) != StepResult::More;
  }
  EXPECT_TRUE(da && db && dc);
  EXPECT_EQ(headings(a2.staged), headings(a1.staged));
  EXPECT_EQ(headings(b2.staged), headings(b1.staged));
  EXPECT_EQ(headings(c2.staged), headings(c1.staged));
  // Two empty lists would also compare equal, so the known count of nine shows that messages were
  // really staged.
  EXPECT_EQ(a2.staged.size(), 9u);
}

}  // namespace
}  // namespace vm::test

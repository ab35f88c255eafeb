// The Internet mail reader over real Netscape folders and built mailboxes:
// what it stages, what it skips, and that the last bytes of a file stay
// with its last message.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_services.h"
#include "lib/readers/byte_window.h"
#include "lib/readers/mime_strip.h"
#include "mailbox_builders.h"
#include "platform/core/clock.h"
#include "reader_run.h"
#include "tests/support/program_dir.h"

namespace vm::test {
namespace {

// A fixture of tests/data/readers: below VELLUMAR_TEST_DATA when it is set,
// else beside this source file.
std::string readFixture(const std::string& name) { return readDataFile("readers/" + name); }

// True when every line feed of the text follows a carriage return.
bool onlyCrLf(const std::string& t) {
  // The test for i == 0 comes first, so t[i - 1] is not read before the start of the text. A line
  // feed as the very first character counts as bare.
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i] == '\n' && (i == 0 || t[i - 1] != '\r')) return false;
  // An empty text fails as well, so a message staged without its text cannot pass as one with good
  // line ends.
  return !t.empty();
}

// Reads the whole file in one go with the default settings of the fake services. Tests that change
// a setting (own addresses, import filter, target) build FakeServices themselves, because the
// setting has to be in place before readAll runs.
ReadResult readNetscape(const std::string& bytes) {
  FakeServices s(bytes, "Netscape Mail");
  return readAll(s);
}

ReadResult readByteMarked(const std::string& bytes) {
  FakeServices s(bytes, "Outlook Express Mail");
  return readAll(s);
}

// One real message is checked field by field. The end of its text matters most here: the closing
// sentence and the line ends after it are the last bytes of the file.
TEST(NetscapeFolder, Bugmail6IsStagedWholeWithItsLastCharacters) {
  ReadResult r = readNetscape(readFixture("bugmail6"));
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(r.skipped, 0);
  const StagedMessage& m = r.staged[0];
  // The subject is cut to 50 characters, even inside a word.
  EXPECT_EQ(text(m.rec.HEADING), "[Bug 397009] A filter will let me tag, but not unt");  // 50
  EXPECT_EQ(text(m.rec.S_CISADRESS), "invalid@example.com");
  EXPECT_EQ(text(m.rec.R_CISADRESS), "me@home.example");
  EXPECT_EQ(text(m.rec.R_NAME), "My Mailbox");
  EXPECT_EQ(text(m.rec.FOR_DESCRIPTION), "My Mailbox");
  EXPECT_EQ(text(m.rec.RECIPTYPE), "TO");
  // The unary plus turns the record field into a plain value, so the macro's reference parameter
  // binds to a temporary and not to the field itself.
  EXPECT_EQ(+m.rec.MAILTYPE, MailReceived);
  EXPECT_EQ(+m.rec.INTERNAL, 7u);
  EXPECT_EQ(+m.rec.MSGNUMBER, 1000u);
  EXPECT_EQ(+m.rec.REFNUMBER, 1000u);
  EXPECT_EQ(+m.rec.DATE, dayNumber(2008, 5, 7));
  EXPECT_EQ(+m.rec.TIME, clockValue(14, 55, 10));
  EXPECT_TRUE(m.text.starts_with("Do not reply to this email."));
  EXPECT_TRUE(m.text.ends_with("You are watching the QA contact of the bug.\r\n\r\n\r\n"));
  // Numbering starts at 1000 when readAll gets no start number. The one staged message takes 1000,
  // and the counter is left at 1001, the next free number.
  EXPECT_EQ(r.counter, 1001u);
}

// Both fixtures must give the same result: three messages, of which two are staged and one is
// skipped.
TEST(NetscapeFolder, HtmlMessageIsSkippedAndCountedInBothLineConventions) {
  for (const char* name : {"movemailspool-crlf", "movemailspool-lf"}) {
    ReadResult r = readNetscape(readFixture(name));
    ASSERT_EQ(r.staged.size(), 2u) << name;
    EXPECT_EQ(r.skipped, 1) << name;
    EXPECT_EQ(text(r.staged[0].rec.HEADING), "[Bug 397009] A filter will let me tag, but not unt");
    EXPECT_EQ(text(r.staged[1].rec.HEADING), "[Bug 655578] list-id filter broken");
    // The second staged message has the number right after the first one's 1000, so the skipped
    // message has used none up.
    EXPECT_EQ(+r.staged[1].rec.MSGNUMBER, 1001u) << "numbers are drawn only for staged mail";
    // This holds for the LF fixture too: the reader writes CR LF whatever line ends the file has.
    for (const auto& m : r.staged) EXPECT_TRUE(onlyCrLf(m.text)) << name;
  }
}

TEST(NetscapeFolder, NestedMultipartKeepsThePreamble) {
  ReadResult r = readNetscape(readFixture("bug513543"));
  ASSERT_EQ(r.staged.size(), 1u);
  // The preamble is the whole expected text, with no boundary line or part header left in it.
  EXPECT_EQ(r.staged[0].text,
            "If you can read this then you should upgrade to a MIME complaint email reader - "
            "try Thunderbird.\r\n\r\n");
  EXPECT_EQ(text(r.staged[0].rec.S_CISADRESS), "def@a.org");
}

TEST(NetscapeFolder, SeparatorInsideALineDoesNotSplitTheMessage) {
  // The separator words stand in the middle of the line. If they were taken for a message start,
  // the text would end at "A quote" and fail the comparison with the full body.
  const std::string body = "A quote From - the desk of the editor\r\nend\r\n";
  ReadResult r =
      readNetscape(netscapeFolder({mailText("a@b.example", "me@home.example", "s", body)}));
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(r.staged[0].text, body);
}

// "Delivered-To:" contains "To:", which is a field name the reader looks for. It may count only at
// the start of a line, so the header has to be found at the From line below it.
TEST(NetscapeFolder, HeaderNameInsideALongerNameIsNoFirstHeader) {
  const std::string m =
      "Delivered-To: list@x.example\r\nFrom: a@b.example\r\nSubject: s\r\n\r\nhi\r\n";
  ReadResult r = readNetscape(netscapeFolder({m}));
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(text(r.staged[0].rec.S_CISADRESS), "a@b.example");
  EXPECT_EQ(r.staged[0].text, "hi\r\n");
}

// Between each marker and its header lie twelve bytes of number, offset and length, which must not
// reach the record or the text. The two senders also cover both ways of writing a name: before an
// address in angle brackets, and in parentheses after a bare address.
TEST(ByteMarked, TwoMessagesGiveTwoRecordsWithoutTheBytesBeforeTheFirstHeader) {
  ReadResult r = readByteMarked(byteMarkedMailbox(
      {mailText("Ann <ann@x.example>", "me@home.example", "one", "first\r\n"),
       mailText("bob@y.example (Bob B)", "me@home.example", "Re: two", "second\r\n")}));
  ASSERT_EQ(r.staged.size(), 2u);
  EXPECT_EQ(r.staged[0].text, "first\r\n");
  EXPECT_EQ(text(r.staged[0].rec.S_NAME), "Ann");
  EXPECT_EQ(r.staged[1].text, "second\r\n");
  EXPECT_EQ(text(r.staged[1].rec.S_NAME), "Bob B");
  // The reply prefix is taken off the heading: "Re: two" is stored as "two".
  EXPECT_EQ(text(r.staged[1].rec.HEADING), "two");
  EXPECT_EQ(+r.staged[1].rec.MSGNUMBER, 1001u);
}

// In a byte-marked mailbox "=" at a line end goes together with its line break, and "=20" is
// dropped without leaving a blank, so "one=", "two=20three" becomes "onetwothree". The same body
// in a Netscape folder has to come back byte for byte.
TEST(ByteMarked, SoftLineBreaksJoinAndEncodedBlanksDisappearButNotInNetscapeFolders) {
  const std::string body = "one=\r\ntwo=20three\r\n";
  ReadResult marked = readByteMarked(byteMarkedMailbox({mailText("a@b", "c@d", "s", body)}));
  ASSERT_EQ(marked.staged.size(), 1u);
  EXPECT_EQ(marked.staged[0].text, "onetwothree\r\n");
  ReadResult netscape = readNetscape(netscapeFolder({mailText("a@b", "c@d", "s", body)}));
  ASSERT_EQ(netscape.staged.size(), 1u);
  EXPECT_EQ(netscape.staged[0].text, body);
}

TEST(ByteMarked, HalfAMarkerInsideAMessageIsText) {
  // The length of 9 is given because the text holds a zero byte, at which a plain C string would
  // end. The bytes 7F 00 begin like a marker, but "z" follows in place of the second 7F.
  const std::string body = std::string("a\x7F\x00z\r\nb\r\n", 9);
  ReadResult r = readByteMarked(byteMarkedMailbox({mailText("a@b", "c@d", "s", body)}));
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(r.staged[0].text, body);
}

// Long lines are handled in pieces of 400 characters, here 400, 400 and 200. No line end may
// appear in the text where two pieces meet.
TEST(InetMail, ThousandCharacterLineIsOneLineOfText) {
  const std::string line(1000, 'w');
  ReadResult r = readNetscape(netscapeFolder({mailText("a@b", "c@d", "s", line + "\r\nx\r\n")}));
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(r.staged[0].text, line + "\r\nx\r\n");
}

TEST(InetMail, ExactlyFourHundredCharacterHeaderLineDoesNotEndTheHeader) {
  // "X-Long: " has 8 characters, and with 392 more the line is exactly 400 long, one full piece
  // with nothing left over. If that empty rest passed for the blank line, the header would end one
  // line early and the text would begin with an empty line.
  const std::string longHeader = "X-Long: " + std::string(392, 'h') + "\r\n";
  ReadResult r = readNetscape(
      netscapeFolder({mailText("a@b", "c@d", "s", "body\r\n", "1 Jan 2000 00:00", longHeader)}));
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(r.staged[0].text, "body\r\n");
}

TEST(InetMail, HeaderWithoutBlankLineIsStagedWithEmptyTextAndItsLastCharacter) {
  // The file stops inside its header: there is no blank line, no body and no line end. The "s"
  // expected as heading is the last byte of the file, so losing that byte would show at once.
  ReadResult r = readNetscape("From - x\r\nFrom: a@b.example\r\nSubject: s");
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(r.staged[0].text, "");
  EXPECT_EQ(text(r.staged[0].rec.HEADING), "s");
}

// A name may also stand in parentheses after the address, so the closing "(X)" could be mistaken
// for one. It has to go, and the name comes from the words before the angle bracket.
TEST(InetMail, ReceiverLosesTrailingXMark) {
  ReadResult r = readNetscape(
      netscapeFolder({mailText("me@home.example", "Bob <bob@y.example> (X)", "s", "t\r\n")}));
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(text(r.staged[0].rec.R_CISADRESS), "bob@y.example");
  EXPECT_EQ(text(r.staged[0].rec.R_NAME), "Bob");
}

TEST(InetMail, MailFromAnOwnAddressIsSent) {
  FakeServices s(
      netscapeFolder({mailText("Me <ALT@Home.Example>", "Bob <BOB@y.example>", "s", "t\r\n")}));
  // This address differs from the From line in case only, so the comparison has to ignore case.
  s.alternatives = {"alt@home.example"};
  ReadResult r = readAll(s);
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(+r.staged[0].rec.MAILTYPE, MailSent);
  // For sent mail the sender fields hold the mailbox's own address and name, not the "Me" and the
  // other address of the From line. The receiver comes from the To line, its address in lower
  // case.
  EXPECT_EQ(text(r.staged[0].rec.S_CISADRESS), "me@home.example");
  EXPECT_EQ(text(r.staged[0].rec.S_NAME), "My Mailbox");
  EXPECT_EQ(text(r.staged[0].rec.R_CISADRESS), "bob@y.example");
  EXPECT_EQ(text(r.staged[0].rec.R_NAME), "Bob");
}

// One message with its extra header lines and body, and what must become of it. The text is
// compared only when the message is staged.
struct SkipCase {
  const char* what;
  std::string extraHeaders;
  std::string body;
  // 0 or 1, as each case is a folder of one message; the test expects 1 - staged as the skipped
  // count.
  int staged;
  std::string text;
};

class ContentTypes : public ::testing::TestWithParam<SkipCase> {};

TEST_P(ContentTypes, StagedOrSkipped) {
  const SkipCase& c = GetParam();
  ReadResult r = readNetscape(
      netscapeFolder({mailText("a@b", "c@d", "s", c.body, "1 Jan 2000 00:00", c.extraHeaders)}));
  ASSERT_EQ(static_cast<int>(r.staged.size()), c.staged) << c.what;
  EXPECT_EQ(r.skipped, 1 - c.staged) << c.what;
  if (c.staged) {
    EXPECT_EQ(r.staged[0].text, c.text) << c.what;
  }
}

// A plain part and an image part divided by the boundary b1. With the boundary known only "plain"
// is left; without it the parts cannot be told apart, and the message is skipped.
const std::string kParts =
    "--b1\r\nContent-Type: text/plain\r\n\r\nplain\r\n--b1\r\nContent-Type: image/gif\r\n\r\n"
    "GIF89a\r\n--b1--\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, ContentTypes,
    ::testing::Values(
        SkipCase{"html upper", "CONTENT-TYPE: TEXT/HTML\r\n", "<p>x</p>\r\n", 0, ""},
        SkipCase{"html lower", "content-type: text/html; charset=x\r\n", "<p>x</p>\r\n", 0, ""},
        SkipCase{"multipart without boundary", "Content-Type: multipart/mixed\r\n", kParts, 0, ""},
        SkipCase{"boundary on continuation line",
                 "Content-Type: multipart/mixed;\r\n\tboundary=\"b1\"\r\n", kParts, 1, "plain\r\n"},
        SkipCase{"boundary late in a long line",
                 "Content-Type: multipart/mixed; charset=\"us-ascii\"; report-type=x; "
                 "protocol=\"application/none\"; boundary=\"b1\"\r\n",
                 kParts, 1, "plain\r\n"},
        SkipCase{"unquoted boundary", "Content-Type: multipart/mixed; boundary=b1\r\n", kParts, 1,
                 "plain\r\n"},
        SkipCase{"plain", "Content-Type: text/plain\r\n", "x\r\n", 1, "x\r\n"}),
    [](const ::testing::TestParamInfo<SkipCase>& info) {
      // Test names in GoogleTest may hold only letters, digits and underscores and must differ
      // within a suite. Other characters become underscores, so "html upper" gives "html_upper"; a
      // new case needs a description that is still unique after that.
      std::string n;
      for (char c : std::string(info.param.what))
        n.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
      return n;
    });

TEST(InetMail, DatabaseCreationOnlyStagesNothingButNamesTheTarget) {
  FakeServices s(
      netscapeFolder({mailText("a@b", "c@d", "s", "x\r\n"), mailText("e@f", "c@d", "t", "y\r\n")}));
  // The filter has to be set before reading. Each message still asks for its target, so the name
  // is recorded twice, but both count as skipped and no number is drawn.
  s.ctx.ImpFilter = 2;
  ReadResult r = readAll(s);
  EXPECT_TRUE(r.staged.empty());
  EXPECT_EQ(r.skipped, 2);
  EXPECT_EQ(s.targets, (std::vector<std::string>{"My Mailbox", "My Mailbox"}));
  EXPECT_EQ(r.counter, 1000u);
}

TEST(InetMail, TargetThatTakesNoImportsSkips) {
  FakeServices s(netscapeFolder({mailText("a@b", "c@d", "s", "x\r\n")}));
  // The target refuses imports, so an otherwise good message is counted as skipped.
  s.takes = false;
  ReadResult r = readAll(s);
  EXPECT_TRUE(r.staged.empty());
  EXPECT_EQ(r.skipped, 1);
}

TEST(InetMail, RunCounterGoesOnAcrossFiles) {
  const std::string folder = netscapeFolder({mailText("a@b", "c@d", "s", "x\r\n")});
  FakeServices first(folder), second(folder);
  ReadResult a = readAll(first, 500);
  // The second file starts from the counter the first one left: 500 is used, 501 is handed on and
  // becomes the next message's number.
  ReadResult b = readAll(second, a.counter);
  ASSERT_EQ(a.staged.size(), 1u);
  ASSERT_EQ(b.staged.size(), 1u);
  EXPECT_EQ(+a.staged[0].rec.MSGNUMBER, 500u);
  EXPECT_EQ(+b.staged[0].rec.MSGNUMBER, 501u);
}

// Header field names count in any case once the header has begun; a name
// that only begins like one, or an 8-bit letter, is another field.
struct FieldCase {
  const char* what;
  // Each line must bring its own CR LF, because the test appends the blank line that ends the
  // header directly after this text.
  std::string fields;  // after the first header line (Date)
  int staged;
  std::string sender;
  std::string heading;
};

class FieldNames : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldNames, AreFoundInAnyCase) {
  const FieldCase& c = GetParam();
  // The Date line in its usual spelling begins the header, so the fields of the case are looked
  // for inside a header already found.
  ReadResult r = readNetscape("From - x\r\nDate: Wed, 7 May 2008 14:55:10 +0000\r\n" + c.fields +
                              "\r\nbody\r\n");
  ASSERT_EQ(static_cast<int>(r.staged.size()), c.staged) << c.what;
  EXPECT_EQ(r.skipped, 1 - c.staged) << c.what;
  // A skipped message leaves the staged list empty, so the checks below would have no entry to
  // read.
  if (c.staged == 0) return;
  EXPECT_EQ(text(r.staged[0].rec.S_CISADRESS), c.sender) << c.what;
  EXPECT_EQ(text(r.staged[0].rec.HEADING), c.heading) << c.what;
  EXPECT_EQ(+r.staged[0].rec.DATE, dayNumber(2008, 5, 7)) << c.what;
  EXPECT_EQ(r.staged[0].text, "body\r\n") << c.what;
}

// "Subjects" must not fill the heading. The byte E6 is the letter "f" (66) with its top bit set,
// so a comparison that ignored that bit would take bob for the sender.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldNames,
    ::testing::Values(FieldCase{"lower", "from: Ann <ann@x.example>\r\nsubject: lower\r\n", 1,
                                "ann@x.example", "lower"},
                      FieldCase{"upper", "FROM: Ann <ann@x.example>\r\nSUBJECT: upper\r\n", 1,
                                "ann@x.example", "upper"},
                      FieldCase{"mixed", "fRoM: ann@x.example\r\nsUbJeCt: mixed\r\n", 1,
                                "ann@x.example", "mixed"},
                      FieldCase{"longer name", "From: ann@x.example\r\nSubjects: no\r\n", 1,
                                "ann@x.example", ""},
                      FieldCase{"reply", "From: ann@x.example\r\nsubject: Re: answer\r\n", 1,
                                "ann@x.example", "answer"},
                      FieldCase{"8-bit letter", "\xE6rom: bob@y.example\r\nFrom: ann@x.example\r\n",
                                1, "ann@x.example", ""},
                      FieldCase{"html in lower case",
                                "From: a@b.example\r\ncontent-TYPE: text/html\r\n", 0, "", ""}));

// A folder many windows long stages and skips what the same messages do
// when each is a small folder of its own, in the same order, and its
// progress ends at its size. Headerless messages (skipped), a Content-Type
// before the first header line, a multipart message and a last message
// without a line end are among them, at window borders and elsewhere.
TEST(InetMail, LongFolderStagesWhatItsMessagesStageOneByOne) {
  std::vector<std::string> messages;
  for (int i = 0; i < 400; ++i) {
    const std::string n = std::to_string(i);
    // True for i = 5, 42 and so on up to 375, eleven messages in all. They alone are enough for
    // the check below that more than ten are skipped.
    if (i % 37 == 5) {
      messages.push_back("X-Nothing: here\r\n\r\nno header line " + n + "\r\n");
    } else if (i % 41 == 7) {
      messages.push_back("Content-Type: text/html\r\n" + mailText("a" + n + "@x.example",
                                                                  "me@home.example", "html " + n,
                                                                  "<p>" + n + "</p>\r\n"));
    } else if (i % 43 == 11) {
      messages.push_back(mailText(
          "m" + n + "@x.example", "me@home.example", "parts " + n,
          "preamble\r\n--b\r\nContent-Type: text/plain\r\n\r\nbody " + n + "\r\n--b--\r\n",
          "Tue, 3 Feb 1998 10:11:12 +0100", "Content-Type: multipart/mixed; boundary=\"b\"\r\n"));
    } else {
      // The run of x changes its length from message to message, between 0 and 899 characters, so
      // that window borders fall on different places of the messages.
      messages.push_back(mailText(
          "s" + n + "@x.example", "me@home.example", "subject " + n,
          std::string(static_cast<std::size_t>(i * 7 % 900), 'x') + "\r\nline " + n + "\r\n"));
    }
  }
  messages.back() += "no line end";
  const std::string whole = netscapeFolder(messages);
  ASSERT_GT(whole.size(), 10u * ByteWindow::kSize);
  FakeServices all(whole);
  ReadResult r = readAll(all);
  EXPECT_EQ(r.progress, static_cast<double>(whole.size()));

  std::vector<StagedMessage> expected;
  int skipped = 0;
  uint32_t number = 1000;
  for (const std::string& m : messages) {
    const std::string one = netscapeFolder({m});
    // Each message alone fits into one window, so its result does not depend on any window border
    // and can serve as the measure for the long folder.
    ASSERT_LE(one.size(), ByteWindow::kSize);
    FakeServices s(one);
    ReadResult e = readAll(s, number);
    // The counter is passed from one small folder to the next, so the numbers run on just as they
    // do in the long one.
    number = e.counter;
    skipped += e.skipped;
    expected.insert(expected.end(), e.staged.begin(), e.staged.end());
  }
  EXPECT_EQ(r.skipped, skipped);
  EXPECT_GT(skipped, 10);
  EXPECT_EQ(r.counter, number);
  // The lists must be equally long before the loop uses one index for both.
  ASSERT_EQ(r.staged.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(text(r.staged[i].rec.HEADING), text(expected[i].rec.HEADING)) << i;
    EXPECT_EQ(text(r.staged[i].rec.S_CISADRESS), text(expected[i].rec.S_CISADRESS)) << i;
    EXPECT_EQ(+r.staged[i].rec.MSGNUMBER, +expected[i].rec.MSGNUMBER) << i;
    EXPECT_EQ(+r.staged[i].rec.DATE, +expected[i].rec.DATE) << i;
    EXPECT_EQ(r.staged[i].text, expected[i].text) << i;
  }
}

// A reader given up in the middle of a long folder (the run aborted, the
// file closed) has staged what its steps read, and no more.
TEST(InetMail, ReaderGivenUpBeforeItsFolderEndsStagedOnlyItsSteps) {
  std::vector<std::string> messages;
  for (int i = 0; i < 2000; ++i)
    messages.push_back(mailText("s@x.example", "me@home.example", "subject " + std::to_string(i),
                                std::string(300, 'y') + "\r\n"));
  const std::string whole = netscapeFolder(messages);
  // 0 stands for a reader dropped right after open, before any step.
  for (int steps : {0, 1, 3, 500}) {
    FakeServices s(whole);
    auto reader = s.makeReader();
    ASSERT_EQ(reader->open(s.source(), s), StepResult::More);
    for (int i = 0; i < steps; ++i) ASSERT_EQ(reader->step(10), StepResult::More);
    // The reader is destroyed before the count is taken, so anything staged during its destruction
    // would show up here.
    reader.reset();
    EXPECT_EQ(s.staged.size(), static_cast<std::size_t>(steps));
  }
  // A short folder with a long tail of blanks after its messages.
  FakeServices s(netscapeFolder({messages[0], messages[1], messages[2]}) +
                 std::string(3 * ByteWindow::kSize, ' '));
  auto reader = s.makeReader();
  ASSERT_EQ(reader->open(s.source(), s), StepResult::More);
  ASSERT_EQ(reader->step(10), StepResult::More);
  reader.reset();
  EXPECT_EQ(s.staged.size(), 1u);
}

// In a folder many windows long (read ahead of the steps) each step has
// staged exactly one more message, and the progress stands at the next
// message's separator: where the steps are, not where the reading ahead is.
TEST(InetMail, ProgressOfALongFolderFollowsTheSteps) {
  std::vector<std::string> messages;
  std::vector<std::size_t> starts;  // 1-based byte number of each separator
  std::size_t at = 0;
  for (int i = 0; i < 300; ++i) {
    messages.push_back(mailText("s@x.example", "me@home.example", "subject " + std::to_string(i),
                                std::string(static_cast<std::size_t>(i * 13 % 700), 'z') + "\r\n"));
    // The first separator is at byte 1. The first message with its separator lines takes 220
    // bytes, so the second separator is at byte 221.
    starts.push_back(at + 1);
    at += netscapeFolder({messages.back()}).size();
  }
  const std::string whole = netscapeFolder(messages);
  // Confirms that the sizes of the single folders add up to the whole, without which the noted
  // starts would be wrong.
  ASSERT_EQ(at, whole.size());
  ASSERT_GT(whole.size(), 5u * ByteWindow::kSize);
  FakeServices s(whole);
  auto reader = s.makeReader();
  ASSERT_EQ(reader->open(s.source(), s), StepResult::More);
  // The last message is left out of the loop because the step that stages it returns FileDone, not
  // More.
  for (std::size_t i = 0; i + 1 < messages.size(); ++i) {
    ASSERT_EQ(reader->step(10), StepResult::More) << i;
    ASSERT_EQ(s.staged.size(), i + 1);
    EXPECT_EQ(text(s.staged[i].rec.HEADING), "subject " + std::to_string(i));
    EXPECT_EQ(reader->progress(), static_cast<double>(starts[i + 1])) << i;
  }
  EXPECT_EQ(reader->step(10), StepResult::FileDone);
  EXPECT_EQ(s.staged.size(), messages.size());
  EXPECT_EQ(text(s.staged.back().rec.HEADING), "subject 299");
  EXPECT_EQ(reader->progress(), static_cast<double>(whole.size()));
  // A step after the end stages nothing more.
  EXPECT_EQ(reader->step(10), StepResult::FileDone);
  EXPECT_EQ(s.staged.size(), messages.size());
}

TEST(InetMail, ProgressIsTheCountOfBytesRead) {
  const std::string bytes = readFixture("movemailspool-crlf");
  FakeServices s(bytes);
  ReadResult r = readAll(s);
  EXPECT_EQ(r.progress, static_cast<double>(bytes.size()));
}

}  // namespace
}  // namespace vm::test

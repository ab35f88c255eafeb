// The NavCIS Save reader: its sniff rule, forum messages with their forum
// and section, mail in and out, and every fixture cut at every byte.
#include "lib/readers/navcis_save_reader.h"

#include <gtest/gtest.h>

#include "capture_services.h"

namespace vm::test {
namespace {

constexpr const char* kType = "NavCIS Save format";

// The reader lives only for this call, so whatever a test checks afterwards must have reached the
// services object: staged messages, the skip count, targets and the counter.
Stepped readNav(CaptureServices& s, int32_t budget = 10) {
  NavSaveReader r;
  return stepAll(s, r, budget);
}

TEST(NavSaveReader, SniffsForumMessagesMailOrNothing) {
  // Kind 0 stands for a file that is not of this format: open must then answer Skipped, while 1
  // (forum) and 2 (mail) answer More.
  for (const auto& [file, kind] : std::vector<std::pair<std::string, uint8_t>>{
           {"navsave-forum.sav", 1}, {"navsave-mail.sav", 2}, {"SWITCH.USE", 0}}) {
    CaptureServices s(readerData(file), kType);
    NavSaveReader r;
    EXPECT_EQ(r.open(s.source(), s), kind ? StepResult::More : StepResult::Skipped) << file;
    EXPECT_EQ(r.kind(), kind) << file;
  }
  // A line breaking the pattern is passed over and the search goes on.
  std::string file = crlf({"Subject:  a", "   From:  x", "Subject:  b", "   From:  x",
                           "     To:  y", "   Date:  05-Mar-97"});
  CaptureServices s(file, kType);
  NavSaveReader r;
  EXPECT_EQ(r.open(s.source(), s), StepResult::More);
  // The first Subject and From pair is followed by another Subject instead of a To line, so it
  // decides nothing. The second block is complete and has no Forum line between To and Date, which
  // makes it mail.
  EXPECT_EQ(r.kind(), 2);
}

TEST(NavSaveReader, ForumMessagesWithForumSectionAndReply) {
  CaptureServices s(readerData("navsave-forum.sav"), kType);
  readNav(s);
  ASSERT_EQ(s.staged.size(), 2u);
  const StagedMessage& a = s.staged[0];
  EXPECT_EQ(a.rec.MSGNUMBER, 4711u);
  EXPECT_EQ(a.rec.REFNUMBER, 4700u);
  EXPECT_EQ(text(a.rec.HEADING), "Toner low");
  EXPECT_EQ(text(a.rec.S_NAME), "Jo Smith");
  EXPECT_EQ(text(a.rec.S_CISADRESS), "70123,456");
  EXPECT_EQ(text(a.rec.R_NAME), "All");
  EXPECT_EQ(text(a.rec.FOR_DESCRIPTION), "HARDWARE");
  EXPECT_EQ(a.rec.SECTIONNUMBER, 4);
  EXPECT_EQ(text(a.rec.SEC_DESCRIPTION), "Printers-Laser");
  EXPECT_EQ(a.rec.DATE, day(1997, 3, 5));
  // A forum message gets a day but no time, so the field stays 0.
  EXPECT_EQ(a.rec.TIME, 0);
  EXPECT_EQ(a.text, "Text line one\r\nText line two\r\n");
  // "Msg Number: 0" is skipped and counted.
  EXPECT_EQ(s.skipped, 1);
  // Without a forum line: the chosen database, never a blank name.
  const StagedMessage& b = s.staged[1];
  EXPECT_EQ(b.rec.MSGNUMBER, 4720u);
  EXPECT_EQ(text(b.rec.FOR_DESCRIPTION), "M100SIG");
  EXPECT_EQ(b.text, "Text of no forum\r\n");
  EXPECT_EQ(s.targets, (std::vector<std::string>{"HARDWARE", "M100SIG"}));
}

// The same fixture is read twice with message 4711 already saved. ImpReimport lifts only the check
// for saved messages: the count of skipped ones falls from 2 to 1, because the message numbered 0
// is refused either way.
TEST(NavSaveReader, ForumMessagesImportedBeforeAreSkippedUnlessReimported) {
  {
    CaptureServices s(readerData("navsave-forum.sav"), kType);
    s.saved = {{7, 4711}};
    readNav(s);
    ASSERT_EQ(s.staged.size(), 1u);
    EXPECT_EQ(s.staged[0].rec.MSGNUMBER, 4720u);
    EXPECT_EQ(s.skipped, 2);  // the saved one and "Msg Number: 0"
  }
  {
    CaptureServices s(readerData("navsave-forum.sav"), kType);
    s.saved = {{7, 4711}};
    s.ctx.ImpReimport = 1;
    readNav(s);
    EXPECT_EQ(s.staged.size(), 2u);
    EXPECT_EQ(s.skipped, 1);
  }
}

TEST(NavSaveReader, TwoDigitYearsBelow80AreOfThe2000s) {
  // The turn lies between 79 and 80: 80 still means 1980, while 79 already means 2079.
  const std::vector<std::pair<std::string, int32_t>> cases = {{"97", day(1997, 3, 5)},
                                                              {"80", day(1980, 3, 5)},
                                                              {"79", day(2079, 3, 5)},
                                                              {"03", day(2003, 3, 5)}};
  for (const auto& [year, expected] : cases) {
    // Offset 7 of "05-Mar-97" is where the two year digits begin, so day and month stay as they
    // are in the fixture.
    CaptureServices s(readerDataWith("navsave-forum.sav", "05-Mar-97", 7, year), kType);
    readNav(s);
    ASSERT_EQ(s.staged.size(), 2u);
    EXPECT_EQ(s.staged[0].rec.DATE, expected) << year;
  }
}

// The second message has no forum line of its own and lives on the chosen database name. With that
// name empty it joins the message numbered 0 among the skipped ones, which gives 2, and no target
// with an empty name may be asked for.
TEST(NavSaveReader, WithoutAForumNameOrAChosenDatabaseTheMessageIsSkipped) {
  CaptureServices s(readerData("navsave-forum.sav"), kType);
  s.ctx.ImpTargetName = "";
  readNav(s);
  EXPECT_EQ(s.staged.size(), 1u);
  EXPECT_EQ(s.skipped, 2);
  for (const std::string& t : s.targets) EXPECT_FALSE(t.empty());
}

// A ref of 0 means that the number in front of the heading was not accepted as a reference.
struct SubjectCase {
  std::string subject;
  uint32_t number, ref;
  std::string heading;
};

TEST(NavSaveReader, SubjectLines) {
  // The number after "#" is kept as reference only when it lies below the message number and not
  // too far away: 4700 for 4711 is kept, 1000 for 40000 and 12 for 11 are dropped. The prefix is
  // cut from the heading in all these cases, including a second "#" after the dash.
  const std::vector<SubjectCase> cases = {
      {"#4700-#Toner low  Msg Number: 4711", 4711, 4700, "Toner low"},
      {"#1000-Too far below  Msg Number: 40000", 40000, 0, "Too far below"},
      {"Plain subject  Msg Number: 8999999", 8999999, 0, "Plain subject"},
      {"#12-Above  Msg Number: 11", 11, 0, "Above"},
  };
  for (const SubjectCase& c : cases) {
    std::string file = crlf({"Subject:  " + c.subject, "   From:  Jo 1,1", "     To:  All",
                             "  Forum:  HW  Sec: 2-Misc", "   Date:  05-Mar-97", "", "t"});
    CaptureServices s(file, kType);
    readNav(s);
    ASSERT_EQ(s.staged.size(), 1u) << c.subject;
    EXPECT_EQ(s.staged[0].rec.MSGNUMBER, c.number) << c.subject;
    EXPECT_EQ(s.staged[0].rec.REFNUMBER, c.ref) << c.subject;
    EXPECT_EQ(text(s.staged[0].rec.HEADING), c.heading) << c.subject;
  }
  // Each of these must be skipped and counted, not staged with a wrong number. 9000000 is refused
  // while 8999999 above is accepted, and "12a" shows that digits followed by a letter do not count
  // as a number.
  for (const char* bad : {"No number at all", "Big  Msg Number: 9000000", "x  Msg Number: 12a"}) {
    std::string file = crlf({std::string("Subject:  ") + bad, "   From:  Jo 1,1", "     To:  All",
                             "  Forum:  HW  Sec: 2-Misc", "   Date:  05-Mar-97", "", "t"});
    CaptureServices s(file, kType);
    readNav(s);
    EXPECT_TRUE(s.staged.empty()) << bad;
    EXPECT_EQ(s.skipped, 1) << bad;
  }
}

TEST(NavSaveReader, MailInAndOut) {
  CaptureServices s(readerData("navsave-mail.sav"), kType, 2);
  // The counter supplies the message numbers, since mail in this format brings none: the first
  // mail gets 90 as both its number and its reference.
  s.counter = 90;
  s.alternatives = {"alias@x.invalid"};
  readNav(s);
  ASSERT_EQ(s.staged.size(), 3u);
  const StagedMessage& got = s.staged[0];
  EXPECT_EQ(got.rec.MAILTYPE, 1);
  EXPECT_EQ(text(got.rec.HEADING), "Lunch");
  EXPECT_EQ(text(got.rec.S_NAME), "Bob");
  EXPECT_EQ(text(got.rec.S_CISADRESS), "bob@example.com");
  EXPECT_EQ(text(got.rec.R_NAME), "Box");
  EXPECT_EQ(text(got.rec.R_CISADRESS), "box@x.invalid");
  EXPECT_EQ(text(got.rec.RECIPTYPE), "TO");
  EXPECT_EQ(got.rec.DATE, day(1997, 3, 5));
  EXPECT_EQ(got.rec.TIME, clockValue(10, 11, 0));
  EXPECT_EQ(got.rec.MSGNUMBER, 90u);
  EXPECT_EQ(got.rec.REFNUMBER, 90u);
  EXPECT_EQ(got.text, "Received text\r\n");
  const StagedMessage& sent = s.staged[1];
  // MAILTYPE 2 is sent mail, 1 is received mail. For sent mail the mailbox moves to the sender
  // fields and the other party to the receiver fields, the reverse of the mail before.
  EXPECT_EQ(sent.rec.MAILTYPE, 2);
  EXPECT_EQ(text(sent.rec.S_NAME), "Box");
  EXPECT_EQ(text(sent.rec.S_CISADRESS), "box@x.invalid");
  EXPECT_EQ(text(sent.rec.R_NAME), "Bob");
  EXPECT_EQ(text(sent.rec.R_CISADRESS), "bob@example.com");
  EXPECT_EQ(sent.rec.TIME, 0);  // no colon at column 23
  // Another own address of the mailbox is not looked at: received.
  EXPECT_EQ(s.staged[2].rec.MAILTYPE, 1);
  EXPECT_EQ(s.staged[2].rec.TIME, clockValue(9, 5, 0));
  // The last mail has too few lines.
  EXPECT_EQ(s.skipped, 1);
  // Three staged mails draw one number each, 90 to 92, and the skipped mail draws none.
  EXPECT_EQ(s.counter, 93u);
}

// Found by the fuzz target: a boundary line of a mail text was replaced by
// the removal mark while the MIME stripping still looked into it.
TEST(NavSaveReader, AMultipartMailWithAShortBoundaryIsStrippedSafely) {
  // The explicit length of 100 is needed because the text holds NUL bytes; without it the string
  // would end at the first of them. Recount it when the literal changes.
  const std::string file = std::string(
      "Subject:  \n   From:  \n     To:  \n   Date:  \n\nTO:\n"
      "CONTENT-TYPE:multipart/BOUNDARY=\x10\n\n   \x05\0\x10 \tSubject\0",
      100);
  CaptureServices s(file, kType);
  readNav(s);
  ASSERT_EQ(s.staged.size(), 1u);
  // The boundary is the single byte 10 hex. The last line of the file contains that byte, so it is
  // taken out of the text, while the header-like lines before it stay.
  EXPECT_EQ(s.staged[0].text, "TO:\r\nCONTENT-TYPE:multipart/BOUNDARY=\x10\r\n\r\n");
}

TEST(NavSaveReader, EveryFixtureCutAtEveryByteEndsCleanly) {
  for (const auto& [file, kind] : std::vector<std::pair<std::string, uint8_t>>{
           {"navsave-forum.sav", 1}, {"navsave-mail.sav", 2}}) {
    const std::string whole = readerData(file);
    CaptureServices all(whole, kType, kind);
    readNav(all);
    const std::size_t full = all.staged.size();
    // The loop runs from the empty file up to and including the whole one, so a cut inside any
    // line, field or line end is covered.
    for (std::size_t n = 0; n <= whole.size(); ++n) {
      CaptureServices s(whole.substr(0, n), kType, kind);
      NavSaveReader r;
      // A budget of 1 makes the reader hand back control as often as possible, so the state it
      // keeps between steps is tested along with the cut. The bound of 20 calls below catches a
      // reader that goes on without progress.
      Stepped st = stepAll(s, r, 1, 1000);
      ASSERT_LE(s.staged.size(), full) << file << " cut at " << n;
      ASSERT_LE(st.perCall.size(), 20u) << file << " cut at " << n;
      for (const std::string& t : s.targets) ASSERT_FALSE(t.empty());
    }
  }
}

}  // namespace
}  // namespace vm::test

// The Pegasus folder reader over folders built here from its layout: the
// first message behind the NUL before the first ":", messages ended by
// LF 1Ah, soft line breaks, and the end of the folder.
#include "lib/readers/pegasus_reader.h"

#include <gtest/gtest.h>

#include "fake_services.h"
#include "lib/readers/eudora_reader.h"
#include "lib/readers/va_agent_reader.h"
#include "reader_run.h"

namespace vm::test {
namespace {

// Builds small folders as byte strings, runs the reader over them and compares what it staged,
// skipped and counted. Data goes from a string into a FakeServices source, through the reader's
// open and step calls in runReader, and back as a ReadResult. Many folders are kHeader followed by
// kFirst, kSecond or a variation, so changing one of these constants changes what several tests
// expect. The last test steps the reader by hand instead, in turns with two other readers.
const std::string kHeader(16, '\0');
// The body holds both "=" cases: "wor=" continues on the next line, while "a==" must survive
// unchanged. The two-digit year and the missing seconds in the date are deliberate too, as kSecond
// has the full forms.
const std::string kFirst =
    "From: Ann <ann@x.invalid>\nTo: box@x.invalid\nSubject: Re: Test\n"
    "Date: Wed, 2 Jan 98 10:11\n\nHello wor=\nld\na==\nb\n\x1A";
const std::string kSecond =
    "From: Bob <bob@x.invalid>\nTo: box@x.invalid\nSubject: Two\n"
    "Date: 3 Feb 1999 11:12:13\n\nLast line\n\x1A";

// With `services` given, the reader runs over that object's source and `bytes` is not read. A
// caller passes its own services to set a filter beforehand or to look at the targets afterwards.
ReadResult readPegasus(const std::string& bytes, int32_t budget = 10,
                       std::vector<int>* perCall = nullptr, FakeServices* services = nullptr) {
  FakeServices own(bytes, "Pegasus");
  FakeServices& s = services ? *services : own;
  // The address equals the To: of kFirst and kSecond. Both values come back as the receiver of a
  // received mail, although the To: line itself carries no name.
  s.ctx.ImpOwnName = "Box";
  s.ctx.ImpOwnAddress = "box@x.invalid";
  PegasusReader reader;
  return runReader(s, reader, "memory", budget, perCall);
}

TEST(PegasusReader, ReadsEachFieldOfTheFirstMessage) {
  ReadResult r = readPegasus(kHeader + kFirst + kSecond);
  // ASSERT rather than EXPECT, because the lines below index into `staged` and would read past its
  // end if a message were absent.
  ASSERT_EQ(r.staged.size(), 2u);
  EXPECT_EQ(r.skipped, 0);
  const NewHRRecord& m = r.staged[0].rec;
  EXPECT_EQ(text(m.HEADING), "Test");
  EXPECT_EQ(text(m.S_NAME), "Ann");
  EXPECT_EQ(text(m.S_CISADRESS), "ann@x.invalid");
  EXPECT_EQ(m.MAILTYPE, MailReceived);
  EXPECT_EQ(text(m.R_CISADRESS), "box@x.invalid");
  EXPECT_EQ(text(m.R_NAME), "Box");
  EXPECT_EQ(text(m.RECIPTYPE), "TO");
  EXPECT_EQ(text(m.FOR_DESCRIPTION), "Box");
  // "98" is read as 1998. The weekday plays no part: 2 Jan 1998 was a Friday, not the "Wed"
  // written in the line.
  EXPECT_EQ(m.DATE, dayNumber(1998, 1, 2));
  // Missing seconds count as 0: (10 * 3600 + 11 * 60) * 100 + 1 = 3666001.
  EXPECT_EQ(m.TIME, clockOf(10, 11, 0));
  EXPECT_EQ(m.MSGNUMBER, 1000u);
  EXPECT_EQ(m.REFNUMBER, 1000u);
  // "wor=" LF "ld" is one line; "a==" ends in two "=" and stays.
  EXPECT_EQ(r.staged[0].text, "Hello world\r\na==\r\nb\r\n");
  const NewHRRecord& n = r.staged[1].rec;
  EXPECT_EQ(n.MSGNUMBER, 1001u);
  EXPECT_EQ(text(n.HEADING), "Two");
  EXPECT_EQ(n.DATE, dayNumber(1999, 2, 3));
  EXPECT_EQ(n.TIME, clockOf(11, 12, 13));
  EXPECT_EQ(r.staged[1].text, "Last line\r\n");
}

TEST(PegasusReader, ReadsToTheLastByteOfTheFolder) {
  // The last message without its LF 1Ah, its only text line without LF.
  ReadResult r = readPegasus(kHeader + kFirst + "From: c@x.invalid\nSubject: S\n\nHi");
  ASSERT_EQ(r.staged.size(), 2u);
  EXPECT_EQ(r.staged[1].text, "Hi\r\n");
  r = readPegasus(kHeader + kFirst + "From: c@x.invalid\nSubject: S\n\nHi\n");
  ASSERT_EQ(r.staged.size(), 2u);
  // The same text as without the final LF: a line end at the end of the folder adds no empty line.
  EXPECT_EQ(r.staged[1].text, "Hi\r\n");
}

TEST(PegasusReader, StagesAMessageWithoutTextWithAnEmptyText) {
  // Three ways to have no text: the end mark right after the header line, the folder ending inside
  // that line, and nothing but blank lines after the header.
  for (std::string last :
       {"From: c@x.invalid\nSubject: Bare\n\x1A", "From: c@x.invalid\nSubject: Bare",
        "From: c@x.invalid\nSubject: Bare\n\n\n\x1A"}) {
    ReadResult r = readPegasus(kHeader + kFirst + last);
    ASSERT_EQ(r.staged.size(), 2u) << last;
    EXPECT_EQ(text(r.staged[1].rec.HEADING), "Bare");
    EXPECT_EQ(r.staged[1].text, "");
  }
}

TEST(PegasusReader, ReadsCrLfLinesAsLfLines) {
  std::string first = kFirst;
  std::string crlf;
  for (char c : first) {
    // The CR goes before each LF, so the soft break becomes "wor=" CR LF "ld" and the end mark
    // stands behind CR LF. Both must still be recognised.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  ReadResult r = readPegasus(kHeader + crlf);
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(text(r.staged[0].rec.HEADING), "Test");
  EXPECT_EQ(r.staged[0].text, "Hello world\r\na==\r\nb\r\n");
}

TEST(PegasusReader, FirstMessageStartsBehindTheLastNulBeforeTheFirstColon) {
  // A folder header with text and NULs; without any NUL the first byte.
  ReadResult r = readPegasus(std::string("PMM\0Folder\0\0", 12) + kFirst);
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(text(r.staged[0].rec.S_CISADRESS), "ann@x.invalid");
  r = readPegasus(kFirst);
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(text(r.staged[0].rec.HEADING), "Test");
  // A folder far larger than the window with the header NUL far back.
  r = readPegasus(std::string(30000, '\0') + kFirst + kSecond);
  ASSERT_EQ(r.staged.size(), 2u);
}

// One folder and the counts expected from it. `what` labels a failure and also supplies the test's
// name; `bytes` is a std::string so that NULs inside the folder are kept.
struct SkipCase {
  const char* what;
  std::string bytes;
  int staged;
  int skipped;
};

class PegasusSkips : public ::testing::TestWithParam<SkipCase> {};

TEST_P(PegasusSkips, CountWhatTheyPassOver) {
  const SkipCase& c = GetParam();
  ReadResult r = readPegasus(c.bytes);
  EXPECT_EQ(static_cast<int>(r.staged.size()), c.staged) << c.what;
  EXPECT_EQ(r.skipped, c.skipped) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PegasusSkips,
    ::testing::Values(
        SkipCase{"html",
                 kHeader + "From: a@x.invalid\nContent-Type: text/html\n\n<p>x</p>\n\x1A" + kSecond,
                 1, 1},
        SkipCase{"multipart without boundary",
                 kHeader + "From: a@x.invalid\nContent-Type: multipart/mixed\n\nx\n\x1A", 0, 1},
        SkipCase{"empty message between two", kHeader + kFirst + "\n\x1A" + kSecond, 2, 0},
        SkipCase{"two end marks end the folder", kHeader + kFirst + "\n\x1A", 1, 0},
        SkipCase{"no colon", std::string("\0\0no header here\n\x1A", 19), 0, 0},
        SkipCase{"nothing", "", 0, 0}),
    [](const auto& info) {
      // Test names may hold only letters and digits here, so blanks are dropped: "no colon"
      // becomes "nocolon". Two cases must not become equal once stripped, as the names have to be
      // unique.
      std::string n;
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) n.push_back(*p);
      return n;
    });

TEST(PegasusReader, BytesOfAnotherKindOfFileAreNoMessages) {
  // Binary bytes (no line of a header field, no blank line ending a header)
  // cut by end marks into "messages" with colons in them, as a database
  // file of another program is: nothing is staged or counted. A real
  // message after them still is.
  std::string junk = kHeader;
  // A fixed seed and unsigned arithmetic, which wraps by definition, give the same junk on each
  // run.
  uint32_t x = 12345;
  for (int i = 0; i < 20000; ++i) {
    x = x * 1103515245u + 12345u;
    char c = static_cast<char>((x >> 16) & 0xFF);
    // Keeps line ends and end marks out of the random bytes, so that only those added below divide
    // the junk, and supplies extra colons at the same time.
    if (c == '\n' || c == '\r' || c == 0x1A) c = ':';
    junk.push_back(c);
    if (i % 997 == 996) junk += "\n";
    // True for i = 4998, 9997, 14996 and 19995. With the mark added after the loop the junk falls
    // into five pieces.
    if (i % 4999 == 4998) junk += "\n\x1A";
  }
  junk += "\n\x1A";
  ReadResult r = readPegasus(junk);
  EXPECT_TRUE(r.staged.empty());
  EXPECT_EQ(r.skipped, 0);
  // Still the number the first message would get, so the junk used up none.
  EXPECT_EQ(r.counter, 1000u);
  r = readPegasus(junk + kSecond);
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(text(r.staged[0].rec.HEADING), "Two");
  EXPECT_EQ(r.staged[0].text, "Last line\r\n");
}

TEST(PegasusReader, OfTwoDateLinesTheFirstCounts) {
  ReadResult r = readPegasus(kHeader +
                             "From: a@x.invalid\nDate: Wed, 2 Jan 98 10:11\n"
                             "Date: 3 Feb 1999 11:12:13\n\nx\n\x1A");
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(r.staged[0].rec.DATE, dayNumber(1998, 1, 2));
  EXPECT_EQ(r.staged[0].rec.TIME, clockOf(10, 11, 0));
}

TEST(PegasusReader, NoMessagesFilterStagesNothingButFindsTheMailbox) {
  FakeServices s(kHeader + kFirst + kSecond, "Pegasus");
  s.ctx.ImpFilter = 2;
  ReadResult r = readPegasus("", 10, nullptr, &s);
  EXPECT_TRUE(r.staged.empty());
  // Both messages are counted as skipped, yet the mailbox was looked up for each of them.
  EXPECT_EQ(r.skipped, 2);
  EXPECT_EQ(s.targets, (std::vector<std::string>{"Box", "Box"}));
}

TEST(PegasusReader, TheKthStepStagesAtMostKMessages) {
  std::string folder = kHeader;
  for (int i = 0; i < 7; ++i) folder += kSecond;
  std::vector<int> perCall;
  ReadResult r = readPegasus(folder, 10, &perCall);
  EXPECT_EQ(r.staged.size(), 7u);
  // A budget of 10 does not lift the limit: 1 + 2 + 3 leaves one of the seven messages for the
  // fourth step.
  EXPECT_EQ(perCall, (std::vector<int>{1, 2, 3, 1}));
}

TEST(PegasusReader, EveryCutOfAFixtureEnds) {
  std::string folder = kHeader + kFirst + kSecond + "From: c@x.invalid\nSubject: S\n\nHi=\nthere\n";
  // Cuts fall within the header NULs, field names, dates, the soft break and just before an end
  // mark. None may count as a skip, and progress must reach the last byte even where nothing was
  // staged.
  for (std::size_t cut = 0; cut <= folder.size(); ++cut) {
    ReadResult r = readPegasus(folder.substr(0, cut));
    ASSERT_LE(r.staged.size(), 3u) << cut;
    ASSERT_EQ(r.skipped, 0) << cut;
    if (cut > 0) {
      ASSERT_EQ(r.progress, static_cast<double>(cut)) << cut;
    }
  }
}

TEST(PegasusReader, StepsInTurnsWithTheEudoraAndVirtualAccessReaders) {
  // Three readers over three files, one step each in turn, stage what each
  // stages alone.
  std::string folder = kHeader;
  for (int i = 0; i < 5; ++i) folder += kSecond;
  std::string box;
  for (int i = 0; i < 4; ++i)
    box += "From ???@??? Thu Mar 12 10:11:12 1998\r\nFrom: e@x.invalid\r\nSubject: E" +
           std::to_string(i) + "\r\n\r\ntext\r\n";
  std::string va;
  for (int i = 0; i < 3; ++i)
    va +=
        "==========\nMail #1, 1 lines, 1 chars, 05-Mar-1997\n----------\nFrom: v@x.invalid\n"
        "To: box@x.invalid\nSubject: V" +
        std::to_string(i) + "\n\nbody\n";
  // Declared before the readers, so the services are destroyed after the readers that were opened
  // on them.
  FakeServices p(folder, "Pegasus"), e(box, "Eudora"), v(va, "VirtualAccess");
  PegasusReader pr;
  EudoraReader er;
  VaAgentReader vr(VaAgentType::VirtualAccess);
  std::vector<std::pair<Reader*, FakeServices*>> all = {{&pr, &p}, {&er, &e}, {&vr, &v}};
  std::vector<bool> more;
  for (auto [r, s] : all) more.push_back(r->open(s->source(), *s) == StepResult::More);
  // The bound makes a reader that does not end fail the counts below instead of hanging. A reader
  // that has answered anything but More is not stepped again.
  for (int turn = 0; turn < 100; ++turn)
    for (std::size_t i = 0; i < all.size(); ++i)
      if (more[i]) more[i] = all[i].first->step(2) == StepResult::More;
  EXPECT_EQ(p.staged.size(), 5u);
  EXPECT_EQ(e.staged.size(), 4u);
  EXPECT_EQ(v.staged.size(), 3u);
  EXPECT_EQ(text(e.staged[3].rec.HEADING), "E3");
  EXPECT_EQ(text(v.staged[2].rec.HEADING), "V2");
  EXPECT_EQ(p.staged[4].text, "Last line\r\n");
}

}  // namespace
}  // namespace vm::test

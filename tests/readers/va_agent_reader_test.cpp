// The Virtual Access and Agent reader over export files built here from
// their layouts, with LF and with CR LF line ends: forum messages with
// their header block, mail, newsgroup articles, the two Agent layouts and
// the end of the file.
#include "lib/readers/va_agent_reader.h"

#include <gtest/gtest.h>

#include "fake_services.h"
#include "reader_run.h"

namespace vm::test {
namespace {

// Lines joined with the line end.
std::string lines(const std::vector<std::string>& ls, const std::string& end) {
  std::string out;
  // The last line gets the line end too, so results can be joined with + to make a file of several
  // messages.
  for (const auto& l : ls) out += l + end;
  return out;
}

// Tests below edit these three fixtures by index: 0 is the separator, 1 the header line, and 3 is
// the closing dashes here but the first header field in the other two. A line added or moved
// shifts those edits without any compile error.
const std::vector<std::string> kForum = {"==========",
                                         "HARDWARE/S4_Printers #4711, 12 lines, 345 chars, "
                                         "05-Mar-1997 10:11",
                                         "Comment to 4700",
                                         "----------",
                                         "Subject: Toner low",
                                         "From: Jo Smith 701.234",
                                         "To: All",
                                         "",
                                         "Body line"};
const std::vector<std::string> kMail = {"==========",
                                        "Mail/Outbox #3, 2 lines, 40 chars, 06-Mar-97 09:00",
                                        "----------",
                                        "From: You",
                                        "To: Ann Other <ann@x.invalid>",
                                        "Date: Thu, 06 Mar 1997 09:00:00 +0000",
                                        "Subject: Hello",
                                        "",
                                        "Hi Ann"};
const std::vector<std::string> kArticle = {"==========",
                                           "comp.test #17, 2 lines, 80 chars, 07-Mar-1997 08:00",
                                           "----------",
                                           "Newsgroups: comp.test",
                                           "From: Ann <ann@x.invalid>",
                                           "Subject: Re: Question",
                                           "Message-ID: <a1@x.invalid>",
                                           "Date: Fri, 07 Mar 1997 08:00:00 +0000",
                                           "",
                                           "Answer"};

// Test services that know a list of messages already saved, so that a test can make the reader
// meet a duplicate.
class Services : public FakeServices {
 public:
  using FakeServices::FakeServices;
  bool InSaveFile(uint32_t id, uint32_t number) override {
    for (auto [i, n] : saved)
      if (i == id && n == number) return true;
    return false;
  }
  // Pairs of the id and the message number as InSaveFile receives them; empty means that nothing
  // was imported before.
  std::vector<std::pair<uint32_t, uint32_t>> saved;
};

// Runs one reader over the bytes and returns what it staged and skipped. With services passed in,
// the bytes argument only feeds the unused local object, so the caller must build its services
// from the same bytes.
ReadResult readVa(const std::string& bytes, const char* type = "VirtualAccess",
                  Services* services = nullptr, int32_t budget = 10,
                  std::vector<int>* perCall = nullptr) {
  Services own(bytes, type);
  Services& s = services ? *services : own;
  // These settings are written on the caller's services too and replace what it put there. The
  // saved list and ImpReimport are not touched, so a test can set those beforehand.
  s.ctx.ImpOwnName = "Box";
  s.ctx.ImpOwnAddress = "box@x.invalid";
  s.ctx.ImpForumWanted = s.ctx.ImpNewsWanted = s.ctx.ImpMailWanted = 1;
  // The type is compared as a std::string because == on two const char pointers would compare
  // addresses, not letters.
  VaAgentReader reader(std::string(type) == "Agent" ? VaAgentType::Agent
                                                    : VaAgentType::VirtualAccess);
  return runReader(s, reader, "memory", budget, perCall);
}

// The parameter is the line end, so each TEST_P below runs once with LF and once with CR LF and
// must give the same fields and the same text.
class VaAgentEnds : public ::testing::TestWithParam<const char*> {};

TEST_P(VaAgentEnds, ForumMessageGivesEachField) {
  // The file ends with a separator that no message follows. It closes the forum message and must
  // not count as a skipped one.
  ReadResult r = readVa(lines(kForum, GetParam()) + "==========" + GetParam());
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(r.skipped, 0);
  const NewHRRecord& m = r.staged[0].rec;
  // The header line is split at its marks: HARDWARE before the slash, 4 from S4, Printers after
  // the underscore, 4711 after the number sign. 4700 comes from the comment line, and the number
  // in the From line is normalised from 701.234 to 701,234.
  EXPECT_EQ(text(m.FOR_DESCRIPTION), "HARDWARE");
  EXPECT_EQ(m.SECTIONNUMBER, 4);
  EXPECT_EQ(text(m.SEC_DESCRIPTION), "Printers");
  EXPECT_EQ(m.MSGNUMBER, 4711u);
  EXPECT_EQ(m.REFNUMBER, 4700u);
  EXPECT_EQ(m.DATE, dayNumber(1997, 3, 5));
  EXPECT_EQ(text(m.HEADING), "Toner low");
  EXPECT_EQ(text(m.S_NAME), "Jo Smith");
  EXPECT_EQ(text(m.S_CISADRESS), "701,234");
  EXPECT_EQ(text(m.R_NAME), "All");
  EXPECT_EQ(r.staged[0].text, "Body line\r\n");
}

// The sender "You" is replaced by the name and address of the mailbox set in readVa, and the mail
// is filed under that name. The message number is the drawn 1000, not the 3 of the header line,
// and the reference number repeats it.
TEST_P(VaAgentEnds, MailFromYouIsSentFromTheMailbox) {
  ReadResult r = readVa(lines(kMail, GetParam()));
  ASSERT_EQ(r.staged.size(), 1u);
  const NewHRRecord& m = r.staged[0].rec;
  EXPECT_EQ(m.MAILTYPE, MailSent);
  EXPECT_EQ(text(m.S_CISADRESS), "box@x.invalid");
  EXPECT_EQ(text(m.S_NAME), "Box");
  EXPECT_EQ(text(m.R_CISADRESS), "ann@x.invalid");
  EXPECT_EQ(text(m.FOR_DESCRIPTION), "Box");
  EXPECT_EQ(text(m.RECIPTYPE), "TO");
  EXPECT_EQ(m.MSGNUMBER, 1000u);
  EXPECT_EQ(m.REFNUMBER, 1000u);
  EXPECT_EQ(text(m.HEADING), "Hello");
  EXPECT_EQ(m.DATE, dayNumber(1997, 3, 6));
  EXPECT_EQ(m.TIME, clockOf(9, 0, 0));
  EXPECT_EQ(r.staged[0].text, "Hi Ann\r\n");  // the last line, without a line end, kept
}

// The heading loses its "Re: ", and the newsgroup names both forum and section. As with mail, the
// number 17 of the header line gives way to a drawn one.
TEST_P(VaAgentEnds, ArticleIsFiledUnderItsNewsgroup) {
  ReadResult r = readVa(lines(kArticle, GetParam()));
  ASSERT_EQ(r.staged.size(), 1u);
  const NewHRRecord& m = r.staged[0].rec;
  EXPECT_EQ(text(m.FOR_DESCRIPTION), "comp.test");
  EXPECT_EQ(m.SECTIONNUMBER, 1);
  EXPECT_EQ(text(m.SEC_DESCRIPTION), "comp.test");
  EXPECT_EQ(text(m.HEADING), "Question");
  EXPECT_EQ(text(m.S_CISADRESS), "ann@x.invalid");
  EXPECT_EQ(text(m.R_NAME), "All");
  EXPECT_EQ(m.MSGNUMBER, 1000u);
  EXPECT_EQ(r.staged[0].text, "Answer\r\n");
}

// Only a line equal to the file's own separator ends a message. The separator here has eight equal
// signs, so the line of nine is text of the second message. The last line has no line end in the
// file and still gets one in the staged text.
TEST_P(VaAgentEnds, AgentFileOfEqualSignsEndsEachMessageAtTheNextSeparator) {
  const std::string e = GetParam();
  std::string file = "========" + e + "From: Ann <ann@x.invalid>" + e + "Newsgroups: alt.test" + e +
                     "Subject: One" + e + e + "first" + e + "========" + e +
                     "From: Bob <bob@x.invalid>" + e + "To: box@x.invalid" + e + "Subject: Two" +
                     e + e + "second" + e + "=========" + e + "still second";
  ReadResult r = readVa(file, "Agent");
  ASSERT_EQ(r.staged.size(), 2u);
  EXPECT_EQ(text(r.staged[0].rec.FOR_DESCRIPTION), "alt.test");
  EXPECT_EQ(r.staged[0].text, "first\r\n");
  EXPECT_EQ(text(r.staged[1].rec.HEADING), "Two");
  EXPECT_EQ(r.staged[1].rec.MAILTYPE, 0);  // Agent mail gets no direction
  EXPECT_EQ(text(r.staged[1].rec.S_CISADRESS), "bob@x.invalid");
  EXPECT_EQ(r.staged[1].text, "second\r\n=========\r\nstill second\r\n");
}

// Here a "From " line with an address starts each message. It belongs to neither the header fields
// nor the text, so the first text is just "text\r\n" and does not run into the second message.
TEST_P(VaAgentEnds, AgentFileOfFromLines) {
  const std::string e = GetParam();
  std::string file = "From ann@x.invalid Thu Mar 12 10:11:12 1998" + e +
                     "From: Ann <ann@x.invalid>" + e + "To: box@x.invalid" + e + "Subject: Mail" +
                     e + e + "text" + e + "From bob@x.invalid Thu Mar 12 11:00:00 1998" + e +
                     "From: Bob <bob@x.invalid>" + e + "Date: Thu, 12 Mar 1998 11:00:00 +0000" + e +
                     "Subject: Two" + e + e + "more" + e;
  Services s(file, "Agent");
  ReadResult r = readVa(file, "Agent", &s);
  ASSERT_EQ(r.staged.size(), 2u);
  EXPECT_EQ(r.staged[0].rec.MAILTYPE, 0);
  EXPECT_EQ(text(r.staged[0].rec.HEADING), "Mail");
  EXPECT_EQ(r.staged[0].text, "text\r\n");
  EXPECT_EQ(r.staged[1].text, "more\r\n");
}

INSTANTIATE_TEST_SUITE_P(LineEnds, VaAgentEnds, ::testing::Values("\n", "\r\n"),
                         [](const auto& info) {
                           // Googletest allows only letters, digits and underscores in a generated
                           // name, so the raw line ends cannot serve as one.
                           return std::string(info.param) == "\n" ? "Lf" : "CrLf";
                         });

// 4711 is the number of the forum message in the fixture, and 7 the id under which the reader asks
// for its forum. The same saved pair gives one skipped message at first and one staged message
// once ImpReimport is set.
TEST(VaAgentReader, SecondImportOfAForumMessageIsSkippedUnlessReimportIsAllowed) {
  std::string file = lines(kForum, "\r\n");
  Services s(file, "VirtualAccess");
  s.saved = {{7, 4711}};
  ReadResult r = readVa(file, "VirtualAccess", &s);
  EXPECT_TRUE(r.staged.empty());
  EXPECT_EQ(r.skipped, 1);
  // A second object lets the second run start at the beginning of the file, with nothing left over
  // from the first.
  Services again(file, "VirtualAccess");
  again.saved = {{7, 4711}};
  again.ctx.ImpReimport = 1;
  r = readVa(file, "VirtualAccess", &again);
  EXPECT_EQ(r.staged.size(), 1u);
}

// One header line with the line after it and the fields expected from them. When accepted is
// false, the columns after it are not compared.
struct ForumHeaderCase {
  const char* first;
  const char* second;
  bool accepted;
  uint32_t number;
  uint32_t ref;
  int section;
  const char* sectionName;
  int32_t date;  // yyyymmdd
};

// Without a Message-ID two equal articles cannot be told to be the same one, so both are staged,
// and each draws its own number, 1000 and 1001.
TEST(VaAgentReader, ArticlesWithoutMessageIdAreStagedWithNumbersOfTheirOwn) {
  std::vector<std::string> noId = kArticle;
  noId.erase(noId.begin() + 6);  // the Message-ID line
  for (const char* type : {"VirtualAccess", "Agent"}) {
    std::vector<std::string> file = noId;
    if (std::string(type) == "Agent") {  // no header block: the article's lines
      // Index 3 is the Newsgroups line: the separator, the header line and the dashes before it
      // belong to the Virtual Access layout, and a single Agent separator takes their place.
      file.assign(noId.begin() + 3, noId.end());
      file.insert(file.begin(), "========");
    }
    ReadResult r = readVa(lines(file, "\r\n") + lines(file, "\r\n"), type);
    ASSERT_EQ(r.staged.size(), 2u) << type;
    EXPECT_EQ(r.staged[0].rec.MSGNUMBER, 1000u) << type;
    EXPECT_EQ(r.staged[1].rec.MSGNUMBER, 1001u) << type;
    EXPECT_EQ(text(r.staged[1].rec.FOR_DESCRIPTION), "comp.test") << type;
  }
}

TEST(VaAgentReader, AnArticleWhoseNewsgroupIsNoNameIsSkippedAndCounted) {
  std::vector<std::string> bad = kArticle;
  // The header line still names comp.test, so the skip shows that the Newsgroups field is what
  // counts. The bad article stands first to show that reading goes on after it.
  bad[3] = "Newsgroups: <td class=x>";
  ReadResult r = readVa(lines(bad, "\r\n") + lines(kArticle, "\r\n"));
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(r.skipped, 1);
  EXPECT_EQ(text(r.staged[0].rec.FOR_DESCRIPTION), "comp.test");
}

TEST(VaAgentReader, ForumHeaderLines) {
  // A reference is kept only when it lies before the message and not too far back. For 4711 the
  // later 4712 gives 0; for 40000 the reference 10000, which is 30000 back, stays, and 9999 gives
  // 0. A section without an S number gets section 0. A number of 0, one with a letter in it, or a
  // missing number sign refuses the line.
  const ForumHeaderCase cases[] = {
      {"HARDWARE/S4_Printers #4711, 1 lines, 9 chars, 05-Mar-1997 10:11", "Comment to 4712", true,
       4711, 0, 4, "Printers", 19970305},
      {"HARDWARE/S4_Printers #40000, 1 lines, 9 chars, 05-Mar-97 10:11", "Comment to 9999", true,
       40000, 0, 4, "Printers", 19970305},
      {"HARDWARE/S4_Printers #40000, 1 lines, 9 chars, 05-Mar-97 10:11", "Comment to 10000", true,
       40000, 10000, 4, "Printers", 19970305},
      {"HARDWARE/General #12, 1 lines, 9 chars, 05-Mar-1997", "", true, 12, 0, 0, "General",
       19970305},
      // Two-digit years: below 80 in the 2000s, from 80 in the 1900s.
      {"HARDWARE/S4_Printers #7, 1 lines, 9 chars, 05-Mar-03 10:11", "", true, 7, 0, 4, "Printers",
       20030305},
      {"HARDWARE/S4_Printers #7, 1 lines, 9 chars, 05-Mar-79 10:11", "", true, 7, 0, 4, "Printers",
       20790305},
      {"HARDWARE/S4_Printers #7, 1 lines, 9 chars, 05-Mar-80 10:11", "", true, 7, 0, 4, "Printers",
       19800305},
      {"HARDWARE/S4_Printers #7, 1 lines, 9 chars, 05-Mar-00", "", true, 7, 0, 4, "Printers",
       20000305},
      {"HARDWARE/S4_Printers #0, 1 lines", "", false, 0, 0, 4, "Printers", 0},
      {"HARDWARE/S4_Printers #12a, 1 lines", "", false, 0, 0, 4, "Printers", 0},
      {"HARDWARE/S4_Printers 4711, 1 lines", "", false, 0, 0, 4, "Printers", 0},
  };
  for (const auto& c : cases) {
    StagedMessage m;
    // Cleared first, so that the zeros expected for a dropped reference or a section without a
    // number are not chance contents of the record.
    clearStaged(m);
    EXPECT_EQ(ParseVaForumHeader(c.first, c.second, m.rec), c.accepted) << c.first;
    if (!c.accepted) continue;
    EXPECT_EQ(text(m.rec.FOR_DESCRIPTION), "HARDWARE") << c.first;
    EXPECT_EQ(m.rec.MSGNUMBER, c.number) << c.first;
    EXPECT_EQ(m.rec.REFNUMBER, c.ref) << c.first << " / " << c.second;
    EXPECT_EQ(m.rec.SECTIONNUMBER, c.section) << c.first;
    EXPECT_EQ(text(m.rec.SEC_DESCRIPTION), c.sectionName) << c.first;
    // The decimal date is taken apart by division: 19970305 gives 1997, then 199703 % 100 = 3,
    // then 5.
    EXPECT_EQ(m.rec.DATE, dayNumber(c.date / 10000, c.date / 100 % 100, c.date % 100)) << c.first;
  }
}

TEST(VaAgentReader, SkipsAndCountsWhatItCannotStage) {
  // No closing dashes; an HTML mail; forum messages not wanted.
  std::vector<std::string> noDashes = kForum;
  // Index 3 holds the closing dashes; without them the header block has no end and the message is
  // skipped.
  noDashes.erase(noDashes.begin() + 3);
  std::vector<std::string> html = kMail;
  // The field goes in before the Date line, well inside the header, since after the blank line it
  // would be plain text.
  html.insert(html.begin() + 5, "Content-Type: text/html");
  // The two bad messages come first, so the one staged article also shows that the reader finds
  // the next separator after each skip.
  ReadResult r = readVa(lines(noDashes, "\n") + lines(html, "\n") + lines(kArticle, "\n"));
  EXPECT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(r.skipped, 2);
  Services s("", "VirtualAccess");
  s.ctx.ImpForumWanted = 0;
  std::string file = lines(kForum, "\n");
  Services t(file, "VirtualAccess");
  ReadResult u = readVa(file, "VirtualAccess", &t);
  EXPECT_EQ(u.staged.size(), 1u);
}

TEST(VaAgentReader, AMailOfNeitherHeaderFieldNorTextIsNoMessage) {
  // Between two separators only lines of no header field and no blank line
  // (the bytes of another kind of file): passed over, not counted, no
  // number drawn; the real article after it is read.
  std::string junk = "========\r\n\x01\x02:x\xFF\r\nX-Junk: 1\r\n";
  std::vector<std::string> article(kArticle.begin() + 3, kArticle.end());
  article.insert(article.begin(), "========");
  ReadResult r = readVa(junk + lines(article, "\r\n"), "Agent");
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(r.skipped, 0);
  EXPECT_EQ(text(r.staged[0].rec.FOR_DESCRIPTION), "comp.test");
  // 1000 is the first number drawn; had the junk block taken one, the article would have 1001.
  EXPECT_EQ(r.staged[0].rec.MSGNUMBER, 1000u);
}

TEST(VaAgentReader, AgentWithoutEitherLayoutReadsNothing) {
  // A "From " line without "@" within its first 100 characters.
  std::string file = "From someone Thu Mar 12 10:11:12 1998\r\nFrom: a@x.invalid\r\n\r\ntext\r\n";
  Services s(file, "Agent");
  s.ctx.ImpOwnName = "Box";
  // The reader is built here rather than in readVa because its layout is asked for after the run.
  VaAgentReader reader(VaAgentType::Agent);
  ReadResult r = runReader(s, reader);
  EXPECT_EQ(reader.layout(), AgentLayout::None);
  EXPECT_TRUE(r.staged.empty());
  EXPECT_EQ(r.skipped, 0);
  // The result is the length of the line without its line end: 5 for "From ", 11 for the address
  // and 4 for " Thu" make 20. Zero means that it is no such line: an at sign on the next line does
  // not count, and a line of 117 characters is too long even with an early at sign.
  EXPECT_EQ(ScanAgentFrom("From a@x.invalid Thu\r\nnext"), 20u);
  EXPECT_EQ(ScanAgentFrom("From someone Thu\r\nnext@x"), 0u);
  EXPECT_EQ(ScanAgentFrom("From a@x.invalid " + std::string(100, 'x') + "\r\n"), 0u);
}

TEST(VaAgentReader, StagesAMessageWithoutTextWithAnEmptyText) {
  // The first seven lines end with the Subject, so there is neither a blank line nor any text
  // after the header.
  std::vector<std::string> bare(kMail.begin(), kMail.begin() + 7);
  for (const char* end : {"\n", ""}) {
    std::string file = lines(bare, "\n");
    // Removes the single LF that ends the file, so the Subject line stops at the end of the file.
    // This works only because the lines were joined with "\n"; with CR LF a CR would remain.
    if (std::string(end).empty()) file.pop_back();
    ReadResult r = readVa(file);
    ASSERT_EQ(r.staged.size(), 1u);
    EXPECT_EQ(text(r.staged[0].rec.HEADING), "Hello");
    EXPECT_EQ(r.staged[0].text, "");
  }
}

// The steps may stage 1, 2, 3 and 4 messages. The first three take six of the seven mails, which
// leaves one for the fourth. The mails are identical, and all are staged nevertheless.
TEST(VaAgentReader, TheKthStepStagesAtMostKMessages) {
  std::string file;
  for (int i = 0; i < 7; ++i) file += lines(kMail, "\r\n");
  std::vector<int> perCall;
  ReadResult r = readVa(file, "VirtualAccess", nullptr, 10, &perCall);
  EXPECT_EQ(r.staged.size(), 7u);
  EXPECT_EQ(perCall, (std::vector<int>{1, 2, 3, 1}));
}

// Each file is cut after every byte, from empty to whole, so it ends inside separators, header
// lines, fields and between CR and LF. A reader that stops moving forward at such an end would
// hang here.
TEST(VaAgentReader, EveryCutOfTheFixturesEnds) {
  const std::string va = lines(kForum, "\r\n") + lines(kMail, "\r\n") + lines(kArticle, "\n");
  const std::string agent =
      "========\nFrom: Ann <ann@x.invalid>\nNewsgroups: alt.test\n\nfirst\n"
      "========\nFrom: b@x.invalid\n\nsecond";
  const std::string agentFrom =
      "From ann@x.invalid Thu Mar 12 10:11:12 1998\r\nFrom: a@x.invalid\r\n"
      "Subject: s\r\n\r\ntext\r\n";
  for (auto [file, type] :
       {std::pair{va, "VirtualAccess"}, std::pair{agent, "Agent"}, std::pair{agentFrom, "Agent"}}) {
    for (std::size_t cut = 0; cut <= file.size(); ++cut) {
      ReadResult r = readVa(file.substr(0, cut), type);
      // The largest fixture holds three messages, so no cut may yield more, staged and skipped
      // together. The cast avoids comparing signed with unsigned.
      ASSERT_LE(r.staged.size() + static_cast<std::size_t>(r.skipped), 3u) << type << cut;
    }
  }
}

}  // namespace
}  // namespace vm::test

// The Eudora mailbox reader: the real Eudora 7.1 folder (In.mbx with In.toc,
// the empty Out.mbx with its header-only Out.toc), and fixtures built here
// for the table of contents, the mail direction, the dates and the end of
// the file.
#include "lib/readers/eudora_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "fake_services.h"
#include "lib/readers/byte_source.h"
#include "mailbox_builders.h"
#include "reader_run.h"
#include "tests/support/program_dir.h"

namespace vm::test {
namespace {

namespace fs = std::filesystem;

const std::string kSeparator = "From ???@??? Thu Mar 12 10:11:12 1998\r\n";

// One received mail of a mailbox, CR LF lines.
std::string eudoraMail(const std::string& from, const std::string& subject, const std::string& body,
                       const std::string& date = "Wed, 2 Jan 98 10:11") {
  return kSeparator + "Date: " + date + "\r\nFrom: " + from +
         "\r\nTo: box@x.invalid\r\nSubject: " + subject + "\r\n\r\n" + body;
}

// A table of contents as Eudora writes it: a 104-byte header, then one
// 218-byte entry per message beginning with the message's offset (from 0);
// every header and entry ends with the six bytes FFh that the reader looks
// for, 38 bytes before the next entry's offset.
std::string tocFile(const std::vector<uint32_t>& offsets) {
  std::string toc(104, '\0');
  toc.replace(0, 2, "1\0", 2);
  toc.replace(64, 6, std::string(6, '\xFF'));
  for (uint32_t offset : offsets) {
    std::string entry(218, '\0');
    for (int i = 0; i < 4; ++i) entry[i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
    entry.replace(180, 6, std::string(6, '\xFF'));
    toc += entry;
  }
  return toc;
}

// A folder of its own for a mailbox and its table of contents.
class EudoraFolder {
 public:
  EudoraFolder() {
    dir_ = fs::temp_directory_path() /
           ("vm-eudora-" + std::to_string(::getpid()) + "-" + std::to_string(next_++));
    fs::create_directories(dir_);
  }
  ~EudoraFolder() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }

 private:
  fs::path dir_;
  static inline int next_ = 0;
};

ReadResult readEudora(const std::string& bytes, const std::string& path = "memory",
                      int32_t budget = 10, std::vector<int>* perCall = nullptr,
                      FakeServices* services = nullptr) {
  FakeServices own(bytes, "Eudora");
  FakeServices& s = services ? *services : own;
  s.ctx.ImpOwnName = "Box";
  s.ctx.ImpOwnAddress = "box@x.invalid";
  EudoraReader reader;
  return runReader(s, reader, path, budget, perCall);
}

// ---- the real folder -----------------------------------------------------------

TEST(EudoraToc, ListsTheFiveMessagesOfTheRealInboxAndNoneOfTheEmptyOutbox) {
  EXPECT_EQ(ReadEudoraToc(dataFile("readers/eudora/In.mbx").string()),
            (std::vector<int64_t>{1, 2178, 10952, 19948, 21098}));
  EXPECT_EQ(EudoraTocPath(dataFile("readers/eudora/Out.mbx").string()),
            dataFile("readers/eudora/Out.toc").string());
  EXPECT_TRUE(ReadEudoraToc(dataFile("readers/eudora/Out.mbx").string()).empty());
}

TEST(EudoraToc, NamesTheTableOnlyForAThreeCharacterExtension) {
  EudoraFolder f;
  std::string box = f.put("Mail.MBX", "x");
  std::string toc = f.put("Mail.TOC", tocFile({0}));
  EXPECT_EQ(EudoraTocPath(box), toc);
  EXPECT_EQ(EudoraTocPath(f.put("Mail.mb", "x")), "");
  EXPECT_EQ(EudoraTocPath(f.put("Other.mbx", "x")), "");  // no Other.toc
}

TEST(EudoraToc, ReadsNoOffsetBeyondTheEndOfTheTable) {
  // A mark whose offset would lie past the end adds nothing; a cut table
  // keeps the entries it holds.
  std::string toc = tocFile({0, 500, 900});
  std::vector<int64_t> full = {1, 501, 901};
  for (std::size_t cut = 0; cut <= toc.size(); ++cut) {
    MemoryByteSource source(std::string_view(toc).substr(0, cut));
    std::vector<int64_t> got = ScanTocFile(source, cut);
    ASSERT_LE(got.size(), full.size()) << cut;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], full[i]) << cut;
  }
}

TEST(EudoraReal, InboxGivesItsFiveReceivedMails) {
  std::string path = dataFile("readers/eudora/In.mbx").string();
  ReadResult r = readEudora(readDataFile("readers/eudora/In.mbx"), path);
  ASSERT_EQ(r.staged.size(), 5u);
  EXPECT_EQ(r.skipped, 0);
  for (std::size_t i = 0; i < 5; ++i) {
    const NewHRRecord& m = r.staged[i].rec;
    EXPECT_EQ(m.MSGNUMBER, 1000 + i);
    EXPECT_EQ(m.REFNUMBER, 1000 + i);
    EXPECT_EQ(m.MAILTYPE, MailReceived);
    EXPECT_EQ(text(m.RECIPTYPE), "TO");
    EXPECT_EQ(text(m.R_CISADRESS), "box@x.invalid");
    EXPECT_EQ(text(m.R_NAME), "Box");
    EXPECT_EQ(text(m.FOR_DESCRIPTION), "Box");
    EXPECT_EQ(m.INTERNAL, 7u);
  }
  const NewHRRecord& first = r.staged[0].rec;
  EXPECT_EQ(text(first.HEADING), "Email Attachment Test");
  EXPECT_EQ(text(first.S_NAME), "Jonathan Abbey");
  EXPECT_EQ(text(first.S_CISADRESS), "jonabbey@arlut.utexas.edu");
  EXPECT_EQ(first.DATE, dayNumber(2010, 12, 12));
  EXPECT_EQ(first.TIME, clockOf(23, 42, 55));
  const std::string& t1 = r.staged[0].text;
  EXPECT_TRUE(t1.starts_with("Testing a two level attachment.\r\n")) << t1.substr(0, 60);
  // MIME parts are not treated: what Eudora left of them stays as it is.
  EXPECT_NE(t1.find("\r\nAttachment Converted: \"c:\\users\\broccol\\appdata\\"),
            std::string::npos);
  EXPECT_NE(r.staged[1].text.find("<meta http-equiv=\"Content-Type\""), std::string::npos);
  EXPECT_EQ(t1.find("Received:"), std::string::npos);

  EXPECT_EQ(r.staged[1].rec.DATE, dayNumber(2010, 12, 8));
  EXPECT_EQ(r.staged[1].rec.TIME, clockOf(16, 50, 48));
  EXPECT_EQ(text(r.staged[1].rec.HEADING), "UT Department of Computer Science Newsletter:  New");
  EXPECT_EQ(r.staged[2].rec.DATE, dayNumber(2010, 4, 22));
  EXPECT_EQ(r.staged[2].rec.TIME, clockOf(7, 30, 30));
  // The last line of the file is kept.
  EXPECT_EQ(tail(r.staged[4].text, 90),
            "</x-html>\r\n\r\n\r\nEmbedded Content: kate_halloween.jpg: "
            "00000001,277bfd3a,00000000,00000000\r\n");
  EXPECT_EQ(r.progress, 22672);
}

TEST(EudoraReal, EmptyOutboxGivesNothing) {
  std::string path = dataFile("readers/eudora/Out.mbx").string();
  ReadResult r = readEudora(readDataFile("readers/eudora/Out.mbx"), path);
  EXPECT_TRUE(r.staged.empty());
  EXPECT_EQ(r.skipped, 0);
}

TEST(EudoraReal, SentMailOfTheOutboxLayoutIsFromTheMailboxAndDatedBySeparator) {
  // The inbox's first mail as Eudora keeps a sent mail: the To: line right
  // after the separator (and no other To: line), no table of contents.
  std::string in = readDataFile("readers/eudora/In.mbx");
  std::string first = in.substr(0, 2177);
  std::size_t to = first.find("\r\nTo: eudtest@arlut.utexas.edu\r\n");
  ASSERT_NE(to, std::string::npos);
  first.erase(to, 30);
  std::size_t lineEnd = first.find("\r\n") + 2;
  first.insert(lineEnd, "To: x@y.invalid\r\n");
  ReadResult r = readEudora(first);
  ASSERT_EQ(r.staged.size(), 1u);
  const NewHRRecord& m = r.staged[0].rec;
  EXPECT_EQ(m.MAILTYPE, MailSent);
  EXPECT_EQ(text(m.S_CISADRESS), "box@x.invalid");
  EXPECT_EQ(text(m.S_NAME), "Box");
  EXPECT_EQ(text(m.R_CISADRESS), "x@y.invalid");
  EXPECT_EQ(text(m.R_NAME), "");
  EXPECT_EQ(m.DATE, dayNumber(2010, 12, 13));
  EXPECT_EQ(m.TIME, clockOf(18, 45, 29));
  EXPECT_EQ(text(m.HEADING), "Email Attachment Test");
}

TEST(EudoraReal, EveryCutOfTheInboxEndsAndStagesNoMoreThanItHolds) {
  std::string in = readDataFile("readers/eudora/In.mbx");
  const std::vector<std::size_t> starts = {0, 2177, 10951, 19947, 21097};
  // A mail is there once the cut holds its first header field's name: a
  // separator line and nothing of a field is no mail.
  std::vector<std::size_t> firstField;
  for (std::size_t s : starts) {
    std::size_t first = std::string::npos;
    for (const char* name : {"From:", "Date:", "Subject:", "To:"}) {
      std::size_t k = in.find(std::string("\r\n") + name, s);
      if (k != std::string::npos) first = std::min(first, k + 2 + std::strlen(name));
    }
    firstField.push_back(first);
  }
  for (std::size_t cut = 0; cut <= in.size(); cut += (cut < 400 || cut > in.size() - 400) ? 1 : 7) {
    ReadResult r = readEudora(in.substr(0, cut));
    std::size_t holds = 0;
    for (std::size_t f : firstField) holds += f <= cut ? 1 : 0;
    ASSERT_LE(r.staged.size(), holds) << cut;
    ASSERT_EQ(r.staged.size() + static_cast<std::size_t>(r.skipped), holds) << cut;
  }
}

// ---- fixtures ------------------------------------------------------------------

TEST(EudoraReader, ReadsToTheLastByteOfTheMailbox) {
  // A mail whose only text line has no line end, and one whose text is a
  // single short line at the very end: both keep it.
  ReadResult r = readEudora(eudoraMail("Ann <ann@x.invalid>", "One", "Hi") + std::string("\r\n") +
                            eudoraMail("b@x.invalid", "Two", "Yo\r\n"));
  ASSERT_EQ(r.staged.size(), 2u);
  EXPECT_EQ(r.staged[0].text, "Hi\r\n");
  EXPECT_EQ(r.staged[1].text, "Yo\r\n");
  r = readEudora(eudoraMail("Ann <ann@x.invalid>", "One", "Hi"));
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(r.staged[0].text, "Hi\r\n");
}

TEST(EudoraReader, StagesAMailWithoutTextWithAnEmptyText) {
  // The header runs to the end of the file (with and without a last line
  // end), or ends with its blank line and nothing after it.
  for (std::string bytes :
       {kSeparator + "From: ann@x.invalid\r\nSubject: Empty\r\n",
        kSeparator + "From: ann@x.invalid\r\nSubject: Empty",
        kSeparator + "From: ann@x.invalid\r\nSubject: Empty\r\n\r\n" + kSeparator +
            "From: bob@x.invalid\r\nSubject: Next\r\n\r\nText\r\n"}) {
    ReadResult r = readEudora(bytes);
    ASSERT_GE(r.staged.size(), 1u) << bytes;
    EXPECT_EQ(r.skipped, 0);
    EXPECT_EQ(text(r.staged[0].rec.HEADING), "Empty");
    EXPECT_EQ(text(r.staged[0].rec.S_CISADRESS), "ann@x.invalid");
    EXPECT_EQ(r.staged[0].text, "");
  }
}

TEST(EudoraReader, WithATableOnlyListedSeparatorsStartOrEndAMail) {
  std::string one = eudoraMail("ann@x.invalid", "One",
                               "Quoted:\r\nFrom ???@??? Fri Mar 13 09:00:00 1998\r\nmore\r\n");
  std::string two = eudoraMail("bob@x.invalid", "Two", "Second\r\n");
  EudoraFolder f;
  std::string box = f.put("In.mbx", one + two);
  f.put("In.toc", tocFile({0, static_cast<uint32_t>(one.size())}));
  ReadResult r = readEudora(one + two, box);
  ASSERT_EQ(r.staged.size(), 2u);
  EXPECT_EQ(r.staged[0].text, "Quoted:\r\nFrom ???@??? Fri Mar 13 09:00:00 1998\r\nmore\r\n");
  EXPECT_EQ(text(r.staged[1].rec.HEADING), "Two");
  EXPECT_EQ(r.staged[1].text, "Second\r\n");
  // Without the table every separator line starts a mail: the quoted line
  // and the line after it, with neither a header field nor text, are no
  // mail (never an empty one); the next mail is read whole.
  r = readEudora(one + two);
  ASSERT_EQ(r.staged.size(), 2u);
  EXPECT_EQ(r.skipped, 0);
  EXPECT_EQ(r.staged[0].text, "Quoted:\r\n");
  EXPECT_EQ(text(r.staged[1].rec.HEADING), "Two");
  EXPECT_EQ(r.staged[1].text, "Second\r\n");
}

struct HeaderCase {
  const char* what;
  std::string header;  // lines after the separator, before the blank line
  uint8_t mailType;
  const char* sender;
  const char* senderName;
  const char* receiver;
  const char* receiverName;
  int32_t date;  // yyyymmdd, 0 for none
  int32_t time;
  const char* heading;
};

class EudoraHeaders : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(EudoraHeaders, AreReadAsEudoraWritesThem) {
  const HeaderCase& c = GetParam();
  ReadResult r = readEudora(kSeparator + c.header + "\r\nBody\r\n");
  ASSERT_EQ(r.staged.size(), 1u) << c.what;
  const NewHRRecord& m = r.staged[0].rec;
  EXPECT_EQ(m.MAILTYPE, c.mailType) << c.what;
  EXPECT_EQ(text(m.S_CISADRESS), c.sender) << c.what;
  EXPECT_EQ(text(m.S_NAME), c.senderName) << c.what;
  EXPECT_EQ(text(m.R_CISADRESS), c.receiver) << c.what;
  EXPECT_EQ(text(m.R_NAME), c.receiverName) << c.what;
  EXPECT_EQ(m.DATE, c.date ? dayNumber(c.date / 10000, c.date / 100 % 100, c.date % 100) : 0)
      << c.what;
  EXPECT_EQ(m.TIME, c.time) << c.what;
  EXPECT_EQ(text(m.HEADING), c.heading) << c.what;
  EXPECT_EQ(r.staged[0].text, "Body\r\n") << c.what;
}

constexpr int32_t k980102 = 19980102;
constexpr int32_t k980312 = 19980312;

INSTANTIATE_TEST_SUITE_P(
    Cases, EudoraHeaders,
    ::testing::Values(
        HeaderCase{"received",
                   "Date: Wed, 2 Jan 98 10:11\r\nFrom: Ann <ANN@x.invalid>\r\n"
                   "To: box@x.invalid\r\nSubject: Re: Test\r\n",
                   1, "ann@x.invalid", "Ann", "box@x.invalid", "Box", k980102, clockOf(10, 11, 0),
                   "Test"},
        HeaderCase{"sent, dated by the separator",
                   "To: Bob <bob@x.invalid>\r\nFrom: box@x.invalid\r\nSubject: Plans\r\n"
                   "Date: Wed, 2 Jan 98 10:11\r\n",
                   2, "box@x.invalid", "Box", "bob@x.invalid", "Bob", k980312, clockOf(10, 11, 12),
                   "Plans"},
        HeaderCase{"sent, (X) dropped", "To: bob@x.invalid(X)\r\nSubject: X\r\n", 2,
                   "box@x.invalid", "Box", "bob@x.invalid", "", k980312, clockOf(10, 11, 12), "X"},
        HeaderCase{"a later To: makes it received again",
                   "To: bob@x.invalid\r\nFrom: ann@x.invalid\r\nTo: box@x.invalid\r\n", 1,
                   "ann@x.invalid", "", "box@x.invalid", "Box", k980312, clockOf(10, 11, 12), ""},
        HeaderCase{"header names in another case are not read",
                   "FROM: ann@x.invalid\r\nSUBJECT: Loud\r\nDATE: Wed, 2 Jan 98 10:11\r\n", 1, "",
                   "", "box@x.invalid", "Box", 0, 0, ""},
        HeaderCase{"of two Date lines the first counts",
                   "Date: Wed, 2 Jan 98 10:11\r\nFrom: ann@x.invalid\r\n"
                   "Date: Thu, 3 Jan 98 11:12\r\n",
                   1, "ann@x.invalid", "", "box@x.invalid", "Box", k980102, clockOf(10, 11, 0), ""},
        HeaderCase{"a sent mail's To: longer than 100 characters",
                   "To: \"Receiver With A Rather Long Display Name, Department Of Examples\" "
                   "<receiver.long@mailhost.example.invalid>\r\nSubject: Long\r\n",
                   2, "box@x.invalid", "Box", "receiver.long@mailhost.example.invalid",
                   "Receiver With A Rather Long Display Name", k980312, clockOf(10, 11, 12),
                   "Long"},
        HeaderCase{"a line starting with blanks does not end the header",
                   "From: ann@x.invalid\r\n      folded\r\nSubject: Kept\r\n", 1, "ann@x.invalid",
                   "", "box@x.invalid", "Box", 0, 0, "Kept"}),
    [](const auto& info) {
      std::string n;
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) n.push_back(*p);
      return n;
    });

TEST(EudoraReader, ASeparatorAndALineOfNoHeaderFieldIsNoMail) {
  // A separator and one header line, no blank line after it: neither a
  // header field the reader reads nor text; passed over, never an empty
  // mail, and the next mail is read whole.
  for (std::string bytes :
       {kSeparator + "X-Persona: <Dominant>\r\n", kSeparator + "X-Persona: <Dominant>",
        kSeparator + "Received: from relay\r\n" +
            eudoraMail("ann@x.invalid", "Real", "Text\r\n")}) {
    ReadResult r = readEudora(bytes);
    EXPECT_EQ(r.skipped, 0) << bytes;
    if (bytes.find("Real") == std::string::npos) {
      EXPECT_TRUE(r.staged.empty()) << bytes;
      EXPECT_EQ(r.counter, 1000u) << "no number is drawn for it";
      continue;
    }
    ASSERT_EQ(r.staged.size(), 1u);
    EXPECT_EQ(text(r.staged[0].rec.HEADING), "Real");
    EXPECT_EQ(r.staged[0].rec.MSGNUMBER, 1000u);
    EXPECT_EQ(r.staged[0].text, "Text\r\n");
  }
}

TEST(EudoraReader, ReadsAMailboxWithCarriageReturnLineEnds) {
  // Older Macintosh mailboxes end their lines with a CR alone.
  std::string box = eudoraMail("Ann <ann@x.invalid>", "One", "Hi\r\n\r\nthere\r\n") +
                    eudoraMail("b@x.invalid", "Two", "Yo\r\n");
  std::string cr;
  for (std::size_t i = 0; i < box.size(); ++i)
    if (!(box[i] == '\n' && i > 0 && box[i - 1] == '\r')) cr.push_back(box[i]);
  ASSERT_EQ(cr.find('\n'), std::string::npos);
  ReadResult r = readEudora(cr);
  ASSERT_EQ(r.staged.size(), 2u);
  EXPECT_EQ(r.skipped, 0);
  EXPECT_EQ(text(r.staged[0].rec.HEADING), "One");
  EXPECT_EQ(text(r.staged[0].rec.S_CISADRESS), "ann@x.invalid");
  EXPECT_EQ(text(r.staged[0].rec.S_NAME), "Ann");
  EXPECT_EQ(r.staged[0].rec.DATE, dayNumber(1998, 1, 2));
  EXPECT_EQ(r.staged[0].text, "Hi\r\n\r\nthere\r\n");
  EXPECT_EQ(text(r.staged[1].rec.HEADING), "Two");
  EXPECT_EQ(r.staged[1].text, "Yo\r\n");
}

TEST(EudoraReader, TheKthStepStagesAtMostKMailsAndNeverMoreThanTheBudget) {
  std::string box;
  for (int i = 0; i < 7; ++i) box += eudoraMail("a@x.invalid", "S" + std::to_string(i), "t\r\n");
  std::vector<int> perCall;
  ReadResult r = readEudora(box, "memory", 10, &perCall);
  EXPECT_EQ(r.staged.size(), 7u);
  EXPECT_EQ(perCall, (std::vector<int>{1, 2, 3, 1}));
  perCall.clear();
  readEudora(box, "memory", 2, &perCall);
  EXPECT_EQ(perCall, (std::vector<int>{1, 2, 2, 2}));
}

TEST(EudoraReader, NoMessagesFilterSkipsEveryMailButAsksForTheMailbox) {
  FakeServices s(eudoraMail("a@x.invalid", "One", "t\r\n") + eudoraMail("b@x.invalid", "Two", ""),
                 "Eudora");
  s.ctx.ImpFilter = 2;
  ReadResult r = readEudora("", "memory", 10, nullptr, &s);
  EXPECT_TRUE(r.staged.empty());
  EXPECT_EQ(r.skipped, 2);
  EXPECT_EQ(s.targets, (std::vector<std::string>{"Box", "Box"}));
  EXPECT_EQ(r.counter, 1000u);
}

TEST(EudoraReader, ReadsBareLineFeedsAndLongLines) {
  std::string body(1000, 'x');
  std::string box =
      "From ???@??? Thu Mar 12 10:11:12 1998\nFrom: a@x.invalid\nSubject: L\n\n" + body + "\nend\n";
  ReadResult r = readEudora(box);
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(r.staged[0].text, body + "\r\nend\r\n");
}

TEST(EudoraReader, EveryCutOfAFixtureEnds) {
  std::string box = eudoraMail("Ann <ann@x.invalid>", "One", "Hi\r\nFrom ???@??? x\r\n") +
                    eudoraMail("b@x.invalid", "Two", "") + kSeparator + "To: c@x.invalid\r\n";
  for (std::size_t cut = 0; cut <= box.size(); ++cut) {
    ReadResult r = readEudora(box.substr(0, cut));
    ASSERT_LE(r.staged.size(), 4u) << cut;
    ASSERT_EQ(r.skipped, 0) << cut;
    if (cut > 0) {
      ASSERT_EQ(r.progress, static_cast<double>(cut)) << cut;
    }
  }
}

}  // namespace
}  // namespace vm::test

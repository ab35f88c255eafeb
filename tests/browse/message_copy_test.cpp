// Copying messages: line folding, the exact SaveMsg.Txt and quote block
// layouts, whole threads and conversations oldest first, and the failures
// that are reported with the path.
#include "lib/files/message_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/browse/copy_print_menu.h"
#include "platform/core/clipboard.h"
#include "platform/core/clock.h"
#include "platform/core/events.h"
#include "platform/core/status_line.h"
#include "tests/browse/browse_fixture.h"

namespace vm {
namespace {

// The 64-dash rule that stands above and below the header in both the save file and the quote
// layout. Several tests also rely on it to tell where a block starts.
const std::string kDash(64, '-');

// FoldLine adds its pieces to a vector passed in. A line stays whole only while it is shorter than
// the width, so at the default of 80 the longest unbroken line has 79 characters.
std::vector<std::string> fold(const std::string& line, size_t width = 80) {
  std::vector<std::string> out;
  FoldLine(line, width, out);
  return out;
}

// A line of n characters without blanks: letters repeating.
std::string letters(size_t n) {
  // The letters repeat every 26 places, so a piece cut at the wrong offset does not compare equal.
  // The tail of letters(80) from offset 77 is "zab", since 77 % 26 is 25.
  std::string s(n, 'a');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

// At width 80 a line breaks at a blank if one lies at offset 78 or before, and that blank is
// dropped. Without such a blank it is cut hard after 77 characters, three less than the width, and
// no character is lost.
TEST(FoldLine, Table) {
  std::string blankAt78 = letters(90);
  blankAt78[78] = ' ';
  std::string twoBlanks = letters(90);
  twoBlanks[78] = twoBlanks[79] = ' ';
  std::string threeBlanks = letters(90);
  // With blanks at 78, 79 and 80 the second piece starts at offset 79, so it keeps two leading
  // blanks.
  threeBlanks[78] = threeBlanks[79] = threeBlanks[80] = ' ';
  std::string words = std::string(70, 'w') + " " + letters(20);  // blank at 70
  struct Case {
    const char* name;
    std::string line;
    std::vector<std::string> pieces;
  } cases[] = {
      {"79 characters stay one line", letters(79), {letters(79)}},
      {"80 characters are broken", letters(80), {letters(77), letters(80).substr(77)}},
      {"100 without blanks: 77 and 23", letters(100), {letters(77), letters(100).substr(77)}},
      {"a blank at offset 78", blankAt78, {blankAt78.substr(0, 78), blankAt78.substr(79)}},
      {"a second blank goes too", twoBlanks, {twoBlanks.substr(0, 78), twoBlanks.substr(80)}},
      {"three blanks: only one goes",
       threeBlanks,
       {threeBlanks.substr(0, 78), threeBlanks.substr(79)}},
      {"the last blank before 78", words, {std::string(70, 'w'), letters(20)}},
      {"trailing blanks are clipped", "abc   ", {"abc"}},
      {"an empty line stays", "", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(fold(c.line), c.pieces) << c.name;
  // The print width: 99 characters stay, 100 without blanks give 97 and 3.
  EXPECT_EQ(fold(letters(99), 100), std::vector<std::string>{letters(99)});
  EXPECT_EQ(fold(letters(100), 100),
            (std::vector<std::string>{letters(97), letters(100).substr(97)}));
}

// A lone LF is no line end and stays inside its line. Trailing blanks go, an empty line in the
// middle is kept, and a closing CR LF adds no empty line after it.
TEST(TextLines, SplitAtCrLfOnly) {
  EXPECT_EQ(TextLines("a\r\nb"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(TextLines("a  \r\n\r\nb  "), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(TextLines("a\r\n"), (std::vector<std::string>{"a"}));
  EXPECT_EQ(TextLines("a\nb"), (std::vector<std::string>{"a\nb"}));
  // An empty text has no lines at all, whereas FoldLine turns one empty line into one empty piece.
  EXPECT_TRUE(TextLines("").empty());
}

// Puts a recording clipboard in place of the current one and adds two people, 11 and 12, who serve
// as sender and receiver in the tests.
class CopyTest : public test::BrowseFixture {
 protected:
  void SetUp() override {
    BrowseFixture::SetUp();
    // The clipboard setting outlives the test but clip does not, so the earlier pointer is kept
    // for TearDown to put back.
    previous_ = setClipboard(&clip);
    // Format 10 writes dates as 2026-03-05, which the exact layouts below depend on.
    setDateFormat(10);
    addPerson(11, "Smith", "Anna", "anna@example.org");
    addPerson(12, "Jones", "Bob", "bob@example.org");
  }
  void TearDown() override {
    setClipboard(previous_);
    BrowseFixture::TearDown();
  }
  std::string saveFile() {
    // Binary mode brings CR LF and 8-bit bytes through unchanged. A missing file reads as an empty
    // string, so a test for absence has to ask the file system instead.
    std::ifstream in(SaveMsgPath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static int32_t march(int day) { return dayNumber(2026, 3, day); }

  RecordingClipboard clip;
  Clipboard* previous_ = nullptr;
};

// One mail into a new SaveMsg.Txt: the layout byte for byte, 8-bit bytes
// kept, every line ending in CR LF.
TEST_F(CopyTest, MailToSaveFileExactLayout) {
  // The arguments after the subject are sender, receiver, the conversation's partner and the
  // partner's sort prefix. Here the partner is also the receiver.
  addMail(500001, march(5), "Lunch on Friday", 11, 12, 12, "JONES");
  addText(500001, "caf\xE9 at noon\r\n\r\nsee you");
  // The temporary stream closes at the end of this statement, before CopyMsg opens the same path.
  // Since the whole file is compared below, the old line must be gone.
  std::ofstream(SaveMsgPath()) << "old contents\r\n";
  CopyMsg(CopyToSaveFile, 500001, MailKind);
  EXPECT_EQ(saveFile(), kDash + "\r\n" +
                            " Mail date: 2026-03-05\r\n"
                            " Subject:   Lunch on Friday\r\n"
                            " From:      Smith,Anna anna@example.org\r\n"
                            " To:        Jones,Bob bob@example.org\r\n" +
                            kDash + "\r\n\r\ncaf\xE9 at noon\r\n\r\nsee you\r\n");
  EXPECT_TRUE(dir.boxes().shown.empty());
}

// The copy and print menu's copies into SaveMsg.Txt say where the file
// is; the clipboard copy says nothing.
TEST_F(CopyTest, TheMenusCopyToTheSaveFileSaysWhereItIs) {
  addMail(500001, march(5), "Lunch on Friday", 11, 12, 12, "JONES");
  addText(500001, "see you");
  std::vector<std::string> said;
  // The callback holds a reference to the local vector, so the previous status line has to be put
  // back before this test ends.
  StatusLine previous = setStatusLine([&](const std::string& t) { said.push_back(t); });
  CopyPrintEvent(MailKind, 500001, ev::CopyMessage);
  CopyPrintEvent(MailKind, 500001, ev::CopyMessageToFile);
  CopyPrintEvent(MailKind, 500001, ev::AppendThreadToFile);
  setStatusLine(previous);
  EXPECT_EQ(said, (std::vector<std::string>{"Copied to " + SaveMsgPath(),
                                            "Appended to " + SaveMsgPath()}));
  EXPECT_NE(saveFile().find("Lunch on Friday"), std::string::npos);
  EXPECT_TRUE(dir.boxes().shown.empty());
}

TEST_F(CopyTest, ForumMessageHeader) {
  Mem.Description = "Aviation";
  Mem.ForumType = 1;
  // The section's number is written with two digits before its name, so 3 becomes "03 Gliders",
  // after the forum's description.
  addSection(700, 3, "Gliders");
  addThread(800, 700, "Thermals and ridges");
  // The arguments are message number, thread, section, the number replied to, day, sender and
  // receiver. The subject line is taken from the thread, not from the message.
  addMessage(4711, 800, 700, 4700, march(7), 11, 12);
  addText(4711, "Body");
  CopyMsg(CopyToSaveFile, 4711, ForumMessageKind);
  EXPECT_EQ(saveFile(), kDash + "\r\n" +
                            " MsgNo:     4711      Reply to MsgNo:    4700  Date: 2026-03-07\r\n"
                            " Forum:     Aviation / 03 Gliders\r\n"
                            " Subject:   Thermals and ridges\r\n"
                            " From:      Smith,Anna anna@example.org\r\n"
                            " To:        Jones,Bob bob@example.org\r\n" +
                            kDash + "\r\n\r\nBody\r\n");
}

// Mode 5 on a thread of three messages appends three blocks in ascending
// message number, each with the heading read at the start.
TEST_F(CopyTest, ThreadAppendedInMessageOrder) {
  addSection(700, 1, "General");
  addThread(800, 700, "Engines");
  addThread(801, 700, "Engines");  // the same alpha, another thread
  // The messages are added out of order, so ascending output cannot come from the order of
  // insertion.
  for (uint32_t n : {30u, 10u, 20u}) {
    addMessage(n, 800, 700, 0, march(1), 11, 12);
    addText(n, "text " + std::to_string(n));
  }
  // Number 15 falls between 10 and 20, so a walk by number that did not check the thread would
  // pick it up.
  addMessage(15, 801, 700, 0, march(1), 11, 12);
  addText(15, "other thread");
  std::ofstream(SaveMsgPath(), std::ios::binary) << "kept\r\n";
  // The copy starts from the middle message, so the walk has to go back to the thread's first
  // message and not just onward from 20.
  CopyMsg(AppendAllToSaveFile, 20, ForumMessageKind);
  const std::string f = saveFile();
  // rfind with position 0 can match only at the start, which makes this a prefix test: appending
  // keeps what was there.
  EXPECT_EQ(f.rfind("kept\r\n", 0), 0u);
  const size_t a = f.find("text 10"), b = f.find("text 20"), c = f.find("text 30");
  ASSERT_NE(a, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_EQ(f.find("other thread"), std::string::npos);
  size_t headers = 0;
  // The line feed in the search text matters: "Reply to MsgNo:" also contains " MsgNo:", and
  // without it each header would be counted twice.
  for (size_t p = f.find("\n MsgNo:"); p != std::string::npos; p = f.find("\n MsgNo:", p + 1))
    ++headers;
  EXPECT_EQ(headers, 3u);
}

// The partner's whole mail, oldest first; another partner sharing the
// sort prefix is not mixed in.
TEST_F(CopyTest, ConversationOldestFirst) {
  addPerson(13, "Jonesy", "Carl", "carl@example.org");
  // By date the order is 502, 501, 503, which differs from the order of the ids. Mail 502 goes the
  // other way, from the partner, and still belongs to the conversation.
  addMail(501, march(3), "second", 11, 12, 12, "JONES");
  addMail(502, march(1), "first", 12, 11, 12, "JONES");
  addMail(503, march(9), "third", 11, 12, 12, "JONES");
  // Dated between the first and second mail and filed under the same prefix, this one can be told
  // apart only by its partner id, 13.
  addMail(504, march(2), "stranger", 13, 11, 13, "JONES");
  for (uint32_t id : {501u, 502u, 503u, 504u}) addText(id, "mail " + std::to_string(id));
  CopyMsg(CopyAllToSaveFile, 503, MailKind);
  const std::string f = saveFile();
  const size_t a = f.find("mail 502"), b = f.find("mail 501"), c = f.find("mail 503");
  ASSERT_NE(a, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_EQ(f.find("mail 504"), std::string::npos);
  EXPECT_EQ(f.rfind(kDash, 0), 0u);  // a new file: nothing before the first block
}

TEST_F(CopyTest, AppendCreatesAMissingFile) {
  addMail(501, march(3), "s", 11, 12, 12, "JONES");
  addText(501, "one");
  CopyMsg(AppendToSaveFile, 501, MailKind);
  CopyMsg(AppendToSaveFile, 501, MailKind);
  const std::string f = saveFile();
  // The second block's dashes follow the first block's last line directly, with no separator
  // between them.
  EXPECT_NE(f.find("one\r\n" + kDash), std::string::npos);
}

// With no record to copy, neither target is touched: the save file is not even created.
TEST_F(CopyTest, MissingMailWritesNothing) {
  CopyMsg(CopyToSaveFile, 999, MailKind);
  CopyMsg(CopyToClipboard, 999, MailKind);
  EXPECT_FALSE(std::filesystem::exists(SaveMsgPath()));
  EXPECT_TRUE(clip.contents.empty());
}

TEST_F(CopyTest, DateFormatFourLeavesTheDateEmpty) {
  setDateFormat(4);
  addMail(501, march(3), "s", 11, 12, 99, "NOBODY");
  CopyMsg(CopyToSaveFile, 501, MailKind);
  // The padded field ends the line, whose trailing blanks the file drops.
  EXPECT_NE(saveFile().find("\n Mail date:\r\n"), std::string::npos);
}

// A missing person gives the text of a cleared one.
TEST_F(CopyTest, QuoteBlockExactLayout) {
  // Nobody is stored under id 99, so the To line shows just the comma and blank that normally join
  // the parts of a name and address.
  addMail(500001, march(5), "Lunch", 11, 99, 12, "JONES");
  addText(500001, "caf\xE9\r\n\r\nbye");
  CopyMsg(CopyToClipboard, 500001, MailKind);
  // Subject, From and To are padded to 50 characters. "Lunch" takes 5, so 45 blanks follow; Anna's
  // name and address take 27, leaving 23. The save file drops such trailing blanks, the quote
  // keeps them.
  const std::string pad50 = std::string(50, ' ');
  const std::string expected =
      kDash + "\r\n" + "         Mail retrieved by Vellumar Message Archiver            \r\n" +
      kDash + "\r\n" + "> Mail date: 2026-03-05      \r\n" + "> Subject:   Lunch" +
      pad50.substr(5) + "\r\n" + "> From:      Smith,Anna anna@example.org" + pad50.substr(27) +
      "\r\n" + "> To:        , " + pad50.substr(2) + "\r\n" + kDash + "\r\n" +
      ">caf\xC3\xA9\r\n>\r\n>bye\r\n" + kDash + "\r\n" +
      "                            End Of Quote                        \r\n" + kDash + "\r\n\r\n";
  // The clipboard gets UTF-8, so the single byte E9 becomes C3 A9, while the save file keeps the
  // byte as it is. Text lines are marked with a bare ">", header lines with "> ".
  EXPECT_EQ(clip.contents, expected);
}

// A long text drops whole lines so that the closing lines fit.
TEST_F(CopyTest, LongQuoteKeepsItsFooter) {
  std::string text;
  while (text.size() < 40000) text += letters(60) + "\r\n";
  // The loop stops at 646 lines of 62 characters, 40052 in all, well over what the quote can hold.
  addMail(501, march(3), "s", 11, 12, 12, "JONES");
  addText(501, text);
  CopyMsg(CopyToClipboard, 501, MailKind);
  const std::string& q = clip.contents;
  EXPECT_LE(q.size(), 33000u);
  const std::string footer =
      kDash + "\r\n                            End Of Quote                        \r\n" + kDash +
      "\r\n\r\n";
  // This has to stop the test on failure, because the subtraction below needs a quote at least as
  // long as the footer.
  ASSERT_TRUE(q.ends_with(footer));
  // The line before the footer is a whole text line.
  const std::string beforeFooter = q.substr(0, q.size() - footer.size());
  EXPECT_TRUE(beforeFooter.ends_with(">" + letters(60) + "\r\n"));
  // A quoted line takes 63 bytes: the mark, 60 letters and CR LF. A gap of 64 or more would mean
  // that another whole line had still fitted.
  EXPECT_GT(q.size(), 33000u - 64u);
}

// Texts beyond 33000 characters are copied up to their 33000th character.
TEST_F(CopyTest, TextCutAt33000) {
  std::string text(33000, 'x');
  // A blank after every 70 letters lets the single long line fold at blanks. The last blank is at
  // 32943, so the kept text ends in a run of x.
  for (size_t i = 70; i < text.size(); i += 71) text[i] = ' ';
  text += "TAIL";
  addMail(501, march(3), "s", 11, 12, 12, "JONES");
  addText(501, text);
  CopyMsg(CopyToSaveFile, 501, MailKind);
  const std::string f = saveFile();
  EXPECT_EQ(f.find("TAIL"), std::string::npos);
  EXPECT_TRUE(f.ends_with("x\r\n"));
}

TEST_F(CopyTest, UnwritableSaveFileIsReportedWithItsPath) {
  addMail(501, march(3), "s", 11, 12, 12, "JONES");
  // The directory does not exist, so the file cannot be opened; SaveMsgPath is built from this
  // setting.
  Mem.TempDir = (dir.path() / "gone").string();
  CopyMsg(CopyToSaveFile, 501, MailKind);
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_NE(dir.boxes().shown[0].text.find(Mem.TempDir + "/SaveMsg.Txt"), std::string::npos);
  // Emptied between copies so that each count belongs to one copy alone.
  dir.boxes().clear();
  CopyMsg(AppendAllToSaveFile, 501, MailKind);
  EXPECT_EQ(dir.boxes().shown.size(), 1u);
  dir.boxes().clear();
  Mem.DoTask = 2;  // unattended: nothing shown
  CopyMsg(CopyToSaveFile, 501, MailKind);
  EXPECT_TRUE(dir.boxes().shown.empty());
}

TEST_F(CopyTest, RefusedClipboardIsReported) {
  addMail(501, march(3), "s", 11, 12, 12, "JONES");
  clip.refuse = true;
  CopyMsg(CopyToClipboard, 501, MailKind);
  EXPECT_TRUE(dir.boxes().sawText("clipboard"));
}

}  // namespace
}  // namespace vm

namespace vm {
namespace {

// The caller's record buffers are as they were after a copy of a whole
// conversation.
TEST_F(CopyTest, CallersBuffersAreKept) {
  addMail(501, march(3), "a", 11, 12, 12, "JONES");
  addMail(502, march(4), "b", 11, 12, 12, "JONES");
  Mail().clear();
  Mail().rec().MAILID = 502;
  // The buffer now holds mail 502 while the copy below starts from 501, so a walk that left its
  // own record behind would show up.
  ASSERT_EQ(Mail().get(MAI::IdKey), store::Ok);
  const MailRecord before = Mail().rec();
  Person().clear();
  CopyMsg(CopyAllToSaveFile, 501, MailKind);
  // Comparing the raw bytes covers the whole record without naming its fields.
  EXPECT_EQ(std::memcmp(&Mail().rec(), &before, sizeof before), 0);
  // The copy looks up people for the From and To lines, yet the cleared person buffer must still
  // be clear.
  EXPECT_EQ(Person().rec().PERSONID, 0u);
}

}  // namespace
}  // namespace vm

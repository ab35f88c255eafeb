// Plain text out of MIME messages: HTML bodies, multipart bodies, joining
// and cutting, header recognition and reply prefixes.
#include "lib/readers/mime_strip.h"

#include <gtest/gtest.h>

#include <string>

namespace vm {
namespace {

// CleanMimeText changes the string it is given. The parameter is a copy, so a test can use its own
// text again afterwards.
std::string clean(std::string text) {
  CleanMimeText(64000, text);
  return text;
}

// Nothing of the HTML is left, and the note ends in CR LF although the message has no line end at
// its close.
TEST(CleanMimeText, HtmlBodyBecomesTheNoteAlone) {
  EXPECT_EQ(clean("From: a@b\r\nContent-Type: text/html\r\n\r\n<html>\r\n<b>x</b>\r\n</html>"),
            std::string(kHtmlNote) + "\r\n");
}

TEST(CleanMimeText, MultipartKeepsThePlainPartOnlyNotThePreamble) {
  // The preamble belongs to no part: it goes when the plain part has text.
  const std::string text =
      "From: a@b\r\nContent-Type: multipart/alternative; boundary=\"XX\"\r\n\r\n"
      "This is a multi-part message in MIME format.\r\n\r\n--XX\r\n"
      "Content-Type: text/plain; charset=us-ascii\r\n\r\n"
      "plain one\r\nplain two\r\n--XX\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n"
      "--XX--\r\n";
  EXPECT_EQ(clean(text), "plain one\r\nplain two\r\n");
  // An empty plain part leaves the preamble as the only text.
  const std::string empty =
      "From: a@b\r\nContent-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n"
      "preamble\r\n--XX\r\nContent-Type: text/plain\r\n\r\n\r\n--XX--\r\n";
  // The second line end is the empty line of the plain part, which is kept because text already
  // stands before it.
  EXPECT_EQ(clean(empty), "preamble\r\n\r\n");
}

// A multipart body whose only text is HTML becomes the note, so the reader
// can tell that something was removed.
TEST(CleanMimeText, OnlyAnHtmlPartBecomesTheHtmlNote) {
  const std::string part = "--XX\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n--XX--\r\n";
  const std::string head = "From: a@b\r\nContent-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n";
  EXPECT_EQ(clean(head + part), std::string(kHtmlNote) + "\r\n");
  // Unlike with an image part, the preamble does not survive here: the note takes the place of the
  // whole text.
  EXPECT_EQ(clean(head + "see below\r\n" + part), std::string(kHtmlNote) + "\r\n");
}

TEST(CleanMimeText, OnlyANonTextPartLeavesThePreambleOrNothing) {
  const std::string part = "--XX\r\nContent-Type: image/png\r\n\r\nPNG\r\n--XX--\r\n";
  const std::string head = "From: a@b\r\nContent-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n";
  EXPECT_EQ(clean(head + part), "");
  // Removing an image leaves no note. The preamble is all the text there is, and without one the
  // result is empty.
  EXPECT_EQ(clean(head + "see below\r\n" + part), "see below\r\n");
}

// The Content-Type field is folded: its second line begins with a blank and carries the boundary,
// so the two lines have to be read as one field.
TEST(CleanMimeText, BoundaryOnTheContinuationLineIsFound) {
  const std::string text =
      "Subject: s\r\nContent-Type: multipart/mixed;\r\n boundary=\"b1\"\r\n\r\n"
      "--b1\r\nContent-Type: text/plain\r\n\r\nhello\r\n--b1\r\n"
      "Content-Type: application/octet-stream\r\n\r\nAAAA\r\n--b1--\r\n";
  EXPECT_EQ(clean(text), "hello\r\n");
}

TEST(CleanMimeText, UnquotedBoundaryAndParametersAfterAQuotedOne) {
  // The leading CR LF is the blank line that ends the header, since the heads below stop after
  // their Content-Type line.
  const std::string body =
      "\r\n--b2\r\nContent-Type: text/plain\r\n\r\nhi\r\n--b2\r\nContent-Type: image/png\r\n\r\n"
      "PNG\r\n--b2--\r\n";
  EXPECT_EQ(clean("From: a\r\nContent-Type: multipart/mixed; boundary=b2\r\n" + body), "hi\r\n");
  // The boundary has to end at its closing quote. With "; x=y" taken along it would match none of
  // the lines in the body.
  EXPECT_EQ(clean("From: a\r\nContent-Type: multipart/mixed; boundary=\"b2\"; x=y\r\n" + body),
            "hi\r\n");
}

TEST(CleanMimeText, LongLineComesBackWholeAndLastCharacterStays) {
  const std::string line(1000, 'q');
  // The final "z" has no line end in the message and gets one in the result.
  EXPECT_EQ(clean("From: a@b\r\n\r\n" + line + "\r\nz"), line + "\r\nz\r\n");
  EXPECT_EQ(clean("From: a@b\r\n\r\n" + line), line + "\r\n");
}

TEST(JoinLines, AContinuedPieceKeepsItsTrailingBlanks) {
  const std::string first = std::string(396, 'a') + "and ";  // 400, ends in a blank
  // The flag on the first entry says that the next one continues the same line. Its closing blank
  // is therefore a blank between two words and has to stay, where blanks at a real line end are
  // cut.
  MsgLineQueue q = {makeLine(first, true), makeLine("Medina")};
  EXPECT_EQ(JoinLines(q, 0), first + "Medina\r\n");
  // The line has 801 characters, so it splits into 400, 400 and 1, and both full pieces end in a
  // blank.
  const std::string line = std::string(399, 'x') + " " + std::string(399, 'y') + " z";
  EXPECT_EQ(clean("From: a@b\r\n\r\n" + line), line + "\r\n");
}

struct MediaCase {
  const char* line;
  // The type in lower case, without blanks and parameters; empty when the line is no Content-Type
  // field.
  const char* type;
};
class MediaTypes : public ::testing::TestWithParam<MediaCase> {};
TEST_P(MediaTypes, OneRuleForEveryContentTypeTest) {
  EXPECT_EQ(MediaType(GetParam().line), GetParam().type) << GetParam().line;
}
// "text/htmlx" comes back in full, so it does not pass for text/html. A longer field name or a
// missing colon gives an empty type.
INSTANTIATE_TEST_SUITE_P(
    Table, MediaTypes,
    ::testing::Values(MediaCase{"Content-Type: text/html", "text/html"},
                      MediaCase{"Content-Type:text/html", "text/html"},
                      MediaCase{"CONTENT-TYPE :  TEXT/HTML ; charset=x", "text/html"},
                      MediaCase{"content-type:\ttext / html;charset=x", "text/html"},
                      MediaCase{"Content-type: text/plain; charset=ISO-8859-1", "text/plain"},
                      MediaCase{"Content-Type: multipart/alternative;", "multipart/alternative"},
                      MediaCase{"Content-Type: text/htmlx", "text/htmlx"},
                      MediaCase{"Content-Transfer-Encoding: 7bit", ""},
                      MediaCase{"X-Content-Type: text/html", ""},
                      MediaCase{"Content-Type text/html", ""}));

TEST(CleanMimeText, HtmlWithoutTheBlankIsTheHtmlNoteToo) {
  EXPECT_EQ(clean("From: a@b\r\nContent-Type:text/html\r\n\r\n<p>x</p>"),
            std::string(kHtmlNote) + "\r\n");
}

TEST(JoinLines, CutsAt64000EndingWithCrLf) {
  MsgLineQueue q;
  // Each entry gives 401 characters with its line end, 80200 in all. After 159 whole lines (63759)
  // 241 are left, so the cut falls inside the 160th line, which keeps 239 characters and a CR LF.
  for (int i = 0; i < 200; ++i) q.push_back(makeLine(std::string(399, 'a' + i % 26)));
  std::string text = JoinLines(q, 0);
  ASSERT_EQ(text.size(), kMaxMessageText);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST(JoinLines, SkipsMarkedAndLeadingEmptyEntriesAndJoinsContinuedPieces) {
  // The two empty entries at the front vanish, "ab" and "cd" form one line, and the empty entry
  // after them stays as an empty line. The "x" is marked as removed below and leaves no trace.
  MsgLineQueue q = {makeLine(""),   makeLine("   "), makeLine("ab", true),
                    makeLine("cd"), makeLine(""),    makeLine("x")};
  markRemoved(q[5]);
  EXPECT_EQ(JoinLines(q, 0), "abcd\r\n\r\n");
}

TEST(JoinLines, IntoAUsedTextReplacesIt) {
  // The old content is longer than the new, so any of it left behind would show in the comparison.
  std::string text = std::string(70000, 'z');
  JoinLines({makeLine("one  "), makeLine("two")}, 0, text);
  EXPECT_EQ(text, "one\r\ntwo\r\n");
  // Joining from entry 1 of a queue with one entry finds nothing, and the text must still be
  // emptied.
  JoinLines({makeLine("one")}, 1, text);
  EXPECT_EQ(text, "");
}

TEST(SpareLines, LinesInBuffersOfAnEarlierMessageHoldOnlyTheirOwnText) {
  SpareLines spare;
  MsgLineQueue q;
  std::size_t queued = 0;
  spare.queueBounded(q, queued, std::string(400, 'x'), true);
  spare.queueBounded(q, queued, "long line's end   ", false);
  // Empties the queue and keeps its entries for the next message. The entries queued below must
  // show nothing of the old text, length or continued flag.
  spare.takeFrom(q);
  EXPECT_TRUE(q.empty());
  // takeFrom does not get this counter, so the caller has to set it back for each message.
  queued = 0;
  spare.queueBounded(q, queued, "ab ", false);
  spare.queueBounded(q, queued, std::string(450, 'y'), true);
  spare.queueBounded(q, queued, "", false);
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0].line, "ab ");
  // The stored line keeps its closing blank, but the length counts only up to the last visible
  // character.
  EXPECT_EQ(q[0].length, 2u);
  EXPECT_EQ(q[0].continued, 0);
  // Of the 450 characters handed in, 400 are stored.
  EXPECT_EQ(q[1].line, std::string(400, 'y'));
  EXPECT_EQ(q[1].continued, 1);
  EXPECT_EQ(q[2].line, "");
  EXPECT_TRUE(isEmptyLine(q[2]));
  // The bound counts the text handed in, a line end each.
  EXPECT_EQ(queued, 3u + 1 + 450 + 1 + 1);
  // The second entry is marked as continued and the third is empty, so together they make one line
  // with a single line end.
  EXPECT_EQ(JoinLines(q, 0), "ab\r\n" + std::string(400, 'y') + "\r\n");
}

struct HeaderCase {
  const char* text;
  bool header;
};
class HeaderLines : public ::testing::TestWithParam<HeaderCase> {};
TEST_P(HeaderLines, Recognised) { EXPECT_EQ(IsHeaderLine(GetParam().text), GetParam().header); }
// Case and a blank after the colon do not matter, but the name must stand at the start of the
// line: "X-From:" is no header line.
INSTANTIATE_TEST_SUITE_P(Table, HeaderLines,
                         ::testing::Values(HeaderCase{"From: x", true}, HeaderCase{"to:x", true},
                                           HeaderCase{"Message-ID: <a>", true},
                                           HeaderCase{"X-From: x", false},
                                           HeaderCase{"Hello", false}, HeaderCase{"", false}));

TEST(StripRe, RemovesOnePrefixAndTheBlanksAroundIt) {
  // Only the first prefix goes, with the blanks before and after it; a second one is part of the
  // topic.
  EXPECT_EQ(StripRe("  Re:  RE: topic"), "RE: topic");
  EXPECT_EQ(StripRe("re:x"), "x");
  EXPECT_EQ(StripRe("   "), "");
  // "Reply" begins with the same two letters but has no colon after them, so it stays whole.
  EXPECT_EQ(StripRe("Reply"), "Reply");
}

}  // namespace
}  // namespace vm

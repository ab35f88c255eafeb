// What the indexer takes of a message text: forum trimming and mail bodies.
#include "lib/wordindex/text_selection.h"

#include <gtest/gtest.h>

#include "lib/wordindex/word_rule.h"
#include "platform/core/text.h"

namespace vm {
namespace {

// The length handed on is that of clip(t), not t.size(), so it can be shorter than the string that
// goes with it.
int32_t len(std::string_view t) { return static_cast<int32_t>(clip(t).size()); }

// TrimForumText gives a count of bytes kept from the start of the text, which serves directly as
// the substr length. A negative count would turn into a huge size_t and keep the whole text.
std::string forumKept(const std::string& t) {
  return t.substr(0, static_cast<size_t>(TrimForumText(t, len(t))));
}

// A TextStretch counts from 1 and includes both ends: first 1 and last 4 give substr(0, 4), the
// whole of "tiny". A stretch whose first lies after its last is empty and has to return early,
// since the subtraction could otherwise wrap round to a huge length.
std::string mailKept(const std::string& t) {
  const TextStretch s = FindMailBody(t, len(t));
  if (s.first > s.last) return {};
  return t.substr(static_cast<size_t>(s.first - 1), static_cast<size_t>(s.last - s.first + 1));
}

struct Case {
  const char* name;
  std::string text;
  std::string kept;
};

TEST(TrimForumText, Table) {
  const std::vector<Case> cases = {
      {"ReplyLineAndSignatureGo",
       "First paragraph here.\n\nSecond paragraph.\n\nRegards, Joe\n3 Replies",
       "First paragraph here.\n\nSecond paragraph"},
      {"OneParagraphWhole", "One paragraph\nwithout any empty line\nat all",
       "One paragraph\nwithout any empty line\nat all"},
      {"OneLineEndingInReplWhole", "Just one line with 2 REPLIES", "Just one line with 2 REPLIES"},
      {"DashLineCutsLastBlock", "Body text\nmore body\n----\nsignature line",
       "Body text\nmore body"},
      {"LowerCaseReplyCount", "Text\n\nmore text\nsig\n12 replies", "Text"},
      {"BlankText", "   ", ""},
  };
  // In the first case 39 bytes are kept: the last block goes, and so does the full stop at byte 40
  // that ended the second paragraph. Text without an empty line or a dash line stays whole, even
  // when it ends in a reply count.
  for (const auto& c : cases) EXPECT_EQ(forumKept(c.text), c.kept) << c.name;
}

TEST(FindMailBody, Table) {
  // A std::string rather than a literal, because two literals cannot be joined with +.
  const std::string crlf = "\r\n";
  const std::string plainHeader =
      "From: a@b.c" + crlf + "Message-ID: <1@b.c>" + crlf + "Subject: hi" + crlf + crlf;
  const std::string multipart =
      "Content-Type: multipart/alternative; boundary=\"XYZ\"" + crlf + crlf + "--XYZ" + crlf +
      "Content-Type: text/plain; charset=us-ascii      " + crlf + crlf + "plain words here" + crlf +
      "--XYZ" + crlf + "Content-Type: text/html; charset=us-ascii       " + crlf + crlf +
      "<p>html words</p>" + crlf + "--XYZ--" + crlf;
  std::string unquoted = multipart;
  // The first quoted XYZ is the one in the header, so five bytes become three there and the --XYZ
  // lines stay as they were.
  unquoted.replace(unquoted.find("\"XYZ\""), 5, "XYZ");
  const std::vector<Case> cases = {
      {"NoHeaderWhole", "Hello there\nthis is a plain note without headers\n",
       "Hello there\nthis is a plain note without headers\n"},
      {"MessageIdBodyAfterEmptyLine", plainHeader + "Body starts here.", "Body starts here."},
      {"HtmlOnlyNothing",
       "Content-Type: text/html; charset=iso-8859-1         " + crlf + crlf + "<p>x</p>", ""},
      {"ShortTextWhole", "tiny", "tiny"},
  };
  for (const auto& c : cases) EXPECT_EQ(mailKept(c.text), c.kept) << c.name;

  // The multipart result is checked by what it contains, which leaves the exact ends of the
  // stretch open.
  const std::string kept = mailKept(multipart);
  EXPECT_NE(kept.find("plain words here"), std::string::npos);
  EXPECT_EQ(kept.find("html words"), std::string::npos);
  // Without the quotes everything after the boundary moves two bytes forward, so the kept texts
  // are compared and not their positions.
  EXPECT_EQ(mailKept(unquoted), kept);
}

// The header and its empty line take 29 bytes, so the expected stretch is 30 to 42: the 13 bytes
// of "see the file" with its line end, up to the begin line.
TEST(FindMailBody, UuencodedDataIsCut) {
  const std::string t =
      "X-Mailer: UUENCODE helper\r\n\r\nsee the file\nbegin 644 f.bin\nM9F]O\nend\n";
  EXPECT_EQ(mailKept(t), "see the file\n");
}

// The plain part after the HTML one must not be taken in its place; the first part alone decides.
TEST(FindMailBody, MultipartWhoseFirstPartIsHtmlGivesNoBody) {
  const std::string crlf = "\r\n";
  const std::string t = "Content-Type: multipart/mixed; boundary=B1                " + crlf + crlf +
                        "--B1" + crlf + "Content-Type: text/html                            " +
                        crlf + crlf + "<b>x</b>" + crlf + "--B1" + crlf +
                        "Content-Type: text/plain                           " + crlf + crlf +
                        "later plain" + crlf + "--B1--" + crlf;
  EXPECT_EQ(mailKept(t), "");
}

}  // namespace
}  // namespace vm

namespace vm {
namespace {

// Every cut of a multipart mail and of a forum text gives a stretch inside
// the text, never a read past its end.
TEST(TextSelection, EveryCutStaysInsideTheText) {
  const std::string crlf = "\r\n";
  const std::string mail =
      "Message-ID: <a@b>" + crlf + "Content-Type: multipart/mixed; boundary=\"QQ\"" + crlf +
      "X-Mailer: UUENCODE" + crlf + crlf + "--QQ" + crlf +
      "Content-Type: text/plain                                  " + crlf + crlf + "words" + crlf +
      "--QQ" + crlf + "Content-Type: image/png                                   " + crlf + crlf +
      "xx" + crlf + "begin 644 x" + crlf + "--QQ--" + crlf;
  const std::string forum = "Para one.\n\n--\nsig line\n\n3 Replies\n";
  // The loop runs from the empty text to the whole mail. Here the full size is passed instead of
  // len(), so blanks at the end of a cut count too.
  for (size_t n = 0; n <= mail.size(); ++n) {
    const std::string t = mail.substr(0, n);
    const TextStretch s = FindMailBody(t, static_cast<int32_t>(t.size()));
    // An empty stretch passes: at n = 0, first is at least 1 and last at most 0.
    EXPECT_GE(s.first, 1) << n;
    EXPECT_LE(s.last, static_cast<int32_t>(t.size())) << n;
  }
  for (size_t n = 0; n <= forum.size(); ++n) {
    const std::string t = forum.substr(0, n);
    const int32_t end = TrimForumText(t, static_cast<int32_t>(t.size()));
    EXPECT_GE(end, 0) << n;
    EXPECT_LE(end, static_cast<int32_t>(t.size())) << n;
  }
}

}  // namespace
}  // namespace vm

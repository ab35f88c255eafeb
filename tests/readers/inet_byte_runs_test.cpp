// The Internet mail reader passes over plain bytes in runs: whatever falls on
// the borders of the 10000-byte source records and of the window's slide (a
// message start, a line end, the end of a 400-character piece, an 8-bit
// byte, the end of the file), every message keeps exactly its text, in both
// line conventions and both layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_services.h"
#include "reader_run.h"

namespace vm::test {
namespace {

enum class Feature {
  NextMessage,     // the second message's start marker begins at the offset
  LineEnd,         // a line end (CR of CR LF, or LF) at the offset
  PieceEnd,        // the 400th character of a 1000-character line
  EightBit,        // bytes E9 FF 80 from the offset on
  FileEnd,         // the file's last byte, a line without its end
  SeparatorInText  // "From - " at the offset, not at a line start
};

struct RunCase {
  Feature feature;
  std::size_t offset;  // 0-based byte of the file
  bool byteMarked;
  bool lf;  // LF line ends instead of CR LF
};

std::string describe(const RunCase& c) {
  static const char* names[] = {"NextMessage", "LineEnd", "PieceEnd",
                                "EightBit",    "FileEnd", "SeparatorInText"};
  return std::string(names[static_cast<int>(c.feature)]) + " at " + std::to_string(c.offset) +
         (c.byteMarked ? " byte-marked" : " Netscape") + (c.lf ? " LF" : " CR LF");
}

// A message's start marker and header block.
std::string messageHead(bool byteMarked, const std::string& eol, const std::string& subject) {
  std::string start = byteMarked ? std::string("\x7F\x00\x7F", 3) + "junk" + eol
                                 : "From - Tue Oct 02 00:26:47 2007" + eol;
  return start + "From: a@b.example" + eol + "Subject: " + subject + eol + eol;
}

// Lines of text from file byte `from` to `to` (exclusive), each ending in
// eol, the last one ending right before `to`. Their characters tell their
// place, no line ends in a blank, none holds "=" or a marker.
std::string fillTo(std::size_t from, std::size_t to, const std::string& eol) {
  std::string out;
  std::size_t n = to - from;
  int line = 0;
  while (n > 0) {
    std::size_t len = n <= 120 ? n - eol.size() : 60;
    std::string text(1, 'l');
    text += std::to_string(line++);
    text += '-';
    while (text.size() < len) text.push_back(static_cast<char>('a' + (text.size() + line) % 26));
    text.resize(len);
    out += text + eol;
    n -= len + eol.size();
  }
  return out;
}

// The text the reader stages for a body: every line ends in CR LF.
std::string staged(const std::string& body, const std::string& eol) {
  if (eol == "\r\n") return body;
  std::string out;
  for (char c : body) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class ByteRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(ByteRuns, MessagesKeepTheirTexts) {
  const RunCase& c = GetParam();
  const std::string eol = c.lf ? "\n" : "\r\n";
  std::string file = messageHead(c.byteMarked, eol, "first");
  const std::size_t bodyStart = file.size();
  std::string body;
  std::string secondBody = "second" + eol + "two lines" + eol;
  bool second = true;
  switch (c.feature) {
    case Feature::NextMessage:
      body = fillTo(bodyStart, c.offset, eol);
      break;
    case Feature::LineEnd:
      body = fillTo(bodyStart, c.offset - 30, eol) + std::string(30, 'e') + eol + "after" + eol;
      break;
    case Feature::PieceEnd: {
      std::string longLine;
      for (int i = 0; i < 1000; ++i) longLine.push_back(static_cast<char>('A' + i % 26));
      body = fillTo(bodyStart, c.offset - 399, eol) + longLine + eol + "after" + eol;
      break;
    }
    case Feature::EightBit:
      body = fillTo(bodyStart, c.offset - 5, eol) + "abcde\xE9\xFF\x80 fin" + eol;
      break;
    case Feature::FileEnd:
      body = fillTo(bodyStart, c.offset - 7, eol) + "last one";
      second = false;
      break;
    case Feature::SeparatorInText:
      body = fillTo(bodyStart, c.offset - 2, eol) + "> From - the desk" + eol;
      break;
  }
  file += body;
  if (c.feature == Feature::NextMessage) {
    ASSERT_EQ(file.size(), c.offset) << describe(c);
  }
  if (c.feature == Feature::FileEnd) {
    ASSERT_EQ(file.size(), c.offset + 1) << describe(c);
  }
  if (second) file += messageHead(c.byteMarked, eol, "second") + secondBody;

  FakeServices s(file, c.byteMarked ? "Outlook Express Mail" : "Netscape Mail");
  ReadResult r = readAll(s);
  ASSERT_EQ(r.staged.size(), second ? 2u : 1u) << describe(c);
  EXPECT_EQ(r.skipped, 0) << describe(c);
  std::string expected = staged(body, eol);
  if (c.feature == Feature::FileEnd) expected += "\r\n";
  EXPECT_EQ(r.staged[0].text, expected) << describe(c);
  EXPECT_EQ(text(r.staged[0].rec.HEADING), "first") << describe(c);
  if (second) {
    EXPECT_EQ(r.staged[1].text, staged(secondBody, eol)) << describe(c);
    EXPECT_EQ(text(r.staged[1].rec.HEADING), "second") << describe(c);
  }
}

std::vector<RunCase> runCases() {
  std::vector<RunCase> cases;
  const std::size_t offsets[] = {9998,  9999,  10000, 10001, 19998, 19999,
                                 20000, 20001, 20002, 29999, 30000, 30001};
  for (Feature f : {Feature::NextMessage, Feature::LineEnd, Feature::PieceEnd, Feature::EightBit,
                    Feature::FileEnd, Feature::SeparatorInText})
    for (std::size_t offset : offsets)
      for (bool byteMarked : {false, true})
        for (bool lf : {false, true}) cases.push_back({f, offset, byteMarked, lf});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(RecordBorders, ByteRuns, ::testing::ValuesIn(runCases()));

// Single cases with their texts written out.
// Lines about as long as a piece, with lone carriage returns at their
// start and inside, in both line conventions: each comes back whole, the
// lone carriage returns in it.
TEST(ByteRuns, LinesAroundThePieceLengthKeepTheirLoneCarriageReturns) {
  for (bool lf : {false, true}) {
    std::string body, expected;
    for (std::size_t length : {1u, 3u, 399u, 400u, 401u, 402u, 799u, 800u, 801u}) {
      for (int cr = 0; cr < 3; ++cr) {
        std::string line(length, static_cast<char>('a' + cr));
        if (length > 2 && cr == 1) line[0] = '\r';
        if (length > 2 && cr == 2) line[length / 2] = '\r';
        body += line + (lf ? "\n" : "\r\n");
        expected += line + "\r\n";
      }
    }
    const std::string end = lf ? "\n" : "\r\n";
    FakeServices s("From - x" + end + "From: a@b.example" + end + "Subject: s" + end + end + body,
                   "Netscape Mail");
    ReadResult r = readAll(s);
    ASSERT_EQ(r.staged.size(), 1u) << lf;
    EXPECT_EQ(r.staged[0].text, expected) << lf;
  }
}

TEST(ByteRuns, LoneCarriageReturnStaysInItsLine) {
  FakeServices s("From - x\r\nFrom: a@b.example\r\nSubject: s\r\n\r\none\rtwo\r\nthree\r\n",
                 "Netscape Mail");
  ReadResult r = readAll(s);
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(r.staged[0].text, "one\rtwo\r\nthree\r\n");
}

TEST(ByteRuns, MixedLineEndsAndEightBitBytes) {
  FakeServices s(
      "From - x\nFrom: a@b.example\r\nSubject: s\n\r\n\xC3\xA9t\xC3\xA9\nna\xEFve\r\n\x7F"
      "del\n",
      "Netscape Mail");
  ReadResult r = readAll(s);
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(r.staged[0].text,
            "\xC3\xA9t\xC3\xA9\r\nna\xEFve\r\n\x7F"
            "del\r\n");
}

TEST(ByteRuns, SeparatorRightAfterABareLineFeedStartsTheNextMessage) {
  FakeServices s(
      "From - x\r\nFrom: a@b.example\r\nSubject: one\r\n\r\nbody\nFrom - y\nFrom: c@d.example\n"
      "Subject: two\n\nlast",
      "Netscape Mail");
  ReadResult r = readAll(s);
  ASSERT_EQ(r.staged.size(), 2u);
  EXPECT_EQ(r.staged[0].text, "body\r\n");
  EXPECT_EQ(r.staged[1].text, "last\r\n");
  EXPECT_EQ(text(r.staged[1].rec.HEADING), "two");
}

}  // namespace
}  // namespace vm::test

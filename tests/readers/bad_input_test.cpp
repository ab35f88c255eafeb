// Damaged and foreign files: each is read as far as it goes, stages only
// whole messages, counts what it skipped, and ends in a bounded number of
// calls (readAll fails a reader that would not end).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "fake_services.h"
#include "mailbox_builders.h"
#include "tests/support/program_dir.h"

namespace vm::test {
namespace {

// One damaged file with the counts expected from each of two readers. The same bytes go through
// both layouts, so a row also shows that a reader finds nothing in the other's format.
struct BadCase {
  const char* what;
  std::string bytes;
  int netscapeStaged;
  int netscapeSkipped;
  int markedStaged;
  int markedSkipped;
};

// The standard fixes the output of mt19937 for a given seed, so these bytes are the same on each
// run and platform and the expected counts can be exact.
std::string garbage(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

const std::string kOneNetscape =
    netscapeFolder({mailText("a@b.example", "c@d.example", "subject", "line one\r\nline two\r\n")});
const std::string kOneMarked = byteMarkedMailbox(
    {mailText("a@b.example", "c@d.example", "subject", "line one\r\nline two\r\n")});
// Outlook Express 5 folder header and a JPEG header.
const std::string kDbx =
    std::string("\xCF\xAD\x12\xFE\xC5\xFD\x74\x6F\x66\xE3\xD1\x11\x9A\x4E\x00\xC0", 16) +
    std::string(0x2000, '\0');
// The length is passed because the header holds NUL bytes: as a plain C string it would end after
// four bytes.
const std::string kJpeg =
    std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20) +
    garbage(3000, 3);

// A row's name for the test list: its description in camel case.
std::string rowName(const std::string& what) {
  std::string name;
  // Set at the start of each word. Test names may not hold spaces or dashes, so these are dropped
  // and the next character is raised: "outlook express 5 dbx" becomes "OutlookExpress5Dbx".
  bool up = true;
  for (char c : what) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name.push_back(up ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
      up = false;
    } else {
      up = true;
    }
  }
  return name;
}

class BadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInput, NetscapeLayout) {
  const BadCase& c = GetParam();
  FakeServices s(c.bytes, "Netscape Mail");
  ReadResult r = readAll(s);
  // The limit grows with the file, about one call per byte, and the extra 10 leaves room for the
  // calls an empty file still takes.
  EXPECT_LT(r.calls, static_cast<int>(c.bytes.size()) + 10) << c.what;
  EXPECT_EQ(static_cast<int>(r.staged.size()), c.netscapeStaged) << c.what;
  EXPECT_EQ(r.skipped, c.netscapeSkipped) << c.what;
}

TEST_P(BadInput, ByteMarkedLayout) {
  const BadCase& c = GetParam();
  FakeServices s(c.bytes, "IE Mail");
  ReadResult r = readAll(s);
  EXPECT_LT(r.calls, static_cast<int>(c.bytes.size()) + 10) << c.what;
  EXPECT_EQ(static_cast<int>(r.staged.size()), c.markedStaged) << c.what;
  EXPECT_EQ(r.skipped, c.markedSkipped) << c.what;
}

// The four numbers are Netscape staged and skipped, then marked staged and skipped. A separator or
// marker without a usable header counts as one skipped message, while a message cut after its
// header is still staged. Strings with NUL bytes carry their length, such as 10 for the marker,
// its NUL and "junk" with its line end.
INSTANTIATE_TEST_SUITE_P(
    Files, BadInput,
    ::testing::Values(
        BadCase{"empty file", "", 0, 0, 0, 0},
        BadCase{"binary garbage", garbage(50000, 1), 0, 0, 0, 0},
        BadCase{"outlook express 5 dbx", kDbx, 0, 0, 0, 0}, BadCase{"jpeg", kJpeg, 0, 0, 0, 0},
        BadCase{"separator and nothing else", "From - ", 0, 1, 0, 0},
        BadCase{"marker and nothing else", std::string("\x7F\x00\x7F", 3), 0, 0, 0, 1},
        BadCase{"separator without any header", "From - x\r\nX-A: b\r\n\r\ntext\r\n", 0, 1, 0, 0},
        BadCase{"marker without any header then a message",
                std::string("\x7F\x00\x7F\x00junk\r\n", 10) + kOneMarked, 0, 0, 1, 1},
        BadCase{"header without body", "From - x\r\nFrom: a@b\r\nTo: c@d\r\n", 1, 0, 0, 0},
        BadCase{"netscape folder truncated mid-body",
                kOneNetscape.substr(0, kOneNetscape.size() - 5), 1, 0, 0, 0},
        BadCase{"marked mailbox truncated mid-header", kOneMarked.substr(0, 120), 0, 0, 1, 0},
        BadCase{"netscape message then garbage", kOneNetscape + garbage(30000, 2), 1, 0, 0, 0}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return rowName(info.param.what); });

// The limit of 64000 includes the line end: 63998 characters remain before the final CR LF, and
// the line "after" is lost.
TEST(BadInput, LineOf100000CharactersIsCutToTheLongestText) {
  const std::string line(100000, 'L');
  FakeServices s(netscapeFolder({mailText("a@b", "c@d", "s", line + "\r\nafter\r\n")}));
  ReadResult r = readAll(s);
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(r.staged[0].text.size(), 64000u);
  EXPECT_TRUE(r.staged[0].text.ends_with("LL\r\n"));
}

TEST(BadInput, CutAtEveryByteNeverStagesMoreThanThereIsAndNeverStalls) {
  const std::string marked = byteMarkedMailbox(
      {mailText("a@b", "c@d", "s1", "one=\r\nx\r\n"), mailText("e@f", "c@d", "s2", "two\r\n")});
  for (const auto& [type, bytes] :
       {std::pair<std::string, std::string>{"Netscape Mail", kOneNetscape + kOneNetscape},
        std::pair<std::string, std::string>{"IE Mail", marked}}) {
    // The bound is inclusive, so the empty file and the whole file are tried too. Both mailboxes
    // hold two messages, hence the limit of 2 below.
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
      FakeServices s(bytes.substr(0, n), type);
      ReadResult r = readAll(s);
      ASSERT_LT(r.calls, static_cast<int>(n) + 10) << type << " " << n;
      ASSERT_LE(r.staged.size(), 2u) << type << " " << n;
    }
  }
}

TEST(BadInput, AGarbageByteSourceThatLiesAboutItsSizeEnds) {
  FakeServices s(garbage(12345, 9), "Netscape Mail");
  // The announced size is far beyond the 12345 bytes there are, so the reader has to stop at the
  // end of the source and not count on the size.
  s.size = 1u << 30;
  ReadResult r = readAll(s);
  EXPECT_TRUE(r.staged.empty());
}

// The reader only ever reads its source: a missing file is not created, an
// existing one keeps its bytes and its time stamp.
TEST(SourceFile, OpeningNeverCreatesOrChangesIt) {
  ProgramDir dir;
  const auto missing = dir.path() / "absent.mbx";
  FileByteSource source;
  EXPECT_FALSE(source.open(missing.string()));
  EXPECT_FALSE(std::filesystem::exists(missing));

  const auto path = dir.path() / "folder.mbx";
  { std::ofstream(path, std::ios::binary) << kOneNetscape; }
  // The temporary stream above closed the file at the end of its statement, so this is the time
  // stamp of the finished file.
  const auto stamp = std::filesystem::last_write_time(path);
  ASSERT_TRUE(source.open(path.string()));
  EXPECT_EQ(source.size(), kOneNetscape.size());
  std::string record;
  // The small folder fits in one record, so the first read returns the whole of it and the second
  // reports the end.
  EXPECT_EQ(source.readRecord(record), SourceStatus::Ok);
  EXPECT_EQ(record, kOneNetscape);
  EXPECT_EQ(source.readRecord(record), SourceStatus::End);
  source.close();
  std::ifstream in(path, std::ios::binary);
  std::ostringstream back;
  back << in.rdbuf();
  EXPECT_EQ(back.str(), kOneNetscape);
  EXPECT_EQ(std::filesystem::last_write_time(path), stamp);
}

}  // namespace
}  // namespace vm::test

// The byte window delivers every byte of a source once, in order, and never
// one beyond its size, whatever the size relative to the 10000-byte records.
#include "lib/readers/byte_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace vm {
namespace {

// Bytes whose value tells their number, so a wrong slide shows at once.
std::string numbered(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

class SizeCase : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SizeCase, DeliversEveryByteOnceAndStopsAtTheSize) {
  const std::string bytes = numbered(GetParam());
  MemoryByteSource source(bytes);
  ByteWindow w;
  ASSERT_TRUE(w.load(source, bytes.size()));
  std::string seen;
  do {
    ASSERT_EQ(w.count(), static_cast<int64_t>(seen.size()) + 1);
    seen.push_back(static_cast<char>(w.peek(0)));
  } while (w.NextByte());
  EXPECT_EQ(seen, bytes);
  EXPECT_FALSE(w.NextByte());  // stays at the end
  EXPECT_EQ(w.count(), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(w.peek(1), -1);
}

// Walking in runs: each run() begins at the current byte and holds bytes of
// the file in order; skipping all but its last byte and stepping on
// delivers every byte once, and the look-ahead of 9999 bytes holds after
// every run as after every single step. `part` of each run is skipped (1:
// all of it; 2: half; 0: one byte at a time).
struct RunWalk {
  std::size_t size;
  int part;
};

class RunCase : public ::testing::TestWithParam<RunWalk> {};

TEST_P(RunCase, RunsDeliverEveryByteOnceAndKeepTheLookAhead) {
  const std::string bytes = numbered(GetParam().size);
  MemoryByteSource source(bytes);
  ByteWindow w;
  ASSERT_TRUE(w.load(source, bytes.size()));
  std::string seen;
  while (true) {
    const int64_t c = w.count();
    ASSERT_EQ(c, static_cast<int64_t>(seen.size()) + 1);
    std::string_view run = w.run();
    ASSERT_FALSE(run.empty());
    ASSERT_LE(static_cast<int64_t>(run.size()), static_cast<int64_t>(bytes.size()) - c + 1);
    ASSERT_EQ(run, std::string_view(bytes).substr(c - 1, run.size())) << c;
    const int64_t ahead = std::min<int64_t>(9999, static_cast<int64_t>(bytes.size()) - c);
    ASSERT_EQ(w.peek(ahead), static_cast<unsigned char>(bytes[c - 1 + ahead])) << c;
    std::size_t take = GetParam().part == 1   ? run.size()
                       : GetParam().part == 2 ? (run.size() + 1) / 2
                                              : 1;
    seen.append(run.substr(0, take));
    w.skip(take - 1);
    if (!w.NextByte()) break;
  }
  EXPECT_EQ(seen, bytes);
  EXPECT_TRUE(w.run().size() == 1 && w.count() == static_cast<int64_t>(bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(RecordBorders, RunCase,
                         ::testing::Values(RunWalk{1, 1}, RunWalk{9999, 1}, RunWalk{10000, 1},
                                           RunWalk{10001, 1}, RunWalk{20000, 1}, RunWalk{20001, 1},
                                           RunWalk{30000, 1}, RunWalk{45678, 1}, RunWalk{45678, 2},
                                           RunWalk{20001, 0}));

TEST(ByteWindow, RunEndsWhereTheWindowSlides) {
  const std::string bytes = numbered(40000);
  MemoryByteSource source(bytes);
  ByteWindow w;
  ASSERT_TRUE(w.load(source, bytes.size()));
  EXPECT_EQ(w.run().size(), 10001u);  // bytes 1 to 10001: the step off 10001 slides
  w.skip(10000);
  EXPECT_EQ(w.count(), 10001);
  EXPECT_EQ(w.run().size(), 1u);
  ASSERT_TRUE(w.NextByte());
  EXPECT_EQ(w.position(), 2u);
  EXPECT_EQ(w.run().size(), 10000u);  // 10002 to 20001
  w.skip(9999);
  ASSERT_TRUE(w.NextByte());
  EXPECT_EQ(w.count(), 20002);
  EXPECT_EQ(w.run().size(), 19999u);  // to the last byte: the file ends with the window
}

// One record, exactly one, one byte past one, exactly two, one byte past two
// (the third record is a single byte), three records.
INSTANTIATE_TEST_SUITE_P(RecordBorders, SizeCase,
                         ::testing::Values(1, 9999, 10000, 10001, 19999, 20000, 20001, 30000,
                                           45678));

TEST(ByteWindow, KeepsTheByteBeforeAndLooksAheadAtLeast9999WhileTheFileGoesOn) {
  const std::string bytes = numbered(35000);
  MemoryByteSource source(bytes);
  ByteWindow w;
  ASSERT_TRUE(w.load(source, bytes.size()));
  while (w.NextByte()) {
    const int64_t c = w.count();
    ASSERT_EQ(w.peek(-1), static_cast<unsigned char>(bytes[c - 2]));
    const int64_t ahead = std::min<int64_t>(9999, static_cast<int64_t>(bytes.size()) - c);
    ASSERT_EQ(w.peek(ahead), static_cast<unsigned char>(bytes[c - 1 + ahead])) << c;
  }
}

TEST(ByteWindow, WindowSlidesWhenSteppingOffTheFirstCharacterOfTheSecondHalf) {
  const std::string bytes = numbered(20001);
  MemoryByteSource source(bytes);
  ByteWindow w;
  ASSERT_TRUE(w.load(source, bytes.size()));
  while (w.count() < 10001) ASSERT_TRUE(w.NextByte());
  EXPECT_EQ(w.position(), 10001u);
  ASSERT_TRUE(w.NextByte());
  EXPECT_EQ(w.position(), 2u);  // the window now begins one byte before
}

TEST(ByteWindow, EmptySourceHasNoCurrentByte) {
  MemoryByteSource source("");
  ByteWindow w;
  EXPECT_FALSE(w.load(source, 0));
  EXPECT_FALSE(w.hasCurrent());
  EXPECT_FALSE(w.NextByte());
}

TEST(ByteWindow, AnnouncedSizeLargerThanTheSourceStopsAtItsLastByte) {
  const std::string bytes = numbered(25000);
  MemoryByteSource source(bytes);
  ByteWindow w;
  ASSERT_TRUE(w.load(source, 90000));
  int64_t n = 1;
  while (w.NextByte()) ++n;
  EXPECT_EQ(n, 25000);
}

// A source whose records fail after the first two.
class FailingSource : public ByteSource {
 public:
  SourceStatus readRecord(std::string& out) override {
    if (reads_++ >= 2) return SourceStatus::Error;
    out.assign(kSourceRecordSize, 'x');
    return SourceStatus::Ok;
  }

 private:
  int reads_ = 0;
};

TEST(ByteWindow, UnreadableRecordEndsTheFile) {
  FailingSource source;
  ByteWindow w;
  ASSERT_TRUE(w.load(source, 50000));
  int64_t n = 1;
  while (w.NextByte()) ++n;
  EXPECT_EQ(n, 10001);  // the slide at byte 10002 needs the third record
}

}  // namespace
}  // namespace vm

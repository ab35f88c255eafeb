// The byte window delivers every byte of a source once, in order, and never
// one beyond its size, whatever the size relative to the 10000-byte records.
#include "lib/readers/byte_window.h"

#include <gtest/gtest.h>

#include <string>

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

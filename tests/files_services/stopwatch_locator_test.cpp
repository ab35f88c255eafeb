// The stopwatch, the progress scale, the type-ahead locator and the
// procedure starter.
#include <gtest/gtest.h>

#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "platform/core/clock.h"

namespace vm {
namespace {

// An injected clock that the test moves by hand.
class ManualClock : public ::testing::Test {
 protected:
  int32_t day = dayNumber(2026, 3, 1);
  int32_t clock = clockValue(12, 0, 0);
  void SetUp() override {
    // Both lambdas read the fixture's fields at each call, so a test moves time just by changing
    // day or clock.
    setClockSource({[this] { return day; }, [this] { return clock; }});
    StartStop(0, 0);
    resetLocator();
    resetSettings();
  }
  void TearDown() override {
    // The installed lambdas hold this fixture's address, so they are replaced before the object
    // goes away.
    setClockSource({});
    resetLocator();
    resetSettings();
  }
};

using Stopwatch = ManualClock;

// Ten seconds before midnight plus ten after make 20; the clock value alone falls, so the day has
// to count too.
TEST_F(Stopwatch, AcrossMidnight) {
  clock = clockValue(23, 59, 50);
  EXPECT_EQ(StartStop(1, 3), 0);
  ++day;
  clock = clockValue(0, 0, 10);
  EXPECT_EQ(StartStop(2, 3), 20);
}

// Whole seconds are returned: 12345 hundredths give 123. Later, three days less 100 hundredths
// give 259200 - 1 = 259199. Slot 20 is the highest that works.
TEST_F(Stopwatch, SameDayAndSeveralDays) {
  StartStop(1, 1);
  clock += 12345;  // 123.45 seconds
  EXPECT_EQ(StartStop(2, 1), 123);
  StartStop(1, 20);
  day += 3;
  clock -= 100;
  EXPECT_EQ(StartStop(2, 20), 3 * 86400 - 1);
}

// Slots 0 and 21 lie just outside 1 to 20; action 9 is refused even with a good slot.
TEST_F(Stopwatch, SlotsOutsideTheRangeAreRefused) {
  EXPECT_EQ(StartStop(1, 0), 0);
  EXPECT_EQ(StartStop(1, 21), 0);
  EXPECT_EQ(StartStop(2, 21), 0);
  EXPECT_EQ(StartStop(9, 1), 0);
}

// The name becomes the test's suffix, so it must be unique and hold no blanks.
struct ScaleCase {
  const char* name;
  double value;
  int32_t count;
  int16_t maximum;
};

class CalcMaxTable : public ::testing::TestWithParam<ScaleCase> {};

// The count is the smallest divisor that brings the value down to 32767 or less: 100000 / 3 is
// still 33333, so 4 gives 25000. 65535 / 2 is 32767.5, just too much, hence 3. The -1 start values
// match no case, so an output left unwritten shows.
TEST_P(CalcMaxTable, SmallestDivisor) {
  int32_t count = -1;
  int16_t maximum = -1;
  CalcMax(count, maximum, GetParam().value);
  EXPECT_EQ(count, GetParam().count);
  EXPECT_EQ(maximum, GetParam().maximum);
}

INSTANTIATE_TEST_SUITE_P(Cases, CalcMaxTable,
                         ::testing::Values(ScaleCase{"HundredThousand", 100000, 4, 25000},
                                           ScaleCase{"Limit", 32767, 1, 32767},
                                           ScaleCase{"OneAboveLimit", 32768, 2, 16384},
                                           ScaleCase{"ExactlyTwiceTheLimit", 65534, 2, 32767},
                                           ScaleCase{"FractionDropped", 65535, 3, 21845},
                                           ScaleCase{"Zero", 0, 1, 0},
                                           ScaleCase{"Large", 3.2767e9, 100000, 32767}),
                         [](const auto& info) { return std::string(info.param.name); });

using Locator = ManualClock;

TEST_F(Locator, KeysWithinTheDelayBuildAPrefix) {
  std::string field;
  EXPECT_TRUE(IncrementStep('A', field, 10));
  EXPECT_EQ(field, "A");
  clock += 100;  // one second; the delay is 1.5 seconds
  EXPECT_TRUE(IncrementStep('B', field, 10));
  EXPECT_EQ(field, "AB");
  clock += 151;
  EXPECT_TRUE(IncrementStep('C', field, 10));
  EXPECT_EQ(field, "C");
}

// All keys fall within the delay, so one buffer takes them; K, the eleventh, is dropped although
// the field would hold 30.
TEST_F(Locator, KeepsTheFirstTenCharacters) {
  std::string field;
  for (char c : std::string("ABCDEFGHIJK")) {
    IncrementStep(c, field, 30);
    clock += 10;
  }
  EXPECT_EQ(field, "ABCDEFGHIJ");
  IncrementStep('L', field, 4);
  EXPECT_EQ(field, "ABCD");  // cut to the caller's field
}

// The delay comes from general setting 3 when the buffer starts again.
TEST_F(Locator, DelayFromTheGeneralSettings) {
  // The setting counts tenths, the clock hundredths: 5 means 50. A gap of 60 starts again with B,
  // while a gap of exactly 50 still joins C.
  int32_t delay = 5;  // half a second
  std::string unused, field;
  EXPECT_TRUE(Konfig(2, 3, delay, unused));
  IncrementStep('A', field, 10);
  clock += 60;
  IncrementStep('B', field, 10);
  EXPECT_EQ(field, "B");
  clock += 50;
  IncrementStep('C', field, 10);
  EXPECT_EQ(field, "BC");
}

// A delay above 3.5 seconds is taken as 1.5 seconds.
TEST_F(Locator, LongDelayIsCappedAtTheDefault) {
  // Five seconds, over the cap. The two-second gap below lies between 1.5 and 5, so B alone proves
  // that the default was used.
  int32_t delay = 50;
  std::string unused, field;
  EXPECT_TRUE(Konfig(2, 3, delay, unused));
  IncrementStep('A', field, 10);
  clock += 200;
  IncrementStep('B', field, 10);
  EXPECT_EQ(field, "B");
}

struct KeyCase {
  int key;
  bool taken;
  char character;
};

// Codes 96 to 105 give digits, so 97 is '1' and not a small letter. 304 and 321 are '0' and 'A'
// with 256 added; 347 is refused just as 91 is.
TEST_F(Locator, WhichKeysAreTaken) {
  const KeyCase cases[] = {
      {'A', true, 'A'}, {'Z', true, 'Z'}, {'0', true, '0'}, {96, true, '0'}, {105, true, '9'},
      {32, true, ' '},  {304, true, '0'}, {321, true, 'A'}, {97, true, '1'}, {106, false, 0},
      {13, false, 0},   {91, false, 0},   {347, false, 0},
  };
  for (const KeyCase& c : cases) {
    // The clock stands still here, so without this each key would join the one before.
    resetLocator();
    std::string field = "unchanged";
    EXPECT_EQ(IncrementStep(c.key, field, 10), c.taken) << c.key;
    EXPECT_EQ(field, c.taken ? std::string(1, c.character) : "unchanged") << c.key;
  }
}

TEST(Starter, UnregisteredCodesDoNothing) {
  clearStarters();
  EXPECT_EQ(SemaFore(201), 0);
  EXPECT_EQ(SemaFore(99), 0);
}

// A starter's own result is dropped for StartTaskLog (5 becomes 0) but passed on for
// CheckTransactionCode.
TEST(Starter, RegisteredWindowsStartAndReturnZero) {
  clearStarters();
  int started = 0;
  registerStarter(StartTaskLog, [&] {
    ++started;
    return 5;
  });
  EXPECT_EQ(SemaFore(StartTaskLog), 0);
  EXPECT_EQ(started, 1);
  registerStarter(CheckTransactionCode, [] { return 1; });
  EXPECT_EQ(SemaFore(CheckTransactionCode), 1);
  // An empty function takes the place of the starter, so the count stays at 1.
  registerStarter(StartTaskLog, {});
  EXPECT_EQ(SemaFore(StartTaskLog), 0);
  EXPECT_EQ(started, 1);
  clearStarters();
}

// Without a running transaction there is nothing to report.
TEST(Starter, CheckTransactionWithoutTransaction) {
  clearStarters();
  EXPECT_EQ(SemaFore(CheckTransactionCode), 0);
}

}  // namespace
}  // namespace vm

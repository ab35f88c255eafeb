// Month names in English and German, and the blank skipping of the header
// parsers.
#include "lib/readers/month_date.h"

#include <gtest/gtest.h>

#include "platform/core/clock.h"

namespace vm {
namespace {

// A month of 0 marks a name that must not be recognised, so accepted and refused spellings share
// one table.
struct MonthCase {
  const char* name;
  int month;
};

class MonthNames : public ::testing::TestWithParam<MonthCase> {};

TEST_P(MonthNames, AsListed) {
  EXPECT_EQ(monthNumber(GetParam().name), GetParam().month) << GetParam().name;
}

// C4 and E4 are the single Latin-1 bytes of the capital and small a umlaut. A name counts in
// capitals or with one leading capital, and blanks after it are ignored; "jan", "JAn", a fourth
// letter and the empty name give 0.
INSTANTIATE_TEST_SUITE_P(Table, MonthNames,
                         ::testing::Values(MonthCase{"JAN", 1}, MonthCase{"Jan", 1},
                                           MonthCase{"M\xC4R", 3}, MonthCase{"M\xE4r", 3},
                                           MonthCase{"Mai", 5}, MonthCase{"OKT", 10},
                                           MonthCase{"Dez", 12}, MonthCase{"Dec  ", 12},
                                           MonthCase{"jan", 0}, MonthCase{"Janu", 0},
                                           MonthCase{"JAn", 0}, MonthCase{"", 0}));

TEST(MonthDate, GivesTheDayNumberOfValidDates) {
  EXPECT_EQ(MonthDate(12, 1998, "JAN"), dayNumber(1998, 1, 12));
  EXPECT_EQ(MonthDate(29, 2000, "Feb"), dayNumber(2000, 2, 29));
  EXPECT_EQ(MonthDate(24, 2026, "Dez"), dayNumber(2026, 12, 24));
}

// The result 0 means "no date": day 0, 29 February outside a leap year and an unknown month name
// all end there.
TEST(MonthDate, TwoDigitYearsAndImpossibleDates) {
  EXPECT_EQ(MonthDate(12, 98, "JAN"), dayNumber(1998, 1, 12));
  EXPECT_EQ(MonthDate(12, 5, "JAN"), dayNumber(2005, 1, 12));
  EXPECT_EQ(MonthDate(29, 1999, "FEB"), 0);
  EXPECT_EQ(MonthDate(0, 1999, "FEB"), 0);
  EXPECT_EQ(MonthDate(12, 1998, "jan"), 0);
}

// Positions count from 1, not 0: in "a  \tbc" the b is character 5, and that is where a start at
// position 2 ends.
TEST(SkipBlanks, MovesToTheNextVisibleCharacterWithinTheLength) {
  int64_t pos = 2;
  SkipBlanks(pos, 6, "a  \tbc");
  EXPECT_EQ(pos, 5);
  pos = 3;
  SkipBlanks(pos, 3, "ab  ");  // position equal to the length: unchanged
  EXPECT_EQ(pos, 3);
  pos = 2;
  SkipBlanks(pos, 4, "a   ");  // nothing follows: unchanged
  EXPECT_EQ(pos, 2);
}

}  // namespace
}  // namespace vm

// The substring search: the cases of its find windows and indexers.
#include "lib/files/substring.h"

#include <gtest/gtest.h>

#include <string>

namespace vm {
namespace {

struct SearchCase {
  const char* name;
  std::string text;
  std::string pattern;
  bool wholeWord;
  int expected;
};

class SubstringTable : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SubstringTable, FindsFirstAcceptedOccurrence) {
  const SearchCase& c = GetParam();
  EXPECT_EQ(AISINB(c.text, c.pattern, c.wholeWord), c.expected) << c.name;
}

const SearchCase kCases[] = {
    {"EmptyPattern", "ABC", "", false, 0},
    {"BlankPattern", "A B C", "   ", false, 0},
    {"EmptyText", "", "A", false, 0},
    {"PatternLongerThanText", "AB", "ABC", false, 0},
    {"RepeatedPairFindsFirst", "XABAB", "AB", false, 2},
    {"RepeatedPairNeverAWord", "XABAB", "AB", true, 0},
    {"WordBetweenBlankAndDot", "THE CAT.", "CAT", true, 5},
    {"WordFollowedByLetter", "CATS", "CAT", true, 0},
    {"DigitOneIsAWordCharacter", "1CAT", "CAT", true, 0},
    {"DigitTwoBoundsAWord", "2CAT", "CAT", true, 2},
    {"AccentedCodeIsAWordCharacter",
     "\x82"
     "CAT",
     "CAT", true, 0},
    {"CodeAbove133BoundsAWord",
     "\x86"
     "CAT",
     "CAT", true, 2},
    {"NumberInsideNumber", "195", "95", true, 0},
    {"NumberAfterBlank", "MAY 95", "95", true, 5},
    {"LettersDoNotBoundANumber", "X95Y", "95", true, 2},
    {"ExactCaseOnly", "CAT", "cat", false, 0},
    {"SingleCharacterAtStart", "ABC", "A", false, 1},
    {"SingleCharacterAtEnd", "ABC", "C", false, 3},
    {"TrailingBlanksOfPatternIgnored", "A CAT", "CAT   ", true, 3},
    {"TrailingBlanksOfTextIgnored", "CAT   ", "CAT ", true, 1},
    {"RejectedCandidateDoesNotStopSearch", "CATS CAT", "CAT", true, 6},
    {"WholeTextIsTheWord", "CAT", "CAT", true, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, SubstringTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A text whose length does not fit the signed 16-bit count is not searched.
TEST(Substring, TextBeyond32767CharactersGivesZero) {
  std::string text = "CAT" + std::string(32764, 'x');
  EXPECT_EQ(AISINB(text, "CAT", false), 1);  // 32767 characters: searched
  text.push_back('y');
  EXPECT_EQ(AISINB(text, "CAT", false), 0);
  EXPECT_EQ(AISINB(std::string(32767, 'x') + "   ", "xx", false), 1);
}

// The find windows' search has no such limit: the same rules over the
// whole text.
TEST(Substring, FullLengthSearchReachesPast32767Characters) {
  std::string text = std::string(39990, 'x') + " THE CAT";
  EXPECT_EQ(findSubstring(text, "CAT", true), 39996u);
  EXPECT_EQ(findSubstring(text + "S", "CAT", true), 0u);
  EXPECT_EQ(findSubstring(text, "cat", false), 0u);
  EXPECT_EQ(findSubstring("THE CAT.", "CAT", true), 5u);
}

// Patterns of 256 characters and more once made the shift wrap to 0.
TEST(Substring, LongPatternsEndAndFind) {
  std::string pattern(256, 'a');
  std::string text = std::string(300, 'b') + pattern + "c";
  EXPECT_EQ(AISINB(text, pattern, false), 301);
  std::string other = std::string(511, 'z') + "q";
  EXPECT_EQ(AISINB(std::string(2000, 'z'), other, false), 0);
}

// The search agrees with a plain scan for every pattern cut from a text.
TEST(Substring, AgreesWithPlainScan) {
  const std::string text = "ABRACADABRA MAGIC ABRA CAB";
  for (std::size_t start = 0; start < text.size(); ++start) {
    for (std::size_t len = 1; start + len <= text.size(); ++len) {
      std::string pattern = text.substr(start, len);
      if (pattern.back() == ' ') continue;
      int expected = static_cast<int>(text.find(pattern)) + 1;
      EXPECT_EQ(AISINB(text, pattern, false), expected) << pattern;
    }
  }
}

TEST(Substring, NumericTest) {
  EXPECT_TRUE(isNumericText("95"));
  EXPECT_TRUE(isNumericText(" -1.5 "));
  EXPECT_FALSE(isNumericText("9A"));
  EXPECT_FALSE(isNumericText("."));
  EXPECT_FALSE(isNumericText(""));
}

}  // namespace
}  // namespace vm

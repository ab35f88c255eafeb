// The word rule: tables, NextWord, the index-word test and hit positions.
#include "lib/wordindex/word_rule.h"

#include <gtest/gtest.h>

#include "lib/wordindex/word_tables.h"

namespace vm {
namespace {

// Lists the words in the order AllWords gives them, each in upper case, so the expected lists
// below must be in upper case too.
std::vector<std::string> wordsOf(std::string_view text) {
  std::vector<std::string> out;
  for (const auto& w : AllWords(text)) out.push_back(UpperWord(text, w));
  return out;
}

// The text is a C string and ends at its first zero byte; an empty word list means that no word
// may be found.
struct SplitCase {
  const char* name;
  const char* text;
  std::vector<std::string> words;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, GivesTheWords) {
  EXPECT_EQ(wordsOf(GetParam().text), GetParam().words) << GetParam().text;
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores. In a text, a hex escape swallows every hex digit after it: \xef before v is
// fine, but before a letter from a to f the literal would have to be split.
INSTANTIATE_TEST_SUITE_P(
    Texts, SplitTest,
    ::testing::Values(
        SplitCase{"CommaEndsWordFinalStopTrimmed", "Hello, world.", {"HELLO", "WORLD"}},
        SplitCase{"TwoStopsSplit", "a..b", {"A", "B"}}, SplitCase{"OneStopInside", "a.b", {"A.B"}},
        SplitCase{"TrailingStopTrimmed", "A.B.C.", {"A.B.C"}},
        SplitCase{"HyphenSplits", "e-mail", {"E", "MAIL"}},
        SplitCase{"ApostropheSplits", "it's", {"IT", "S"}},
        SplitCase{"AtSignSplitsAddress", "john@example.org", {"JOHN", "EXAMPLE.ORG"}},
        SplitCase{"DrivePathIsOneWord", "C:\\TEMP\\FILE.TXT", {"C:\\TEMP\\FILE.TXT"}},
        SplitCase{"TimeIsOneWord", "at 10:30.", {"AT", "10:30"}},
        SplitCase{"UnderscoreJoins", "_snake_case_", {"SNAKE_CASE"}},
        SplitCase{"CurlyQuotesTrimmed", "\x93quoted\x94", {"QUOTED"}},
        SplitCase{"AccentedLettersAreWordCharacters", "caf\xe9 na\xefve", {"CAF\xc9", "NA\xcfVE"}},
        SplitCase{"PunctuationOnly", " ,.;:-- ", {}}, SplitCase{"Empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Put the other way round, a character with 0 in StartWordHash, such as the backslash, must have 0
// in the other two tables as well.
TEST(WordTables, EndAndInCharactersAreAlsoSkippedAtStart) {
  for (int c = 0; c < 256; ++c) {
    if (InWordHash[c] || EndWordHash[c]) {
      EXPECT_EQ(StartWordHash[c], 1) << c;
    }
  }
}

TEST(WordTables, ClassesOfSampleCharacters) {
  // IsJunkHash holds more than yes or no: 0, 1 and 2 all occur, so the exact value is compared.
  EXPECT_EQ(IsJunkHash['0'], 1);
  EXPECT_EQ(IsJunkHash['F'], 1);
  EXPECT_EQ(IsJunkHash['G'], 0);
  EXPECT_EQ(IsJunkHash['M'], 2);
  EXPECT_EQ(IsJunkHash[163], 2);
  EXPECT_EQ(StartWordHash['\\'], 0);
  EXPECT_EQ(StartWordHash[127], 0);
  EXPECT_EQ(InWordHash['.'], 0);
  EXPECT_EQ(UpperTable['a'], 'A');
  EXPECT_EQ(UpperTable[0xE9], 0xC9);
}

TEST(WordTables, InitFillsAgainIdentically) {
  unsigned char before[256];
  // The copy has to be taken first, because FillWordTables writes into the same table.
  for (int c = 0; c < 256; ++c) before[c] = IsJunkHash[c];
  FillWordTables();
  for (int c = 0; c < 256; ++c) EXPECT_EQ(before[c], IsJunkHash[c]);
}

struct IndexWordCase {
  std::string word;
  bool keep;
};

// The longest word kept has 39 characters. Words made of the letters A to F pass with four (DEAD,
// FACE) but not with six or eight (BEEFED, DEADBEEF).
TEST(IsIndexWord, Table) {
  const std::vector<IndexWordCase> cases = {
      {std::string(39, 'Q'), true},
      {std::string(40, 'Q'), false},
      {"DEAD", true},
      {"DEADBEEF", false},
      {"12", true},
      {"Q", false},
      {"MAX", false},
      {"1999", true},
      {"3.14", true},
      {"DEC", true},
      {"FACE", true},
      {"123.45", false},
      {"BEEFED", false},
      {"10:30", false},
      {"0X1F", false},
      {"PM", false},
      {"MP3", false},
      {"FAX", false},
      {"LINUX", true},
  };
  // The cast keeps a first byte above 0x7F from becoming negative where char is signed.
  for (const auto& c : cases)
    EXPECT_EQ(IsIndexWord(c.word, static_cast<unsigned char>(c.word[0])), c.keep) << c.word;
}

TEST(IsIndexWord, CaretFirstIsDropped) { EXPECT_FALSE(IsIndexWord("^HELLO", '^')); }

// The queue starts with a stale hit to show that the call replaces what it holds. Hits are first
// and last positions counted from 1: the second "index" is 8 to 12, and INDEXES at 14 gives none.
TEST(BuildWordPosQ, FindsWholeWordsOnly) {
  WordPosQueue q{{9, 9}};
  BUILDWORDPOSQ(q, "Index, index INDEXES", "INDEX");
  EXPECT_EQ(q, (WordPosQueue{{1, 5}, {8, 12}}));
}

// The blanks that pad the search word to 40 characters are not part of the hit, which ends at 8
// and not at 43.
TEST(BuildWordPosQ, PaddedSearchWordAndPaddedText) {
  WordPosQueue q;
  std::string text = "an index";
  text.resize(64000, ' ');
  BUILDWORDPOSQ(q, text, "INDEX" + std::string(35, ' '));
  EXPECT_EQ(q, (WordPosQueue{{4, 8}}));
}

TEST(BuildWordPosQ, EmptyTextEmptiesQueue) {
  WordPosQueue q{{1, 2}};
  BUILDWORDPOSQ(q, "", "A");
  EXPECT_TRUE(q.empty());
  BUILDWORDPOSQ1(q, std::string(100, ' '), {"A"});
  EXPECT_TRUE(q.empty());
}

// B is second in the list but first in the text, so its hit comes first.
TEST(BuildWordPosQ1, HitsInTextOrder) {
  WordPosQueue q;
  BUILDWORDPOSQ1(q, "b a", {"A", "B"});
  EXPECT_EQ(q, (WordPosQueue{{1, 1}, {3, 3}}));
}

// The search word equals the first 40 characters of the 45 in the text, so a comparison that
// stopped at 40 would report a hit.
TEST(BuildWordPosQ1, LongWordNeverMatches) {
  WordPosQueue q;
  const std::string longWord(45, 'X');
  BUILDWORDPOSQ1(q, longWord, {longWord.substr(0, 40)});
  EXPECT_TRUE(q.empty());
}

}  // namespace
}  // namespace vm

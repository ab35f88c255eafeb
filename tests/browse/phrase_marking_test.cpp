// Phrase marking: the ranges of a phrase in a shown text, by the same rule
// as the search's phrase check.
#include "app/browse/phrase_marking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/wordindex/phrase_match.h"

namespace vm {
namespace {

PhraseWordQueue phraseOf(const std::vector<std::string>& words) {
  PhraseWordQueue q;
  for (const auto& w : words) q.push_back({w, 0});
  return q;
}

struct MarkCase {
  const char* name;
  std::string text;
  std::vector<std::string> phrase;
  WordPosQueue ranges;
};

TEST(PhraseMarking, Table) {
  const std::vector<MarkCase> cases = {
      {"one word, each occurrence", "Fish and fish.", {"FISH"}, {{1, 4}, {10, 13}}},
      {"punctuation and a line break inside", "the red,\r\n  boat", {"RED", "BOAT"}, {{5, 16}}},
      {"one full stop keeps a number whole", "v 3.5 ok", {"3.5"}, {{3, 5}}},
      {"two full stops split", "end..start", {"END", "START"}, {{1, 10}}},
      // The second X would break the match under a one-pass rule; the phrase
      // check finds X Y here, and so does the marking.
      {"a repeated first word", "X X Y", {"X", "Y"}, {{3, 5}}},
      {"A A B inside A A A B", "A A A B", {"A", "A", "B"}, {{3, 7}}},
      {"occurrences never overlap", "A A A", {"A", "A"}, {{1, 3}}},
      {"two occurrences", "a b c a b", {"A", "B"}, {{1, 3}, {7, 9}}},
      {"case does not matter", "Hello World", {"HELLO", "WORLD"}, {{1, 11}}},
      {"a word longer than 40 never matches", std::string(41, 'Q'), {std::string(41, 'Q')}, {}},
      {"empty text", "", {"A"}, {}},
      {"empty phrase", "A B", {}, {}},
      {"trailing blanks of a phrase word", "to be", {"TO      ", "BE"}, {{1, 5}}},
  };
  for (const auto& c : cases) {
    WordPosQueue result = {{99, 99}};
    PARCESTRING(result, 64000, c.text, phraseOf(c.phrase));
    EXPECT_EQ(result, c.ranges) << c.name;
  }
}

// The length cuts the text; trailing blanks are not part of it.
TEST(PhraseMarking, LengthLimitsTheText) {
  WordPosQueue result;
  PARCESTRING(result, 5, "A B A B", phraseOf({"A", "B"}));
  EXPECT_EQ(result, (WordPosQueue{{1, 3}}));
  PARCESTRING(result, 0, "A B", phraseOf({"A", "B"}));
  EXPECT_TRUE(result.empty());
}

// Every text the phrase check keeps is marked, and no other.
TEST(PhraseMarking, AgreesWithThePhraseCheck) {
  const std::vector<std::string> texts = {"A A B",  "A B",     "B A",    "A, A; B!",    "A A A B B",
                                          "A..A B", "A.A B",   "xA A B", "A\r\nA\r\nB", "A A",
                                          "",       "B B A A", "a a b c"};
  const std::vector<std::string> phrase = {"A", "A", "B"};
  for (const auto& t : texts) {
    WordPosQueue result;
    PARCESTRING(result, 64000, t, phraseOf(phrase));
    EXPECT_EQ(!result.empty(), TextHasPhrase(t, phrase)) << t;
  }
}

// What a browse highlights: a chosen key word first, then in the search view
// the phrase, else the searched words; nothing elsewhere.
TEST(BrowseHitFinder, Table) {
  const std::string text = "a b a b";
  struct Case {
    const char* name;
    std::string keyWord;
    bool searchView;
    std::vector<std::string> phrase, words;
    bool finds;
    WordPosQueue ranges;
  } cases[] = {
      {"the key word", "A", false, {}, {}, true, {{1, 1}, {5, 5}}},
      {"the key word before the search", "A", true, {"B", "A"}, {"B"}, true, {{1, 1}, {5, 5}}},
      {"a blank key word outside the search view", "  ", false, {"B", "A"}, {"B"}, false, {}},
      {"the phrase in the search view", "", true, {"B", "A"}, {"A"}, true, {{3, 5}}},
      {"the words without a phrase", "", true, {}, {"B"}, true, {{3, 3}, {7, 7}}},
      {"nothing in another view", "", false, {}, {"B"}, false, {}},
  };
  for (const auto& c : cases) {
    auto finder = browseHitFinder(c.keyWord, c.searchView, phraseOf(c.phrase), c.words);
    ASSERT_EQ(static_cast<bool>(finder), c.finds) << c.name;
    if (finder) {
      EXPECT_EQ(finder(text), c.ranges) << c.name;
    }
  }
}

}  // namespace
}  // namespace vm

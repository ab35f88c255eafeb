// The phrase check: consecutive words in the phrase's order.
#include <gtest/gtest.h>

#include "lib/wordindex/phrase_check.h"
#include "lib/wordindex/phrase_match.h"
#include "tests/wordindex/index_fixture.h"

namespace vm {
namespace {

// One row of the table below; name only labels a failure.
struct PhraseCase {
  const char* name;
  std::vector<std::string> phrase;
  const char* text;
  bool found;
};

TEST(TextHasPhrase, Table) {
  // In "A A B" the run begun at the first A breaks at the second, which must itself be tried as a
  // new start. For A, A, B in "A A A B" the match likewise begins at the second word.
  const std::vector<PhraseCase> cases = {
      {"PunctuationBetween", {"GOOD", "MORNING"}, "good, morning!", true},
      {"RunStartsAtSecondWord", {"A", "B"}, "A A B", true},
      {"RepeatedFirstWord", {"A", "A", "B"}, "A A A B", true},
      {"WordsApart", {"OF", "THE"}, "of all the things", false},
      {"WrongOrder", {"THE", "OF"}, "of the", false},
      {"PaddedPhraseWords", {"OF                  ", "THE"}, "out of the box", true},
      {"EmptyText", {"A"}, "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(TextHasPhrase(c.text, c.phrase), c.found) << c.name;
}

class PhraseCheckTest : public test::IndexDb {};

TEST_F(PhraseCheckTest, KeepsPhraseHoldersDropsPurgedAndCancelLeavesRest) {
  // Even messages hold both words in the wrong order, so only the phrase check can drop them.
  for (uint32_t n = 1; n <= 12; ++n)
    addForumMessage(n, "", n % 2 ? "good morning to all" : "morning, good people");
  commitAdds();
  closeAllFiles();
  PhraseWordQueue phrase = {{"GOOD", 0}, {"MORNING", 0}};
  SearchResultQueue hits;
  for (uint32_t n = 1; n <= 13; ++n) hits.push_back({n, ' '});  // 13 has no text
  SearchState st;
  st.PhraseFlag = 1;
  PARCEBLOB(phrase, hits, st);
  SearchResultQueue expected;
  // The hits went in lowest first but come back highest first: 11, 9, 7, 5, 3, 1. The counter is
  // signed because an unsigned one would wrap below zero after 1 and never end the loop.
  for (int n = 11; n >= 1; n -= 2) expected.push_back({static_cast<uint32_t>(n), ' '});
  EXPECT_EQ(hits, expected);
  EXPECT_EQ(st.PhraseFlag, 1);

  SearchResultQueue more;
  for (uint32_t n = 1; n <= 12; ++n) more.push_back({n, ' '});
  PhraseCheck check(phrase, more, st);
  // True means candidates are left to test.
  EXPECT_TRUE(check.tick());  // the five lowest ids tested
  // Cancelling clears the flag but keeps the untested hits.
  check.cancel();
  EXPECT_EQ(st.PhraseFlag, 0);
  // Ids 6 to 12 are untested; of 1 to 5, the even 2 and 4 were dropped.
  EXPECT_EQ(more.size(), 7u + 3u);  // 7 untested, 3 of the five kept (1, 3, 5)
}

TEST_F(PhraseCheckTest, NoCandidateLeftWarns) {
  addForumMessage(1, "", "nothing here");
  commitAdds();
  closeAllFiles();
  PhraseWordQueue phrase = {{"GOOD", 0}, {"MORNING", 0}};
  // A single candidate without the phrase empties the list, which brings up the message.
  SearchResultQueue hits = {{1, ' '}};
  SearchState st;
  PARCEBLOB(phrase, hits, st);
  EXPECT_TRUE(hits.empty());
  EXPECT_TRUE(dir.boxes().sawText("No documents contain the phrase. Sorry!"));
}

}  // namespace
}  // namespace vm

// The indexer's words in memory: the changed words come out in byte order,
// whatever order they were met in.
#include "lib/wordindex/word_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace vm {
namespace {

std::vector<std::string> takeTexts(WordCache& c) {
  std::vector<std::string> out;
  for (WordCache::Ref r : c.takeChanged()) out.emplace_back(c.text(r));
  return out;
}

// Words that share their first eight bytes or fewer, shorter words before
// the longer ones they begin, bytes past 0x7F after every letter; a word
// met and written is not changed.
TEST(WordCache, ChangedWordsComeOutInByteOrder) {
  WordCache c;
  const std::vector<std::string> met = {
      "ABCDEFGHZ", "B",          "ABCDEFGHIJ", "\xC9TAT", "ABCDEFGH", "ZZ",    "ABCDEFGHI",
      "ABCDEFG",   "ABCDEFGHIK", "A",          "WRITTEN", "AB",       "ZZ\xC9"};
  for (const std::string& w : met)
    c.insert(w, WordCache::Word{.id = 1,
                                .state = w == "WRITTEN" ? WordCache::Written : WordCache::Added});
  EXPECT_EQ(takeTexts(c),
            (std::vector<std::string>{"A", "AB", "ABCDEFG", "ABCDEFGH", "ABCDEFGHI", "ABCDEFGHIJ",
                                      "ABCDEFGHIK", "ABCDEFGHZ", "B", "ZZ", "ZZ\xC9", "\xC9TAT"}));
  EXPECT_FALSE(c.anyChanged());
  // A word not written yet is not listed again; once written, a change
  // lists it again, alone.
  c.changed(c.find("ZZ"));
  EXPECT_EQ(takeTexts(c), (std::vector<std::string>{}));
  c[c.find("ZZ")].state = WordCache::Written;
  c.changed(c.find("ZZ"));
  EXPECT_EQ(takeTexts(c), (std::vector<std::string>{"ZZ"}));
}

// Words of every length up to the longest are found as they were put in,
// and a word that differs from one of them in any single place is not.
TEST(WordCache, AWordIsFoundByEveryOneOfItsBytes) {
  WordCache c;
  std::vector<std::string> words;
  std::vector<WordCache::Ref> refs;
  for (size_t length = 1; length <= WordCache::kLongest; ++length) {
    std::string w;
    for (size_t k = 0; k < length; ++k) w += static_cast<char>('A' + (k * 7 + length) % 26);
    words.push_back(w);
    refs.push_back(c.insert(w, WordCache::Word{.id = static_cast<int32_t>(length)}));
  }
  for (size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(c.find(words[i]), refs[i]) << words[i];
    EXPECT_EQ(c[refs[i]].id, static_cast<int32_t>(i + 1));
    for (size_t k = 0; k < words[i].size(); ++k) {
      std::string other = words[i];
      other[k] = '9';
      EXPECT_EQ(c.find(other), WordCache::kNone) << other;
    }
  }
}

// Many words of every length up to the longest, against a plain sort.
TEST(WordCache, ManyChangedWordsComeOutAsAPlainSortHasThem) {
  std::mt19937 rng(5);
  std::vector<std::string> words;
  WordCache c;
  for (int i = 0; i < 20000; ++i) {
    std::string w;
    const size_t length = 2 + rng() % (WordCache::kLongest - 1);
    // Few letters early, so that many words share their first bytes.
    for (size_t k = 0; k < length; ++k) w += static_cast<char>('A' + rng() % (k < 6 ? 3 : 26));
    if (c.find(w) != WordCache::kNone) continue;
    c.insert(w, WordCache::Word{.id = i + 1, .state = WordCache::Added});
    words.push_back(w);
  }
  std::sort(words.begin(), words.end());
  EXPECT_EQ(takeTexts(c), words);
}

}  // namespace
}  // namespace vm

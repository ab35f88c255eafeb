// The professional search and its word finder on a small indexed database.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "lib/wordindex/professional_search.h"
#include "lib/wordindex/word_finder.h"
#include "tests/wordindex/dat_bytes.h"
#include "tests/wordindex/index_fixture.h"

namespace vm {
namespace {

using Ids = std::set<uint32_t>;

class Search : public test::IndexDb {
 public:
  SearchResultQueue results;
  SearchWordQueue words;
  SearchTermQueue orQ, andQ;
  PhraseWordQueue phrase;
  FoundWordQueue found;
  SearchState state_;

  void SetUp() override {
    IndexDb::SetUp();
    ProfessionalSearch::forgetHeader();
  }

  void indexTexts(const std::vector<std::string>& texts) {
    uint32_t n = 1;
    for (const auto& t : texts) addForumMessage(n++, "", t);
    ASSERT_EQ(run(IndexRun::Full), 1);
  }

  SearchTerm term(const std::string& word, bool isNot = false) { return wordTerm(word, isNot); }

  Ids ids() {
    Ids r;
    for (const auto& h : results) r.insert(h.id);
    return r;
  }
};

TEST_F(Search, SmallestAndWordIsWalkedAndBothWordsHighlighted) {
  indexTexts({"alpha beta", "alpha", "alpha beta", "alpha", "alpha gamma", "beta"});
  andQ = {term("ALPHA"), term("BETA")};
  ProfessionalSearch s(results, words, orQ, andQ, phrase, found, state_);
  s.open();
  s.getMsgs();
  EXPECT_EQ(state_.AndWordIndex, 2);  // BETA, count 3 against 5
  EXPECT_EQ(ids(), (Ids{1, 3}));
  EXPECT_EQ(words, (SearchWordQueue{"ALPHA", "BETA"}));
  s.close();
  EXPECT_EQ(GlobalResponse, 1);
  EXPECT_EQ(andQ.size(), 2u);
}

TEST_F(Search, RarerOrWordsAreWalkedEqualSumsWalkTheAndWord) {
  indexTexts({"aaa bbb", "aaa ccc", "aaa", "bbb", "ccc", "aaa bbb ccc"});
  {
    andQ = {term("AAA")};              // 4
    orQ = {term("BBB"), term("CCC")};  // 3 + 3 = 6 > 4: the AND word
    ProfessionalSearch s(results, words, orQ, andQ, phrase, found, state_);
    s.open();
    s.getMsgs();
    EXPECT_EQ(state_.AndWordIndex, 1);
    EXPECT_EQ(ids(), (Ids{1, 2, 6}));
    s.close();
  }
  {
    andQ = {term("AAA")};
    orQ = {term("BBB")};  // 3 < 4: the OR word
    ProfessionalSearch s(results, words, orQ, andQ, phrase, found, state_);
    s.open();
    s.getMsgs();
    EXPECT_EQ(state_.AndWordIndex, 0);
    EXPECT_EQ(ids(), (Ids{1, 6}));
    s.close();
  }
}

TEST_F(Search, NothingToSearchAndNoMatches) {
  indexTexts({"aaa", "bbb"});
  ProfessionalSearch s(results, words, orQ, andQ, phrase, found, state_);
  s.open();
  s.getMsgs();
  EXPECT_TRUE(dir.boxes().sawText("Nothing (More) to Search for!"));
  s.andList = {term("AAA"), term("BBB")};
  s.getMsgs();
  EXPECT_TRUE(dir.boxes().sawText("No Messages Match your Search Criteria. Sorry!"));
  EXPECT_EQ(state_.Invalid, 1);
  s.close();
}

TEST_F(Search, CancelEmptiesEverythingHandedBack) {
  indexTexts({"aaa", "bbb"});
  andQ = {term("AAA")};
  ProfessionalSearch s(results, words, orQ, andQ, phrase, found, state_);
  s.open();
  s.getMsgs();
  ASSERT_FALSE(results.empty());
  s.cancel();
  s.close();
  EXPECT_TRUE(results.empty());
  EXPECT_TRUE(words.empty());
  EXPECT_TRUE(andQ.empty());
  EXPECT_EQ(state_.Invalid, 1);
  EXPECT_EQ(GlobalResponse, 2);
}

TEST_F(Search, TextScanDeclinedGivesNothing) {
  indexTexts({"aaa", "bbb"});
  andQ = {term("AAA", true)};
  dir.boxes().answers = {BtnCancel};
  ProfessionalSearch s(results, words, orQ, andQ, phrase, found, state_);
  s.open();
  s.getMsgs();
  EXPECT_TRUE(dir.boxes().sawText("has too many matches"));
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(state_.Invalid, 1);
  s.close();
}

TEST_F(Search, BlocksOfAThousandContinueWithNextBlock) {
  std::vector<std::string> texts(1105, "common filler");
  indexTexts(texts);
  andQ = {term("COMMON")};
  dir.boxes().answers = {BtnCancel};  // "Search More?"
  {
    ProfessionalSearch s(results, words, orQ, andQ, phrase, found, state_);
    s.open();
    s.getMsgs();
    EXPECT_TRUE(dir.boxes().sawText("1000 search hits found!"));
    EXPECT_EQ(results.size(), 1000u);
    EXPECT_TRUE(s.nextBlockEnabled());
    s.close();
  }
  const Ids first = ids();
  {
    ProfessionalSearch s(results, words, orQ, andQ, phrase, found, state_);
    s.open();
    s.nextBlock();
    EXPECT_EQ(results.size(), 105u);
    EXPECT_FALSE(s.nextBlockEnabled());
    s.close();
  }
  Ids all = first;
  for (uint32_t id : ids()) EXPECT_TRUE(all.insert(id).second) << id;
  EXPECT_EQ(all.size(), 1105u);
}

// A block that fills with the walked word's last entry ends the search;
// one entry more leaves a next block, for an AND word and for OR words. An
// OR walk whose block fills exactly at a word's last entry goes on with the
// next word's first entry (the block's last), and stops there when that
// word has more.
TEST_F(Search, ABlockFilledByTheLastEntryLeavesNoNextBlock) {
  struct Case {
    int common, rare;  // messages of each word
    bool orWalk;
    size_t firstBlock;
    bool more;
  };
  const Case cases[] = {
      {1000, 0, false, 1000, false}, {1001, 0, false, 1000, true}, {999, 0, false, 999, false},
      {1000, 5, true, 1001, true},   {999, 1, true, 1000, false},  {998, 1, true, 999, false},
  };
  uint32_t database = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.common) + "/" + std::to_string(c.rare) + (c.orWalk ? " OR" : ""));
    ++database;
    useDatabase(database, "F" + std::to_string(database), 1);
    messages.clear();
    ProfessionalSearch::forgetHeader();
    dir.boxes().clear();
    std::vector<std::string> texts;
    for (int i = 0; i < c.common + c.rare; ++i)
      texts.push_back(i < c.common ? "common filler" : "rare filler");
    texts.push_back("filler");
    indexTexts(texts);
    results.clear();
    state_ = SearchState{};
    orQ.clear();
    andQ.clear();
    if (c.orWalk)
      orQ = {term("COMMON"), term("RARE")};
    else
      andQ = {term("COMMON")};
    dir.boxes().answers = {BtnCancel};  // "Search More?"
    ProfessionalSearch s(results, words, orQ, andQ, phrase, found, state_);
    s.open();
    s.getMsgs();
    EXPECT_EQ(results.size(), c.firstBlock);
    EXPECT_EQ(dir.boxes().sawText("search hits found!"), c.more);
    EXPECT_EQ(s.nextBlockEnabled(), c.more);
    s.close();
  }
}

// A search of many blocks, OR words whose messages interleave, taken
// whole: each block's hits merge into the ones before, newest first, each
// message once.
TEST_F(Search, HitsOfManyBlocksStayNewestFirst) {
  std::vector<std::string> texts;
  for (int i = 1; i <= 2600; ++i)
    texts.push_back(i % 3 == 0 ? "third filler" : i % 2 == 0 ? "even filler" : "odd filler");
  indexTexts(texts);
  orQ = {term("ODD"), term("THIRD"), term("EVEN")};
  dir.boxes().answers = {BtnYes, BtnYes};  // "Search More?"
  ProfessionalSearch s(results, words, orQ, andQ, phrase, found, state_);
  s.open();
  s.getMsgs();
  s.close();
  ASSERT_EQ(results.size(), 2600u);
  for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i].id, 2600u - i) << i;
}

// Next Block after a purge took the shown block's last entry out of the
// index: the walk goes on after it, for an AND word and for OR words
// (whose walk crosses from one word to the next), and no hit comes twice.
TEST_F(Search, NextBlockGoesOnAfterAPurgedLastEntry) {
  std::vector<std::string> texts;
  for (int i = 0; i < 1150; ++i) texts.push_back(i < 1050 ? "common filler" : "rare filler");
  indexTexts(texts);
  for (const bool orWalk : {false, true}) {
    SCOPED_TRACE(orWalk ? "OR" : "AND");
    results.clear();
    state_ = SearchState{};
    orQ.clear();
    andQ.clear();
    if (orWalk)
      orQ = {term("COMMON"), term("RARE")};
    else
      andQ = {term("COMMON")};
    const int32_t commonId = term("COMMON").wordId;
    dir.boxes().answers = {BtnCancel};  // "Search More?"
    {
      ProfessionalSearch s(results, words, orQ, andQ, phrase, found, state_);
      s.open();
      s.getMsgs();
      ASSERT_EQ(results.size(), 1000u);
      ASSERT_TRUE(s.nextBlockEnabled());
      s.close();
    }
    const Ids first = ids();
    // Entries are walked in message order: the block's last is its highest.
    const uint32_t last = *first.rbegin();
    eraseEntry(last, commonId);
    dir.boxes().answers = {BtnCancel};
    {
      ProfessionalSearch s(results, words, orQ, andQ, phrase, found, state_);
      s.open();
      s.nextBlock();
      s.close();
    }
    EXPECT_FALSE(dir.boxes().sawText("No Messages Match your Search Criteria. Sorry!"));
    const Ids second = ids();
    Ids expected;
    for (uint32_t n = last + 1; n <= (orWalk ? 1150u : 1050u); ++n) expected.insert(n);
    EXPECT_EQ(second, expected);
  }
}

TEST_F(Search, TermListButtons) {
  indexTexts({"aaa bbb", "ccc"});
  ProfessionalSearch s(results, words, orQ, andQ, phrase, found, state_);
  s.open();
  EXPECT_FALSE(s.addToList(ProfessionalSearch::List::Or));
  EXPECT_TRUE(dir.boxes().sawText("Please use the Insert Button"));
  FinderOptions o;
  o.text = "aaa bbb";
  s.insert(o);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_FALSE(s.addToList(ProfessionalSearch::List::And));
  EXPECT_TRUE(dir.boxes().sawText("Please Click on a Search Word to Select it then Try Again"));
  found[1].mark = 1;
  EXPECT_TRUE(s.addToList(ProfessionalSearch::List::And));
  EXPECT_TRUE(s.addToList(ProfessionalSearch::List::And) == false);
  ASSERT_EQ(s.andList.size(), 1u);
  s.andList[0].mark = 1;
  s.toggleNot(ProfessionalSearch::List::And);
  EXPECT_EQ(s.andList[0].notMarker, "NOT");
  s.toggleNot(ProfessionalSearch::List::None);
  EXPECT_TRUE(dir.boxes().sawText("Pick One First"));
  s.deleteAll();
  EXPECT_TRUE(s.andList.empty());
  s.close();
}

class Finder : public Search {
 public:
  MatchedRecordQueue matched;
  DatFileInfo info;
  std::vector<DatFieldEntry> fields;

  void prepare(const std::vector<std::string>& texts) {
    indexTexts(texts);
    OP_CLOSE(OpenShared, {28});
    ASSERT_EQ(ReadDatHeader(WordList(), fields, info), 1);
  }
  void TearDown() override {
    OP_CLOSE(ForceClose, {28});
    Search::TearDown();
  }
  // An exact-word search of the text: whether it found a word.
  bool exactFinds(const std::string& text) {
    WordFinder f(matched, info, fields, state_, phrase);
    EXPECT_TRUE(f.open());
    f.options.text = text;
    f.options.wholeWord = true;
    matched.clear();
    return f.ok() && !matched.empty();
  }
  std::set<std::string> matchedWords() {
    std::set<std::string> out;
    for (int32_t r : matched) {
      EXPECT_EQ(WordList().getByPosition(r), 0);
      out.insert(fieldText(WordList().rec().THEWORD));
    }
    return out;
  }
};

TEST_F(Finder, WrittenWordListReadsBackRaw) {
  prepare({"alpha beta"});
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].start, 10);
  EXPECT_EQ(fields[0].lengthLess1, 39);
  EXPECT_EQ(info.recordCount, 2);
  // A record deleted through the driver carries status bit 16 and is
  // passed over by the raw scan.
  auto& wl = WordList();
  wl.clear();
  setField(wl.rec().THEWORD, "BETA");
  ASSERT_EQ(wl.get(WOR::by_theWord), 0);
  const auto record = wl.position();
  ASSERT_EQ(wl.erase(), 0);
  wl.flush();
  std::ifstream raw(info.fileName, std::ios::binary);
  raw.seekg(static_cast<std::streamoff>(info.dataOffset + (record - 1) * info.recordLength));
  const int status = raw.get();
  EXPECT_TRUE(status & kDatDeleted);
  MatchedRecordQueue m;
  ASSERT_EQ(SINGLE_ONEFLD(m, info, fields, StartsWithMode, "BETA", 0, false, true), 1);
  EXPECT_TRUE(m.empty());
  ASSERT_EQ(SINGLE_ONEFLD(m, info, fields, StartsWithMode, "ALPHA", 0, false, true), 1);
  EXPECT_EQ(m.size(), 1u);
}

TEST_F(Finder, SoundexOfTwoLettersIsItsFirstLetter) {
  prepare({"tom took two tigers", "alpha"});
  WordFinder f(matched, info, fields, state_, phrase);
  ASSERT_TRUE(f.open());
  f.options.text = "th";
  f.options.soundex = true;
  f.applyOptionRules();
  EXPECT_TRUE(f.ok());
  EXPECT_EQ(f.response(), 1);
  EXPECT_EQ(matchedWords(), (std::set<std::string>{"TOM", "TOOK", "TWO", "TIGERS"}));
}

TEST_F(Finder, SoundexRefusesDigits) {
  prepare({"bomber b52"});
  for (const char* typed : {"b52", "bob5"}) {
    WordFinder f(matched, info, fields, state_, phrase);
    ASSERT_TRUE(f.open());
    f.options.text = typed;
    f.options.soundex = true;
    EXPECT_FALSE(f.ok());
    EXPECT_TRUE(dir.boxes().sawText("Soundex Search Requests May Only Contain Letters"));
  }
}

TEST_F(Finder, TwoWordsStartsWithByDefault) {
  prepare({"catalog cat dogma", "dog house", "bobcat"});
  WordFinder f(matched, info, fields, state_, phrase);
  ASSERT_TRUE(f.open());
  f.options.text = "cat dog";
  EXPECT_TRUE(f.ok());
  EXPECT_EQ(matchedWords(), (std::set<std::string>{"CAT", "CATALOG", "DOG", "DOGMA"}));
}

TEST_F(Finder, PhraseFlagsStopWordsAndNamesTheMissingWord) {
  addStopWord("the");
  prepare({"the cat sat"});
  {
    WordFinder f(matched, info, fields, state_, phrase);
    ASSERT_TRUE(f.open());
    f.options.text = "the cat";
    f.options.phrase = true;
    f.applyOptionRules();
    EXPECT_TRUE(f.ok());
    ASSERT_EQ(phrase.size(), 2u);
    EXPECT_EQ(phrase[0].stopWord, 1);
    EXPECT_EQ(phrase[1].stopWord, 0);
    EXPECT_EQ(matchedWords(), (std::set<std::string>{"CAT"}));
    EXPECT_FALSE(dir.boxes().sawText("Non-Indexed Word"));
  }
  {
    WordFinder f(matched, info, fields, state_, phrase);
    ASSERT_TRUE(f.open());
    f.options.text = "cat dog";
    f.options.phrase = true;
    f.applyOptionRules();
    f.ok();
    EXPECT_EQ(f.response(), 2);
    EXPECT_TRUE(dir.boxes().sawText("Word: DOG"));
    EXPECT_EQ(state_.PhraseFlag, 0);
  }
  {
    WordFinder f(matched, info, fields, state_, phrase);
    ASSERT_TRUE(f.open());
    f.options.text = "the";
    f.options.phrase = true;
    f.applyOptionRules();
    EXPECT_FALSE(f.ok());
    EXPECT_TRUE(dir.boxes().sawText("All of the words are on the stoplist"));
  }
}

TEST_F(Finder, ExactSearchDropsStopWordWithMessageAndBlankIsRefused) {
  addStopWord("the");
  prepare({"the cat"});
  WordFinder f(matched, info, fields, state_, phrase);
  ASSERT_TRUE(f.open());
  f.options.text = "the";
  f.options.wholeWord = true;
  EXPECT_FALSE(f.ok());
  EXPECT_TRUE(dir.boxes().sawText("The word: THE is a Non-Indexed Word."));
  f.options.text = "  ";
  EXPECT_FALSE(f.ok());
  EXPECT_TRUE(dir.boxes().sawText("No searchwords!"));
}

// An exact search looks words up in the stop list: a missing list holds no
// word and is not made by the look-up; a list that changes is read again,
// also when the copy of it was kept (the list's last change a tick of the
// clock before the look-ups).
TEST_F(Finder, StopListMissingIsNotMadeAndItsChangesAreSeen) {
  prepare({"the cat sat"});
  OP_CLOSE(DeleteFromDisk, {FileNo::StopWords});
  const std::string list = BuildFileName(FileNo::StopWords);
  ASSERT_FALSE(std::filesystem::exists(list));
  auto exact = [&](const std::string& text) { return exactFinds(text); };
  EXPECT_TRUE(exact("cat"));
  EXPECT_FALSE(std::filesystem::exists(list));

  struct Step {
    std::string add;
    bool settled;  // a tick of the clock passes before the look-ups
    std::string word;
    bool found;
  };
  const std::vector<Step> steps = {
      {"cat", false, "cat", false}, {"", false, "sat", true},     {"", true, "cat", false},
      {"", true, "sat", true},      {"sat", false, "sat", false}, {"", true, "Sat", false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.add + "/" + step.word);
    if (!step.add.empty()) addStopWord(step.add);
    if (step.settled) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(exact(step.word), step.found);
    EXPECT_EQ(exact(step.word), step.found);  // the copy kept, if it was
  }
  EXPECT_EQ(openCount(FileNo::StopWords), 0);
}

// The stop list's copy kept beside it serves a later process while the
// list is as it was; a damaged copy, or one of a list changed since, is
// passed over and the list read.
TEST_F(Finder, StopListCopyBesideItServesWhileTheListIsUnchanged) {
  prepare({"the cat sat on a mat"});
  addStopWord("cat");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a tick past the change
  auto exact = [&](const std::string& text) { return exactFinds(text); };
  EXPECT_FALSE(exact("cat"));
  const std::string copy = BuildFileName(FileNo::StopWords) + ".vmstop";
  ASSERT_TRUE(std::filesystem::exists(copy));
  // Each case as a process of its own would meet it: no copy in memory.
  auto fresh = [&](const std::string& word) {
    WordFinder::forgetStopList();
    return exact(word);
  };
  EXPECT_FALSE(fresh("cat"));
  EXPECT_TRUE(fresh("sat"));
  {
    std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(-1, std::ios::end);
    f.put('#');  // the last word's last byte
  }
  EXPECT_FALSE(fresh("cat"));
  EXPECT_TRUE(fresh("sat"));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  addStopWord("sat");
  EXPECT_FALSE(fresh("sat"));
  EXPECT_FALSE(fresh("cat"));
  EXPECT_TRUE(fresh("mat"));
  EXPECT_EQ(openCount(FileNo::StopWords), 0);
}

// The found words' records read raw, as the word scan reads the list: those
// the file holds, each with its stored bytes, in reads that take the records
// near each other together, each once, in the order asked for.
TEST_F(Finder, RecordsReadRawAreTheStoredOnes) {
  struct Case {
    int words;
    std::vector<size_t> deleted;
    std::vector<int32_t> numbers;  // the last two past the end
  };
  std::vector<Case> cases = {{1000, {1, 500}, {1, 2, 3, 300, 301, 501, 502, 999, 1000, 1001, 5000}},
                             {3000, {}, {}}};
  for (size_t i = 4; i < 3000; i += 7) cases[1].deleted.push_back(i);
  for (int32_t n = 1; n <= 3000; n += (n % 3) + 1) cases[1].numbers.push_back(n);
  cases[1].numbers.insert(cases[1].numbers.end(), {3000, 3001, 4000});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    std::vector<std::string> words;
    for (int i = 0; i < c.words; ++i) words.push_back("WORD" + std::to_string(i));
    auto img = test::wordListImage(words);
    img.status.assign(words.size(), 0);
    for (const size_t i : c.deleted) img.status[i] = kDatDeleted;
    const std::string path = (dir.path() / "RAW.DAT").string();
    img.write(path);
    std::vector<DatFieldEntry> f;
    DatFileInfo in;
    ASSERT_EQ(ReadDatHeader(path, f, in), 1);
    std::vector<int32_t> seen;
    ASSERT_TRUE(ReadDatRecords(in, c.numbers, [&](int32_t n, const unsigned char* stored) {
      seen.push_back(n);
      const auto& rec = img.records[static_cast<size_t>(n - 1)];
      EXPECT_EQ(stored[0], img.status[static_cast<size_t>(n - 1)]) << n;
      EXPECT_TRUE(std::equal(rec.begin(), rec.end(), stored + kDatRecordPrefix)) << n;
    }));
    EXPECT_EQ(seen, std::vector<int32_t>(c.numbers.begin(), c.numbers.end() - 2));
  }
}

TEST_F(Finder, DeletedRecordNeverMatches) {
  auto img = test::wordListImage({"CATALOG", "CAT", "DOG"});
  img.status = {0, kDatDeleted, 0};
  const std::string path = (dir.path() / "SCAN.DAT").string();
  img.write(path);
  DatFileInfo i;
  std::vector<DatFieldEntry> f;
  ASSERT_EQ(ReadDatHeader(path, f, i), 1);
  MatchedRecordQueue m;
  ASSERT_EQ(SINGLE_ONEFLD(m, i, f, StartsWithMode, "CAT", 0, false, true), 1);
  EXPECT_EQ(m, (MatchedRecordQueue{1}));
  EXPECT_EQ(GlobalResponse, 1);
}

}  // namespace
}  // namespace vm

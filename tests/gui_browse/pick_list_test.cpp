// The person and word look-ups: unique, ambiguous and unmatched texts,
// look-ups by id, and case: a look-up finds a name however it was typed
// although the keys sort with case.
#include "app/browse/pick_list.h"

#include "tests/gui_browse/browse_fixture.h"

namespace vm::test {
namespace {

// Both pickers are replaced by functions that open nothing: they note the name they were called
// with and answer from the fields below. A test can thus see whether a look-up asked for a list,
// how often, and at which entry.
class LookupTest : public OfficeDb {
 public:
  void SetUp() override {
    OfficeDb::SetUp();
    OP_CLOSE(OpenShared, {28});
    // The name is noted before the answer is chosen, so a refused list leaves its trace too.
    // Without a choosePerson the answer is false and c stays as it came.
    setPersonPicker([this](PersonChoice& c) {
      pickerOpenedAt.push_back(c.lastName);
      if (!choosePerson) return false;
      c = *choosePerson;
      return true;
    });
    // c is not changed here, so accepting means taking the very word the list opened at.
    setWordPicker([this](WordChoice& c) {
      pickerOpenedAt.push_back(c.word);
      return acceptWord;
    });
  }
  void TearDown() override {
    // The installed functions hold this fixture's address, so they are taken out before the
    // fixture goes.
    setPersonPicker({});
    setWordPicker({});
    OfficeDb::TearDown();
  }
  void addWord(int32_t id, const std::string& word, int32_t count) {
    WordList().clear();
    WordList().rec().WORDID = id;
    setField(WordList().rec().THEWORD, word);
    WordList().rec().WORDCOUNT = count;
    ASSERT_EQ(WordList().add(), 0) << WordList().lastErrorText();
  }

  std::vector<std::string> pickerOpenedAt;
  std::optional<PersonChoice> choosePerson;
  bool acceptWord = false;
};

TEST_F(LookupTest, PersonByNameIgnoresCaseAndOpensTheListOnlyWhenNotUnique) {
  struct Case {
    std::string typed;
    bool alwaysList;
    bool result;
    uint32_t id;
    std::string pickerAt;  // "" when the list stays closed
  } cases[] = {
      {"and", true, true, 2, ""},     // unique: never the list, even when asked
      {"SMITH", false, true, 6, ""},  // lower-case name typed in capitals
      {"zet", false, true, 5, ""},
      {"rich", false, false, 4, "Richardson-Smith"},  // two: the list at the first
      {"xyz", false, false, 6, "smith"},              // none: the list at the nearest before
  };
  for (const auto& c : cases) {
    pickerOpenedAt.clear();
    // An id of 0 leaves the typed name to decide; the look-ups by id further down start from a set
    // one.
    uint32_t id = 0;
    std::string text = c.typed, first;
    int32_t received = -1, sent = -1;
    EXPECT_EQ(LookupPerson(id, c.alwaysList, text, 25, received, sent, c.alwaysList, first, 25),
              c.result)
        << c.typed;
    // The id is checked for refused look-ups too: "rich" answers false yet leaves 4, the person
    // the list opened at, and "xyz" leaves 6.
    EXPECT_EQ(id, c.id) << c.typed;
    EXPECT_EQ(pickerOpenedAt, c.pickerAt.empty() ? std::vector<std::string>{}
                                                 : std::vector<std::string>{c.pickerAt})
        << c.typed;
  }
}

TEST_F(LookupTest, PersonUniqueMatchFillsNamesAndCounts) {
  uint32_t id = 0;
  std::string text = "andersson", first;
  int32_t received = 0, sent = 0;
  ASSERT_TRUE(LookupPerson(id, 0, text, 25, received, sent, false, first, 25));
  EXPECT_EQ(text, "Andersson");
  EXPECT_EQ(first, "Anna");
  EXPECT_EQ(sent, 2);
  EXPECT_EQ(received, 2);
}

TEST_F(LookupTest, PersonByIdWithMatchingNamesNeedsNoList) {
  uint32_t id = 3;
  // Only the case of the two names differs from the stored ones, and that still counts as a match
  // for id 3.
  std::string text = "richardson-smythe", first = "ROLF";
  int32_t received = 0, sent = 0;
  ASSERT_TRUE(LookupPerson(id, 0, text, 25, received, sent, false, first, 25));
  EXPECT_EQ(text, "Richardson-Smythe");
  EXPECT_TRUE(pickerOpenedAt.empty());
}

TEST_F(LookupTest, PersonByIdWithOtherNamesOpensTheListAtThatPersonAndTakesTheChoice) {
  choosePerson = PersonChoice{5, "Zeta", "Zoe", 0, 0};
  uint32_t id = 3;
  std::string text = "Someone", first;
  // The counts start at 9 so that the 0 checked below must have come from the choice.
  int32_t received = 9, sent = 9;
  ASSERT_TRUE(LookupPerson(id, 0, text, 25, received, sent, false, first, 25));
  EXPECT_EQ(pickerOpenedAt, std::vector<std::string>{"Richardson-Smythe"});
  EXPECT_EQ(id, 5u);
  EXPECT_EQ(text, "Zeta");
  EXPECT_EQ(sent, 0);
}

TEST_F(LookupTest, WordLookupIgnoresCase) {
  // Sorted with case, the key runs Tech, Technik, Telephone, alpha. "Alp" must therefore be found
  // behind the capitals, and for "zz" the nearest word before is Telephone, not alpha.
  addWord(1, "Tech", 3);
  addWord(2, "Technik", 2);
  addWord(3, "Telephone", 5);
  addWord(4, "alpha", 1);
  struct Case {
    std::string typed;
    bool alwaysList, accept, result;
    uint32_t id;
    std::string pickerAt;
  } cases[] = {
      {"tec", false, true, true, 1, "Tech"},  // two words: the list at the first, chosen
      {"tec", false, false, false, 1, "Tech"},
      {"TELE", false, false, true, 3, ""},
      {"Alp", false, false, true, 4, ""},
      {"Alp", true, true, true, 4, "alpha"},
      {"zz", false, false, false, 3, "Telephone"},  // none: the nearest word before
      {"", false, false, true, 0, ""},              // nothing typed: nothing done
  };
  for (const auto& c : cases) {
    pickerOpenedAt.clear();
    acceptWord = c.accept;
    uint32_t id = 0;
    std::string text = c.typed;
    int32_t count = 0;
    EXPECT_EQ(LookupWord(id, text, 40, count, c.alwaysList), c.result) << c.typed;
    EXPECT_EQ(id, c.id) << c.typed;
    EXPECT_EQ(pickerOpenedAt, c.pickerAt.empty() ? std::vector<std::string>{}
                                                 : std::vector<std::string>{c.pickerAt})
        << c.typed;
  }
}

}  // namespace
}  // namespace vm::test

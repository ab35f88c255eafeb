// Persons: finding or adding the person of a name and an address, through
// the aliases of merged persons, and splitting full names.
#include "lib/files/persons.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "platform/core/text.h"
#include "platform/store/transaction.h"
#include "tests/support/program_dir.h"

namespace vm {
namespace {

// Checks how a full name is split and how AddPers resolves a name and address to a person id. The
// splitting runs from a table of cases. The AddPerson tests work on real files in a fresh
// directory: add calls AddPers and reads the id from the Person buffer, while alias plants a PLINK
// record that maps a person string to a surviving id. Failures are provoked by closing a file or
// by taking the next id beforehand. The checks read the buffers as the last call left them, so
// their order matters.
struct NameCase {
  const char* name;
  std::string full;
  std::string last;
  std::string first;
};

class ParseNameTable : public ::testing::TestWithParam<NameCase> {};

TEST_P(ParseNameTable, Splits) {
  // The question marks prove that ParseName writes both outputs: for "Cher" the first name must
  // become empty, not stay "?".
  std::string last = "?", first = "?";
  ParseName(GetParam().full, last, first);
  EXPECT_EQ(last, GetParam().last);
  EXPECT_EQ(first, GetParam().first);
}

// A suffix stays with the word before it, so "John Smith III" gives "Smith III" and "John". Lower
// case "iii" is an ordinary last word, while "lll" counts as a suffix. In the last case the last
// name is cut to 25 characters; the 22 of the first name fit.
const NameCase kNames[] = {
    {"FirstAndLast", "Jane Doe", "Doe", "Jane"},
    {"RomanSuffix", "John Smith III", "Smith III", "John"},
    {"SuffixTypedWithSmallL", "John Smith lll", "Smith lll", "John"},
    {"SuffixAlone", "Smith III", "Smith III", ""},
    {"SingleWord", "Cher", "Cher", ""},
    {"TwoFirstNames", "Mary Ann Jones", "Jones", "Mary Ann"},
    {"SuffixIV", "Louis Bourbon IV", "Bourbon IV", "Louis"},
    {"SuffixV", "Karl Marx V", "Marx V", "Karl"},
    {"SuffixI", "A B I", "B I", "A"},
    {"SuffixCaseSensitive", "John Smith iii", "iii", "John Smith"},
    {"WordStartingLikeASuffix", "Jane Ivy", "Ivy", "Jane"},
    {"VPrefixOfLongerWord", "Jane Vance", "Vance", "Jane"},
    {"TrailingBlanks", "Jane Doe    ", "Doe", "Jane"},
    {"LeadingBlankOnly", " Doe", " Doe", ""},
    {"SuffixAfterLeadingBlank", " Smith III", " Smith III", ""},
    {"Empty", "", "", ""},
    {"LongNamesCut", "Bartholomew-Maximilian Featherstonehaugh-Cholmondeley",
     "Featherstonehaugh-Cholmon", "Bartholomew-Maximilian"},
};

// The generator makes the name field part of the test name, so names must be unique and free of
// blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, ParseNameTable, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PersonString, UpperCaseNameBlankAddressCutTo100) {
  // The trailing blanks of the name go before the single separating blank is put in.
  EXPECT_EQ(PersonString("Jane Doe   ", "jane@example.org"), "JANE DOE JANE@EXAMPLE.ORG");
  // 90 characters, a blank and 20 more make 111, which are cut to 100.
  EXPECT_EQ(PersonString(std::string(90, 'a'), std::string(20, 'b')).size(), 100u);
}

// Person, PLINK and Control of database F1 open, as the import has them.
class AddPerson : public ::testing::Test {
 protected:
  test::ProgramDir dir;
  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "F1");
    Mem.Dirnamn = "F1";
    // 5 is Person, 8 is Control with the id counter and 23 is PLINK. The directory and Mem.Dirnamn
    // must be set first, because the files are opened there.
    OP_CLOSE(OpenShared, {5, 8, 23});
  }
  // Runs before dir is destroyed, so no file is still open when the directory object goes.
  void TearDown() override { closeAllFiles(); }

  // Adds a person and returns its id (0 when refused).
  uint32_t add(const std::string& address, const std::string& name) {
    // AddPers returns 0 both for a found and for an added person, and leaves that record in the
    // Person buffer.
    if (AddPers(address, name) != 0) return 0;
    return Person().rec().PERSONID;
  }
  void alias(const std::string& personString, uint32_t survivor) {
    // Clearing keeps values of an earlier record out of the new one.
    PLINK().clear();
    setField(PLINK().rec().PERSONSTRING, personString);
    PLINK().rec().PERSONID = survivor;
    ASSERT_EQ(PLINK().add(), store::Ok);
  }
  bool aliasExists(const std::string& personString) {
    // Looks up by key and overwrites the PLINK buffer. The string must be upper case, as
    // PersonString builds it.
    setField(PLINK().rec().PERSONSTRING, personString);
    return PLINK().get(PLI::StringKey) == store::Ok;
  }
};

TEST_F(AddPerson, NewPersonIsFilledFromNameAndAddress) {
  uint32_t id = add("jane@example.org", "Jane Doe");
  ASSERT_NE(id, 0u);
  const PersonRecord& p = Person().rec();
  EXPECT_EQ(fieldText(p.PERSONSTRING), "JANE DOE JANE@EXAMPLE.ORG");
  EXPECT_EQ(fieldText(p.ADDRESS), "jane@example.org");
  EXPECT_EQ(fieldText(p.LASTNAME), "Doe");
  EXPECT_EQ(fieldText(p.FIRSTNAME), "Jane");
  EXPECT_EQ(uint32_t(p.FROMCOUNT), 0u);
  EXPECT_EQ(uint32_t(p.TOCOUNT), 0u);
  EXPECT_EQ(p.DUMMY, 0);
  EXPECT_EQ(Person().records(), 1);
}

TEST_F(AddPerson, SamePersonIsFoundAgainWhateverTheCase) {
  uint32_t id = add("jane@example.org", "Jane Doe");
  EXPECT_EQ(add("jane@example.org", "Jane Doe"), id);
  EXPECT_EQ(add("JANE@example.org", "jane doe  "), id);
  EXPECT_EQ(Person().records(), 1);
  // The second call typed "jane", so "Jane" shows that the existing record was read and not
  // rewritten.
  EXPECT_EQ(fieldText(Person().rec().FIRSTNAME), "Jane");  // the stored record
}

TEST_F(AddPerson, SameNameWithTwoAddressesGivesTwoPersons) {
  uint32_t a = add("jane@example.org", "Jane Doe");
  uint32_t b = add("jane@example.net", "Jane Doe");
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(Person().records(), 2);
}

// A person merged away is found as the person that survived.
TEST_F(AddPerson, AliasYieldsTheSurvivingPerson) {
  uint32_t survivor = add("jane@example.org", "Jane Doe");
  // "J Doe" with this address builds exactly this string, and no Person record has it, so the id
  // can come only through the alias.
  alias("J DOE JANE@EXAMPLE.ORG", survivor);
  EXPECT_EQ(add("jane@example.org", "J Doe"), survivor);
  EXPECT_EQ(Person().records(), 1);
  EXPECT_TRUE(aliasExists("J DOE JANE@EXAMPLE.ORG"));
}

TEST_F(AddPerson, StaleAliasIsReplacedByANewPerson) {
  // The Person file is still empty, so the alias points to nobody.
  alias("GONE AWAY GONE@EXAMPLE.ORG", 999999);
  uint32_t id = add("gone@example.org", "Gone Away");
  ASSERT_NE(id, 0u);
  EXPECT_NE(id, 999999u);
  EXPECT_EQ(Person().records(), 1);
  EXPECT_FALSE(aliasExists("GONE AWAY GONE@EXAMPLE.ORG"));
  EXPECT_EQ(add("gone@example.org", "Gone Away"), id);
}

TEST_F(AddPerson, ClosedAliasFileFindsNoAlias) {
  uint32_t survivor = add("jane@example.org", "Jane Doe");
  alias("J DOE JANE@EXAMPLE.ORG", survivor);
  // The alias record stays stored but cannot be consulted. That is no failure: J Doe simply
  // becomes a second person.
  OP_CLOSE(CloseCounted, {23});
  uint32_t id = add("jane@example.org", "J Doe");
  EXPECT_NE(id, survivor);
  EXPECT_EQ(Person().records(), 2);
}

TEST_F(AddPerson, IdsComeFromTheCounter) {
  uint32_t a = add("a@x", "A");
  uint32_t b = add("b@x", "B");
  EXPECT_EQ(b, a + 1);
}

// Without the counter no person is added; the running transaction goes.
TEST_F(AddPerson, NoIdRollsBackAndReports) {
  store::Transaction t;
  ASSERT_EQ(t.begin({&Person(), &PLINK()}), store::Ok);
  OP_CLOSE(CloseCounted, {8});  // the counter cannot be read
  EXPECT_EQ(AddPers("jane@example.org", "Jane Doe"), 1);
  // AddPers itself ended the caller's transaction, so after a result of 1 there is nothing left to
  // commit.
  EXPECT_FALSE(t.active());
  EXPECT_TRUE(dir.boxes().sawText(
      "A new person ID could not be generated \r\nThe last transaction is rolled back."));
  EXPECT_EQ(dir.boxes().shown.back().title, clipped(Person().openName()));
  EXPECT_EQ(Person().records(), 0);
}

TEST_F(AddPerson, NoIdUnattendedShowsNothing) {
  OP_CLOSE(CloseCounted, {8});
  Mem.DoTask = 2;
  EXPECT_EQ(AddPers("jane@example.org", "Jane Doe"), 1);
  EXPECT_TRUE(dir.boxes().shown.empty());
}

// An add that the file refuses (the new id is taken) rolls back and fails.
TEST_F(AddPerson, RefusedAddRollsBack) {
  uint32_t first = add("a@x", "A");
  Person().clear();
  // The counter will hand out first + 1 next, and this record already has that id. Its string
  // differs from that of B, so the lookup finds nobody and the add is tried and refused.
  Person().rec().PERSONID = first + 1;
  setField(Person().rec().PERSONSTRING, "SQUATTER");
  ASSERT_EQ(Person().add(), store::Ok);
  store::Transaction t;
  ASSERT_EQ(t.begin({&Person(), &PLINK()}), store::Ok);
  EXPECT_EQ(AddPers("b@x", "B"), 1);
  EXPECT_FALSE(t.active());
  EXPECT_TRUE(dir.boxes().sawText("Record add error!"));
  EXPECT_TRUE(dir.boxes().sawText("The last transaction is rolled back."));
}

}  // namespace
}  // namespace vm

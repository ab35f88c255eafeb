// Person texts split into name and address, and the newsgroup choice.
#include <gtest/gtest.h>

#include "lib/import/find_cis_address.h"
#include "lib/import/import_run.h"
#include "lib/import/select_recipient.h"

namespace vm {
namespace {

struct SplitCase {
  const char* what;
  // 1 splits a forum text and 2 a mail text. Without an address, "Jane Q. Public" stays whole in
  // mode 1, but mode 2 takes its last word as the address.
  int mode;
  const char* text;
  const char* name;
  const char* address;
};

TEST(FindCISAdress, SplitsPersonTexts) {
  const SplitCase cases[] = {
      {"id in brackets", 1, "John Smith [76543,1234]", "John Smith", "76543,1234"},
      {"id with a dot", 1, "John Smith [76543.1234]", "John Smith", "76543,1234"},
      {"bare id", 2, "76543,1234", "", "76543,1234"},
      {"name and >", 1, "Jane Doe > 70000,123", "Jane Doe", "70000,123"},
      {"one digit after the comma is no id", 1, "Jane Doe 70000,1", "Jane Doe 70000,1", ""},
      {"mail internet address", 2, "John Smith john@example.com", "John Smith", "john@example.com"},
      {"mail network prefix", 2, "Bob INTERNET:bob@host", "Bob", "bob@host"},
      {"mail single word", 2, "bob@host", "", "bob@host"},
      {"forum without id", 1, "Jane Q. Public", "Jane Q. Public", ""},
      {"mail without digits", 2, "Jane Q. Public", "Jane Q.", "Public"},
      {"gateway", 2, "Fred CSINET:fred@site.org", "Fred ", "fred"},
      {"empty", 2, "", "", ""},
  };
  for (const SplitCase& c : cases) {
    // Filled beforehand so that an expected empty result proves the call clears the old value.
    std::string address = "old", name = "old";
    FindCISAdress(c.mode, 60, address, 40, name, c.text);
    EXPECT_EQ(name, c.name) << c.what;
    EXPECT_EQ(address, c.address) << c.what;
  }
}

TEST(FindCISAdress, CutsToTheSizesGiven) {
  std::string address, name;
  // The first size limits the address to five characters, the second the name to three.
  FindCISAdress(2, 5, address, 3, name, "Johnathan averyveryverylongaddress@x");
  EXPECT_EQ(address, "avery");
  EXPECT_EQ(name, "Joh");
}

TEST(SelectRecipient, LearnsFromASingleGroupAndFilesCrossPostsUnderIt) {
  std::string learned;
  // With nothing learned yet, a cross-post goes to its first group and teaches nothing; the single
  // group in the next call is what gets learned.
  EXPECT_EQ(SelectRecipient("A.B,C.D", learned), "A.B");
  EXPECT_EQ(learned, "");
  EXPECT_EQ(SelectRecipient("C.D", learned), "C.D");
  EXPECT_EQ(learned, "C.D");
  // The match ignores case and returns the learned spelling, C.D, not the one in the list.
  EXPECT_EQ(SelectRecipient("a.b,c.d", learned), "C.D");
  EXPECT_EQ(SelectRecipient("A.B, C.D", learned), "A.B");  // the blank belongs to the entry
  EXPECT_EQ(SelectRecipient("", learned), "");
}

TEST(SelectRecipient, APrefixOfTheLearnedNameDoesNotMatch) {
  std::string learned = "C.D.E";
  EXPECT_EQ(SelectRecipient("A.B,C.D", learned), "A.B");
  // A single group is returned as it is, but it does not replace a name already learned.
  EXPECT_EQ(SelectRecipient("X.Y", learned), "X.Y");
  EXPECT_EQ(learned, "C.D.E");
}

TEST(ImportTargetQueue, KeepsNameOrderAndTheFirstOfEqualNames) {
  ImportTargetQueue q;
  q.insert({1, "beta", "BETA"});
  q.insert({2, "Alpha", "ALPHA"});
  // Its key ALPHA is already held by id 2, so this entry is dropped. ALPHA then sits at index 0
  // and BETA at 1, although beta was inserted first.
  q.insert({3, "ALPHA", "ALPHA"});
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q.entries[0].id, 2u);
  EXPECT_EQ(q.find("BETA"), 1);
  EXPECT_EQ(q.find("GAMMA"), -1);
}

}  // namespace
}  // namespace vm

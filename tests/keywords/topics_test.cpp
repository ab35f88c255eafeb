// The topic list's recount and the topic tree's links and marks.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/keywords/code_lists.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/keyword_codes.h"
#include "lib/files/records.h"
#include "platform/core/logical_thread.h"
#include "platform/core/text.h"
#include "platform/store/transaction.h"
#include "tests/support/program_dir.h"

namespace vm::keywords::test {
namespace {

// Runs the topic recount and the topic tree against the Codes and SIndex files of the test's
// program directory. The tests store topics with right or wrong counts, add links from topic to
// message, act, then read both files back through countOf and links, so that a mark in the tree is
// checked against what was written. SetUp has to fill Mem and create F7 before it opens the two
// files, and TearDown closes them. Codes() and SIndex() each have one shared record buffer and
// position, which the helpers move.
class TopicsTest : public ::testing::Test {
 public:
  vm::test::ProgramDir dir;
  void SetUp() override {
    Mem.DoTask = TaskMode::Interactive;
    Mem.ForumNumber = 7;
    Mem.Dirnamn = "F7";
    Mem.ForumType = 1;
    Mem.Description = "Tech Talk  ";
    std::filesystem::create_directories(dir.path() / "F7");
    OP_CLOSE(OpenShared, {FileNo::Codes, FileNo::SIndex});
  }
  void TearDown() override { closeAllFiles(); }

  // Stores the count as given, without looking at the links, so a test can plant a wrong one.
  void addCode(uint8_t type, const std::string& name, uint32_t id, uint32_t count) {
    auto& c = Codes();
    c.clear();
    c.rec().TYPE = type;
    setField(c.rec().INDEX, name);
    c.rec().ID = id;
    c.rec().COUNT = count;
    ASSERT_EQ(c.add(), 0);
  }
  void link(uint32_t id, uint32_t number) {
    auto& s = SIndex();
    s.clear();
    s.rec().ID = id;
    s.rec().MSGNUMBER = number;
    ASSERT_EQ(s.add(), 0);
  }
  // Answers 99999 when no row has the id, so a missing topic can't pass for one with a count of 0.
  uint32_t countOf(uint32_t id) {
    auto& c = Codes();
    c.set();
    while (c.next() == 0)
      if (c.rec().ID == id) return c.rec().COUNT;
    return 99999;
  }
  std::set<std::pair<uint32_t, uint32_t>> links() {
    std::set<std::pair<uint32_t, uint32_t>> out;
    auto& s = SIndex();
    s.set();
    while (s.next() == 0) out.insert({s.rec().ID, s.rec().MSGNUMBER});
    return out;
  }
};

TEST_F(TopicsTest, RecountCorrectsOnlyTheTopicsThatAreWrong) {
  addCode(TopicCode, "Hardware", 1, 2);  // right
  addCode(TopicCode, "Software", 2, 7);  // wrong: 1 link
  addCode(TopicCode, "Unused", 3, 4);    // wrong: none
  addCode(KeyWordCode, "modem", 4, 9);   // a key word: not the topic list's
  link(1, 10);
  link(1, 11);
  link(2, 10);
  // Starts at -1 so that a recount that never sets it can't match the expected 2.
  int corrected = -1;
  ASSERT_TRUE(RecountTopics(&corrected));
  EXPECT_EQ(corrected, 2);
  EXPECT_EQ(countOf(1), 2u);
  EXPECT_EQ(countOf(2), 1u);
  EXPECT_EQ(countOf(3), 0u);
  EXPECT_EQ(countOf(4), 9u);
}

TEST_F(TopicsTest, RecountIsSkippedWhenItsTransactionCannotBegin) {
  addCode(TopicCode, "Software", 2, 7);
  link(2, 10);
  // Another window holds a transaction over the files.
  store::Transaction other;
  {
    // The transaction begins and is rolled back under logical thread 4711, so the recount between
    // the two blocks meets files held by another thread.
    ScopedLogicalThread elsewhere(4711);
    ASSERT_EQ(other.begin({&Codes(), &SIndex()}, 1), 0);
  }
  EXPECT_FALSE(RecountTopics());
  {
    ScopedLogicalThread elsewhere(4711);
    other.rollback();
  }
  EXPECT_EQ(countOf(2), 7u);  // nothing written
  // The same call works once the rollback has let go of the files, and takes the count from 7 to
  // 1.
  EXPECT_TRUE(RecountTopics());
  EXPECT_EQ(countOf(2), 1u);
}

TEST_F(TopicsTest, ADoubleClickAddsOneLinkAndAgainRemovesIt) {
  addCode(TopicCode, "Software", 2, 0);
  // Added second but first by name, so toggle(1) below acts on Software, id 2.
  addCode(TopicCode, "Hardware", 1, 1);
  link(1, 10);
  TopicTree tree;
  tree.load();
  EXPECT_TRUE(tree.follow("view of 10", 10));
  ASSERT_EQ(tree.rows().size(), 2u);
  EXPECT_EQ(tree.rows()[0].name, "Hardware");  // name order
  EXPECT_TRUE(tree.rows()[0].linked);
  EXPECT_FALSE(tree.rows()[1].linked);

  ASSERT_TRUE(tree.toggle(1));
  EXPECT_TRUE(tree.rows()[1].linked);
  EXPECT_EQ(countOf(2), 1u);
  EXPECT_EQ(links(), (std::set<std::pair<uint32_t, uint32_t>>{{1, 10}, {2, 10}}));
  // The second toggle takes away only (2, 10); the link from Hardware to the same message stays.
  ASSERT_TRUE(tree.toggle(1));
  EXPECT_FALSE(tree.rows()[1].linked);
  EXPECT_EQ(countOf(2), 0u);
  EXPECT_EQ(links(), (std::set<std::pair<uint32_t, uint32_t>>{{1, 10}}));
}

TEST_F(TopicsTest, TheMarksFollowTheBrowse) {
  addCode(TopicCode, "Hardware", 1, 1);
  link(1, 11);
  TopicTree tree;
  tree.load();
  tree.follow("view of 10", 10);
  EXPECT_FALSE(tree.rows()[0].linked);
  // Kept to show that the repeated follow does no rebuild, besides returning false.
  const int rebuilds = tree.rebuilds();
  EXPECT_FALSE(tree.follow("view of 10", 10));  // the same view: nothing
  EXPECT_EQ(tree.rebuilds(), rebuilds);
  EXPECT_TRUE(tree.follow("view of 11", 11));
  EXPECT_TRUE(tree.rows()[0].linked);
  // A right click hides a topic until the next load.
  tree.hide(0);
  EXPECT_TRUE(tree.rows().empty());
  tree.load();
  tree.rebuild();
  EXPECT_EQ(tree.rows().size(), 1u);
}

TEST_F(TopicsTest, NoLinkWithoutACurrentMessageOrForADeletedTopic) {
  addCode(TopicCode, "Hardware", 1, 0);
  TopicTree tree;
  tree.load();
  // With message number 0 there is nothing to link to, so the toggle must fail before it writes a
  // row.
  tree.follow("empty browse", 0);
  EXPECT_FALSE(tree.toggle(0));
  EXPECT_FALSE(tree.rows()[0].linked);
  EXPECT_TRUE(links().empty());
  // The topic is deleted by another window: the double click writes nothing
  // and the mark stays as it was.
  tree.follow("view of 10", 10);
  // Hardware is the only row, so the first next() puts it in the buffer for erase(), while the
  // tree still holds the row it loaded earlier.
  Codes().set();
  ASSERT_EQ(Codes().next(), 0);
  ASSERT_EQ(Codes().erase(), 0);
  EXPECT_FALSE(tree.toggle(0));
  EXPECT_FALSE(tree.rows()[0].linked);
  EXPECT_TRUE(links().empty());
}

TEST_F(TopicsTest, ListTitlesAndButtons) {
  // The description in Mem ends in two blanks; the titles must show just one before the list's
  // name.
  EXPECT_EQ(KeyWordListTitle(3), " Tech Talk Key Words [3]");
  EXPECT_EQ(TopicListTitle(0), " Tech Talk Topics [0]");
  EXPECT_FALSE(ListButtonsEnabled(0));
  EXPECT_TRUE(ListButtonsEnabled(1));
}

}  // namespace
}  // namespace vm::keywords::test

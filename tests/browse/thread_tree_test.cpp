// The thread tree: levels and row order of small threads, reply loops,
// purged parents, node texts, the thread read from the record files, and a
// thread of 10,000 messages.
#include "app/browse/thread_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "tests/browse/thread_fixture.h"

namespace vm {
namespace {

// The rows after the empty first one as "treeLevel:number" joined by blanks.
std::string shape(const ThreadTree& tree) {
  std::string s;
  const auto& rows = tree.rows();
  for (size_t r = 1; r < rows.size(); ++r) {
    if (!s.empty()) s += " ";
    s += std::to_string(rows[r].treeLevel) + ":" + std::to_string(rows[r].number);
  }
  return s;
}

std::vector<ThreadMessage> links(std::initializer_list<std::pair<uint32_t, uint32_t>> numbers) {
  std::vector<ThreadMessage> v;
  for (auto [number, replyTo] : numbers) v.push_back({number, replyTo, "S", 0});
  return v;
}

struct ShapeCase {
  const char* name;
  std::vector<ThreadMessage> messages;  // number, reply-to
  const char* rows;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class ThreadShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ThreadShape, RowsInOrder) {
  ThreadTree tree(2, "@D10-");
  tree.build(GetParam().messages);
  EXPECT_EQ(shape(tree), GetParam().rows);
  // The first row is empty; every message has one row, its icon by its level.
  const auto& rows = tree.rows();
  ASSERT_EQ(rows.size(), GetParam().messages.size() + 1);
  EXPECT_EQ(rows[0].text, "");
  EXPECT_EQ(rows[0].icon, 0);
  EXPECT_EQ(rows[0].number, 0u);
  for (size_t r = 1; r < rows.size(); ++r) {
    EXPECT_EQ(rows[r].icon, rows[r].treeLevel == 0 ? 1 : 2) << r;
    EXPECT_EQ(tree.rowOf(rows[r].number), static_cast<int>(r));
    for (int c : rows[r].colours) EXPECT_EQ(c, -1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadShape,
    ::testing::Values(
        ShapeCase{"Empty", {}, ""}, ShapeCase{"Single", links({{7, 0}}), "0:7"},
        ShapeCase{"RepliesInNumberOrder", links({{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 4}, {6, 1}}),
                  "0:1 1:2 2:4 3:5 1:3 1:6"},
        // Input in any order: the table is kept by number.
        ShapeCase{"UnsortedInput", links({{9, 1}, {3, 1}, {1, 0}, {5, 3}}), "0:1 1:3 2:5 1:9"},
        ShapeCase{"SelfReplyStartsBranch", links({{1, 0}, {2, 2}, {3, 2}}), "0:1 0:2 1:3"},
        // A reply numbered below its parent still sits below it.
        ShapeCase{"ReplyNumberedBelowParent", links({{3, 5}, {5, 0}, {7, 3}, {2, 7}}),
                  "0:5 1:3 2:7 3:2"},
        ShapeCase{"DescendingChain", links({{1, 2}, {2, 3}, {3, 4}, {4, 0}}), "0:4 1:3 2:2 3:1"},
        // A parent purged (or in another thread) leaves its reply a branch of
        // its own, in number order among the others.
        ShapeCase{"PurgedParent", links({{10, 4}, {11, 10}, {12, 0}, {13, 12}, {14, 99}}),
                  "0:10 1:11 0:12 1:13 0:14"},
        ShapeCase{"SeveralBranches", links({{2, 0}, {1, 0}, {3, 1}, {4, 2}, {5, 1}}),
                  "0:1 1:3 1:5 0:2 1:4"},
        // Loops: every message in or below one starts a branch.
        ShapeCase{"LoopOfTwo", links({{20, 21}, {21, 20}}), "0:20 0:21"},
        ShapeCase{"LoopBesideATree", links({{1, 0}, {2, 1}, {20, 21}, {21, 20}, {3, 2}}),
                  "0:1 1:2 2:3 0:20 0:21"},
        ShapeCase{"LoopOfThreeWithReplies",
                  links({{30, 32}, {31, 30}, {32, 31}, {33, 30}, {34, 33}}),
                  "0:30 0:31 0:32 0:33 0:34"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ThreadLevels, LevelsAndReplyMarks) {
  std::vector<ThreadEntry> e(6);
  const uint32_t numbers[] = {1, 2, 3, 4, 8, 9}, replies[] = {0, 1, 4, 1, 9, 8};
  for (size_t i = 0; i < e.size(); ++i) {
    e[i].number = numbers[i];
    e[i].replyTo = replies[i];
  }
  ComputeThreadLevels(e);
  const int32_t levels[] = {1, 2, 3, 2, 1, 1};
  const bool hasReplies[] = {true, false, false, true, false, false};
  for (size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(e[i].level, levels[i]) << e[i].number;
    EXPECT_EQ(e[i].hasReplies, hasReplies[i]) << e[i].number;
  }
}

// The level passes and the stack walk written out step by step, placing what
// is left as branch starts once a pass places nothing: the reference the
// single pass is checked against on random threads.
struct Reference {
  std::vector<int32_t> levels;
  std::vector<bool> hasReplies;
  std::string rows;
};

Reference referenceTree(std::vector<ThreadMessage> messages) {
  std::sort(messages.begin(), messages.end(),
            [](const auto& a, const auto& b) { return a.number < b.number; });
  const size_t n = messages.size();
  std::map<uint32_t, std::pair<int32_t, bool>> table;
  for (const auto& m : messages) table[m.number] = {0, false};
  std::vector<int32_t> level(n, 0);
  for (bool placed = true; placed;) {
    placed = false;
    for (size_t i = 0; i < n; ++i) {
      if (level[i] != 0) continue;
      uint32_t to = messages[i].replyTo == messages[i].number ? 0 : messages[i].replyTo;
      auto it = table.find(to);
      if (to == 0 || it == table.end()) {
        level[i] = 1;
      } else if (it->second.first == 0) {
        continue;
      } else {
        level[i] = it->second.first + 1;
        it->second.second = true;
      }
      table[messages[i].number].first = level[i];
      placed = true;
    }
  }
  Reference ref;
  for (size_t i = 0; i < n; ++i) {
    if (level[i] == 0) level[i] = 1;
    ref.levels.push_back(level[i]);
    ref.hasReplies.push_back(table[messages[i].number].second);
  }
  std::vector<bool> shown(n, false);
  std::vector<size_t> stack;
  for (;;) {
    if (stack.empty()) {
      size_t b = 0;
      while (b < n && (level[b] != 1 || shown[b])) ++b;
      if (b == n) break;
      stack.push_back(b);
    }
    size_t top = stack.back();
    if (!shown[top]) {
      if (!ref.rows.empty()) ref.rows += " ";
      ref.rows += std::to_string(level[top] - 1) + ":" + std::to_string(messages[top].number);
      shown[top] = true;
    }
    size_t reply = n;
    if (ref.hasReplies[top])
      for (size_t i = 0; i < n && reply == n; ++i)
        if (!shown[i] && messages[i].replyTo == messages[top].number && i != top) reply = i;
    if (reply != n)
      stack.push_back(reply);
    else
      stack.pop_back();
  }
  return ref;
}

TEST(ThreadLevels, SamePlacesAsThePassesOnRandomThreads) {
  std::mt19937 random(14);
  for (int round = 0; round < 2000; ++round) {
    const int n = 1 + static_cast<int>(random() % 12);
    std::vector<uint32_t> numbers;
    while (numbers.size() < static_cast<size_t>(n)) {
      uint32_t k = 1 + random() % 30;
      if (std::find(numbers.begin(), numbers.end(), k) == numbers.end()) numbers.push_back(k);
    }
    std::vector<ThreadMessage> messages;
    for (uint32_t k : numbers) {
      uint32_t to;
      switch (random() % 4) {
        case 0:
          to = 0;
          break;
        case 1:
          to = 31 + random() % 5;
          break;  // purged or in another thread
        default:
          to = numbers[random() % numbers.size()];
          break;  // itself at times
      }
      messages.push_back({k, to, "S", 0});
    }
    Reference ref = referenceTree(messages);
    ThreadTree tree(1, "@D10-");
    tree.build(messages);
    ASSERT_EQ(shape(tree), ref.rows) << round;
    const auto& e = tree.entries();
    for (size_t i = 0; i < e.size(); ++i) {
      ASSERT_EQ(e[i].level, ref.levels[i]) << round << " " << e[i].number;
      ASSERT_EQ(e[i].hasReplies, ref.hasReplies[i]) << round << " " << e[i].number;
    }
  }
}

TEST(ThreadNodeText, ByFormat) {
  const int32_t day = dayNumber(2026, 12, 17);
  struct Case {
    int32_t format;
    const char* sender;
    int32_t date;
    const char* picture;
    const char* text;
  } cases[] = {
      {1, "Ann Lee  ", day, "@D10-", "Ann Lee"},
      {2, "Ann Lee", day, "@D10-", "Ann Lee 42"},
      {3, "Ann Lee", day, "@D2-", "Ann Lee 12-17-2026"},
      {4, "Ann Lee", day, "@D6-", "Ann Lee 42 17-12-2026"},
      {5, "Ann Lee", day, "@D10-", "Ann Lee 2026-12-17 42"},
      // No date: a field of ten blanks, kept before a number that follows.
      {5, "Ann Lee", 0, "@D10-", "Ann Lee            42"},
      {3, "Ann Lee", 0, "@D10-", "Ann Lee           "},
      // A missing sender: empty alone, a leading blank otherwise.
      {1, "", day, "@D10-", ""},
      {2, "", day, "@D10-", " 42"},
      {0, "Ann Lee", day, "@D10-", "Ann Lee"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ThreadNodeText(c.sender, 42, c.date, c.format, c.picture), c.text)
        << c.format << " " << c.sender;
  std::string longSender(250, 'x');
  EXPECT_EQ(ThreadNodeText(longSender, 42, day, 4, "@D10-"), std::string(200, 'x'));
  EXPECT_EQ(ThreadNodeText(std::string(195, 'x'), 42, day, 4, "@D10-"),
            std::string(195, 'x') + " 42 2");
}

TEST(ThreadSenderText, FirstAndLastName) {
  PersonRecord p{};
  setField(p.FIRSTNAME, "Ann");
  setField(p.LASTNAME, "Lee");
  EXPECT_EQ(ThreadSenderText(p), "Ann Lee");
  setField(p.FIRSTNAME, "");
  EXPECT_EQ(ThreadSenderText(p), " Lee");
  setField(p.LASTNAME, "");
  EXPECT_EQ(ThreadSenderText(p), "");
  setField(p.FIRSTNAME, "Bartholomew-Maximilian");
  setField(p.LASTNAME, "Featherstonehaugh");
  EXPECT_EQ(ThreadSenderText(p), "Bartholomew-Maximilian Featherstone");
}

// 10,000 messages, each numbered below its parent: one chain 10,000 deep.
TEST(ThreadTreeLarge, DescendingChain) {
  std::vector<ThreadMessage> messages;
  for (uint32_t k = 1; k <= 10000; ++k) messages.push_back({k, k == 10000 ? 0 : k + 1, "S", 0});
  ThreadTree tree(2, "@D10-");
  tree.build(messages);
  const auto& rows = tree.rows();
  ASSERT_EQ(rows.size(), 10001u);
  for (uint32_t r = 1; r <= 10000; ++r) {
    ASSERT_EQ(rows[r].number, 10001 - r);
    ASSERT_EQ(rows[r].treeLevel, static_cast<int32_t>(r - 1));
  }
  EXPECT_EQ(rows[10000].text, "S 1");
}

// 10,000 messages in a wide tree (k answers k / 2), handed over newest first:
// every row sits right below its parent's subtree line, siblings in number
// order, and the depth is the bit length of the number.
TEST(ThreadTreeLarge, WideTree) {
  std::vector<ThreadMessage> messages;
  for (uint32_t k = 10000; k >= 1; --k) messages.push_back({k, k / 2, "S", 0});
  ThreadTree tree(1, "@D10-");
  tree.build(messages);
  const auto& rows = tree.rows();
  ASSERT_EQ(rows.size(), 10001u);
  std::vector<uint32_t> pathAt;  // the number shown last at each tree level
  std::vector<bool> seen(10001, false);
  for (size_t r = 1; r < rows.size(); ++r) {
    uint32_t k = rows[r].number;
    int32_t depth = 0;
    for (uint32_t v = k; v > 1; v /= 2) ++depth;
    ASSERT_EQ(rows[r].treeLevel, depth) << k;
    ASSERT_FALSE(seen[k]);
    seen[k] = true;
    pathAt.resize(depth);
    if (depth > 0) {
      ASSERT_EQ(pathAt[depth - 1], k / 2) << k;
    }
    // A later sibling comes after the earlier one's whole subtree.
    if (k > 1 && k % 2 == 1) {
      ASSERT_TRUE(seen[k - 1]) << k;
    }
    pathAt.push_back(k);
  }
}

// 10,000 messages answering one another in pairs (2j answers 2j + 1 and
// back): all shown, each a branch of its own.
TEST(ThreadTreeLarge, ManyLoops) {
  std::vector<ThreadMessage> messages;
  for (uint32_t k = 0; k < 10000; ++k) messages.push_back({k + 1, (k ^ 1u) + 1, "S", 0});
  ThreadTree tree(1, "@D10-");
  tree.build(messages);
  const auto& rows = tree.rows();
  ASSERT_EQ(rows.size(), 10001u);
  for (uint32_t r = 1; r <= 10000; ++r) {
    ASSERT_EQ(rows[r].number, r);
    ASSERT_EQ(rows[r].treeLevel, 0);
  }
}

// The thread read through the record layer.
using ThreadTreeFiles = test::ThreadFixture;

TEST_F(ThreadTreeFiles, ReadsTheThreadOfTheMessage) {
  const int32_t day = dayNumber(2026, 12, 17);
  addPerson(1, "Lee", "Ann", "ann@example.org");
  addPerson(2, "Okafor", "", "okafor@example.org");
  // Two threads sharing their first ten heading characters.
  addThread(5, 1, "Propellers and pitch");
  addThread(6, 1, "Propellers of gliders");
  addThreadMessage(40, 5, "Propellers", 0, day, 1);
  addThreadMessage(41, 6, "Propellers", 0, day, 2);
  addThreadMessage(42, 5, "Propellers", 40, day + 1, 2);
  addThreadMessage(43, 5, "Propellers", 43, 0, 1);    // answers itself
  addThreadMessage(44, 5, "Propellers", 39, day, 9);  // parent purged, sender missing
  addThreadMessage(45, 6, "Propellers", 41, day, 1);
  addThreadMessage(38, 5, "Propellers", 42, day, 1);  // numbered below its parent

  ThreadTree tree(4, "@D10-");
  EXPECT_TRUE(tree.showThreadOf(42));
  EXPECT_EQ(tree.threadNumber(), 5u);
  EXPECT_EQ(shape(tree), "0:40 1:42 2:38 0:43 0:44");
  const auto& rows = tree.rows();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[1].text, "Ann Lee 40 2026-12-17");
  EXPECT_EQ(rows[2].text, " Okafor 42 2026-12-18");
  EXPECT_EQ(rows[3].text, "Ann Lee 38 2026-12-17");
  EXPECT_EQ(rows[4].text, "Ann Lee 43           ");
  EXPECT_EQ(rows[5].text, " 44 2026-12-17");
  EXPECT_EQ(tree.rowOf(42), 2);
  EXPECT_EQ(tree.rowOf(41), -1);

  // Within the thread: nothing rebuilt. Another thread: rebuilt.
  EXPECT_FALSE(tree.showThreadOf(38));
  EXPECT_TRUE(tree.showThreadOf(45));
  EXPECT_EQ(shape(tree), "0:41 1:45");
  // A missing message: thread 0, only the empty first row.
  EXPECT_TRUE(tree.showThreadOf(999));
  EXPECT_EQ(tree.threadNumber(), 0u);
  ASSERT_EQ(tree.rows().size(), 1u);
  EXPECT_EQ(tree.rows()[0].text, "");
}

// Senders near one another in the person file, far apart, missing between
// and after the others, and repeated: each message gets its own.
TEST_F(ThreadTreeFiles, EverySenderFoundOrBlank) {
  const uint32_t present[] = {1, 2, 3, 5, 100, 1000};
  for (uint32_t id : present) addPerson(id, "L" + std::to_string(id), "F", "");
  addThread(8, 1, "Senders");
  const uint32_t from[] = {5, 1, 7, 100, 3, 2000, 0, 1000, 5, 99};
  std::string expected;
  for (uint32_t i = 0; i < std::size(from); ++i) {
    addThreadMessage(60 + i, 8, "Senders", 0, 0, from[i]);
    bool found = std::find(std::begin(present), std::end(present), from[i]) != std::end(present);
    expected += (found ? "F L" + std::to_string(from[i]) : std::string()) + "|";
  }
  ThreadTree tree(1, "@D10-");
  EXPECT_TRUE(tree.showThreadOf(60));
  std::string texts;
  for (size_t r = 1; r < tree.rows().size(); ++r) texts += tree.rows()[r].text + "|";
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(texts, "F L5|F L1||F L100|F L3|||F L1000|F L5||");
}

TEST_F(ThreadTreeFiles, FreshTreeForAMissingMessageStaysEmpty) {
  ThreadTree tree(1, "@D10-");
  EXPECT_FALSE(tree.showThreadOf(12));
  EXPECT_TRUE(tree.rows().empty());
}

TEST_F(ThreadTreeFiles, LoopFromTheFiles) {
  addPerson(1, "Lee", "Ann", "ann@example.org");
  addThread(7, 1, "Round and round");
  addThreadMessage(50, 7, "Round and ", 51, 0, 1);
  addThreadMessage(51, 7, "Round and ", 50, 0, 1);
  addThreadMessage(52, 7, "Round and ", 51, 0, 1);
  ThreadTree tree(2, "@D10-");
  EXPECT_TRUE(tree.showThreadOf(50));
  EXPECT_EQ(shape(tree), "0:50 0:51 0:52");
  EXPECT_EQ(tree.rows()[2].text, "Ann Lee 51");
}

// The tree following the browse's view block: a block equal in every field
// to the last one costs nothing, any other change of the block looks at the
// message again, and only another thread builds the rows again.
TEST_F(ThreadTreeFiles, FollowsTheViewBlock) {
  addPerson(1, "Lee", "Ann", "ann@example.org");
  addThread(5, 1, "Propellers and pitch");
  addThread(6, 1, "Propellers of gliders");
  addThreadMessage(40, 5, "Propellers", 0, 0, 1);
  addThreadMessage(41, 6, "Propellers", 0, 0, 1);
  addThreadMessage(42, 5, "Propellers", 40, 0, 1);
  using Step = ThreadTreeFollower::Step;
  ThreadTreeFollower follower(1, "@D10-");
  MsgViewRequest block;
  block.view = 2;
  block.msgNumber = 40;
  EXPECT_EQ(follower.follow(block), Step::Rebuilt);
  EXPECT_EQ(follower.currentRow(), 1);
  EXPECT_EQ(follower.follow(block), Step::Same);
  block.count = 3;  // another field: looked at again, the same thread
  EXPECT_EQ(follower.follow(block), Step::Select);
  block.msgNumber = 42;
  EXPECT_EQ(follower.follow(block), Step::Select);
  EXPECT_EQ(follower.currentRow(), 2);
  block.msgNumber = 41;
  EXPECT_EQ(follower.follow(block), Step::Rebuilt);
  EXPECT_EQ(follower.tree().threadNumber(), 6u);
  EXPECT_EQ(follower.currentRow(), 1);
  // After clearing, the same block is new again.
  follower.clear();
  EXPECT_TRUE(follower.tree().rows().empty());
  EXPECT_EQ(follower.follow(block), Step::Rebuilt);
}

}  // namespace
}  // namespace vm

// The word list's deletion marks and the stop list: marks kept between
// openings in a file that a killed rewrite never leaves half written, taken
// in by the next partial index run, and never confused with the leftovers
// of a killed clean-up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "lib/wordindex/word_marks.h"
#include "tests/wordindex/index_fixture.h"

namespace vm::test {
namespace {

// The tests judge a result by opening the file or the index anew, so a mark held only in memory
// cannot pass for a saved one.
class WordListTest : public IndexDb {
 public:
  // Answers 0 when the word is not in the list, so callers treat 0 as "no such word". The file is
  // opened and closed around each lookup and is not left open over an index run.
  int32_t wordId(const std::string& word) {
    OP_CLOSE(OpenShared, {FileNo::WordList});
    WordList().clear();
    setField(WordList().rec().THEWORD, word);
    const int32_t id = WordList().get(WOR::by_theWord) == 0 ? WordList().rec().WORDID : 0;
    OP_CLOSE(CloseCounted, {FileNo::WordList});
    return id;
  }
  // KERNEL and PATCH occur in messages 1 and 2, MEMORY in message 3 alone, so moving the first two
  // to the stop list must leave the entry for message 3 standing.
  void addSample() {
    addForumMessage(1, "Kernel build", "The kernel build fails on MIPS.\nPatch attached.");
    addForumMessage(2, "Re: Kernel build", "Try the patch again; the build works here.");
    addForumMessage(3, "Memory map", "The memory map of the board.\n\nThanks,\nJoe");
  }
  std::string marksPath() { return BuildFileName(FileNo::WordPurge); }
};

TEST_F(WordListTest, MarksSurviveReopeningAndAPartialRunMovesThemToTheStopList) {
  addSample();
  ASSERT_EQ(run(IndexRun::Full), 1);
  const int32_t kernel = wordId("KERNEL"), patch = wordId("PATCH"), map = wordId("MEMORY");
  ASSERT_TRUE(kernel && patch && map);
  {
    // The block ends this object before the next one loads, so what the second object finds can
    // only come from the file.
    DeletionMarks marks;
    marks.load();
    EXPECT_EQ(marks.size(), 0u);
    marks.toggle(kernel);
    marks.toggle(patch);
    marks.toggle(map);
    marks.toggle(map);  // unmarked again
    std::string error;
    ASSERT_TRUE(marks.save(error)) << error;
  }
  DeletionMarks again;
  again.load();
  EXPECT_TRUE(again.marked(kernel));
  EXPECT_TRUE(again.marked(patch));
  EXPECT_FALSE(again.marked(map));
  // Loading does not count as a change; only a toggle after it does.
  EXPECT_FALSE(again.changed());

  // The partial run takes the two marked words out of the index and the word list and adds them to
  // the stop list.
  ASSERT_EQ(run(IndexRun::Partial), 1);
  const auto index = storedIndex();
  EXPECT_EQ(index.count("KERNEL"), 0u);
  EXPECT_EQ(index.count("PATCH"), 0u);
  EXPECT_EQ(index.count("MEMORY"), 1u);
  EXPECT_EQ(wordId("KERNEL"), 0);
  EXPECT_TRUE(stopWords().count("KERNEL"));
  EXPECT_TRUE(stopWords().count("PATCH"));
  EXPECT_FALSE(stopWords().count("MEMORY"));
  EXPECT_EQ(index, expectedIndex());  // every entry and count by brute force
  // The run must also use the marks up, or the next one would take in the same ids again.
  DeletionMarks after;
  after.load();
  EXPECT_EQ(after.size(), 0u);
}

TEST_F(WordListTest, AnUnchangedListLeavesTheFileAloneAndNoMarksRemoveIt) {
  std::string error;
  ASSERT_TRUE(WriteWordMarks({5, 9}, error));
  // A rewrite renames a new file over the old: another inode.
  auto inode = [&] {
    // A missing file answers 0, which differs from the number of the file just written.
    struct stat st {};
    return ::stat(marksPath().c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const auto before = inode();
  DeletionMarks marks;
  marks.load();
  EXPECT_EQ(marks.size(), 2u);
  ASSERT_TRUE(marks.save(error));
  EXPECT_EQ(inode(), before);
  // Unmarking both loaded ids leaves an empty but changed set; saving it removes the file instead
  // of writing one without entries.
  marks.toggle(5);
  marks.toggle(9);
  ASSERT_TRUE(marks.save(error));
  EXPECT_FALSE(std::filesystem::exists(marksPath()));
}

TEST_F(WordListTest, AKilledCleanUpsLeftoversAreNeverTakenForMarks) {
  addSample();
  ASSERT_EQ(run(IndexRun::Full), 1);
  // Scratch entries as the rebuild copies them: message number and word.
  OP_CLOSE(OpenShared, {FileNo::MasIdx, FileNo::WordPurge});
  // Marks and scratch entries share the WordPurge file. The ids copied here belong to words in
  // use, so if they were read as marks the partial run would move those words to the stop list.
  MasIdx().set();
  while (MasIdx().next() == 0) {
    WordPurge().clear();
    WordPurge().rec().SYSID = static_cast<int32_t>(MasIdx().rec().SYSID);
    WordPurge().rec().WORDID = static_cast<int32_t>(MasIdx().rec().WORDID);
    ASSERT_EQ(WordPurge().append(), 0);
  }
  ASSERT_EQ(WordPurge().flush(), 0);
  OP_CLOSE(CloseCounted, {FileNo::MasIdx, FileNo::WordPurge});
  EXPECT_TRUE(ReadWordMarks().empty());
  const auto stopBefore = stopWords();
  const auto indexBefore = storedIndex();
  ASSERT_EQ(run(IndexRun::Partial), 1);
  EXPECT_EQ(stopWords(), stopBefore);
  EXPECT_EQ(storedIndex(), indexBefore);
}

TEST_F(WordListTest, AFailedRewriteKeepsTheOldMarksAndSaysSo) {
  std::string error;
  ASSERT_TRUE(WriteWordMarks({1, 2, 3}, error));
  // Something that cannot be removed stands where the new file goes.
  std::filesystem::create_directories(marksPath() + ".new/x");
  // The directory in the way has a child, so a plain remove refuses it and the write fails before
  // the old file is replaced.
  EXPECT_FALSE(WriteWordMarks({7}, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadWordMarks(), (std::vector<int32_t>{1, 2, 3}));
  DeletionMarks marks;
  marks.load();
  marks.toggle(7);
  EXPECT_FALSE(marks.save(error));
  EXPECT_TRUE(marks.changed());  // still to be saved
}

TEST_F(WordListTest, KilledWhileTheMarksAreRewrittenLeavesTheOldOrTheNew) {
  std::vector<int32_t> a, b;
  for (int32_t i = 1; i <= 3000; ++i) a.push_back(i);
  // The sets share no id and differ in length, 3000 against 2000 (5001, 5003, up to 8999), so a
  // cut or mixed file equals neither.
  for (int32_t i = 5001; i <= 9000; i += 2) b.push_back(i);
  std::string error;
  ASSERT_TRUE(WriteWordMarks(a, error));
  std::mt19937 rng(8);
  int sawA = 0, sawB = 0;
  for (int round = 0; round < 12; ++round) {
    // Closed before the fork so that parent and child do not share open files.
    closeAllFiles();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must not return into the test run. It rewrites until it is killed, or leaves
    // through _exit, which skips the exit handlers inherited from the parent.
    if (child == 0) {
      std::string e;
      for (int i = 0;; ++i)
        if (!WriteWordMarks(i % 2 ? a : b, e)) _exit(3);
    }
    // Waits 2000 to 31999 microseconds, so the kill falls at different points of the rewriting.
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 30000));
    kill(child, SIGKILL);
    int status = 0;
    // The child is waited for first, so no writer is at work when the marks are read.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed";
    const auto got = ReadWordMarks();
    if (got == a)
      ++sawA;
    else if (got == b)
      ++sawB;
    else
      ADD_FAILURE() << "round " << round << ": " << got.size() << " marks";
  }
  EXPECT_GT(sawA + sawB, 0);
}

// ---- stop list ----

TEST_F(WordListTest, StopListRefusesAWordListedInAnyCaseAndBlankWords) {
  Mem.Description = "Tech Talk  ";
  OP_CLOSE(OpenShared, {FileNo::StopWords});
  EXPECT_EQ(AddStopWord("the"), StopWordAdd::Added);
  // The rows run in order and build on each other: each accented duplicate needs the row before
  // it. The literals with \xfc and \xdc are split because a hex escape would also take the
  // following b and e as digits.
  struct Case {
    std::string word;
    StopWordAdd result;
  } cases[] = {
      {"THE", StopWordAdd::Duplicate},
      {"The", StopWordAdd::Duplicate},
      {"   ", StopWordAdd::Blank},
      {"", StopWordAdd::Blank},
      {"caf\xe9", StopWordAdd::Added},      // stored as typed
      {"CAF\xc9", StopWordAdd::Duplicate},  // accented letters ignore case too
      {"\xfc"
       "ber",
       StopWordAdd::Added},
      {"\xdc"
       "BER",
       StopWordAdd::Duplicate},
      {"then", StopWordAdd::Added},
  };
  for (const auto& c : cases) EXPECT_EQ(AddStopWord(c.word), c.result) << c.word;
  std::set<std::string> stored;
  StopWords().set(STO::BY_THEWORD);
  while (StopWords().next() == 0) stored.insert(fieldText(StopWords().rec().THEWORD));
  // "then" is a word of its own although it begins with the listed "the", and the refused
  // spellings have left nothing behind.
  EXPECT_EQ(stored, (std::set<std::string>{"the", "caf\xe9",
                                           "\xfc"
                                           "ber",
                                           "then"}));
  OP_CLOSE(CloseCounted, {FileNo::StopWords});
  EXPECT_EQ(StopListTitle(4), " Tech Talk Ignore List [4]");
  EXPECT_EQ(WordListTitle(1234), " Tech Talk Word List [1234]");
}

}  // namespace
}  // namespace vm::test

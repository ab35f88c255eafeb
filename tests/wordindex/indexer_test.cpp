// The word indexer: full and partial runs, the stop list, the clean-up of
// removed words, and runs that were killed halfway.
#include <sqlcipher/sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lib/wordindex/index_database.h"
#include "lib/wordindex/index_journal.h"
#include "lib/wordindex/index_message.h"
#include "lib/wordindex/word_marks.h"
#include "platform/core/logical_thread.h"
#include "platform/store/fault_vfs.h"
#include "tests/wordindex/index_fixture.h"

namespace vm {
namespace {

using test::IndexDb;

class Indexer : public IndexDb {
 public:
  void addSample() {
    addForumMessage(1, "Kernel build", "The kernel build fails on MIPS.\nPatch attached.");
    addForumMessage(2, "Re: Kernel build", "Try the patch again; the build works here.");
    addForumMessage(3, "Memory map", "The memory map of the board.\n\nThanks,\nJoe");
  }

  // An index of one message (COMMON and RARE) that pretends many messages
  // were indexed: COMMON stands in `count` of 10001.
  void commonIn(int32_t count) {
    addForumMessage(1, "", "common rare");
    ASSERT_EQ(run(IndexRun::Partial), 1);
    OP_CLOSE(OpenShared, {28});
    WordList().clear();
    setField(WordList().rec().THEWORD, "COMMON");
    ASSERT_EQ(WordList().get(WOR::by_theWord), 0);
    WordList().rec().WORDCOUNT = count;
    ASSERT_EQ(WordList().put(), 0);
    OP_CLOSE(CloseCounted, {28});
    state.indexedCount = 10001;
  }

  // COMMON moved to the stop list by the run after commonIn, with its
  // entries; message 2 held the words WORDS and AGAIN beside it.
  void expectCommonMoved() {
    EXPECT_TRUE(stopWords().count("COMMON"));
    OP_CLOSE(OpenShared, {28, 29});
    WordList().clear();
    setField(WordList().rec().THEWORD, "COMMON");
    EXPECT_NE(WordList().get(WOR::by_theWord), 0);
    MasIdx().set(MAS::by_SysID);
    int entries = 0;
    while (MasIdx().next() == 0) ++entries;
    EXPECT_EQ(entries, 3);  // RARE, WORDS, AGAIN; nothing of COMMON
    OP_CLOSE(CloseCounted, {28, 29});
  }
};

TEST_F(Indexer, EmptyDatabaseEndsAtOnce) {
  EXPECT_EQ(run(IndexRun::Partial), 1);
  EXPECT_EQ(state.needsUpdate, 0);
  EXPECT_TRUE(storedIndex().empty());
  EXPECT_FALSE(std::filesystem::exists(RunMarkerPath()));
}

TEST_F(Indexer, FullRunIndexesTitlesAndTrimmedTexts) {
  addSample();
  EXPECT_EQ(run(IndexRun::Full), 1);
  const auto index = storedIndex();
  EXPECT_EQ(index, expectedIndex());
  EXPECT_EQ(index.at("KERNEL"), (std::set<uint32_t>{1, 2}));
  EXPECT_EQ(index.count("JOE"), 0u);  // the signature block is not indexed
  EXPECT_EQ(state.indexedCount, 3u);
  EXPECT_FALSE(positionBlank(state.position));
  EXPECT_EQ(state.needsUpdate, 0);
}

TEST_F(Indexer, RepeatedWordCountsOnce) {
  addForumMessage(1, "", "echo echo echo echo echo");
  EXPECT_EQ(run(IndexRun::Full), 1);
  EXPECT_EQ(storedIndex().at("ECHO"), (std::set<uint32_t>{1}));
}

TEST_F(Indexer, PartialRunAddsOnlyNewMessages) {
  addSample();
  ASSERT_EQ(run(IndexRun::Partial), 1);
  addForumMessage(4, "Kernel oops", "An oops in the kernel scheduler.");
  ASSERT_EQ(run(IndexRun::Partial), 1);
  EXPECT_EQ(state.indexedCount, 4u);
  const auto index = storedIndex();
  EXPECT_EQ(index, expectedIndex());
  EXPECT_EQ(index.at("KERNEL"), (std::set<uint32_t>{1, 2, 4}));
}

TEST_F(Indexer, PartialRunWithBlankPositionSkipsIndexedMessages) {
  addSample();
  ASSERT_EQ(run(IndexRun::Partial), 1);
  state.position = 0;
  ASSERT_EQ(run(IndexRun::Partial), 1);
  EXPECT_EQ(storedIndex(), expectedIndex());
}

TEST_F(Indexer, StopWordsInAnyCaseAreNotIndexed) {
  addStopWord("the");
  addStopWord("Build");
  addSample();
  ASSERT_EQ(run(IndexRun::Full), 1);
  const auto index = storedIndex();
  EXPECT_EQ(index.count("THE"), 0u);
  EXPECT_EQ(index.count("BUILD"), 0u);
  EXPECT_EQ(index, expectedIndex());
}

TEST_F(Indexer, DecliningFullIndexingChangesNothing) {
  addSample();
  ASSERT_EQ(run(IndexRun::Partial), 1);
  const auto before = storedIndex();
  dir.boxes().answers = {BtnNo};
  const IndexState kept = state;
  EXPECT_EQ(run(IndexRun::Full), 2);
  EXPECT_TRUE(dir.boxes().sawText("Are you SURE you want to continue?"));
  EXPECT_EQ(storedIndex(), before);
  EXPECT_EQ(state.position, kept.position);
}

TEST_F(Indexer, MailSkipsHeaderAndHtml) {
  useDatabase(2, "F2", 2);
  addMail(7, "Lunch plans",
          "Message-ID: <x@y>\r\nX-Secret: headerword\r\n\r\nMeet at noon tomorrow.");
  ASSERT_EQ(run(IndexRun::Full), 1);
  const auto index = storedIndex();
  EXPECT_EQ(index, expectedIndex());
  EXPECT_EQ(index.count("HEADERWORD"), 0u);
  EXPECT_EQ(index.at("NOON"), (std::set<uint32_t>{7}));
  EXPECT_EQ(index.at("LUNCH"), (std::set<uint32_t>{7}));
}

// Mail texts stored out of the order of their numbers (a few, then a long
// falling run), a text without its mail record and a mail without its
// text, then a partial run over more of them: each subject is indexed
// with its own message, and only with it.
TEST_F(Indexer, MailSubjectsGoWithTheirMessagesInAnyOrder) {
  useDatabase(2, "F2", 2);
  // A subject word of its own for each number: three letters.
  auto word = [](uint32_t n) {
    return std::string{'Q', static_cast<char>('A' + n % 26), static_cast<char>('A' + n / 26 % 26)};
  };
  auto mail = [&](uint32_t n) { addMail(n, "Topic " + word(n), "Body of mail " + word(n + 1000)); };
  for (uint32_t n : {5u, 6u, 2u, 7u, 9u, 3u, 30u, 31u, 1u, 32u}) mail(n);
  addText(8, "orphan words");  // no mail record: the message does not count
  keepOpen({4, 13});
  Mail().clear();
  Mail().rec().MAILID = 20;  // no text
  setField(Mail().rec().SUBJECT, "Lonely subject");
  ASSERT_EQ(Mail().add(), 0);
  mail(33);
  for (uint32_t n = 60; n >= 40; --n) mail(n);
  ASSERT_EQ(run(IndexRun::Full), 1);
  auto index = storedIndex();
  EXPECT_EQ(index, expectedIndex());
  for (uint32_t n : {1u, 2u, 5u, 9u, 30u, 33u, 40u, 51u, 60u})
    EXPECT_EQ(index[word(n)], (std::set<uint32_t>{n})) << n;
  EXPECT_EQ(index.count("ORPHAN"), 0u);
  EXPECT_EQ(index.count("LONELY"), 0u);
  EXPECT_EQ(state.indexedCount, 32u);
  for (uint32_t n : {70u, 65u, 66u, 80u}) mail(n);
  ASSERT_EQ(run(IndexRun::Partial), 1);
  index = storedIndex();
  EXPECT_EQ(index, expectedIndex());
  EXPECT_EQ(index[word(65)], (std::set<uint32_t>{65}));
  EXPECT_EQ(state.indexedCount, 36u);
}

// The subjects asked for from two logical threads in turn (each keeps its
// own read positions), then again from the first: each is its mail's.
TEST_F(Indexer, MailSubjectsAskedForFromAnotherThreadAreTheirMails) {
  useDatabase(2, "F2", 2);
  for (uint32_t n = 1; n <= 6; ++n) addMail(n, "Subject " + std::string(n, 'x'), "text");
  commitAdds();
  closeAllFiles();
  OP_CLOSE(OpenShared, {13});
  TitleWalk walk(2);
  for (uint32_t n = 1; n <= 6; ++n) {
    ScopedLogicalThread thread(n <= 2 || n == 6 ? 5 : 6);
    const MessageStretches s = walk.title(n);
    EXPECT_TRUE(s.counts) << n;
    EXPECT_EQ(s.title, "Subject " + std::string(n, 'x'));
  }
  OP_CLOSE(CloseCounted, {13});
}

TEST_F(Indexer, MarkedWordsAreRemovedInPlace) {
  addSample();
  ASSERT_EQ(run(IndexRun::Partial), 1);
  markForRemoval("KERNEL");
  ASSERT_EQ(run(IndexRun::CleanUpOnly), 1);
  const auto index = storedIndex();
  EXPECT_EQ(index.count("KERNEL"), 0u);
  EXPECT_TRUE(stopWords().count("KERNEL"));
  EXPECT_EQ(index, expectedIndex());
}

// Runs SQL on a closed index file, as another program might (a trigger
// that refuses a delete stands for a failing disk).
void onIndexFile(int number, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(BuildFileName(number).c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

TEST_F(Indexer, WordWithEntriesLeftAfterAFailedDeleteIsKept) {
  addSample();  // KERNEL in messages 1 and 2
  ASSERT_EQ(run(IndexRun::Partial), 1);
  markForRemoval("KERNEL");
  onIndexFile(29,
              "CREATE TRIGGER refuse BEFORE DELETE ON post "
              "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  dir.boxes().clear();
  EXPECT_EQ(run(IndexRun::CleanUpOnly), 2);  // an error was reported
  EXPECT_FALSE(dir.boxes().shown.empty());
  // The word stays, counting the entry that is left (storedIndex checks
  // every entry's word and every word's count).
  auto index = storedIndex();
  ASSERT_EQ(index.count("KERNEL"), 1u);
  EXPECT_TRUE(index.at("KERNEL").count(2));
  EXPECT_TRUE(stopWords().count("KERNEL"));
  OP_CLOSE(OpenShared, {33});
  EXPECT_EQ(WordPurge().records(), 1);  // marked again for the next clean-up
  OP_CLOSE(CloseCounted, {33});

  // Once the deletes succeed, the next clean-up takes the rest.
  onIndexFile(29, "DROP TRIGGER refuse");
  dir.boxes().clear();
  EXPECT_EQ(run(IndexRun::CleanUpOnly), 1);
  EXPECT_TRUE(dir.boxes().shown.empty());
  index = storedIndex();
  EXPECT_EQ(index.count("KERNEL"), 0u);
  EXPECT_EQ(index, expectedIndex());
}

TEST_F(Indexer, RemovingMostEntriesRebuildsTheMasterIndex) {
  addForumMessage(1, "", "alpha beta gamma delta epsilon");
  addForumMessage(2, "", "alpha beta gamma delta zeta");
  ASSERT_EQ(run(IndexRun::Partial), 1);
  for (const char* w : {"ALPHA", "BETA", "GAMMA", "DELTA"}) markForRemoval(w);
  ASSERT_EQ(run(IndexRun::CleanUpOnly), 1);
  const auto index = storedIndex();
  EXPECT_EQ(index, (test::WordIndexMap{{"EPSILON", {1}}, {"ZETA", {2}}}));
  EXPECT_EQ(index, expectedIndex());
  EXPECT_FALSE(std::filesystem::exists(BuildFileName(33)));
}

TEST_F(Indexer, MarkForMissingWordIsDroppedAndStopWordNotDoubled) {
  addSample();
  ASSERT_EQ(run(IndexRun::Partial), 1);
  OP_CLOSE(OpenShared, {33});
  WordPurge().clear();
  WordPurge().rec().SYSID = WordMarkSysId;
  WordPurge().rec().WORDID = 99999;
  WordPurge().append();
  OP_CLOSE(CloseCounted, {33});
  addStopWord("patch");
  markForRemoval("PATCH");
  ASSERT_EQ(run(IndexRun::CleanUpOnly), 1);
  EXPECT_EQ(storedIndex(), expectedIndex());
  EXPECT_EQ(stopWords().count("PATCH"), 1u);
}

TEST_F(Indexer, FrequentWordMovesToStopListPastAQuarter) {
  ASSERT_NO_FATAL_FAILURE(commonIn(2501));
  addForumMessage(2, "", "common words again");
  ASSERT_EQ(run(IndexRun::Partial), 1);
  expectCommonMoved();
}

TEST_F(Indexer, QuarterExactlyDoesNotMove) {
  ASSERT_NO_FATAL_FAILURE(commonIn(2500));
  addForumMessage(2, "", "common words again");
  ASSERT_EQ(run(IndexRun::Partial), 1);
  EXPECT_FALSE(stopWords().count("COMMON"));
}

// A word exactly at the quarter is counted at its first occurrence in a
// message, which takes it past the quarter: its next occurrence in the same
// message moves it to the stop list, and its entries go with it.
TEST_F(Indexer, WordPastAQuarterByItsOwnMessageMovesAtItsNextOccurrence) {
  ASSERT_NO_FATAL_FAILURE(commonIn(2500));
  addForumMessage(2, "", "common words, common again");
  ASSERT_EQ(run(IndexRun::Partial), 1);
  expectCommonMoved();
}

// A run long enough for a flush before its end (50,000 entries): words
// written by the first flush and met again are written again with their
// totals, words new after it are added after its words, and a later run
// goes on from the written totals.
TEST_F(Indexer, WordsMetAgainAfterAFlushAreWrittenWithTheirTotals) {
  auto text = [](uint32_t n) {
    std::string t = "common";
    for (int k = 0; k < 99; ++k) t += " m" + std::to_string(n) + "w" + std::to_string(k);
    if (n == 1) t += " zzfirst";
    if (n == 600) t += " aalast";
    if (n % 2 == 0) t += " even";
    return t;
  };
  for (uint32_t n = 1; n <= 600; ++n) addForumMessage(n, "", text(n));
  ASSERT_EQ(run(IndexRun::Full), 1);
  auto index = storedIndex();  // checks every count against the entries
  EXPECT_EQ(index, expectedIndex());
  EXPECT_EQ(index.at("COMMON").size(), 600u);
  EXPECT_EQ(index.at("EVEN").size(), 300u);
  // The first flush added its words before the words first met after it.
  OP_CLOSE(OpenShared, {28});
  std::vector<std::string> order;
  WordList().set();
  while (WordList().next() == 0) {
    const std::string w = fieldText(WordList().rec().THEWORD);
    if (w == "ZZFIRST" || w == "AALAST") order.push_back(w);
  }
  OP_CLOSE(CloseCounted, {28});
  EXPECT_EQ(order, (std::vector<std::string>{"ZZFIRST", "AALAST"}));
  for (uint32_t n = 601; n <= 610; ++n) addForumMessage(n, "", "common even later");
  ASSERT_EQ(run(IndexRun::Partial), 1);
  index = storedIndex();
  EXPECT_EQ(index, expectedIndex());
  EXPECT_EQ(index.at("COMMON").size(), 610u);
  EXPECT_EQ(index.at("EVEN").size(), 310u);
}

// A flush writes new totals into the records of words WordList holds, in
// whatever order it takes them, and appends the words new to WordList in
// alphabetical order: over two flushes, WordList in file order is two
// alphabetical runs, and every total matches the entries. The first
// messages hold many words that later messages meet again, spread over the
// first flush's records; the later ones add words before and after them.
TEST_F(Indexer, EachFlushAppendsItsNewWordsInAlphabeticalOrder) {
  auto text = [](uint32_t n) {
    std::string t;
    // Words of every message in turn, met again a few messages on.
    for (int k = 0; k < 90; ++k) t += " w" + std::to_string((n * 7 + k * 13) % 997);
    for (int k = 0; k < 10; ++k) t += " n" + std::to_string(n) + "x" + std::to_string(k);
    return t;
  };
  for (uint32_t n = 1; n <= 620; ++n) addForumMessage(n, "", text(n));
  ASSERT_EQ(run(IndexRun::Full), 1);
  const auto index = storedIndex();  // checks every count against the entries
  EXPECT_EQ(index, expectedIndex());
  OP_CLOSE(OpenShared, {28});
  std::vector<std::string> words;
  WordList().set();
  while (WordList().next() == 0) words.push_back(fieldText(WordList().rec().THEWORD));
  OP_CLOSE(CloseCounted, {28});
  ASSERT_EQ(words.size(), index.size());
  std::vector<size_t> falls;  // where a word sorts before the one ahead of it
  for (size_t i = 1; i < words.size(); ++i)
    if (words[i] < words[i - 1]) falls.push_back(i);
  // The first flush (after 500 messages of 100 words) ends with a W word;
  // the second one's new words start over.
  ASSERT_EQ(falls.size(), 1u);
  EXPECT_EQ(words[falls[0] - 1].rfind("W", 0), 0u);
  EXPECT_EQ(words[falls[0]], "N501X0");
  EXPECT_EQ(words.back(), "N620X9");
}

TEST_F(Indexer, BreakBetweenTicksWritesWhatWasCollected) {
  for (uint32_t n = 1; n <= 20; ++n) addForumMessage(n, "", "word" + std::to_string(n % 5) + "x");
  commitAdds();
  closeAllFiles();
  IndexState s;
  IndexRun r(IndexRun::Full, 1, s, 1);
  ASSERT_TRUE(r.open());
  Mem.Description = "Kernel list   ";
  EXPECT_EQ(r.title(), " VAV Word Indexing [Kernel list]");
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(r.tick());
  EXPECT_EQ(r.status(), "Indexing messages");
  EXPECT_EQ(r.percent(), 25);
  r.pressBreak();
  EXPECT_FALSE(r.tick());
  EXPECT_EQ(r.finish(), 1);
  EXPECT_EQ(s.indexedCount, 5u);
  state = s;
  const auto index = storedIndex();
  ASSERT_EQ(run(IndexRun::Partial), 1);
  EXPECT_EQ(state.indexedCount, 20u);
  EXPECT_EQ(storedIndex(), expectedIndex());
  EXPECT_LT(index.size(), 6u);
}

// A run killed in the middle of indexing, after a flush wrote entries of
// messages beyond the stored checkpoint: the next run rebuilds.
TEST_F(Indexer, RunKilledWhileIndexingIsRepaired) {
  for (uint32_t n = 1; n <= 30; ++n)
    addForumMessage(n, "", "alpha" + std::to_string(n % 7) + "x beta gamma" + std::to_string(n));
  ASSERT_EQ(run(IndexRun::Partial), 1);
  for (uint32_t n = 31; n <= 60; ++n) addForumMessage(n, "", "delta" + std::to_string(n) + " beta");
  commitAdds();
  closeAllFiles();
  const pid_t child = fork();
  if (child == 0) {
    IndexState s = state;
    IndexRun r(IndexRun::Partial, 1, s, 1);
    r.open();
    for (int i = 0; i < 10; ++i) r.tick();
    MasIdx().clear();
    MasIdx().rec().SYSID = 45;  // entries on disk beyond any checkpoint
    MasIdx().rec().WORDID = 1;
    MasIdx().append();
    MasIdx().flush();
    _exit(0);  // killed: no end of run
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(ReadRunPhase(), RunPhase::Indexing);
  ASSERT_EQ(run(IndexRun::Partial), 1);
  EXPECT_EQ(storedIndex(), expectedIndex());
  EXPECT_EQ(ReadRunPhase(), RunPhase::None);
}

// A clean-up killed while the survivors stood in WordPurge: the next run
// must not read them as words to remove or to stop.
TEST_F(Indexer, CleanUpKilledDuringRebuildLeavesNoFalseMarks) {
  for (uint32_t n = 1; n <= 40; ++n)
    addForumMessage(n, "", "alpha beta gamma delta unique" + std::to_string(n));
  ASSERT_EQ(run(IndexRun::Partial), 1);
  for (const char* w : {"ALPHA", "BETA", "GAMMA", "DELTA"}) markForRemoval(w);
  commitAdds();
  closeAllFiles();
  const pid_t child = fork();
  if (child == 0) {
    IndexState s = state;
    IndexRun r(IndexRun::CleanUpOnly, 1, s, 1);
    r.open();
    while (r.step() != 3) r.tick();
    _exit(0);  // killed with the survivors in WordPurge
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(ReadRunPhase(), RunPhase::Scratch);
  const auto stopBefore = stopWords();
  ASSERT_EQ(run(IndexRun::Partial), 1);
  EXPECT_EQ(stopWords(), stopBefore);
  EXPECT_FALSE(stopWords().count("UNIQUE7"));
  EXPECT_EQ(storedIndex(), expectedIndex());
  EXPECT_EQ(storedIndex().at("UNIQUE7"), (std::set<uint32_t>{7}));
}

}  // namespace
}  // namespace vm

namespace vm {
namespace {

class ForumIndexState : public test::IndexDb {};

TEST_F(ForumIndexState, KeptInTheForumsRecord) {
  OP_CLOSE(OpenShared, {2});
  Forums().clear();
  Forums().rec().ID = 1;
  Forums().rec().TYPE = 1;
  Forums().rec().WORDLISTINDEXNEEDSUPDATE = 1;
  ASSERT_EQ(Forums().add(), 0);
  OP_CLOSE(CloseCounted, {2});
  addForumMessage(1, "", "first words");
  addForumMessage(2, "", "second words");
  commitAdds();
  closeAllFiles();
  EXPECT_EQ(IndexCurrentDatabase(IndexRun::Partial, 4), 1);
  OP_CLOSE(OpenShared, {2});
  Forums().clear();
  Forums().rec().ID = 1;
  ASSERT_EQ(Forums().get(FOR::ForumKey), 0);
  EXPECT_EQ(Forums().rec().RECSLASTTIME, 2u);
  EXPECT_FALSE(positionBlank(Forums().rec().LASTMSGID));
  EXPECT_EQ(Forums().rec().WORDLISTINDEXNEEDSUPDATE, 0);
  OP_CLOSE(CloseCounted, {2});
  EXPECT_EQ(IndexingInProgress, 0);
}

TEST_F(ForumIndexState, MissingForumRecordIsReported) {
  EXPECT_EQ(IndexCurrentDatabase(IndexRun::Partial, 4), 2);
  EXPECT_TRUE(dir.boxes().sawText("Unable to read forum data!"));
}

}  // namespace
}  // namespace vm

namespace vm::test {
namespace {

// Index writes that the disk refuses (full) at any point of a run: the run
// ends with its errors reported (or completes), never claims a whole index
// it did not write, and the next run with room again gives the true index.
TEST_F(Indexer, AFullDiskAtAnyPointOfARunIsReportedAndTheNextRunMends) {
  closeAllFiles();
  store::fault::install(true);
  for (uint32_t n = 1; n <= 400; ++n)
    addForumMessage(n, "", "word" + std::to_string(n) + "x shared" + std::to_string(n % 13));
  commitAdds();
  closeAllFiles();
  const WordIndexMap full = expectedIndex();
  int failedRuns = 0;
  for (int64_t budget = 150000; budget <= 400000; budget += 25000) {
    SCOPED_TRACE(budget);
    dir.boxes().shown.clear();
    state = IndexState{};
    store::fault::arm({.killAt = 0, .byteBudget = budget});
    int result = -1;
    try {
      result = run(IndexRun::Full);
    } catch (...) {
      result = 0;  // a file that could not be opened: the file layer's own stop
    }
    const bool refused = store::fault::counts().failedWrites > 0;
    store::fault::disarm();
    closeAllFiles();
    if (refused) {
      ++failedRuns;
      EXPECT_NE(result, 1);
      EXPECT_FALSE(dir.boxes().shown.empty());
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(storedIndex(), full);
    }
    state = IndexState{};
    run(IndexRun::Full);
    EXPECT_EQ(storedIndex(), full);
  }
  store::fault::uninstall();
  EXPECT_GT(failedRuns, 0);
}

}  // namespace
}  // namespace vm::test

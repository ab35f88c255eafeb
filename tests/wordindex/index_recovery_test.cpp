// A word indexing run cut short (a kill at any call that changes the disk,
// or a full disk): every file opens afterwards, no index entry names a word
// or message that is gone, every count equals its entries (or a marker on
// disk says what must be redone, and the program redoes it before anything
// reads the index), and the next run gives the true index.
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "lib/files/word_counts_marker.h"
#include "lib/wordindex/index_control.h"
#include "lib/wordindex/index_database.h"
#include "lib/wordindex/index_journal.h"
#include "platform/core/halt.h"
#include "platform/store/fault_vfs.h"
#include "tests/support/full_disk.h"
#include "tests/support/kill_sweep.h"
#include "tests/wordindex/index_fixture.h"

namespace vm {
namespace {

namespace fs = std::filesystem;
using test::WordIndexMap;

class IndexRecovery : public test::IndexDb {
 protected:
  void SetUp() override {
    IndexDb::SetUp();
    addForumsRow();
    MendIndexBeforeOpen();
  }
  void TearDown() override {
    setWordIndexOpenCheck({});
    IndexDb::TearDown();
  }

  // Forty messages indexed, a word marked for removal, twenty more added:
  // the next run takes the word out and indexes the new messages.
  void prepareRun() {
    for (uint32_t n = 1; n <= 60; ++n) {
      if (n == 41) {
        commitAdds();
        closeAllFiles();
        ASSERT_EQ(IndexCurrentDatabase(IndexRun::Full, 4), 1);
        markForRemoval("COMMON");
      }
      addForumMessage(n, n % 3 ? "Heading " + std::to_string(n % 5) : "",
                      "common word" + std::to_string(n) + "x and shared" + std::to_string(n % 4) +
                          " text\nsecond line here");
    }
    commitAdds();
    closeAllFiles();
  }

  // The run as the index control window runs it: the check's advice, then
  // the indexer in that mode. 1 when nothing was needed.
  int runAsAdvised() {
    closeAllFiles();
    OP_CLOSE(OpenShared, {2});
    Forums().clear();
    Forums().rec().ID = 1;
    EXPECT_EQ(Forums().get(FOR::ForumKey), 0);
    uint32_t position = Forums().rec().LASTMSGID, count = Forums().rec().RECSLASTTIME;
    uint8_t advice = 0;
    KVIndexFixup(advice, position, count);
    OP_CLOSE(CloseCounted, {2});
    if (advice == AdviceNone) return 1;
    return IndexCurrentDatabase(advice == AdviceFull ? IndexRun::Full : IndexRun::Partial, 4);
  }

  // The indexer in the mode with the fault VFS refusing writes past the
  // budget (installed by the caller); full: some write was refused. Its
  // result, -1 when it halted.
  int indexWithBudget(int mode, int64_t budget, bool& full) {
    dir.boxes().shown.clear();
    store::fault::arm({.killAt = 0, .byteBudget = budget});
    int result = -1;
    try {
      result = IndexCurrentDatabase(mode, 4);
    } catch (const HaltRequested& h) {
      ADD_FAILURE() << "halted: " << h.what();
      for (const auto& b : dir.boxes().shown) ADD_FAILURE() << b.title << ": " << b.text;
    }
    full = store::fault::counts().failedWrites > 0;
    store::fault::disarm();
    return result;
  }

  // What a reader finds, checked by brute force: every file opens (the
  // layer mends a killed run's index first), no entry names a missing
  // word or message, every count equals its entries once the check has
  // acted on the counts marker. Returns the index as stored.
  WordIndexMap checkedIndex(const std::string& where) {
    SCOPED_TRACE(where);
    closeAllFiles();
    if (CountsDirty()) {
      uint8_t advice = 0;
      uint32_t position = 0, count = 0;
      OP_CLOSE(OpenShared, {2});
      Forums().clear();
      Forums().rec().ID = 1;
      EXPECT_EQ(Forums().get(FOR::ForumKey), 0);
      KVIndexFixup(advice, position, count);
      OP_CLOSE(CloseCounted, {2});
      EXPECT_FALSE(CountsDirty());
    }
    OP_CLOSE(OpenShared, {2, 3, 4, 7, 30, 33});
    std::set<uint32_t> texts;
    MsgText().set();
    while (MsgText().next() == 0) texts.insert(MsgText().rec().MSGNUMBER);
    OP_CLOSE(CloseCounted, {2, 3, 4, 7, 30, 33});
    const WordIndexMap stored = storedIndex();  // words, entries and counts
    for (const auto& [word, ids] : stored)
      for (uint32_t id : ids) EXPECT_TRUE(texts.count(id)) << word << " names message " << id;
    EXPECT_EQ(ReadRunPhase(), RunPhase::None);
    EXPECT_TRUE(dir.halts().empty());
    return stored;
  }
};

// An index between two whole states: each word's messages are among those
// it had before the run or has after it (no entry of a half-written
// message or word; the words' counts are checked by checkedIndex).
void expectBetween(const WordIndexMap& left, const WordIndexMap& before,
                   const WordIndexMap& after) {
  for (const auto& [word, ids] : left) {
    std::set<uint32_t> allowed;
    if (auto b = before.find(word); b != before.end()) allowed = b->second;
    if (auto a = after.find(word); a != after.end())
      allowed.insert(a->second.begin(), a->second.end());
    for (uint32_t id : ids) EXPECT_TRUE(allowed.count(id)) << word << " in message " << id;
  }
}

// A marker left by a killed run, with the word list already gone and the
// entries still there: the first reader finds an empty index, never the
// half-built one, and the check advises a full indexing.
TEST_F(IndexRecovery, AKilledRunsIndexIsMendedBeforeAnythingReadsIt) {
  for (uint32_t n = 1; n <= 5; ++n) addForumMessage(n, "", "alpha beta" + std::to_string(n));
  commitAdds();
  closeAllFiles();
  ASSERT_EQ(IndexCurrentDatabase(IndexRun::Full, 4), 1);
  std::string why;
  ASSERT_TRUE(WriteRunPhase(RunPhase::Indexing, why)) << why;
  LeaveRunPhase();  // as a killed process leaves it
  OP_CLOSE(DeleteFromDisk, {28});
  ASSERT_FALSE(fs::exists(BuildFileName(28)));
  OP_CLOSE(OpenShared, {29});  // a search or a purge opens the index
  EXPECT_FALSE(MasIdx().hasRecords());
  OP_CLOSE(CloseCounted, {29});
  EXPECT_EQ(ReadRunPhase(), RunPhase::None);
  EXPECT_TRUE(checkedIndex("mended").empty());
  EXPECT_EQ(runAsAdvised(), 1);
  EXPECT_EQ(checkedIndex("again"), expectedIndex());
}

// The run killed at every sync, deletion and rename and at every 7th write
// (each time from the same starting files): after each kill the files are
// checked, the run is repeated as the check advises, and checked again.
// Kills before the run's end leave the earlier index (or none, mended);
// the kill past its last call leaves the finished one.
TEST_F(IndexRecovery, KilledAtEveryCallTheIndexIsWholeOrMendedAndTheNextRunCompletes) {
  prepareRun();
  const WordIndexMap before = checkedIndex("before");
  const fs::path saved = dir.path().string() + ".saved";
  fs::copy(dir.path(), saved, fs::copy_options::recursive);
  auto restore = [&] {
    closeAllFiles();
    test::putBack(dir.path(), saved);
  };
  auto child = [&](int64_t killAt, int fd) {
    test::sweepChild(killAt, fd, [] {
      const int result = IndexCurrentDatabase(IndexRun::Partial, 4);
      return result == 1 ? 0 : 10 + result;
    });
  };
  // The run once whole: the kinds of its calls, in order.
  std::string kinds;
  ASSERT_EQ(test::runSweepChild(0, child, kinds), 0);
  ASSERT_GT(kinds.size(), 20u);
  const WordIndexMap after = checkedIndex("whole run");
  ASSERT_NE(after, before);
  std::set<std::string> outcomes;
  for (int64_t killAt : test::killPoints(kinds, 7)) {
    SCOPED_TRACE("kill at call " + std::to_string(killAt) + " of " + std::to_string(kinds.size()));
    restore();
    std::string unused;
    const int code = test::runSweepChild(killAt, child, unused);
    ASSERT_TRUE(code == store::fault::kKilledStatus || code == 0) << code;
    const WordIndexMap left = checkedIndex("after the kill");
    outcomes.insert(left == after    ? "after"
                    : left == before ? "before"
                    : left.empty()   ? "mended"
                                     : "between");
    expectBetween(left, before, after);
    EXPECT_EQ(runAsAdvised(), 1);
    EXPECT_EQ(checkedIndex("run again"), expectedIndex());
    if (HasFailure()) break;
  }
  restore();
  fs::remove_all(saved);
  EXPECT_TRUE(outcomes.count("before") || outcomes.count("mended"));
  EXPECT_TRUE(outcomes.count("after"));
}

// A disk that fills at any point of the run: no halt, the failed
// operation's message carries the driver's reason, what was stored stays
// readable and consistent, and the run with room completes.
TEST_F(IndexRecovery, AFullDiskNeverHaltsAndTheRunWithRoomCompletes) {
  prepareRun();
  const WordIndexMap before = checkedIndex("before");
  const fs::path saved = dir.path().string() + ".saved";
  fs::copy(dir.path(), saved, fs::copy_options::recursive);
  store::fault::install(true);
  int refused = 0;
  for (int64_t budget : {0, 4096, 16384, 65536, 131072, 262144, 1 << 20, 4 << 20}) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    closeAllFiles();
    test::putBack(dir.path(), saved);
    bool full = false;
    const int result = indexWithBudget(IndexRun::Partial, budget, full);
    if (full) {
      ++refused;
      EXPECT_EQ(result, 2);
      test::expectFullDiskReported(dir.boxes());
      expectBetween(checkedIndex("full"), before, expectedIndex());
    } else {
      EXPECT_EQ(result, 1);
    }
    EXPECT_EQ(runAsAdvised(), 1);
    EXPECT_EQ(checkedIndex("with room"), expectedIndex());
  }
  store::fault::uninstall();
  closeAllFiles();
  fs::remove_all(saved);
  EXPECT_GE(refused, 3);
}

// The clean-up run (the words marked for removal taken out), in place and
// by the rebuild through the scratch file (more than three quarters of the
// entries go), with a disk that fills up at points spread over it: no
// halt, the failed operation's message carries the driver's reason, the
// index stays whole (each word's messages those it had or has afterwards,
// counts equal to entries), and the run with room completes.
TEST_F(IndexRecovery, AFullDiskInTheCleanUpNeverHaltsAndTheRunWithRoomCompletes) {
  for (uint32_t n = 1; n <= 60; ++n)
    addForumMessage(n, n % 3 ? "Heading " + std::to_string(n % 5) : "",
                    "common word" + std::to_string(n) + "x and shared" + std::to_string(n % 4) +
                        " text\nsecond line here");
  commitAdds();
  closeAllFiles();
  ASSERT_EQ(IndexCurrentDatabase(IndexRun::Full, 4), 1);
  const WordIndexMap indexed = checkedIndex("indexed");
  const fs::path saved = dir.path().string() + ".saved";
  fs::copy(dir.path(), saved, fs::copy_options::recursive);
  store::fault::install(true);
  // The words marked: those in at least `messages` messages.
  struct Case {
    const char* how;
    size_t messages;
  };
  for (const Case& c : {Case{"in place", 60}, Case{"rebuilt", 5}}) {
    SCOPED_TRACE(c.how);
    std::set<std::string> marked;
    size_t entries = 0, markedEntries = 0;
    for (const auto& [word, ids] : indexed) {
      entries += ids.size();
      if (ids.size() < c.messages) continue;
      marked.insert(word);
      markedEntries += ids.size();
    }
    ASSERT_FALSE(marked.empty());
    EXPECT_EQ(markedEntries * 4 > entries * 3, c.messages == 5);
    int refused = 0;
    bool fitted = false;
    for (int64_t budget = 0; !fitted; budget += 16384) {
      SCOPED_TRACE("budget " + std::to_string(budget));
      ASSERT_LT(budget, 8 << 20) << "the clean-up never fitted";
      closeAllFiles();
      test::putBack(dir.path(), saved);
      for (const auto& w : marked) markForRemoval(w);
      bool full = false;
      const int result = indexWithBudget(IndexRun::CleanUpOnly, budget, full);
      if (full) {
        ++refused;
        EXPECT_EQ(result, 2);
        test::expectFullDiskReported(dir.boxes());
        expectBetween(checkedIndex("full"), indexed, expectedIndex());
        EXPECT_EQ(runAsAdvised(), 1);
      } else {
        EXPECT_EQ(result, 1);
        fitted = true;
      }
      const WordIndexMap left = checkedIndex("with room");
      EXPECT_EQ(left, expectedIndex());
      for (const auto& w : marked) EXPECT_EQ(left.count(w), 0u) << w;
      EXPECT_TRUE(dir.halts().empty());
      if (HasFailure()) break;
    }
    EXPECT_GE(refused, 3);
    if (HasFailure()) break;
  }
  store::fault::uninstall();
  closeAllFiles();
  fs::remove_all(saved);
}

}  // namespace
}  // namespace vm

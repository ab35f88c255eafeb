// What the word index needs before the indexer runs (KVIndexFixup), with
// the index state kept in the database's Forums record.
#include "lib/wordindex/index_control.h"

#include "lib/files/word_counts_marker.h"
#include "lib/wordindex/index_database.h"
#include "lib/wordindex/index_journal.h"
#include "lib/wordindex/word_marks.h"
#include "platform/core/logical_thread.h"
#include "tests/wordindex/index_fixture.h"

namespace vm {
namespace {

class IndexAdviceTest : public test::IndexDb {
 protected:
  void SetUp() override {
    IndexDb::SetUp();
    addForumsRow();
  }

  // The check as the control window runs it; the stored state afterwards.
  uint8_t check(bool recount = false) {
    commitAdds();
    closeAllFiles();
    OP_CLOSE(OpenShared, {2});
    Forums().clear();
    Forums().rec().ID = 1;
    EXPECT_EQ(Forums().get(FOR::ForumKey), 0);
    uint32_t position = Forums().rec().LASTMSGID, count = Forums().rec().RECSLASTTIME;
    uint8_t advice = 0;
    KVIndexFixup(advice, position, count, recount);
    Forums().clear();
    Forums().rec().ID = 1;
    EXPECT_EQ(Forums().get(FOR::ForumKey), 0);
    stored = {Forums().rec().LASTMSGID, Forums().rec().RECSLASTTIME};
    EXPECT_EQ(stored.first, position);
    EXPECT_EQ(stored.second, count);
    OP_CLOSE(CloseCounted, {2});
    return advice;
  }
  int index(int mode) {
    commitAdds();
    closeAllFiles();
    return IndexCurrentDatabase(mode, 4);
  }
  void setStored(uint32_t position, uint32_t count) {
    OP_CLOSE(OpenShared, {2});
    Forums().clear();
    Forums().rec().ID = 1;
    ASSERT_EQ(Forums().get(FOR::ForumKey), 0);
    Forums().rec().LASTMSGID = position;
    Forums().rec().RECSLASTTIME = count;
    ASSERT_EQ(Forums().put(), 0);
    OP_CLOSE(CloseCounted, {2});
  }
  void markFirstWord() {
    OP_CLOSE(OpenShared, {28, 33});
    WordList().set(WOR::by_WordId);
    ASSERT_EQ(WordList().next(), 0);
    WordPurge().clear();
    WordPurge().rec().SYSID = WordMarkSysId;
    WordPurge().rec().WORDID = WordList().rec().WORDID;
    ASSERT_EQ(WordPurge().append(), 0);
    OP_CLOSE(CloseCounted, {28, 33});
  }
  // Messages 1 to 3 indexed whole, then one of them taken out of MsgText as
  // a purge takes it.
  void indexThreeAndPurge(uint32_t number) {
    for (uint32_t n = 1; n <= 3; ++n) addForumMessage(n, "", "word" + std::string(1, 'a' + n));
    ASSERT_EQ(index(1), 1);
    commitAdds();
    closeAllFiles();
    OP_CLOSE(OpenShared, {4});
    MsgText().clear();
    MsgText().rec().MSGNUMBER = number;
    ASSERT_EQ(MsgText().get(TXT::IdKey), 0);
    ASSERT_EQ(MsgText().erase(), 0);
    OP_CLOSE(CloseCounted, {4});
  }
  std::pair<uint32_t, uint32_t> stored;
};

TEST_F(IndexAdviceTest, NoMessagesNeedNothing) {
  EXPECT_EQ(check(), AdviceNone);
  EXPECT_EQ(AdviceText(AdviceNone), std::string("No indexing needed!"));
}

TEST_F(IndexAdviceTest, MessagesWithoutAnIndexNeedAFullIndexing) {
  addForumMessage(1, "", "alpha beta");
  EXPECT_EQ(check(), AdviceFull);
  EXPECT_EQ(stored, (std::pair<uint32_t, uint32_t>{0, 0}));
  EXPECT_EQ(AdviceText(AdviceFull), std::string("Full indexing needed!"));
}

TEST_F(IndexAdviceTest, EverythingIndexedNeedsNothingOrTheCleanUp) {
  addForumMessage(1, "", "alpha beta");
  addForumMessage(2, "", "gamma delta");
  ASSERT_EQ(index(1), 1);
  EXPECT_EQ(check(), AdviceNone);
  markFirstWord();
  EXPECT_EQ(check(), AdviceCleanUp);
  EXPECT_EQ(AdviceText(AdviceCleanUp), std::string("Partial indexing recommended!"));
}

TEST_F(IndexAdviceTest, NewMessagesNeedAPartialIndexing) {
  addForumMessage(1, "", "alpha beta");
  ASSERT_EQ(index(1), 1);
  addForumMessage(2, "", "gamma delta");
  EXPECT_EQ(check(), AdvicePartial);
  EXPECT_EQ(stored.second, 1u);
}

// A lost or implausible state is found again from MasIdx and MsgText.
TEST_F(IndexAdviceTest, LostStateIsFoundAgain) {
  for (uint32_t n = 1; n <= 4; ++n) addForumMessage(n, "", "word" + std::string(1, 'a' + n));
  ASSERT_EQ(index(1), 1);
  commitAdds();
  closeAllFiles();
  OP_CLOSE(OpenShared, {2});
  Forums().clear();
  Forums().rec().ID = 1;
  ASSERT_EQ(Forums().get(FOR::ForumKey), 0);
  const uint32_t position = Forums().rec().LASTMSGID;
  OP_CLOSE(CloseCounted, {2});
  addForumMessage(5, "", "wordf");
  struct Case {
    const char* what;
    uint32_t position, count;
    bool recount;
  };
  for (const Case& c :
       {Case{"blank position", 0, 4, false}, Case{"count too low", position, 1, false},
        Case{"recount", position, 4, true}}) {
    SCOPED_TRACE(c.what);
    setStored(c.position, c.count);
    EXPECT_EQ(check(c.recount), AdvicePartial);
    EXPECT_EQ(stored, (std::pair<uint32_t, uint32_t>{position, 4}));
  }
}

// After the last indexed message is purged, the newest one that still has
// entries is the last indexed one.
TEST_F(IndexAdviceTest, PurgedLastMessageFallsBackToTheOneBefore) {
  indexThreeAndPurge(3);
  OP_CLOSE(OpenShared, {4});
  MsgText().clear();
  MsgText().rec().MSGNUMBER = 2;
  ASSERT_EQ(MsgText().get(TXT::IdKey), 0);
  const auto second = static_cast<uint32_t>(MsgText().position());
  OP_CLOSE(CloseCounted, {4});
  EXPECT_EQ(check(), AdviceNone);
  EXPECT_EQ(stored, (std::pair<uint32_t, uint32_t>{second, 2}));
}

// A purge takes indexed messages out before the last indexed one and
// leaves the stored count as it was: the check counts again, so that the
// next run's total is the messages that follow and the count it stores
// never stands above the messages there are.
TEST_F(IndexAdviceTest, PurgedIndexedMessagesLowerTheCount) {
  indexThreeAndPurge(1);
  addForumMessage(4, "", "worde");
  addForumMessage(5, "", "wordf");
  EXPECT_EQ(check(), AdvicePartial);
  EXPECT_EQ(stored.second, 2u);  // messages 2 and 3
  ASSERT_EQ(index(0), 1);
  EXPECT_EQ(check(), AdviceNone);
  EXPECT_EQ(stored.second, 4u);  // every message there is, not 5
}

// Messages whose numbers came in out of order (100-109, 500-509, then
// 300-309 in the file), all indexed: the recount finds the last of the file
// as the last indexed, whatever its number, and advises nothing.
TEST_F(IndexAdviceTest, RecountFollowsTheFileOrderNotTheNumbers) {
  for (uint32_t base : {100u, 500u, 300u})
    for (uint32_t n = base; n < base + 10; ++n)
      addForumMessage(n, "", "word" + std::to_string(n) + "x shared");
  ASSERT_EQ(index(1), 1);
  commitAdds();
  closeAllFiles();
  OP_CLOSE(OpenShared, {4});
  MsgText().set();
  ASSERT_EQ(MsgText().previous(), 0);
  ASSERT_EQ(MsgText().rec().MSGNUMBER, 309u);
  const auto lastInFile = static_cast<uint32_t>(MsgText().position());
  OP_CLOSE(CloseCounted, {4});
  EXPECT_EQ(check(true), AdviceNone);
  EXPECT_EQ(stored, (std::pair<uint32_t, uint32_t>{lastInFile, 30}));
  // Ten more, numbered below the rest: a partial indexing, from the 30th.
  for (uint32_t n = 10; n < 20; ++n) addForumMessage(n, "", "late" + std::to_string(n) + "x");
  EXPECT_EQ(check(true), AdvicePartial);
  EXPECT_EQ(stored, (std::pair<uint32_t, uint32_t>{lastInFile, 30}));
}

// Another window changes the database's row after the caller read it: the
// check writes its index state onto the row as it now stands, and the
// other window's fields stay.
TEST_F(IndexAdviceTest, FieldsChangedMeanwhileSurviveTheStateWrite) {
  addForumMessage(1, "", "alpha beta");
  commitAdds();
  closeAllFiles();
  OP_CLOSE(OpenShared, {2});
  Forums().clear();
  Forums().rec().ID = 1;
  ASSERT_EQ(Forums().get(FOR::ForumKey), 0);  // read by the caller
  {
    ScopedLogicalThread other(9);
    Forums().clear();
    Forums().rec().ID = 1;
    ASSERT_EQ(Forums().get(FOR::ForumKey), 0);
    Forums().rec().MSGCOUNT = 4711;
    Forums().rec().COUNTFLAG = 1;
    Forums().rec().DUMMY = 2;
    setField(Forums().rec().DESCRIPTION, "Renamed meanwhile");
    ASSERT_EQ(Forums().put(), 0);
  }
  Forums().rec().WORDLISTINDEXNEEDSUPDATE = 1;
  uint32_t position = 77, count = 5;
  uint8_t advice = 0;
  KVIndexFixup(advice, position, count);
  EXPECT_EQ(advice, AdviceFull);
  Forums().clear();
  Forums().rec().ID = 1;
  ASSERT_EQ(Forums().get(FOR::ForumKey), 0);
  EXPECT_EQ(Forums().rec().MSGCOUNT, 4711u);
  EXPECT_EQ(Forums().rec().COUNTFLAG, 1);
  EXPECT_EQ(Forums().rec().DUMMY, 2);
  EXPECT_EQ(clipped(Forums().rec().DESCRIPTION), "Renamed meanwhile");
  EXPECT_EQ(Forums().rec().LASTMSGID, 0u);
  EXPECT_EQ(Forums().rec().RECSLASTTIME, 0u);
  EXPECT_EQ(Forums().rec().WORDLISTINDEXNEEDSUPDATE, 1);
  OP_CLOSE(CloseCounted, {2});
}

// Counts left above their entries by a purge that was stopped are set from
// MasIdx by the check while the counts marker stands; without the marker
// the check leaves them alone.
TEST_F(IndexAdviceTest, TheCheckRecountsWordsWhileTheCountsMarkerStands) {
  addForumMessage(1, "", "alpha beta");
  addForumMessage(2, "", "alpha gamma");
  ASSERT_EQ(index(1), 1);
  auto setCount = [](const std::string& word, int32_t count) {
    OP_CLOSE(OpenShared, {28});
    WordList().clear();
    setField(WordList().rec().THEWORD, word);
    ASSERT_EQ(WordList().get(WOR::by_theWord), 0) << word;
    WordList().rec().WORDCOUNT = count;
    ASSERT_EQ(WordList().put(), 0);
    OP_CLOSE(CloseCounted, {28});
  };
  auto countOf = [](const std::string& word) {
    OP_CLOSE(OpenShared, {28});
    WordList().clear();
    setField(WordList().rec().THEWORD, word);
    const int32_t count = WordList().get(WOR::by_theWord) == 0 ? WordList().rec().WORDCOUNT : -1;
    OP_CLOSE(CloseCounted, {28});
    return count;
  };
  setCount("ALPHA", 5);
  setCount("GAMMA", 3);
  EXPECT_EQ(check(), AdviceNone);
  EXPECT_EQ(countOf("ALPHA"), 5);
  ASSERT_TRUE(SetCountsDirty());
  EXPECT_EQ(check(), AdviceNone);
  EXPECT_EQ(countOf("ALPHA"), 2);
  EXPECT_EQ(countOf("GAMMA"), 1);
  EXPECT_EQ(countOf("BETA"), 1);
  EXPECT_FALSE(CountsDirty());
}

// The markers beside the word index are the owner's alone, like the index.
TEST_F(IndexAdviceTest, TheRunMarkersAreReadableByTheirOwnerOnly) {
  ASSERT_TRUE(SetCountsDirty());
  std::string why;
  ASSERT_TRUE(WriteRunPhase(RunPhase::Indexing, why)) << why;
  const auto ownerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  EXPECT_EQ(std::filesystem::status(CountsDirtyPath()).permissions(), ownerOnly);
  EXPECT_EQ(std::filesystem::status(RunMarkerPath()).permissions(), ownerOnly);
  ClearRunPhase();
  EXPECT_TRUE(ClearCountsDirty());
}

}  // namespace
}  // namespace vm

// Newsgroup articles: Message-ID duplicates, references resolved across the
// run, the parent of an earlier reply stored under the reply's number, and
// an article without a Message-ID stored once under a stand-in id.
#include "tests/import/import_fixture.h"

namespace vm::test {
namespace {

class NewsStoring : public ImportFixture {
 protected:
  void SetUp() override {
    ImportFixture::SetUp();
    ImportRun.ImpTypeName = "Netscape News";
    ImportRun.ImpNewsWanted = 1;
    // A reply staged before its parent: the reference gets a number of its
    // own with the parent's Message-ID, as the news readers do.
    readers.stage = [this](ReaderServices& s) {
      auto article = [&](const char* heading, const char* from, uint32_t ref) {
        Staged a;
        a.number = s.takeNumber();
        a.ref = ref;
        a.database = "comp.lang.test";
        a.heading = heading;
        a.fromAddress = from;
        a.fromName = "Poster";
        a.toAddress = "";
        a.toName = "All";
        a.text = heading;
        return a;
      };
      uint32_t parentRef = 0;
      Staged reply = article("Re: Question", "b@example.com", 0);
      parentRef = s.takeNumber();
      reply.ref = parentRef;
      stage(s, reply, 3);
      parentNumber = parentRef;
      stageMessageId(reply.number, "<reply@example.com>");
      stageMessageId(parentRef, "<parent@example.com>");
      Staged parent = article("Question", "a@example.com", 0);
      stage(s, parent, 3);
      stageMessageId(parent.number, "<parent@example.com>");
      Staged answer = article("Re: Question", "c@example.com", 0);
      answer.ref = s.takeNumber();
      stage(s, answer, 3);
      stageMessageId(answer.number, "<answer@example.com>");
      stageMessageId(answer.ref, "<parent@example.com>");
      answerNumber = answer.number;
      Staged noId = article("No id", "d@example.com", 0);
      stage(s, noId, 3);
    };
  }
  uint32_t parentNumber = 0, answerNumber = 0;
};

TEST_F(NewsStoring, ResolvesReferencesAndStoresArticlesWithoutIdUnderAStandIn) {
  run();
  // The article without a Message-ID is stored too, its stand-in id
  // recorded beside the three Message-IDs.
  EXPECT_EQ(figures.imported, 4);
  EXPECT_EQ(figures.skipped, 0);
  ForumsRecord db;
  ASSERT_TRUE(findDatabase("comp.lang.test", db));
  EXPECT_EQ(db.TYPE, 3);
  openDatabase(db.DIRNUMBER, {3, 4, 5, 6, 7, 25});
  EXPECT_EQ(MsgIdIndex().records(), 4);
  // The parent is stored under the number the earlier reply registered.
  MsgNmbr().clear();
  MsgNmbr().rec().MSGNUMBER = parentNumber;
  ASSERT_EQ(MsgNmbr().get(MSG::IdKey), 0);
  uint32_t parentThread = MsgNmbr().rec().THREADNUMBER;
  // The later answer joins the parent's thread and addresses its author.
  MsgNmbr().clear();
  MsgNmbr().rec().MSGNUMBER = answerNumber;
  ASSERT_EQ(MsgNmbr().get(MSG::IdKey), 0);
  EXPECT_EQ(MsgNmbr().rec().THREADNUMBER, parentThread);
  EXPECT_EQ(MsgNmbr().rec().REFNUMBER, parentNumber);
  Person().clear();
  Person().rec().PERSONID = MsgNmbr().rec().TOID;
  ASSERT_EQ(Person().get(PER::PersonKey), 0);
  EXPECT_EQ(fieldText(Person().rec().ADDRESS), "a@example.com");
  EXPECT_EQ(Sections().records(), 1);
  OP_CLOSE(CloseCounted, {3, 4, 5, 6, 7, 25});
}

TEST_F(NewsStoring, TheSameArticlesAgainAreDuplicates) {
  run();
  ImportRun.ImpPath = sources.string();
  run();
  EXPECT_EQ(figures.imported, 0);
  EXPECT_EQ(figures.skipped, 4);  // the one without a Message-ID among them
  ForumsRecord db;
  ASSERT_TRUE(findDatabase("comp.lang.test", db));
  EXPECT_EQ(db.MSGCOUNT, 4u);
  openDatabase(db.DIRNUMBER, {3, 25});
  EXPECT_EQ(MsgNmbr().records(), 4);
  EXPECT_EQ(MsgIdIndex().records(), 4);
  OP_CLOSE(CloseCounted, {3, 25});
}

}  // namespace
}  // namespace vm::test

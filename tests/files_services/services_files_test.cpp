// The services that work on the record files of a database: the duplicate
// text test, the recounts of a person and the removal of a database.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "platform/core/text.h"
#include "tests/support/program_dir.h"

namespace vm {
namespace {

// A program directory with database F1 current.
class DatabaseFixture : public ::testing::Test {
 protected:
  test::ProgramDir dir;
  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "F1");
    Mem.Dirnamn = "F1";
    // RemoveDatabase takes the database to remove from here; the value 10 in the forum and batch
    // records below refers to it.
    Mem.ForumNumber = 10;
  }
  void TearDown() override { closeAllFiles(); }
};

// ---- DupString ----

class DuplicateText : public DatabaseFixture {
 protected:
  void SetUp() override {
    // The base sets the directory and the current database first, since the message texts are
    // opened inside F1.
    DatabaseFixture::SetUp();
    OP_CLOSE(OpenShared, {4});
    // Text 1 has 11 characters. Text 2 is 10 longer, text 4 is 25 longer, text 3 differs in its
    // first character and text 5 adds only blanks.
    store(1, "Hello world");
    store(2, "Hello world" + std::string(10, '+'));
    store(3, "Xello world");
    store(4, "Hello world" + std::string(25, '+'));
    store(5, "Hello world   ");
  }
  void store(uint32_t id, const std::string& text) {
    MsgText().clear();
    MsgText().rec().MSGNUMBER = id;
    // The text is a memo kept beside the fixed record, so it is set apart from the fields.
    MsgText().memo(TXT::MSGTEXT) = text;
    ASSERT_EQ(MsgText().add(), store::Ok);
  }
};

struct DupCase {
  const char* name;
  uint32_t a, b;
  bool duplicate;
};

TEST_F(DuplicateText, StoredTexts) {
  const DupCase cases[] = {
      {"TenMoreCharacters", 1, 2, true},      {"EitherOrder", 2, 1, true},
      {"FirstCharacterDiffers", 1, 3, false}, {"TwentyFiveMore", 1, 4, false},
      {"TrailingBlanksIgnored", 1, 5, true},  {"SecondNotStored", 1, 99, false},
      {"FirstNotStored", 99, 1, false},       {"NeitherStored", 98, 99, false},
  };
  // Mode 2 compares two stored texts. A longer text still counts as a duplicate when it goes on
  // for 10 characters, but not for 25, and the order of the ids does not matter. An id that is not
  // stored gives false, even when both are missing.
  for (const DupCase& c : cases) EXPECT_EQ(DupString(2, c.a, c.b), c.duplicate) << c.name;
}

TEST_F(DuplicateText, StagedMessage) {
  // Mode 1 compares the staged text with a stored one. This one is 9 characters longer than text 1
  // and "Hello" is 6 shorter; both agree with it over the shorter length, while "Bye" differs at
  // once.
  NewHR().memo(NHR::MSGTEXT) = "Hello world and more";
  EXPECT_TRUE(DupString(1, 1, 0));
  NewHR().memo(NHR::MSGTEXT) = "Hello";
  EXPECT_TRUE(DupString(1, 1, 0));
  NewHR().memo(NHR::MSGTEXT) = "Bye";
  EXPECT_FALSE(DupString(1, 1, 0));
}

// A short staged message is not a duplicate of a text that is not there.
TEST_F(DuplicateText, MissingStoredTextIsNeverADuplicate) {
  NewHR().memo(NHR::MSGTEXT) = "Short note";
  EXPECT_FALSE(DupString(1, 42, 0));
  // An empty staged text and a missing stored one would differ by no characters at all, so the
  // missing record has to decide.
  NewHR().memo(NHR::MSGTEXT) = "";
  EXPECT_FALSE(DupString(1, 42, 0));
}

TEST_F(DuplicateText, OtherModesAndTheBufferLeftBehind) {
  // Modes other than 1 and 2 give false even for a text compared with itself.
  EXPECT_FALSE(DupString(0, 1, 1));
  EXPECT_FALSE(DupString(3, 1, 1));
  EXPECT_TRUE(DupString(2, 1, 2));
  // After mode 2 the buffer holds the second message, so a caller that still needs the first must
  // read it again.
  EXPECT_EQ(uint32_t(MsgText().rec().MSGNUMBER), 2u);
  EXPECT_EQ(MsgText().memo(TXT::MSGTEXT), "Hello world" + std::string(10, '+'));
}

// ---- CFromToMail and CFromToMsg ----

class Recount : public DatabaseFixture {
 protected:
  // Shared by mails and messages, so the ids within a test are unique.
  uint32_t nextMail = 1;
  void addMail(const std::string& fromName, uint32_t fromId, const std::string& toName,
               uint32_t toId) {
    Mail().clear();
    MailRecord& m = Mail().rec();
    m.MAILID = nextMail++;
    m.DATE = 80000 + int32_t(m.MAILID);
    // The alpha fields take the first ten characters of a name: "Abercrombie-Fitch" is stored as
    // "Abercrombi". Different persons can therefore share an alpha, and the id has to tell them
    // apart.
    setField(m.FROMALPHA, fromName.substr(0, 10));
    m.FROMID = fromId;
    setField(m.TOALPHA, toName.substr(0, 10));
    m.TOID = toId;
    ASSERT_EQ(Mail().add(), store::Ok);
  }
  void addMessage(const std::string& fromName, uint32_t fromId, const std::string& toName,
                  uint32_t toId) {
    MsgNmbr().clear();
    MsgNmbrRecord& m = MsgNmbr().rec();
    m.MSGNUMBER = nextMail++;
    setField(m.FROMALPHA, fromName.substr(0, 10));
    m.FROMID = fromId;
    setField(m.TOALPHA, toName.substr(0, 10));
    m.TOID = toId;
    ASSERT_EQ(MsgNmbr().add(), store::Ok);
  }
  // Fills the Person buffer without adding a record. The recounts take the person from this buffer
  // and leave the new counts in it.
  void person(uint32_t id, const std::string& lastName, uint32_t from, uint32_t to) {
    Person().clear();
    Person().rec().PERSONID = id;
    setField(Person().rec().LASTNAME, lastName);
    Person().rec().FROMCOUNT = from;
    Person().rec().TOCOUNT = to;
  }
  uint32_t from() { return Person().rec().FROMCOUNT; }
  uint32_t to() { return Person().rec().TOCOUNT; }
};

TEST_F(Recount, MailsOfAPerson) {
  OP_CLOSE(OpenShared, {13, 5});
  const std::string longName = "Abercrombie-Fitch";
  for (int i = 0; i < 3; ++i) addMail(longName, 7, "Doe", 8);
  addMail("Doe", 8, longName, 7);
  addMail("Doe", 8, longName, 7);
  addMail(longName, 9, "Doe", 8);  // same alpha, another person
  person(7, longName, 0, 0);
  // 2 reports that the counts changed, here from 0 and 0 to 3 and 2. The mail of person 9 has the
  // same alpha but is not counted. A repeat returns 0 because the counts are already right.
  EXPECT_EQ(CFromToMail(0), 2);
  EXPECT_EQ(from(), 3u);
  EXPECT_EQ(to(), 2u);
  EXPECT_EQ(CFromToMail(0), 0);
  person(8, "Doe", 3, 3);
  // Doe sent two mails and received four, three from person 7 and one from person 9.
  EXPECT_EQ(CFromToMail(0), 2);
  EXPECT_EQ(from(), 2u);
  EXPECT_EQ(to(), 4u);
}

TEST_F(Recount, PersonWithoutMailByMode) {
  OP_CLOSE(OpenShared, {13, 5});
  addMail("Doe", 8, "Roe", 9);
  person(7, "Nobody", 5, 6);
  // Mode 0 answers 3 for a person without mail and leaves the counts alone. Mode 2 leaves them too
  // but answers 0, and mode 1 sets both to zero and answers 2.
  EXPECT_EQ(CFromToMail(0), 3);
  EXPECT_EQ(from(), 5u);
  EXPECT_EQ(to(), 6u);
  EXPECT_EQ(CFromToMail(2), 0);
  EXPECT_EQ(from(), 5u);
  EXPECT_EQ(CFromToMail(1), 2);
  EXPECT_EQ(from(), 0u);
  EXPECT_EQ(to(), 0u);
}

TEST_F(Recount, MessagesOfAPersonAndTheStarter) {
  OP_CLOSE(OpenShared, {3, 5});
  addMessage("Smith", 4, "Jones", 5);
  // A message to id 0 counts for its sender but for no receiver.
  addMessage("Smith", 4, "All", 0);
  addMessage("Jones", 5, "Smith", 4);
  person(4, "Smith", 0, 0);
  EXPECT_EQ(CFromToMsg(), 2);
  EXPECT_EQ(from(), 2u);
  EXPECT_EQ(to(), 1u);
  // SemaFore passes on the result of the recount it starts, so it shows the same 0 and 3 as a
  // direct call.
  EXPECT_EQ(SemaFore(CountMessagesCode), 0);  // unchanged now
  person(6, "Nobody", 0, 0);
  EXPECT_EQ(SemaFore(CountMessagesCode), 3);
}

// ---- RemoveDatabase ----

class RemoveDatabaseTest : public DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    clearStarters();
    OP_CLOSE(OpenShared, {2, 34, 35});
    addForum(10, "Removed");
    addForum(11, "Kept");
  }
  void addForum(uint32_t id, const std::string& name) {
    Forums().clear();
    Forums().rec().ID = id;
    Forums().rec().DIRNUMBER = id;
    setField(Forums().rec().DESCRIPTION, name);
    ASSERT_EQ(Forums().add(), store::Ok);
  }
  // DATABASE is the target of the forum import and MAILBOX that of the mail import; the three
  // flags switch the kinds of import on.
  void addBatch(uint32_t id, uint32_t database, uint32_t mailbox, uint8_t mail, uint8_t forum,
                uint8_t news) {
    Batch().clear();
    BatchRecord& b = Batch().rec();
    b.ID = id;
    b.TYPE = 1;
    b.DATABASE = database;
    b.MAILBOX = mailbox;
    b.MAILMSG = mail;
    b.FORUMMSG = forum;
    b.NEWSGROUPMSG = news;
    ASSERT_EQ(Batch().add(), store::Ok);
  }
  void addItem(uint32_t task, uint32_t batch) {
    TaskItem().clear();
    TaskItem().rec().TASKID = task;
    TaskItem().rec().BATCHID = batch;
    ASSERT_EQ(TaskItem().add(), store::Ok);
  }
  // A hit also loads the record into the Batch buffer, where the field checks that follow read it.
  bool batch(uint32_t id) {
    Batch().rec().ID = id;
    return Batch().get(BAT::IDKEY) == store::Ok;
  }
  bool forum(uint32_t id) {
    Forums().rec().ID = id;
    return Forums().get(FOR::ForumKey) == store::Ok;
  }
  bool item(uint32_t task, uint32_t batch) {
    TaskItem().rec().TASKID = task;
    TaskItem().rec().BATCHID = batch;
    return TaskItem().get(TIM::TASKKEY) == store::Ok;
  }
};

TEST_F(RemoveDatabaseTest, DetachesPredefinedImportsAndDeletesTheRecord) {
  addBatch(101, 10, 0, 0, 1, 0);   // imports only into the database: goes
  addBatch(102, 11, 10, 1, 1, 0);  // keeps its forum import
  addBatch(103, 11, 0, 0, 1, 0);   // another database
  addBatch(104, 12, 0, 0, 0, 0);   // imports nothing, but never named it
  // Two tasks use batch 101, and both items must go with it. Task 1 also runs batch 102, and that
  // item must stay.
  addItem(1, 101);
  addItem(2, 101);
  addItem(1, 102);
  EXPECT_EQ(SemaFore(RemoveDatabaseCode), 0);
  EXPECT_FALSE(forum(10));
  EXPECT_TRUE(forum(11));
  EXPECT_FALSE(batch(101));
  EXPECT_FALSE(item(1, 101));
  EXPECT_FALSE(item(2, 101));
  // Must come directly before the field checks, as it loads the record they read. The mail target
  // was 10, so it and its flag are cleared, while the forum import into 11 is untouched.
  ASSERT_TRUE(batch(102));
  EXPECT_EQ(uint32_t(Batch().rec().MAILBOX), 0u);
  EXPECT_EQ(Batch().rec().MAILMSG, 0);
  EXPECT_EQ(uint32_t(Batch().rec().DATABASE), 11u);
  EXPECT_EQ(Batch().rec().FORUMMSG, 1);
  EXPECT_TRUE(item(1, 102));
  EXPECT_TRUE(batch(103));
  // Having no imports left is a reason to delete only for a batch that named the removed database.
  EXPECT_TRUE(batch(104));
  // The removal closes as often as it opens, so the count is back at one.
  EXPECT_EQ(openCount(2), 1);  // the test's own open
  EXPECT_TRUE(dir.boxes().shown.empty());
}

// With no current database every import without a forum target would
// otherwise lose its forum and mail kinds and be deleted.
TEST_F(RemoveDatabaseTest, NothingHappensWithoutACurrentDatabase) {
  // Both targets are 0 and would equal a current database of 0.
  addBatch(201, 0, 0, 1, 1, 0);
  addItem(1, 201);
  Mem.ForumNumber = 0;
  RemoveDatabase();
  ASSERT_TRUE(batch(201));
  EXPECT_EQ(Batch().rec().MAILMSG, 1);
  EXPECT_EQ(Batch().rec().FORUMMSG, 1);
  EXPECT_TRUE(item(1, 201));
  EXPECT_TRUE(forum(10));
  EXPECT_TRUE(forum(11));
}

}  // namespace
}  // namespace vm

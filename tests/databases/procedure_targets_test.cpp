// The target databases of the predefined import form: what it shows when it
// opens a procedure, and its look-ups through the database selection list.
#include <gtest/gtest.h>

#include "lib/files/settings.h"
#include "lib/import/wizard_logic.h"
#include "tests/databases/databases_fixture.h"

namespace vm {
namespace {

class ProcedureTargetsTest : public test::DatabasesTest {
 protected:
  ProcedureTargetsTest() {
    addDatabase(10, "Ann", 1, 2);
    addDatabase(11, "Bob's forum", 2, 1);
    addDatabase(12, "Comp news", 3, 3);
  }
  void setDefaultMailbox(int32_t id) {
    std::string unused;
    ASSERT_TRUE(Konfig(2, 19, id, unused));
  }
};

TEST_F(ProcedureTargetsTest, OpeningKeepsOnlyTargetsThatStillExist) {
  struct Case {
    const char* what;
    uint32_t mailbox, database;
    int32_t defaultMailbox;
    uint32_t wantMailbox;
    const char* wantMailboxName;
    uint32_t wantForum;
    const char* wantForumName;
    int32_t wantDefault;
  } cases[] = {
      {"both stored", 10, 11, 0, 10, "Ann", 11, "Bob's forum", 0},
      {"the default mailbox", 0, 0, 10, 10, "Ann", 0, "", 10},
      {"a default mailbox that was deleted", 0, 0, 99, 0, "", 0, "", 0},
      {"a stored mailbox that was deleted", 98, 0, 10, 0, "", 0, "", 10},
      {"a mailbox that is a forum database", 11, 0, 0, 0, "", 0, "", 0},
      {"a newsgroup target", 10, 12, 0, 10, "Ann", 12, "Comp news", 0},
      {"a forum target that was deleted", 10, 77, 0, 10, "Ann", 0, "", 0},
      {"a forum target that is a mailbox", 10, 10, 0, 10, "Ann", 0, "", 0},
  };
  for (const auto& c : cases) {
    setDefaultMailbox(c.defaultMailbox);
    BatchRecord b{};
    b.MAILBOX = c.mailbox;
    b.DATABASE = c.database;
    ProcedureTargets t;
    t.open(b);
    EXPECT_EQ(t.mailbox, c.wantMailbox) << c.what;
    EXPECT_EQ(b.MAILBOX, c.wantMailbox) << c.what;
    EXPECT_EQ(t.mailboxName, c.wantMailboxName) << c.what;
    EXPECT_EQ(t.forum, c.wantForum) << c.what;
    EXPECT_EQ(b.DATABASE, c.wantForum) << c.what;
    EXPECT_EQ(t.forumName, c.wantForumName) << c.what;
    EXPECT_EQ(generalSetting(19), c.wantDefault) << c.what;
    EXPECT_FALSE(t.noMailDatabase) << c.what;
  }
}

TEST_F(ProcedureTargetsTest, TheLookUpsAlwaysOfferTheListOfTheirKind) {
  BatchRecord b{};
  ProcedureTargets t;
  t.open(b);
  // A name that matches one database still opens the list, on that name.
  t.forumName = "Bob";
  scriptList("Bob's forum");
  EXPECT_TRUE(t.lookUpForum());
  EXPECT_EQ(listOpened, 1);
  EXPECT_EQ(listMode, 1);
  EXPECT_EQ(listShownName, "Bob's forum");
  EXPECT_EQ(t.forum, 11u);
  EXPECT_EQ(t.forumName, "Bob's forum");
  // The mail look-up offers mail databases only.
  EXPECT_FALSE(t.lookUpMailbox());
  EXPECT_EQ(t.mailbox, 0u);
  scriptList("Ann");
  EXPECT_TRUE(t.lookUpMailbox());
  EXPECT_EQ(t.mailbox, 10u);
  EXPECT_EQ(t.mailboxName, "Ann");
  // A look-up closed without a choice clears its target, and only it.
  scriptList("");
  EXPECT_FALSE(t.lookUpForum());
  EXPECT_EQ(t.forum, 0u);
  EXPECT_EQ(t.forumName, "");
  EXPECT_EQ(t.mailbox, 10u);
  EXPECT_FALSE(t.lookUpMailbox());
  EXPECT_EQ(t.mailbox, 0u);
  EXPECT_EQ(t.mailboxName, "");
}

TEST_F(ProcedureTargetsTest, WithoutAnyMailDatabaseMailTypesAreNotOffered) {
  BatchRecord b{};
  ProcedureTargets t;
  t.open(b);
  EXPECT_FALSE(t.noMailDatabase);  // "Ann" exists, though no mailbox is set
  ProcedureTargets none;
  OP_CLOSE(OpenShared, {2});
  Forums().clear();
  Forums().rec().ID = 10;
  ASSERT_EQ(Forums().get(FOR::ForumKey), 0);
  ASSERT_EQ(Forums().erase(), 0);
  OP_CLOSE(CloseCounted, {2});
  none.open(b);
  EXPECT_TRUE(none.noMailDatabase);
}

}  // namespace
}  // namespace vm

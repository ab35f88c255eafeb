// A transaction over several files of a database commits them together or
// rolls them all back.
#include <gtest/gtest.h>

#include "lib/files/file_layer.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "platform/core/text.h"
#include "tests/files/files_fixture.h"

namespace vm {
namespace {

using test::FilesTest;

class Transactions : public FilesTest {
 protected:
  Transactions() { OP_CLOSE(OpenShared, {3, 4, 5}); }
  // Adds one message: header, text and sender, each in mode 8.
  bool addMessage(uint32_t number) {
    MsgNmbr().clear();
    MsgNmbr().rec().MSGNUMBER = number;
    MsgText().clear();
    MsgText().rec().MSGNUMBER = number;
    MsgText().memo(TXT::MSGTEXT) = "text of " + std::to_string(number);
    Person().clear();
    Person().rec().PERSONID = number;
    setField(Person().rec().PERSONSTRING, "PERSON " + std::to_string(number));
    return UppDat(MsgNmbr(), OpAdd, TransactionMode) && UppDat(MsgText(), OpAdd, TransactionMode) &&
           UppDat(Person(), OpAdd, TransactionMode);
  }
  int64_t total() { return MsgNmbr().records() + MsgText().records() + Person().records(); }
};

TEST_F(Transactions, CommitWritesEveryFile) {
  store::Transaction t;
  ASSERT_EQ(t.begin({&MsgNmbr(), &MsgText(), &Person()}, 5), 0);
  ASSERT_FALSE(CheckTransaction(t));
  ASSERT_TRUE(addMessage(1));
  ASSERT_TRUE(addMessage(2));
  ASSERT_EQ(t.commit(), 0);
  OP_CLOSE(ForceClose, {3, 4, 5});
  OP_CLOSE(OpenShared, {3, 4, 5});
  EXPECT_EQ(total(), 6);
}

TEST_F(Transactions, AFailureRollsBackEveryFile) {
  ASSERT_TRUE(addMessage(1));  // outside a transaction: stays
  store::Transaction t;
  ASSERT_EQ(t.begin({&MsgNmbr(), &MsgText(), &Person()}, 5), 0);
  ASSERT_TRUE(addMessage(2));
  EXPECT_FALSE(addMessage(1));  // duplicate header: everything of this transaction goes
  EXPECT_FALSE(t.active());
  EXPECT_EQ(total(), 3);
  EXPECT_TRUE(dir.boxes().sawText("The last transaction is rolled back."));
}

TEST_F(Transactions, LeavingScopeUncommittedRollsBack) {
  {
    store::Transaction t;
    ASSERT_EQ(t.begin({&MsgNmbr(), &MsgText(), &Person()}, 5), 0);
    ASSERT_TRUE(addMessage(7));
  }
  EXPECT_EQ(total(), 0);
}

}  // namespace
}  // namespace vm

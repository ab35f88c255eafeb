// The view hand-over blocks: cleared at first use, whole-block stores and
// fetches, the two blocks apart.
#include "app/browse/view_handover.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/core/text.h"

namespace vm {
namespace {

class ViewHandOverTest : public ::testing::Test {
 protected:
  void SetUp() override { resetViewHandOver(); }
  void TearDown() override { resetViewHandOver(); }
};

TEST_F(ViewHandOverTest, FetchBeforeAnyStoreIsCleared) {
  MailViewRequest mail;
  mail.view = 5;
  mail.mailId = 77;
  MailViewHandOver(FetchView, mail);
  EXPECT_EQ(mail.view, 0);
  EXPECT_EQ(mail.mailId, 0u);
  EXPECT_EQ(std::string(mail.pairAlpha, 25), std::string(25, ' '));
  EXPECT_EQ(std::string(mail.toAlpha, 10), std::string(10, ' '));
  MsgViewRequest msg;
  msg.threadNumber = 9;
  MsgViewHandOver(FetchView, msg);
  EXPECT_EQ(msg.threadNumber, 0u);
  EXPECT_EQ(std::string(msg.threadAlpha, 10), std::string(10, ' '));
}

// An action other than store or fetch clears on first use and then does
// nothing.
TEST_F(ViewHandOverTest, OtherActionsOnlyClear) {
  MailViewRequest stored;
  stored.view = 4;
  stored.count = 1;
  MailViewHandOver(StoreView, stored);
  MailViewRequest other;
  other.view = 8;
  MailViewHandOver(1, other);
  EXPECT_EQ(other.view, 8);
  MailViewRequest fetched;
  MailViewHandOver(FetchView, fetched);
  EXPECT_EQ(fetched, stored);
}

TEST_F(ViewHandOverTest, StoringOneBlockLeavesTheOther) {
  MailViewRequest mail;
  mail.view = 4;
  mail.mailId = 500123;
  mail.pairId = 300010;
  setField(mail.pairAlpha, "SMITH");
  setField(mail.fromAlpha, "SMITH");
  setField(mail.toAlpha, "JONES");
  mail.keyWordId = 12;
  mail.topicId = 13;
  MailViewHandOver(StoreView, mail);
  MsgViewRequest msg;
  MsgViewHandOver(FetchView, msg);
  EXPECT_EQ(msg.view, 0);
  MsgViewRequest forum;
  forum.view = 3;
  forum.msgNumber = 42;
  MsgViewHandOver(StoreView, forum);
  MailViewRequest back;
  MailViewHandOver(FetchView, back);
  EXPECT_EQ(back, mail);
}

// Concurrent stores of two distinct blocks: every fetch is one of them whole.
TEST_F(ViewHandOverTest, CopiesMoveWholeBlocks) {
  MailViewRequest a, b;
  a.view = 1;
  a.mailId = 1;
  a.topicId = 1;
  b.view = 2;
  b.mailId = 2;
  b.topicId = 2;
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) MailViewHandOver(StoreView, i % 2 ? a : b);
  });
  int mixed = 0;
  for (int i = 0; i < 20000; ++i) {
    MailViewRequest r;
    MailViewHandOver(FetchView, r);
    if (r.view != 0 && !(r == a) && !(r == b)) ++mixed;
  }
  writer.join();
  EXPECT_EQ(mixed, 0);
}

}  // namespace
}  // namespace vm

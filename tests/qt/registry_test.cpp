// The window registry's five operations.
#include <gtest/gtest.h>

#include <vector>

#include "platform/qt/window_registry.h"

namespace vm {
namespace {

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry is shared by the whole process, so entries left by another test would upset the
    // lookups and counts here.
    clearRegistry();
    previous_ = setCloseRequester([this](int t) { asked.push_back(t); });
  }
  void TearDown() override {
    // The requester set above captures this fixture, so the previous one has to be back before the
    // fixture is destroyed.
    setCloseRequester(previous_);
    clearRegistry();
  }
  std::vector<int> asked;
  CloseRequester previous_;
};

TEST_F(Registry, NameLookupFindsTheThreadUntilItUnregisters) {
  TmCreate(3, nullptr, NotToolsGroup, "BrowseMail");
  // Empty arguments match anything, and names are compared without regard to case. The group given
  // first narrows the search: BrowseMail belongs to NotToolsGroup, so asking in FindGroup gives 0.
  EXPECT_EQ(TmGetId("", "", "BrowseMail"), 3);
  EXPECT_EQ(TmGetId("", "", "browsemail"), 3);
  EXPECT_EQ(TmGetId(FindGroup, "", "BrowseMail"), 0);
  EXPECT_EQ(TmDestroy(3), 1);
  EXPECT_EQ(TmGetId("", "", "BrowseMail"), 0);
  // A second removal finds no entry and answers 0.
  EXPECT_EQ(TmDestroy(3), 0);
}

TEST_F(Registry, ReRegisteringAThreadReplacesItsEntry) {
  TmCreate(4, nullptr, FindGroup, "MailFind");
  // The thread number identifies an entry, so the old name must no longer be found.
  TmCreate(4, nullptr, FindGroup, "FindText");
  EXPECT_EQ(TmGetId("", "", "MailFind"), 0);
  EXPECT_EQ(TmGetId("", "", "FindText"), 4);
  EXPECT_EQ(registryEntries().size(), 1u);
}

TEST_F(Registry, QueryAnswersPerGroup) {
  std::vector<RegistryEntry> q;
  EXPECT_EQ(TmQuery(ImportGroup, q), 0);
  TmCreate(5, nullptr, ImportGroup, "ImportIt");
  TmCreate(6, nullptr, NotToolsGroup, "ImportMeny");
  EXPECT_NE(TmQuery(ImportGroup, q), 0);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].name, "ImportIt");
  EXPECT_EQ(TmQuery(FindGroup, q), 0);
  // The vector still held ImportIt from the query before, so a query without matches has to empty
  // it.
  EXPECT_TRUE(q.empty());
}

TEST_F(Registry, DestroyGroupAsksEachMemberAndReturnsAtOnce) {
  TmCreate(7, nullptr, FindGroup, "MailFind");
  TmCreate(8, nullptr, FindGroup, "ThreadTree");
  TmCreate(9, nullptr, NotToolsGroup, "BrowseMail");
  EXPECT_EQ(TmDestroyGroup(FindGroup), 2);
  // Requests go out in the order of registration, and thread 9 is left alone because it belongs to
  // another group.
  EXPECT_EQ(asked, (std::vector<int>{7, 8}));
  // The windows close on their own threads: they stay registered until then.
  std::vector<RegistryEntry> q;
  EXPECT_EQ(TmQuery(FindGroup, q), 2);
}

}  // namespace
}  // namespace vm

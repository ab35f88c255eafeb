// The type table, default masks and the definition check.
#include "lib/import/import_types.h"

#include <gtest/gtest.h>

#include "lib/import/import_run.h"
#include "tests/support/program_dir.h"

namespace vm {
namespace {

TEST(LoadImportTypes, TypeZeroBecomesWinCimWithAnEmptyList) {
  std::vector<ImportTypeEntry> list = {{"x", 1}};
  int32_t type = 0;
  std::string name;
  LoadImportTypes(type, name, list);
  EXPECT_EQ(type, 17);
  EXPECT_EQ(name, "WinCIM");
  EXPECT_TRUE(list.empty());
}

TEST(LoadImportTypes, ListsExactlyTheTwentyFiveTypesPadded) {
  std::vector<ImportTypeEntry> list;
  int32_t type = 11;
  std::string name;
  LoadImportTypes(type, name, list);
  ASSERT_EQ(list.size(), 25u);
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(list[i].number, i + 1);
    EXPECT_EQ(list[i].name.size(), 22u);
    EXPECT_NE(list[i].name.substr(0, 6), "Reserv");
  }
  EXPECT_EQ(name, "NavCIS 1.7x-          ");
  type = 26;
  LoadImportTypes(type, name, list);
  EXPECT_EQ(list.size(), 25u);
  EXPECT_EQ(name, "");
}

TEST(DefaultMasks, SetsTheTypesMasksAndIgnoresUnknownTypes) {
  struct Case {
    int type;
    const char* masks;
  } cases[] = {{3, "FCABINET.DAT"},
               {16, "*."},
               {17, "*.THD;*.MSG;*.PLX"},
               {13, "*.MSG;*.PRG;*.OBS"},
               {19, "*.MSG;*.OLD"},
               {23, "*.MBX"},
               {24, "*.NCH"},
               {25, "*.SAV"},
               {11, "HRECV.DBF"}};
  for (const Case& c : cases) {
    DefaultMasks(c.type);
    EXPECT_EQ(ImportRun.ImpMasks, c.masks) << c.type;
  }
  ImportRun.ImpMasks = "keep";
  DefaultMasks(26);
  EXPECT_EQ(ImportRun.ImpMasks, "keep");
}

TEST(ImportTypeNumber, MatchesNamesWithTrailingBlanks) {
  EXPECT_EQ(importTypeNumber("Netscape Mail         "), 22);
  EXPECT_EQ(importTypeNumber("netscape mail"), 0);
  EXPECT_EQ(importTypeName(18), "Agent");
}

class CheckImpDefTest : public ::testing::Test {
 protected:
  test::ProgramDir dir;
  void SetUp() override { resetImportRunContext(); }
};

TEST_F(CheckImpDefTest, ReportsTheFirstFailingRule) {
  struct Case {
    int type;
    uint8_t mail, forum, news;
    uint32_t mailbox, target;
    uint8_t result;
    const char* title;
  } cases[] = {
      {17, 0, 0, 0, 1, 1, 0, " Import definition error!"},
      {1, 1, 1, 0, 0, 5, 0, "No MailBox available!"},  // missing mailbox first
      {1, 0, 1, 0, 0, 0, 0, "Import setup error!"},
      {17, 0, 1, 0, 0, 0, 1, ""},  // type 17 needs no forum target
      {19, 1, 1, 1, 2, 3, 1, ""},
  };
  for (const Case& c : cases) {
    dir.boxes().clear();
    ImportRun.ImpMailWanted = c.mail;
    ImportRun.ImpForumWanted = c.forum;
    ImportRun.ImpNewsWanted = c.news;
    EXPECT_EQ(CheckImpDef(c.type, c.mailbox, c.target), c.result) << c.title;
    if (c.result == 0) {
      ASSERT_EQ(dir.boxes().shown.size(), 1u);
      EXPECT_EQ(dir.boxes().shown[0].title, c.title);
    } else {
      EXPECT_TRUE(dir.boxes().shown.empty());
    }
  }
}

}  // namespace
}  // namespace vm

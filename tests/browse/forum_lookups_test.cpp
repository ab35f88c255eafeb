// The section and thread look-ups of the forum browse: unique, ambiguous
// and unmatched texts, placeholders, and case.
#include "app/browse/forum_lookups.h"

#include <gtest/gtest.h>

#include "lib/files/globals.h"
#include "tests/browse/browse_fixture.h"

namespace vm {
namespace {

class LookupTest : public test::BrowseFixture {
 protected:
  void SetUp() override {
    BrowseFixture::SetUp();
    Mem.ForumType = 1;
    Mem.Description = "Aviation";
    auto picker = [this](uint32_t& id, int32_t, std::string& text, int32_t& count) {
      opened.push_back(text);
      if (!choose) return false;
      id = 1;
      text = "chosen";
      count = 1;
      return true;
    };
    setSectionPicker(picker);
    setThreadPicker(picker);
  }
  void TearDown() override {
    setSectionPicker({});
    setThreadPicker({});
    BrowseFixture::TearDown();
  }
  void addCountedSection(uint32_t id, uint8_t number, const std::string& name, uint32_t count) {
    addSection(id, number, name);
    Sections().rec().MSGCOUNT = count;
    ASSERT_EQ(Sections().put(), store::Ok);
  }

  std::vector<std::string> opened;  // the text each pick list opened with
  bool choose = false;
};

TEST_F(LookupTest, SectionDisplayAndTitles) {
  SectionsRecord r{};
  r.SECTIONNUMBER = 3;
  setField(r.DESCRIPTION, "General");
  EXPECT_EQ(SectionDisplayText(r), "03 General");
  EXPECT_EQ(SectionsPickTitle(4), " Aviation Sections [4]");
  EXPECT_EQ(ThreadsPickTitle(12), " Aviation Threads [12]");
}

// The two digits of section 3, with sections 3 and 4: section 3, no list.
TEST_F(LookupTest, SectionByItsNumber) {
  addCountedSection(703, 3, "General", 17);
  addCountedSection(704, 4, "Gliders", 5);
  uint32_t id = 0;
  int32_t count = 0;
  std::string text = "03";
  EXPECT_TRUE(LookupSection(id, 35, text, count, false));
  EXPECT_EQ(id, 703u);
  EXPECT_EQ(text, "03 General");
  EXPECT_EQ(count, 17);
  EXPECT_TRUE(opened.empty());
  // Always list: the pick list opens on the unique match.
  text = "04 gli";
  EXPECT_FALSE(LookupSection(id, 35, text, count, true));
  EXPECT_EQ(opened, std::vector<std::string>{"04 Gliders"});
  EXPECT_EQ(GlobalResponse, 2);
}

// "0" with sections 1 and 2 matches both: the list opens at section 1.
TEST_F(LookupTest, AmbiguousSectionOpensTheList) {
  addCountedSection(701, 1, "One", 0);
  addCountedSection(702, 2, "Two", 0);
  uint32_t id = 0;
  int32_t count = 0;
  std::string text = "0";
  choose = true;
  EXPECT_TRUE(LookupSection(id, 35, text, count, false));
  EXPECT_EQ(opened, std::vector<std::string>{"01 One"});
  EXPECT_EQ(text, "chosen");
  EXPECT_EQ(GlobalResponse, 1);
}

// A name without its number reads as section 0 and matches nothing; the
// list opens at the nearest section before (none here: blank).
TEST_F(LookupTest, SectionByNameAloneOpensTheList) {
  addCountedSection(701, 1, "One", 0);
  addCountedSection(705, 5, "Five", 0);
  uint32_t id = 9;
  int32_t count = 0;
  std::string text = "One";
  EXPECT_FALSE(LookupSection(id, 35, text, count, false));
  EXPECT_EQ(opened, std::vector<std::string>{"00 "});  // a blank section
  EXPECT_EQ(id, 0u);
  // "03" with sections 1 and 5: the nearest before is section 1.
  text = "03";
  EXPECT_FALSE(LookupSection(id, 35, text, count, false));
  EXPECT_EQ(opened.back(), "01 One");
  // Beyond the last section: the last one.
  text = "09";
  EXPECT_FALSE(LookupSection(id, 35, text, count, false));
  EXPECT_EQ(opened.back(), "05 Five");
}

TEST_F(LookupTest, PlaceholderCountsAsEmpty) {
  addCountedSection(701, 1, "One", 0);
  uint32_t id = 4;
  int32_t count = 2;
  std::string text = "(all sections)";
  EXPECT_TRUE(LookupSection(id, 35, text, count, false));
  EXPECT_EQ(id, 4u);
  EXPECT_TRUE(opened.empty());
  text = "(all threads)";
  EXPECT_FALSE(LookupThread(id, 50, text, count, true));
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(LookupTest, ThreadByTheBeginningOfItsHeading) {
  addThread(801, 700, "Engines and their care");
  addThread(802, 700, "Engine noise");
  addThread(803, 700, "Wings");
  addThread(804, 700, "engineering notes");
  uint32_t id = 0;
  int32_t count = 0;
  // Two headings begin with "engines"? Only one does.
  std::string text = "ENGINES";
  EXPECT_TRUE(LookupThread(id, 50, text, count, false));
  EXPECT_EQ(id, 801u);
  EXPECT_EQ(text, "Engines and their care");
  EXPECT_TRUE(opened.empty());
  // Lower case finds the capitalised heading.
  text = "wing";
  EXPECT_TRUE(LookupThread(id, 50, text, count, false));
  EXPECT_EQ(id, 803u);
  // "engine" begins three headings: the list opens at the first in key order.
  text = "engine";
  EXPECT_FALSE(LookupThread(id, 50, text, count, false));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "Engine noise");
  // The text is cut to the caller's length.
  text = "wi";
  EXPECT_TRUE(LookupThread(id, 3, text, count, false));
  EXPECT_EQ(text, "Win");
}

TEST_F(LookupTest, UnmatchedThreadOpensAtTheNearestBefore) {
  addThread(801, 700, "Alpha");
  addThread(802, 700, "Gamma");
  uint32_t id = 0;
  int32_t count = 0;
  std::string text = "Beta";
  EXPECT_FALSE(LookupThread(id, 50, text, count, false));
  EXPECT_EQ(opened, std::vector<std::string>{"Alpha"});
  EXPECT_EQ(id, 801u);
}

}  // namespace
}  // namespace vm

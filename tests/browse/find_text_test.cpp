// The forum and newsgroup browse's standard find (TEXTFIND) over a fixture
// forum: thread headings as subjects, the nine views' ranges and orders,
// the find's own date range in the date view, the word index's key words.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/browse/find_logic.h"
#include "tests/browse/find_fixture.h"

namespace vm::test {
namespace {

class TextFindTest : public FindFixture {
 protected:
  void SetUp() override {
    FindFixture::SetUp();
    addSection(901, 1, "Garden");
    addSection(902, 2, "Harbour");
    // Two threads sharing their first ten heading characters.
    addThread(10, 901, "Gardening tips");
    addThread(11, 901, "Gardening tools");
    addThread(12, 902, "Boats");
    forumMessage(1, 10, 901, 80001, "tomato seeds", "Gardening ");
    forumMessage(2, 10, 901, 80002, "slug trouble", "Gardening ");
    forumMessage(3, 11, 901, 80003, "slug pellets", "Gardening ");
    forumMessage(4, 12, 902, 80004, "slug on deck", "Boats");
    forumMessage(5, 99, 902, 80005, "no heading at all", "Lost");  // its thread is gone
  }
  static MsgViewRequest view(uint8_t number) {
    MsgViewRequest v;
    v.view = number;
    return v;
  }
  static std::vector<uint32_t> sorted(std::vector<uint32_t> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
};

TEST_F(TextFindTest, MessageNumberViewWalksTheWholeFileHighestFirst) {
  openTextFind(view(1));
  EXPECT_EQ(allFound("slug"), (std::vector<uint32_t>{4, 3, 2}));
  EXPECT_EQ(find->kind().registryName, std::string("FindText"));
  EXPECT_EQ(find->kind().stopwatchSlot, 4);
}

// The thread's heading is the subject; " Newest msg" runs up the thread's
// message numbers, and the walk ends at the other thread of the same alpha.
TEST_F(TextFindTest, ThreadViewComparesTheHeadingAndStaysInItsThread) {
  MsgViewRequest v = view(2);
  v.threadNumber = 10;
  setField(v.threadAlpha, "Gardening ");
  openTextFind(v);
  EXPECT_EQ(next("gardening"), FoundInSubject);
  EXPECT_EQ(ShowMsgId, 1u);
  EXPECT_EQ(next("gardening"), FoundInSubject);
  EXPECT_EQ(ShowMsgId, 2u);
  EXPECT_EQ(next("gardening"), FindEnded);
  EXPECT_EQ(find->recordsRead(), 3u);  // message 3 ended it
}

TEST_F(TextFindTest, SectionViewStaysInItsSectionAndWithoutOneFindsNothing) {
  MsgViewRequest v = view(3);
  v.sectionId = 902;
  openTextFind(v);
  EXPECT_EQ(allFound("slug"), std::vector<uint32_t>{4});
  openTextFind(view(3));
  EXPECT_EQ(next("slug"), FindEnded);
  EXPECT_EQ(find->recordsRead(), 1u);
}

// Without its thread a message has no subject to compare; its text still
// counts.
TEST_F(TextFindTest, AMessageWithoutItsThreadIsSearchedInItsTextOnly) {
  openTextFind(view(1));
  EXPECT_EQ(next("heading"), FoundInText);
  EXPECT_EQ(ShowMsgId, 5u);
  find->fields().searchIn = 2;
  EXPECT_EQ(allFound("boats"), std::vector<uint32_t>{4});
}

// The date view walks the find's own range: forward from its last day down,
// backward from its first day up; only there a range of the user's own
// hides the progress bar.
TEST_F(TextFindTest, DateViewWalksTheFindsDateRange) {
  MsgViewRequest v = view(6);
  v.count = 5;
  openTextFind(v);
  EXPECT_EQ(find->defaultFrom(), 80001);
  EXPECT_EQ(find->defaultTo(), kToday);
  EXPECT_TRUE(find->progressShown());
  find->fields().dateFrom = 80002;
  find->fields().dateTo = 80003;
  find->datesAccepted();
  find->startAtChanged();
  EXPECT_FALSE(find->progressShown());
  EXPECT_EQ(allFound("slug"), (std::vector<uint32_t>{3, 2}));
  find->fields().startAt = 2;
  find->startAtChanged();
  EXPECT_EQ(allFound("slug"), (std::vector<uint32_t>{2, 3}));

  MsgViewRequest t = view(1);
  t.count = 5;
  openTextFind(t);
  find->fields().dateFrom = 80002;
  find->datesAccepted();
  find->startAtChanged();
  EXPECT_TRUE(find->progressShown());
}

TEST_F(TextFindTest, KeyWordViewOfTheWordIndexWalksTheWordsEntries) {
  Mem.IndexType = 1;
  wordEntry(55, 4);
  wordEntry(55, 2);
  wordEntry(56, 3);
  MsgViewRequest v = view(7);
  v.keyWordId = 55;
  openTextFind(v);
  EXPECT_EQ(sorted(allFound("slug")), (std::vector<uint32_t>{2, 4}));
  Mem.IndexType = 0;
}

TEST_F(TextFindTest, KeyWordAndTopicViewsWalkTheirLinks) {
  link(21, 2);
  link(21, 3);
  link(22, 4);
  MsgViewRequest v = view(7);
  v.keyWordId = 21;
  openTextFind(v);
  EXPECT_EQ(allFound("slug"), (std::vector<uint32_t>{3, 2}));
  MsgViewRequest t = view(8);
  t.topicId = 22;
  openTextFind(t);
  EXPECT_EQ(allFound("slug"), std::vector<uint32_t>{4});
}

TEST_F(TextFindTest, SearchViewStartsAtTheBrowsesMessage) {
  for (uint32_t n : {1u, 2u, 3u, 4u}) hit(n);
  MsgViewRequest v = view(9);
  v.msgNumber = 3;
  openTextFind(v);
  EXPECT_EQ(allFound("slug"), (std::vector<uint32_t>{3, 2}));
}

}  // namespace
}  // namespace vm::test

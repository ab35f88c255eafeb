// The text pager: page counts at the limits, the markers, the breaks at a
// blank or without one, and pages that always join to the whole text.
#include "app/browse/text_pager.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/browse/browse_fixture.h"

namespace vm {
namespace {

// A text of n characters without any blank: digits repeating.
std::string solid(size_t n) {
  std::string s(n, 'x');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('0' + i % 10);
  return s;
}

// The page text without its markers.
std::string body(const MsgPage& page) {
  std::string t = page.text;
  if (t.rfind(kContinuedMarker, 0) == 0) t.erase(0, kContinuedMarker.size());
  if (t.size() >= kMoreMarker.size() &&
      t.compare(t.size() - kMoreMarker.size(), kMoreMarker.size(), kMoreMarker) == 0)
    t.resize(t.size() - kMoreMarker.size());
  return t;
}

// Loads the text and collects every page.
std::vector<MsgPage> allPages(TextPager& pager, const std::string& text) {
  MsgPage page;
  std::vector<MsgPage> pages;
  if (!pager.load(text, "", page)) return {page};
  for (int n = 1; n <= page.pageCount; ++n) {
    pager.showPage(n, page);
    pages.push_back(page);
  }
  return pages;
}

struct PageCase {
  const char* name;
  size_t length;
  size_t pages;
};

class PageCountTest : public ::testing::TestWithParam<PageCase> {};

// Each page is text[first .. last] of the whole; between two pages only the
// dropped break blank is missing; the display offset maps the page back.
TEST_P(PageCountTest, PagesJoinToTheWholeText) {
  const std::string text = solid(GetParam().length);
  TextPager pager;
  std::vector<MsgPage> pages = allPages(pager, text);
  ASSERT_EQ(pages.size(), GetParam().pages);
  int32_t expectedFirst = 1;
  std::string joined;
  for (size_t i = 0; i < pages.size(); ++i) {
    const MsgPage& p = pages[i];
    EXPECT_EQ(p.firstPosition, expectedFirst);
    EXPECT_EQ(body(p), text.substr(p.firstPosition - 1, p.lastPosition - p.firstPosition + 1));
    const bool last = i + 1 == pages.size();
    EXPECT_EQ(p.text.ends_with(kMoreMarker), !last && pages.size() > 1) << "page " << i + 1;
    EXPECT_EQ(p.text.starts_with(kContinuedMarker), i > 0) << "page " << i + 1;
    // The page's first text character maps to its first position.
    const int32_t firstOnPage = i == 0 ? 1 : static_cast<int32_t>(kContinuedMarker.size()) + 1;
    EXPECT_EQ(firstOnPage + p.displayOffset, p.firstPosition);
    joined += body(p);
    expectedFirst = p.lastPosition + 1;
  }
  EXPECT_EQ(pages.back().lastPosition, static_cast<int32_t>(text.size()));
  EXPECT_EQ(joined, text);
}

INSTANTIATE_TEST_SUITE_P(Limits, PageCountTest,
                         ::testing::Values(PageCase{"Exactly24000", 24000, 1},
                                           PageCase{"Just24001", 24001, 2},
                                           PageCase{"Exactly48000", 48000, 2},
                                           PageCase{"Just48001", 48001, 3},
                                           PageCase{"Full64000", 64000, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextPager, OnePageLoadLeavesThePageCountAlone) {
  TextPager pager;
  MsgPage page;
  page.pageCount = 3;
  EXPECT_FALSE(pager.load(solid(24000), "", page));
  EXPECT_EQ(page.pageCount, 3);
  EXPECT_EQ(page.text, solid(24000));
  EXPECT_EQ(page.firstPosition, 1);
  EXPECT_EQ(page.lastPosition, 24000);
  EXPECT_EQ(page.displayOffset, 0);
}

TEST(TextPager, TrailingBlanksDoNotCount) {
  TextPager pager;
  MsgPage page;
  EXPECT_FALSE(pager.load(solid(24000) + std::string(500, ' '), "", page));
}

// A blank at 23950 ends page 1 before it; page 2 starts after it.
TEST(TextPager, BreakAtTheFirstBlankOfTheWindow) {
  std::string text = solid(30000);
  text[23950 - 1] = ' ';
  text[23970 - 1] = ' ';
  TextPager pager;
  MsgPage page;
  ASSERT_TRUE(pager.load(text, "", page));
  EXPECT_EQ(page.pageCount, 2);
  EXPECT_EQ(page.lastPosition, 23949);
  EXPECT_EQ(page.text, text.substr(0, 23949) + " ..........<MORE>>");
  pager.showPage(2, page);
  EXPECT_EQ(page.firstPosition, 23951);
  EXPECT_EQ(page.displayOffset, 23951 - 16);
  EXPECT_EQ(page.text, "<CONTINUED>> \r\n" + text.substr(23950));
}

// A blank just outside the window does not count; CR and LF are no blanks.
TEST(TextPager, NoBlankInTheWindowBreaksAt23980) {
  std::string text = solid(30000);
  text[23949 - 1] = ' ';
  text[23981 - 1] = ' ';
  text[23960 - 1] = '\r';
  text[23961 - 1] = '\n';
  TextPager pager;
  MsgPage page;
  ASSERT_TRUE(pager.load(text, "", page));
  EXPECT_EQ(page.lastPosition, 23980);
  pager.showPage(2, page);
  EXPECT_EQ(page.firstPosition, 23981);
}

// The second break of a three-page text, at a blank in 47060-47100.
TEST(TextPager, SecondBreakAtABlank) {
  std::string text = solid(50000);
  text[47080 - 1] = ' ';
  TextPager pager;
  MsgPage page;
  ASSERT_TRUE(pager.load(text, "", page));
  EXPECT_EQ(page.pageCount, 3);
  pager.showPage(2, page);
  EXPECT_EQ(page.lastPosition, 47079);
  EXPECT_TRUE(page.text.ends_with(" ..........<MORE>>"));
  pager.showPage(3, page);
  EXPECT_EQ(page.firstPosition, 47081);
  EXPECT_EQ(page.text, "<CONTINUED>> \r\n" + text.substr(47080));
}

// A two-page text near 48000 characters: page 2 is longer than 24000
// characters and is shown whole.
TEST(TextPager, LongSecondPageIsNeverCut) {
  const std::string text = solid(48000);
  TextPager pager;
  MsgPage page;
  ASSERT_TRUE(pager.load(text, "", page));
  pager.showPage(2, page);
  EXPECT_GT(page.text.size(), 24000u);
  EXPECT_TRUE(page.text.ends_with(text.substr(47990)));
  EXPECT_EQ(page.lastPosition, 48000);
}

TEST(TextPager, SubjectIsPutInFrontBeforeTheCut) {
  TextPager pager;
  MsgPage page;
  ASSERT_TRUE(pager.load(solid(63990) + "   ", "Lunch   ", page));
  EXPECT_EQ(pager.text().size(), 64000u);
  EXPECT_TRUE(pager.text().starts_with("Subject: Lunch\r\n\r\n0123"));
  EXPECT_FALSE(pager.load("Body", "Hello", page));
  EXPECT_EQ(page.text, "Subject: Hello\r\n\r\nBody");
}

// Page numbers that the loaded text does not have leave the page alone.
TEST(TextPager, MissingPagesLeaveTheOutputs) {
  TextPager pager;
  MsgPage page;
  ASSERT_TRUE(pager.load(solid(30000), "", page));
  const MsgPage before = page;
  pager.showPage(3, page);
  EXPECT_EQ(page.text, before.text);
  page.pageCount = 0;
  pager.showPage(2, page);
  EXPECT_EQ(page.text, before.text);
}

class SplitMsgTextTest : public test::BrowseFixture {};

TEST_F(SplitMsgTextTest, ReadsTheStoredTextByItsId) {
  addText(500010, solid(30000));
  MsgPage page;
  EXPECT_EQ(SplitMsgText(1, 500010, page, ""), 1);
  EXPECT_EQ(page.pageCount, 2);
  EXPECT_EQ(SplitMsgText(3, 500010, page, ""), 1);
  EXPECT_EQ(page.firstPosition, 23981);
  EXPECT_EQ(SplitMsgText(2, 500010, page, ""), 1);
  EXPECT_EQ(page.firstPosition, 1);
  EXPECT_EQ(SplitMsgText(9, 500010, page, ""), 0);
}

TEST_F(SplitMsgTextTest, MissingTextShowsTheSubjectAlone) {
  MsgPage page;
  page.text = "old";
  EXPECT_EQ(SplitMsgText(1, 4242, page, ""), 0);
  EXPECT_EQ(page.text, "");
  EXPECT_EQ(SplitMsgText(1, 4242, page, "Hi"), 0);
  EXPECT_EQ(page.text, "Subject: Hi\r\n\r\n");
}

// 8-bit characters and NUL bytes pass through unchanged.
TEST_F(SplitMsgTextTest, BytesAreKept) {
  const std::string text("caf\xE9\0end", 8);
  addText(9, text);
  MsgPage page;
  EXPECT_EQ(SplitMsgText(1, 9, page, ""), 0);
  EXPECT_EQ(page.text, text);
}

}  // namespace
}  // namespace vm

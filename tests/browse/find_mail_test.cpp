// The mail browse's standard find (MAILFIND) without a screen: its options,
// the case and whole-word rules, the end of the view and the restart after
// it, long texts, the date range and its defaults, the views' ranges, the
// word index's key words, the per-tick count and the progress bar.
#include <gtest/gtest.h>

#include "app/browse/find_logic.h"
#include "app/browse/views.h"
#include "platform/core/messages.h"
#include "tests/browse/find_fixture.h"

namespace vm::test {
namespace {

class MailFindTest : public FindFixture {
 protected:
  void SetUp() override {
    FindFixture::SetUp();
    // Newest first along the date key: 103, 102, 101.
    mail(101, 80001, "Cat show", "x");
    mail(102, 80002, "Hello", "Hello, the cat sat");
    mail(103, 80003, "Budget", "CATS everywhere");
  }
};

struct OptionCase {
  const char* name;
  const char* text;
  bool matchCase, wholeWord;
  uint8_t searchIn, startAt;
  int event;
  uint32_t id;
};

const OptionCase kOptionCases[] = {
    {"AnyCaseFindsCapitalsInsideAWord", "cat", false, false, 1, 1, FoundInText, 103},
    {"WholeWordPassesOverCats", "CAT", false, true, 1, 1, FoundInText, 102},
    {"ExactCaseSmallLetters", "cat", true, false, 1, 1, FoundInText, 102},
    {"ExactCaseCapitals", "CAT", true, false, 1, 1, FoundInText, 103},
    {"SubjectOnly", "cat", false, false, 2, 1, FoundInSubject, 101},
    {"SubjectOnlyExactWholeWord", "Cat", true, true, 2, 1, FoundInSubject, 101},
    {"SubjectAndTextBothHoldItSubjectWins", "hello", false, false, 1, 1, FoundInSubject, 102},
    {"OldestFirst", "cat", false, true, 1, 2, FoundInSubject, 101},
    {"NowhereEndsTheView", "dog", false, false, 1, 1, FindEnded, 0},
};

class MailFindOptions : public MailFindTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(MailFindOptions, FindsTheFirstMailThatMatches) {
  const OptionCase& c = GetParam();
  openMailFind(mailView(DateView));
  find->fields().matchCase = c.matchCase;
  find->fields().wholeWord = c.wholeWord;
  find->fields().searchIn = c.searchIn;
  find->fields().startAt = c.startAt;
  find->startAtChanged();
  EXPECT_EQ(next(c.text), c.event);
  if (c.id != 0) {
    EXPECT_EQ(ShowMsgId, c.id);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MailFindOptions, ::testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MailFindTest, EmptyTextStartsNothing) {
  openMailFind(mailView(DateView));
  EXPECT_EQ(next("   "), 0);
  EXPECT_TRUE(browseEvents.empty());
  EXPECT_EQ(timer, 0);
}

TEST_F(MailFindTest, WithoutCaseTheEntryTurnsToCapitals) {
  openMailFind(mailView(DateView));
  next("cat");
  EXPECT_EQ(find->fields().text, "CAT");
  find->fields().matchCase = true;
  next("cat");
  EXPECT_EQ(find->fields().text, "cat");
}

// Each "Next" goes on after the mail found; the end of the view tells the
// browse and the window, and the next "Next" starts again at the top.
TEST_F(MailFindTest, WalksOnFromEachHitAndStartsAgainAfterTheEnd) {
  openMailFind(mailView(DateView));
  find->fields().wholeWord = true;
  EXPECT_EQ(allFound("CAT"), (std::vector<uint32_t>{102, 101}));
  EXPECT_EQ(browseEvents.back(), FindEnded);
  EXPECT_EQ(selfEvents, std::vector<int>{FindEnded});
  EXPECT_TRUE(find->endFlag());
  EXPECT_EQ(timer, 0);
  EXPECT_TRUE(find->controlsEnabled());
  EXPECT_EQ(next("CAT"), FoundInText);
  EXPECT_EQ(ShowMsgId, 102u);
}

TEST_F(MailFindTest, ChangingStartAtRepositionsAtOnce) {
  openMailFind(mailView(DateView));
  find->fields().wholeWord = true;
  EXPECT_EQ(next("cat"), FoundInText);
  EXPECT_EQ(ShowMsgId, 102u);
  find->fields().startAt = 2;
  find->startAtChanged();
  EXPECT_EQ(next("cat"), FoundInSubject);
  EXPECT_EQ(ShowMsgId, 101u);
}

TEST_F(MailFindTest, TheEndOfTheViewIsReportedInABox) {
  openMailFind(mailView(DateView));
  next("dog");
  ScopedScriptedMessages boxes;
  find->reportEnd();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "No more messages in this direction!");
  EXPECT_EQ(boxes.shown[0].title, " End of File!");
  EXPECT_EQ(boxes.shown[0].icon, Icon::Information);
  EXPECT_EQ(boxes.shown[0].buttons, BtnOk);
  EXPECT_EQ(asterisks, 0);
}

// With the completion time asked for, every end shows the time of its own
// walk, not the first walk's figure again.
TEST_F(MailFindTest, EachEndShowsItsOwnCompletionTime) {
  int32_t on = 1;
  std::string none;
  ASSERT_TRUE(Konfig(7, StandardFind::CompletionSetting, on, none));
  openMailFind(mailView(DateView));
  ScopedScriptedMessages boxes;
  for (int seconds : {5, 12}) {
    clock = 1000;
    next("dog");
    clock = 1000 + seconds * 100;
    find->reportEnd();
  }
  ASSERT_EQ(boxes.shown.size(), 4u);
  EXPECT_EQ(boxes.shown[0].text, "The time for completion was: 5 seconds");
  EXPECT_EQ(boxes.shown[0].title, " Standard Search  ");
  EXPECT_EQ(boxes.shown[2].text, "The time for completion was: 12 seconds");
  EXPECT_EQ(boxes.shown[3].title, " End of File!");
  EXPECT_EQ(asterisks, 2);
}

// A 16-bit length would make every text past 32,767 characters a miss.
TEST_F(MailFindTest, FindsAStringNearTheEndOfA40000CharacterText) {
  std::string text(40000, 'z');
  text.replace(39980, 8, " NEEDLE ");
  ASSERT_EQ(text.size(), 40000u);
  mail(104, 80004, "Long one", text);
  openMailFind(mailView(DateView));
  find->fields().wholeWord = true;
  EXPECT_EQ(next("needle"), FoundInText);
  EXPECT_EQ(ShowMsgId, 104u);
}

TEST_F(MailFindTest, DefaultRangeReachesMailDatedInTheFuture) {
  mail(104, kToday + 30, "Later", "future plans");
  openMailFind(mailView(DateView));
  EXPECT_EQ(find->defaultFrom(), 80001);
  EXPECT_EQ(find->defaultTo(), kToday + 30);
  EXPECT_EQ(find->fields().dateTo, kToday + 30);
  EXPECT_EQ(next("future"), FoundInText);
  EXPECT_EQ(ShowMsgId, 104u);
}

TEST_F(FindFixture, DefaultRangeOfAnEmptyFileIsToday) {
  StandardFind& f = openMailFind(mailView(DateView));
  EXPECT_EQ(f.defaultFrom(), kToday);
  EXPECT_EQ(f.defaultTo(), kToday);
  EXPECT_EQ(next("anything"), FindEnded);
}

// Mail outside the range is read but never compared; the changed range
// takes the progress bar away.
TEST_F(MailFindTest, MailOutsideTheDateRangeIsNeverCompared) {
  MailViewRequest v = mailView(DateView);
  v.count = 3;
  openMailFind(v);
  EXPECT_TRUE(find->progressShown());
  find->fields().dateFrom = 80002;
  find->fields().dateTo = 80002;
  find->datesAccepted();
  EXPECT_FALSE(find->datesAtDefaults());
  EXPECT_EQ(allFound("cat"), std::vector<uint32_t>{102});
  EXPECT_EQ(ShowMsgId, 102u);  // 101 came by after it, uncompared
  EXPECT_FALSE(find->progressShown());
  find->fields().dateFrom = find->defaultFrom();
  find->fields().dateTo = find->defaultTo();
  find->datesAccepted();
  EXPECT_TRUE(find->datesAtDefaults());
}

TEST_F(FindFixture, PartnerViewStopsAtTheFirstMailOfAnotherPartner) {
  mail(301, 80001, "a", "nothing", 5, "Abel");
  mail(302, 80001, "b", "cat food", 5, "Abel");
  mail(303, 80002, "c", "nothing", 2, "Andersson");
  mail(304, 80003, "d", "nothing", 2, "Andersson");
  mail(305, 80004, "e", "cat litter", 3, "Berg");
  MailViewRequest v = mailView(PartnerView);
  v.pairId = 2;
  setField(v.pairAlpha, "Andersson");
  for (uint8_t start : {1, 2}) {
    SCOPED_TRACE(int(start));
    openMailFind(v);
    find->fields().startAt = start;
    find->startAtChanged();
    EXPECT_EQ(next("cat"), FindEnded);
    // Two of the partner's mails and the first one outside.
    EXPECT_EQ(find->recordsRead(), 3u);
  }
  // No partner chosen: every mail in partner order.
  openMailFind(mailView(PartnerView));
  EXPECT_EQ(allFound("cat"), (std::vector<uint32_t>{302, 305}));
}

// A partner changed in the same view holds from the next "Next" on: the
// walk ends at the first mail outside it, and then starts at its first.
TEST_F(FindFixture, AnotherPartnerInTheSameViewEndsTheWalkAtOnce) {
  mail(303, 80002, "c", "nothing", 2, "Andersson");
  mail(305, 80004, "e", "cat litter", 3, "Berg");
  MailViewRequest v = mailView(PartnerView);
  v.pairId = 2;
  setField(v.pairAlpha, "Andersson");
  openMailFind(v);
  v.pairId = 3;
  setField(v.pairAlpha, "Berg");
  MailViewHandOver(StoreView, v);
  EXPECT_EQ(next("cat"), FindEnded);
  EXPECT_EQ(find->recordsRead(), 1u);
  EXPECT_EQ(next("cat"), FoundInText);
  EXPECT_EQ(ShowMsgId, 305u);
}

TEST_F(MailFindTest, KeyWordViewWalksTheKeyWordsLinks) {
  link(7, 101);
  link(7, 103);
  link(7, 999);  // its mail is gone
  link(8, 102);
  MailViewRequest v = mailView(KeyWordView);
  v.keyWordId = 7;
  openMailFind(v);
  EXPECT_EQ(allFound("cat"), (std::vector<uint32_t>{103, 101}));
}

// The professional engine hands a word id over: its word-index entries are
// the view's mail (SIndex holds no link of that id).
TEST_F(MailFindTest, KeyWordViewOfTheWordIndexWalksTheWordsEntries) {
  Mem.IndexType = 1;
  wordEntry(77, 102);
  wordEntry(77, 999);
  wordEntry(78, 103);
  link(7, 101);
  MailViewRequest v = mailView(KeyWordView);
  v.keyWordId = 77;
  openMailFind(v);
  EXPECT_EQ(allFound("cat"), std::vector<uint32_t>{102});
  Mem.IndexType = 0;
}

TEST_F(MailFindTest, TopicViewWalksTheTopicsLinks) {
  link(4, 102);
  link(5, 103);
  MailViewRequest v = mailView(TopicView);
  v.topicId = 4;
  openMailFind(v);
  EXPECT_EQ(allFound("cat"), std::vector<uint32_t>{102});
}

// The search view starts at the browse's mail in both directions.
TEST_F(FindFixture, SearchViewStartsAtTheBrowsesMail) {
  for (uint32_t id : {401u, 402u, 403u, 404u}) {
    mail(id, 80001, "memo", "");
    hit(id);
  }
  MailViewRequest v = mailView(SearchView);
  v.mailId = 403;
  openMailFind(v);
  EXPECT_EQ(allFound("memo"), (std::vector<uint32_t>{403, 402, 401}));
  find->fields().startAt = 2;
  find->startAtChanged();
  EXPECT_EQ(allFound("memo"), (std::vector<uint32_t>{403, 404}));
}

// A tick reads N + 1 records at most, N from the find speed (10 at the
// default level); the bar follows the records read.
TEST_F(FindFixture, ATickReadsAtMostNPlusOneRecords) {
  for (uint32_t id = 1; id <= 30; ++id) mail(id, 80000 + id, "plain", "nothing here");
  MailViewRequest v = mailView(DateView);
  v.count = 30;
  openMailFind(v);
  EXPECT_EQ(find->perTick(), 10);
  EXPECT_EQ(find->progressMaximum(), 30);
  find->fields().text = "absent";
  ASSERT_TRUE(find->next());
  find->tick();
  EXPECT_EQ(find->recordsRead(), 11u);
  EXPECT_EQ(find->progressValue(), 11);
  EXPECT_TRUE(find->running());
  EXPECT_EQ(walk(), FindEnded);
  EXPECT_EQ(find->recordsRead(), 31u);  // the last read found the end
  EXPECT_EQ(find->progressValue(), 0);  // repositioned
}

// Changing "Start at" while a walk runs goes on from the other end.
TEST_F(FindFixture, ChangingStartAtMidWalkGoesOnFromTheOtherEnd) {
  for (uint32_t id = 1; id <= 30; ++id) mail(id, 80000 + id, "plain", "nothing here");
  mail(31, 79000, "oldest", "the mark");
  openMailFind(mailView(DateView));
  find->fields().text = "mark";
  ASSERT_TRUE(find->next());
  find->tick();
  EXPECT_EQ(find->recordsRead(), 11u);
  find->fields().startAt = 2;
  find->startAtChanged();
  EXPECT_EQ(walk(), FoundInText);
  EXPECT_EQ(ShowMsgId, 31u);
  EXPECT_EQ(find->recordsRead(), 12u);  // the oldest came first
}

TEST_F(FindFixture, ProgressBarScalesLargeViews) {
  MailViewRequest v = mailView(DateView);
  v.count = 100000;
  openMailFind(v);
  EXPECT_TRUE(find->progressShown());
  EXPECT_EQ(find->progressMaximum(), 25000);
}

TEST_F(MailFindTest, ClosingTellsTheBrowse) {
  openMailFind(mailView(DateView));
  browseEvents.clear();
  find->close();
  EXPECT_EQ(browseEvents, std::vector<int>{FindEnded});
  EXPECT_EQ(timer, 0);
}

}  // namespace
}  // namespace vm::test

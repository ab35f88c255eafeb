// The mail browse's views: each view's order and restriction over a small
// office database, the person steps along the keys, type-ahead and date
// locate, and the title's count taken from the kept counts.
#include <cstring>

#include "tests/gui_browse/browse_fixture.h"

namespace vm::test {
namespace {

// The ids stay as MailViewRequest sets them, so the request names a view but no person, word or
// topic.
MailViewRequest viewOf(int number) {
  MailViewRequest v;
  v.view = static_cast<uint8_t>(number);
  return v;
}

// The field is filled up with blanks and gets no end mark. "Andersson" in 25 characters leaves 16
// blanks, "Richardson" fills 10 exactly, and a longer text would be cut at size.
void setAlpha(char* field, std::size_t size, const std::string& text) {
  std::memset(field, ' ', size);
  std::memcpy(field, text.data(), std::min(size, text.size()));
}

using Ids = std::vector<uint32_t>;

TEST_F(OfficeDb, DateViewListsNewestFirst) {
  EXPECT_EQ(showView(viewOf(DateView)), (Ids{108, 107, 106, 105, 104, 103, 102, 101}));
}

TEST_F(OfficeDb, SubjectViewSortsWithCaseSoLowerCaseComesAfterCapitals) {
  EXPECT_EQ(showView(viewOf(SubjectView)), (Ids{101, 106, 108, 105, 103, 102, 104, 107}));
}

TEST_F(OfficeDb, PartnerViewWithAPartnerListsOnlyThatPartnersMailNewestFirst) {
  // The four mails are those sent and those received together, two of each for Andersson.
  MailViewRequest v = viewOf(PartnerView);
  v.pairId = 2;
  setAlpha(v.pairAlpha, 25, "Andersson");
  EXPECT_EQ(showView(v), (Ids{107, 106, 102, 101}));
}

TEST_F(OfficeDb, SenderViewNeverMixesTwoPersonsSharingTheirSortPrefix) {
  // Both names cut to ten characters give "Richardson", so only the id can keep mail 103 and 104
  // apart.
  struct Case {
    uint32_t id;
    Ids want;
  } cases[] = {{3, {103}}, {4, {104}}};
  for (const auto& c : cases) {
    MailViewRequest v = viewOf(SenderView);
    v.fromId = c.id;
    setAlpha(v.fromAlpha, 10, "Richardson");
    EXPECT_EQ(showView(v), c.want) << "sender " << c.id;
  }
}

TEST_F(OfficeDb, ReceiverViewWithoutAReceiverListsAllAlongTheKey) {
  // ToKey: TOALPHA then id, newest first inside one person.
  EXPECT_EQ(showView(viewOf(ReceiverView)), (Ids{107, 102, 106, 104, 103, 101, 105, 108}));
}

TEST_F(OfficeDb, KeyWordAndTopicViewsWithoutAChoiceAreEmpty) {
  // The link shows that the empty result comes from the missing choice and not from an empty link
  // file.
  addLink(900, 101);
  for (int view : {KeyWordView, TopicView}) EXPECT_TRUE(showView(viewOf(view)).empty()) << view;
}

TEST_F(OfficeDb, TopicViewListsTheLinkedMailAndDropsLinksToPurgedMail) {
  addLink(900, 101);
  addLink(900, 105);
  addLink(900, 999);  // its mail was purged
  addLink(901, 102);
  MailViewRequest v = viewOf(TopicView);
  v.topicId = 900;
  EXPECT_EQ(showView(v), (Ids{105, 101}));
  // Without the word index, the key-word view reads the same links as the topics.
  v = viewOf(KeyWordView);
  v.keyWordId = 901;
  EXPECT_EQ(showView(v), (Ids{102}));
}

TEST_F(OfficeDb, KeyWordViewUnderTheWordIndexReadsMasIdx) {
  // This setting turns the key-word view from the links to MasIdx.
  Mem.IndexType = 1;
  for (auto [sys, word] : {std::pair{103u, 55u}, {106u, 55u}, {101u, 56u}}) {
    MasIdx().clear();
    MasIdx().rec().SYSID = sys;
    MasIdx().rec().WORDID = word;
    ASSERT_EQ(MasIdx().add(), 0);
  }
  MailViewRequest v = viewOf(KeyWordView);
  v.keyWordId = 55;
  Ids got = showView(v);
  // The order along MasIdx is not part of the check. A mail listed twice would still show, as the
  // ids stay in a vector.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (Ids{103, 106}));
}

TEST_F(OfficeDb, SearchViewListsHitsByDescendingIdWhateverTheOrderFound) {
  // 4242 has no mail record and drops out of the list.
  for (uint32_t id : {103u, 107u, 101u, 4242u}) addHit(id);
  EXPECT_EQ(showView(viewOf(SearchView)), (Ids{107, 103, 101}));
}

TEST_F(OfficeDb, FirstAndLastRecordPositionTheRestrictedView) {
  MailViewRequest v = viewOf(PartnerView);
  v.pairId = 2;
  setAlpha(v.pairAlpha, 25, "Andersson");
  ListEngine list;
  ASSERT_TRUE(list.init(1, false));
  // With two rows to a page, Andersson's four mails 107, 106, 102, 101 split into halves, so the
  // first and the last page have no mail in common.
  list.setProp(PropVisibleRows, 2);
  EXPECT_EQ(fillView(v, list), (Ids{107, 106}));
  // The call moves the Mail record to the end of the restricted view, and the fill after it builds
  // the page from there: 102 and 101, still newest first.
  MailBrowseFilter(LastRecord, v, list);
  EXPECT_EQ(Mail().rec().MAILID, 101u);
  EXPECT_EQ(fillView(v, list), (Ids{102, 101}));
  MailBrowseFilter(FirstRecord, v, list);
  EXPECT_EQ(Mail().rec().MAILID, 107u);
  EXPECT_EQ(fillView(v, list), (Ids{107, 106}));
}

TEST_F(OfficeDb, StepPartnerMovesAlongThePairKeyAndFailsAtTheEnds) {
  // PairKey order of the partners: Andersson, Richardson-Smith,
  // Richardson-Smythe, smith (lower case after the capitals).
  struct Case {
    int button;
    uint32_t from;
    uint8_t result;
    uint32_t to;
    int32_t count;
  };
  // The steps follow the names, not the ids: 2, 4, 3, 6. A step beyond either end answers 0, as
  // does 1999, which is neither button.
  const Case cases[] = {
      {NextPerson, 2, 1, 4, 1}, {NextPerson, 4, 1, 3, 2},     {NextPerson, 3, 1, 6, 1},
      {NextPerson, 6, 0, 6, 0}, {PreviousPerson, 3, 1, 4, 1}, {PreviousPerson, 2, 0, 2, 0},
      {1999, 2, 0, 2, 0},
  };
  for (const auto& c : cases) {
    uint32_t id = c.from;
    std::string last = "unchanged", first = "unchanged";
    int32_t count = 0;
    EXPECT_EQ(StepMailPerson(c.button, id, last, PartnerKind, count, first), c.result)
        << c.button << " from " << c.from;
    EXPECT_EQ(id, c.to) << c.button << " from " << c.from;
    // A refused step must leave id and name untouched; the count is checked only after a step that
    // worked.
    if (c.result) {
      EXPECT_EQ(last, names[c.to]);
      EXPECT_EQ(count, c.count);
    } else {
      EXPECT_EQ(last, "unchanged");
    }
  }
}

TEST_F(OfficeDb, StepSenderCountsSentMailAndTellsPersonsWithTheSamePrefixApart) {
  uint32_t id = 4;
  std::string last, first;
  int32_t count = 0;
  // The sender key has only the ten shared characters of the name, so the id orders the two: 3
  // comes before 4, the reverse of the partner order. No sender follows 4, and the refused step
  // leaves id there for the step back.
  EXPECT_EQ(StepMailPerson(NextPerson, id, last, SenderKind, count, first), 0);
  ASSERT_EQ(StepMailPerson(PreviousPerson, id, last, SenderKind, count, first), 1);
  EXPECT_EQ(id, 3u);
  EXPECT_EQ(first, "Rolf");
  EXPECT_EQ(count, 1);
}

TEST_F(OfficeDb, TypeAheadLandsAtTheFirstSortValueAtOrAfterTheTypedText) {
  struct Case {
    int view;
    std::string keys;
    uint32_t first;
  } cases[] = {
      {SubjectView, "P", 103},
      {SubjectView, "RE", 102},
      {SenderView, "P", 103},
      {PartnerView, "Z", 108},  // nothing at Z among capitals: "smith" sorts after
  };
  for (const auto& c : cases) {
    // The typed keys collect in one locator text, so it is emptied for each case; otherwise "RE"
    // typed after "P" could be looked for as "PRE".
    resetLocator();
    MailViewRequest v = viewOf(c.view);
    MailFilterFields f;
    f.senderEntry = "Andersson";
    ListEngine list;
    ASSERT_TRUE(list.init(1, false));
    list.setProp(PropVisibleRows, 3);
    fillView(v, list);
    bool taken = false;
    for (char k : c.keys) taken = MailBrowseLocate(TypeAhead, v, f, list, k);
    ASSERT_TRUE(taken) << c.keys;
    // Locating only sets the position; this fill builds the page and selects the row found there.
    Ids page = fillView(v, list);
    ASSERT_FALSE(page.empty()) << c.keys;
    EXPECT_EQ(list.selected()->tag, c.first) << c.keys;
    // Typing in the sender view also clears the sender entry.
    if (c.view == SenderView) {
      EXPECT_EQ(f.senderEntry, "");
    }
  }
}

TEST_F(OfficeDb, TypeAheadIgnoresTheDateViewAndKeysItDoesNotTake) {
  MailViewRequest v = viewOf(DateView);
  MailFilterFields f;
  ListEngine list;
  ASSERT_TRUE(list.init(1, false));
  EXPECT_FALSE(MailBrowseLocate(TypeAhead, v, f, list, 'A'));
  v.view = SubjectView;
  EXPECT_FALSE(MailBrowseLocate(TypeAhead, v, f, list, 27));  // Esc
}

TEST_F(OfficeDb, DateLocateLandsOnTheNewestMailOfThatDayOrBefore) {
  struct Case {
    int32_t date;
    uint32_t first;
  } cases[] = {{80002, 104}, {80010, 108}, {80001, 102}};
  // 80001 lands on 102, passing over the mail from 103 on, and 80010 gives 108, the newest of all.
  for (const auto& c : cases) {
    MailViewRequest v = viewOf(DateView);
    MailFilterFields f;
    f.dateLocator = c.date;
    ListEngine list;
    ASSERT_TRUE(list.init(1, false));
    list.setProp(PropVisibleRows, 3);
    MailBrowseLocate(LocateDate, v, f, list);
    // The locator date is used up by the call and set back to 0.
    EXPECT_EQ(f.dateLocator, 0);
    fillView(v, list);
    ASSERT_NE(list.selected(), nullptr);
    EXPECT_EQ(list.selected()->tag, c.first) << c.date;
  }
}

TEST(MailViewCount, TakesTheKeptCountOfEachView) {
  MailFilterFields f;
  f.mailTotal = 1000000;
  f.partnerCount = 4;
  f.senderCount = 5;
  f.receiverCount = 6;
  f.keyWordCount = 7;
  f.topicCount = 8;
  f.searchTotal = 3;
  struct Case {
    int view;
    bool chosen;
    uint32_t count;
  } cases[] = {
      {DateView, false, 1000000},    {SubjectView, false, 1000000}, {PartnerView, true, 4},
      {PartnerView, false, 1000000}, {SenderView, true, 5},         {ReceiverView, true, 6},
      {KeyWordView, true, 7},        {KeyWordView, false, 0},       {TopicView, true, 8},
      {TopicView, false, 0},         {SearchView, false, 3},
  };
  ListEngine list;
  for (const auto& c : cases) {
    MailViewRequest v;
    v.view = static_cast<uint8_t>(c.view);
    // The five ids get the same value, so the view number alone picks the count. Without a choice
    // the partner view falls back to the total of 1000000, while key words and topics give 0, as
    // their lists are empty then.
    uint32_t id = c.chosen ? 9 : 0;
    v.pairId = v.fromId = v.toId = v.keyWordId = v.topicId = id;
    ASSERT_TRUE(MailBrowseLocate(CountView, v, f, list));
    EXPECT_EQ(f.viewCount, c.count) << c.view << " " << c.chosen;
  }
}

TEST(MailBrowseTitle, NameClippedAndCountInBrackets) {
  EXPECT_EQ(mailBrowseTitle("Office Mail   ", 8), " Mail database: Office Mail [8]");
  EXPECT_EQ(mailFilterLabel(1), "Search Date:");
  EXPECT_EQ(mailFilterLabel(8), " ");
  EXPECT_EQ(mailFilterLabel(9), "");
}

}  // namespace
}  // namespace vm::test

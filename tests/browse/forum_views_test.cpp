// The forum and newsgroup browse's views without a window: each view's
// order and restriction, the steps through threads, threads of a section
// and persons, the number, date and type-ahead locates and the counts.
#include "app/browse/forum_views.h"

#include "tests/browse/forum_fixture.h"

namespace vm::test {
namespace {

// Takes the part of the window: it runs the fetch and filter functions against a list engine until
// the page is full, so the order and restriction of a view can be checked as plain message
// numbers.
class ForumViewsTest : public ForumDb {
 public:
  // The view's page as the window fills it: the message numbers.
  Numbers fillView(const MsgViewRequest& view, ListEngine& list) {
    // The limit ends the loop if the fetch never reports that it is done; the test then fails on
    // its expectations instead of hanging.
    for (int guard = 0; guard < 100000; ++guard) {
      MsgBrowseFetch(list, view);
      int state = list.prop(PropState);
      if (state == ListRecord) {
        // Each fetched record is put to the filter before it counts. A rejected record gets no
        // tag, and for an accepted one the number is taken from the buffer while that record is
        // still in it.
        MsgBrowseFilter(1, view, list);
        if (list.prop(PropReject) != 1) list.row().tag = MsgNmbr().rec().MSGNUMBER;
      } else if (state == ListDone) {
        break;
      }
    }
    Numbers out;
    for (const auto& r : list.page()) out.push_back(static_cast<uint32_t>(r.tag));
    return out;
  }
  Numbers showView(const MsgViewRequest& view, int rows = 20) {
    ListEngine list;
    EXPECT_TRUE(list.init(1, false));
    list.setProp(PropVisibleRows, rows);
    // Outside the number view the filter is called once in mode 2 before the first fetch, unlike
    // the calls in mode 1 for each record. The number view starts without it.
    if (view.view != MsgNoView) MsgBrowseFilter(2, view, list);
    return fillView(view, list);
  }
  static MsgViewRequest viewOf(uint8_t number) {
    MsgViewRequest v;
    v.view = number;
    return v;
  }
  // A restricted thread view needs both values: the shortened heading to find the place in the
  // key, and the number to keep out other threads with the same beginning.
  static MsgViewRequest threadView(uint32_t thread, const std::string& alpha) {
    MsgViewRequest v = viewOf(ThreadView);
    v.threadNumber = thread;
    setField(v.threadAlpha, alpha);
    return v;
  }
  uint32_t selected(const ListEngine& list) {
    return list.selected() ? static_cast<uint32_t>(list.selected()->tag) : 0;
  }
};

// Zero means different things by view: without a thread number the thread view lists the seven
// messages, while section 0 lists none. Where two threads or persons share a key, the number must
// decide: sender 13 gets 1005, and 1008 of person 14 stays out although both are stored as
// "Richardson".
TEST_F(ForumViewsTest, EachViewsOrderAndRestriction) {
  MsgViewRequest section = viewOf(SectionView);
  section.sectionId = 700;
  MsgViewRequest sender = viewOf(MsgSenderView);
  sender.fromId = 13;
  setField(sender.fromAlpha, "Richardson");
  MsgViewRequest receiver = viewOf(MsgReceiverView);
  receiver.toId = 12;
  setField(receiver.toAlpha, "Jones");
  struct Case {
    const char* name;
    MsgViewRequest view;
    Numbers rows;
  } cases[] = {
      {"number, highest first", viewOf(MsgNoView), {1009, 1008, 1006, 1005, 1003, 1002, 1001}},
      {"date, newest first", viewOf(MsgDateView), {1009, 1008, 1006, 1005, 1003, 1002, 1001}},
      {"thread, no thread chosen", viewOf(ThreadView), {1005, 1001, 1003, 1002, 1006, 1009, 1008}},
      // "Thermals and ridges" and "Thermals and waves" share their alpha.
      {"thread 800", threadView(800, "Thermals a"), {1001, 1003}},
      {"thread 801", threadView(801, "Thermals a"), {1002, 1006}},
      {"section 700 by thread", section, {1001, 1003, 1002, 1006, 1008}},
      {"section 0 lists nothing", viewOf(SectionView), {}},
      // Richardson-Smythe and Richardson-Smith share their sort prefix.
      {"sender 13 alone", sender, {1005}},
      {"receiver Jones", receiver, {1006, 1005, 1001}},
      {"key word without a choice", viewOf(MsgKeyWordView), {}},
      {"topic without a choice", viewOf(MsgTopicView), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(showView(c.view), c.rows) << c.name;
}

TEST_F(ForumViewsTest, LinksListTheirMessagesAndSkipPurgedOnes) {
  // Opens further files by number, before the first link and search hit are added.
  OP_CLOSE(OpenShared, {29, 28, 32});
  addLink(50, 1003);
  addLink(50, 1006);
  addLink(50, 9999);  // purged
  addLink(51, 1001);
  // The hit 4242 has no message and gets no row, like the purged link above. The rows come highest
  // number first, though the hits were added in rising order.
  for (uint32_t hit : {1002u, 1009u, 4242u}) {
    Search().clear();
    Search().rec().ID = hit;
    ASSERT_EQ(Search().add(), store::Ok);
  }
  MsgViewRequest keyWord = viewOf(MsgKeyWordView);
  keyWord.keyWordId = 50;
  MsgViewRequest topic = viewOf(MsgTopicView);
  topic.topicId = 51;
  EXPECT_EQ(showView(keyWord), (Numbers{1006, 1003}));
  EXPECT_EQ(showView(topic), (Numbers{1001}));
  EXPECT_EQ(showView(viewOf(MsgSearchView)), (Numbers{1009, 1002}));
}

// A number that does not exist lands, in the descending order, on the
// highest number below it.
TEST_F(ForumViewsTest, NumberLocateLandsOnTheHighestBelow) {
  struct Case {
    uint32_t typed, lands;
  } cases[] = {{1006, 1006}, {1007, 1006}, {1004, 1003}, {5000, 1009}, {1001, 1001}};
  for (const auto& c : cases) {
    ListEngine list;
    ASSERT_TRUE(list.init(1, false));
    list.setProp(PropVisibleRows, 3);
    // The typed number is handed over in the record buffer, and the restart with the locate flag
    // makes the next fetch begin from it. Nothing may read another message between these lines and
    // fillView. For 1007 the search goes down to 1006, and for 5000 to 1009.
    MsgNmbr().clear();
    MsgNmbr().rec().MSGNUMBER = c.typed;
    list.setProp(PropState, ListRestart);
    list.setProp(PropLocate, 1);
    fillView(viewOf(MsgNoView), list);
    EXPECT_EQ(selected(list), c.lands) << c.typed;
  }
}

// The date locate lands at the end of the day: its newest message.
TEST_F(ForumViewsTest, DateLocateLandsAtTheDaysEnd) {
  struct Case {
    int typedDay;
    // Days 4 and 9 have no messages: they land on the newest message before them, 1008 of day 3
    // and 1009 of day 5.
    uint32_t lands;
  } cases[] = {{3, 1008}, {2, 1005}, {1, 1002}, {4, 1008}, {9, 1009}};
  for (const auto& c : cases) {
    ListEngine list;
    ASSERT_TRUE(list.init(1, false));
    list.setProp(PropVisibleRows, 3);
    MsgFilterFields f;
    f.dateLocator = day(c.typedDay);
    // The locate prepares the position and clears the date field; the rows are fetched by the
    // fillView call that follows on the same list.
    ASSERT_TRUE(MsgBrowseLocate(MsgLocateDate, viewOf(MsgDateView), f, list));
    EXPECT_EQ(f.dateLocator, 0);
    fillView(viewOf(MsgDateView), list);
    EXPECT_EQ(selected(list), c.lands) << c.typedDay;
  }
}

// The order is that of the headings, not of the numbers: 804 "Welcome" comes before 803 "Winch
// launch". At either end the step returns 0 and leaves the number, the heading and the count as
// they were. Button 2001 is no step and fails in the same way.
TEST_F(ForumViewsTest, ThreadStepsInHeadingOrder) {
  struct Step {
    int button;
    uint32_t from;
    uint8_t ok;
    uint32_t to;
    std::string heading;
    int32_t count;
  } steps[] = {
      {2002, 800, 1, 801, "Thermals and waves", 2},
      {2002, 801, 1, 804, "Welcome", 1},
      {2002, 804, 1, 803, "Winch launch", 1},
      {2002, 803, 0, 803, "", 0},
      {2000, 801, 1, 800, "Thermals and ridges", 2},
      {2000, 800, 1, 802, "Carburettor icing", 1},
      {2000, 802, 0, 802, "", 0},
      {2001, 800, 0, 800, "", 0},
  };
  for (const auto& s : steps) {
    uint32_t number = s.from;
    std::string heading;
    int32_t count = 0;
    EXPECT_EQ(StepThread(s.button, number, heading, count), s.ok) << s.from << " " << s.button;
    EXPECT_EQ(number, s.to);
    EXPECT_EQ(heading, s.heading);
    EXPECT_EQ(count, s.count);
  }
}

// Threads of one section: the step stays inside it and fails after its
// last thread.
TEST_F(ForumViewsTest, SectionThreadStepsStayInTheSection) {
  struct Step {
    int button;
    uint32_t from;
    uint8_t ok;
    uint32_t to;
  } steps[] = {
      {2002, 800, 1, 801}, {2002, 801, 1, 803}, {2002, 803, 0, 803},
      {2000, 803, 1, 801}, {2000, 801, 1, 800}, {2000, 800, 0, 800},
  };
  for (const auto& s : steps) {
    uint32_t number = s.from;
    // A marker that shows whether a failed step wrote to the caller's heading.
    std::string heading = "unchanged";
    EXPECT_EQ(StepSectionThread(s.button, number, 700, heading), s.ok) << s.from;
    EXPECT_EQ(number, s.to) << s.from;
    if (!s.ok) {
      EXPECT_EQ(heading, "unchanged");
    }
  }
}

TEST_F(ForumViewsTest, PersonStepsBySenderAndReceiver) {
  // Senders along FromKey: Jones, then the two sharing "Richardson" by id
  // (13 Richardson-Smythe, 14 Richardson-Smith), then Smith.
  uint32_t id = 12;
  std::string last, first;
  int32_t sent = 0;
  // A null pointer for the received count asks for the order of senders. Passing a counter, as
  // further down, asks for the receivers.
  ASSERT_EQ(StepMsgPerson(2002, id, last, nullptr, sent, first), 1);
  EXPECT_EQ(id, 13u);
  EXPECT_EQ(last, "Richardson-Smythe");
  EXPECT_EQ(first, "Rolf");
  EXPECT_EQ(sent, 1);
  ASSERT_EQ(StepMsgPerson(2002, id, last, nullptr, sent, first), 1);
  EXPECT_EQ(id, 14u);
  EXPECT_EQ(last, "Richardson-Smith");
  id = 11;
  // Smith is the last sender, so the step fails and the id stays 11.
  EXPECT_EQ(StepMsgPerson(2002, id, last, nullptr, sent, first), 0);
  EXPECT_EQ(id, 11u);
  // Receivers: Jones, Richardson-Smythe, Smith.
  int32_t received = 0;
  id = 11;
  // Going back from Smith the step passes 14, who has received nothing, and lands on 13.
  ASSERT_EQ(StepMsgPerson(2000, id, last, &received, sent, first), 1);
  EXPECT_EQ(id, 13u);
  EXPECT_EQ(received, 1);
}

TEST_F(ForumViewsTest, TypeAheadDropsTheRestrictionAndLandsAtThePrefix) {
  ListEngine list;
  ASSERT_TRUE(list.init(1, false));
  list.setProp(PropVisibleRows, 3);
  MsgViewRequest v = viewOf(MsgSenderView);
  MsgFilterFields f;
  // The entry and its saved copy agree, as they do when a sender has been chosen. Typing a letter
  // must clear the entry and the count that go with it.
  f.senderEntry = f.senderSaved = "Jones";
  f.senderCount = 3;
  ASSERT_TRUE(MsgBrowseLocate(MsgTypeAhead, v, f, list, 'R'));
  EXPECT_EQ(f.senderEntry, "");
  EXPECT_EQ(f.senderCount, 0u);
  fillView(v, list);
  // Persons 13 and 14 share the key "Richardson". The lower id comes first, so 1005 of person 13
  // is selected and not 1008 of 14.
  EXPECT_EQ(selected(list), 1005u);  // the first "Richardson" sender's
}

// The counts are made-up values that differ from each other, so each result shows which field it
// was taken from. The thread view gives the total of 7 without a thread and the thread's 2 with
// one; the key-word view has no count set and gives 0.
TEST_F(ForumViewsTest, CountsTitlesAndLabels) {
  MsgFilterFields f;
  f.msgTotal = 7;
  f.threadCount = 2;
  f.sectionCount = 5;
  f.searchTotal = 4;
  MsgViewRequest thread = threadView(800, "Thermals a");
  struct Case {
    MsgViewRequest view;
    uint32_t count;
  } cases[] = {{viewOf(MsgNoView), 7},    {viewOf(ThreadView), 7},  {thread, 2},
               {viewOf(SectionView), 5},  {viewOf(MsgDateView), 7}, {viewOf(MsgKeyWordView), 0},
               {viewOf(MsgSearchView), 4}};
  ListEngine list;
  for (const auto& c : cases) {
    ASSERT_TRUE(MsgBrowseLocate(MsgCountView, c.view, f, list));
    EXPECT_EQ(f.viewCount, c.count) << int(c.view.view);
  }
  // Blanks at the end of the description are cut off before the count is added.
  EXPECT_EQ(msgBrowseTitle(1, "Aviation  ", 7), " Forum database: Aviation Messages [7]");
  EXPECT_EQ(msgBrowseTitle(3, "comp.lang", 0), " Newsgroup database: comp.lang Messages [0]");
  EXPECT_EQ(msgFilterLabel(1), " Search MsgNo ");
  EXPECT_EQ(msgFilterLabel(7), " Filter Key Word ");
  // Labels 9 and 10 differ: the first is a single blank, the second is empty.
  EXPECT_EQ(msgFilterLabel(9), " ");
  EXPECT_EQ(msgFilterLabel(10), "");
}

}  // namespace
}  // namespace vm::test

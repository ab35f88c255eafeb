// The forum and newsgroup browse's logic without a screen: opening, title
// and header line, the view tabs with their restrictions, thread, section
// and person steps, the number, section and thread entries, the date
// locate, status colours, the key-word fallback, search and bookmark.
#include "app/browse/forum_browse.h"

#include <memory>

#include "app/browse/browse_list.h"
#include "app/browse/forum_lookups.h"
#include "app/browse/pick_list.h"
#include "tests/browse/forum_fixture.h"

namespace vm::test {
namespace {

// Both colours are written to the display settings in SetUp, so a row's colour in these tests is
// one of these two, or -1 where no status applies.
constexpr int kKeep = 0x00AA00, kDelete = 0x0000FF;

// Runs the browse against the small database of ForumDb and puts recorders where the window would
// be. The hooks write into the fields at the end of the class, so a test drives the browse and
// then reads what the window would have been told.
class ForumBrowseTest : public ForumDb {
 public:
  // The base set-up must run first, because it creates the records the browse reads. The colours
  // are stored here, before a browse opens, so that its rows are coloured with known values.
  void SetUp() override {
    ForumDb::SetUp();
    int32_t v = 0;
    std::string t;
    ASSERT_TRUE(Konfig(6, 0, v, t));
    setDisplay(24, kKeep);
    setDisplay(25, kDelete);
    hooks.beep = [this] { ++beeps; };
    hooks.postFrame = [this](int e) { frameEvents.push_back(e); };
    hooks.storeView = [this](const MsgViewRequest& v) { stored = v; };
    // The browse switches buttons by range, with both ends included. The range is spread over
    // single entries so that a test can ask for one button. A button the hook was never called for
    // reads as off, since the map creates a missing entry as false.
    hooks.toolbar = [this](int first, int last, bool on) {
      for (int b = first; b <= last; ++b) buttons[b] = on;
    };
    hooks.toolbarText = [this](int b, const std::string& text) { tips[b] = text; };
    // Plays a user who closes the pick list without choosing: it notes the text the list opened
    // with and returns false. The size of picked therefore tells a test how many lists were
    // opened.
    auto picker = [this](uint32_t&, int32_t, std::string& text, int32_t&) {
      picked.push_back(text);
      return false;
    };
    setSectionPicker(picker);
    setThreadPicker(picker);
  }
  // The pickers hold a pointer to this fixture, and one test installs a code look-up that refers
  // to its local counter. Both are replaced by empty functions here, before those objects go away
  // and the next test starts.
  void TearDown() override {
    setSectionPicker({});
    setThreadPicker({});
    setCodeLookup({});
    ForumDb::TearDown();
  }

  // The row count is set before open, so the first page is already filled to that size. Tests of
  // locating use 2 or 3 rows, so that the message sought may lie outside the first page.
  std::unique_ptr<ForumBrowse> openBrowse(int rows = 20) {
    auto b = std::make_unique<ForumBrowse>(hooks);
    b->list().setProp(PropVisibleRows, rows);
    b->open();
    return b;
  }
  // Gives the message numbers of the page held by the list, not of the whole view. With three
  // visible rows, at opening, that is 1009, 1008, 1006.
  static Numbers page(const ForumBrowse& b) {
    Numbers out;
    for (const auto& r : b.list().page()) out.push_back(static_cast<uint32_t>(r.tag));
    return out;
  }
  // Zero stands for no selected row; no message of the fixture has that number.
  static uint32_t selected(const ForumBrowse& b) {
    return b.selectedRow() ? b.selectedRow()->msgNumber : 0;
  }
  // Rows count from 1. In the opening page 1009, 1008, 1006, 1005, 1003 the message 1003 is row 5.
  // A number that is not on the page gives the page size plus 1, so the message must be on the
  // page when this is used.
  static int rowOf(const ForumBrowse& b, uint32_t number) {
    Numbers n = page(b);
    return static_cast<int>(std::find(n.begin(), n.end(), number) - n.begin()) + 1;
  }

  ForumBrowseHooks hooks;
  int beeps = 0;
  std::vector<int> frameEvents;
  MsgViewRequest stored;
  std::map<int, bool> buttons;
  std::map<int, std::string> tips;
  std::vector<std::string> picked;  // the text each pick list opened with
};

TEST_F(ForumBrowseTest, OpensHighestNumberFirstWithTitleHeaderAndText) {
  auto b = openBrowse();
  EXPECT_EQ(b->title(), " Forum database: Aviation Messages [7]");
  EXPECT_EQ(page(*b), (Numbers{1009, 1008, 1006, 1005, 1003, 1002, 1001}));
  EXPECT_EQ(b->filterLabel(), " Search MsgNo ");
  // Message 1003 is the reply to 1001, written on day 2 by Jones to Smith, so the header line has
  // a value in each field checked below.
  b->selectRow(rowOf(*b, 1003));
  EXPECT_EQ(b->textPane().text(), "reply on ridges");
  EXPECT_EQ(b->fields().headerNumber, "1003");
  EXPECT_EQ(b->fields().headerReply, "1001");
  EXPECT_EQ(b->fields().headerDate, day(2));
  EXPECT_EQ(stored.msgNumber, 1003u);
  const MsgListRow* r = b->selectedRow();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(msgRowCells(*r, false),
            (std::vector<std::string>{"Thermals and ridges", "Jones,Bob bob@example.org",
                                      "Smith,Anna anna@example.org", "03 Gliders"}));
  // A single event, although a row was selected after opening: moving within a filled page does
  // not post it again.
  EXPECT_EQ(frameEvents, std::vector<int>{ForumHasRows});
  // The number view steps nothing: buttons 2000-2002 off, the others on.
  EXPECT_FALSE(buttons[2000]);
  EXPECT_FALSE(buttons[2002]);
  EXPECT_TRUE(buttons[2004]);
}

TEST_F(ForumBrowseTest, NewsgroupTitleAndThreeColumnsWithoutTheSectionView) {
  // The forum type and description must be in Mem before the browse opens, as the title, the
  // columns and the permitted views depend on them.
  Mem.ForumType = 3;
  Mem.Description = "rec.aviation.soaring";
  setDisplay(38, SectionView);
  auto b = openBrowse();
  EXPECT_EQ(b->title(), " Newsgroup database: rec.aviation.soaring Messages [7]");
  EXPECT_EQ(b->view().view, MsgNoView);
  ASSERT_NE(b->selectedRow(), nullptr);
  EXPECT_EQ(b->list().page()[0].cells.size(), 3u);
  // The section view is refused by both routes: the stored setting above fell back to the number
  // view, and choosing the tab leaves that view in place.
  b->changeView(SectionView);
  EXPECT_EQ(b->view().view, MsgNoView);
}

// The first row shows that the order changed along with the view. The thread view begins with
// "Carburettor icing", hence 1005, and the section view with section 702, whose one message is
// 1009. The stored values 9, 0 and 12 open the number view.
TEST_F(ForumBrowseTest, TheStoredDisplaySettingOpensItsView) {
  struct Case {
    int32_t stored;
    int view;
    uint32_t first;
  } cases[] = {{6, MsgDateView, 1009}, {2, ThreadView, 1005},
               {3, SectionView, 1009},  // the first section by number: 01 General
               {9, MsgNoView, 1009},   {0, MsgNoView, 1009},
               {12, MsgNoView, 1009}};
  for (const auto& c : cases) {
    setDisplay(38, c.stored);
    auto b = openBrowse();
    EXPECT_EQ(b->view().view, c.view) << c.stored;
    EXPECT_EQ(selected(*b), c.first) << c.stored;
    b->close();
  }
}

// Two threads sharing their first ten heading characters never mix.
TEST_F(ForumBrowseTest, ThreadTabRestrictsToTheRowsThreadAlone) {
  auto b = openBrowse();
  b->selectRow(rowOf(*b, 1006));  // thread 801, "Thermals and waves"
  b->changeView(ThreadView);
  // Both headings shorten to "Thermals a", so the stored key alone cannot part thread 800 from
  // 801. The thread number has to do it, and the messages 1001 and 1003 must not appear.
  EXPECT_EQ(page(*b), (Numbers{1002, 1006}));
  EXPECT_EQ(selected(*b), 1006u);
  EXPECT_EQ(b->title(), " Forum database: Aviation Messages [2]");
  EXPECT_EQ(b->fields().threadEntry, "Thermals and waves");
  EXPECT_EQ(b->filterLabel(), " Filter Thread ");
  EXPECT_TRUE(buttons[2000]);
  EXPECT_EQ(tips[2000], "Previous Thread");
  EXPECT_EQ(tips[2002], "Next Thread");
  // Stepping follows heading order: back to the ridges, then forward twice.
  EXPECT_TRUE(b->step(2000));
  EXPECT_EQ(page(*b), (Numbers{1001, 1003}));
  EXPECT_EQ(b->fields().threadEntry, "Thermals and ridges");
  // In heading order the ridges are followed by the waves (801) and then by "Welcome" (804), whose
  // one message is 1009. The step crosses from section 700 to 702, as the thread view knows no
  // section limit.
  EXPECT_TRUE(b->step(2002));
  EXPECT_TRUE(b->step(2002));
  EXPECT_EQ(page(*b), (Numbers{1009}));
  EXPECT_EQ(beeps, 0);
}

// The section view steps thread by thread within its section and beeps
// after the last.
TEST_F(ForumBrowseTest, SectionViewStepsWithinItsSectionAndBeepsAfterTheLast) {
  // The page of three rows holds 1009, 1008 and 1006. Message 1001 is not on it, which is why the
  // test reaches it through the number entry instead of selectRow.
  auto b = openBrowse(3);
  b->selectRow(rowOf(*b, 1008));  // thread 803 "Winch launch", section 700
  b->changeView(MsgNoView);
  b->firstRow();
  ASSERT_EQ(selected(*b), 1009u);
  // Go to the section's first thread by choosing its first message.
  b->acceptEntry(MsgEntry::Number, "1001", false);
  ASSERT_EQ(selected(*b), 1001u);
  // The section is taken from the selected row: 1001 belongs to 700, which has five messages. The
  // title keeps that section count while the steps move through its threads.
  b->changeView(SectionView);
  EXPECT_EQ(b->fields().sectionEntry, "03 Gliders");
  EXPECT_EQ(b->title(), " Forum database: Aviation Messages [5]");
  EXPECT_EQ(b->toolbarTips()[2], "Next Thread within Section");
  EXPECT_EQ(b->statusTexts()[1], "Filter Thread");
  struct Step {
    bool moved;
    uint32_t selected;
  } steps[] = {{true, 1002}, {true, 1008}, {false, 1008}, {false, 1008}};
  int expectedBeeps = 0;
  for (const auto& s : steps) {
    EXPECT_EQ(b->step(2002), s.moved);
    if (!s.moved) ++expectedBeeps;
    EXPECT_EQ(selected(*b), s.selected);
    EXPECT_EQ(b->view().sectionId, 700u);
    EXPECT_EQ(beeps, expectedBeeps);
  }
  EXPECT_TRUE(b->step(2000));
  EXPECT_EQ(selected(*b), 1002u);
}

// "03" with sections 3 and 4 fills section 3 without a list; a look-up that
// finds nothing takes the first section by number.
TEST_F(ForumBrowseTest, SectionEntryLooksUpByNumberAndFallsBackToTheFirst) {
  setDisplay(38, SectionView);
  auto b = openBrowse();
  struct Case {
    std::string typed;
    uint32_t section;
    std::string entry;
    // Counts the lists opened so far, since picked is not cleared between the cases. "Gliders"
    // brings it to 1 and "09" to 2. Both are closed without a choice and end at section 702, which
    // has the lowest number.
    size_t lists;
  } cases[] = {{"03", 700, "03 Gliders", 0},
               {"04 Engines", 701, "04 Engines", 0},
               {"Gliders", 702, "01 General", 1},
               {"09", 702, "01 General", 2}};
  for (const auto& c : cases) {
    b->acceptEntry(MsgEntry::Section, c.typed, false);
    EXPECT_EQ(b->view().sectionId, c.section) << c.typed;
    EXPECT_EQ(b->fields().sectionEntry, c.entry) << c.typed;
    EXPECT_EQ(picked.size(), c.lists) << c.typed;
  }
  // After the fallback to 702 the number must still restrict again. The rows come thread by thread
  // in heading order (800, 801, 803), which is why 1003 stands before 1002.
  b->acceptEntry(MsgEntry::Section, "03", false);
  EXPECT_EQ(page(*b), (Numbers{1001, 1003, 1002, 1006, 1008}));
}

TEST_F(ForumBrowseTest, ThreadEntryBlankDropsTheRestriction) {
  auto b = openBrowse();
  b->changeView(ThreadView);
  b->acceptEntry(MsgEntry::Thread, "Winch", false);
  EXPECT_EQ(page(*b), (Numbers{1008}));
  EXPECT_EQ(b->fields().threadEntry, "Winch launch");
  EXPECT_TRUE(picked.empty());
  // A blank entry means no restriction, not a search for a blank heading. The view shows the seven
  // messages again and starts at 1005, the first in heading order.
  b->acceptEntry(MsgEntry::Thread, " ", false);
  EXPECT_EQ(b->view().threadNumber, 0u);
  EXPECT_EQ(page(*b).size(), 7u);
  EXPECT_EQ(selected(*b), 1005u);
  // Ambiguous: the pick list opens; closed without a choice, no thread.
  b->acceptEntry(MsgEntry::Thread, "Thermals", false);
  EXPECT_EQ(picked.size(), 1u);
  EXPECT_EQ(b->view().threadNumber, 0u);
  EXPECT_EQ(b->fields().threadEntry, "");
}

TEST_F(ForumBrowseTest, NumberEntryLandsOnTheHighestNumberBelow) {
  auto b = openBrowse(3);
  struct Case {
    const char* typed;
    uint32_t lands;
  } cases[] = {{"1007", 1006}, {"1004", 1003}, {"99999", 1009}, {"1001", 1001}};
  for (const auto& c : cases) {
    b->acceptEntry(MsgEntry::Number, c.typed, false);
    EXPECT_EQ(selected(*b), c.lands) << c.typed;
    EXPECT_EQ(b->fields().numberEntry, "");
  }
}

TEST_F(ForumBrowseTest, DateLocateLandsOnTheNewestMessageOfTheDay) {
  setDisplay(38, MsgDateView);
  auto b = openBrowse(2);
  // Day 3 has 1006 and 1008, day 1 has 1001 and 1002. In the order from newest to oldest the later
  // one of the day is met first and is selected.
  b->locateDate(day(3));
  EXPECT_EQ(selected(*b), 1008u);
  b->locateDate(day(1));
  EXPECT_EQ(selected(*b), 1002u);
}

TEST_F(ForumBrowseTest, TypeAheadInTheSenderViewDropsTheSender) {
  auto b = openBrowse();
  b->selectRow(rowOf(*b, 1009));  // from Jones
  b->changeView(MsgSenderView);
  // The title count is the sender's stored count of 3, which here equals the number of rows shown.
  EXPECT_EQ(page(*b), (Numbers{1009, 1003, 1002}));
  EXPECT_EQ(b->title(), " Forum database: Aviation Messages [3]");
  // A typed letter searches across the senders, so the restriction to Jones has to go first: its
  // id and entry are cleared and the title returns to the total of 7. Smith wrote 1001 and 1006,
  // and the newer one is selected.
  ASSERT_TRUE(b->typeAhead('S'));
  EXPECT_EQ(b->view().fromId, 0u);
  EXPECT_EQ(b->fields().senderEntry, "");
  EXPECT_EQ(b->title(), " Forum database: Aviation Messages [7]");
  EXPECT_EQ(selected(*b), 1006u);  // Smith's newest
}

// The first status that is not normal decides, asked in the order message, thread, section,
// database. So a thread marked delete wins over a section marked keep ({N, D, K, N} gives delete),
// and a message marked delete wins over three keeps. If the four are normal the result is -1.
TEST(ForumRowColour, Table) {
  constexpr uint8_t N = 0, K = 1, D = 2;
  struct Case {
    uint8_t msg, thread, section, db;
    int colour;
  } cases[] = {
      {N, N, N, N, -1},    {K, N, N, N, kKeep},   {D, N, N, N, kDelete}, {N, D, N, N, kDelete},
      {K, D, N, N, kKeep}, {N, D, K, N, kDelete}, {N, N, D, N, kDelete}, {N, K, D, N, kKeep},
      {K, N, D, N, kKeep}, {N, N, N, D, kDelete}, {N, N, K, D, kKeep},   {N, K, N, D, kKeep},
      {K, N, N, D, kKeep}, {D, K, K, K, kDelete}, {N, N, N, K, kKeep},
  };
  for (const auto& c : cases)
    EXPECT_EQ(msgRowColour(c.msg, c.thread, c.section, c.db, kKeep, kDelete), c.colour)
        << int(c.msg) << int(c.thread) << int(c.section) << int(c.db);
}

// A kept message stays kept under a thread marked delete.
TEST_F(ForumBrowseTest, StatusChoicesRecolourTheirRows) {
  // The status is stored before the browse opens, so the row of 1003 is read with it.
  setStatus(1003, StatusKeep);
  auto b = openBrowse();
  b->selectRow(rowOf(*b, 1001));
  // The status choices below apply to the selected message 1001, to its thread 800 or to its
  // section 700. They are not undone in between, so each expectation rests on the choices made
  // before it.
  b->statusChanged(9, StatusDelete);  // the thread 800
  EXPECT_EQ(b->row(1001)->colour, kDelete);
  EXPECT_EQ(b->row(1003)->colour, kKeep);
  EXPECT_EQ(b->row(1002)->colour, -1);  // same alpha, another thread
  b->statusChanged(4, StatusNormal);    // section 700 normal: nothing else changes
  EXPECT_EQ(b->row(1001)->colour, kDelete);
  b->statusChanged(6, StatusDelete);  // section 700 delete
  EXPECT_EQ(b->row(1008)->colour, kDelete);
  // Message 1005 belongs to section 701 and keeps its plain colour.
  EXPECT_EQ(b->row(1005)->colour, -1);
  b->statusChanged(10, StatusNormal);        // the message 1001 itself
  EXPECT_EQ(b->row(1001)->colour, kDelete);  // its thread is still delete
  // Section 700 is still marked delete from the earlier choice; the thread's keep stands nearer to
  // the message and wins.
  b->statusChanged(8, StatusKeep);           // thread 800 keep
  EXPECT_EQ(b->row(1001)->colour, kKeep);
}

TEST_F(ForumBrowseTest, EmptyKeyWordViewAsksAndEscFallsBackToTheNumberView) {
  int asked = 0;
  // Plays a user who leaves the code list with Esc: it returns false and sets no code. The look-up
  // is expected to be forced, as nothing has been chosen yet.
  setCodeLookup([&](int type, uint32_t&, std::string&, int32_t&, bool force) {
    EXPECT_EQ(type, 1);
    EXPECT_TRUE(force);
    ++asked;
    return false;
  });
  auto b = openBrowse();
  b->selectRow(rowOf(*b, 1005));
  b->changeView(MsgKeyWordView);
  EXPECT_TRUE(b->list().page().empty());
  EXPECT_EQ(b->fields().headerNumber, "");
  // The change of view only notes that a look-up is due; asking waits for runPendingLookup. That
  // is why the counter is still 0 here and the view is empty meanwhile.
  ASSERT_TRUE(b->lookupPending());
  EXPECT_EQ(asked, 0);
  b->runPendingLookup();
  EXPECT_EQ(asked, 1);
  // Without a code the view would stay empty, so the browse returns to the number view and to the
  // message selected before. This fallback shows a label of its own, not the " Search MsgNo " seen
  // at opening.
  EXPECT_EQ(b->view().view, MsgNoView);
  EXPECT_EQ(b->filterLabel(), " Search MsgNumber ");
  EXPECT_EQ(selected(*b), 1005u);
  EXPECT_EQ(frameEvents, (std::vector<int>{ForumHasRows, ForumNoRows, ForumHasRows}));
}

TEST_F(ForumBrowseTest, SearchHitsAndBookmark) {
  auto b = openBrowse();
  b->selectRow(rowOf(*b, 1005));
  b->toggleBookmark();
  // The list holds 1002 twice and 4242, which does not exist. The double is dropped and the
  // missing message gets no row, but the title counts the three different hits, not the two rows.
  b->fillSearch({1002, 1009, 1002, 4242});
  EXPECT_TRUE(b->searchTabVisible());
  EXPECT_EQ(b->view().view, MsgSearchView);
  EXPECT_EQ(page(*b), (Numbers{1009, 1002}));
  EXPECT_EQ(b->title(), " Forum database: Aviation Messages [3]");
  // The first toggle remembered 1005 in the number view. The second one goes back there, leaving
  // the search view.
  b->toggleBookmark();
  EXPECT_EQ(b->view().view, MsgNoView);
  EXPECT_EQ(selected(*b), 1005u);
}

TEST_F(ForumBrowseTest, ShowRequestPositionsInTheRequestedView) {
  auto b = openBrowse();
  MsgViewRequest r;
  r.view = ThreadView;
  r.threadNumber = 801;
  // The request carries the shortened heading alone, yet the entry must show "Thermals and waves"
  // in full, so the heading has to come from the record of thread 801.
  setField(r.threadAlpha, "Thermals a");
  b->showRequest(r, 1006, true);
  EXPECT_EQ(page(*b), (Numbers{1002, 1006}));
  EXPECT_EQ(selected(*b), 1006u);
  EXPECT_EQ(b->fields().threadEntry, "Thermals and waves");
  EXPECT_TRUE(b->bookmarkSet());
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

// The section view's type-ahead runs within the chosen section.
TEST_F(ForumBrowseTest, SectionTypeAheadStaysInTheSection) {
  auto b = openBrowse();
  b->selectRow(rowOf(*b, 1001));
  b->changeView(SectionView);
  ASSERT_TRUE(b->typeAhead('W'));
  EXPECT_EQ(selected(*b), 1008u);  // "Winch launch", not "Welcome" of section 702
  EXPECT_EQ(b->view().sectionId, 700u);
  EXPECT_EQ(b->title(), " Forum database: Aviation Messages [5]");
}

// Toolbar 2001 in the thread view: the row's thread, without a pick list
// even though its first characters match two headings.
TEST_F(ForumBrowseTest, FilterByRowTakesTheRowsThread) {
  auto b = openBrowse();
  b->changeView(ThreadView);
  // Drops the restriction that the change of view took from the selected row, so that 1002 is on
  // the page and can be selected.
  b->acceptEntry(MsgEntry::Thread, " ", false);
  b->selectRow(rowOf(*b, 1002));
  ASSERT_TRUE(b->filterByRow());
  EXPECT_TRUE(picked.empty());
  EXPECT_EQ(page(*b), (Numbers{1002, 1006}));
  EXPECT_EQ(b->title(), " Forum database: Aviation Messages [2]");
  b->changeView(MsgDateView);
  EXPECT_FALSE(b->filterByRow());  // the window focuses the date locator
}

TEST_F(ForumBrowseTest, RecountReadsTheCountsAgain) {
  auto b = openBrowse();
  b->selectRow(rowOf(*b, 1009));
  b->changeView(ThreadView);
  EXPECT_EQ(b->title(), " Forum database: Aviation Messages [1]");
  // Writing another thread moves the record buffer away from 804. The record is therefore fetched
  // by its key before the count is changed, as put writes back the record last read.
  addCountedThread(805, 702, "Later", 0);
  Threads().clear();
  Threads().rec().THREADNUMBER = 804;
  ASSERT_EQ(Threads().get(THR::ThreadKey), store::Ok);
  Threads().rec().MSGCOUNT = 4;
  ASSERT_EQ(Threads().put(), store::Ok);
  b->recount();
  // Thread 804 still has one message. The 4 comes from the count stored in its record, which shows
  // that the recount reads the records and does not count rows.
  EXPECT_EQ(b->title(), " Forum database: Aviation Messages [4]");
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

// A row whose thread record is gone opens the thread view unrestricted,
// never on the thread chosen before.
TEST_F(ForumBrowseTest, ARowWithoutItsThreadRecordOpensTheWholeThreadView) {
  // No thread 899 exists, so the message is stored with an empty thread key. It adds one to the
  // total, hence the 8 in the title.
  addForumMessage(1010, 899, 700, 0, day(6), 11, 12, "orphan");
  auto b = openBrowse();
  // Thread 800 is chosen first on purpose: if the restriction were carried over, the last view
  // would show its two messages instead of the whole list.
  b->selectRow(rowOf(*b, 1003));
  b->changeView(ThreadView);
  ASSERT_EQ(b->view().threadNumber, 800u);
  b->changeView(MsgNoView);
  b->selectRow(rowOf(*b, 1010));
  b->changeView(ThreadView);
  EXPECT_EQ(b->view().threadNumber, 0u);
  EXPECT_EQ(b->fields().threadEntry, "");
  EXPECT_EQ(b->title(), " Forum database: Aviation Messages [8]");
  EXPECT_EQ(selected(*b), 1010u);
}

}  // namespace
}  // namespace vm::test

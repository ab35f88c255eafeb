// The mail browse's logic without a screen: opening, views and their
// titles, person restriction and steps, type-ahead, the key-word look-up
// of an empty key-word view, status colours, the search view and the
// bookmark.
#include "app/browse/mail_browse.h"

#include "app/browse/find_logic.h"
#include "app/browse/pick_list.h"
#include "app/browse/view_handover.h"
#include "tests/gui_browse/browse_fixture.h"

namespace vm::test {
namespace {

// The colours that SetUp stores as settings 24 and 25. They differ from each other and from -1,
// the value a row without any status carries, so the three outcomes cannot be confused.
constexpr int kKeep = 0x00AA00, kDelete = 0x0000FF;

// Runs a browse without a window: the hooks record what it reports outwards, and the tests compare
// that with its page, title and fields. The hooks capture the fixture and are handed over when the
// browse is built, so a test that changes one does so before openBrowse.
class MailBrowseTest : public OfficeDb {
 public:
  void SetUp() override {
    OfficeDb::SetUp();
    int32_t v = 0;
    std::string t;
    ASSERT_TRUE(Konfig(6, 0, v, t));
    // Konfig takes its value by a named variable, so v is refilled before each store; call 6 comes
    // before the two calls 7.
    v = kKeep;
    ASSERT_TRUE(Konfig(7, 24, v, t));
    v = kDelete;
    ASSERT_TRUE(Konfig(7, 25, v, t));
    hooks.beep = [this] { ++beeps; };
    hooks.postFrame = [this](int e) { frameEvents.push_back(e); };
    // Only the last request is kept, so a test sees the state after its latest action and not the
    // requests on the way there.
    hooks.storeView = [this](const MailViewRequest& v) { stored = v; };
  }
  void TearDown() override {
    // The look-ups capture locals of their test by reference. Left in place, the next test could
    // call one whose locals are gone.
    setCodeLookup({});
    OfficeDb::TearDown();
  }

  // Opens a browse with the rows that fit.
  std::unique_ptr<MailBrowse> openBrowse(int rows = 20) {
    auto b = std::make_unique<MailBrowse>(hooks);
    // The room for rows is set before the first fill. With 20 rows, the eight mails of the
    // database fit on one page, so the tests can compare the page with the whole list.
    b->list().setProp(PropVisibleRows, rows);
    b->open();
    return b;
  }
  static std::vector<uint32_t> pageIds(const MailBrowse& b) {
    std::vector<uint32_t> ids;
    // A row's tag carries its mail id, which lets the tests name rows by mail rather than by
    // position.
    for (const auto& r : b.list().page()) ids.push_back(static_cast<uint32_t>(r.tag));
    return ids;
  }
  static uint32_t selectedId(const MailBrowse& b) {
    // Gives 0 when no row is selected, so a comparison with a mail id fails cleanly instead of
    // following a null pointer.
    return b.selectedRow() ? b.selectedRow()->mailId : 0;
  }
  int rowOf(const MailBrowse& b, uint32_t id) {
    auto ids = pageIds(b);
    // Rows count from 1: on the page 108, 107, 106 the mail 106 has index 2 and so row 3. An id
    // that is not on the page gives the page size plus one, a row that does not exist.
    return static_cast<int>(std::find(ids.begin(), ids.end(), id) - ids.begin()) + 1;
  }

  MailBrowseHooks hooks;
  int beeps = 0;
  std::vector<int> frameEvents;
  MailViewRequest stored;
};

using Ids = std::vector<uint32_t>;

TEST_F(MailBrowseTest, OpensNewestFirstWithTitleTextAndNoSearchTab) {
  auto b = openBrowse();
  EXPECT_EQ(b->title(), " Mail database: Office Mail [8]");
  EXPECT_EQ(pageIds(*b), (Ids{108, 107, 106, 105, 104, 103, 102, 101}));
  EXPECT_EQ(selectedId(*b), 108u);
  EXPECT_EQ(b->textPane().text(), "lower text");
  // Opening alone hands the current mail over; no selectRow was needed.
  EXPECT_EQ(stored.mailId, 108u);
  EXPECT_FALSE(b->searchTabVisible());
  EXPECT_EQ(frameEvents.back(), EventHasRows);
  EXPECT_EQ(b->selectedRow()->sender, "Owner,Olga olga@example.org");
  EXPECT_EQ(b->selectedRow()->receiver, "smith lower@example.org");
}

TEST_F(MailBrowseTest, TheStoredDisplaySettingOpensItsView) {
  struct Case {
    int32_t stored;
    // 2 and 5 open the view of that number. 8, 0 and 12 end on the date view, so a number that
    // cannot be opened at the start does no harm.
    int view;
  } cases[] = {{2, SubjectView}, {5, ReceiverView}, {8, DateView}, {0, DateView}, {12, DateView}};
  for (const auto& c : cases) {
    int32_t v = c.stored;
    std::string t;
    // The setting is read on opening, so each case stores its number first and then opens a browse
    // of its own.
    ASSERT_TRUE(Konfig(7, 39, v, t));
    auto b = openBrowse();
    EXPECT_EQ(b->view().view, c.view) << c.stored;
    b->close();
  }
}

TEST_F(MailBrowseTest, PartnerTabRestrictsToTheRowsPartnerWithItsCountInTheTitle) {
  auto b = openBrowse();
  b->selectRow(rowOf(*b, 106));  // from Andersson
  // The view takes its person from the selected row, which is why the row is selected first.
  b->changeView(PartnerView);
  // 106 comes from Andersson and 107 goes to him, yet both are listed: the partner is the other
  // side of a mail, whichever way it went.
  EXPECT_EQ(pageIds(*b), (Ids{107, 106, 102, 101}));
  // The mail stays current through the refill although it is now the second row, not the first.
  EXPECT_EQ(selectedId(*b), 106u);
  EXPECT_EQ(b->title(), " Mail database: Office Mail [4]");
  EXPECT_EQ(b->fields().partnerEntry, "Andersson");
  EXPECT_EQ(stored.view, PartnerView);
}

TEST_F(MailBrowseTest, SenderTabNeverMixesPersonsSharingTheirSortPrefix) {
  auto b = openBrowse();
  b->selectRow(rowOf(*b, 104));  // from Richardson-Smith
  b->changeView(SenderView);
  // 103 comes from Richardson-Smythe, who is filed under the same "Richardson". A restriction by
  // the sort name alone would list both mails, so the person's id has to decide.
  EXPECT_EQ(pageIds(*b), (Ids{104}));
  EXPECT_EQ(b->title(), " Mail database: Office Mail [1]");
}

TEST_F(MailBrowseTest, CtrlDownStepsToTheNextPartnerAndBeepsAtTheLast) {
  auto b = openBrowse();
  b->selectRow(rowOf(*b, 106));
  b->changeView(PartnerView);
  struct Step {
    bool moved;
    Ids page;
    std::string title;
  } steps[] = {
      {true, {104}, " Mail database: Office Mail [1]"},
      {true, {105, 103}, " Mail database: Office Mail [2]"},
      {true, {108}, " Mail database: Office Mail [1]"},
      {false, {108}, " Mail database: Office Mail [1]"},
  };
  for (const auto& s : steps) {
    // The beeps add up over all steps, so each step is judged by the difference it makes.
    int before = beeps;
    EXPECT_EQ(b->stepPerson(NextPerson), s.moved);
    EXPECT_EQ(pageIds(*b), s.page);
    EXPECT_EQ(b->title(), s.title);
    EXPECT_EQ(beeps, before + (s.moved ? 0 : 1));
  }
}

TEST_F(MailBrowseTest, TypeAheadDropsTheRestrictionAndLandsAtTheTypedName) {
  auto b = openBrowse();
  b->selectRow(rowOf(*b, 106));
  b->changeView(PartnerView);
  ASSERT_TRUE(b->typeAhead('R'));
  // A pairId of 0 means no partner restriction.
  EXPECT_EQ(b->view().pairId, 0u);
  EXPECT_EQ(b->title(), " Mail database: Office Mail [8]");
  EXPECT_EQ(selectedId(*b), 104u);  // Richardson-Smith, the first alpha at R
  // All eight mails are listed again, in partner order. The typed letter only moves the selection,
  // past Andersson's four to 104.
  EXPECT_EQ(pageIds(*b).size(), 8u);
}

TEST_F(MailBrowseTest, EmptyKeyWordViewAsksForItsLookUpAndEscReturnsToTheDateView) {
  int asked = 0;
  // Returning false stands for Esc, and the reference arguments are then left untouched. The
  // counter shows when the look-up runs, not only that it does.
  setCodeLookup([&](int type, uint32_t&, std::string&, int32_t&, bool force) {
    EXPECT_EQ(type, 1);
    EXPECT_TRUE(force);
    ++asked;
    return false;  // Esc
  });
  auto b = openBrowse();
  b->selectRow(rowOf(*b, 105));
  b->changeView(KeyWordView);
  EXPECT_TRUE(b->list().page().empty());
  EXPECT_EQ(b->title(), " Mail database: Office Mail [0]");
  // An empty key-word view only notes that a look-up is due. The caller runs it once the fill is
  // over, here by hand.
  ASSERT_TRUE(b->lookupPending());
  EXPECT_EQ(asked, 0);  // never inside the fill loop
  b->runPendingLookup();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(b->view().view, DateView);
  // The empty page had no row to remember 105 by, so the browse has to carry the mail over from
  // the view before it.
  EXPECT_EQ(selectedId(*b), 105u);
  EXPECT_EQ(b->title(), " Mail database: Office Mail [8]");
  // The frame hears of rows and of none once per change.
  EXPECT_EQ(frameEvents, (std::vector<int>{EventHasRows, EventNoRows, EventHasRows}));
}

TEST_F(MailBrowseTest, AChosenKeyWordListsItsMailWithItsCount) {
  addLink(900, 102);
  addLink(900, 106);
  // The look-up answers through its reference arguments: the key word's id, its text for the entry
  // field and its count for the title. The count matches the two links added above.
  setCodeLookup([&](int, uint32_t& id, std::string& text, int32_t& count, bool) {
    id = 900;
    text = "Budget";
    count = 2;
    return true;
  });
  auto b = openBrowse();
  b->changeView(KeyWordView);
  b->runPendingLookup();
  EXPECT_EQ(b->view().view, KeyWordView);
  // The links were added with 102 first; the view still lists the newer mail first.
  EXPECT_EQ(pageIds(*b), (Ids{106, 102}));
  EXPECT_EQ(b->title(), " Mail database: Office Mail [2]");
  EXPECT_EQ(b->fields().keyWordEntry, "Budget");
}

TEST_F(MailBrowseTest, ABlankKeyWordChoosesNothing) {
  addLink(900, 102);
  setCodeLookup([&](int, uint32_t& id, std::string& text, int32_t& count, bool) {
    id = 900;
    // The look-up reports success with a valid id and a count, but the text is only spaces. That
    // must count as no choice, and the id must not stay behind as a restriction.
    text = "   ";
    count = 1;
    return true;
  });
  auto b = openBrowse();
  b->changeView(KeyWordView);
  b->runPendingLookup();
  EXPECT_EQ(b->view().view, DateView);
  EXPECT_EQ(b->view().keyWordId, 0u);
}

TEST_F(MailBrowseTest, RowColoursFollowTheStoredStatuses) {
  // Mail 107 to Andersson marked keep; Zeta's mail marked delete; partner
  // statuses from the Person records.
  auto& m = Mail();
  for (auto [id, status] : {std::pair{107u, 1}, {105u, 2}}) {
    m.clear();
    m.rec().MAILID = id;
    // The record is read by its id before the status is changed, so that put writes back the other
    // fields as they were.
    ASSERT_EQ(m.get(MAI::IdKey), 0);
    m.rec().DUMMY = static_cast<uint8_t>(status);
    ASSERT_EQ(m.put(), 0);
  }
  Person().clear();
  // Person 2 is Andersson, the same number the partner view uses as its pairId.
  Person().rec().PERSONID = 2;
  ASSERT_EQ(Person().get(PER::PersonKey), 0);
  Person().rec().DUMMY = 2;  // Andersson marked delete
  ASSERT_EQ(Person().put(), 0);
  // The browse opens only after all statuses are stored, so the colours come from the first fill
  // and not from a later status change.
  auto b = openBrowse();
  struct Case {
    uint32_t id;
    int colour;
  } cases[] = {
      {107, kKeep},    // partner delete, mail keep: keep wins
      {106, kDelete},  // partner delete
      {105, kDelete},  // mail delete
      {104, -1},
  };
  for (const auto& c : cases) {
    ASSERT_NE(b->row(c.id), nullptr) << c.id;
    EXPECT_EQ(b->row(c.id)->colour, c.colour) << c.id;
  }
}

TEST(MailRowColour, DatabaseMarkedDeleteColoursAllButKeptMailAndPartners) {
  struct Case {
    uint8_t mail, partner, db;
    // The mail's own status decides first, then the partner's, then the database's: {2, 1, 0}
    // gives delete although the partner is kept, and {0, 1, 2} gives keep although the database is
    // marked delete. With no status at all the result is -1.
    int colour;
  } cases[] = {{0, 0, 2, 2}, {1, 0, 2, 1}, {0, 1, 2, 1}, {0, 0, 1, 1}, {2, 1, 0, 2}, {0, 0, 0, -1}};
  // 1 and 2 are passed as the keep and delete colours, so an expected colour reads like the status
  // it stands for.
  for (const auto& c : cases)
    EXPECT_EQ(mailRowColour(c.mail, c.partner, c.db, 1, 2), c.colour)
        << int(c.mail) << int(c.partner) << int(c.db);
}

TEST_F(MailBrowseTest, MarkingAMailStoresItAndTheRowShowsWhatIsStored) {
  auto b = openBrowse();
  b->selectRow(rowOf(*b, 104));
  ASSERT_TRUE(b->setMailStatus(StatusDelete));
  EXPECT_EQ(b->row(104)->colour, kDelete);
  // The record is read again from the file, since the row's colour alone would not prove that
  // anything was stored. This read also makes 104 the current record, which the erase below needs.
  Mail().clear();
  Mail().rec().MAILID = 104;
  ASSERT_EQ(Mail().get(MAI::IdKey), 0);
  EXPECT_EQ(Mail().rec().DUMMY, StatusDelete);
  // The mail vanished meanwhile: nothing is stored and the row keeps the
  // status last stored.
  ASSERT_EQ(Mail().erase(), 0);
  EXPECT_FALSE(b->setMailStatus(StatusKeep));
  // The failed call must not change the row first and store afterwards, or the row would show keep
  // for a mail that has no such status.
  EXPECT_EQ(b->row(104)->mailStatus, StatusDelete);
}

TEST_F(MailBrowseTest, SearchHitsFillTheSearchViewOnceEachByDescendingId) {
  auto b = openBrowse();
  // The hits come unsorted and with 107 twice. Title, page and search file must agree on three
  // distinct mails.
  b->fillSearch({103, 107, 101, 107});
  EXPECT_TRUE(b->searchTabVisible());
  EXPECT_EQ(b->view().view, SearchView);
  EXPECT_EQ(b->title(), " Mail database: Office Mail [3]");
  EXPECT_EQ(pageIds(*b), (Ids{107, 103, 101}));
  EXPECT_EQ(selectedId(*b), 107u);
  EXPECT_EQ(b->textPane().text(), "answer text");
  EXPECT_EQ(Search().records(), 3);
  // A search without hits hides the tab and returns to the date view.
  b->fillSearch({});
  EXPECT_FALSE(b->searchTabVisible());
  EXPECT_EQ(b->view().view, DateView);
}

// The standard find walks the view on screen: after a search given up the
// browse is back on its date view with the same mail current, and the find
// walks that view, not the search hits.
TEST_F(MailBrowseTest, TheFindAfterAGivenUpSearchWalksTheViewOnScreen) {
  // The fixture's recording hook would keep the requests away from the block that the find reads,
  // so it is taken out before the browse is built.
  hooks.storeView = nullptr;  // the real hand-over block
  // The block outlives a test, so whatever an earlier one left in it is cleared.
  resetViewHandOver();
  auto b = openBrowse();
  std::vector<int> events;
  // Runs one whole find by hand and returns its outcome with the mail it left in ShowMsgId. The
  // outcome is the second event posted; with fewer than two events it is 0, which fails the
  // comparison.
  auto findIn = [&](const std::string& text) {
    FindHooks fh;
    fh.postBrowse = [&](int e) { events.push_back(e); };
    fh.postSelf = [](int) {};
    fh.setTimer = [](int) {};
    fh.asterisk = [] {};
    StandardFind find(makeMailFindSource(), fh);
    find.open();
    find.fields().text = text;
    // Events from opening the find are dropped and the id is reset, so the result belongs to this
    // run and not to an earlier one.
    events.clear();
    ShowMsgId = 0;
    EXPECT_TRUE(find.next());
    // The timer hook does nothing, so the loop supplies the ticks. The guard ends a find that
    // never stops, instead of hanging the test.
    for (int guard = 0; guard < 1000 && find.running(); ++guard) find.tick();
    find.close();
    return std::pair<int, uint32_t>(events.size() > 1 ? events[1] : 0, ShowMsgId);
  };
  b->fillSearch({103, 101});
  ASSERT_EQ(b->view().view, SearchView);
  ASSERT_EQ(selectedId(*b), 103u);
  // On the search view only the hits are walked: "minutes" is not among them.
  EXPECT_EQ(findIn("minutes").first, FindEnded);
  b->fillSearch({});
  ASSERT_EQ(b->view().view, DateView);
  // 103 was the current hit and stays current on the date view, where it is no longer the first
  // row.
  ASSERT_EQ(selectedId(*b), 103u);
  MailViewRequest block;
  MailViewHandOver(FetchView, block);
  EXPECT_EQ(block.view, DateView);
  // 105 stands above the current 103 in the date view, so the find is not limited to the rows
  // below the current mail.
  EXPECT_EQ(findIn("minutes"), (std::pair<int, uint32_t>(FoundInSubject, 105u)));
  EXPECT_EQ(findIn("lower text"), (std::pair<int, uint32_t>(FoundInText, 108u)));
}

TEST_F(MailBrowseTest, TheBookmarkReturnsToItsViewFiltersAndMail) {
  auto b = openBrowse();
  b->selectRow(rowOf(*b, 102));
  b->changeView(PartnerView);
  // The first call sets the bookmark at 102 in the partner view. The second, made from elsewhere,
  // returns there and clears it.
  b->toggleBookmark();
  EXPECT_TRUE(b->bookmarkSet());
  b->changeView(DateView);
  // Moving to another view and another mail gives the return something to undo in view, filter and
  // row.
  b->selectRow(1);
  b->toggleBookmark();
  EXPECT_FALSE(b->bookmarkSet());
  EXPECT_EQ(b->view().view, PartnerView);
  EXPECT_EQ(b->view().pairId, 2u);
  EXPECT_EQ(selectedId(*b), 102u);
  EXPECT_EQ(b->title(), " Mail database: Office Mail [4]");
}

TEST_F(MailBrowseTest, ARequestedMailOpensInTheRequestedView) {
  auto b = openBrowse();
  MailViewRequest r;
  r.view = SenderView;
  // The id picks Richardson-Smythe among those filed under "Richardson"; the name that follows
  // only gives the place in the sort order.
  r.fromId = 3;
  setField(r.fromAlpha, "Richardson");
  b->showRequest(r, 103, true);
  EXPECT_TRUE(b->bookmarkSet());
  EXPECT_EQ(pageIds(*b), (Ids{103}));
  EXPECT_EQ(b->fields().senderEntry, "Richardson-Smythe");
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

TEST_F(MailBrowseTest, SearchWordsAreHighlightedInTheSubjectAndTextAndStepped) {
  // Set before the browse opens. The test with the standard key words leaves it out and gets no
  // highlighting.
  Mem.IndexType = 1;
  auto b = openBrowse();
  // The search word is in capitals, while the mail has "Budget" and "budget"; the match ignores
  // case.
  b->fillSearch({106, 101}, {"BUDGET"});
  ASSERT_EQ(selectedId(*b), 106u);  // "Hello" / "hello text": no hit
  EXPECT_FALSE(b->textPane().hitButtonsShown());
  b->selectRow(2);
  ASSERT_EQ(selectedId(*b), 101u);
  MailTextPane& pane = b->textPane();
  // In this mode the pane puts the subject above the text, so that a hit in the subject can be
  // selected as well.
  EXPECT_EQ(pane.text(), "Subject: Budget\r\n\r\nbudget text");
  ASSERT_EQ(pane.hits().size(), 2u);
  struct Step {
    int move;
    // Positions count from 1 and include the last character. "Subject: " takes 1 to 9, so "Budget"
    // is 10 to 15; two line ends take 16 to 19, so "budget" is 20 to 25. A step past the last hit
    // leaves the selection where it is.
    int32_t start, end;
    bool previous, next;
  } steps[] = {
      {0, 10, 15, false, true},  // shown: the first hit selected
      {+1, 20, 25, true, false},
      {+1, 20, 25, true, false},  // none left
      {-1, 10, 15, false, true},
  };
  for (const auto& s : steps) {
    if (s.move > 0) pane.nextHit();
    if (s.move < 0) pane.previousHit();
    EXPECT_EQ(pane.selection(), (WordSpan{s.start, s.end})) << s.move;
    EXPECT_EQ(pane.previousHitEnabled(), s.previous);
    EXPECT_EQ(pane.nextHitEnabled(), s.next);
  }
}

TEST_F(MailBrowseTest, WithStandardKeyWordsNothingIsHighlighted) {
  addLink(900, 101);
  setCodeLookup([&](int, uint32_t& id, std::string& text, int32_t& count, bool) {
    id = 900;
    text = "budget";
    count = 1;
    return true;
  });
  auto b = openBrowse();
  b->changeView(KeyWordView);
  b->runPendingLookup();
  ASSERT_EQ(selectedId(*b), 101u);
  // The text holds the chosen key word, yet it is shown plain and without the subject above it.
  EXPECT_EQ(b->textPane().text(), "budget text");
  EXPECT_FALSE(b->textPane().hitButtonsShown());
}

TEST(MailTextPaneIndex, CountsEachCrLfAsOneScreenCharacter) {
  // Text positions count from 1, screen indexes from 0. The "e" is character 11; with three line
  // ends before it, each counted once instead of twice, its index is 10 - 3 = 7.
  std::string page = "ab\r\ncd\r\n\r\nef";
  struct Case {
    int32_t position;
    int index;
  } cases[] = {{1, 0}, {2, 1}, {5, 3}, {6, 4}, {11, 7}, {12, 8}};
  for (const auto& c : cases)
    EXPECT_EQ(MailTextPane::paneIndex(page, c.position), c.index) << c.position;
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

TEST_F(MailBrowseTest, AStatusChoiceRecoloursTheRowsItTouches) {
  auto b = openBrowse();
  b->selectRow(rowOf(*b, 106));     // Andersson's
  // The first argument tells what was marked: in this test 5 is the partner, 9 the mail and 3 the
  // database. The browse recolours the listed rows to match.
  b->statusChanged(5, StatusKeep);  // keep partner: all of Andersson's rows
  for (uint32_t id : {101u, 102u, 106u, 107u}) EXPECT_EQ(b->row(id)->colour, kKeep) << id;
  EXPECT_EQ(b->row(103)->colour, -1);
  b->statusChanged(9, StatusDelete);  // delete the mail: that row only
  EXPECT_EQ(b->row(106)->colour, kDelete);
  EXPECT_EQ(b->row(107)->colour, kKeep);
  // The database's mark is set before the call. Row 103 has no status of its own or of its partner
  // and so takes the new colour.
  CurrentDbStatus = StatusDelete;  // the popup stored the mailbox's mark
  b->statusChanged(3, StatusDelete);
  EXPECT_EQ(b->row(103)->colour, kDelete);
  EXPECT_EQ(b->row(101)->colour, kKeep);  // its partner is kept
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

TEST_F(MailBrowseTest, AcceptingTheChosenPersonsNameAgainOpensNoPickList) {
  int pickers = 0;
  setPersonPicker([&](PersonChoice&) {
    ++pickers;
    return false;
  });
  // With two persons called Andersson the name alone is ambiguous. Accepting it without a question
  // works only because the browse still knows which one is chosen.
  addPerson(7, "Andersson", "Axel", "axel@example.org", 0, 0);  // a namesake
  auto b = openBrowse();
  b->selectRow(rowOf(*b, 106));
  b->changeView(PartnerView);
  b->acceptEntry(MailEntry::Partner, "Andersson", false);
  b->filterByRowPerson();
  b->changeView(SenderView);
  b->filterByRowPerson();
  EXPECT_EQ(pickers, 0);
  EXPECT_EQ(b->view().fromId, 1u);  // the newest row, 107, is from the owner
  EXPECT_EQ(b->title(), " Mail database: Office Mail [4]");
  // The picker holds a reference to a local counter and the fixture's TearDown does not remove it,
  // so the test does.
  setPersonPicker({});
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

// 30,000 characters with the word "needle" where asked.
std::string longText(std::initializer_list<std::size_t> needles) {
  std::string text;
  while (text.size() < 30000) text += "filler words on a line\r\n";
  // Overwrites six characters, so the length and the other offsets stay. A filler line is 24
  // characters long, so 48 and 29016 are line starts and "needle" replaces exactly the word
  // "filler".
  for (std::size_t at : needles) text.replace(at, 6, "needle");
  return text;
}

TEST_F(MailBrowseTest, TurningAPageSelectsTheFirstHitOnIt) {
  Mem.IndexType = 1;
  addMail(109, 80100, 100, "Long", 2, 1, longText({48}));
  // 110 has the higher id but the earlier date. It comes first below because the search view sorts
  // by id.
  addMail(110, 80099, 100, "Long too", 2, 1, longText({48, 29016}));
  auto b = openBrowse();
  b->fillSearch({109, 110}, {"NEEDLE"});
  ASSERT_EQ(selectedId(*b), 110u);  // the search view: highest id first
  MailTextPane& pane = b->textPane();
  ASSERT_EQ(pane.pages(), 2);
  ASSERT_EQ(pane.hits().size(), 2u);
  EXPECT_EQ(pane.selection(), pane.hits()[0]);
  ASSERT_TRUE(pane.nextPage());
  EXPECT_EQ(pane.selection(), pane.hits()[1]);
  EXPECT_TRUE(pane.previousHitEnabled());
  ASSERT_TRUE(pane.previousPage());
  EXPECT_EQ(pane.selection(), pane.hits()[0]);
  // A text whose only hit is on page 1: page 2 selects nothing.
  b->selectRow(2);
  ASSERT_EQ(selectedId(*b), 109u);
  ASSERT_EQ(pane.hits().size(), 1u);
  ASSERT_TRUE(pane.nextPage());
  // Page 2 has no hit to select, but the way back stays open: the previous hit is on page 1, and
  // stepping to it turns the page too.
  EXPECT_EQ(pane.pageSelection(), WordSpan{});
  EXPECT_FALSE(pane.nextHitEnabled());
  EXPECT_TRUE(pane.previousHitEnabled());
  EXPECT_TRUE(pane.previousHit());
  EXPECT_EQ(pane.page(), 1);
  EXPECT_EQ(pane.selection(), pane.hits()[0]);
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

// The frame's toolbar after each fill: the buttons' states and the person
// buttons' texts as the browse last set them.
class MailBrowseToolbarTest : public MailBrowseTest {
 public:
  void SetUp() override {
    // The base class goes first: it prepares the database and the common hooks, to which the
    // toolbar hooks are added before a browse is built.
    MailBrowseTest::SetUp();
    hooks.toolbar = [this](int first, int last, bool on) {
      // The range includes its last button.
      for (int b = first; b <= last; ++b) buttons[b] = on;
    };
    hooks.toolbarText = [this](int button, const std::string& text) { texts[button] = text; };
  }
  // The buttons 2000 to 2012 as a string of 1 (on) and 0 (off), ? unset.
  std::string states() const {
    std::string s;
    for (int b = 2000; b <= 2012; ++b) {
      auto it = buttons.find(b);
      // A button the browse never set shows as ?, so a forgotten button is not taken for one
      // switched off.
      s += it == buttons.end() ? '?' : it->second ? '1' : '0';
    }
    return s;
  }
  std::map<int, bool> buttons;
  std::map<int, std::string> texts;
};

TEST_F(MailBrowseToolbarTest, PersonButtonsAreOnlyOnInThePersonViewsAndNameTheirPerson) {
  struct Case {
    int view;
    const char* states;
    std::vector<std::string> texts;
  };
  // The first three digits are the person buttons, the other ten those that need only a row. Each
  // text list is in button order: previous, filter, next.
  const std::vector<Case> cases = {
      {DateView, "0001111111111", {}},
      {SubjectView, "0001111111111", {}},
      {PartnerView,
       "1111111111111",
       {"Previous Mail Partner", "Filter Mail Partner", "Next Mail Partner"}},
      {SenderView, "1111111111111", {"Previous Sender", "Filter Sender", "Next Sender"}},
      {ReceiverView, "1111111111111", {"Previous Receiver", "Filter Receiver", "Next Receiver"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    // Cleared for each case, so that states and texts of the view before cannot pass for those of
    // this one.
    buttons.clear();
    texts.clear();
    auto b = openBrowse();
    b->selectRow(rowOf(*b, 105));
    b->changeView(c.view);
    // An empty view switches every button off, which would hide what this test is about.
    ASSERT_FALSE(b->list().page().empty());
    EXPECT_EQ(states(), c.states);
    std::vector<std::string> got;
    for (const auto& [button, text] : texts) got.push_back(text);
    EXPECT_EQ(got, c.texts);
    b->close();
  }
}

TEST_F(MailBrowseToolbarTest, AnEmptyViewTurnsEveryButtonOffAndRowsTurnThemBackOn) {
  setCodeLookup([](int, uint32_t&, std::string&, int32_t&, bool) { return false; });
  auto b = openBrowse();
  EXPECT_EQ(states(), "0001111111111");
  b->changeView(KeyWordView);  // no key word chosen: no rows
  ASSERT_TRUE(b->list().page().empty());
  EXPECT_EQ(states(), "0000000000000");
  b->runPendingLookup();  // Esc: back to the date view
  EXPECT_EQ(b->view().view, DateView);
  EXPECT_EQ(states(), "0001111111111");
}

}  // namespace
}  // namespace vm::test

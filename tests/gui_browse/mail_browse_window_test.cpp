// The mail browse window offscreen: what it shows on opening, the keys of
// its list, the deletion question of a database marked delete, and the
// layout that comes back after a restart.
#include "app/browse/mail_browse_window.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabBar>
#include <QTextCursor>
#include <QToolButton>
#include <map>

#include "app/frame/dispatcher.h"
#include "platform/core/clipboard.h"
#include "platform/core/clock.h"
#include "platform/core/logical_thread.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/events.h"
#include "platform/qt/list_view.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"
#include "tests/gui_browse/browse_fixture.h"

namespace vm::test {
namespace {

// Drives the real window without a user: events are posted to the window's logical thread or sent
// to its widgets, and deliverPending then works the queue off. Nothing posted has happened before
// that call, so each step delivers before it looks.
class MailBrowseWindowTest : public OfficeDb {
 public:
  void SetUp() override {
    // Qt needs its application object before any widget is made, so this comes first.
    browseApp();
    // Threads, registered windows and procedures are shared by the whole program. They are emptied
    // before and after each test, or a browse left by one test would block the opening in the
    // next.
    qt::resetThreads();
    clearRegistry();
    clearProcedures();
    OfficeDb::SetUp();
    int32_t v = 0;
    std::string t;
    ASSERT_TRUE(Konfig(6, 0, v, t));
    // Call 1 loads the stored window positions and, below, the list layouts. The window reads both
    // when it opens.
    ASSERT_TRUE(WindowPos(1, 1, rect));
    int16_t w[5] = {};
    ASSERT_TRUE(ListCol(1, nullptr, 1, 5, w));
    // The main thread stands for the frame; its handler only records the events it is sent.
    qt::startMainThread([this](int e, int) { frameEvents.push_back(e); });
  }
  void TearDown() override {
    // The window is closed while its thread can still receive the event; resetting the threads
    // first would leave nobody to answer.
    closeWindow();
    qt::resetThreads();
    clearRegistry();
    clearProcedures();
    OfficeDb::TearDown();
  }

  void addDatabaseRecord(uint8_t status) {
    Forums().clear();
    // The record must carry the number of the database in use, or its status would belong to
    // another one.
    Forums().rec().ID = Mem.ForumNumber;
    Forums().rec().TYPE = 2;
    Forums().rec().DIRNUMBER = 7;
    Forums().rec().DUMMY = status;
    setField(Forums().rec().DESCRIPTION, Mem.Description);
    ASSERT_EQ(Forums().add(), 0);
  }

  // Closes the window as the program does (files released at once).
  void closeWindow() {
    // A window that has gone, or is already closed down, is not asked again, so the helper may be
    // called twice, as the deletion test and TearDown do.
    if (window && !window->closedDown()) qt::post(window->thread(), qt::EventCloseDown);
    qt::deliverPending();
    // Qt keeps deferred deletions back until an event loop handles them. Sending them here makes
    // the window really go before the next one opens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  MailBrowseWindow* open() {
    // The result is null when a browse is already open. It is read again after the delivery, so a
    // window deleted during its own opening also comes back as null.
    window = openMailBrowse();
    qt::deliverPending();
    return window;
  }
  QString cell(int row, int column) const {
    // Reads the list's model, so the answer does not depend on what is painted.
    auto* m = window->listView()->model();
    return m->data(m->index(row, column)).toString();
  }
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, modifiers);
    // The key goes straight to the list, whichever control has the focus.
    QApplication::sendEvent(window->listView(), &e);
    qt::deliverPending();
  }
  bool sawFrame(int event) const {
    return std::find(frameEvents.begin(), frameEvents.end(), event) != frameEvents.end();
  }

  // Becomes null by itself when Qt deletes the window, so later checks never touch a dead one.
  QPointer<MailBrowseWindow> window;
  std::vector<int> frameEvents;
  WindowRect rect;
};

TEST_F(MailBrowseWindowTest, OpensWithTitleTabsNewestFirstAndTheText) {
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(window->windowTitle(), " Mail database: Office Mail [8]");
  // The registry must know the browse by the window's own thread; others find it there to send it
  // events.
  EXPECT_EQ(TmGetId(NotToolsGroup, "", "BrowseMail"), window->thread());
  QStringList tabs;
  for (int i = 0; i < window->tabs()->count(); ++i) tabs << window->tabs()->tabText(i);
  EXPECT_EQ(tabs, (QStringList{"&Date", "Su&bject", "&Partner", "&Sender", "&Receiver", "&KeyWord",
                               "&Topic", "Sear&ch"}));
  // The search tab is always there, so the numbers of the tabs do not shift; it stays hidden until
  // a search has hits.
  EXPECT_FALSE(window->tabs()->isTabVisible(7));
  EXPECT_EQ(window->tabs()->tabToolTip(0), "Sort by mail date");
  EXPECT_EQ(window->filterLabel()->text(), "Search Date:");
  EXPECT_EQ(window->tabs()->tabTextColor(0), QColor(255, 0, 0));  // the highlight colour
  // An invalid colour means the tab has none of its own and uses the normal text colour.
  EXPECT_FALSE(window->tabs()->tabTextColor(1).isValid());
  auto* header = window->listView()->model();
  EXPECT_EQ(header->headerData(2, Qt::Horizontal).toString(), "Subject");
  EXPECT_EQ(cell(0, 2), "Lower");
  EXPECT_EQ(cell(7, 2), "Budget");
  EXPECT_EQ(window->textPane()->toPlainText(), "lower text");
  EXPECT_TRUE(sawFrame(1345));
}

TEST_F(MailBrowseWindowTest, ASecondStartBringsTheOpenBrowseToTheFront) {
  registerMailBrowse();
  ASSERT_NE(open(), nullptr);
  // The second start makes no window and says so with null; the registry still holds a single
  // entry.
  EXPECT_EQ(openMailBrowse(), nullptr);
  EXPECT_EQ(registryEntries().size(), 1u);
}

TEST_F(MailBrowseWindowTest, ListKeysStepPartnersTypeAheadAndMarkDelete) {
  int32_t v = PartnerView;
  std::string t;
  // The view to open with is stored before the window opens.
  ASSERT_TRUE(Konfig(7, 39, v, t));
  ASSERT_NE(open(), nullptr);
  // Tabs count from 0 and views from 1, hence the difference of one throughout these tests.
  EXPECT_EQ(window->tabs()->currentIndex(), PartnerView - 1);
  // Unrestricted partner view: Andersson's mail first.
  EXPECT_EQ(cell(0, 2), "answer");
  // Opening in the partner view restricts nothing. Leaving it and coming back takes the partner
  // from the current row, Andersson's, and narrows the list to his four mails.
  window->tabs()->setCurrentIndex(SubjectView - 1);
  window->tabs()->setCurrentIndex(PartnerView - 1);
  EXPECT_EQ(window->windowTitle(), " Mail database: Office Mail [4]");
  press(Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(window->windowTitle(), " Mail database: Office Mail [1]");
  // The entry follows the step and names the partner now listed.
  EXPECT_EQ(window->entry()->text(), "Richardson-Smith");
  press(Qt::Key_Z);  // type-ahead: the restriction ends
  EXPECT_EQ(window->windowTitle(), " Mail database: Office Mail [8]");
  EXPECT_EQ(window->browse().view().pairId, 0u);
  // Delete only marks the mail: the row is still there afterwards and carries the status.
  press(Qt::Key_Delete);
  const MailListRow* row = window->browse().selectedRow();
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->mailStatus, StatusDelete);
}

TEST_F(MailBrowseWindowTest, ADatabaseMarkedDeleteAsksAndCancelKeepsEverything) {
  addDatabaseRecord(StatusDelete);
  // No answer and Cancel must have the same effect. Only an explicit OK reports the deletion to
  // the frame and ends the browse.
  struct Case {
    std::vector<unsigned> answers;
    bool deleted;
  } cases[] = {
      {{}, false},  // unanswered: the default, Cancel
      {{BtnCancel}, false},
      {{BtnOk}, true},
  };
  for (const auto& c : cases) {
    frameEvents.clear();
    dir.boxes().clear();
    // The boxes answer from this list instead of waiting for a user.
    dir.boxes().answers = c.answers;
    ASSERT_NE(open(), nullptr);
    ASSERT_EQ(dir.boxes().shown.size(), 1u);
    EXPECT_EQ(dir.boxes().shown[0].title, " Database marked for deletion!");
    EXPECT_EQ(dir.boxes().shown[0].defaultButton, BtnCancel);
    // The browse does not delete anything itself; on OK it sends the frame event 1318.
    EXPECT_EQ(sawFrame(1318), c.deleted);
    EXPECT_EQ(TmGetId(NotToolsGroup, "", "BrowseMail") != 0, !c.deleted);
    // Each case needs a window of its own, and a browse that is still open would keep the next
    // from starting.
    closeWindow();
    qt::deliverPending();
    // The directory is there after every case, even after OK.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "F7"));
  }
}

TEST_F(MailBrowseWindowTest, PositionColumnWidthsAndTheSplitterComeBackAfterARestart) {
  ASSERT_NE(open(), nullptr);
  window->setGeometry(40, 60, 900, 600);
  // The layout has to settle at the new size first, or it could undo the column width and the bar
  // set next.
  QApplication::processEvents();
  window->listView()->horizontalHeader()->resizeSection(2, 240);
  window->splitter()->setSizes({200, 300});
  // The splitter may adjust the sizes it is given, so the comparison uses what it really took.
  QList<int> sizes = window->splitter()->sizes();
  QRect placed = window->geometry();
  // This is the close a user asks for, unlike the close-down event of the fixture's helper.
  qt::post(window->thread(), MailBrowseWindow::EventClose);
  qt::deliverPending();
  EXPECT_TRUE(window.isNull() || window->closedDown());
  // The program's end stores the settings; the next start loads them.
  int16_t w[5] = {};
  // Call 4 writes the settings out, the reset forgets those in memory and call 1 reads them back.
  // Without the reset the test would pass on values that were never stored.
  ASSERT_TRUE(WindowPos(4, 1, rect));
  ASSERT_TRUE(ListCol(4, nullptr, 1, 5, w));
  resetSettings();
  ASSERT_TRUE(WindowPos(1, 1, rect));
  ASSERT_TRUE(ListCol(1, nullptr, 1, 5, w));
  ASSERT_NE(open(), nullptr);
  QApplication::processEvents();
  EXPECT_NEAR(window->listView()->horizontalHeader()->sectionSize(2), 240, 4);
  QList<int> again = window->splitter()->sizes();
  ASSERT_EQ(again.size(), 2);
  EXPECT_NEAR(again[0], sizes[0], 8);
  // Kept in dialogue units: the window comes back where it was, within a
  // unit's rounding.
  EXPECT_NEAR(window->geometry().width(), placed.width(), 8);
  EXPECT_NEAR(window->geometry().height(), placed.height(), 8);
  EXPECT_NEAR(window->geometry().x(), placed.x(), 8);
}

TEST_F(MailBrowseWindowTest, TheFramesToolbarButtonsMoveTheListAndStepPersons) {
  ASSERT_NE(open(), nullptr);
  auto selectedSubject = [this] {
    const MailListRow* r = window->browse().selectedRow();
    return r ? r->subject : std::string();
  };
  struct Step {
    // Starting from the newest mail, 2008 goes one down, 2004 to the last, 2009 up again and 2005
    // back to the first. Each step starts where the one before it ended.
    int use;
    std::string subject;
  } steps[] = {
      {2008, "answer"},
      {2004, "Budget"},
      {2009, "Re: Budget"},
      {2005, "Lower"},
  };
  for (const auto& s : steps) {
    // The button's number travels as the event's value, so one event serves the whole toolbar.
    qt::post(window->thread(), qt::EventAccepted, s.use);
    qt::deliverPending();
    EXPECT_EQ(selectedSubject(), s.subject) << s.use;
  }
  window->tabs()->setCurrentIndex(PartnerView - 1);  // Lower: partner smith, the last
  qt::post(window->thread(), qt::EventAccepted, NextPerson);
  qt::deliverPending();
  // Smith is the last partner, so the step to the next one changes nothing and pairId stays 6.
  EXPECT_EQ(window->browse().view().pairId, 6u);
  qt::post(window->thread(), qt::EventAccepted, PreviousPerson);
  qt::deliverPending();
  // One step back is partner 3, the one with the two mails 105 and 103.
  EXPECT_EQ(window->browse().view().pairId, 3u);
  EXPECT_EQ(window->windowTitle(), " Mail database: Office Mail [2]");
}

TEST_F(MailBrowseWindowTest, ALongTextIsShownWholeNeverCut) {
  // 30,000 characters of numbered lines, NUL and 8-bit bytes among them.
  std::string text;
  for (int i = 0; text.size() < 30000; ++i) text += "line " + std::to_string(i) + " \xE9t\xE9\r\n";
  // Cuts the text to exactly 30,000 characters, possibly inside a line. The Z put at the very end
  // then shows whether the last character arrived.
  text.resize(30000);
  text[100] = '\0';
  text.back() = 'Z';
  addMail(109, 80100, 100, "Long", 2, 1, text);
  ASSERT_NE(open(), nullptr);
  MailTextPane& pane = window->browse().textPane();
  ASSERT_EQ(pane.mailId(), 109u);
  std::string whole;
  // 0 pages means the text was not divided; the pane then holds all of it and there is nothing to
  // turn.
  if (pane.pages() == 0) {
    whole = pane.text();
    EXPECT_FALSE(window->nextPageButton()->isVisible());
  } else {
    // Pages without their markers join to the whole text.
    EXPECT_FALSE(window->previousPageButton()->isEnabled());
    EXPECT_TRUE(window->nextPageButton()->isEnabled());
    // The markers at the end and the start of a page belong to the display, not to the mail, so
    // they are taken off before the sizes are compared.
    std::string more = " ..........<MORE>>", continued = "<CONTINUED>> \r\n";
    do {
      std::string page = pane.text();
      if (page.compare(0, continued.size(), continued) == 0) page.erase(0, continued.size());
      if (page.size() >= more.size() &&
          page.compare(page.size() - more.size(), more.size(), more) == 0)
        page.resize(page.size() - more.size());
      // A page break uses up one character of the text. One space is put back for each break, or
      // the total would fall short by the number of breaks.
      whole += (whole.empty() || page.empty() ? "" : " ") + page;
    } while (pane.nextPage());
  }
  EXPECT_EQ(whole.size(), text.size());
  EXPECT_EQ(whole.back(), 'Z');
  QString screen = window->textPane()->toPlainText();
  EXPECT_TRUE(screen.contains(QChar(0)));  // a NUL byte does not end the text
  EXPECT_TRUE(screen.contains(QString::fromUtf8("line 1 \u00e9t\u00e9")));
}

TEST(MailListKeyCode, MapsKeysToTheSystemsCodes) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    // A letter gives its capital's code, and Shift adds 256: 65 + 256 = 321. The 5 of the main
    // keys is 53 and that of the number pad 101. Keys that mean nothing to the list, such as
    // Escape or Ctrl+F, give 0.
    int code;
  } cases[] = {
      {Qt::Key_A, Qt::NoModifier, 65},     {Qt::Key_A, Qt::ShiftModifier, 321},
      {Qt::Key_5, Qt::NoModifier, 53},     {Qt::Key_5, Qt::KeypadModifier, 101},
      {Qt::Key_Space, Qt::NoModifier, 32}, {Qt::Key_F, Qt::ControlModifier, 0},
      {Qt::Key_Escape, Qt::NoModifier, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(mailListKeyCode(c.key, c.mods), c.code) << c.key;
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

TEST_F(MailBrowseWindowTest, TheMailDatabasesBrowseCommandOpensIt) {
  registerMailBrowse();
  ASSERT_TRUE(procedureRegistered("BROWSEMAIL"));
  EXPECT_EQ(StartCommand(7), CommandStart::Done);
  qt::deliverPending();
  // The command returns no window, so the test finds the browse by its name in the registry and
  // closes it through its thread.
  int thread = TmGetId(NotToolsGroup, "", "BrowseMail");
  ASSERT_NE(thread, 0);
  window = nullptr;
  qt::post(thread, MailBrowseWindow::EventClose);
  qt::deliverPending();
  EXPECT_EQ(TmGetId(NotToolsGroup, "", "BrowseMail"), 0);
  EXPECT_TRUE(sawFrame(1346));
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

TEST_F(MailBrowseWindowTest, TheSelectedHitIsTheHighlightedWordOnTheScreenAcrossPages) {
  Mem.IndexType = 1;
  std::string text = "first needle\r\n";
  while (text.size() < 29000) text += "filler words on a line\r\n";
  // The second hit lies behind more than a thousand line ends. An error of one character for each
  // would put its selection far off the word.
  text += "last needle here";
  addMail(109, 80100, 100, "Long", 2, 1, text);
  ASSERT_NE(open(), nullptr);
  window->browse().fillSearch({109}, {"NEEDLE"});
  // fillSearch changes the browse behind the window's back; this event makes the window show the
  // new state.
  qt::post(window->thread(), MailBrowseWindow::EventRefill);
  qt::deliverPending();
  MailTextPane& pane = window->browse().textPane();
  ASSERT_EQ(pane.hits().size(), 2u);
  // The pane counts characters of the text, the widget those on the screen. Reading the selected
  // word back from the widget proves the conversion between them.
  EXPECT_EQ(window->textPane()->textCursor().selectedText(), "needle");
  EXPECT_TRUE(window->nextHitButton()->isEnabled());
  EXPECT_FALSE(window->previousHitButton()->isEnabled());
  window->nextHitButton()->click();
  EXPECT_EQ(window->textPane()->textCursor().selectedText(), "needle");
  EXPECT_EQ(pane.selection().start, pane.hits()[1].start);
  // Where the text is divided, stepping to the next hit must have turned the page as well.
  if (pane.pages() > 0) {
    EXPECT_EQ(pane.page(), 2);
  }
  EXPECT_FALSE(window->nextHitButton()->isEnabled());
  EXPECT_TRUE(window->previousHitButton()->isEnabled());
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

TEST_F(MailBrowseWindowTest, TheSplitterKeepsThirtyUnitsForTheTextAndThirtyThreeForTheList) {
  ASSERT_NE(open(), nullptr);
  window->resize(800, 600);
  QApplication::processEvents();
  int total = window->splitter()->sizes()[0] + window->splitter()->sizes()[1];
  // The limits are in dialogue units, which depend on the font, so they are turned into pixels for
  // this window's font.
  qt::BaseUnits u = qt::baseUnits(window->font());
  struct Case {
    // The bar is pushed to both extremes, where one part would vanish without its minimum.
    int list, text;
  } cases[] = {{total, 0}, {0, total}};
  for (const auto& c : cases) {
    window->splitter()->setSizes({c.list, c.text});
    QList<int> sizes = window->splitter()->sizes();
    EXPECT_GE(sizes[0], qt::dluToPixelsY(33, u)) << c.list;
    EXPECT_GE(sizes[1], qt::dluToPixelsY(30, u)) << c.list;
  }
}

TEST_F(MailBrowseWindowTest, ADateTypedIntoTheLocatorShowsThatDaysNewestMail) {
  ASSERT_NE(open(), nullptr);
  // The typed date is worked out from the day number of the mail, so the two cannot drift apart.
  CivilDate d = civilDate(80002);
  window->entry()->setText(QString::asprintf("%04d-%02d-%02d", d.year, d.month, d.day));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(window->entry(), &enter);
  qt::deliverPending();
  ASSERT_NE(window->browse().selectedRow(), nullptr);
  EXPECT_EQ(window->browse().selectedRow()->mailId, 104u);
  // The entry is emptied once the date is accepted, ready for the next one.
  EXPECT_EQ(window->entry()->text(), "");
}

TEST_F(MailBrowseWindowTest, AStoredRequestOpensItsViewAtItsMailAndSetsTheBookmark) {
  ASSERT_NE(open(), nullptr);
  MailViewRequest r;
  r.view = SenderView;
  r.count = 1;
  // 4 is the sender of 104. The alpha below is shared with sender 3, so the id has to tell them
  // apart.
  r.fromId = 4;
  setField(r.fromAlpha, "Richardson");
  // The event carries no data. The request and the mail's id are therefore both put in place
  // before it is posted.
  MailViewHandOver(StoreView, r);
  ShowMsgId = 104;
  qt::post(window->thread(), MailBrowseWindow::EventShowRequest);
  qt::deliverPending();
  EXPECT_EQ(window->tabs()->currentIndex(), SenderView - 1);
  EXPECT_EQ(window->browse().selectedRow()->mailId, 104u);
  EXPECT_TRUE(window->browse().bookmarkSet());
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

TEST_F(MailBrowseWindowTest, ClosingWhileAFindWindowIsOpenClosesTheFindWindowFirst) {
  ASSERT_NE(open(), nullptr);
  std::vector<std::string> closed;
  int find = qt::startThread([&closed](int e, int) {
    if (e != qt::EventCloseWindow) return;
    // Notes whether the browse is still registered at the moment the find window is told to close;
    // if it had gone first, the entry would read "too late".
    closed.push_back(TmGetId(NotToolsGroup, "", "BrowseMail") ? "MailFind" : "too late");
    int self = currentLogicalThread();
    // The window leaves the registry before its thread ends. That change is what lets the waiting
    // browse go on with its own close.
    TmDestroy(self);
    qt::endThread(self);
  });
  TmCreate(find, nullptr, FindGroup, "MailFind");
  int browse = window->thread();
  qt::post(browse, MailBrowseWindow::EventClose);
  // The find window is asked first and closes; the registry's change
  // brings the browse's close back.
  qt::deliverPending();
  EXPECT_EQ(closed, std::vector<std::string>{"MailFind"});
  EXPECT_EQ(TmGetId(FindGroup, "", "MailFind"), 0);
  EXPECT_EQ(TmGetId(NotToolsGroup, "", "BrowseMail"), 0);
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

TEST_F(MailBrowseWindowTest, StandardSearchAndTopicTreeStartOnceAndTheTreeHearsOfRowChanges) {
  std::map<std::string, std::vector<int>> events;
  auto plug = [&](const std::string& procedure, const std::string& name) {
    // The name is captured by value because the procedure runs long after plug has returned; the
    // event lists outlive both and are taken by reference.
    registerProcedure(procedure, [&events, name] {
      int t = qt::startThread([&events, name](int e, int) { events[name].push_back(e); });
      TmCreate(t, nullptr, FindGroup, name);
    });
  };
  plug("MAILFIND", "MailFind");
  plug("CLASSIFY", "Classify");
  ASSERT_NE(open(), nullptr);
  int browse = window->thread();
  // The first event starts the search window and the second finds it in the registry, so it is
  // only brought to the front.
  for (int i = 0; i < 2; ++i) qt::post(browse, MailBrowseWindow::EventStandardSearch);
  qt::deliverPending();
  EXPECT_NE(TmGetId(FindGroup, "", "MailFind"), 0);
  EXPECT_EQ(events["MailFind"], std::vector<int>{qt::EventActivate});  // the second start
  qt::post(browse, MailBrowseWindow::EventAttachTopics);
  qt::deliverPending();
  press(Qt::Key_Down);  // another mail: the tree is told
  // Event 1365 arrives once for the one change of row.
  EXPECT_EQ(events["Classify"], std::vector<int>{1365});
  qt::post(browse, MailBrowseWindow::EventTopicTreeClosed);
  qt::deliverPending();
  press(Qt::Key_Down);
  // The list still has its single entry: once the tree has reported its closing, the browse sends
  // it nothing more.
  EXPECT_EQ(events["Classify"], std::vector<int>{1365});
}

TEST_F(MailBrowseWindowTest, RecountTakesTheNewMailTotalIntoTheTitle) {
  ASSERT_NE(open(), nullptr);
  addMail(109, 80100, 100, "Late", 2, 1, "late text");
  // The title keeps the old total until a recount is asked for; storing a mail does not change it.
  EXPECT_EQ(window->windowTitle(), " Mail database: Office Mail [8]");
  qt::post(window->thread(), MailBrowseWindow::EventRecount);
  qt::deliverPending();
  EXPECT_EQ(window->windowTitle(), " Mail database: Office Mail [9]");
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

// The window regains the focus after another window stored a newer mail:
// the list is refilled with it, the selected row and the focused control
// stay. The first gain after the opening only gives the list the focus.
TEST_F(MailBrowseWindowTest, RegainingTheFocusRefillsKeepingTheSelectedRowAndFocusedControl) {
  ASSERT_NE(open(), nullptr);
  QLineEdit outside;
  outside.show();
  window->show();
  QApplication::setActiveWindow(window);
  // The first gain after the opening is used up here, so that the one tested below is a later one.
  window->focusGained();  // as the first gain after the opening
  qt::deliverPending();
  EXPECT_EQ(cell(0, 2), "Lower");
  press(Qt::Key_Down);
  press(Qt::Key_Down);
  // Taken after two steps down, so a refill that simply went back to the top would be noticed.
  const int row = window->browse().list().prop(PropCurrentRow);
  const uint32_t selected = window->browse().selectedRow()->mailId;
  addMail(109, 80007, 100, "Newest", 2, 1, "newest text");
  qt::deliverPending();
  EXPECT_EQ(cell(0, 2), "Lower");  // nothing refills without a reason
  // The focus goes to another window and comes back to the entry.
  QApplication::setActiveWindow(&outside);
  outside.setFocus();
  QApplication::setActiveWindow(window);
  window->entry()->setFocus();
  qt::deliverPending();
  EXPECT_EQ(cell(0, 2), "Newest");
  // The row's number is compared, not its mail: the new mail enters at the top, so another mail
  // can stand in the same row. The text shown must then belong to that mail.
  EXPECT_EQ(window->browse().list().prop(PropCurrentRow), row);
  EXPECT_NE(window->browse().selectedRow(), nullptr);
  EXPECT_EQ(window->browse().textPane().mailId(), window->browse().selectedRow()->mailId);
  EXPECT_NE(selected, 0u);
  EXPECT_EQ(QApplication::focusWidget(), window->entry());
}

// Edit, Copy reaches the list that has the focus by its "copy()" slot, as
// the main window calls it: the selected row's columns go onto the
// clipboard, separated by tabs; the list has no cut or paste.
TEST_F(MailBrowseWindowTest, EditCopyPutsTheSelectedRowOnTheClipboard) {
  RecordingClipboard clip;
  // The earlier clipboard is kept and put back at the end, because the recording one is a local of
  // this test.
  Clipboard* previous = setClipboard(&clip);
  ASSERT_NE(open(), nullptr);
  press(Qt::Key_Down);  // 107 "answer"
  qt::ListView* list = window->listView();
  const QMetaObject* meta = list->metaObject();
  // Qt gives a negative index for a method that does not exist, which is how a caller can tell
  // that the list offers no cut or paste.
  EXPECT_LT(meta->indexOfMethod("cut()"), 0);
  EXPECT_LT(meta->indexOfMethod("paste()"), 0);
  int copy = meta->indexOfMethod("copy()");
  ASSERT_GE(copy, 0);
  ASSERT_TRUE(meta->method(copy).invoke(list));
  QStringList cells;
  for (int c = 0; c < list->model()->columnCount(); ++c) cells << cell(1, c).trimmed();
  EXPECT_EQ(clip.contents, cells.join('\t').toStdString());
  // The tabs on both sides show that the subject is a column of its own between others.
  EXPECT_NE(clip.contents.find("\tanswer\t"), std::string::npos) << clip.contents;
  // Without a clipboard the copy fails and says so.
  setClipboard(nullptr);
  bool copied = true;
  // The call itself succeeds, since the slot exists. Whether anything was copied is told only by
  // the slot's own result.
  ASSERT_TRUE(QMetaObject::invokeMethod(list, "copy", Q_RETURN_ARG(bool, copied)));
  EXPECT_FALSE(copied);
  setClipboard(previous);
}

// A new user's browse, opened in the frame with the settings as created:
// the list shows rows enough to read (it and the text share the pane), in
// rows as high as the list's font needs; a bar the user moved stays where
// it was put.
TEST_F(MailBrowseWindowTest, TheListOpensWithRowsEnoughToRead) {
  QMdiArea area;
  area.resize(1200, 700);
  area.show();
  // The browse becomes a child of this area, as in the frame, and so gets its size from there. The
  // host refers to a local and is taken out again at the end.
  qt::setChildHost([&](QWidget* child) { return area.addSubWindow(child); });
  ASSERT_NE(open(), nullptr);
  QApplication::processEvents();
  qt::deliverPending();
  qt::ListView* list = window->listView();
  const int rowHeight = list->verticalHeader()->defaultSectionSize();
  EXPECT_LE(rowHeight, list->fontMetrics().height() + 6);
  EXPECT_GE(list->viewport()->height() / rowHeight, 8);
  // The list must ask for exactly as many rows as fit, or rows would be missing or hidden below
  // the edge.
  EXPECT_EQ(window->browse().list().prop(PropVisibleRows), list->viewport()->height() / rowHeight);
  EXPECT_EQ(window->browse().list().page().size(), 8u);  // every mail of the database
  QList<int> sizes = window->splitter()->sizes();
  // The list gets at least two fifths of the height: with 500 pixels in all, 200 × 5 = 1000 just
  // meets 500 × 2 = 1000.
  EXPECT_GE(sizes[0] * 5, (sizes[0] + sizes[1]) * 2) << sizes[0] << " " << sizes[1];
  closeWindow();
  // A list the user made small comes back small.
  int16_t pane[5] = {40, 63, 150, 67, 153};
  // Stands for a layout the user left behind. It is put in place between the two openings, since
  // the window reads it only when it opens.
  ASSERT_TRUE(ListCol(2, nullptr, MailBrowseWindow::PaneList, 5, pane));
  ASSERT_NE(open(), nullptr);
  QApplication::processEvents();
  sizes = window->splitter()->sizes();
  // The text keeps more than twice the list's height, so the rule for a new user has not overruled
  // the stored layout.
  EXPECT_LT(sizes[0] * 2, sizes[1]) << sizes[0] << " " << sizes[1];
  closeWindow();
  qt::setChildHost({});
}

}  // namespace
}  // namespace vm::test

// The word-index control window as the procedure starter opens it: the
// advice, a full indexing in the progress window, and the main window told
// to re-evaluate when it closes.
#include "lib/wordindex/ui/index_control_window.h"

#include <QLabel>
#include <QPushButton>

#include "lib/files/busy.h"
#include "lib/files/services.h"
#include "tests/gui_wordindex/wordindex_ui_fixture.h"

namespace vm::test {
namespace {

// Fixture for the control window: it stores one database record, ID 1 of type 1, and keeps in
// mainEvents the event codes that reach the main window's thread. Tests add messages, open the
// window with openControl, press its buttons and then deliver the pending events, because closing
// takes effect through posted events.
class IndexControl : public WordIndexUi {
 public:
  std::vector<int> mainEvents;
  void SetUp() override {
    WordIndexUi::SetUp();
    qt::startMainThread([this](int e, int) { mainEvents.push_back(e); });
    ui::registerIndexControl();
    OP_CLOSE(OpenShared, {2});
    Forums().clear();
    Forums().rec().ID = 1;
    Forums().rec().TYPE = 1;
    ASSERT_EQ(Forums().add(), 0);
    OP_CLOSE(CloseCounted, {2});
    // These globals tell the window what to work on: ForumNumber must match a stored record's ID,
    // Description goes into the title, and DoTask 0 leaves the run to the user's buttons.
    Mem.ForumNumber = 1;
    Mem.Description = "Forum One";
    Mem.DoTask = 0;
  }
  void TearDown() override {
    // An empty starter replaces the one registered in SetUp, so StartWordIndex no longer leads to
    // this window once the test is over.
    registerStarter(StartWordIndex, {});
    WordIndexUi::TearDown();
  }
  ui::IndexControlWindow* openControl() {
    // Added rows are committed and the files closed first, so the window starts from stored data
    // and not from files the test still holds open.
    commitAdds();
    closeAllFiles();
    {
      ScopedLogicalThread on(1);
      SemaFore(StartWordIndex);
    }
    // The window is found by its registered thread number. Requiring it to be visible as well
    // keeps a closed but still existing widget from being returned. If nothing matches the result
    // is nullptr, which the missing-record test relies on.
    const int t = TmGetId("", "", "AutoIndex");
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* c = dynamic_cast<ui::IndexControlWindow*>(w);
          c && c->isVisible() && c->thread() == t)
        return c;
    return nullptr;
  }
};

// The instructions are shown whole: the box is as high as its lines need
// at its width, and the advice and the buttons stand below it inside the
// window.
TEST_F(IndexControl, TheInstructionsAreShownWhole) {
  addSmallForum();
  ui::IndexControlWindow* w = openControl();
  ASSERT_NE(w, nullptr);
  QLabel* text = w->instructionsLabel();
  EXPECT_FALSE(text->text().isEmpty());
  // heightForWidth gives the height the wrapped text needs at the label's present width; if it
  // exceeded the label's height, the last lines would be cut off.
  EXPECT_LE(text->heightForWidth(text->width()), text->height());
  EXPECT_GE(w->adviceLabel()->y(), text->geometry().bottom());
  // The casts give both list entries one common type; a braced list of a QLabel pointer and a
  // button pointer would not compile.
  for (QWidget* below :
       {static_cast<QWidget*>(w->adviceLabel()), static_cast<QWidget*>(w->cancelButton())}) {
    EXPECT_GT(below->y(), text->geometry().bottom());
    EXPECT_LE(below->geometry().bottom(), w->height());
  }
  w->pressCancel();
  qt::deliverPending();
}

TEST_F(IndexControl, FullIndexingFromTheWindowClosesItAndTellsTheMainWindow) {
  addSmallForum();
  ui::IndexControlWindow* w = openControl();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), " Indexing of Forum database [Forum One]");
  // The messages have not been indexed yet, so there is nothing a partial run could build on and
  // its button is off.
  EXPECT_EQ(w->adviceLabel()->text(), "Full indexing needed!");
  EXPECT_FALSE(w->partialButton()->isEnabled());
  {
    ScopedLogicalThread on(1);
    SemaFore(StartWordIndex);  // open already: brought to the front
  }
  qt::deliverPending();
  // The same thread number and a single visible window together prove that the second start reused
  // the open window.
  EXPECT_EQ(TmGetId("", "", "AutoIndex"), w->thread());
  int windows = 0;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (dynamic_cast<ui::IndexControlWindow*>(top) && top->isVisible()) ++windows;
  EXPECT_EQ(windows, 1);
  w->fullButton()->click();  // the progress window runs to the end
  qt::deliverPending();
  EXPECT_EQ(TmGetId("", "", "AutoIndex"), 0);
  // The main window may receive other events too, so the code is searched for anywhere in the list
  // instead of comparing the whole list.
  EXPECT_NE(std::find(mainEvents.begin(), mainEvents.end(), 1298), mainEvents.end());
  EXPECT_EQ(IndexingInProgress, 0);
  EXPECT_EQ(NextTask(BusyTest), 0);
  EXPECT_EQ(storedIndex(), expectedIndex());
  // The index state was stored: nothing more is needed.
  ui::IndexControlWindow* again = openControl();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->adviceLabel()->text(), "No indexing needed!");
  again->cancelButton()->click();
  qt::deliverPending();
  EXPECT_EQ(TmGetId("", "", "AutoIndex"), 0);
}

TEST_F(IndexControl, PartialIndexingTakesTheNewMessages) {
  addSmallForum();
  ui::IndexControlWindow* w = openControl();
  ASSERT_NE(w, nullptr);
  w->fullButton()->click();
  qt::deliverPending();
  // The small forum's five messages are indexed by now, so this sixth one is the only message the
  // index lacks and a partial run is enough.
  addForumMessage(6, "", "zeta alpha");
  // The first window closed after its run, so the pointer has to be fetched again before it is
  // used.
  w = openControl();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->adviceLabel()->text(), "Partial indexing recommended!");
  ASSERT_TRUE(w->partialButton()->isEnabled());
  w->partialButton()->click();
  qt::deliverPending();
  EXPECT_EQ(TmGetId("", "", "AutoIndex"), 0);
  EXPECT_EQ(storedIndex(), expectedIndex());
}

// With DoTask 2 the window works without a click. The start is written out here because
// openControl looks for a visible window, and this one stays hidden.
TEST_F(IndexControl, UnattendedRunsTheAdviceHiddenAndCloses) {
  addSmallForum();
  Mem.DoTask = 2;
  commitAdds();
  closeAllFiles();
  {
    ScopedLogicalThread on(1);
    SemaFore(StartWordIndex);
  }
  EXPECT_NE(TmGetId("", "", "AutoIndex"), 0);
  // The run advances only while events are handled. The limit of 100 passes turns a run that hangs
  // into a failed expectation instead of an endless test.
  for (int i = 0; i < 100 && TmGetId("", "", "AutoIndex") != 0; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    qt::deliverPending();
  }
  EXPECT_EQ(TmGetId("", "", "AutoIndex"), 0);
  EXPECT_EQ(NextTask(BusyTest), 0);
  // Unlike the run started from the button, an unattended one does not send 1298 to the main
  // window.
  EXPECT_EQ(std::find(mainEvents.begin(), mainEvents.end(), 1298), mainEvents.end());
  EXPECT_EQ(storedIndex(), expectedIndex());
  Mem.DoTask = 0;
}

// The title names the kind of database.
TEST_F(IndexControl, TitleByTheKindOfDatabase) {
  struct Case {
    int type;
    const char* title;
  };
  for (const Case& c : {Case{1, " Indexing of Forum database [Forum One]"},
                        Case{2, " Indexing of Mail database [Forum One]"},
                        Case{3, " Indexing of Newsgroup database [Forum One]"}}) {
    SCOPED_TRACE(c.type);
    OP_CLOSE(OpenShared, {2});
    Forums().clear();
    Forums().rec().ID = 1;
    // The record is read by its ID first, so that put changes the type of the existing record 1.
    ASSERT_EQ(Forums().get(FOR::ForumKey), 0);
    Forums().rec().TYPE = static_cast<uint8_t>(c.type);
    ASSERT_EQ(Forums().put(), 0);
    OP_CLOSE(CloseCounted, {2});
    ui::IndexControlWindow* w = openControl();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), c.title);
    // This forum has no messages, so no indexing is advised for any of the three types, yet a full
    // run stays available.
    EXPECT_EQ(w->adviceLabel()->text(), "No indexing needed!");
    EXPECT_FALSE(w->partialButton()->isEnabled());
    EXPECT_TRUE(w->fullButton()->isEnabled());
    // The window must be gone before the next pass: a start while it is open only brings it to the
    // front, and the title would still be that of the previous type.
    w->cancelButton()->click();
    qt::deliverPending();
    EXPECT_EQ(TmGetId("", "", "AutoIndex"), 0);
    EXPECT_EQ(NextTask(BusyTest), 0);  // Cancel leaves the busy count as it was
  }
}

// The three advices of the check as the window shows them, with the state
// of the Partial button.
TEST_F(IndexControl, AdviceAndPartialButton) {
  addSmallForum();
  ui::IndexControlWindow* w = openControl();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->adviceLabel()->text(), "Full indexing needed!");
  EXPECT_FALSE(w->partialButton()->isEnabled());
  w->fullButton()->click();
  qt::deliverPending();
  w = openControl();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->adviceLabel()->text(), "No indexing needed!");
  EXPECT_FALSE(w->partialButton()->isEnabled());
  w->cancelButton()->click();
  qt::deliverPending();
  addForumMessage(6, "", "zeta");
  w = openControl();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->adviceLabel()->text(), "Partial indexing recommended!");
  EXPECT_TRUE(w->partialButton()->isEnabled());
  w->cancelButton()->click();
  qt::deliverPending();
}

// A scheduled task: the window reports its step to the task runner once,
// with the indexer's result, step kind 4 and the database.
struct Report {
  // The members follow the order of the handler's arguments, because the braces in push_back fill
  // them by position.
  int action;
  int32_t seconds;
  int result, kind;
  uint32_t forum;
};

// Collects each call of the clean-up handler, so a test can check both the values reported and
// that there was exactly one report.
class UnattendedIndexControl : public IndexControl {
 public:
  std::vector<Report> reports;
  void SetUp() override {
    IndexControl::SetUp();
    setCleanUpHandler([this](int a, int32_t s, int r, int k, uint32_t f) {
      reports.push_back({a, s, r, k, f});
    });
  }
  void TearDown() override {
    // The handler captures this fixture, so it is taken out before the fixture goes away.
    setCleanUpHandler({});
    Mem.DoTask = 0;
    IndexControl::TearDown();
  }
  void runUnattended() {
    Mem.DoTask = 2;
    commitAdds();
    closeAllFiles();
    {
      ScopedLogicalThread on(1);
      SemaFore(StartWordIndex);
    }
    for (int i = 0; i < 200 && TmGetId("", "", "AutoIndex") != 0; ++i) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      qt::deliverPending();
    }
    EXPECT_EQ(TmGetId("", "", "AutoIndex"), 0);
    EXPECT_EQ(NextTask(BusyTest), 0);
  }
};

TEST_F(UnattendedIndexControl, ReportsTheRunOnce) {
  addSmallForum();
  runUnattended();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].action, 4);
  EXPECT_EQ(reports[0].result, 1);
  EXPECT_EQ(reports[0].kind, 4);
  EXPECT_EQ(reports[0].forum, 1u);
  // So short a run may well take less than a whole second, so zero is accepted.
  EXPECT_GE(reports[0].seconds, 0);
  EXPECT_EQ(storedIndex(), expectedIndex());
  EXPECT_TRUE(dir.boxes().shown.empty());
}

// No messages were added, so there is nothing to index; this still counts as success, result 1,
// with zero seconds.
TEST_F(UnattendedIndexControl, NothingToDoReportsSuccessInNoTime) {
  runUnattended();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].result, 1);
  EXPECT_EQ(reports[0].seconds, 0);
}

// SetUp stores only record 1, so number 7 cannot be read. The report carries result 2 and the
// requested number, and no box appears that would wait for an answer.
TEST_F(UnattendedIndexControl, UnreadableRowReportsFailureWithoutABox) {
  Mem.ForumNumber = 7;
  runUnattended();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].result, 2);
  EXPECT_EQ(reports[0].forum, 7u);
  EXPECT_TRUE(dir.boxes().shown.empty());
}

// The same missing record in an attended start: here the user gets a box, the window does not stay
// open and the busy count returns to zero.
TEST_F(IndexControl, MissingDatabaseRecordClosesTheWindow) {
  Mem.ForumNumber = 7;
  EXPECT_EQ(openControl(), nullptr);
  qt::deliverPending();
  EXPECT_EQ(TmGetId("", "", "AutoIndex"), 0);
  ASSERT_FALSE(dir.boxes().shown.empty());
  EXPECT_EQ(dir.boxes().shown.back().title, "Disk Error");
  EXPECT_EQ(dir.boxes().shown.back().text, "Unable to read forum data!|Indexing not possible now.");
  EXPECT_EQ(NextTask(BusyTest), 0);
}

}  // namespace
}  // namespace vm::test

// The " Standard Search " window offscreen over the mail browse: started by
// the browse's standard-search command, its layout and tips, a walk driven
// by its timer that makes the browse show the mail found, the end box, and
// the browse's controls while a walk runs and after the window closes.
#include "app/browse/find_window.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>

#include "app/browse/mail_browse_window.h"
#include "platform/core/clock.h"
#include "platform/core/logical_thread.h"
#include "platform/core/messages.h"
#include "platform/core/procedures.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"
#include "tests/gui_browse/browse_fixture.h"

namespace vm::test {
namespace {

class FindWindowTest : public OfficeDb {
 public:
  void SetUp() override {
    browseApp();
    qt::resetThreads();
    clearRegistry();
    clearProcedures();
    OfficeDb::SetUp();
    int32_t v = 0;
    std::string t;
    ASSERT_TRUE(Konfig(6, 0, v, t));
    SpeedVal(2, 0, 0);
    WindowRect r;
    ASSERT_TRUE(WindowPos(1, 1, r));
    qt::startMainThread([](int, int) {});
    registerMailBrowse();
    browse = openMailBrowse();
    ASSERT_NE(browse, nullptr);
    qt::deliverPending();
  }
  void TearDown() override {
    for (const char* name : {"MailFind", "BrowseMail"})
      if (int t = TmGetId("", "", name)) qt::post(t, qt::EventCloseDown);
    qt::deliverPending();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qt::resetThreads();
    clearRegistry();
    clearProcedures();
    OfficeDb::TearDown();
  }

  // The browse's standard-search command, as the frame forwards it.
  FindWindow* startFind() {
    qt::post(browse->thread(), ev::StandardSearch);
    qt::deliverPending();
    int t = TmGetId(FindGroup, "", "MailFind");
    for (QWidget* w : QApplication::allWidgets())
      if (auto* f = dynamic_cast<FindWindow*>(w); f && f->thread() == t) return f;
    return nullptr;
  }
  // The window's timer, tick by tick, while the walk runs.
  void runWalk(FindWindow* w) {
    for (int guard = 0; guard < 100000 && w->find().running(); ++guard) {
      qt::timerTick(w->thread());
      qt::deliverPending();
    }
    ASSERT_FALSE(w->find().running());
  }
  int heightInDlu(FindWindow* w) { return qt::pixelsToDluY(w->height(), qt::baseUnits(w->font())); }

  MailBrowseWindow* browse = nullptr;
};

// The find follows the view the browse hands over, from the browse's open.
TEST_F(FindWindowTest, TheBrowseHandsItsViewOverFromItsOpen) {
  MailViewRequest shown;
  MailViewHandOver(FetchView, shown);
  EXPECT_EQ(shown.view, DateView);
  EXPECT_EQ(shown.mailId, 108u);
  EXPECT_EQ(shown.count, 8u);
}

TEST_F(FindWindowTest, OpensOnceWithItsLayoutAndTips) {
  FindWindow* w = startFind();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), " Standard Search ");
  EXPECT_EQ(w->entry()->toolTip(), "Text string to find");
  EXPECT_EQ(w->nextButton()->toolTip(), "Find next occurance of text");
  EXPECT_EQ(w->optionsButton()->toolTip(), "Show search options");
  EXPECT_EQ(w->newest()->text(), " Newest mail");
  EXPECT_EQ(w->newest()->toolTip(), "Start search with newest mail message");
  EXPECT_EQ(w->oldest()->toolTip(), "Start search with oldest mail message");
  EXPECT_EQ(w->searchAll()->text(), " Mail text/Mail subject");
  EXPECT_EQ(w->subjectOnly()->text(), " Mail subject only");
  EXPECT_EQ(w->caseBox()->toolTip(), "Text with matching character case only");
  EXPECT_EQ(w->wordBox()->toolTip(), "Matching words only");
  EXPECT_TRUE(w->searchAll()->isChecked());
  EXPECT_TRUE(w->newest()->isChecked());
  EXPECT_FALSE(w->caseBox()->isChecked());
  EXPECT_EQ(heightInDlu(w), FindWindow::Height);
  EXPECT_FALSE(w->panel()->isVisible());
  ASSERT_EQ(w->sheet()->count(), 4);
  EXPECT_EQ(w->sheet()->tabText(0), "Search");
  EXPECT_EQ(w->sheet()->tabText(1), "Start at");
  EXPECT_EQ(w->sheet()->tabText(2), "Match");
  EXPECT_EQ(w->sheet()->tabText(3), "Date range");

  w->optionsButton()->click();
  qt::deliverPending();
  EXPECT_EQ(heightInDlu(w), FindWindow::OptionsHeight);
  EXPECT_TRUE(w->panel()->isVisible());
  EXPECT_EQ(w->sheet()->currentIndex(), 0);

  // A second command brings the open window forward instead of a second one.
  EXPECT_EQ(startFind(), w);
  std::vector<RegistryEntry> finds;
  TmQuery(FindGroup, finds);
  EXPECT_EQ(finds.size(), 1u);
}

// "Next" walks on the window's timer; the browse keeps its controls off
// until the find reports, then shows the mail found.
TEST_F(FindWindowTest, NextMakesTheBrowseShowTheMailFound) {
  FindWindow* w = startFind();
  ASSERT_NE(w, nullptr);
  w->optionsButton()->click();
  qt::deliverPending();
  w->entry()->setText("party");
  w->nextButton()->click();
  qt::deliverPending();
  EXPECT_TRUE(w->find().running());
  EXPECT_FALSE(browse->tabs()->isEnabled());
  EXPECT_FALSE(w->nextButton()->isEnabled());
  EXPECT_TRUE(w->newest()->isEnabled());  // "Start at" stays at hand
  EXPECT_FALSE(w->panel()->isVisible());  // the options close on "Next"
  EXPECT_EQ(w->entry()->text(), "PARTY");
  runWalk(w);
  EXPECT_EQ(ShowMsgId, 103u);
  EXPECT_TRUE(browse->tabs()->isEnabled());
  EXPECT_TRUE(w->nextButton()->isEnabled());
  ASSERT_NE(browse->browse().selectedRow(), nullptr);
  EXPECT_EQ(browse->browse().selectedRow()->mailId, 103u);
}

TEST_F(FindWindowTest, TheEndOfTheViewShowsItsBoxAndStartsAgain) {
  FindWindow* w = startFind();
  ASSERT_NE(w, nullptr);
  ScopedScriptedMessages boxes;
  w->wordBox()->setChecked(true);
  w->entry()->setText("text");
  int found = 0;
  for (int guard = 0; guard < 20 && boxes.shown.empty(); ++guard) {
    w->nextButton()->click();
    qt::deliverPending();
    runWalk(w);
    qt::deliverPending();
    if (boxes.shown.empty()) ++found;
  }
  EXPECT_EQ(found, 8);  // every mail's text holds the word
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "No more messages in this direction!");
  EXPECT_EQ(boxes.shown[0].title, " End of File!");
  EXPECT_TRUE(browse->tabs()->isEnabled());
  w->nextButton()->click();
  qt::deliverPending();
  runWalk(w);
  EXPECT_EQ(ShowMsgId, 108u);  // the newest mail again
}

// The date entries show the range in the date picture; the window keeps
// its place in slot 14, at the height without options.
TEST_F(FindWindowTest, DatesInThePictureAndThePlaceKeptInSlot14) {
  FindWindow* w = startFind();
  ASSERT_NE(w, nullptr);
  std::string description, picture;
  SetDate(description, picture);
  EXPECT_EQ(w->dateFrom()->text().toStdString(), formatDate(80000, picture));
  EXPECT_EQ(w->dateTo()->text().toStdString(),
            formatDate(std::max(today(), int32_t{80006}), picture));
  w->optionsButton()->click();
  qt::deliverPending();
  QWidget* frame = w->parentWidget() ? w->parentWidget() : w;
  frame->move(qt::dluToPixels(QRect(40, 30, 1, 1), w->font()).topLeft());
  qt::post(w->thread(), qt::EventCloseWindow);
  qt::deliverPending();
  WindowRect r;
  ASSERT_TRUE(WindowPos(3, FindWindow::PositionSlot, r));
  EXPECT_EQ(r.x, 40);
  EXPECT_EQ(r.y, 30);
  EXPECT_EQ(r.width, FindWindow::Width);
  EXPECT_EQ(r.height, FindWindow::Height);
}

// A place kept near the bottom edge (or from a larger screen) opens the
// window where it and its options panel are whole on the screen.
TEST_F(FindWindowTest, APlaceNearTheBottomEdgeKeepsTheOptionsOnTheScreen) {
  QRect screen = QApplication::primaryScreen()->availableGeometry();
  qt::BaseUnits u = qt::baseUnits(qt::windowFont());
  struct Case {
    int x, y;  // pixels
  } cases[] = {{40, screen.bottom() - 20}, {screen.right() - 10, 30}, {5000, 5000}};
  for (const auto& c : cases) {
    WindowRect kept;
    kept.x = static_cast<int16_t>(qt::pixelsToDluX(c.x, u));
    kept.y = static_cast<int16_t>(qt::pixelsToDluY(c.y, u));
    kept.width = FindWindow::Width;
    kept.height = FindWindow::Height;
    ASSERT_TRUE(WindowPos(2, FindWindow::PositionSlot, kept));
    FindWindow* w = startFind();
    ASSERT_NE(w, nullptr);
    w->optionsButton()->click();
    qt::deliverPending();
    ASSERT_EQ(heightInDlu(w), FindWindow::OptionsHeight);
    QWidget* frame = w->parentWidget() ? w->parentWidget() : w;
    EXPECT_TRUE(screen.contains(frame->frameGeometry())) << c.x << "," << c.y;
    qt::post(w->thread(), qt::EventCloseWindow);
    qt::deliverPending();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// TEXTFIND: the same window under its own name and texts.
TEST_F(FindWindowTest, TheForumFindHasItsOwnNameAndTexts) {
  FindWindow* w = openTextFind();
  ASSERT_NE(w, nullptr);
  qt::deliverPending();
  EXPECT_EQ(TmGetId(FindGroup, "", "FindText"), w->thread());
  EXPECT_EQ(w->searchAll()->text(), " Msgtext/Thread subject");
  EXPECT_EQ(w->subjectOnly()->text(), " Thread subject only");
  EXPECT_EQ(w->newest()->text(), " Newest msg");
  EXPECT_EQ(w->oldest()->text(), " Oldest msg");
  EXPECT_EQ(w->newest()->toolTip(), "Start search with newest message");
  EXPECT_EQ(w->oldest()->toolTip(), "Start search with oldest message");
  EXPECT_EQ(openTextFind(), nullptr);  // the open one comes forward
  qt::post(w->thread(), qt::EventCloseDown);
  qt::deliverPending();
}

TEST_F(FindWindowTest, EscClosesTheWindowAndGivesTheBrowseItsControlsBack) {
  FindWindow* w = startFind();
  ASSERT_NE(w, nullptr);
  w->entry()->setText("nowhere at all");
  w->nextButton()->click();
  qt::deliverPending();
  EXPECT_FALSE(browse->tabs()->isEnabled());
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(w, &esc);
  qt::deliverPending();
  EXPECT_EQ(TmGetId(FindGroup, "", "MailFind"), 0);
  EXPECT_TRUE(browse->tabs()->isEnabled());
}

}  // namespace
}  // namespace vm::test

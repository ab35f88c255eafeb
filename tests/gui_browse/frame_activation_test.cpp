// A mail database made active by the frame opens its browse, which reads
// the mail stored in it; the browse's list tells the frame whether it has
// rows. (The frame's own fixture: this file does not use the browse's.)
#include "app/browse/mail_browse_window.h"
#include "tests/gui_frame/frame_fixture.h"

namespace vm::test {
namespace {

using MailActivation = FrameTest;

TEST_F(MailActivation, TheActiveMailDatabaseOpensItsBrowseWithItsMail) {
  registerMailBrowse();
  addDatabase(31, 4, 2, "Home Mail");
  // One mail stored in the database's own files.
  Mem.Dirnamn = "F4";
  OP_CLOSE(OpenShared, {13});
  Mail().clear();
  Mail().rec().MAILID = 300001;
  Mail().rec().DATE = 80000;
  setField(Mail().rec().SUBJECT, "Welcome");
  ASSERT_EQ(Mail().add(), 0);
  OP_CLOSE(CloseCounted, {13});
  openFrame();
  int browse = TmGetId(NotToolsGroup, "", "BrowseMail");
  ASSERT_NE(browse, 0);
  EXPECT_TRUE(sawMain(1345));
  qt::post(browse, MailBrowseWindow::EventClose);
  run();
  EXPECT_EQ(TmGetId(NotToolsGroup, "", "BrowseMail"), 0);
  EXPECT_TRUE(sawMain(1346));
}

}  // namespace
}  // namespace vm::test

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>

#include "app/frame/main_window.h"

namespace vm::test {
namespace {

TEST_F(MailActivation, TheBrowseOpensInsideTheMainWindowAndTheToolbarReachesIt) {
  registerMailBrowse();
  addDatabase(32, 5, 2, "Work Mail");
  Mem.Dirnamn = "F5";
  OP_CLOSE(OpenShared, {13});
  for (uint32_t id : {300001u, 300002u}) {
    Mail().clear();
    Mail().rec().MAILID = id;
    Mail().rec().DATE = static_cast<int32_t>(80000 + id % 10);
    setField(Mail().rec().SUBJECT, id == 300001 ? "Older" : "Newer");
    ASSERT_EQ(Mail().add(), 0);
  }
  OP_CLOSE(CloseCounted, {13});
  ASSERT_EQ(InitProgram(), 1);
  auto window = std::make_unique<MainWindow>();
  window->start();
  run();
  auto* mdi = window->findChild<QMdiArea*>();
  ASSERT_NE(mdi, nullptr);
  ASSERT_EQ(mdi->subWindowList().size(), 1);
  auto* browse = dynamic_cast<MailBrowseWindow*>(mdi->subWindowList().front()->widget());
  ASSERT_NE(browse, nullptr);
  EXPECT_EQ(browse->windowTitle(), " Mail database: Work Mail [2]");
  EXPECT_EQ(browse->browse().selectedRow()->subject, "Newer");
  mdi->setActiveSubWindow(mdi->subWindowList().front());
  qt::post(1, qt::EventAccepted, 2008);  // the toolbar's row down
  run();
  EXPECT_EQ(browse->browse().selectedRow()->subject, "Older");
  window.reset();
  run();
}

// The frame's person buttons (2000 to 2002) are on only while the browse
// shows a person view, and then name its person; the row buttons are on
// while the list has rows.
TEST_F(MailActivation, TheToolbarsPersonButtonsFollowTheBrowsesView) {
  registerMailBrowse();
  addDatabase(33, 6, 2, "Team Mail");
  Mem.Dirnamn = "F6";
  OP_CLOSE(OpenShared, {13, 5});
  for (uint32_t id : {1u, 2u}) {
    Person().clear();
    Person().rec().PERSONID = id;
    setField(Person().rec().PERSONSTRING, std::to_string(id) + (id == 1 ? "Owner" : "Andersson"));
    setField(Person().rec().LASTNAME, id == 1 ? "Owner" : "Andersson");
    Person().rec().FROMCOUNT = id == 2 ? 1 : 0;
    Person().rec().TOCOUNT = id == 1 ? 1 : 0;
    ASSERT_EQ(Person().add(), 0);
  }
  Mail().clear();
  Mail().rec().MAILID = 300001;
  Mail().rec().DATE = 80000;
  setField(Mail().rec().SUBJECT, "Hello");
  Mail().rec().FROMID = 2;
  setField(Mail().rec().FROMALPHA, "Andersson");
  Mail().rec().TOID = 1;
  setField(Mail().rec().TOALPHA, "Owner");
  Mail().rec().PAIRID = 2;
  setField(Mail().rec().PAIRALPHA, "Andersson");
  ASSERT_EQ(Mail().add(), 0);
  OP_CLOSE(CloseCounted, {13, 5});
  ASSERT_EQ(InitProgram(), 1);
  auto window = std::make_unique<MainWindow>();
  window->start();
  run();
  auto* mdi = window->findChild<QMdiArea*>();
  ASSERT_NE(mdi, nullptr);
  ASSERT_EQ(mdi->subWindowList().size(), 1);
  auto* browse = dynamic_cast<MailBrowseWindow*>(mdi->subWindowList().front()->widget());
  ASSERT_NE(browse, nullptr);
  const MainFrame& frame = window->frame();
  // The toolbar's button of a use, as the window shows it.
  auto action = [&](int use) -> QAction* {
    for (QAction* a : window->findChildren<QAction*>())
      if (a->statusTip() == QString::fromStdString(frame.message(use)) && !a->statusTip().isEmpty())
        return a;
    return nullptr;
  };
  for (int use : {2000, 2001, 2002}) EXPECT_FALSE(frame.enabled(use)) << use;
  for (int use : {2004, 2005, 2006, 2007, 2008, 2009, 2010, 2011, 2012})
    EXPECT_TRUE(frame.enabled(use)) << use;
  browse->tabs()->setCurrentIndex(PartnerView - 1);
  run();
  EXPECT_EQ(browse->browse().view().pairId, 2u);
  const char* partner[] = {"Previous Mail Partner", "Filter Mail Partner", "Next Mail Partner"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(frame.enabled(2000 + i));
    EXPECT_EQ(frame.tip(2000 + i), partner[i]);
    EXPECT_EQ(frame.message(2000 + i), partner[i]);
    QAction* a = action(2000 + i);
    ASSERT_NE(a, nullptr) << partner[i];
    EXPECT_TRUE(a->isEnabled());
  }
  browse->tabs()->setCurrentIndex(SenderView - 1);
  run();
  EXPECT_EQ(frame.tip(2002), "Next Sender");
  browse->tabs()->setCurrentIndex(DateView - 1);
  run();
  EXPECT_FALSE(frame.enabled(2001));
  ASSERT_NE(action(2001), nullptr);
  EXPECT_FALSE(action(2001)->isEnabled());
  EXPECT_TRUE(frame.enabled(2008));
  qt::post(browse->thread(), MailBrowseWindow::EventClose);
  run();
  for (int use = 2000; use <= 2012; ++use) EXPECT_FALSE(frame.enabled(use)) << use;
  window.reset();
  run();
}

}  // namespace
}  // namespace vm::test

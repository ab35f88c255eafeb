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

#include <QMdiArea>
#include <QMdiSubWindow>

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

}  // namespace
}  // namespace vm::test

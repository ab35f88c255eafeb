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

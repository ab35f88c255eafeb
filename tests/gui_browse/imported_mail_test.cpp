// The browse over real mail: a Netscape Mail folder imported by the import
// run, then every view checked against the stored records read back in
// file order and sorted here (the oracle), and each text against MsgText.
#include <algorithm>
#include <set>
#include <tuple>

#include "app/browse/mail_browse.h"
#include "app/frame/current_db.h"
#include "tests/import/import_fixture.h"

namespace vm::test {
namespace {

class ImportedMail : public ImportFixture {
 protected:
  void SetUp() override {
    ImportFixture::SetUp();
    prepareSampleImport("movemailspool-crlf");
    imported = runStandardImport();
    closeAllFiles();
    Mem.ForumNumber = 240000;
    Mem.Dirnamn = "F3";
    Mem.ForumType = 2;
    Mem.IndexType = 0;
    Mem.Description = "Kent";
    CurrentDbStatus = 0;
  }
  void TearDown() override { closeAllFiles(); }

  // Every mail in file order.
  static std::vector<MailRecord> allMail() {
    std::vector<MailRecord> all;
    Mail().set();
    while (Mail().next() == 0) all.push_back(Mail().rec());
    return all;
  }
  static std::vector<uint32_t> pageIds(const MailBrowse& b) {
    std::vector<uint32_t> ids;
    for (const auto& r : b.list().page()) ids.push_back(static_cast<uint32_t>(r.tag));
    return ids;
  }

  int32_t imported = 0;
};

TEST_F(ImportedMail, TheDateViewListsEveryMailNewestFirstWithItsText) {
  ASSERT_GT(imported, 1);
  MailBrowse b;
  b.list().setProp(PropVisibleRows, 1000);
  b.open();
  EXPECT_EQ(b.title(), " Mail database: Kent [" + std::to_string(imported) + "]");
  std::vector<MailRecord> all = allMail();
  std::sort(all.begin(), all.end(), [](const MailRecord& x, const MailRecord& y) {
    return std::tie(y.DATE, y.TIME, y.MAILID) < std::tie(x.DATE, x.TIME, x.MAILID);
  });
  std::vector<uint32_t> want;
  for (const auto& m : all) want.push_back(m.MAILID);
  EXPECT_EQ(pageIds(b), want);
  // Each row's text is its stored text.
  for (int row = 1; row <= static_cast<int>(want.size()); ++row) {
    b.selectRow(row);
    MsgText().clear();
    MsgText().rec().MSGNUMBER = want[row - 1];
    ASSERT_EQ(MsgText().get(TXT::IdKey), 0);
    EXPECT_EQ(b.textPane().text(), std::string(clip(MsgText().memo(TXT::MSGTEXT)))) << row;
  }
  b.close();
}

TEST_F(ImportedMail, EachPartnersViewHoldsExactlyThatPartnersMailAndCount) {
  MailBrowse b;
  b.list().setProp(PropVisibleRows, 1000);
  b.open();
  std::vector<MailRecord> all = allMail();
  std::set<uint32_t> partners;
  for (const auto& m : all) partners.insert(m.PAIRID);
  for (uint32_t partner : partners) {
    b.changeView(DateView);
    // A row of the partner, then its tab.
    auto it = std::find_if(all.begin(), all.end(),
                           [&](const MailRecord& m) { return m.PAIRID == partner; });
    b.showRequest(MailViewRequest{DateView}, it->MAILID, false);
    b.changeView(PartnerView);
    std::vector<uint32_t> want;
    for (const auto& m : all)
      if (m.PAIRID == partner) want.push_back(m.MAILID);
    std::vector<uint32_t> got = pageIds(b);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << "partner " << partner;
    Person().clear();
    Person().rec().PERSONID = partner;
    ASSERT_EQ(Person().get(PER::PersonKey), 0);
    EXPECT_EQ(b.view().count, Person().rec().FROMCOUNT + Person().rec().TOCOUNT);
  }
  b.close();
}

}  // namespace
}  // namespace vm::test

#include <QApplication>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTabBar>

#include "app/browse/mail_browse_window.h"
#include "app/frame/dispatcher.h"
#include "lib/files/settings.h"
#include "platform/qt/events.h"
#include "platform/qt/list_view.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"
#include "tests/gui_browse/browse_fixture.h"

namespace vm::test {
namespace {

// The README's picture of the mail browse over forty messages of a real
// mailing list archive, imported by the import run. Taken only when a
// directory is named for it (under a virtual screen: xvfb-run with
// QT_QPA_PLATFORM=xcb); the window's contents are checked either way.
class BrowsePicture : public ImportFixture {
 protected:
  void SetUp() override {
    browseApp();
    qt::resetThreads();
    clearRegistry();
    clearProcedures();
    ImportFixture::SetUp();
    prepareSampleImport("linux-mips-40.mbx");
    imported = runStandardImport();
    closeAllFiles();
    Mem.ForumNumber = 240000;
    Mem.Dirnamn = "F3";
    Mem.ForumType = 2;
    Mem.IndexType = 0;
    Mem.Description = "linux-mips";
    CurrentDbStatus = 0;
    qt::startMainThread([](int, int) {});
  }
  void TearDown() override {
    if (window && !window->closedDown()) qt::post(window->thread(), qt::EventCloseDown);
    qt::deliverPending();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qt::resetThreads();
    clearRegistry();
    clearProcedures();
    closeAllFiles();
  }

  int32_t imported = 0;
  QPointer<MailBrowseWindow> window;
};

TEST_F(BrowsePicture, TheBrowseOverImportedMailTakenWhenAsked) {
  ASSERT_EQ(imported, 40);
  window = openMailBrowse();
  qt::deliverPending();
  ASSERT_NE(window, nullptr);
  window->resize(900, 600);
  window->show();
  EXPECT_EQ(window->windowTitle(), " Mail database: linux-mips [40]");
  // The newest mail selected, its text below the list.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_NE(window->browse().selectedRow(), nullptr);
  EXPECT_EQ(window->browse().selectedRow()->subject, "MIPS port kickoff meeting");
  EXPECT_TRUE(window->textPane()->toPlainText().startsWith("On Apr 19,"));
  const char* out = std::getenv("VELLUMAR_SCREENSHOT_DIR");
  if (!out) GTEST_SKIP() << "VELLUMAR_SCREENSHOT_DIR not set";
  const auto path = std::filesystem::path(out) / "mail-browse.png";
  ASSERT_TRUE(window->grab().save(QString::fromStdString(path.string())));
}

}  // namespace
}  // namespace vm::test

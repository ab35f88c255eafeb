// The README's picture of the forum browse with its thread tree: a real
// forum capture (SWITCH.USE, an OzCIS capture of the M100SIG forum)
// imported by the import run, the browse in its Thread view on a message
// with replies, and the thread tree beside it. Taken only when a directory
// is named for it (under a virtual screen: xvfb-run with
// QT_QPA_PLATFORM=xcb); what it shows is checked either way.
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTreeWidget>

#include "app/browse/forum_browse_window.h"
#include "app/browse/forum_views.h"
#include "app/browse/thread_tree_window.h"
#include "app/frame/current_db.h"
#include "lib/files/settings.h"
#include "platform/core/events.h"
#include "platform/core/procedures.h"
#include "platform/qt/events.h"
#include "platform/qt/list_view.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"
#include "tests/gui_browse/browse_fixture.h"
#include "tests/import/import_fixture.h"

namespace vm::test {
namespace {

class ForumPicture : public ImportFixture {
 protected:
  static constexpr uint32_t kForum = 230000, kForumDir = 5;

  void SetUp() override {
    browseApp();
    qt::resetThreads();
    clearRegistry();
    clearProcedures();
    ImportFixture::SetUp();
    std::filesystem::remove(sources / "INBOX");
    std::filesystem::copy_file(dataFile("readers/SWITCH.USE"), sources / "SWITCH.USE");
    addDatabase(kForum, "M100SIG", 1, kForumDir);
    ImportRun.ImpTypeName = "OzCIS";
    ImportRun.ImpFileList = "SWITCH.USE";
    ImportRun.ImpForumWanted = 1;
    ImportRun.ImpMailWanted = 0;
    ImportRun.ImpTargetKind = 1;
    ImportRun.ImpTargetName = "M100SIG";
    imported = runStandardImport();
    closeAllFiles();
    Mem.ForumNumber = kForum;
    Mem.Dirnamn = "F" + std::to_string(kForumDir);
    Mem.ForumType = 1;
    Mem.IndexType = 0;
    Mem.Description = "M100SIG";
    CurrentDbStatus = 0;
    // The settings as the program loads them at its start (the tree needs
    // the date format).
    int32_t loaded = 0;
    std::string none;
    ASSERT_TRUE(Konfig(1, 0, loaded, none));
    registerThreadTree();
    qt::startMainThread([](int, int) {});
  }
  void TearDown() override {
    if (browse && !browse->closedDown()) qt::post(browse->thread(), ForumBrowseWindow::EventClose);
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qt::resetThreads();
    clearRegistry();
    clearProcedures();
    closeAllFiles();
  }

  static void settle() {
    for (int i = 0; i < 20; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      qt::deliverPending();
    }
  }
  static ThreadTreeWindow* treeWindow() {
    for (QWidget* w : QApplication::allWidgets())
      if (auto* t = dynamic_cast<ThreadTreeWindow*>(w)) return t;
    return nullptr;
  }
  // The tree's nodes, depth first, each indented by two blanks a level.
  static std::vector<std::string> nodes(QTreeWidget* tree) {
    std::vector<std::string> out;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int level) {
      out.push_back(std::string(2 * level, ' ') + item->text(0).toStdString());
      for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), level + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i), 0);
    return out;
  }

  int32_t imported = 0;
  QPointer<ForumBrowseWindow> browse;
};

TEST_F(ForumPicture, TheForumBrowseWithItsThreadTreeTakenWhenAsked) {
  ASSERT_EQ(imported, 9);
  browse = openForumBrowse();
  settle();
  ASSERT_NE(browse, nullptr);
  browse->resize(760, 560);
  browse->move(0, 0);
  browse->show();
  EXPECT_EQ(browse->windowTitle(), " Forum database: M100SIG Messages [9]");

  // 36372, "Data events into M100", has three replies: find it by number,
  // then show its thread.
  browse->entry()->setText("36372");
  emit browse->entry()->returnPressed();
  settle();
  ASSERT_NE(browse->browse().selectedRow(), nullptr);
  ASSERT_EQ(browse->browse().selectedRow()->msgNumber, 36372u);
  browse->tabs()->setCurrentIndex(ThreadView - 1);
  settle();
  EXPECT_EQ(browse->browse().view().view, ThreadView);
  ASSERT_NE(browse->browse().selectedRow(), nullptr);
  EXPECT_EQ(browse->browse().selectedRow()->msgNumber, 36372u);
  EXPECT_EQ(browse->headerNumber()->text(), "36372");
  EXPECT_TRUE(browse->textPane()->toPlainText().startsWith("I've started on a new programming"));
  // The thread's four messages lie next to each other in the Thread view.
  std::vector<uint32_t> shown;
  for (const auto& row : browse->browse().list().page())
    shown.push_back(static_cast<uint32_t>(row.tag));
  auto first = std::find(shown.begin(), shown.end(), 36372u);
  ASSERT_NE(first, shown.end());
  std::vector<uint32_t> thread(first, std::min(first + 4, shown.end()));
  std::sort(thread.begin(), thread.end());
  EXPECT_EQ(thread, (std::vector<uint32_t>{36372, 36373, 36376, 37027}));

  qt::post(browse->thread(), ev::ThreadTree);
  settle();
  ThreadTreeWindow* tree = treeWindow();
  ASSERT_NE(tree, nullptr);
  EXPECT_TRUE(browse->threadTreeOpen());
  tree->resize(420, 560);
  tree->move(770, 0);
  tree->show();
  settle();
  // The empty first row, the thread's first message and its three replies
  // one level in, in number order, each by its sender as the capture
  // names him; the current message highlighted.
  EXPECT_EQ(tree->windowTitle(), " Thread Tree");
  EXPECT_EQ(nodes(tree->treeList()),
            (std::vector<std::string>{"", "David Spoelstra 36372", "  Alan Rowberg 36373",
                                      "  Wilson Van Alst 36376", "  Scott Griepentrog 37027"}));
  ASSERT_NE(tree->treeList()->currentItem(), nullptr);
  EXPECT_EQ(tree->treeList()->currentItem()->text(0), "David Spoelstra 36372");

  const char* out = std::getenv("VELLUMAR_SCREENSHOT_DIR");
  if (!out) GTEST_SKIP() << "VELLUMAR_SCREENSHOT_DIR not set";
  // The two windows side by side, as they stand on the screen.
  QPixmap left = browse->grab(), right = tree->grab();
  const int gap = 10;
  QPixmap both(left.width() + gap + right.width(), std::max(left.height(), right.height()));
  both.fill(Qt::darkGray);
  QPainter p(&both);
  p.drawPixmap(0, 0, left);
  p.drawPixmap(left.width() + gap, 0, right);
  p.end();
  const auto path = std::filesystem::path(out) / "forum-browse.png";
  ASSERT_TRUE(both.save(QString::fromStdString(path.string())));
}

}  // namespace
}  // namespace vm::test

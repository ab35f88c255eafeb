// The selection dialog on the offscreen screen: its two warnings, its
// cancel, its place in slot 18, and the directory-only form the
// preferences use.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>

#include "lib/files/globals.h"
#include "lib/files/settings.h"
#include "lib/import/import_run.h"
#include "lib/import/ui/directory_dialog.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"
#include "tests/qt/qt_app.h"
#include "tests/support/program_dir.h"

namespace vm::test {
namespace {

namespace fs = std::filesystem;

// Runs the real dialog over a small folder with one subdirectory, one file without an extension
// and one with an upper-case extension, so that masks and listing have something to tell apart.
// The import run context is reset as well, because the dialog leaves the chosen names there.
class DirectoryDialogWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    qtApp();
    qt::resetThreads();
    clearRegistry();
    resetImportRunContext();
    folder_ = dir_.path() / "mail";
    fs::create_directories(folder_ / "Archive");
    std::ofstream(folder_ / "Inbox") << "x";
    std::ofstream(folder_ / "Sent.MSG") << "x";
  }
  void TearDown() override {
    qt::resetThreads();
    clearRegistry();
  }
  // Runs the dialog; `step` acts on it once it shows.
  bool run(int mode, int option, std::string& path, std::string& masks,
           std::function<void(DirectoryDialog&)> step) {
    bool ran = false;
    // Queued before the call because DIRECTORYDIALOG returns only when the modal dialog has
    // closed; the timer fires inside the dialog's loop. path and masks go in as the starting
    // values and come back as the result.
    QTimer::singleShot(0, [&] {
      auto* d = dynamic_cast<DirectoryDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      ran = true;
      step(*d);
      // Ends a dialog that the step left open; without this the call would not return.
      if (d->isVisible()) d->reject();
    });
    bool result = DIRECTORYDIALOG(mode, path, option, masks, "Netscape Mail format file(s)");
    EXPECT_TRUE(ran);
    return result;
  }

  ProgramDir dir_;
  fs::path folder_;
};

TEST_F(DirectoryDialogWindow, SelectWithoutFilesOrMasksWarnsAndStaysOpen) {
  // Neither file in the folder ends in PMM, so the list is empty and Select has nothing to take.
  std::string path = folder_.string(), masks = "*.PMM";
  bool result = run(SelectFiles, 0, path, masks, [&](DirectoryDialog& d) {
    EXPECT_EQ(d.files->count(), 0);
    d.selectButton->click();
    ASSERT_EQ(dir_.boxes().shown.size(), 1u);
    EXPECT_EQ(dir_.boxes().shown[0].title, "Warning!");
    EXPECT_EQ(dir_.boxes().shown[0].text, "No file(s) selected");
    EXPECT_TRUE(d.isVisible());
    d.cancelButton->click();
  });
  EXPECT_FALSE(result);
  // Cancel empties both strings, although they came in with values, and a caller must not expect
  // its old path to survive.
  EXPECT_TRUE(path.empty());
  EXPECT_TRUE(masks.empty());
  EXPECT_TRUE(ImportRun.ImpFileList.empty());

  // The boxes are cleared so that the next warning is again number one, and path is filled again
  // because the cancel emptied it.
  dir_.boxes().clear();
  path = folder_.string();
  masks = "";
  result = run(SelectDirectory, 0, path, masks, [&](DirectoryDialog& d) {
    d.selectButton->click();
    ASSERT_EQ(dir_.boxes().shown.size(), 1u);
    EXPECT_EQ(dir_.boxes().shown[0].text, "No file extension(s) specified");
    // With masks entered, the same button now closes the dialog, and the text comes back exactly
    // as typed.
    d.masksEntry->setText("*.;*.msg");
    d.selectButton->click();
  });
  EXPECT_TRUE(result);
  EXPECT_EQ(path, folder_.string());
  EXPECT_EQ(masks, "*.;*.msg");
}

TEST_F(DirectoryDialogWindow, TheTreeTheFilesAndTheChosenNames) {
  // The mask "*." stands for names without an extension and brings in Inbox, while "*.MSG" brings
  // in Sent.MSG. The subdirectory Archive is not listed among the files, so the count is 2.
  std::string path = folder_.string(), masks = "*.MSG;*.";
  bool result = run(SelectFiles, 0, path, masks, [&](DirectoryDialog& d) {
    EXPECT_EQ(d.windowTitle().toStdString(),
              " File Selection Dialog - Netscape Mail format file(s)");
    EXPECT_EQ(d.treeGroup->title().toStdString(), " Select directory ");
    ASSERT_NE(d.tree->currentItem(), nullptr);
    EXPECT_EQ(d.tree->currentItem()->text(0).toStdString(), " mail");
    ASSERT_EQ(d.files->count(), 2);
    EXPECT_EQ(d.files->item(0)->text().toStdString(), "Inbox");
    EXPECT_EQ(d.files->item(1)->text().toStdString(), "Sent.MSG");
    EXPECT_GT(d.driveList->count(), 0);
    // Highlighting a file puts its name in the selection field, and Select hands over that name
    // without its directory; the directory is returned separately in path.
    d.files->item(1)->setSelected(true);
    EXPECT_EQ(d.selectedText->text().toStdString(), "Sent.MSG");
    d.selectButton->click();
  });
  EXPECT_TRUE(result);
  EXPECT_EQ(ImportRun.ImpFileList, "Sent.MSG");
  WindowRect r;
  ASSERT_TRUE(WindowPos(3, DirectoryDialog::PositionSlot, r));
  EXPECT_GT(r.width, 0);  // kept when it closed
}

// The masks are empty as in the first test's second run, which warned. With kDirectoryOnly the
// same mode accepts that without a box, and the directory opened inside the dialog replaces the
// starting one in path.
TEST_F(DirectoryDialogWindow, DirectoryOnlyHidesTheMasks) {
  std::string path = folder_.string(), masks;
  bool result = run(SelectDirectory, kDirectoryOnly, path, masks, [&](DirectoryDialog& d) {
    EXPECT_FALSE(d.masksGroup->isVisible());
    EXPECT_FALSE(d.selectedGroup->isVisible());
    d.openDirectory((folder_ / "Archive").string());
    d.selectButton->click();
  });
  EXPECT_TRUE(result);
  EXPECT_TRUE(dir_.boxes().shown.empty());
  EXPECT_EQ(path, (folder_ / "Archive").string());
}

}  // namespace
}  // namespace vm::test

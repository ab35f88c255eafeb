// The selection dialog's state without a screen: the drives of a mount
// table, the tree down to the current directory, the files the masks list
// (several masks, no extension, mixed case), the marks, the two warnings,
// and the stored file names read against the import directory.
#include "lib/import/directory_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lib/import/file_lists.h"
#include "lib/import/file_selection.h"
#include "lib/import/import_run.h"

namespace vm::test {
namespace {

namespace fs = std::filesystem;

class DirectoryDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests of this fixture do not share a tree. The
    // remove_all that follows clears what an interrupted earlier run may have left.
    root_ = fs::temp_directory_path() /
            ("vm-dirdialog-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "A" / "B");
    fs::create_directories(root_ / "A" / "C");
    fs::create_directories(root_ / "Z");
    // The names mix upper and lower case and include two without an extension, which the mask
    // tests depend on. Adding a file here changes the lists they expect.
    for (const char* f : {"A.MSG", "B.OLD", "c.msg", "Inbox", "notes.txt", "Sent"})
      std::ofstream(root_ / f) << "x";
    // The dialog writes its result into the global ImportRun, so every test starts from a reset
    // one.
    resetImportRunContext();
  }
  void TearDown() override { fs::remove_all(root_); }

  std::vector<std::string> names(const DirectoryDialogModel& m) {
    std::vector<std::string> out;
    for (const ListedFile& f : m.files()) out.push_back(f.name);
    return out;
  }
  // Passes a fixed drive list with just the root, which keeps the tests independent of what the
  // machine has mounted.
  DirectoryDialogModel model(int mode, const std::string& masks, int option = 0) {
    return DirectoryDialogModel(mode, option, root_.string(), masks, "Netscape Mail format file(s)",
                                {{"/", 3}});
  }

  fs::path root_;
};

TEST(Drives, TheMountTableGivesTheRootAndTheRealMountPoints) {
  const std::string table =
      "proc /proc proc rw 0 0\n"
      "sysfs /sys sysfs rw 0 0\n"
      "/dev/sda2 / ext4 rw 0 0\n"
      "devpts /dev/pts devpts rw 0 0\n"
      "tmpfs /run tmpfs rw 0 0\n"
      "/dev/sda3 /home ext4 rw 0 0\n"
      "server:/export /mnt/share nfs4 rw 0 0\n"
      "/dev/sr0 /media/cdrom iso9660 ro 0 0\n"
      "/dev/sdb1 /media/stick\\040one vfat rw 0 0\n"
      "tmpfs /tmp tmpfs rw 0 0\n";
  // Ten mounts leave six drives: proc, sysfs, devpts and the tmpfs on /run drop out, while the
  // tmpfs on /tmp stays. The result is ordered by path, so /media/cdrom comes before /mnt/share
  // although the table has them the other way round.
  std::vector<DriveEntry> d = drivesFromMounts(table);
  ASSERT_EQ(d.size(), 6u);
  EXPECT_EQ(d[0].root, "/");
  EXPECT_EQ(d[0].type, 3);
  EXPECT_EQ(d[1].root, "/home");
  EXPECT_EQ(d[2].root, "/media/cdrom");
  EXPECT_EQ(d[2].type, 5);
  // The mount table writes a blank in a path as the octal escape \040, which has to be decoded
  // before the path can be used.
  EXPECT_EQ(d[3].root, "/media/stick one");
  EXPECT_EQ(d[3].type, 2);
  EXPECT_EQ(d[4].root, "/mnt/share");
  EXPECT_EQ(d[4].type, 4);
  EXPECT_EQ(d[5].root, "/tmp");
  EXPECT_EQ(d[5].type, 6);
  // The drive is the one with the longest root that matches whole path components. "/homework"
  // starts with the letters of "/home" but lies outside it, so it falls back to index 0, the root.
  EXPECT_EQ(driveOf(d, "/home/kent/mail"), 1);
  EXPECT_EQ(driveOf(d, "/homework"), 0);
  EXPECT_EQ(driveOf(d, "/media/cdrom"), 2);
}

// The table is empty, yet the root entry must be there, so that a path always has a drive to
// belong to.
TEST(Drives, AnEmptyTableStillHasTheRoot) {
  std::vector<DriveEntry> d = drivesFromMounts("");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].root, "/");
  EXPECT_FALSE(systemDrives().empty());
}

TEST_F(DirectoryDialogTest, SeveralMasksListTheMatchingFilesWhateverTheirCase) {
  // "*." takes just the names without an extension, and empty masks take everything. Files found
  // by several masks come out as one list in byte order, capitals first, which is why "Sent"
  // stands before "c.msg".
  struct Case {
    const char* masks;
    std::vector<std::string> listed;
  } cases[] = {
      {"*.MSG;*.OLD", {"A.MSG", "B.OLD", "c.msg"}},
      {"*.", {"Inbox", "Sent"}},
      {"*.;*.txt", {"Inbox", "Sent", "notes.txt"}},
      {"", {"A.MSG", "B.OLD", "Inbox", "Sent", "c.msg", "notes.txt"}},
      {"*.PMM", {}},
  };
  for (const Case& c : cases) {
    DirectoryDialogModel m = model(SelectFiles, c.masks);
    EXPECT_EQ(names(m), c.listed) << c.masks;
  }
  // The masks entry accepted refills the list.
  DirectoryDialogModel m = model(SelectDirectory, "*.MSG");
  // A mask may also be a plain file name: "Inbox" picks that one file.
  m.setMasks("*.OLD;Inbox");
  EXPECT_EQ(names(m), (std::vector<std::string>{"B.OLD", "Inbox"}));
  EXPECT_EQ(m.selectedText(), "*.OLD;Inbox");  // modes 0 and 1 show the masks
}

TEST_F(DirectoryDialogTest, TheTreeShowsTheRootThePathAndTheCurrentDirectory) {
  DirectoryDialogModel m(SelectDirectory, 0, (root_ / "A" / "B").string(), "*.*", "t", {{"/", 3}});
  // Every directory above the current one shows its subdirectories.
  std::vector<std::string> shown;
  for (const TreeRow& r : m.rows()) shown.push_back(r.text);
  // Gives the row's position, or the number of rows if the text is absent. The ASSERT below rules
  // that out for " A" before the position is used as an index. Row texts begin with a blank.
  const auto at = [&](const std::string& t) {
    return std::find(shown.begin(), shown.end(), t) - shown.begin();
  };
  ASSERT_LT(at(" A"), static_cast<long>(shown.size()));
  EXPECT_EQ(shown[0], " /");
  // Positions are counted from " A" because the number of rows above it depends on how deep the
  // temporary directory lies. The open directory's children B and C come before its sibling Z.
  EXPECT_EQ(at(" B"), at(" A") + 1);
  EXPECT_EQ(at(" C"), at(" A") + 2);
  EXPECT_EQ(at(" Z"), at(" A") + 3);
  EXPECT_EQ(m.rows()[at(" A")].icon, IconOpenFolder);
  EXPECT_EQ(m.rows()[at(" A")].level, m.rows()[at(" Z")].level);
  EXPECT_EQ(m.rows()[at(" B")].level, m.rows()[at(" A")].level + 1);
  EXPECT_EQ(m.currentRow(), at(" B"));
  EXPECT_EQ(m.rows()[at(" B")].icon, IconOpenFolder);  // no subdirectory
  // Opening a row makes it the path.
  m.openRow(static_cast<int>(at(" Z")));
  EXPECT_EQ(m.path(), (root_ / "Z").string());
  // A drive chosen starts at its root.
  m.chooseDrive(0);
  EXPECT_EQ(m.path(), "/");
  EXPECT_EQ(m.currentRow(), 0);
}

TEST_F(DirectoryDialogTest, AMissingPathStartsInTheCurrentDirectory) {
  DirectoryDialogModel m(SelectFiles, 0, (root_ / "gone").string(), "*.*", "t", {{"/", 3}});
  // The fallback is the process's working directory, not the nearest existing parent of the
  // missing path.
  EXPECT_EQ(m.path(), fs::current_path().string());
}

TEST_F(DirectoryDialogTest, MarksChooseTheFilesOfModeTwo) {
  ImportRun.ImpFileList = "left over";
  DirectoryDialogModel m = model(SelectFiles, "*.MSG;*.OLD;*.");
  EXPECT_TRUE(ImportRun.ImpFileList.empty());  // cleared when the dialog opens
  ASSERT_EQ(names(m), (std::vector<std::string>{"A.MSG", "B.OLD", "Inbox", "Sent", "c.msg"}));
  // Marks are positions in the file list as shown, so 0, 2 and 4 stand for A.MSG, Inbox and c.msg.
  m.setMarks({0, 2, 4});
  EXPECT_EQ(m.selectedText(), "A.MSG;Inbox;c.msg");
  EXPECT_EQ(m.accept(""), DirectoryDialogModel::Check::Ok);
  EXPECT_EQ(ImportRun.ImpFileList, "A.MSG;Inbox;c.msg");  // names, not paths
  EXPECT_EQ(m.path(), root_.string());
  // No file marked in a directory that has files: accepted, no names.
  DirectoryDialogModel none = model(SelectFiles, "*.MSG");
  EXPECT_EQ(none.accept(""), DirectoryDialogModel::Check::Ok);
  EXPECT_TRUE(ImportRun.ImpFileList.empty());
}

TEST_F(DirectoryDialogTest, SelectRefusesNoMasksAndNoFiles) {
  // Empty masks are refused here, but accepted when the kDirectoryOnly option is set, since then
  // only the directory is being chosen. The empty string passed to accept() means that no path was
  // typed.
  DirectoryDialogModel tree = model(SelectTree, "");
  EXPECT_EQ(tree.accept(""), DirectoryDialogModel::Check::NoMasks);
  DirectoryDialogModel directoryOnly = model(SelectDirectory, "", kDirectoryOnly);
  EXPECT_EQ(directoryOnly.accept(""), DirectoryDialogModel::Check::Ok);
  DirectoryDialogModel empty = model(SelectFiles, "*.PMM");
  EXPECT_EQ(empty.accept(""), DirectoryDialogModel::Check::NoFiles);
  // A typed path becomes the result as it stands.
  DirectoryDialogModel typed = model(SelectDirectory, "*.MSG");
  EXPECT_EQ(typed.accept("/srv/mail"), DirectoryDialogModel::Check::Ok);
  EXPECT_EQ(typed.path(), "/srv/mail");
}

TEST_F(DirectoryDialogTest, TitlesAndGroupsFollowTheMode) {
  EXPECT_EQ(model(SelectTree, "*.").windowTitle(),
            " Directory Tree Selection Dialog - Netscape Mail format file(s)");
  EXPECT_EQ(model(SelectDirectory, "*.").windowTitle(),
            " Directory Selection Dialog - Netscape Mail format file(s)");
  EXPECT_EQ(model(SelectFiles, "*.").filesGroupText(), " Select file(s)");
  EXPECT_EQ(model(SelectTree, "*.").directoryGroupText(), " Select top directory ");
  EXPECT_EQ(model(SelectDirectory, "*.").masksGroupText(), " Select file extensions ");
  EXPECT_EQ(model(SelectFiles, "*.").selectedTip(), "File(s) selected for import");
}

TEST(StoredNames, WholePathsOfEarlierProceduresBecomeRelativeToTheDirectory) {
  // Names below the directory lose its path, with or without a closing slash on the directory, and
  // names already relative stay as they are. A file elsewhere is reached by climbing: from
  // /srv/mail up to /srv, then down to other/Inbox.
  EXPECT_EQ(namesRelativeTo("/srv/mail", "/srv/mail/Inbox;/srv/mail/Sent.MSG"), "Inbox;Sent.MSG");
  EXPECT_EQ(namesRelativeTo("/srv/mail/", "/srv/mail/Inbox;Sent"), "Inbox;Sent");
  EXPECT_EQ(namesRelativeTo("/srv/mail", "/srv/other/Inbox"), "../other/Inbox");
  EXPECT_EQ(namesRelativeTo("/srv/mail", "Inbox;INBOX"), "Inbox;INBOX");
}

TEST(StoredNames, FileNamesRepeatOnlyAsTheyStand) {
  // Empty pieces and exact repeats are dropped. Case counts, so "Inbox" and "INBOX" remain two
  // files.
  EXPECT_EQ(fileNamePieces("Inbox;INBOX;;Inbox;Sent"),
            (std::vector<std::string>{"Inbox", "INBOX", "Sent"}));
  EXPECT_EQ(splitFileList("A.MSG;;b.old;"), (std::vector<std::string>{"A.MSG", "b.old"}));
}

}  // namespace
}  // namespace vm::test

#pragma once
// The selection dialog's state without a screen: the drive list (this
// system's root and mount points), the directory tree down to the current
// directory, the files of the current directory that match the masks with
// the user's marks, and the checks of "&Select". The window
// (ui/directory_dialog) shows it and hands the user's actions to it.
#include <cstdint>
#include <string>
#include <vector>

#include "lib/import/file_selection.h"
#include "platform/core/export.h"

namespace vm {

// Modes of the dialog and its directory-only option.
enum SelectionMode : int { SelectTree = 0, SelectDirectory = 1, SelectFiles = 2 };
constexpr int kDirectoryOnly = 2;

// A drive: a root of the file system or a mount point, with its kind as
// the system's drive types count (2 removable, 3 fixed, 4 remote, 5
// CD-ROM, 6 RAM disk).
struct DriveEntry {
  std::string root;
  int type = 3;
};

// The drives of a mount table in the layout of /proc/self/mounts: the
// root first, then the mount points of real file systems in name order
// (kernel and pseudo file systems, and what lies below /proc, /sys, /dev
// and /run, are left out).
VM_API std::vector<DriveEntry> drivesFromMounts(const std::string& mountTable);
// This system's drives.
VM_API std::vector<DriveEntry> systemDrives();
// The drive a path lies on: the longest root that holds it (-1 none).
int driveOf(const std::vector<DriveEntry>& drives, const std::string& path);

// Icons of the tree (numbers as the window's icon list has them).
enum TreeIcon : int {
  IconRemovable = 1,
  IconFixed = 2,
  IconRemote = 3,
  IconCdRom = 4,
  IconRam = 5,
  IconOpenFolder = 6,
  IconClosedFolder = 7
};

struct TreeNode {
  uint32_t id = 0;
  uint32_t parent = 0;
  bool root = false;
  int level = 1;  // 1 the drive's root
  std::string path;
  std::string name;
  int icon = IconClosedFolder;
};

// One row of the tree as shown: text, icon, indent level (0 the root).
struct TreeRow {
  std::string text;
  int icon = 0;
  int level = 0;
  uint32_t id = 0;
};

class DirectoryDialogModel {
 public:
  // The path and masks are the caller's; a path that does not exist is
  // replaced by the current directory.
  DirectoryDialogModel(int mode, int option, const std::string& path, const std::string& masks,
                       const std::string& title, std::vector<DriveEntry> drives);

  int mode() const { return mode_; }
  bool directoryOnly() const { return option_ == kDirectoryOnly; }
  std::string windowTitle() const;
  std::string directoryGroupText() const;
  std::string filesGroupText() const;
  std::string masksGroupText() const;
  std::string currentDirectoryGroupText() const;
  std::string selectedTip() const;

  const std::vector<DriveEntry>& drives() const { return drives_; }
  int currentDrive() const { return drive_; }
  const std::string& path() const { return path_; }
  const std::string& masks() const { return masks_; }

  const std::vector<TreeNode>& nodes() const { return nodes_; }
  const std::vector<TreeRow>& rows() const { return rows_; }
  int currentRow() const;  // the current directory's row
  const std::vector<ListedFile>& files() const { return files_; }
  // What "Currently selected file(s)" shows.
  const std::string& selectedText() const { return selected_; }

  // The user's actions.
  void chooseDrive(int index);
  void openRow(int row);  // double-click or Enter on a tree row
  void openPath(const std::string& path);
  void setMasks(const std::string& masks);  // the masks entry accepted
  void setMarks(const std::vector<int>& markedRows);

  // "&Select": the path typed in the directory entry becomes the result;
  // Ok, or the warning that keeps the dialog open.
  enum class Check { Ok, NoMasks, NoFiles };
  Check accept(const std::string& typedPath);
  // The marked names joined by ";" in list order (mode 2's result).
  std::string markedNames() const;

 private:
  void rebuild();
  void readSubDirs(std::size_t nodeIndex);
  void fillFiles();
  void showRows();

  int mode_;
  int option_;
  std::string title_;
  std::string path_;
  std::string masks_;
  std::vector<DriveEntry> drives_;
  int drive_ = -1;
  bool justOpened_ = false;
  uint32_t lastId_ = 0;
  std::vector<TreeNode> nodes_;
  std::vector<TreeRow> rows_;
  std::vector<ListedFile> files_;
  std::string selected_;
};

}  // namespace vm

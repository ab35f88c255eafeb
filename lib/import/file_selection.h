#pragma once
// The import's file-system services: listing the files of a directory that
// match the masks, walking a directory tree, turning a file list into the
// run's file queue with sizes, and the helpers of the selection dialog.
// Paths use the native separator; masks and file lists are ";"-separated
// without blanks.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/export.h"
#include "platform/core/join_path.h"  // joinPath, used with the file lists

namespace vm {

// One entry of the dialog's and the scans' file list.
struct ListedFile {
  std::string name;  // up to 100 characters
  uint32_t size = 0;
  uint8_t mark = 0;  // 1 = chosen by the user
};

// The process-wide file list (name order), filled by ReadDirFiles/ScanDir.
std::vector<ListedFile>& importFileList();

// The masks of a mask string, each cut to 12 characters; a string shorter
// than 2 characters holds no masks.
std::vector<std::string> splitMasks(const std::string& masks);

// True when the file name matches the mask (wildcards * and ?, without
// regard to case; "*." matches names without an extension).
bool matchesMask(const std::string& name, const std::string& mask);

// Adds the plain files matching directory/mask to the file list in name
// order; 1 when it added at least one.
uint8_t ReadDirFiles(const std::string& directory, const std::string& mask);

// The plain files of a directory that match the mask, in name order.
std::vector<ListedFile> matchingFiles(const std::string& directory, const std::string& mask);
// The paths of a directory's real subdirectories (no links), in name order.
std::vector<std::string> subdirectoryPaths(const std::string& directory);

// The names of a ";"-separated file list, in order, without empty pieces
// (names compare exactly: "Inbox" and "INBOX" are two files).
VM_API std::vector<std::string> splitFileList(const std::string& list);

// A stored list of chosen file names read against the import directory:
// names are kept relative to it, as the run joins them to it; a name
// stored whole (an absolute path, as earlier procedures kept them) becomes
// the name relative to the directory.
VM_API std::string namesRelativeTo(const std::string& directory, const std::string& list);

// Entries of the directories listed by ReadDirFiles (and so ScanDir) that
// matched a mask but were passed over as no plain readable file (a FIFO, a
// device, a link into a loop or to nowhere), since the last reset. The
// import run resets it at its start and reports it at its end.
int filesPassedOver();
void resetFilesPassedOver();

// 1 when the directory has a (real, not linked) subdirectory.
uint8_t HasSubDir(const std::string& directory);

// The path up to (not including) its n-th separator; the whole path with
// exactly n - 1 separators; blank with fewer; upper-cased.
std::string PathPart(int n, const std::string& path);

// Lists the plain files of ImpPath matching the masks into ImpFileList
// (markedOnly: only marked entries); 1 when it listed any.
uint8_t ScanDir(bool markedOnly, const std::string& masks);

// One directory of a tree walk.
struct WalkedDir {
  std::string path;
  bool walked = false;
};

// Walks the tree below ImpPath breadth first into `dirs` (which starts with
// ImpPath, walked) and returns the summed size of the files matching
// ImpMasks in all of them. Only real directories are walked (links to
// directories are not followed) and each directory once, so a link loop
// neither repeats nor grows the walk.
int64_t ScanDirTree(std::vector<WalkedDir>& dirs);

// One source file of the run's queue.
struct QueuedSource {
  std::string name;
  int64_t size = 0;
};

// Turns ImpFileList into the queue (in the reverse of the list's order, as
// the list is walked from its end) and returns the total size.
VM_API int64_t BuildFileQueue(std::vector<QueuedSource>& queue, const std::string& directory);

}  // namespace vm

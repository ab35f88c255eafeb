// The selection dialog's drive list, tree, file list and marks.
#include "lib/import/directory_dialog.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "lib/import/import_run.h"
#include "platform/core/text.h"

namespace vm {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSelectedShown = 100;

// The mount table escapes blanks and the like as octal (\040).
std::string unescapeMount(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Three digits must follow the backslash within the string; otherwise it is copied as an
    // ordinary character.
    if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isdigit(static_cast<unsigned char>(s[i + 2])) &&
        std::isdigit(static_cast<unsigned char>(s[i + 3]))) {
      // The digits are octal places: \040 gives 0*64 + 4*8 + 0 = 32, a blank.
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Matches the type name exactly. tmpfs is not in the set, so such mounts pass this test and
// driveType gives them 6.
bool pseudoFileSystem(const std::string& type) {
  static const std::set<std::string> kinds = {
      "proc",      "sysfs",       "devtmpfs", "devpts",          "cgroup",
      "cgroup2",   "mqueue",      "debugfs",  "tracefs",         "securityfs",
      "pstore",    "bpf",         "configfs", "fusectl",         "hugetlbfs",
      "autofs",    "binfmt_misc", "nsfs",     "rpc_pipefs",      "efivarfs",
      "selinuxfs", "ramfs",       "squashfs", "fuse.gvfsd-fuse", "fuse.portal"};
  return kinds.count(type) != 0;
}

// The added slash keeps the match on whole names: "/media/usb" is below "/media", "/media2" is
// not. With dir "/" the prefix would be "//", so callers have to treat the root themselves, as
// driveOf does.
bool below(const std::string& path, const std::string& dir) {
  return path == dir || path.rfind(dir + "/", 0) == 0;
}

// The order of the tests matters: the file system type decides before the mount point does, so an
// nfs share mounted under /media is remote (4), not removable (2). What no test claims is fixed
// (3).
int driveType(const std::string& type, const std::string& root) {
  static const std::set<std::string> remote = {"nfs",  "nfs4",      "cifs",       "smbfs",
                                               "smb3", "9p",        "fuse.sshfs", "afs",
                                               "ceph", "glusterfs", "davfs"};
  if (remote.count(type)) return 4;
  if (type == "iso9660" || type == "udf") return 5;
  if (type == "tmpfs") return 6;
  if (below(root, "/media") || below(root, "/run/media")) return 2;
  return 3;
}

std::string rootOf(const std::string& path) { return path.empty() ? std::string("/") : path; }

}  // namespace

std::vector<DriveEntry> drivesFromMounts(const std::string& mountTable) {
  std::vector<DriveEntry> drives;
  std::istringstream in(mountTable);
  std::string line;
  bool haveRoot = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string device, point, type;
    if (!(fields >> device >> point >> type)) continue;
    // Unescaped only after the line has been split into fields, since a real blank in the mount
    // point would have broken it in two.
    point = unescapeMount(point);
    if (point.empty() || point[0] != '/' || pseudoFileSystem(type)) continue;
    if (below(point, "/proc") || below(point, "/sys") || below(point, "/dev")) continue;
    // Mounts under /run are dropped except those under /run/media, which driveType reports as
    // removable.
    if (below(point, "/run") && !below(point, "/run/media")) continue;
    if (below(point, "/snap") || below(point, "/boot/efi")) continue;
    // A file bind-mounted over a file is no drive.
    std::error_code ec;
    if (point != "/" && fs::exists(point, ec) && !fs::is_directory(point, ec)) continue;
    if (point == "/") haveRoot = true;
    auto same = std::find_if(drives.begin(), drives.end(),
                             [&](const DriveEntry& d) { return d.root == point; });
    if (same != drives.end()) {
      same->type = driveType(type, point);  // the later mount covers the earlier
      continue;
    }
    drives.push_back({point, point == "/" ? 3 : driveType(type, point)});
  }
  // An empty or unreadable table still gives one drive, so the list returned here is never empty.
  if (!haveRoot) drives.push_back({"/", 3});
  std::sort(drives.begin(), drives.end(), [](const DriveEntry& a, const DriveEntry& b) {
    // When exactly one of the two is "/", it sorts first; the rest compare by path. Mount points
    // are already unique here, so no two entries tie.
    if ((a.root == "/") != (b.root == "/")) return a.root == "/";
    return a.root < b.root;
  });
  return drives;
}

std::vector<DriveEntry> systemDrives() {
  std::ifstream in("/proc/self/mounts");
  std::stringstream text;
  // If the table cannot be opened, the text stays empty and drivesFromMounts returns just the
  // root.
  if (in) text << in.rdbuf();
  return drivesFromMounts(text.str());
}

// With drives "/" and "/home", the path "/home/ann" gives "/home" because its root is longer,
// while "/homes" gives "/". A relative or empty path is on no drive unless its text starts with
// one of the roots, and then the result is -1.
int driveOf(const std::vector<DriveEntry>& drives, const std::string& path) {
  int best = -1;
  std::size_t bestLength = 0;
  for (std::size_t i = 0; i < drives.size(); ++i) {
    const std::string& r = drives[i].root;
    bool holds = r == "/" ? !path.empty() && path[0] == '/' : below(path, r);
    if (holds && (best < 0 || r.size() > bestLength)) {
      best = static_cast<int>(i);
      bestLength = r.size();
    }
  }
  return best;
}

// ---- the model ------------------------------------------------------------

DirectoryDialogModel::DirectoryDialogModel(int mode, int option, const std::string& path,
                                           const std::string& masks, const std::string& title,
                                           std::vector<DriveEntry> drives)
    : mode_(mode),
      option_(option),
      title_(title),
      masks_(clipped(masks)),
      drives_(std::move(drives)) {
  // The file list in ImportRun is shared with the import, so names left from an earlier selection
  // are dropped before the user chooses; accept() fills it again in file mode.
  ImportRun.ImpFileList.clear();
  std::error_code ec;
  std::string p = clipped(path);
  if (p.empty() || !fs::is_directory(p, ec)) p = fs::current_path(ec).string();
  // The tree finds the current directory by comparing path strings, so "/home/./ann/" has to
  // become "/home/ann" to match its node.
  p = fs::path(p).lexically_normal().string();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // rebuild() indexes drives_ without a further check and relies on at least one entry.
  if (drives_.empty()) drives_.push_back({"/", 3});
  path_ = p;
  if (mode_ != SelectFiles) selected_ = masks_;
  rebuild();
}

std::string DirectoryDialogModel::windowTitle() const {
  const char* head = mode_ == SelectTree        ? " Directory Tree Selection Dialog - "
                     : mode_ == SelectDirectory ? " Directory Selection Dialog - "
                                                : " File Selection Dialog - ";
  return head + title_;
}

std::string DirectoryDialogModel::directoryGroupText() const {
  return mode_ == SelectTree ? " Select top directory " : " Select directory ";
}
std::string DirectoryDialogModel::filesGroupText() const {
  return mode_ == SelectFiles ? " Select file(s)" : " File(s)";
}
std::string DirectoryDialogModel::masksGroupText() const {
  return mode_ == SelectFiles ? " Filename mask(s) " : " Select file extensions ";
}
std::string DirectoryDialogModel::currentDirectoryGroupText() const {
  return mode_ == SelectTree ? " Currently selected top directory "
                             : " Currently selected directory ";
}
std::string DirectoryDialogModel::selectedTip() const {
  return mode_ == SelectFiles       ? "File(s) selected for import"
         : mode_ == SelectDirectory ? "File mask(s) for files in selected directory"
                                    : "File mask(s) for files in selected directory tree";
}

void DirectoryDialogModel::readSubDirs(std::size_t nodeIndex) {
  // Taken as a copy: push_back below may reallocate nodes_, and a reference to the parent would
  // then dangle.
  const TreeNode parent = nodes_[nodeIndex];
  bool any = false;
  for (const std::string& sub : subdirectoryPaths(parent.path)) {
    TreeNode n;
    // Ids start at 1 and keep growing over rebuilds, so parent 0 means "none" and no node can be
    // taken for a child of an unset id.
    n.id = ++lastId_;
    n.parent = parent.id;
    n.level = parent.level + 1;
    n.path = sub;
    n.name = fs::path(sub).filename().string();
    n.icon = IconClosedFolder;
    nodes_.push_back(n);
    any = true;
  }
  // The root keeps its drive icon even when it has subdirectories.
  if (any && !parent.root) nodes_[nodeIndex].icon = IconOpenFolder;
}

void DirectoryDialogModel::rebuild() {
  nodes_.clear();
  drive_ = driveOf(drives_, path_);
  // A path that no drive holds, such as a relative one, falls back to "/"; if the drive list lacks
  // that too, the first drive serves as the root.
  if (drive_ < 0) {
    path_ = "/";
    drive_ = driveOf(drives_, path_);
    if (drive_ < 0) drive_ = 0;
  }
  const DriveEntry& d = drives_[drive_];
  TreeNode root;
  root.id = ++lastId_;
  root.root = true;
  root.level = 1;
  root.path = rootOf(d.root);
  root.name = d.root;
  // Drive types 2 to 6 map to the icons 1 to 5 in the same order, for example 4 (remote) to
  // IconRemote = 3.
  root.icon = d.type - 1;
  nodes_.push_back(root);
  readSubDirs(0);
  // Down the path: every directory above the current one shows its
  // subdirectories; the current one only when the user has just opened it.
  std::string rest = path_.size() > root.path.size() ? path_.substr(root.path.size()) : "";
  if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  std::string walked = root.path;
  std::size_t at = 0;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string part = rest.substr(0, slash);
    rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
    walked = walked == "/" ? "/" + part : walked + "/" + part;
    // The search can start at the node found last, because readSubDirs appends children behind
    // their parent.
    auto it = std::find_if(nodes_.begin() + static_cast<std::ptrdiff_t>(at), nodes_.end(),
                           [&](const TreeNode& n) { return n.path == walked; });
    // A directory that the listing did not return ends the walk; path_ stays as it is, and
    // currentRow() then falls back to the root's row.
    if (it == nodes_.end()) break;
    at = static_cast<std::size_t>(it - nodes_.begin());
    // With more path to go, the node must be expanded or the next part would not be found.
    if (!rest.empty() || justOpened_) readSubDirs(at);
  }
  showRows();
  fillFiles();
}

void DirectoryDialogModel::showRows() {
  rows_.clear();
  // Depth first from the root, children in id (that is, name) order.
  std::vector<uint32_t> stack = {nodes_.front().id};
  while (!stack.empty()) {
    uint32_t id = stack.back();
    stack.pop_back();
    auto n =
        std::find_if(nodes_.begin(), nodes_.end(), [&](const TreeNode& x) { return x.id == id; });
    TreeRow r;
    r.text = " " + n->name;
    r.level = n->level - 1;
    r.id = n->id;
    r.icon = n->icon;
    if (n->path == path_ && !n->root) {
      // A current directory that has not just been opened still gets the open folder if HasSubDir
      // returns 0 for it, as there is nothing left to unfold.
      bool leaf = HasSubDir(n->path) == 0;
      r.icon = justOpened_ || leaf ? IconOpenFolder : n->icon;
    }
    rows_.push_back(r);
    std::vector<uint32_t> children;
    for (const TreeNode& c : nodes_)
      if (c.parent == id) children.push_back(c.id);
    // Pushed in reverse because the stack hands back the last one first: children 4 and 5 go on as
    // 5, 4 and come off as 4, 5.
    for (auto c = children.rbegin(); c != children.rend(); ++c) stack.push_back(*c);
  }
}

int DirectoryDialogModel::currentRow() const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    auto n = std::find_if(nodes_.begin(), nodes_.end(),
                          [&](const TreeNode& x) { return x.id == rows_[i].id; });
    if (n != nodes_.end() && n->path == path_) return static_cast<int>(i);
  }
  return 0;
}

void DirectoryDialogModel::fillFiles() {
  files_.clear();
  auto masks = splitMasks(masks_);
  if (clipped(masks_).empty()) masks = {"*.*"};
  for (const std::string& m : masks)
    for (ListedFile& f : matchingFiles(path_, m)) {
      // Each file goes in at its sorted place, so the list is in name order across all masks and
      // not grouped by mask. Equal names keep the order in which they were found.
      auto at = std::upper_bound(
          files_.begin(), files_.end(), f,
          [](const ListedFile& a, const ListedFile& b) { return a.name < b.name; });
      files_.insert(at, f);
    }
  // The new list has replaced the marked entries, so the text of the old marks goes too. In the
  // other modes selected_ holds the masks and is left alone.
  if (mode_ == SelectFiles) selected_.clear();
}

void DirectoryDialogModel::chooseDrive(int index) {
  if (index < 0 || index >= static_cast<int>(drives_.size())) return;
  path_ = rootOf(drives_[index].root);
  // The drive's root is shown with its own subdirectories, which rebuild() reads in any case.
  justOpened_ = false;
  rebuild();
}

void DirectoryDialogModel::openRow(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  auto n = std::find_if(nodes_.begin(), nodes_.end(),
                        [&](const TreeNode& x) { return x.id == rows_[row].id; });
  if (n == nodes_.end()) return;
  openPath(n->path);
}

void DirectoryDialogModel::openPath(const std::string& path) {
  // The argument may refer into nodes_, as it does from openRow, and rebuild() clears that vector.
  // It is copied here first and must not be used after the rebuild.
  path_ = path;
  justOpened_ = true;
  rebuild();
  // The flag holds for this one rebuild only; left set, a later rebuild would unfold a directory
  // the user had not opened.
  justOpened_ = false;
}

void DirectoryDialogModel::setMasks(const std::string& masks) {
  masks_ = clipped(masks);
  fillFiles();
  if (mode_ != SelectFiles) selected_ = masks_;
}

void DirectoryDialogModel::setMarks(const std::vector<int>& markedRows) {
  // The given rows replace the earlier marks rather than add to them; rows outside the list are
  // ignored.
  for (ListedFile& f : files_) f.mark = 0;
  for (int r : markedRows)
    if (r >= 0 && r < static_cast<int>(files_.size())) files_[r].mark = 1;
  if (mode_ != SelectFiles) return;
  selected_.clear();
  for (const ListedFile& f : files_) {
    if (!f.mark) continue;
    // The length is tested before a name is added, so the text may run past the limit but no name
    // is cut: two names of 60 characters give 121, and a third is left out.
    if (selected_.size() >= kSelectedShown) break;
    if (!selected_.empty()) selected_ += ';';
    selected_ += f.name;
  }
}

std::string DirectoryDialogModel::markedNames() const {
  std::string out;
  for (const ListedFile& f : files_) {
    if (!f.mark) continue;
    if (!out.empty()) out += ';';
    out += f.name;
  }
  return out;
}

DirectoryDialogModel::Check DirectoryDialogModel::accept(const std::string& typedPath) {
  // Masks are required when choosing a directory or tree, unless the dialog was opened for the
  // directory alone.
  if (mode_ != SelectFiles && trim(masks_).empty() && option_ != kDirectoryOnly)
    return Check::NoMasks;
  if (mode_ == SelectFiles) {
    if (files_.empty()) return Check::NoFiles;
    // Taken from the marks and not from selected_, whose text may stop before the last marked
    // name.
    ImportRun.ImpFileList = markedNames();
  }
  std::string typed = clipped(typedPath);
  // An empty entry keeps the directory chosen in the tree. The tree and file list are not rebuilt
  // for a typed path.
  if (!typed.empty()) path_ = typed;
  return Check::Ok;
}

}  // namespace vm

// The file-system services of the file layer: removal, removal by pattern,
// existence and sizes.
#include <filesystem>

#include "lib/files/dos_pattern.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

// A pattern removal may act on: a directory that is absolute, not the root,
// without "." or ".." steps, and a non-blank name pattern that lies in it.
bool safeRemovalPattern(const std::string& directory, const std::string& pattern, fs::path& dir,
                        std::string& name) {
  if (trim(directory).empty() || trim(pattern).empty()) return false;
  fs::path d(directory);
  if (!d.is_absolute()) return false;
  // The steps are tested before lexically_normal, which would fold "/a/../b" into "/b" and hide
  // them.
  for (const auto& part : d)
    if (part == "." || part == "..") return false;
  dir = d.lexically_normal();
  // A trailing slash leaves an empty filename: "/a/b/" becomes "/a/b", the form that the
  // comparison with the pattern's parent needs.
  if (dir.has_filename() == false) dir = dir.parent_path();
  if (dir == dir.root_path()) return false;
  fs::path p(pattern);
  name = p.filename().string();
  if (trim(name).empty() || name == "." || name == "..") return false;
  if (p.has_parent_path() && p.parent_path().lexically_normal() != dir) return false;
  return true;
}

}  // namespace

bool DeleteFile(const std::string& name) {
  std::error_code ec;
  fs::file_status st = fs::symlink_status(name, ec);
  // The status is that of a link itself, so a link is removed and its target stays. A directory,
  // an empty name or a missing file counts as a failure.
  bool removed = !name.empty() && fs::exists(st) && !fs::is_directory(st) && fs::remove(name, ec);
  if (!removed && !unattended())
    message("The file " + name + " cannot be removed", "File Deletion Error!", Icon::Exclamation);
  return removed;
}

// The result is true also when nothing matches, since only a failed removal clears it. A failure
// does not stop the loop; unless the run is unattended, each one shows its own box before the
// closing summary.
bool DeleteMatching(const std::string& directory, const std::string& pattern) {
  fs::path dir;
  std::string name;
  if (!safeRemovalPattern(directory, pattern, dir, name)) return false;
  bool all = true;
  for (const auto& entry : findMatching((dir / name).string())) {
    std::error_code ec;
    if (entry.is_directory(ec)) continue;
    if (!DeleteFile((dir / entry.path().filename()).string())) all = false;
  }
  if (!all && !unattended())
    message("One or more files have not been \r\nremoved in subdirectory " + directory,
            "File Deletion Error!", Icon::Exclamation);
  return all;
}

// Wildcards are allowed here, and a directory that matches counts as existing too.
bool FileExists(const std::string& name) { return !findMatching(name).empty(); }

int64_t GetFSize(const std::string& pattern) {
  int64_t total = 0;
  for (const auto& entry : findMatching(pattern)) {
    std::error_code ec;
    if (!entry.is_regular_file(ec)) continue;
    auto size = entry.file_size(ec);
    // An entry whose size cannot be read adds nothing to the sum.
    if (!ec) total += static_cast<int64_t>(size);
  }
  return total;
}

int DOSFunc(int op, const std::string& directory, const std::string& file) {
  switch (op) {
    case 3:
      return DeleteFile(file) ? 1 : 0;
    case 4:
      return DeleteMatching(directory, file) ? 1 : 0;
    case 5:
      return FileExists(file) ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace vm

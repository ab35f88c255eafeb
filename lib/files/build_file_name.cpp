// BuildFileName: the path a numbered file binds to.
#include <filesystem>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/open_failures.h"
#include "platform/core/text.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

// The system's answer for a file's real path: the normal form of an
// absolute path; empty for anything else.
std::string realPath(const std::string& full) {
  if (full.empty() || full.find('\0') != std::string::npos) return {};
  fs::path p(full);
  if (!p.is_absolute()) return {};
  return p.lexically_normal().string();
}

// A path the drivers can bind to: absolute, with a file name.
bool valid(const std::string& path) {
  fs::path p(path);
  return !path.empty() && p.is_absolute() && p.has_filename();
}

// The word-index directory of the current database, when it is not the
// database directory itself.
void ensureWordIndexDirectory() {
  // Compared as written, with one final separator: on this file system
  // names that differ only in case are different directories.
  fs::path index = (fs::path(clipped(MasIdxPath)) / "").lexically_normal();
  fs::path data = (fs::path(clipped(Mem.FileDir)) / "").lexically_normal();
  if (index == data) return;
  // A directory that cannot be created halts the program inside ExistPath.
  (void)ExistPath(3, 0, true, clipped(MasIdxPath) + "/" + clipped(Mem.Dirnamn), "");
}

}  // namespace

std::string BuildFileName(int number) {
  std::string full = fullFileName(number);
  std::string name = realPath(full);
  if (name.empty()) name = MakeShortPath(full);
  if (!valid(name)) failBuildName(full);
  if (number == 28 || number == 29 || number == 33) ensureWordIndexDirectory();
  return name;
}

}  // namespace vm

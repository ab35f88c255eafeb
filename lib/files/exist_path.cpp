// ExistPath: the directory test and creation. The directory is tested where
// it is named; the current directory is never changed.
#include <filesystem>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "platform/core/halt.h"
#include "platform/core/messages.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

// The directory a call tests: the path (types 1, 3) or the directory of the
// numbered file's name (types 2, 4). Empty when there is none to test.
std::string directoryOf(int type, int fileNumber, const std::string& path) {
  std::string dir;
  if (type == 1 || type == 3)
    dir = path;
  else if (type == 2 || type == 4)
    dir = fs::path(fullFileName(fileNumber)).parent_path().string();
  if (dir.empty() || !fs::path(dir).is_absolute()) return {};
  return dir;
}

}  // namespace

int ExistPath(int type, int fileNumber, bool quiet, const std::string& path,
              const std::string& messageTail) {
  std::string dir = directoryOf(type, fileNumber, path);
  if (dir.empty()) return 0;
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return 1;
  if (!quiet && !unattended())
    message("The specified path " + dir + " does not exist.\r\n" + messageTail, " Path Not Found",
            Icon::Exclamation);
  if (type == 3 || type == 4) {
    // Owner-only, whatever the umask: the files inside hold mail.
    if (fs::create_directory(dir, ec))
      fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    std::error_code probe;
    if (ec || !fs::is_directory(dir, probe)) {
      message(
          "The specified directory " + dir + " could not be created.\r\nVellumar will be halted.",
          " Directory Creation Error", Icon::Stop);
      halt("Probable access rights violation");
    }
  }
  return 0;
}

}  // namespace vm

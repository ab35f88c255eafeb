/*
 * Creates and removes marker files, reporting success only after the directory is synced too,
 * since syncing a file alone need not make its name durable.
 */
#include "platform/store/durable_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/store/fault_vfs.h"
#include "platform/store/impl.h"

namespace vm::store {

bool syncDirectoryOf(const std::string& path) {
  return syncDirectory(std::filesystem::path(path).parent_path().string());
}

bool makeMarkerFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool synced = fault::countedFsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  return synced && closed && syncDirectoryOf(path);
}

bool removeMarkerFile(const std::string& path) {
  if (fault::countedUnlink(path.c_str()) != 0 && errno != ENOENT) return false;
  // Runs for a file already gone as well, because an earlier removal may not be on disk yet.
  return syncDirectoryOf(path);
}

}  // namespace vm::store

/*
 * Tries flock on a lock file without waiting and keeps the open descriptor in fd_ while the lock
 * is held.
 */
#include "lib/import/staging_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "lib/import/file_selection.h"
#include "platform/core/text.h"

namespace vm {

std::string StagingLock::fileName(const std::string& directory) {
  return joinPath(clipped(directory), "IMPORT.LCK");
}

StagingLock::Result StagingLock::take(const std::string& directory) {
  // A repeated call keeps the first lock, whatever directory it names.
  if (fd_ >= 0) return Taken;
  int fd = ::open(fileName(directory).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Unavailable;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Read before close, which may overwrite errno.
    bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? Busy : Unavailable;
  }
  fd_ = fd;
  return Taken;
}

void StagingLock::release() {
  // Lets the destructor follow an explicit release.
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace vm

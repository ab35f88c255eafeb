#pragma once
// The lock an import run holds on the staging files of its temporary
// directory (NewHR, CCRTemp, TempID have fixed names there): an advisory
// file lock (flock) on a lock file beside them, taken without waiting at the
// start of the run and held to its end. The system drops it when the
// process ends, also when it is killed, so a crashed run never blocks the
// next one. A second run, in this process or another one on the same
// directory, finds it taken and must leave the staging files alone.
#include <string>

namespace vm {

class StagingLock {
 public:
  enum Result { Taken, Busy, Unavailable };

  StagingLock() = default;
  ~StagingLock() { release(); }
  StagingLock(const StagingLock&) = delete;
  StagingLock& operator=(const StagingLock&) = delete;

  // Takes the lock of the directory. Busy: another run holds it.
  // Unavailable: the lock file cannot be made (the directory is missing or
  // not writable; the staging files cannot be made there either).
  Result take(const std::string& directory);
  void release();
  bool held() const { return fd_ >= 0; }

  // The lock file's name in a directory.
  static std::string fileName(const std::string& directory);

 private:
  int fd_ = -1;
};

}  // namespace vm

#pragma once
// A run killed at every call that changes the disk: the run once whole in a
// child process, traced by the store's fault plan; the calls to kill it at
// (every sync, truncation, deletion and rename, every k-th write); the
// files put back as they were before each kill.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/store/fault_vfs.h"

namespace vm::test {

// In a child of a kill sweep: the run with the fault VFS and a tracing plan
// that ends the process at killAt (0: never); afterwards the kinds of its
// calls are written to fd (when killAt is 0) and the child exits with the
// run's status (0 when it succeeded).
template <class Run>
[[noreturn]] void sweepChild(int64_t killAt, int fd, Run&& run) {
  setenv("VELLUMAR_SYNC", "NORMAL", 1);  // the syncs a real run makes
  store::fault::install(true);
  store::fault::arm({.killAt = killAt, .byteBudget = -1, .trace = true});
  int status = 9;
  try {
    status = run();
  } catch (...) {
  }
  const std::string kinds = store::fault::callKinds();
  store::fault::disarm();
  if (killAt == 0 && write(fd, kinds.data(), kinds.size()) != static_cast<ssize_t>(kinds.size()))
    _exit(6);
  _exit(status);
}

// Runs child(killAt, fd) in a forked process; its exit status (-1 when it
// did not exit), with what it wrote to fd in written.
template <class Child>
int runSweepChild(int64_t killAt, Child&& child, std::string& written) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    child(killAt, fds[1]);
    _exit(8);
  }
  close(fds[1]);
  char buf[4096];
  ssize_t got;
  while ((got = read(fds[0], buf, sizeof buf)) > 0) written.append(buf, static_cast<size_t>(got));
  close(fds[0]);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The calls to kill at, counted from 1, for the kinds of a whole run: every
// call that is not a write, every everyWrite-th write, and one past the
// last (the run completes).
inline std::vector<int64_t> killPoints(const std::string& kinds, size_t everyWrite) {
  std::vector<int64_t> points;
  size_t writes = 0;
  for (size_t i = 0; i < kinds.size(); ++i)
    if (kinds[i] != 'w' || ++writes % everyWrite == 0)
      points.push_back(static_cast<int64_t>(i + 1));
  points.push_back(static_cast<int64_t>(kinds.size() + 1));
  return points;
}

// killPoints without the points that leave the same files as the point
// after them: a kill at a sync leaves what a kill at the next call leaves
// (a sync changes nothing a later process reads), so of the points that
// only syncs lie between, the last is kept.
inline std::vector<int64_t> distinctKillPoints(const std::string& kinds, size_t everyWrite) {
  const std::vector<int64_t> all = killPoints(kinds, everyWrite);
  std::vector<int64_t> points;
  for (size_t i = 0; i < all.size(); ++i) {
    bool same = i + 1 < all.size();
    for (int64_t c = all[i]; same && c < all[i + 1]; ++c)
      same = kinds[static_cast<size_t>(c - 1)] == 's';
    if (!same) points.push_back(all[i]);
  }
  return points;
}

// A copy of the contents of dir in a folder `name` beside it, for putBack.
inline std::filesystem::path keepCopy(const std::filesystem::path& dir,
                                      const std::string& name = "saved") {
  namespace fs = std::filesystem;
  const fs::path saved = dir.parent_path() / name;
  fs::create_directories(saved);
  for (const auto& e : fs::directory_iterator(dir))
    fs::copy(e.path(), saved / e.path().filename(), fs::copy_options::recursive);
  return saved;
}

// The contents of dir made those of saved again.
inline void putBack(const std::filesystem::path& dir, const std::filesystem::path& saved) {
  namespace fs = std::filesystem;
  for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
  for (const auto& e : fs::directory_iterator(saved))
    fs::copy(e.path(), dir / e.path().filename(), fs::copy_options::recursive);
}

}  // namespace vm::test

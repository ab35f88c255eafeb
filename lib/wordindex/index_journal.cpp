#include "lib/wordindex/index_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "lib/files/file_layer.h"
#include "lib/files/records.h"
#include "platform/store/durable_files.h"
#include "platform/store/fault_vfs.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

// A run of this process holds the marker (it is not a killed run's).
bool g_held = false;

}  // namespace

// Beside the master index of the current database.
std::string RunMarkerPath() {
  return (fs::path(BuildFileName(29)).parent_path() / "IDXRUN.FLG").string();
}

// What the marker says; None without one.
RunPhase ReadRunPhase() {
  std::ifstream in(RunMarkerPath());
  if (!in) return RunPhase::None;
  std::string word;
  in >> word;
  return word == "SCRATCH" ? RunPhase::Scratch : RunPhase::Indexing;
}

// Written to a temporary name, synced and renamed, so that a kill leaves the
// old marker or the new one, never an empty file.
bool WriteRunPhase(RunPhase phase, std::string& text) {
  const std::string path = RunMarkerPath();
  const std::string tmp = path + ".NEW";
  const std::string body = phase == RunPhase::Scratch ? "SCRATCH\n" : "INDEXING\n";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  if (ok)
    ok = store::fault::countedWrite(fd, body.data(), body.size()) ==
         static_cast<ssize_t>(body.size());
  if (ok) ok = store::fault::countedFsync(fd) == 0;
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (ok) ok = store::fault::countedRename(tmp.c_str(), path.c_str()) == 0;
  if (ok) ok = store::syncDirectoryOf(path);
  if (!ok) {
    text = std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  g_held = true;
  return true;
}

// The run ended with its index consistent.
bool ClearRunPhase() {
  g_held = false;
  const std::string path = RunMarkerPath();
  if (store::fault::countedUnlink(path.c_str()) != 0 && errno != ENOENT) return false;
  return store::syncDirectoryOf(path);
}

void LeaveRunPhase() { g_held = false; }

bool MendLeftIndexRun() {
  if (g_held) return true;
  const RunPhase left = ReadRunPhase();
  if (left == RunPhase::None) return true;
  // Entries, words and counts of a run cut short cannot be told from those
  // before it: the index is built again from empty files. Marks for words
  // stay in WordPurge (the next run drops those whose word is gone); its
  // scratch entries do not.
  OP_CLOSE(DeleteFromDisk, {FileNo::WordList, FileNo::MasIdx});
  if (left == RunPhase::Scratch) OP_CLOSE(DeleteFromDisk, {FileNo::WordPurge});
  return ClearRunPhase();
}

void MendIndexBeforeOpen() {
  setWordIndexOpenCheck([] { (void)MendLeftIndexRun(); });
}

}  // namespace vm

#include "lib/wordindex/index_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "lib/files/file_layer.h"

namespace vm {

// Beside the master index of the current database.
std::string RunMarkerPath() {
  return (std::filesystem::path(BuildFileName(29)).parent_path() / "IDXRUN.FLG").string();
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
void WriteRunPhase(RunPhase phase) {
  const std::string path = RunMarkerPath();
  const std::string tmp = path + ".NEW";
  const std::string text = phase == RunPhase::Scratch ? "SCRATCH\n" : "INDEXING\n";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  const ssize_t written = ::write(fd, text.data(), text.size());
  (void)written;
  ::fsync(fd);
  ::close(fd);
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
}

// The run ended with its index consistent.
void ClearRunPhase() {
  std::error_code ec;
  std::filesystem::remove(RunMarkerPath(), ec);
}

}  // namespace vm

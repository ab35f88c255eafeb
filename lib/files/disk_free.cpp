// GetDiskFree: free and total bytes of the file system holding a path.
#include <sys/statvfs.h>

#include <filesystem>
#include <mutex>

#include "lib/files/file_layer.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

std::mutex g_mutex;
DiskFreeSource g_source;

// The system's answer, for the nearest existing directory of the path. The
// path itself is asked first: the import asks at every step, mostly for a
// directory that is there.
bool systemDiskFree(const std::string& path, int64_t& freeBytes, int64_t& totalBytes) {
  if (path.empty() || path.front() != '/') return false;
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) {
    fs::path p(path);
    std::error_code ec;
    while (!fs::exists(p, ec) && p.has_relative_path()) p = p.parent_path();
    if (::statvfs(p.c_str(), &st) != 0) return false;
  }
  freeBytes = static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
  totalBytes = static_cast<int64_t>(st.f_blocks) * static_cast<int64_t>(st.f_frsize);
  return true;
}

}  // namespace

void setDiskFreeSource(DiskFreeSource source) {
  std::lock_guard lock(g_mutex);
  g_source = std::move(source);
}

bool GetDiskFree(const std::string& path, int64_t& freeBytes, int64_t& totalBytes) {
  DiskFreeSource source;
  {
    std::lock_guard lock(g_mutex);
    source = g_source;
  }
  freeBytes = totalBytes = 0;
  bool ok =
      source ? source(path, freeBytes, totalBytes) : systemDiskFree(path, freeBytes, totalBytes);
  if (!ok) freeBytes = totalBytes = 0;
  return ok;
}

}  // namespace vm

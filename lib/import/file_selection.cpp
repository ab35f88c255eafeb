// Directory listings through std::filesystem; enumeration errors simply end
// a listing.
#include "lib/import/file_selection.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "lib/files/file_layer.h"
#include "lib/import/import_run.h"
#include "platform/core/join_path.h"
#include "platform/core/text.h"

namespace vm {

namespace fs = std::filesystem;

namespace {

// Turns directories, masks and ";"-separated lists into the files an import reads. Masks are
// split, each directory entry is tested against a mask, and the sorted matches go into a
// process-wide list that ScanDir() joins into ImportRun.ImpFileList. BuildFileQueue() later takes
// that string apart again and looks up the sizes. ScanDirTree() only collects directories and a
// byte total, so each directory still has to be listed by ScanDir() before its queue can be built.
// The process-wide list and the count of passed-over entries are unguarded shared state.
constexpr std::size_t kMaskSize = 12;
constexpr std::size_t kNameSize = 100;

// Glob match without regard to case.
bool glob(const char* n, const char* m) {
  // `star` is the last "*" met and `resume` the name position from which it is tried. On a
  // mismatch the star swallows one more character and matching restarts behind it. With "aab" and
  // "*ab" the second "a" fails against "b", so the match restarts at that "a" and succeeds.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*n) {
    if (*m == '?' || (*m && upperTable()[static_cast<unsigned char>(*m)] ==
                                upperTable()[static_cast<unsigned char>(*n)])) {
      ++n;
      ++m;
    } else if (*m == '*') {
      star = m++;
      resume = n;
    } else if (star) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*m == '*') ++m;
  // Whatever is left of the mask after trailing stars must be nothing: "abc" matches "abc*" but
  // not "abc?".
  return *m == 0;
}

// Plain files of a directory matching a mask, in name order. Entries that
// match but are no plain file that can be read (a FIFO, a device, a socket,
// a link into a loop or to nowhere) are passed over; `passedOver`, when
// given, counts them.
std::vector<ListedFile> matching(const std::string& directory, const std::string& mask,
                                 int* passedOver = nullptr) {
  std::vector<ListedFile> out;
  std::error_code ec;
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from `ec`, which the loop condition reads: a failed test of one entry must not
    // end the whole listing.
    std::error_code ec2;
    std::string name = it->path().filename().string();
    if (!matchesMask(name, mask)) continue;
    // is_regular_file() follows links; a loop or a dangling link is an error.
    bool regular = it->is_regular_file(ec2) && !ec2;
    if (!regular) {
      // Subdirectories are expected here and stay out of the count, even when their names match
      // the mask.
      bool directoryEntry = it->is_directory(ec2) && !ec2;
      if (!directoryEntry && passedOver) ++*passedOver;
      continue;
    }
    ListedFile f;
    // The cut comes after the mask test, so the mask has seen the full name.
    f.name = name.substr(0, std::min(name.size(), kNameSize));
    f.size = static_cast<uint32_t>(it->file_size(ec2));
    out.push_back(f);
  }
  std::sort(out.begin(), out.end(),
            [](const ListedFile& a, const ListedFile& b) { return a.name < b.name; });
  return out;
}

// Real subdirectories of a directory in name order. A link to a directory
// is not followed: it may lead back up the tree (a loop) or into a part of
// the tree walked already.
std::vector<std::string> subdirectories(const std::string& directory) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    // Must come before is_directory(), which follows links and would accept a link to a directory.
    if (it->is_symlink(ec2)) continue;
    if (it->is_directory(ec2)) out.push_back(it->path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The identity of a directory (device, inode); false when it cannot be read.
bool directoryId(const std::string& path, std::pair<dev_t, ino_t>& id) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

int& passedOverCount() {
  static int count = 0;
  return count;
}

}  // namespace

std::vector<ListedFile> matchingFiles(const std::string& directory, const std::string& mask) {
  return matching(directory, mask);
}

std::vector<std::string> subdirectoryPaths(const std::string& directory) {
  return subdirectories(directory);
}

std::vector<std::string> splitFileList(const std::string& list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The last piece sets start to size() + 1, which ends the loop. "a;;b" gives "a", an empty piece
  // that is dropped, and "b".
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string name = clipped(list.substr(start, end - start));
    if (!name.empty()) out.push_back(name);
    start = end + 1;
  }
  return out;
}

std::string namesRelativeTo(const std::string& directory, const std::string& list) {
  std::string out;
  std::size_t start = 0;
  std::string dir = clipped(directory);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const fs::path base = fs::path(dir).lexically_normal();
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string name = list.substr(start, end - start);
    fs::path p(name);
    if (p.is_absolute() && !base.empty()) {
      // Purely textual, without touching the disk: "/in/a.msg" against "/in" becomes "a.msg", and
      // "/other/x" becomes "../other/x".
      fs::path rel = p.lexically_normal().lexically_relative(base);
      if (!rel.empty()) name = rel.string();
    }
    // Tests the position and not `out`, so that an empty first piece keeps its separator: ";b"
    // stays ";b".
    if (start > 0) out += ';';
    out += name;
    start = end + 1;
  }
  return out;
}

std::vector<ListedFile>& importFileList() {
  static std::vector<ListedFile> list;
  return list;
}

std::vector<std::string> splitMasks(const std::string& masks) {
  std::vector<std::string> out;
  std::string m = clipped(masks);
  if (m.size() < 2) return out;
  std::size_t start = 0;
  for (;;) {
    std::size_t semi = m.find(';', start);
    std::string one = m.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    one = one.substr(0, std::min(one.size(), kMaskSize));
    if (!one.empty()) out.push_back(one);
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return out;
}

bool matchesMask(const std::string& name, const std::string& mask) {
  // Needed for "*.*", which glob() would refuse for a name without a dot.
  if (mask == "*.*" || mask == "*") return true;
  if (!mask.empty() && mask.back() == '.') {
    if (name.find('.') != std::string::npos) return false;
    // The final dot is a marker and not part of the pattern: "read*." is matched as "read*", after
    // names with a dot were refused.
    return glob(name.c_str(), mask.substr(0, mask.size() - 1).c_str());
  }
  return glob(name.c_str(), mask.c_str());
}

int filesPassedOver() { return passedOverCount(); }

void resetFilesPassedOver() { passedOverCount() = 0; }

uint8_t ReadDirFiles(const std::string& directory, const std::string& mask) {
  auto found = matching(directory, mask, &passedOverCount());
  if (found.empty()) return 0;
  auto& list = importFileList();
  for (auto& f : found) {
    // Relies on the list being sorted already. A name that is present goes in again behind its
    // equal, so a file matching two masks is listed twice.
    auto at =
        std::upper_bound(list.begin(), list.end(), f,
                         [](const ListedFile& a, const ListedFile& b) { return a.name < b.name; });
    list.insert(at, f);
  }
  return 1;
}

uint8_t HasSubDir(const std::string& directory) {
  return subdirectories(directory).empty() ? 0 : 1;
}

std::string PathPart(int n, const std::string& path) {
  std::string p = clipped(path);
  int seen = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '/' || p[i] == '\\') {
      // With "/a/b", n = 2 stops at the second separator and gives "/A"; n = 3 gives "/A/B" and n
      // = 4 a blank.
      if (++seen == n) return upper(p.substr(0, i));
    }
  }
  return seen == n - 1 ? upper(p) : std::string();
}

uint8_t ScanDir(bool markedOnly, const std::string& masks) {
  std::string path = clipped(ImportRun.ImpPath);
  if (path.size() < 1 || clipped(masks).size() < 2) return 0;
  auto& list = importFileList();
  list.clear();
  for (const std::string& m : splitMasks(masks)) ReadDirFiles(path, m);
  // ImpFileList keeps its previous value here, so a caller must check the result before using it,
  // as nextDirectory() does.
  if (list.empty()) return 0;
  std::string joined;
  for (const ListedFile& f : list) {
    if (markedOnly && !f.mark) continue;
    if (!joined.empty()) joined += ';';
    joined += f.name;
  }
  ImportRun.ImpFileList = joined;
  return 1;
}

int64_t ScanDirTree(std::vector<WalkedDir>& dirs) {
  // Every directory is walked once, also when a bind mount shows it twice.
  std::set<std::pair<dev_t, ino_t>> seen;
  std::pair<dev_t, ino_t> id;
  // Directories the caller put in count as seen, so the starting directory is not added again from
  // below.
  for (const WalkedDir& w : dirs)
    if (directoryId(w.path, id)) seen.insert(id);
  auto add = [&](const std::string& d) {
    // A directory whose identity cannot be read is added without the duplicate check.
    if (directoryId(d, id) && !seen.insert(id).second) return;
    dirs.push_back({d, false});
  };
  for (const std::string& d : subdirectories(clipped(ImportRun.ImpPath))) add(d);
  // add() appends to `dirs` during this loop, which would invalidate iterators. The index picks up
  // the new entries in turn, giving the breadth-first order.
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    if (dirs[i].walked) continue;
    dirs[i].walked = true;
    std::string path = dirs[i].path;
    for (const std::string& d : subdirectories(path)) add(d);
  }
  auto masks = splitMasks(ImportRun.ImpMasks);
  int64_t total = 0;
  // No counter is passed to matching(): ReadDirFiles() counts passed-over entries when these
  // directories are listed for the import.
  for (const WalkedDir& w : dirs)
    for (const std::string& m : masks)
      for (const ListedFile& f : matching(w.path, m)) total += f.size;
  return total;
}

int64_t BuildFileQueue(std::vector<QueuedSource>& queue, const std::string& directory) {
  queue.clear();
  std::string list = clipped(ImportRun.ImpFileList);
  if (list.size() <= 1) return 0;
  int64_t total = 0;
  std::size_t end = list.size();
  for (;;) {
    // Without the test for 0, a list starting with ";" would make end - 1 wrap around and search
    // the whole list again. For "a;bc" the first round finds the ";" at 1 and takes "bc", the
    // second takes "a".
    std::size_t semi = end == 0 ? std::string::npos : list.rfind(';', end - 1);
    std::size_t start = semi == std::string::npos ? 0 : semi + 1;
    std::string name = list.substr(start, end - start);
    QueuedSource q;
    q.name = name;
    std::error_code ec;
    // A file whose size cannot be read is still queued, with size 0; nextFile() decides later
    // whether to skip it.
    auto size = name.empty() ? 0 : fs::file_size(joinPath(directory, name), ec);
    q.size = ec ? 0 : static_cast<int64_t>(size);
    queue.push_back(q);
    total += q.size;
    if (semi == std::string::npos) break;
    end = semi;
  }
  return total;
}

}  // namespace vm

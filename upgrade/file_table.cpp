/*
 * Maps file numbers to record files on disk and does the durable file work around them. fileNo
 * creates one object per number on first use and keeps it for the rest of the run; fileNameOf
 * builds the path from the shared dirs() at the moment of the call, and openFileNo and testOpen
 * join the two. A file already open keeps its old path when dirs().database changes, so it must be
 * closed before its number is used in another directory. Copies, renames and removals sync the
 * directory afterwards, and an undefined number or unusable path halts the program.
 */
#include "upgrade/file_table.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "platform/core/halt.h"
#include "platform/core/messages.h"
#include "platform/store/durable_files.h"
#include "platform/store/errors.h"
#include "platform/store/fault_vfs.h"

namespace vm::upg {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t NameLength = 100;

// The objects are held by pointer and their slots are not erased, so a reference from fileNo stays
// valid while more numbers are added.
std::map<int, std::unique_ptr<store::RecordFile>>& files() {
  static std::map<int, std::unique_ptr<store::RecordFile>> f;
  return f;
}

std::string centred(const std::string& text, std::size_t width) {
  // The early return also keeps the unsigned subtraction below from wrapping. A text of 24
  // characters in a width of 40 gets 8 spaces in front.
  if (text.size() >= width) return text;
  return std::string((width - text.size()) / 2, ' ') + text;
}

std::string threeDigits(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%03d", n);
  return buf;
}

// The real path of a name whose directory exists; empty when it cannot be
// used (too long, or its directory is missing).
std::string shortened(const std::string& name) {
  std::error_code ec;
  fs::path p(name);
  fs::path dir = p.parent_path();
  if (dir.empty() || !fs::is_directory(dir, ec)) return {};
  // The file itself need not exist yet, as openFileNo may be about to create it. The length limit
  // applies to the resolved path.
  fs::path real = fs::weakly_canonical(p, ec);
  std::string s = ec ? name : real.string();
  if (s.empty() || s.size() > NameLength) return {};
  return s;
}

}  // namespace

Directories& dirs() {
  static Directories d;
  return d;
}

// testOpen only raises this flag, so a caller has to clear it through the reference before a new
// round of tests.
bool& formatMismatch() {
  static bool flag = false;
  return flag;
}

std::string joinPath(const std::string& dir, const std::string& name) {
  // Without this case an empty directory would turn a relative name into one at the root.
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

store::RecordFile& fileNo(int number) {
  if (!defined(number)) {
    message(centred("File no " + std::to_string(number) + " not defined!", 40) + "\r\n" +
                centred("Vellumar will terminate!", 40),
            "Program Failure!", Icon::Stop);
    halt("Program Failure!");
  }
  auto& slot = files()[number];
  if (!slot) {
    slot = std::make_unique<store::RecordFile>(declOf(number));
    slot->setOwner(ownerPassword(ownerOf(number)));
  }
  return *slot;
}

std::string fileNameOf(int number) {
  const Directories& d = dirs();
  std::string name;
  // The old and the new list are both called IDX002.TPS: 102 is in the program directory, 2 and
  // 202 are below CFG. Numbers such as 1 and 101 share one path in the database directory, so the
  // old file has to be moved aside before a new one can stand there.
  switch (number) {
    case 2:
    case 8:
    case 27:
    case 129:
    case 130:
      name = d.program + "/CFG/IDX" + threeDigits(number) + ".TPS";
      break;
    case 202:
      name = d.program + "/CFG/IDX002.TPS";
      break;
    case 16:
      name = d.program + "/IDX016.TPS";
      break;
    case 102:
    case 108:
      name = d.program + "/IDX" + threeDigits(number - 100) + ".TPS";
      break;
    case 101:
    case 104:
    case 105:
    case 113:
      name = d.data + "/" + d.database + "/IDX" + threeDigits(number - 100) + ".TPS";
      break;
    default:
      name = d.data + "/" + d.database + "/IDX" + threeDigits(number) + ".TPS";
      break;
  }
  std::string s = shortened(name);
  if (s.empty()) {
    message("The file " + name +
                " cannot be opened.\r\nThe filename is not a valid DOS file name or the path does "
                "not exist \r\nVellumar will terminate.",
            "Invalid File Name Error", Icon::Stop);
    halt("Invalid File Name Error");
  }
  return s;
}

int openFileNo(int number, bool fileOrderOnly) {
  store::RecordFile& f = fileNo(number);
  if (f.isOpen()) return 0;
  std::string name = fileNameOf(number);
  f.setName(name);
  std::error_code ec;
  if (!fs::exists(name, ec)) {
    if (int rc = f.create()) {
      message(f.lastErrorText().empty() ? store::errorText(rc) : f.lastErrorText(),
              "File could not be created: " + name, Icon::Stop);
      return rc;
    }
  }
  int rc = f.open(store::Access::Exclusive);
  if (rc == store::BadKeys) {
    message("The keys of the file " + name + " are damaged and will be rebuilt now.",
            "Rebuilding keys", Icon::Exclamation);
    rc = f.buildKeys();
    if (rc == store::DuplicateKey && fileOrderOnly) rc = 0;
  }
  if (rc != 0) {
    message(std::string(store::errorText(rc)) + "\r\n" + f.lastErrorText(),
            "File could not be opened: " + name, Icon::Stop);
    // A file left open by a failure could be taken for a good one by the next call, which returns
    // 0 for an open file.
    f.close();
  }
  return rc;
}

void closeFileNo(int number) {
  if (!defined(number)) fileNo(number);  // shows the failure and halts
  // Looks the number up instead of calling fileNo, which would create an object just to close it.
  auto it = files().find(number);
  if (it != files().end() && it->second) it->second->close();
}

void closeAllFiles() {
  for (auto& [n, f] : files())
    if (f) f->close();
}

bool testOpen(int number) {
  store::RecordFile& f = fileNo(number);
  bool wasOpen = f.isOpen();
  if (wasOpen) return true;
  f.setName(fileNameOf(number));
  int rc = f.open(store::Access::Shared);
  if (rc == store::BadLayout) formatMismatch() = true;
  f.close();
  return rc != store::BadLayout;
}

namespace {

bool removeFile(const std::string& path) {
  return store::fault::countedUnlink(path.c_str()) == 0 && store::syncDirectoryOf(path);
}

// Copies `from` to `to` whole or not at all: the bytes go to a file beside
// `to` (one left there by a copy that was cut short is dropped first), are
// synced and renamed into place, and the directory is synced.
bool copyWhole(const std::string& from, const std::string& to) {
  const std::string part = to + ".part";
  std::error_code ec;
  if (fs::exists(part, ec) && !removeFile(part)) return false;
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  const mode_t mode = fstat(in, &st) == 0 ? (st.st_mode & 0777) : 0600;
  const int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buf[65536];
  for (;;) {
    const ssize_t got = ::read(in, buf, sizeof buf);
    if (got < 0) ok = false;
    if (got <= 0) break;
    if (store::fault::countedWrite(out, buf, static_cast<size_t>(got)) != got) {
      ok = false;
      break;
    }
  }
  // Synced before the rename, so that the final name cannot survive a crash pointing at data that
  // never reached the disk.
  ok = ok && store::fault::countedFsync(out) == 0;
  // The close stands first so that it runs even after a failure, and its own error spoils the copy
  // too.
  ok = ::close(out) == 0 && ok;
  ::close(in);
  // A rename would silently replace an existing target, hence the check just before it.
  if (!ok || fs::exists(to, ec) || store::fault::countedRename(part.c_str(), to.c_str()) != 0) {
    removeFile(part);
    return false;
  }
  return store::syncDirectoryOf(to);
}

}  // namespace

bool makeMarker(const std::string& path) { return store::makeMarkerFile(path); }

bool removeMarker(const std::string& path) {
  std::error_code ec;
  return !fs::exists(path, ec) || store::removeMarkerFile(path);
}

bool makeDirectory(const std::string& path, bool ownerOnly) {
  std::error_code ec;
  if (!fs::create_directory(path, ec) || ec) return false;
  if (ownerOnly) fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, ec);
  return !ec && store::syncDirectoryOf(path);
}

bool removeRecordFile(const std::string& path) {
  // The journal first: a journal left without its file would be played
  // into a new file of that name.
  std::error_code ec;
  // Stops at the first failure, so the record file stays when its journal cannot be removed.
  for (const std::string& f : {path + "-journal", path})
    if (fs::exists(f, ec) && !removeFile(f)) return false;
  return true;
}

bool dosFunc(int operation, const std::string& first, const std::string& second,
             const std::string& third) {
  std::error_code ec;
  // The names are gathered before anything is touched, because copying into or removing from a
  // directory during the walk could change what it yields. Only regular files match, and case is
  // ignored.
  auto matching = [&](const std::string& dir, const std::string& mask) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      std::string n = e.path().filename().string();
      if (e.is_regular_file() && fnmatch(mask.c_str(), n.c_str(), FNM_CASEFOLD) == 0)
        names.push_back(n);
    }
    return names;
  };
  switch (operation) {
    case 1:
      if (fs::exists(second, ec)) return false;
      return copyWhole(third, second);
    case 2: {
      bool all = true;
      for (const std::string& n : matching(second, third)) {
        std::string target = joinPath(first, n);
        if (fs::exists(target, ec) || !copyWhole(joinPath(second, n), target)) all = false;
      }
      // An unreadable source directory gives no names, just as a mask without matches does; only
      // the error code tells them apart.
      return all && !ec;
    }
    case 3:
      return removeFile(third);
    case 4: {
      bool all = true;
      auto names = matching(second, third);
      if (ec) return false;
      for (const std::string& n : names)
        if (!removeFile(joinPath(second, n))) all = false;
      return all;
    }
    case 5: {
      // Only the last part of the path is a mask: "data/IDX*.TPS" looks in data, and a bare mask
      // looks in the current directory.
      fs::path p(third);
      std::string dir = p.has_parent_path() ? p.parent_path().string() : ".";
      std::string mask = p.filename().string();
      for (const auto& e : fs::directory_iterator(dir, ec))
        if (fnmatch(mask.c_str(), e.path().filename().string().c_str(), FNM_CASEFOLD) == 0)
          return true;
      return false;
    }
    case 6:
      // The target is checked first because the rename itself would replace a file already there.
      if (fs::exists(second, ec) || store::fault::countedRename(third.c_str(), second.c_str()) != 0)
        return false;
      return store::syncDirectoryOf(second);
    default:
      return false;
  }
}

}  // namespace vm::upg

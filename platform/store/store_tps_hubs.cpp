// The TPS driver's hubs: the connections that the record files of a
// directory share, and how the files of a transaction come onto one.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "platform/store/tps_driver.h"
#include "platform/store/work_files.h"

namespace vm::store {
namespace {

// ---- hubs -------------------------------------------------------------------

// Never destroyed: files still open at exit close through it from their
// own destructors, whatever the order of static destruction.
std::map<std::string, std::vector<std::unique_ptr<Hub>>>& hubs() {
  static auto* h = new std::map<std::string, std::vector<std::unique_ptr<Hub>>>;
  return *h;
}

// Removes the hub files that processes no longer running left behind (a
// kill). Their super-journals stay: SQLite removes them once it has rolled
// back the journals that name them.
void removeStaleHubs(const std::string& directory) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.rfind(kHubPrefix, 0) != 0 || name.find("-mj") != std::string::npos) continue;
    long pid = std::strtol(name.c_str() + std::strlen(kHubPrefix), nullptr, 10);
    if (pid <= 0 || pid == getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
      continue;
    std::error_code rm;
    fs::remove(it->path(), rm);
  }
}

}  // namespace

Hub* newHub(const std::string& directory);

// Why the last new hub could not be made (SQLite's text; empty when it was).
std::string& hubFailure() {
  static thread_local std::string text;
  return text;
}

// A hub of the directory with room for one more file.
Hub* acquireHub(const std::string& directory) {
  auto& list = hubs()[directory];
  for (auto& h : list)
    if (h->attached < kMaxAttached) return h.get();
  return newHub(directory);
}

Hub* newHub(const std::string& directory) {
  auto& list = hubs()[directory];
  static int hubNumber = 0;
  removeStaleHubs(directory.empty() ? "." : directory);
  auto hub = std::make_unique<Hub>();
  hub->directory = directory;
  hub->file = (directory.empty() ? std::string() : directory + "/") + kHubPrefix +
              std::to_string(getpid()) + "-" + std::to_string(++hubNumber);
  int fd = ::open(hub->file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    (void)::fchmod(fd, 0600);  // whatever the umask; it holds nothing
    ::close(fd);
  } else {
    // A directory this process cannot write to (its files are read only):
    // nothing will be committed there, the hub can live in memory.
    hub->file.clear();
  }
  const char* main = hub->file.empty() ? ":memory:" : hub->file.c_str();
  hubFailure().clear();
  prepareSqlite();
  if (sqlite3_open_v2(main, &hub->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    hubFailure() = sqlite3_errmsg(hub->db);
    sqlite3_close(hub->db);
    if (!hub->file.empty()) ::unlink(hub->file.c_str());
    return nullptr;
  }
  sqlite3_busy_timeout(hub->db, kDefaultWaitMs);
  // The main database holds nothing: it is never synced and never takes
  // part in the super-journal's count of files to make atomic. Its first
  // page is made now, so that no later commit writes it.
  exec(hub->db, "PRAGMA main.synchronous=OFF");
  if (exec(hub->db, "BEGIN IMMEDIATE;COMMIT") != SQLITE_OK) {
    hubFailure() = sqlite3_errmsg(hub->db);
    sqlite3_close(hub->db);
    if (!hub->file.empty()) ::unlink(hub->file.c_str());
    return nullptr;
  }
  // Encrypted files have pages of the standard size unless they ask for
  // another (see attach()); the cipher must know it before it reads their
  // first page.
  exec(hub->db, "PRAGMA cipher_default_page_size=" + std::to_string(RecordFile::kStandardPageSize));
  list.push_back(std::move(hub));
  return list.back().get();
}

void detachPending(Hub* hub) {
  if (hub->explicitTx || hub->implicitTx) return;
  for (auto it = hub->pendingDetach.begin(); it != hub->pendingDetach.end();) {
    if (exec(hub->db, "DETACH DATABASE " + *it) == SQLITE_OK) {
      --hub->attached;
      it = hub->pendingDetach.erase(it);
    } else {
      ++it;
    }
  }
}

void releaseHub(Hub* hub) {
  detachPending(hub);
  if (hub->attached > 0) return;
  auto& list = hubs()[hub->directory];
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == hub) {
      sqlite3_close_v2(hub->db);
      if (!hub->file.empty()) ::unlink(hub->file.c_str());
      list.erase(it);
      break;
    }
  }
}

std::string directoryOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

namespace tps {

int writeHeldOnHub(Hub* hub, std::string& message) {
  if (hub->doomed) {
    message = hub->doomText;
    return hub->doomed;
  }
  const std::vector<PairStore*> holding = hub->holding;
  for (PairStore* p : holding) {
    if (int rc = p->writeHeld()) {
      message = p->message();
      return rc;
    }
  }
  return 0;
}

void dropHeldOnHub(Hub* hub) {
  const std::vector<PairStore*> holding = hub->holding;
  for (PairStore* p : holding) p->dropHeld();
  hub->doomed = 0;
  hub->doomText.clear();
}

int codeOf(int rc) {
  switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return Ok;
    case SQLITE_CONSTRAINT:
      return DuplicateKey;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Busy;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
      return AccessDenied;
    case SQLITE_CANTOPEN:
      return NoFile;
    case SQLITE_NOMEM:
      return NoMemory;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return DriverError;
    case SQLITE_FULL:
    case SQLITE_IOERR:
      return DriverError;
    default:
      return DriverError;
  }
}

}  // namespace tps

// Puts the open record files of a transaction on one hub, so that their
// commit goes through one super-journal, even when they lie in different
// directories or their directory has more files open than one hub takes.
// The hub that already holds most of them takes the others when it has
// room; otherwise a new hub takes them all. A file in use by another
// transaction or stream, or opened exclusively, stays where it is.
void gatherOnOneHub(const std::vector<RecordFile*>& files) {
  std::vector<TpsImpl*> tps;
  for (RecordFile* f : files)
    if (f && f->isOpen() && f->decl().driver == Driver::Tps) {
      auto* t = static_cast<TpsImpl*>(f->impl());
      if (std::find(tps.begin(), tps.end(), t) == tps.end()) tps.push_back(t);
    }
  if (tps.size() < 2) return;
  std::map<Hub*, int> members;
  for (TpsImpl* t : tps) ++members[t->hub()];
  if (members.size() < 2 || tps.size() > static_cast<std::size_t>(kMaxAttached)) return;
  for (auto& [hub, n] : members) detachPending(hub);
  Hub* target = nullptr;
  int most = 0;
  for (auto& [hub, n] : members) {
    int incoming = static_cast<int>(tps.size()) - n;
    if (n > most && hub->attached + incoming <= kMaxAttached) {
      target = hub;
      most = n;
    }
  }
  if (!target) target = newHub(directoryOf(tps.front()->fileName()));
  if (!target) return;
  for (TpsImpl* t : tps)
    if (t->hub() != target && t->movable()) t->moveTo(target);
  releaseHub(target);  // a new hub that took nothing goes again
}

}  // namespace vm::store

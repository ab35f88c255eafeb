// The TPS driver's locks, streamed writes and transactions.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/store/tps_driver.h"

namespace vm::store {

// ---- locks, streams, transactions -----------------------------------------------------

// A whole-file lock against other processes: an advisory lock on a lock
// file beside the database (the database's own byte locks belong to SQLite).
int TpsImpl::lock(int waitSeconds) {
  if (lockFd_ >= 0) return ok();
  std::string lockName = file_.openName() + ".lck";
  int fd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail(AccessDenied);
  for (int tries = 0;; ++tries) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (tries >= waitSeconds * 20) {
      ::close(fd);
      return fail(Busy);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  lockFd_ = fd;
  return ok();
}

void TpsImpl::unlock() {
  if (lockFd_ < 0) return;
  flock(lockFd_, LOCK_UN);
  ::close(lockFd_);
  lockFd_ = -1;
}

// Streamed writes share one implicit transaction until flush().
void TpsImpl::stream() {
  if (hub_->explicitTx || hub_->implicitTx) return;
  if (exec(hub_->db, "BEGIN") == SQLITE_OK) {
    hub_->implicitTx = true;
    ++hub_->txSerial;
  }
}

// Commits the implicit transaction of streamed writes. On a failure (a full
// disk) the batch is rolled back and the error is the file's.
int TpsImpl::endImplicit() {
  if (!hub_ || !hub_->implicitTx) return 0;
  std::string heldText;
  const int held = tps::writeHeldOnHub(hub_, heldText);
  hub_->implicitTx = false;
  ++hub_->txSerial;
  if (held) {
    if (!sqlite3_get_autocommit(hub_->db)) exec(hub_->db, "ROLLBACK");
    ++hub_->rollbacks;
    tps::dropHeldOnHub(hub_);
    slots_.clear();
    forgetLog();
    changed();
    return fail(held, heldText);
  }
  int rc = exec(hub_->db, "COMMIT");
  if (rc == SQLITE_OK) return 0;
  std::string msg = sqlite3_errmsg(hub_->db);
  if (!sqlite3_get_autocommit(hub_->db)) exec(hub_->db, "ROLLBACK");
  ++hub_->rollbacks;
  slots_.clear();
  forgetLog();
  changed();
  return fail(codeOf(rc), msg);
}

// A large log moves into the table once its records are committed; when
// that fails they stay in the log, where every read finds them.
int TpsImpl::flush() {
  if (endImplicit()) return file_.lastError();
  if (logged_ && !hub_->explicitTx && logCount() >= kLogMergeRows) mergeLog();
  return ok();
}

// Takes the write lock of each file of the transaction, waiting up to the
// given seconds for them all, and of no other file of the hub: a file that is
// not written stays out of the commit, and a commit that writes one file
// needs no super-journal (an UPDATE that changes nothing takes the lock
// and dirties no page).
int TpsImpl::txBegin(int waitSeconds, const std::vector<RecordFile*>& group) {
  if (!hub_) return fail(NotOpen);
  if (endImplicit()) return file_.lastError();
  if (hub_->explicitTx) return fail(TransactionActive);
  if (exec(hub_->db, "BEGIN") != SQLITE_OK)
    return fail(TransactionFailed, sqlite3_errmsg(hub_->db));
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(std::max(waitSeconds, 0));
  int rc = SQLITE_OK;
  for (RecordFile* f : group) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    sqlite3_busy_timeout(hub_->db, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    auto* t = static_cast<TpsImpl*>(f->impl());
    // The file's write lock, by a statement that changes nothing (kept
    // prepared: a search begins a transaction for each block it reads).
    sqlite3_stmt* lock = t->slot(kTxLock, [t] {
      return "UPDATE " + t->schema() + ".vm_layout SET keys_pending = keys_pending WHERE 0";
    });
    if (!lock) {
      rc = sqlite3_errcode(hub_->db);
      if (rc == SQLITE_OK) rc = SQLITE_ERROR;
      break;
    }
    rc = sqlite3_step(lock);
    sqlite3_reset(lock);
    if (rc != SQLITE_DONE) break;
    rc = SQLITE_OK;
  }
  sqlite3_busy_timeout(hub_->db, kDefaultWaitMs);
  if (rc != SQLITE_OK) {
    std::string msg = sqlite3_errmsg(hub_->db);
    exec(hub_->db, "ROLLBACK");
    return fail(TransactionFailed, msg);
  }
  hub_->explicitTx = true;
  ++hub_->txSerial;
  return ok();
}

int TpsImpl::txCommit() {
  if (!hub_ || !hub_->explicitTx) return ok();
  // The writes the hub's files hold go in first; when they cannot, the
  // transaction fails whole (the caller rolls it back).
  std::string heldText;
  if (const int held = tps::writeHeldOnHub(hub_, heldText)) return fail(held, heldText);
  int rc = exec(hub_->db, "COMMIT");
  if (rc != SQLITE_OK) {
    // A lost wait for the locks is a transaction that could not be
    // logged; a full disk or an I/O error keeps the driver's code. SQLite
    // has rolled back every file of the hub by then, or rollback() does.
    std::string msg = sqlite3_errmsg(hub_->db);
    ++hub_->rollbacks;
    int code = codeOf(rc);
    return fail(code == Busy ? TransactionFailed : code, msg);
  }
  hub_->explicitTx = false;
  ++hub_->txSerial;
  detachPending(hub_);
  return ok();
}

void TpsImpl::txRollback() {
  if (!hub_ || !hub_->explicitTx) return;
  exec(hub_->db, "ROLLBACK");
  ++hub_->rollbacks;
  hub_->explicitTx = false;
  ++hub_->txSerial;
  tps::dropHeldOnHub(hub_);
  slots_.clear();
  forgetLog();
  changed();
  detachPending(hub_);
}

}  // namespace vm::store

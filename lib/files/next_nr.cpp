// NextNr: the system-wide id counter, CTL:NEXTNUMBER of row 1 of Control.
// The read and the write lie in one write transaction that is begun at once
// (it waits for any other writer), so two processes never draw the same id.
// Inside a caller's transaction on the settings files the caller's one
// serves. A draw that lost the race for the file's write lock to other
// processes for the whole wait is tried again a few times before it is
// reported: the database's lock does not queue its waiters fairly. Ids held
// ahead (HoldIds) were taken from the counter in a transaction of their own
// and are handed out without it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "platform/core/logical_thread.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm {
namespace {

constexpr int DrawAttempts = 6;
constexpr int WaitSeconds = 5;

// Reads row 1 into the buffer, adding it (counter 1) when it is missing.
int readRowOne(store::TypedFile<ControlRecord>& ctl) {
  ctl.clear();
  ctl.rec().ID = 1;
  int code = ctl.get(CTL::IdKey);
  if (code != store::NoRecord && code != store::NotAvailable) return code;
  ctl.clear();
  ctl.rec().ID = 1;
  ctl.rec().NEXTNUMBER = 1;
  return ctl.add();
}

// The driver's text of the file's last error.
std::string errorOf(const store::RecordFile& file) { return file.lastErrorReason(); }

// Whether a failure was the lost race for the write lock.
bool lockedOut(int code) { return code == store::TransactionFailed || code == store::Busy; }

enum class Draw { Done, Retry, Failed };

// One draw: the id in `id`, or the reason in `text`.
Draw drawOnce(store::TypedFile<ControlRecord>& ctl, uint32_t& id, std::string& text) {
  store::Transaction t;
  int begun = t.begin({&ctl}, WaitSeconds);
  if (begun != store::Ok && begun != store::TransactionActive) {
    text = t.lastErrorText();
    return lockedOut(begun) ? Draw::Retry : Draw::Failed;
  }
  if (readRowOne(ctl) != store::Ok) {
    text = errorOf(ctl);
    t.rollback();
    return Draw::Failed;
  }
  if (ctl.rec().NEXTNUMBER == UINT32_MAX) {
    // The counter never wraps: an id handed out again would join records
    // that belong to others.
    text = "The id counter has reached its end.";
    t.rollback();
    return Draw::Failed;
  }
  if (ctl.rec().NEXTNUMBER += 1, ctl.put() != store::Ok) {
    text = errorOf(ctl);
    t.rollback();
    return Draw::Failed;
  }
  id = ctl.rec().NEXTNUMBER - 1;
  int committed = t.commit();
  if (committed == store::Ok) return Draw::Done;
  text = t.lastErrorText();
  return lockedOut(committed) ? Draw::Retry : Draw::Failed;
}

// The ids held ahead and the logical thread they belong to. Any thread may
// ask NextNr while one holds them: they are read and handed out under a lock.
struct Held {
  int thread = 0;
  uint32_t next = 0, end = 0;  // [next, end) not yet handed out
};
std::mutex heldLock;
Held& held() {
  static Held h;
  return h;
}

// The next held id of the calling logical thread, if it holds any.
std::optional<uint32_t> takeHeld() {
  std::lock_guard lock(heldLock);
  Held& h = held();
  if (h.thread != currentLogicalThread() || h.next >= h.end) return std::nullopt;
  return h.next++;
}

// Sets row 1's counter in a transaction of its own: `change` gets the stored
// value and gives the new one (false: leave it); false when it failed.
bool changeCounter(store::TypedFile<ControlRecord>& ctl,
                   const std::function<bool(uint32_t stored, uint32_t& next)>& change) {
  for (int attempt = 0; attempt < DrawAttempts; ++attempt) {
    store::Transaction t;
    const int begun = t.begin({&ctl}, WaitSeconds);
    if (lockedOut(begun)) continue;
    if (begun != store::Ok) return false;  // a running transaction would hold it
    uint32_t next = 0;
    if (readRowOne(ctl) != store::Ok || !change(ctl.rec().NEXTNUMBER, next)) {
      t.rollback();
      return false;
    }
    ctl.rec().NEXTNUMBER = next;
    if (ctl.put() != store::Ok) {
      t.rollback();
      return false;
    }
    const int committed = t.commit();
    if (committed == store::Ok) return true;
    if (!lockedOut(committed)) return false;
  }
  return false;
}

}  // namespace

bool HoldIds(uint32_t count) {
  ReleaseIds();
  uint32_t first = 0;
  const bool taken = changeCounter(Control(), [&](uint32_t stored, uint32_t& next) {
    if (stored == 0 || UINT32_MAX - stored < count) return false;
    first = stored;
    next = stored + count;
    return true;
  });
  if (!taken) return false;
  std::lock_guard lock(heldLock);
  held() = {currentLogicalThread(), first, first + count};
  return true;
}

bool IdsHeld() {
  std::lock_guard lock(heldLock);
  const Held& h = held();
  return h.thread == currentLogicalThread() && h.next < h.end;
}

void ReleaseIds() {
  Held h;
  {
    std::lock_guard lock(heldLock);
    h = held();
    held() = {};
  }
  if (h.next >= h.end) return;
  (void)changeCounter(Control(), [&](uint32_t stored, uint32_t& next) {
    if (stored != h.end) return false;
    next = h.next;
    return true;
  });
}

void NextNrError(const std::string& driverText) {
  if (!unattended())
    message(clipped(driverText) + "\r\n" + "Next ID cannot be generated!", "Control File Error",
            Icon::Exclamation);
}

uint32_t NextNr() {
  if (const auto id = takeHeld()) return *id;
  auto& ctl = Control();
  std::string text;
  std::optional<std::minstd_rand> jitter;  // seeded at the first retry only
  for (int attempt = 0; attempt < DrawAttempts; ++attempt) {
    uint32_t id = 0;
    Draw d = drawOnce(ctl, id, text);
    if (d == Draw::Done) return id;
    if (d == Draw::Failed) break;
    if (!jitter) jitter.emplace(std::random_device{}());
    std::this_thread::sleep_for(std::chrono::milliseconds((*jitter)() % 50));
  }
  NextNrError(text);
  return 0;
}

}  // namespace vm

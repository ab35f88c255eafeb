// NextNr: the system-wide id counter, CTL:NEXTNUMBER of row 1 of Control.
// The read and the write lie in one write transaction that is begun at once
// (it waits for any other writer), so two processes never draw the same id.
// Inside a caller's transaction on the settings files the caller's one
// serves. A draw that lost the race for the file's write lock to other
// processes for the whole wait is tried again a few times before it is
// reported: the database's lock does not queue its waiters fairly.
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <thread>

#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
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

}  // namespace

void NextNrError(const std::string& driverText) {
  if (!unattended())
    message(clipped(driverText) + "\r\n" + "Next ID cannot be generated!", "Control File Error",
            Icon::Exclamation);
}

uint32_t NextNr() {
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

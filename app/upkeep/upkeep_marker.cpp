/*
 * Keeps the pending marker on disk and finishes the work it stands for. Each question looks at the
 * file itself, so the answer outlasts the process, and PendingMark adds only the memory of whether
 * its own run made the marker. MendUpkeep drives a purge frame through open, start, ticks and
 * close in one call, then looks for the marker again to learn the outcome.
 */
#include "app/upkeep/upkeep_marker.h"

#include <filesystem>
#include <memory>

#include "app/upkeep/forum_purge.h"
#include "app/upkeep/mail_purge.h"
#include "app/upkeep/upkeep_codes.h"
#include "lib/files/globals.h"
#include "lib/files/services.h"
#include "lib/files/word_counts_marker.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm::upkeep {

std::string UpkeepPendingPath() { return UpkeepMarkerPath(); }

bool UpkeepPending() {
  if (clipped(Mem.Dirnamn).empty()) return false;
  std::error_code ec;
  return std::filesystem::exists(UpkeepPendingPath(), ec);
}

bool SetUpkeepPending() { return SetMarkerFile(UpkeepPendingPath()); }

bool ClearUpkeepPending() { return ClearMarkerFile(UpkeepPendingPath()); }

namespace {

void reportMarkerFailure() {
  if (!unattended())
    vm::message("The database state could not be written to disk.", "Warning!", Icon::Stop);
}

}  // namespace

bool PendingMark::set() {
  if (done_) return true;
  const bool found = UpkeepPending();
  if (!found && !SetUpkeepPending()) {
    reportMarkerFailure();
    return false;
  }
  made_ = !found;
  done_ = true;
  return true;
}

bool PendingMark::clear(bool repaired) {
  const bool mine = made_;
  done_ = false;
  made_ = false;
  // A marker that was already there when set() ran stays, unless the caller says its chain
  // repaired everything.
  if (!mine && !repaired) return true;
  if (!UpkeepPending()) return true;
  if (ClearUpkeepPending()) return true;
  reportMarkerFailure();
  return false;
}

bool MendUpkeep() {
  if (!UpkeepPending()) return true;
  if (Mem.ForumType < 1 || Mem.ForumType > 3 || upkeepRunning(Mem.ForumNumber)) return false;
  UpkeepView quiet;
  AgingView noAging;
  const int32_t request = GlobalRequest, response = GlobalResponse;
  // The frame's open() reads its request from here, so the caller's values are put back at the
  // end.
  GlobalRequest = RequestCount;
  std::unique_ptr<UpkeepFrame> run;
  if (Mem.ForumType == 2)
    run = std::make_unique<MailPurge>(quiet);
  else
    run = std::make_unique<ForumPurge>(quiet, noAging);
  run->setSilent();
  if (run->open()) {
    run->start();
    while (run->running()) run->tick();
    run->close();
  }
  GlobalRequest = request;
  GlobalResponse = response;
  return !UpkeepPending();
}

}  // namespace vm::upkeep

/*
 * Collects persons in a list, marks one as kept and merges the others into it. set_ stays sorted
 * by person id, and keepId_ names the one entry whose status is Keep, or is 0 while the list is
 * empty; drop, keep and remove maintain both. merge works from that list, writes to the files and
 * leaves the entries in place.
 */
#include "app/persons/manual_merge.h"

#include <algorithm>
#include <set>

#include "app/persons/person_refs.h"
#include "app/upkeep/upkeep_marker.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm::persons {

std::string mergeName(const std::string& last, const std::string& first) {
  const std::string l = clipped(last), f = clipped(first);
  if (l.empty()) return f;
  if (f.empty()) return l;
  return l + "," + f;
}

void ManualMerge::drop(uint32_t personId) {
  if (std::any_of(set_.begin(), set_.end(),
                  [&](const MergeEntry& e) { return e.PersonId == personId; }))
    return;
  auto& p = Person();
  p.clear();
  p.rec().PERSONID = personId;
  if (p.get(PER::PersonKey) != store::Ok) return;
  MergeEntry e;
  e.PersonId = personId;
  e.Address = clipped(fieldView(p.rec().ADDRESS));
  e.PersonString = clipped(fieldView(p.rec().PERSONSTRING));
  e.SortName = clipped(fieldView(p.rec().LASTNAME));
  e.Name = mergeName(std::string(fieldView(p.rec().LASTNAME)),
                     std::string(fieldView(p.rec().FIRSTNAME)));
  // Only a person added to an empty list becomes the kept one; later ones never change the choice,
  // even with a lower id.
  if (set_.empty()) {
    e.Status = "Keep";
    keepId_ = personId;
  } else {
    e.Status = "Merge";
  }
  auto at = std::lower_bound(set_.begin(), set_.end(), personId,
                             [](const MergeEntry& x, uint32_t id) { return x.PersonId < id; });
  set_.insert(at, e);
}

void ManualMerge::markKeep(uint32_t id) {
  keepId_ = id;
  for (auto& e : set_) e.Status = e.PersonId == id ? "Keep" : "Merge";
}

void ManualMerge::keep(size_t row) {
  if (row < set_.size()) markKeep(set_[row].PersonId);
}

// Removing the kept person passes the mark to the lowest id left. With 3, 7 and 9 listed and 7
// kept, removing row 1 keeps 3.
void ManualMerge::remove(size_t row) {
  if (row >= set_.size()) return;
  const bool wasKeep = set_[row].PersonId == keepId_;
  set_.erase(set_.begin() + static_cast<std::ptrdiff_t>(row));
  if (set_.empty()) {
    keepId_ = 0;
  } else if (wasKeep) {
    markKeep(set_.front().PersonId);
  }
}

bool ManualMerge::merge() {
  if (set_.size() < 2) return false;
  mergeBusy_ = true;
  auto& p = Person();
  p.clear();
  p.rec().PERSONID = keepId_;
  if (p.get(PER::PersonKey) != store::Ok) return false;
  // Copied now, because the Person buffer is used again while the others are merged.
  const std::string keepLast(fieldView(p.rec().LASTNAME));
  const bool mail = mailDatabase();
  // Every reference is found by id, also one whose sort field went stale.
  std::set<uint32_t> ids;
  for (const MergeEntry& e : set_)
    if (e.PersonId != keepId_) ids.insert(e.PersonId);
  const ReferenceMap byId = referencesById(ids);
  // Merged persons committed before the kept one is recounted leave the
  // marker for the clean-up.
  upkeep::PendingMark pending;
  if (!pending.set()) return false;
  for (const MergeEntry& e : set_) {
    if (e.PersonId == keepId_) continue;
    // The mailbox owner is never merged away. It is skipped with a message, and the remaining
    // entries are still merged.
    if (mail && e.PersonId == Mem.PersonID) {
      message(kOwnerRefused, "Warning!", Icon::Information, BtnOk);
      continue;
    }
    auto refs = byId.find(e.PersonId);
    if (mergeOne(e.PersonId, keepId_, keepLast, false,
                 refs == byId.end() ? nullptr : &refs->second) != MergeResult::Merged)
      return false;
  }
  p.clear();
  p.rec().PERSONID = keepId_;
  if (HoldRec(p, PER::PersonKey, true)) {
    // The old counts decide whether a write is needed. Without one, the held record has to be
    // released explicitly.
    const uint32_t from = p.rec().FROMCOUNT, to = p.rec().TOCOUNT;
    int r = recount(mail);
    if (r == 3) {
      p.rec().FROMCOUNT = 0;
      p.rec().TOCOUNT = 0;
    }
    bool counted = true;
    if (p.rec().FROMCOUNT != from || p.rec().TOCOUNT != to) {
      counted = UppDat(p, OpPut, ReportMode);  // reported; the merge still ends normally
    } else {
      p.release();
    }
    // The mark goes only when the kept person's counts are right on file. If the record could not
    // be held or written, it stays, though the merge still reports success.
    if (counted) (void)pending.clear();
  }
  mergeBusy_ = false;
  if (tellPersonList) tellPersonList();
  return true;
}

}  // namespace vm::persons

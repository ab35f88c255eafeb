// Actions of the target service. The used-target queue and the next free
// directory number are process-wide; only one import or merge runs at a time.
#include "lib/import/imp_forum.h"

#include <algorithm>
#include <filesystem>

#include "lib/files/database_list.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/files/upd_ref.h"
#include "platform/core/clock.h"
#include "platform/core/text.h"

namespace vm {

namespace {

struct TargetState {
  ImportTargetQueue used;  // kept in id order
  uint32_t nextDir = 0;
  uint32_t* runCounter = nullptr;
  std::function<void(uint32_t)> reportUsed;
};

TargetState& state() {
  static TargetState s;
  return s;
}

std::string upperName(const std::string& name) {
  return upper(clipped(std::string_view(name).substr(0, std::min<std::size_t>(name.size(), 100))));
}

// A new id: from the run's reserved block when one is held, else NextNr.
uint32_t newTargetId() {
  if (uint32_t* c = state().runCounter) return (*c)++;
  return NextNr();
}

// Adds a copy to the used-target queue once, kept in id order.
void markUsed(const ImportTarget& t) {
  auto& v = state().used.entries;
  auto it = std::lower_bound(v.begin(), v.end(), t.id,
                             [](const ImportTarget& e, uint32_t id) { return e.id < id; });
  if (it == v.end() || it->id != t.id) v.insert(it, t);
}

bool isUsed(uint32_t id) {
  const auto& v = state().used.entries;
  auto it = std::lower_bound(v.begin(), v.end(), id,
                             [](const ImportTarget& e, uint32_t n) { return e.id < n; });
  return it != v.end() && it->id == id;
}

// Action 2: every database of the list, by upper-case name.
uint8_t load(ImportTargetQueue& queue) {
  queue.clear();
  state().used.clear();
  uint32_t highest = 0;
  auto& f = Forums();
  f.set();
  while (f.next() == 0) {
    ImportTarget t;
    t.id = f.rec().ID;
    t.name = fieldText(f.rec().DESCRIPTION);
    t.upperName = upperName(t.name);
    t.dirNumber = f.rec().DIRNUMBER;
    t.isNew = 0;
    t.allowed = f.rec().NOIMPORT == 0 ? 1 : 0;
    t.kind = f.rec().TYPE;
    queue.insert(t);
    highest = std::max(highest, f.rec().DIRNUMBER);
  }
  state().nextDir = highest + 1;
  return 1;
}

// Action 5: find or create by name.
uint8_t find(ImportTargetQueue& queue, const std::string& name, uint32_t& id, uint8_t& kind,
             uint8_t& allowed) {
  std::string key = upperName(name);
  int i = queue.find(key);
  if (i < 0 && kind == 2) {
    // A mail database must exist: mail naming an unknown mailbox would
    // otherwise land in a new forum database. It is not taken.
    id = 0;
    allowed = 0;
    return 1;
  }
  if (i < 0) {
    ImportTarget t;
    t.id = newTargetId();
    t.name = clipped(std::string_view(name).substr(0, std::min<std::size_t>(name.size(), 100)));
    t.upperName = key;
    t.dirNumber = state().nextDir++;
    t.isNew = 1;
    t.allowed = 1;
    t.kind = kind == 3 ? 3 : 1;
    i = queue.insert(t);
  }
  const ImportTarget& e = queue.entries[i];
  id = e.id;
  allowed = e.allowed;
  kind = e.kind;
  if (e.allowed) markUsed(e);
  return 1;
}

// Action 4: drop the targets without messages, last to first.
uint8_t prune(ImportTargetQueue& queue) {
  auto& v = queue.entries;
  for (std::size_t n = v.size(); n-- > 0;) {
    if (!isUsed(v[n].id)) {
      v.erase(v.begin() + n);
    } else if (Mem.DoTask != TaskMode::Interactive && state().reportUsed) {
      state().reportUsed(v[n].id);
    }
  }
  return v.empty() ? 0 : 1;
}

// Writes the database-list record of a new target.
bool addListRecord(const ImportTarget& t) {
  auto& f = Forums();
  f.clear();
  f.rec().ID = t.id;
  setField(f.rec().DESCRIPTION, t.name);
  f.rec().DIRNUMBER = t.dirNumber;
  f.rec().CREATED = today();
  f.rec().TYPE = t.kind;
  f.rec().WORDLISTINDEXNEEDSUPDATE = 1;
  return UppDat(f, OpAdd, ReportMode);
}

// Action 1: select for storing, creating a new database first.
uint8_t select(ImportTargetQueue& queue, const std::string& name) {
  int i = queue.find(upperName(name));
  if (i < 0) return 0;
  ImportTarget& t = queue.entries[i];
  bool made = false;
  if (t.isNew) {
    // The directory first, always a new one: a leftover F<n> on disk is
    // never adopted with its old files.
    const uint32_t number = makeNewDatabaseDirectory(t.dirNumber, "database");
    if (number == 0) return 0;
    t.dirNumber = number;
    state().nextDir = std::max(state().nextDir, number + 1);
    if (!addListRecord(t)) {
      std::error_code ec;
      std::filesystem::remove(std::filesystem::path(Mem.FileDir) / databaseDirectory(number), ec);
      return 0;
    }
    t.isNew = 0;
    made = true;
  }
  std::string dir = databaseDirectory(t.dirNumber);
  std::string path = clipped(Mem.FileDir) + "/" + dir;
  if (made || ExistPath(3, 0, true, path, "") == 0) {
    // The directory is new: its identity record comes from the list record.
    Mem.Dirnamn = dir;
    auto& f = Forums();
    f.clear();
    f.rec().ID = t.id;
    if (f.get(FOR::ForumKey) == 0) UpdREF(7);
  }
  Mem.Dirnamn = dir;
  Mem.Description = t.name;
  Mem.ForumNumber = t.id;
  Mem.ForumType = t.kind;
  return 1;
}

}  // namespace

void setImportIdSource(uint32_t* runCounter) { state().runCounter = runCounter; }

void setTargetUsedReporter(std::function<void(uint32_t)> report) {
  state().reportUsed = std::move(report);
}

const ImportTargetQueue& usedTargets() { return state().used; }

// Dispatches on the action.
uint8_t ImpForum(int action, ImportTargetQueue& queue, uint32_t& id, uint8_t& kind,
                 uint8_t& allowed, const std::string& name) {
  switch (action) {
    case ImpForumClose:
      queue.clear();
      state().used.clear();
      return 1;
    case ImpForumSelect:
      return select(queue, name);
    case ImpForumLoad:
      return load(queue);
    case ImpForumPrune:
      return prune(queue);
    case ImpForumFind:
      return find(queue, name, id, kind, allowed);
    default:
      return 0;
  }
}

}  // namespace vm

#include "app/frame/shown_database.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/frame/current_db.h"
#include "app/frame/startup.h"
#include "lib/files/globals.h"
#include "platform/core/text.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm {
namespace {

// The windows of the tools group that work on no database of their own:
// the database list and its forms, the preferences, the import, merge and
// rebuild windows, the task windows, the stop list and the About box.
bool independentWindow(const std::string& name) {
  static const char* const names[] = {"ChangeForum", "BrowseBox",   "UserPanel",   "ImportMeny",
                                      "ImportIt",    "MergeMeny",   "MergeIt",     "RebuildMeny",
                                      "RebuildIt",   "BrowseTasks", "BrowseBatch", "StartTask",
                                      "ShowLog",     "StopList",    "About"};
  return std::any_of(std::begin(names), std::end(names),
                     [&](const char* n) { return equalNoCase(n, name); });
}

// The open windows that act on a database, finders first.
std::vector<RegistryEntry> databaseWindows() {
  std::vector<RegistryEntry> finders, others;
  TmQuery(FindGroup, finders);
  TmQuery(NotToolsGroup, others);
  std::erase_if(others, [](const RegistryEntry& e) { return independentWindow(e.name); });
  if (!finders.empty()) return finders;
  return others;
}

}  // namespace

bool databaseWindowsOpen() { return !databaseWindows().empty(); }

bool closeDatabaseWindows() {
  auto windows = databaseWindows();
  for (const auto& e : windows) qt::post(e.thread, qt::EventCloseWindow, 0);
  return !windows.empty();
}

uint32_t defaultDatabaseId() {
  const MemGlobals saved = Mem;
  const uint8_t savedStatus = CurrentDbStatus;
  Mem.ForumNumber = 0;
  const uint32_t id = OpenLastDatabase() == 0 ? Mem.ForumNumber : 0;
  // Only the current database's fields are the choice's to change.
  Mem.ForumNumber = saved.ForumNumber;
  Mem.Description = saved.Description;
  Mem.Dirnamn = saved.Dirnamn;
  Mem.ForumType = saved.ForumType;
  Mem.IndexType = saved.IndexType;
  Mem.PersonID = saved.PersonID;
  Mem.WordListIndexNeedsUpdate = saved.WordListIndexNeedsUpdate;
  CurrentDbStatus = savedStatus;
  return id;
}

}  // namespace vm

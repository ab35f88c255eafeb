/*
 * Keeps the open windows in registration order, at most one entry per thread, and looks them up by
 * group and name without regard to case. It calls out through two hooks: the listener after an
 * entry is registered or unregistered, and the close requester for each window of a group. A hook
 * that is not set is skipped. TmDestroyGroup only asks and removes no entry itself.
 */
#include "platform/qt/window_registry.h"

#include <algorithm>

#include "platform/core/text.h"
#include "platform/qt/event_trace.h"

namespace vm {
namespace {
// Every window runs on the GUI thread, so the registry needs no lock.
std::vector<RegistryEntry> g_entries;
CloseRequester g_closeRequester;
RegistryListener g_listener;

void changed() {
  if (g_listener) g_listener();
}

// True when the entry belongs to the group ("" matches every group).
bool inGroup(const RegistryEntry& e, const std::string& group) {
  return group.empty() || equalNoCase(e.group, group);
}
}  // namespace

int TmCreate(int thread, const void* window, const std::string& group, const std::string& name) {
  std::erase_if(g_entries, [&](const RegistryEntry& e) { return e.thread == thread; });
  g_entries.push_back({thread, window, group, name});
  qt::traceRegistry("register", thread, group, name);
  changed();
  return 1;
}

int TmDestroy(int thread) {
  auto it = std::find_if(g_entries.begin(), g_entries.end(),
                         [&](const RegistryEntry& e) { return e.thread == thread; });
  if (it == g_entries.end()) return 0;
  qt::traceRegistry("unregister", thread, it->group, it->name);
  // Erased before the listener runs, so a query made from the listener no longer finds this
  // window.
  g_entries.erase(it);
  changed();
  return 1;
}

int TmGetId(const std::string& group, const std::string&, const std::string& name) {
  // Names need not be unique: the earliest registration that matches wins.
  for (const auto& e : g_entries)
    if (inGroup(e, group) && equalNoCase(e.name, name)) return e.thread;
  return 0;
}

int TmQuery(const std::string& group, std::vector<RegistryEntry>& queue) {
  queue.clear();
  for (const auto& e : g_entries)
    if (inGroup(e, group)) queue.push_back(e);
  return static_cast<int>(queue.size());
}

int TmDestroyGroup(const std::string& group) {
  std::vector<RegistryEntry> members;
  // The loop runs over a copy, so a requester that adds or removes entries does not disturb it.
  TmQuery(group, members);
  for (const auto& e : members) {
    qt::traceRegistry("close-request", e.thread, e.group, e.name);
    if (g_closeRequester) g_closeRequester(e.thread);
  }
  return static_cast<int>(members.size());
}

CloseRequester setCloseRequester(CloseRequester requester) {
  std::swap(g_closeRequester, requester);
  return requester;
}

RegistryListener setRegistryListener(RegistryListener listener) {
  std::swap(g_listener, listener);
  return listener;
}

std::vector<RegistryEntry> registryEntries() { return g_entries; }

// The listener is not called, so events waiting for a registry change are not released by this.
void clearRegistry() { g_entries.clear(); }

}  // namespace vm

#pragma once
// The window registry: every threaded window registers under a name and a
// group while it is open, and other windows find its logical thread here to
// post it events. Plain C++; a close request reaches a window through the
// hook that the thread hub installs (posting the close request event).
#include <functional>
#include <string>
#include <vector>

#include "platform/core/export.h"

namespace vm {

// Registry groups.
inline constexpr const char* FindGroup = "FindGroup";
inline constexpr const char* ImportGroup = "ImportGroup";
inline constexpr const char* NotToolsGroup = "NotToolsGroup";

// One registered window, as a query lists it.
struct RegistryEntry {
  int thread = 0;
  const void* window = nullptr;  // the window's handle; never used by callers
  std::string group;
  std::string name;
};

// Registers the window of a thread (replacing the thread's earlier entry).
// Returns 1.
VM_API int TmCreate(int thread, const void* window, const std::string& group,
                    const std::string& name);
// Unregisters the thread's window; its name is free again. Returns 1 when
// an entry was removed.
VM_API int TmDestroy(int thread);
// The thread of the window registered under the name (in the group, when
// one is given; names compare without regard to case); 0 when none.
VM_API int TmGetId(const std::string& group, const std::string& unused, const std::string& name);
// Fills the queue with the windows of the group; nonzero when there is one.
VM_API int TmQuery(const std::string& group, std::vector<RegistryEntry>& queue);
// Asks every window of the group to close, on its own thread; returns at
// once with the number of windows asked.
VM_API int TmDestroyGroup(const std::string& group);

// How a close request reaches a thread (the thread hub posts the close
// request event). Returns the previous hook.
using CloseRequester = std::function<void(int thread)>;
CloseRequester setCloseRequester(CloseRequester requester);

// Called after every registration and unregistration (the thread hub
// re-posts commands that wait for windows to close). Returns the previous.
using RegistryListener = std::function<void()>;
RegistryListener setRegistryListener(RegistryListener listener);

// Every entry (tests and the trace).
VM_API std::vector<RegistryEntry> registryEntries();
// Forgets every entry (tests).
VM_API void clearRegistry();

}  // namespace vm

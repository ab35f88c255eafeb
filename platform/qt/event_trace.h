#pragma once
// The event trace: when VELLUMAR_TRACE names a file, every posted,
// delivered, held and dropped event and every change of the window registry
// is appended to it as one JSON object per line, so that the event
// protocols between windows can be followed and tested.
//
//   {"seq":7,"kind":"post","thread":1,"event":1298,"control":0,"from":3}
//   {"seq":8,"kind":"register","thread":3,"group":"NotToolsGroup","name":"ChangeForum"}
#include <string>

#include "platform/core/export.h"

namespace vm::qt {

// Opens the trace named by VELLUMAR_TRACE (no-op when unset). Called once at
// program start; tests call setTraceFile instead.
VM_API void openTraceFromEnvironment();
// Writes the trace to this file from now on; an empty name stops tracing.
VM_API void setTraceFile(const std::string& path);
bool tracing();

// One event step: kind is "post", "deliver", "hold", "drop" or "cancel".
void traceEvent(const char* kind, int thread, int event, int control, int from);
// One registry change: kind is "register", "unregister" or "close-group".
void traceRegistry(const char* kind, int thread, const std::string& group, const std::string& name);

// The JSON text of a string value (quotes included).
std::string jsonString(const std::string& s);

}  // namespace vm::qt

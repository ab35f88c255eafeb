#pragma once
// The Parts' threads are logical: every window runs on the one GUI thread,
// and the id of the window's logical thread is current while its events are
// delivered. Record buffers and read positions are kept per logical thread.
#include "platform/core/export.h"

namespace vm {

// Thread 1 is the main window; 0 is "no window" (tests, start-up).
constexpr int MainWindowThread = 1;
VM_API int currentLogicalThread();

class VM_API ScopedLogicalThread {
 public:
  explicit ScopedLogicalThread(int id);
  ~ScopedLogicalThread();
  ScopedLogicalThread(const ScopedLogicalThread&) = delete;
  ScopedLogicalThread& operator=(const ScopedLogicalThread&) = delete;

 private:
  int previous_;
};

}  // namespace vm

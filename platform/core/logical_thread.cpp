/*
 * Keeps the current id per system thread; nested scopes must end in reverse order, each restoring
 * the id it found.
 */
#include "platform/core/logical_thread.h"

namespace vm {
namespace {
thread_local int t_current = 0;
}
int currentLogicalThread() { return t_current; }
ScopedLogicalThread::ScopedLogicalThread(int id) : previous_(t_current) { t_current = id; }
ScopedLogicalThread::~ScopedLogicalThread() { t_current = previous_; }
}  // namespace vm

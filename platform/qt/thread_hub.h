#pragma once
// Logical threads on the one GUI thread.
//
// A thread of the system is an id owned by a window. Posting event N to a
// thread queues it to that window; the window's handler runs with the id as
// the current logical thread (vm::currentLogicalThread). Thread 1 is the
// main window; 0 is "nowhere" (posts to it are dropped).
//
// Per thread the hub keeps a FIFO of posted events and wakes itself through
// the Qt event loop once per event, so events of one thread are delivered in
// posting order and windows interleave as the loop turns.
//
// Modal calls (message boxes, forms, pick lists) run a nested loop on the
// caller's thread inside a ModalScope. While one is open, that thread's
// events stay queued ("held") and are delivered after it returns; other
// threads go on. Timer ticks are coalesced: at most one is pending per
// thread. A close request (513) posted to a thread held in a modal first
// cancels the modal (its cancel action answers Cancel/No), then arrives.
#include <functional>

#include "platform/core/export.h"

namespace vm::qt {

using EventHandler = std::function<void(int event, int control)>;

// Starts a logical thread with the next free id (2, 3, ...) and returns it.
// The stack size of the system's thread starts is accepted and not needed.
VM_API int startThread(EventHandler handler, int stackBytes = 0);
// Binds thread 1 (the main window).
VM_API void startMainThread(EventHandler handler);
// Ends a thread: its queued events are dropped, its timer stops and its
// registry entry (if the window left one) is removed.
VM_API void endThread(int thread);
VM_API bool threadAlive(int thread);
// Logical threads still running, the main window included.
int liveThreads();

// Queues the event to the thread; false (and traced as dropped) when the
// thread does not exist. Not [[nodiscard]]: an event to a window that has
// closed meanwhile is meant to be dropped, so most posts need not look.
VM_API bool post(int thread, int event, int control = 0);

// Queues the event once the window registry next changes (a window opened
// or closed), or after a tenth of a second at the latest: a command that
// waits for windows to close comes back without keeping the processor busy.
VM_API void postWhenRegistryChanges(int thread, int event, int control = 0);
// Posts every deferred event now (tests; the registry change does it).
void releaseDeferred();
int deferredEvents();

// The thread's timer in hundredths of a second: 0 stops it, 1 ticks on the
// next turn of the loop; ticks are posted as event 523.
VM_API void setTimer(int thread, int hundredths);
VM_API int timer(int thread);
// One tick of the thread's timer (what the Qt timer calls): posts 523 unless
// a tick is still pending.
VM_API void timerTick(int thread);

// Events queued for the thread and not yet delivered.
int pendingEvents(int thread);
// Events queued for every thread.
int pendingEventsTotal();
// Delivers queued events until none is left that can be delivered (tests
// and start-up); returns the number delivered. Held events stay queued.
VM_API int deliverPending();
// True while the thread is held in a modal call.
bool heldInModal(int thread);

// A modal call of the current logical thread. The cancel action is run when
// a close request reaches the thread while the modal is open.
class VM_API ModalScope {
 public:
  explicit ModalScope(std::function<void()> cancel);
  ~ModalScope();
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;
  bool cancelled() const { return cancelled_; }
  int thread() const { return thread_; }

 private:
  friend struct ThreadPort;
  int thread_;
  std::function<void()> cancel_;
  bool cancelled_ = false;
};

// Ends every thread and forgets the main window (tests).
VM_API void resetThreads();

}  // namespace vm::qt

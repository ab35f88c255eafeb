/*
 * Queues events per logical thread and delivers them one at a time on the GUI thread. post adds to
 * the queue of a port and sends one Qt wake-up to the hub object, which delivers the oldest event
 * with that thread made current. A ModalScope enters itself in its thread's port; while one is
 * there, wake-ups pass without a delivery, and the end of the last one sends new ones. Deferred
 * events wait in their own lists and then go through post. The state is in unlocked globals, so
 * calls belong on the GUI thread.
 */
#include "platform/qt/thread_hub.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "platform/core/logical_thread.h"
#include "platform/qt/event_trace.h"
#include "platform/qt/events.h"
#include "platform/qt/window_registry.h"

namespace vm::qt {

// One queued event of a logical thread.
struct Queued {
  int event;
  int control;
  int from;
  // Set once the "hold" trace is written, so that further wake-ups during the same modal do not
  // trace the event again.
  bool heldTraced = false;
};

// The state of one logical thread.
struct ThreadPort {
  int id = 0;
  EventHandler handler;
  std::deque<Queued> queue;
  std::vector<ModalScope*> modals;
  std::unique_ptr<QTimer, void (*)(QTimer*)> timer{nullptr, [](QTimer* t) { t->deleteLater(); }};
  int timerValue = 0;
  bool tickPending = false;

  // Cancels every open modal of the thread, innermost first.
  void cancelModals() {
    // The flag is set before the action runs, so a second close request does not cancel the same
    // modal twice. An action must only ask its dialog to end: a scope destroyed inside this loop
    // would change modals under the iterator.
    for (auto it = modals.rbegin(); it != modals.rend(); ++it) {
      ModalScope* m = *it;
      if (m->cancelled_) continue;
      m->cancelled_ = true;
      traceEvent("cancel", id, EventCloseWindow, 0, currentLogicalThread());
      if (m->cancel_) m->cancel_();
    }
  }
};

namespace {

// The Qt event that tells the hub to deliver one event of a thread.
class WakeEvent : public QEvent {
 public:
  static QEvent::Type type() {
    static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
    return t;
  }
  explicit WakeEvent(int thread) : QEvent(type()), thread(thread) {}
  int thread;
};

void deliverOne(int thread);

// The one QObject that receives the wake-ups of every logical thread.
class Hub : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() != WakeEvent::type()) return QObject::event(e);
    deliverOne(static_cast<WakeEvent*>(e)->thread);
    return true;
  }
};

// Shared ownership lets a function that has looked up a port go on using it after a handler has
// ended the thread and erased it here.
std::map<int, std::shared_ptr<ThreadPort>> g_ports;
std::vector<Queued> g_deferred;  // event, control and the target in "from"
// Parallel to g_deferred: entry i is the thread that event i goes to, while the from field there
// holds the poster. Both lists must be filled and cleared together.
std::vector<int> g_deferredTargets;
int g_nextId = 2;

Hub& hub() {
  static Hub* h = new Hub;  // lives as long as the process
  return *h;
}

std::shared_ptr<ThreadPort> find(int thread) {
  auto it = g_ports.find(thread);
  return it == g_ports.end() ? nullptr : it->second;
}

void wake(int thread) { QCoreApplication::postEvent(&hub(), new WakeEvent(thread)); }

// Delivers the oldest queued event of the thread, unless a modal holds it.
void deliverOne(int thread) {
  auto port = find(thread);
  if (!port || port->queue.empty()) return;
  // The wake-up is used up here although nothing is delivered, which is why the ModalScope
  // destructor has to send new ones.
  if (!port->modals.empty()) {
    for (auto& q : port->queue)
      if (!q.heldTraced) {
        q.heldTraced = true;
        traceEvent("hold", thread, q.event, q.control, q.from);
      }
    return;
  }
  Queued q = port->queue.front();
  port->queue.pop_front();
  // Cleared before the handler runs, so a tick that falls due during the handler can be queued.
  if (q.event == EventTimer) port->tickPending = false;
  ScopedLogicalThread current(thread);
  traceEvent("deliver", thread, q.event, q.control, q.from);
  EventHandler handler = port->handler;  // the window may end its thread
  if (handler) handler(q.event, q.control);
}

// Installs the close-request hook of the registry once.
void hookRegistry() {
  static bool done = false;
  if (done) return;
  done = true;
  setCloseRequester([](int thread) { post(thread, EventCloseWindow, 0); });
  setRegistryListener([] { releaseDeferred(); });
}

// Creates the port of a thread.
void bind(int id, EventHandler handler) {
  hookRegistry();
  auto port = std::make_shared<ThreadPort>();
  port->id = id;
  port->handler = std::move(handler);
  g_ports[id] = port;
}

}  // namespace

int startThread(EventHandler handler, int) {
  int id = g_nextId++;
  bind(id, std::move(handler));
  return id;
}

void startMainThread(EventHandler handler) { bind(1, std::move(handler)); }

void endThread(int thread) {
  auto port = find(thread);
  if (!port) return;
  for (const auto& q : port->queue) traceEvent("drop", thread, q.event, q.control, q.from);
  port->queue.clear();
  if (port->timer) port->timer->stop();
  port->handler = nullptr;
  g_ports.erase(thread);
  // Comes after the port is erased: the registry listener releases deferred events at once, and
  // one aimed at this thread is then dropped instead of joining a dead queue.
  TmDestroy(thread);
}

bool threadAlive(int thread) { return find(thread) != nullptr; }

int liveThreads() { return static_cast<int>(g_ports.size()); }

bool post(int thread, int event, int control) {
  int from = currentLogicalThread();
  auto port = find(thread);
  if (!port) {
    traceEvent("drop", thread, event, control, from);
    return false;
  }
  traceEvent("post", thread, event, control, from);
  port->queue.push_back({event, control, from});
  if (!port->modals.empty()) {
    port->queue.back().heldTraced = true;
    traceEvent("hold", thread, event, control, from);
    // The request is queued before the modals are cancelled, so the window still receives it once
    // the last scope has closed.
    if (event == EventCloseWindow) port->cancelModals();
  }
  wake(thread);
  return true;
}

void postWhenRegistryChanges(int thread, int event, int control) {
  hookRegistry();
  traceEvent("defer", thread, event, control, currentLogicalThread());
  g_deferred.push_back({event, control, currentLogicalThread()});
  g_deferredTargets.push_back(thread);
  // The timer releases the whole list, not just this event: with one event deferred at 0 ms and
  // another at 80 ms, both are posted at 100 ms and the later timer finds nothing of theirs.
  QTimer::singleShot(100, [] { releaseDeferred(); });
}

void releaseDeferred() {
  auto events = std::move(g_deferred);
  auto targets = std::move(g_deferredTargets);
  // A moved-from vector has no promised content, so both are cleared before posting starts; what
  // is deferred from here on waits for the next release.
  g_deferred.clear();
  g_deferredTargets.clear();
  for (std::size_t i = 0; i < events.size(); ++i) {
    // Makes post record the thread that deferred the event as its sender, not the one whose
    // registry change released it.
    ScopedLogicalThread from(events[i].from);
    post(targets[i], events[i].event, events[i].control);
  }
}

int deferredEvents() { return static_cast<int>(g_deferred.size()); }

void setTimer(int thread, int hundredths) {
  auto port = find(thread);
  if (!port) return;
  port->timerValue = hundredths;
  if (hundredths <= 0) {
    if (port->timer) port->timer->stop();
    return;
  }
  if (!port->timer) {
    port->timer.reset(new QTimer);
    int id = thread;
    QObject::connect(port->timer.get(), &QTimer::timeout, [id] { timerTick(id); });
  }
  // Hundredths become milliseconds: 50 gives 500. A value of 1 gives a zero interval, not 10 ms.
  port->timer->start(hundredths == 1 ? 0 : hundredths * 10);
}

void timerTick(int thread) {
  auto port = find(thread);
  if (!port || port->tickPending) return;  // coalesced: one tick pending at most
  port->tickPending = true;
  post(thread, EventTimer, 0);
}

int timer(int thread) {
  auto port = find(thread);
  return port ? port->timerValue : 0;
}

int pendingEvents(int thread) {
  auto port = find(thread);
  return port ? static_cast<int>(port->queue.size()) : 0;
}

int pendingEventsTotal() {
  int n = 0;
  for (const auto& [id, port] : g_ports) n += static_cast<int>(port->queue.size());
  return n;
}

int deliverPending() {
  int delivered = 0;
  for (bool progress = true; progress;) {
    progress = false;
    std::vector<int> ids;
    // Each pass takes one event from each ready thread. With two events for thread 1 and one for
    // thread 2, and handlers that post nothing, the order is 1, 2, 1 and the result 3. The ids are
    // copied and checked again because a handler may start or end threads. Handlers that keep
    // posting keep this loop going.
    for (const auto& [id, port] : g_ports)
      if (!port->queue.empty() && port->modals.empty()) ids.push_back(id);
    for (int id : ids) {
      auto port = find(id);
      if (!port || port->queue.empty() || !port->modals.empty()) continue;
      deliverOne(id);
      ++delivered;
      progress = true;
    }
  }
  return delivered;
}

bool heldInModal(int thread) {
  auto port = find(thread);
  return port && !port->modals.empty();
}

ModalScope::ModalScope(std::function<void()> cancel)
    : thread_(currentLogicalThread()), cancel_(std::move(cancel)) {
  // A thread without a port gets no entry, so its modal is never cancelled from here.
  if (auto port = find(thread_)) port->modals.push_back(this);
}

ModalScope::~ModalScope() {
  auto port = find(thread_);
  if (!port) return;
  std::erase(port->modals, this);
  // With nested modals only the last scope to close frees the queue. Wake-ups are posted instead
  // of calling the handler here, so the modal's caller can return first.
  if (!port->modals.empty()) return;
  // The held events are delivered now, in the order they were posted.
  for (std::size_t i = 0; i < port->queue.size(); ++i) wake(thread_);
}

void resetThreads() {
  std::vector<int> ids;
  for (const auto& [id, port] : g_ports) ids.push_back(id);
  for (int id : ids) endThread(id);
  g_nextId = 2;
  g_deferred.clear();
  g_deferredTargets.clear();
}

}  // namespace vm::qt

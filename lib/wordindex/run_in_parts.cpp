#include "lib/wordindex/run_in_parts.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vm {
namespace {

// What the threads share; a helper that comes to it after every part was
// taken finds none left and only lets go of it.
struct Parts {
  std::atomic<size_t> next{0};
  size_t count = 0;
  std::function<void(size_t)> part;  // called for the parts taken only
  std::mutex mutex;
  std::condition_variable allDone;
  size_t done = 0;
  std::vector<std::exception_ptr> failed;
  // Helpers that may still join (the caller is not one of them).
  std::atomic<size_t> seats{0};
  // Work in the background (RunInBackground): a helper takes one part at a
  // time and nobody waits for the run.
  bool background = false;

  bool partsLeft() const { return next.load() < count; }

  // One part of a run in the background, if one is left.
  void workOne() {
    if (const size_t p = next.fetch_add(1); p < count) {
      try {
        part(p);
      } catch (...) {
        // dropped: nobody waits for the run
      }
    }
  }

  void work() {
    for (size_t p; (p = next.fetch_add(1)) < count;) {
      std::exception_ptr thrown;
      try {
        part(p);
      } catch (...) {
        thrown = std::current_exception();
      }
      std::lock_guard lock(mutex);
      failed[p] = thrown;
      if (++done == count) allDone.notify_all();
    }
  }
};

// Helper threads kept for the whole process, so that a run does not pay
// for starting threads (and their first pages) each time: they wait for
// runs with parts left and take the seats those offer. Never destroyed:
// the helpers may still wait on it while the process ends.
struct Helpers {
  std::mutex mutex;
  std::condition_variable posted;
  std::vector<std::shared_ptr<Parts>> runs;
  size_t started = 0;

  // Makes sure that at least `count` helpers are there (as many as can be
  // had).
  void ensure(size_t count) {
    std::lock_guard lock(mutex);
    for (; started < count; ++started) {
      try {
        std::thread([this] { serve(); }).detach();
      } catch (const std::system_error&) {
        break;  // no more threads to be had: the ones there take the parts
      }
    }
  }

  void post(const std::shared_ptr<Parts>& run) {
    {
      std::lock_guard lock(mutex);
      runs.push_back(run);
    }
    posted.notify_all();
  }

  void withdraw(const std::shared_ptr<Parts>& run) {
    std::lock_guard lock(mutex);
    std::erase(runs, run);
  }

  // A run with parts left and a seat free, its seat taken; null when none.
  // The newest run first: a caller waiting for its parts comes before work
  // in the background posted earlier.
  std::shared_ptr<Parts> takeSeat() {
    for (size_t i = runs.size(); i-- > 0;) {
      const std::shared_ptr<Parts> run = runs[i];
      if (!run->partsLeft()) {
        runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      size_t seats = run->seats.load();
      while (seats > 0 && !run->seats.compare_exchange_weak(seats, seats - 1)) {
      }
      if (seats > 0) return run;
    }
    return nullptr;
  }

  void serve() {
    for (;;) {
      std::shared_ptr<Parts> run;
      {
        std::unique_lock lock(mutex);
        posted.wait(lock, [&] { return (run = takeSeat()) != nullptr; });
      }
      if (run->background) {
        // One part, then the seat back: a run posted meanwhile goes first.
        run->workOne();
        {
          std::lock_guard lock(mutex);
          ++run->seats;
        }
        posted.notify_one();
      } else {
        run->work();
      }
    }
  }
};

Helpers*& helpersHeld() {
  static Helpers* held = nullptr;
  return held;
}

// A child made by fork() has none of the helpers: it starts its own when
// it wants them (the parent's stay as they were, the lock held over the
// fork so that the child finds nothing half changed).
Helpers& helpers() {
  static std::once_flag once;
  std::call_once(once, [] {
    helpersHeld() = new Helpers;
    pthread_atfork([] { helpersHeld()->mutex.lock(); }, [] { helpersHeld()->mutex.unlock(); },
                   [] { helpersHeld() = new Helpers; });
  });
  return *helpersHeld();
}

}  // namespace

void RunInBackground(size_t parts, size_t helpersWanted, std::function<void(size_t)> part) {
  if (parts == 0) return;
  auto shared = std::make_shared<Parts>();
  shared->count = parts;
  shared->part = std::move(part);
  shared->background = true;
  if (helpersWanted == 0) {
    while (shared->partsLeft()) shared->workOne();
    return;
  }
  shared->seats = helpersWanted;
  helpers().ensure(helpersWanted);
  helpers().post(shared);
}

void StartPartHelpers(size_t threads) {
  if (threads > 1) helpers().ensure(threads - 1);
}

void RunInParts(size_t parts, size_t threads, const std::function<void(size_t)>& part) {
  auto shared = std::make_shared<Parts>();
  shared->count = parts;
  shared->part = part;
  shared->failed.resize(parts);
  const size_t seats = std::min(threads, parts);
  if (seats > 1) {
    shared->seats = seats - 1;
    helpers().ensure(seats - 1);
    helpers().post(shared);
  }
  shared->work();
  {
    std::unique_lock lock(shared->mutex);
    shared->allDone.wait(lock, [&] { return shared->done == shared->count; });
  }
  if (seats > 1) helpers().withdraw(shared);
  for (const std::exception_ptr& e : shared->failed)
    if (e) std::rethrow_exception(e);
}

}  // namespace vm

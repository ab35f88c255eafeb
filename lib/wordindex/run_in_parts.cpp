#include "lib/wordindex/run_in_parts.h"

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

// What the threads share; a helper that starts after every part was taken
// finds none left and only lets go of it.
struct Parts {
  std::atomic<size_t> next{0};
  size_t count = 0;
  std::function<void(size_t)> part;  // called for the parts taken only
  std::mutex mutex;
  std::condition_variable allDone;
  size_t done = 0;
  std::vector<std::exception_ptr> failed;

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

}  // namespace

void RunInParts(size_t parts, size_t threads, const std::function<void(size_t)>& part) {
  auto shared = std::make_shared<Parts>();
  shared->count = parts;
  shared->part = part;
  shared->failed.resize(parts);
  for (size_t t = 1; t < std::min(threads, parts); ++t) {
    try {
      std::thread([shared] { shared->work(); }).detach();
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones there take the parts
    }
  }
  shared->work();
  std::unique_lock lock(shared->mutex);
  shared->allDone.wait(lock, [&] { return shared->done == shared->count; });
  for (const std::exception_ptr& e : shared->failed)
    if (e) std::rethrow_exception(e);
}

}  // namespace vm

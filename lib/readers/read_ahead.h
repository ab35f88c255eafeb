#pragma once
// A reader's read-ahead: one thread of its own fills items (the bytes of a
// message cut into lines, say) while the reader's caller works on the ones
// before, and hands them over strictly in the order they were made.
//
// The filling thread may touch only what the items are made from (the byte
// window of the source, its own buffers): whatever the reader does with an
// item (parse it, hand it to the run's services) stays on the caller's
// thread. At most `maxItems` items, or items of `maxBytes` together (one at
// least), wait at a time, so a fast source never fills the memory. Items
// are used again once given back: their buffers keep their memory.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace vm {

template <class Item>
class ReadAhead {
 public:
  // Fills an item; false when it is the last one.
  using Fill = std::function<bool(Item&)>;
  // What an item weighs against maxBytes.
  using Weigh = std::function<std::size_t(const Item&)>;

  ReadAhead() = default;
  ~ReadAhead() { stop(); }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Starts filling on the thread (after a stop() of any earlier run).
  void start(Fill fill, Weigh weigh, std::size_t maxItems, std::size_t maxBytes) {
    stop();
    fill_ = std::move(fill);
    weigh_ = std::move(weigh);
    maxItems_ = maxItems == 0 ? 1 : maxItems;
    maxBytes_ = maxBytes;
    stopping_ = false;
    ended_ = false;
    failure_ = nullptr;
    thread_ = std::thread([this] { run(); });
  }

  bool running() const { return thread_.joinable(); }

  // The next item, waiting until it is filled; null once the last one was
  // given back. What the filling threw is thrown here, in its turn.
  Item* next() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty() || ended_; });
    if (!ready_.empty()) return ready_.front().first.get();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    return nullptr;
  }

  // Gives the item next() answered back, for the filling of another.
  void done() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ready_.empty()) return;
    readyBytes_ -= ready_.front().second;
    spare_.push_back(std::move(ready_.front().first));
    ready_.pop_front();
    changed_.notify_all();
  }

  // Ends the filling (waiting for the item under way) and drops what waits.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& r : ready_) spare_.push_back(std::move(r.first));
    ready_.clear();
    readyBytes_ = 0;
    ended_ = true;
  }

 private:
  void run() {
    while (true) {
      std::unique_ptr<Item> item;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] {
          return stopping_ || ready_.empty() ||
                 (ready_.size() < maxItems_ && readyBytes_ < maxBytes_);
        });
        if (stopping_) break;
        if (!spare_.empty()) {
          item = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      if (!item) item = std::make_unique<Item>();
      bool more = false;
      std::exception_ptr failure;
      try {
        more = fill_(*item);
      } catch (...) {
        failure = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(mutex_);
      if (failure) {
        failure_ = failure;
        break;
      }
      const std::size_t weight = weigh_(*item);
      readyBytes_ += weight;
      ready_.emplace_back(std::move(item), weight);
      changed_.notify_all();
      if (!more) break;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }

  Fill fill_;
  Weigh weigh_;
  std::size_t maxItems_ = 1, maxBytes_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<std::unique_ptr<Item>, std::size_t>> ready_;
  std::deque<std::unique_ptr<Item>> spare_;
  std::size_t readyBytes_ = 0;
  bool stopping_ = false;
  bool ended_ = true;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace vm

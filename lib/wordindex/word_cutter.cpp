#include "lib/wordindex/word_cutter.h"

#include <cstring>

#include "lib/wordindex/index_message.h"
#include "lib/wordindex/word_cache.h"
#include "lib/wordindex/word_rule.h"

namespace vm {
namespace {

// The distinct words of the message being cut, by hash: a slot holds the
// message's stamp (upper half) and the word's number + 1. Kept per thread
// and reused, so that a message costs no clearing.
struct Seen {
  std::vector<uint64_t> slots;
  uint32_t stamp = 0;

  void start() {
    if (++stamp == 0) {
      std::fill(slots.begin(), slots.end(), 0);
      stamp = 1;
    }
    if (slots.empty()) slots.assign(1024, 0);
  }
  // The number of the word (a new one is added to out).
  uint32_t number(std::string_view w, MessageWords& out) {
    const uint64_t h = WordCache::hash(w);
    const size_t mask = slots.size() - 1;
    size_t i = static_cast<size_t>(h) & mask;
    for (;; i = (i + 1) & mask) {
      const uint64_t s = slots[i];
      if ((s >> 32) != stamp) break;
      const auto k = static_cast<uint32_t>((s & 0xffffffffu) - 1);
      if (out.words[k].hash == h && out.text(k) == w) return k;
    }
    const auto k = static_cast<uint32_t>(out.words.size());
    out.words.push_back(
        {static_cast<uint32_t>(out.chars.size()), static_cast<uint32_t>(w.size()), h});
    out.chars.append(w);
    slots[i] = (uint64_t{stamp} << 32) | (k + 1);
    if (out.words.size() * 2 > slots.size()) grow(out);
    return k;
  }
  // Twice the slots, the message's words placed again.
  void grow(const MessageWords& out) {
    slots.assign(slots.size() * 2, 0);
    const size_t mask = slots.size() - 1;
    for (uint32_t k = 0; k < out.words.size(); ++k) {
      size_t i = static_cast<size_t>(out.words[k].hash) & mask;
      while ((slots[i] >> 32) == stamp) i = (i + 1) & mask;
      slots[i] = (uint64_t{stamp} << 32) | (k + 1);
    }
  }
};

// Every index word of text[first..last], as the indexer takes them.
void cutStretch(std::string_view text, int32_t first, int32_t last, Seen& seen, MessageWords& out) {
  const std::string_view t = text.substr(0, static_cast<size_t>(last));
  int32_t p = first;
  char upper[40];
  for (;;) {
    const auto w = NextWord(t, p);
    if (!w) break;
    p = w->end + 1;
    // Only words of 2 to 39 characters can enter the index (IsIndexWord).
    const int32_t n = w->length();
    if (n < 2 || n >= 40) continue;
    const std::string_view word = UpperWord(t, *w, upper);
    if (!IsIndexWord(word, static_cast<unsigned char>(word[0]))) continue;
    out.occurrences.push_back(seen.number(word, out));
  }
}

}  // namespace

void CutMessageWords(std::string_view title, std::string_view text, TextStretch body,
                     MessageWords& out) {
  thread_local Seen seen;
  seen.start();
  out.clear();
  if (!title.empty()) cutStretch(title, 1, static_cast<int32_t>(title.size()), seen, out);
  if (body.first <= body.last) cutStretch(text, body.first, body.last, seen, out);
}

WordCutter::WordCutter(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WordCutter::~WordCutter() {
  {
    std::lock_guard<std::mutex> g(lock_);
    stopping_ = true;
    todo_.clear();
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

std::unique_ptr<WordCutter::Job> WordCutter::job() {
  if (spare_.empty()) return std::make_unique<Job>();
  std::unique_ptr<Job> j = std::move(spare_.back());
  spare_.pop_back();
  return j;
}

// The body chosen from the text, then its words and the title's.
void WordCutter::cut(Job& j) {
  if (!j.counts) {
    j.words.clear();
    return;
  }
  CutMessageWords(j.title, j.text, SelectBody(j.databaseType, j.text), j.words);
}

void WordCutter::submit(std::unique_ptr<Job> j) {
  Job* p = j.get();
  bytes_ += p->text.size();
  p->done = false;
  order_.push_back(std::move(j));
  if (threads_.empty()) {
    cut(*p);
    p->done = true;
    return;
  }
  std::lock_guard<std::mutex> g(lock_);
  todo_.push_back(p);
}

// A busy worker takes the next job when it is done with its own; idle ones
// are woken once for the jobs handed over since the last call.
void WordCutter::release() {
  if (threads_.empty()) return;
  bool wake;
  {
    std::lock_guard<std::mutex> g(lock_);
    wake = idle_ > 0 && !todo_.empty();
  }
  if (wake) wake_.notify_all();
}

WordCutter::Job* WordCutter::front() {
  if (order_.empty()) return nullptr;
  Job* p = order_.front().get();
  if (threads_.empty()) return p;
  std::unique_lock<std::mutex> g(lock_);
  if (p->done) return p;
  // Not taken by a worker yet (they are busy, or held up by other work on
  // the machine): cut here rather than wait. The oldest job waiting is the
  // first one handed over.
  if (!todo_.empty() && todo_.front() == p) {
    todo_.pop_front();
    g.unlock();
    cut(*p);
    g.lock();
    p->done = true;
    return p;
  }
  waiting_ = true;
  cut_.wait(g, [p] { return p->done; });
  waiting_ = false;
  return p;
}

void WordCutter::pop() {
  // A job still being cut is waited for before its storage is reused.
  (void)front();
  std::unique_ptr<Job> j = std::move(order_.front());
  order_.pop_front();
  bytes_ -= j->text.size();
  // A job kept for reuse keeps the room of an ordinary message, not of the
  // longest one it ever held.
  constexpr size_t kKept = size_t{16} << 10;
  if (j->text.capacity() > kKept) std::string().swap(j->text);
  const MessageWords& w = j->words;
  if (w.chars.capacity() + w.words.capacity() * sizeof(MessageWords::Word) +
          w.occurrences.capacity() * sizeof(uint32_t) >
      kKept)
    j->words = MessageWords();
  spare_.push_back(std::move(j));
}

void WordCutter::clear() {
  {
    std::lock_guard<std::mutex> g(lock_);
    // Jobs no worker has taken are left uncut.
    for (Job* j : todo_) j->done = true;
    todo_.clear();
  }
  while (!order_.empty()) pop();
}

// A worker: takes the oldest job not being cut, cuts it, says so.
void WordCutter::work() {
  std::unique_lock<std::mutex> g(lock_);
  for (;;) {
    ++idle_;
    wake_.wait(g, [this] { return stopping_ || !todo_.empty(); });
    --idle_;
    if (stopping_) return;
    Job* j = todo_.front();
    todo_.pop_front();
    g.unlock();
    cut(*j);
    g.lock();
    j->done = true;
    if (waiting_) cut_.notify_one();
  }
}

}  // namespace vm

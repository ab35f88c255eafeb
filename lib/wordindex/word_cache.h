#pragma once
// The indexer's words in memory: each word met during a run with its id and
// its count, kept for the whole run so that WordList is read once per word.
// Words whose count changed since the last flush (or that are new) are the
// changed ones; a flush writes them in alphabetical order and marks them
// written.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vm {

// A hash of words for containers looked up by string_view.
struct WordHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept;
};
using WordSet = std::unordered_set<std::string, WordHash, std::equal_to<>>;

class WordCache {
 public:
  enum State : uint8_t {
    Written = 0,  // WordList holds this count
    Counted = 1,  // in WordList with an older count
    Added = 2,    // not in WordList yet
  };
  struct Word {
    int32_t id = 0;
    int32_t count = 0;
    int32_t written = 0;       // the count WordList holds (0 for an added word)
    uint32_t lastMessage = 0;  // the serial of the last message counted
    State state = Written;
  };
  using Entry = std::pair<const std::string, Word>;

  // The word, or null. Entries stay where they are until clear().
  Entry* find(std::string_view word) {
    auto it = words_.find(word);
    return it == words_.end() ? nullptr : &*it;
  }
  // Adds a word not held yet; a new or changed word is listed as changed.
  Entry* insert(std::string_view word, const Word& w) {
    Entry& e = *words_.emplace(std::string(word), w).first;
    if (w.state != Written) changed_.push_back(&e);
    return &e;
  }
  // Marks a held word changed (listed once).
  void changed(Entry* e) {
    if (e->second.state != Written) return;
    e->second.state = Counted;
    changed_.push_back(e);
  }
  // The changed words in alphabetical order; the list starts again empty.
  std::vector<Entry*> takeChanged();
  bool anyChanged() const { return !changed_.empty(); }
  size_t size() const { return words_.size(); }
  bool empty() const { return words_.empty(); }
  void clear() {
    changed_.clear();
    words_.clear();
  }

 private:
  std::unordered_map<std::string, Word, WordHash, std::equal_to<>> words_;
  std::vector<Entry*> changed_;
};

}  // namespace vm

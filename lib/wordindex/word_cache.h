#pragma once
// The indexer's words in memory: each word met during a run with its id,
// its count and where its WordList record lies, kept for the whole run so
// that WordList is read once per word; the stop words are among them,
// marked. Words whose count changed since the last flush (or that are new)
// are the changed ones; a flush writes them in alphabetical order and marks
// them written.
//
// An open-addressing table of word numbers (with a part of each word's hash)
// over the words themselves, stored inline: one lookup touches the slot and
// the word.
#include <cstdint>
#include <string_view>
#include <vector>

namespace vm {

class WordCache {
 public:
  static constexpr size_t kLongest = 39;  // longer words never enter the index

  enum State : uint8_t {
    Written = 0,  // WordList holds this count (or the word is only a stop word)
    Counted = 1,  // in WordList with an older count
    Added = 2,    // not in WordList yet
  };
  struct Word {
    int32_t id = 0;
    int32_t count = 0;
    uint32_t record = 0;       // its WordList position, 0 unknown
    uint32_t lastMessage = 0;  // the serial of the last message counted
    State state = Written;
    bool stop = false;  // a stop word: never indexed
  };
  using Ref = uint32_t;  // a word's number in the cache, valid until clear()

  // The word's number, or kNone.
  static constexpr Ref kNone = UINT32_MAX;
  Ref find(std::string_view word) const;
  // Adds a word not held yet (at most kLongest characters); a new or
  // changed word is listed as changed.
  Ref insert(std::string_view word, const Word& w);
  Word& operator[](Ref r) { return words_[r].word; }
  std::string_view text(Ref r) const { return {words_[r].text, words_[r].length}; }
  // Marks a held word changed (listed once).
  void changed(Ref r) {
    Word& w = words_[r].word;
    if (w.state != Written) return;
    w.state = Counted;
    changed_.push_back(r);
  }
  // The changed words in alphabetical (byte) order; the list starts again
  // empty.
  std::vector<Ref> takeChanged();
  bool anyChanged() const { return !changed_.empty(); }
  size_t size() const { return words_.size(); }
  bool empty() const { return words_.empty(); }
  void clear();

 private:
  struct Stored {
    char text[kLongest];
    uint8_t length = 0;
    Word word;
  };
  static uint64_t hash(std::string_view s);
  void place(Ref r);
  void grow();

  std::vector<Stored> words_;
  // Per slot: 0 empty, else (the hash's upper half << 32) | (number + 1).
  std::vector<uint64_t> slots_;
  std::vector<Ref> changed_;
};

}  // namespace vm

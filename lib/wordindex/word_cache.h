#pragma once
// The indexer's words in memory: each word met during a run with its id,
// its count and where its WordList record lies, kept for the whole run so
// that WordList is read once per word; the stop words are among them,
// marked. Words whose count changed since the last flush (or that are new)
// are the changed ones; a flush takes them in alphabetical order, writes them and marks
// them written.
//
// An open-addressing table of word places (with a part of each word's hash)
// over the words themselves. Each word is stored once, its figures followed
// by its characters, in blocks that are never moved: one lookup touches the
// slot and the word, and the cache grows without copying what it holds.
#include <cstdint>
#include <cstring>
#include <memory>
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
  using Ref = uint32_t;  // where a word lies in the cache, valid until clear()

  // The word's number, or kNone.
  static constexpr Ref kNone = UINT32_MAX;
  Ref find(std::string_view word) const { return find(word, hash(word)); }
  // The same with the word's hash worked out ahead (hash()).
  Ref find(std::string_view word, uint64_t h) const;
  // Adds a word not held yet (at most kLongest characters); a new or
  // changed word is listed as changed.
  Ref insert(std::string_view word, const Word& w) { return insert(word, hash(word), w); }
  Ref insert(std::string_view word, uint64_t h, const Word& w);
  // The hash that find and insert take; the same for the same bytes on any
  // thread.
  static uint64_t hash(std::string_view s);
  // Asks for the slot a word of this hash starts at to be brought into the
  // cache ahead of its look-up.
  void prefetch(uint64_t h) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[static_cast<size_t>(h) & (slots_.size() - 1)]);
  }
  Word& operator[](Ref r) { return *reinterpret_cast<Word*>(at(r)); }
  // Asks for a held word to be brought into the cache ahead of its use.
  void prefetchWord(Ref r) const { __builtin_prefetch(at(r)); }
  std::string_view text(Ref r) const {
    const char* p = at(r);
    return {p + kText, static_cast<unsigned char>(p[kLength])};
  }
  // Marks a held word changed (listed once).
  void changed(Ref r) {
    Word& w = (*this)[r];
    if (w.state != Written) return;
    w.state = Counted;
    changed_.push_back(r);
  }
  // The changed words in alphabetical (byte) order; the list starts again
  // empty.
  std::vector<Ref> takeChanged();
  bool anyChanged() const { return !changed_.empty(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Forgets every word and gives the memory back.
  void clear();

 private:
  // A word: its Word, its length (one byte), its characters, padded to
  // the Word's alignment; a Ref is (block << kBlockBits) | offset.
  static constexpr size_t kLength = sizeof(Word);
  static constexpr size_t kText = kLength + 1;
  static constexpr unsigned kBlockBits = 20;
  static constexpr size_t kBlock = size_t{1} << kBlockBits;
  const char* at(Ref r) const { return blocks_[r >> kBlockBits].get() + (r & (kBlock - 1)); }
  char* at(Ref r) { return blocks_[r >> kBlockBits].get() + (r & (kBlock - 1)); }
  static size_t bytes(size_t length) {
    return (kText + length + alignof(Word) - 1) / alignof(Word) * alignof(Word);
  }
  void place(Ref r, uint64_t h);
  void grow();

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<size_t> ends_;  // bytes used of each block but the last
  size_t used_ = kBlock;      // bytes used of the last block
  size_t size_ = 0;           // words held
  // Per slot: 0 empty, else (the hash's upper half << 32) | (number + 1).
  std::vector<uint64_t> slots_;
  std::vector<Ref> changed_;
};

}  // namespace vm

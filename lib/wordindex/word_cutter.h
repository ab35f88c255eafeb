#pragma once
// Cutting the indexer's messages into words on worker threads, ahead of the
// run, which takes the results in the order it handed the messages over.
//
// A message's words are those the word rule finds in its title and body
// stretch that may enter the index (IsIndexWord), upper-cased. Each distinct
// word is listed once, in the order of its first occurrence, with its hash
// for the word cache; every occurrence is listed in text order by the
// number of its distinct word, so that the run sees each occurrence as
// before, but looks up each word once per message.
//
// The cutting touches no file and no state of the run: the run reads the
// texts and titles itself (the record files are used on its thread only).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lib/wordindex/text_selection.h"

namespace vm {

struct MessageWords {
  struct Word {
    uint32_t offset = 0;  // into chars
    uint32_t length = 0;
    uint64_t hash = 0;  // WordCache::hash
  };
  std::string chars;                  // the distinct words, one after another
  std::vector<Word> words;            // distinct, in order of first occurrence
  std::vector<uint32_t> occurrences;  // every occurrence: its word's number

  std::string_view text(uint32_t k) const {
    return std::string_view(chars).substr(words[k].offset, words[k].length);
  }
  void clear() {
    chars.clear();
    words.clear();
    occurrences.clear();
  }
};

// The words of the title and of text[body.first..body.last] (1-based).
void CutMessageWords(std::string_view title, std::string_view text, TextStretch body,
                     MessageWords& out);

class WordCutter {
 public:
  // One message handed over: what the run read, and the words once cut.
  struct Job {
    uint32_t number = 0;   // TXT:MSGNUMBER
    int64_t position = 0;  // its MsgText position
    bool counts = false;   // SelectTitle
    std::string title;
    std::string text;
    int databaseType = 0;
    MessageWords words;  // filled by the cutting
   private:
    friend class WordCutter;
    bool done = false;  // under the cutter's lock
  };

  // Cuts on `threads` workers (none: on the caller's thread at hand-over).
  explicit WordCutter(unsigned threads);
  ~WordCutter();
  WordCutter(const WordCutter&) = delete;
  WordCutter& operator=(const WordCutter&) = delete;

  // A job to fill and hand over (reused storage).
  std::unique_ptr<Job> job();
  // Hands a job over; its words are cut in the background once released.
  void submit(std::unique_ptr<Job> j);
  // Sets the workers on the jobs handed over.
  void release();
  // Jobs handed over and not yet taken, and the bytes of their texts.
  size_t waiting() const { return order_.size(); }
  size_t waitingBytes() const { return bytes_; }
  // The oldest job handed over, once its words are cut; null when none is.
  Job* front();
  // Drops the oldest job (once cut).
  void pop();
  // Drops every job not taken yet.
  void clear();

 private:
  void work();
  static void cut(Job& j);

  std::vector<std::thread> threads_;
  std::mutex lock_;
  std::condition_variable wake_;  // a job to cut, or the end
  std::condition_variable cut_;   // a job cut
  std::deque<Job*> todo_;         // under lock_
  bool stopping_ = false;         // under lock_
  unsigned idle_ = 0;             // workers waiting for a job, under lock_
  bool waiting_ = false;          // the run waits for a job to be cut, under lock_
  // The run's side only:
  std::deque<std::unique_ptr<Job>> order_;
  std::vector<std::unique_ptr<Job>> spare_;
  size_t bytes_ = 0;
};

}  // namespace vm

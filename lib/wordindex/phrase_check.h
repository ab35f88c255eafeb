#pragma once
// The phrase check (PARCEBLOB): keeps only the candidates whose text holds
// the phrase words as consecutive words. Stepped by timer ticks, up to five
// candidates a tick, from the lowest id up; Cancel returns the untested
// candidates as they are.
#include "lib/wordindex/search_types.h"

namespace vm {

class PhraseCheck {
 public:
  PhraseCheck(const PhraseWordQueue& phrase, SearchResultQueue& candidates, SearchState& state);
  ~PhraseCheck();
  // One timer tick; false when no candidate is left (the check has ended).
  bool tick();
  // The Cancel button.
  void cancel();
  // The visible image of the animation (1 to 3).
  int image() const { return image_; }

 private:
  void end();

  std::vector<std::string> words_;
  SearchResultQueue& candidates_;
  SearchState& state_;
  size_t next_;  // candidates at [0, next_) are untested
  int image_ = 1;
  int direction_ = 1;
  int ticks_ = 0;
  bool open_ = false;
};

// Runs the whole check without pauses.
void PARCEBLOB(const PhraseWordQueue& phrase, SearchResultQueue& candidates, SearchState& state);

}  // namespace vm

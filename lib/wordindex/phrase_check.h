#pragma once
// The phrase check (PARCEBLOB): keeps only the candidates whose text holds
// the phrase words as consecutive words. Stepped by timer ticks, up to five
// candidates a tick, from the lowest id up; Cancel returns the untested
// candidates as they are.
#include <functional>

#include "lib/wordindex/search_types.h"

namespace vm {

class PhraseCheck {
 public:
  PhraseCheck(const PhraseWordQueue& phrase, SearchResultQueue& candidates, SearchState& state);
  ~PhraseCheck();
  // One timer tick; false when no candidate is left (the check has ended).
  bool tick();
  // Every candidate left, in one transaction (the check without a window).
  void runToEnd();
  // The Cancel button.
  void cancel();
  // True until the check has ended (no candidate left, or cancelled).
  bool running() const { return open_; }
  // The visible image of the animation (1 to 3).
  int image() const { return image_; }

 private:
  void end();
  bool checkFive();

  std::vector<std::string> words_;
  SearchResultQueue& candidates_;
  SearchState& state_;
  size_t next_;  // candidates at [0, next_) are untested
  int image_ = 1;
  int direction_ = 1;
  int ticks_ = 0;
  bool open_ = false;
};

// The window of the check ("Phrase Search"): steps the check on timer
// ticks and offers Cancel; it returns when the check has ended. Without a
// window (the logic's tests) the check runs without pauses.
using PhraseCheckWindow = std::function<void(PhraseCheck& check)>;
void setPhraseCheckWindow(PhraseCheckWindow window);

// Runs the check in its window.
void PARCEBLOB(const PhraseWordQueue& phrase, SearchResultQueue& candidates, SearchState& state);

}  // namespace vm

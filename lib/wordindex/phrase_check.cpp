#include "lib/wordindex/phrase_check.h"

#include <algorithm>

#include "lib/files/file_layer.h"
#include "lib/files/records.h"
#include "lib/wordindex/phrase_match.h"
#include "platform/core/messages.h"
#include "platform/store/transaction.h"

namespace vm {

// Candidates sorted by id, highest first; the lowest is tested first.
PhraseCheck::PhraseCheck(const PhraseWordQueue& phrase, SearchResultQueue& candidates,
                         SearchState& state)
    : candidates_(candidates), state_(state) {
  for (const auto& p : phrase) words_.push_back(p.word);
  std::sort(candidates_.begin(), candidates_.end(),
            [](const SearchHit& a, const SearchHit& b) { return a.id > b.id; });
  next_ = candidates_.size();
  OP_CLOSE(OpenShared, {FileNo::MsgText});
  open_ = true;
}

// MsgText is closed when the check did not end by itself.
PhraseCheck::~PhraseCheck() {
  if (open_) OP_CLOSE(CloseCounted, {FileNo::MsgText});
}

// Up to five candidates, from the end of the queue towards its start.
bool PhraseCheck::tick() {
  if (!open_) return false;
  if (++ticks_ % 4 == 0) {
    if (image_ + direction_ < 1 || image_ + direction_ > 3) direction_ = -direction_;
    image_ += direction_;
  }
  // One transaction serves the tick's look-ups, so that the file is locked
  // once a tick, not once a text (a failure to begin is of no consequence
  // to reads).
  store::Transaction t;
  t.begin({&MsgText()}, 1);
  const bool more = checkFive();
  if (t.active()) t.commit();
  if (!more) end();
  return more;
}

// Without a window nothing waits between the ticks: one transaction serves
// every look-up.
void PhraseCheck::runToEnd() {
  if (!open_) return;
  {
    store::Transaction t;
    t.begin({&MsgText()}, 1);
    while (checkFive()) {
    }
    if (t.active()) t.commit();
  }
  end();
}

// The five candidates of a tick; false when none is left.
bool PhraseCheck::checkFive() {
  for (int n = 0; n < 5; ++n) {
    if (next_ == 0) return false;
    --next_;
    auto& text = MsgText();
    text.clear();
    text.rec().MSGNUMBER = candidates_[next_].id;
    const bool keep =
        text.get(TXT::IdKey) == store::Ok && TextHasPhrase(text.memo(TXT::MSGTEXT), words_);
    if (!keep) candidates_.erase(candidates_.begin() + static_cast<long>(next_));
  }
  return next_ != 0;
}

// Cancel: the untested candidates stay, the phrase flag goes.
void PhraseCheck::cancel() {
  state_.PhraseFlag = 0;
  end();
}

// The end: MsgText closed, a warning when nothing is left.
void PhraseCheck::end() {
  if (!open_) return;
  OP_CLOSE(CloseCounted, {FileNo::MsgText});
  open_ = false;
  if (candidates_.empty())
    message("No documents contain the phrase. Sorry!", "Try again", Icon::Exclamation);
}

namespace {
PhraseCheckWindow& checkWindow() {
  static PhraseCheckWindow window;
  return window;
}
}  // namespace

void setPhraseCheckWindow(PhraseCheckWindow window) { checkWindow() = std::move(window); }

// The check in its window, or without pauses when there is none.
void PARCEBLOB(const PhraseWordQueue& phrase, SearchResultQueue& candidates, SearchState& state) {
  PhraseCheck check(phrase, candidates, state);
  if (checkWindow())
    checkWindow()(check);
  else
    check.runToEnd();
}

}  // namespace vm

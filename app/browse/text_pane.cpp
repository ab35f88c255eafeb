/*
 * Keeps a mail's text, the page on show and the selected hit in step. show loads the text through
 * the shared pager, runs the finder over the whole of it and selects the first hit. Selecting a
 * hit turns pages until its start is on show, while a page button turns the page first and then
 * looks for a hit on it.
 */
#include "app/browse/text_pane.h"

#include "app/browse/text_pager.h"
#include "lib/files/records.h"
#include "platform/core/text.h"

namespace vm {
namespace {

// A hit lies after, before or on the page.
bool startsAt(const WordSpan& hit, const WordSpan& sel) { return hit.start == sel.start; }

}  // namespace

void MailTextPane::show(uint32_t mailId, const std::string& subject, HitFinder finder) {
  mailId_ = mailId;
  pages_ = page_ = 0;
  hits_.clear();
  selection_ = {};
  hitIndex_ = 0;
  previousHit_ = nextHit_ = false;
  // Kept because each page turn loads the text again: with another header in front, the hit
  // positions would no longer match.
  subject_ = finder ? std::string(clip(subject)) : std::string();
  MsgPage page;
  if (SplitMsgText(1, mailId, page, subject_) == 1) {
    pages_ = page.pageCount;
    page_ = 1;
  }
  text_ = page.text;
  first_ = page_ ? page.firstPosition : 1;
  last_ = page_ ? page.lastPosition : static_cast<int32_t>(text_.size());
  offset_ = page_ ? page.displayOffset : 0;
  std::string_view whole = messagePager().text();
  if (!finder) return;
  // The view points into the shared pager's text, so the finder runs before select, which may load
  // that text again.
  hits_ = finder(whole);
  if (!hits_.empty()) select(1);
}

void MailTextPane::clear() {
  text_.clear();
  mailId_ = 0;
  pages_ = page_ = 0;
  hits_.clear();
  selection_ = {};
  hitIndex_ = 0;
  previousHit_ = nextHit_ = false;
}

void MailTextPane::showPage(int page) {
  // The pager serves every browse: the text is loaded again first.
  MsgPage shown;
  // This load also fills shown.pageCount, by which the pager tells whether page 2 is the last one.
  SplitMsgText(1, mailId_, shown, subject_);
  SplitMsgText(page + 1, mailId_, shown, subject_);
  text_ = shown.text;
  page_ = page;
  first_ = shown.firstPosition;
  last_ = shown.lastPosition;
  offset_ = shown.displayOffset;
}

// Selects a hit, turning to the page that holds it.
void MailTextPane::select(std::size_t hit) {
  const WordSpan& h = hits_[hit - 1];
  while (pages_ > 0 && h.start < first_ && page_ > 1) showPage(page_ - 1);
  while (pages_ > 0 && h.start > last_ && page_ < pages_) showPage(page_ + 1);
  selection_ = h;
  hitIndex_ = hit;
  previousHit_ = hit >= 2;
  nextHit_ = hit < hits_.size();
}

bool MailTextPane::nextHit() {
  for (std::size_t i = 1; i <= hits_.size(); ++i) {
    const WordSpan& h = hits_[i - 1];
    // The search compares positions and not hitIndex_, so it also works from the empty selection a
    // page turn can leave.
    bool skip =
        h.start <= selection_.start && !(startsAt(h, selection_) && h.end != selection_.end);
    if (skip) continue;
    select(i);
    return true;
  }
  nextHit_ = false;
  return false;
}

bool MailTextPane::previousHit() {
  for (std::size_t i = hits_.size(); i >= 1; --i) {
    const WordSpan& h = hits_[i - 1];
    bool skip =
        h.start >= selection_.start && !(startsAt(h, selection_) && h.end != selection_.end);
    if (skip) continue;
    select(i);
    return true;
  }
  previousHit_ = false;
  return false;
}

// After a page turn: the first hit from the page's start. A hit beyond the
// page leaves nothing selected and counts as the next one; no hit left
// disables next-hit.
void MailTextPane::selectFirstOnPage() {
  if (hits_.empty()) return;
  selection_ = {first_, first_ - 1};  // nothing selected, at the page's start
  for (std::size_t i = 1; i <= hits_.size(); ++i) {
    const WordSpan& h = hits_[i - 1];
    if (h.start < first_) continue;
    if (h.start > last_) {
      hitIndex_ = i - 1;
      previousHit_ = hitIndex_ >= 2;
      nextHit_ = true;
      return;
    }
    select(i);
    return;
  }
  // Every hit starts before this page, so only a step back can find one.
  nextHit_ = false;
  previousHit_ = true;
}

bool MailTextPane::nextPage() {
  if (!nextPageEnabled()) return false;
  showPage(page_ + 1);
  selectFirstOnPage();
  return true;
}

bool MailTextPane::previousPage() {
  if (!previousPageEnabled()) return false;
  showPage(page_ - 1);
  selectFirstOnPage();
  return true;
}

WordSpan MailTextPane::pageSelection() const {
  if (selection_.start == 0 || selection_.end < selection_.start) return {};
  // On a page 2 starting at 23961 the offset is 23945, so a hit there lands on 16, just behind the
  // 15-character marker.
  return {selection_.start - offset_, selection_.end - offset_};
}

int MailTextPane::paneIndex(std::string_view page, int32_t position) {
  // One is taken off for each CR LF lying wholly before the position: in "a", CR, LF, "b",
  // position 4 gives 3 - 1 = 2.
  int index = position - 1;
  for (int32_t i = 1; i + 1 < position && static_cast<std::size_t>(i) < page.size(); ++i)
    if (page[i - 1] == '\r' && page[i] == '\n') --index;
  return index;
}

}  // namespace vm

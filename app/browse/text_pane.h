#pragma once
// The text pane of the mail browse: the text of the current mail, read
// from MsgText by the mail's id; a mail without a text row shows an empty
// pane. With the pager (text_pager.h) in the build, a long text is shown a
// page at a time with its continuation markers and the page buttons step
// through the pages; without it the whole text is shown. A page is never
// cut either way.
//
// Hits. Where the view highlights (the key-word view under the word index
// with a word chosen, the search view) the text gets "Subject: " + the
// row's subject + CR LF CR LF in front, the hit positions are computed over
// that whole text, and the first hit is selected. Positions are 1-based
// over the whole text, CR and LF one character each; the selection is
// kept as whole-text positions and turned into the page on show (its
// offset) and into the screen's characters (paneIndex) by the window.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "lib/wordindex/word_rule.h"

namespace vm {

class MailTextPane {
 public:
  // Computes the hits of a whole text (already with its subject line).
  using HitFinder = std::function<WordPosQueue(std::string_view whole)>;

  // Shows the text of the mail (MsgText open), its first page when paged.
  // With a finder, the subject goes in front and the first hit is selected.
  void show(uint32_t mailId, const std::string& subject = {}, HitFinder hits = {});
  void clear();
  // The page on show, in the 8-bit character set (NUL bytes kept).
  const std::string& text() const { return text_; }
  uint32_t mailId() const { return mailId_; }

  // Pages: 0 when the text is not paged, else 2 or 3; the page on show.
  int pages() const { return pages_; }
  int page() const { return page_; }
  bool previousPageEnabled() const { return pages_ > 0 && page_ > 1; }
  bool nextPageEnabled() const { return pages_ > 0 && page_ < pages_; }
  // The next or previous page (the first hit on it is selected); false
  // when there is none.
  bool nextPage();
  bool previousPage();

  // Hits, the selection and the hit buttons.
  const WordPosQueue& hits() const { return hits_; }
  bool hitButtonsShown() const { return !hits_.empty(); }
  bool previousHitEnabled() const { return previousHit_; }
  bool nextHitEnabled() const { return nextHit_; }
  bool nextHit();
  bool previousHit();
  // The selection as whole-text positions (0, 0 for none) and as 1-based
  // positions in the page on show.
  WordSpan selection() const { return selection_; }
  WordSpan pageSelection() const;

  // The 0-based index on the screen of a 1-based page position: the screen
  // shows each CR LF as one line break.
  static int paneIndex(std::string_view page, int32_t position);

 private:
  void showPage(int page);
  void select(std::size_t hit);  // 1-based
  void selectFirstOnPage();
  int32_t offset() const { return offset_; }

  std::string text_;
  uint32_t mailId_ = 0;
  std::string subject_;
  int pages_ = 0;
  int page_ = 0;
  int32_t first_ = 1, last_ = 0, offset_ = 0;  // the page in whole-text positions
  WordPosQueue hits_;
  WordSpan selection_;
  std::size_t hitIndex_ = 0;
  bool previousHit_ = false, nextHit_ = false;
};

}  // namespace vm

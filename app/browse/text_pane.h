#pragma once
// The text pane of the mail browse: the text of the current mail, read
// from MsgText by the mail's id; a mail without a text row shows an empty
// pane. With the pager (text_pager.h) in the build, a long text is shown a
// page at a time with its continuation markers and the page buttons step
// through the pages; without it the whole text is shown. A page is never
// cut either way.
#include <cstdint>
#include <string>

namespace vm {

class MailTextPane {
 public:
  // Shows the text of the mail (MsgText open), its first page when paged.
  void show(uint32_t mailId);
  void clear();
  // The page on show, in the 8-bit character set (NUL bytes kept).
  const std::string& text() const { return text_; }
  uint32_t mailId() const { return mailId_; }

  // Pages: 0 when the text is not paged, else 2 or 3; the page on show.
  int pages() const { return pages_; }
  int page() const { return page_; }
  bool previousPageEnabled() const { return pages_ > 0 && page_ > 1; }
  bool nextPageEnabled() const { return pages_ > 0 && page_ < pages_; }
  // The next or previous page; false when there is none.
  bool nextPage();
  bool previousPage();

 private:
  void showPage(int page);

  std::string text_;
  uint32_t mailId_ = 0;
  int pages_ = 0;
  int page_ = 0;
};

}  // namespace vm

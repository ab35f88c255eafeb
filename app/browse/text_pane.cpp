#include "app/browse/text_pane.h"

#include "lib/files/records.h"
#include "platform/core/text.h"

#if __has_include("app/browse/text_pager.h")
#include "app/browse/text_pager.h"
#define VM_HAVE_TEXT_PAGER 1
#else
#define VM_HAVE_TEXT_PAGER 0
#endif

namespace vm {

void MailTextPane::show(uint32_t mailId) {
  mailId_ = mailId;
  pages_ = page_ = 0;
#if VM_HAVE_TEXT_PAGER
  MsgPage page;
  if (SplitMsgText(1, mailId, page, "") == 1) {
    pages_ = page.pageCount;
    page_ = 1;
  }
  text_ = page.text;
#else
  auto& t = MsgText();
  t.clear();
  t.rec().MSGNUMBER = mailId;
  if (t.get(TXT::IdKey) != 0) {
    text_.clear();
    return;
  }
  text_ = std::string(clip(t.memo(TXT::MSGTEXT)));
#endif
}

void MailTextPane::clear() {
  text_.clear();
  mailId_ = 0;
  pages_ = page_ = 0;
}

void MailTextPane::showPage(int page) {
#if VM_HAVE_TEXT_PAGER
  // Page 1 is the pager's action 2, page 2 action 3, page 3 action 4.
  // The pager serves every browse: the text is loaded again first.
  MsgPage shown;
  SplitMsgText(1, mailId_, shown, "");
  SplitMsgText(page + 1, mailId_, shown, "");
  text_ = shown.text;
  page_ = page;
#else
  (void)page;
#endif
}

bool MailTextPane::nextPage() {
  if (!nextPageEnabled()) return false;
  showPage(page_ + 1);
  return true;
}

bool MailTextPane::previousPage() {
  if (!previousPageEnabled()) return false;
  showPage(page_ - 1);
  return true;
}

}  // namespace vm

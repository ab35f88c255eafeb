#pragma once
// The text pane of the mail browse: the text of the current mail, read
// from MsgText by the mail's id. A mail without a text row shows an empty
// pane. The whole text is shown, never cut; the pages of long texts, their
// markers and the hit highlighting come with the pager.
#include <cstdint>
#include <string>

namespace vm {

class MailTextPane {
 public:
  // Shows the text of the mail (MsgText open).
  void show(uint32_t mailId);
  void clear();
  // The text on show, in the 8-bit character set (NUL bytes kept).
  const std::string& text() const { return text_; }
  uint32_t mailId() const { return mailId_; }

 private:
  std::string text_;
  uint32_t mailId_ = 0;
};

}  // namespace vm

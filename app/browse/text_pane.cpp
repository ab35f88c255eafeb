#include "app/browse/text_pane.h"

#include "lib/files/records.h"
#include "platform/core/text.h"

namespace vm {

void MailTextPane::show(uint32_t mailId) {
  mailId_ = mailId;
  auto& t = MsgText();
  t.clear();
  t.rec().MSGNUMBER = mailId;
  if (t.get(TXT::IdKey) != 0) {
    text_.clear();
    return;
  }
  text_ = std::string(clip(t.memo(TXT::MSGTEXT)));
}

void MailTextPane::clear() {
  text_.clear();
  mailId_ = 0;
}

}  // namespace vm

#include "app/browse/copy_print_menu.h"

#include "app/browse/popup_menu.h"
#include "lib/files/message_copy.h"
#include "lib/files/message_print.h"
#include "platform/core/events.h"
#include "platform/core/status_line.h"

namespace vm {
namespace {

bool knownKind(int kind) { return kind == ForumMessageKind || kind == MailKind; }

// A copy by CopyMsg's mode; a copy into SaveMsg.Txt says on the status line
// where the file is.
void copy(int mode, uint32_t id, int kind) {
  CopyMsg(mode, id, kind);
  if (mode == CopyToClipboard) return;
  bool append = mode == AppendToSaveFile || mode == AppendAllToSaveFile;
  showStatusText((append ? "Appended to " : "Copied to ") + SaveMsgPath());
}

}  // namespace

void CopyPrintEvent(int kind, uint32_t id, int event) {
  if (!knownKind(kind)) return;
  // The five copy events are in the order of CopyMsg's modes 1 to 5.
  if (event >= ev::CopyMessage && event <= ev::AppendThreadToFile)
    copy(event - ev::CopyMessage + 1, id, kind);
  else if (event == ev::PrintMessage)
    PrintMsg(PrintOne, id, kind);
  else if (event == ev::PrintThread)
    PrintMsg(PrintConversation, id, kind);
}

void CopyPrintPopup(uint32_t id, int kind) {
  if (!knownKind(kind)) return;
  const int item =
      showPopupMenu(kind == ForumMessageKind ? kForumCopyPrintItems : kMailCopyPrintItems);
  if (item >= 1 && item <= 5)
    copy(item, id, kind);
  else if (item == 6)
    PrintMsg(PrintOne, id, kind);
  else if (item == 7)
    PrintMsg(PrintConversation, id, kind);
}

}  // namespace vm

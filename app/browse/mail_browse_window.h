#pragma once
// BROWSEMAIL: the window in which the user reads a mail database. A list
// of mail above the text of the selected mail, the eight view tabs, the
// filter row (label, entry, look-up button), the bookmark and Close. The
// window shows what its MailBrowse says and forwards what the user does;
// it registers as "BrowseMail" in "NotToolsGroup" on a thread of its own.
// It is the browse window (browse_window.h) of the mail kind
// (browse_window_kinds.h).
//
// Keys on the list: the arrows, pages, Home and End move (the list
// engine); Ctrl+Up and Ctrl+Down step the person (views 3 to 5); Ctrl+F
// restricts to the row's person; Delete marks the mail delete; letters,
// digits and the space bar go to the type-ahead (views 2 to 5). The right
// mouse button opens the status popup for the selected mail, its partner
// and the mailbox.
//
// Events of its thread: those of every browse window; 1362/1363 step the
// previous / next person, 1364 is Standard Search (MAILFIND), 1365 Attach
// Topics (CLASSIFY); a shown find result brings the window to the front.
//
// Layout: window position in slot 22 (23 on a small screen), the five
// column widths in list 10 and the pane geometry in list 2.
#include "app/browse/browse_window.h"
#include "app/browse/browse_window_kinds.h"
#include "app/browse/mail_browse.h"

namespace vm {

using MailRowColours = BrowseRowColours<MailBrowse>;

class MailBrowseWindow final : public BrowseWindow<MailBrowseKind> {
 public:
  MailBrowseWindow();

 protected:
  QStringList columns() const override;
  bool filterKey() override;
  bool filterButton() override;
  void toFront() override;
};

// Opens the mail browse, or brings the open one to the front.
MailBrowseWindow* openMailBrowse();
// The procedure the dispatcher starts (command 7 on a mail database).
void BROWSEMAIL();
// Plugs "BROWSEMAIL" into the dispatcher.
void registerMailBrowse();

}  // namespace vm

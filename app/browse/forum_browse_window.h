#pragma once
// BROWSEMSGNMBR: the window in which the user reads a forum or newsgroup
// database. A list of message headers (thread, sender, receiver and, for
// forums, section) above a header line (date, number, replied-to number)
// and the text of the selected message; nine view tabs (no Section tab for
// a newsgroup), the filter row (label, entry, look-up button), the
// bookmark, hit and page buttons and Close. The window shows what its
// ForumBrowse says and forwards what the user does; it registers as
// "BrowseMsgNmbr" in "NotToolsGroup" on a thread of its own. It is the
// browse window (browse_window.h) of the forum kind (browse_window_kinds.h)
// with the header line and the thread tree.
//
// Keys on the list: Ctrl+Up / Ctrl+Down step the thread, the section's
// thread or the person (views 2 to 5); Ctrl+F filters by the row; Delete
// marks the message delete; letters, digits and the space bar go to the
// type-ahead. The right mouse button opens the status popup for the
// database, the row's section, its thread and the message.
//
// Events of its thread, besides those of every browse window:
//   1315      start the thread tree, or bring it to the front
//   1316      the thread tree closed
//   1317      show the message the thread tree asks for
//   1321      tell the thread tree the current message moved
//   1364      Standard Search: the text find window
// The thread tree ("ThreadTree", procedure THREADTREE) and the text find
// ("FindText", procedure TEXTFIND) are other windows of the program: this
// one finds them by name in the registry and starts them through the
// procedure starter; while they are not part of the program nothing opens.
//
// Layout: window position in slot 5 (6 on a small screen), column widths
// in list 5 and pane geometry in list 1, all in dialogue units.
#include <string>

#include "app/browse/browse_window.h"
#include "app/browse/browse_window_kinds.h"
#include "app/browse/forum_browse.h"

namespace vm {

using ForumRowColours = BrowseRowColours<ForumBrowse>;

class ForumBrowseWindow final : public BrowseWindow<ForumBrowseKind> {
 public:
  ForumBrowseWindow();

  QLineEdit* headerDate() const { return headerDate_; }
  QLineEdit* headerNumber() const { return headerNumber_; }
  QLineEdit* headerReply() const { return headerReply_; }
  bool threadTreeOpen() const { return treeOpen_; }

 protected:
  QStringList columns() const override;
  QWidget* makeLowerPane() override;
  bool tabShown(int view) const override;
  // The entries' font and the header line's, the header's colour and the
  // date picture; the thread tree opens with the browse unless display
  // setting 40 says otherwise.
  void setEntryFonts() override;
  void opened() override;
  void refreshMore() override;
  // The thread tree and the topic tree this window started follow it.
  void currentChanged() override;
  bool filterKey() override;
  bool filterButton() override;
  void toFront() override;
  bool kindEvent(int event) override;

 private:
  void openThreadTree();

  QLineEdit* headerDate_ = nullptr;
  QLineEdit* headerNumber_ = nullptr;
  QLineEdit* headerReply_ = nullptr;
  std::string datePicture_;
  bool newsgroup_ = false;
  bool treeOpen_ = false;  // this window started the thread tree, still open
};

// Opens the forum browse, or brings the open one to the front.
ForumBrowseWindow* openForumBrowse();
// The procedure the dispatcher starts (command 7 on a forum or newsgroup).
void BROWSEMSGNMBR();
// Plugs "BROWSEMSGNMBR" into the dispatcher, with the section and thread
// pick lists of the look-ups.
void registerForumBrowse();
// The section ("GP_SECTION") and thread ("GP_THREAD") pick list windows.
void installForumPickers();

}  // namespace vm

#pragma once
// BROWSEMSGNMBR: the window in which the user reads a forum or newsgroup
// database. A list of message headers (thread, sender, receiver and, for
// forums, section) above a header line (date, number, replied-to number)
// and the text of the selected message; nine view tabs (no Section tab for
// a newsgroup), the filter row (label, entry, look-up button), the
// bookmark, hit and page buttons and Close. The window shows what its
// ForumBrowse says and forwards what the user does; it registers as
// "BrowseMsgNmbr" in "NotToolsGroup" on a thread of its own.
//
// Keys on the list: Ctrl+Up / Ctrl+Down step the thread, the section's
// thread or the person (views 2 to 5); Ctrl+F filters by the row; Delete
// marks the message delete; letters, digits and the space bar go to the
// type-ahead. The right mouse button opens the status popup for the
// database, the row's section, its thread and the message.
//
// Events of its thread, besides the mail browse's (1024, 1280, 1300-1303,
// 1318, 1328, 1330, 1332-1337, 1344, 1349, 1362/1363, 1368, 1395):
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
// Layout: as the mail browse's, in window-position slot 5 (6 on a small
// screen), column widths in list 5 and pane geometry in list 1, all in
// dialogue units.
#include <QIdentityProxyModel>
#include <memory>

#include "app/browse/forum_browse.h"
#include "lib/wordindex/search_types.h"
#include "platform/qt/child_window.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabBar;
class QToolButton;

namespace vm {

namespace qt {
class ListView;
}

// Draws each row in its status colour.
class ForumRowColours : public QIdentityProxyModel {
 public:
  ForumRowColours(const ForumBrowse& browse, QObject* parent)
      : QIdentityProxyModel(parent), browse_(browse) {}
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  const ForumBrowse& browse_;
};

class ForumBrowseWindow : public qt::ChildWindow {
 public:
  static constexpr const char* RegistryName = "BrowseMsgNmbr";
  static constexpr const char* ThreadTreeName = "ThreadTree";
  static constexpr const char* ThreadTreeProcedure = "THREADTREE";
  static constexpr const char* TextFindName = "FindText";
  static constexpr const char* TextFindProcedure = "TEXTFIND";
  static constexpr int PositionSlot = 5, SmallScreenSlot = 6;
  static constexpr int ColumnList = 5, PaneList = 1;
  static constexpr int EventRefill = 1024, EventClose = 1280, EventFindStarted = 1300,
                       EventFindShow = 1301, EventFindShowToo = 1302, EventFindDone = 1303,
                       EventThreadTree = 1315, EventThreadTreeClosed = 1316,
                       EventThreadTreeShow = 1317, EventAskDelete = 1318,
                       EventTellThreadTree = 1321, EventFocusList = 1328, EventRecount = 1330,
                       EventPreviousStep = 1362, EventNextStep = 1363, EventStandardSearch = 1364,
                       EventAttachTopics = 1365, EventTopicTreeClosed = 1366,
                       EventTellTopicTree = 1367, EventShowRequest = 1368,
                       EventProfessionalSearch = 1395;

  ForumBrowseWindow();
  ~ForumBrowseWindow() override;

  // Opens the files and the window, restores the layout, fills the list;
  // starts the thread tree when display setting 40 is 0.
  void openBrowse();

  ForumBrowse& browse() { return *browse_; }
  QTabBar* tabs() const { return tabs_; }
  qt::ListView* listView() const { return list_; }
  QPlainTextEdit* textPane() const { return text_; }
  QLineEdit* entry() const { return entry_; }
  QToolButton* lookupButton() const { return lookup_; }
  QLabel* filterLabel() const { return label_; }
  QLineEdit* headerDate() const { return headerDate_; }
  QLineEdit* headerNumber() const { return headerNumber_; }
  QLineEdit* headerReply() const { return headerReply_; }
  QSplitter* splitter() const { return splitter_; }
  bool threadTreeOpen() const { return treeOpen_; }

  void focusGained();

 protected:
  bool onEvent(int event, int control) override;
  bool closeRequested() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void afterFill();
  void tabChosen(int index);
  void entryAccepted(bool forceList);
  void askDeleteDatabase();
  void restoreLayout();
  void saveLayout();
  bool listKey(int key, Qt::KeyboardModifiers modifiers);
  bool toolbarButton(int use);
  void statusPopup(int preset);
  void openThreadTree();
  void startFinder(const char* registryName, const char* procedure);
  void finish();
  QWidget* frameWidget();

  std::unique_ptr<ForumBrowse> browse_;
  QTabBar* tabs_ = nullptr;
  qt::ListView* list_ = nullptr;
  ForumRowColours* colours_ = nullptr;
  QLineEdit* headerDate_ = nullptr;
  QLineEdit* headerNumber_ = nullptr;
  QLineEdit* headerReply_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QLabel* label_ = nullptr;
  QLineEdit* entry_ = nullptr;
  QToolButton* lookup_ = nullptr;
  QToolButton* bookmark_ = nullptr;
  QToolButton* previousHit_ = nullptr;
  QToolButton* nextHit_ = nullptr;
  QToolButton* previousPage_ = nullptr;
  QToolButton* nextPage_ = nullptr;
  QPushButton* close_ = nullptr;
  std::string datePicture_;
  SearchLists search_;
  bool newsgroup_ = false;
  bool updatingTabs_ = false;
  bool finished_ = false;
  bool lookupQueued_ = false;
  bool treeOpen_ = false;       // this window started the thread tree, still open
  bool topicTreeOpen_ = false;  // this window started the topic tree, still open
  bool focusSeen_ = false;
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

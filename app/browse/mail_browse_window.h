#pragma once
// BROWSEMAIL: the window in which the user reads a mail database. A list
// of mail above the text of the selected mail, the eight view tabs, the
// filter row (label, entry, look-up button), the bookmark and Close. The
// window shows what its MailBrowse says and forwards what the user does;
// it registers as "BrowseMail" in "NotToolsGroup" on a thread of its own.
//
// Keys on the list: the arrows, pages, Home and End move (the list
// engine); Ctrl+Up and Ctrl+Down step the person (views 3 to 5); Ctrl+F
// restricts to the row's person; Delete marks the mail delete; letters,
// digits and the space bar go to the type-ahead (views 2 to 5). The right
// mouse button opens the status popup. Below the text: the previous and
// next hit buttons (while hits are highlighted) and the page buttons
// (while a long text is paged).
//
// Events of its thread:
//   1        a frame toolbar button (2000-2009): person steps, filter,
//            first, last, page and row moves
//   514      close down at once (the files are released)
//   1024     refill keeping the selected row
//   1280     Close: the find group is asked to close first, then the window
//   1300/1303 view controls off / on while a find runs
//   1301/1302 show the mail a find window asks for
//   1318     the database is marked delete: ask (Cancel is the default)
//   1330     the counts changed
//   1332-1337, 1344, 1349  copy and print
//   1362/1363 previous / next person
//   1364     Standard Search (MAILFIND); 1365 Attach Topics (CLASSIFY);
//   1366     the topic tree closed; 1367 tell the topic tree the row moved
//   1368     show a stored view request
//   1395     the professional search fills the search view
//
// Layout: the list and the text pane share a splitter; the window's
// position and size (slot 22, or 23 on a small screen), the five column
// widths (list 10) and the pane geometry (list 2: list height, splitter
// position, text height, top and height of the lower pane) are kept in
// dialogue units, so they come back unchanged after a restart.
#include <QIdentityProxyModel>
#include <memory>

#include "app/browse/mail_browse.h"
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
class MailRowColours : public QIdentityProxyModel {
 public:
  MailRowColours(const MailBrowse& browse, QObject* parent)
      : QIdentityProxyModel(parent), browse_(browse) {}
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  const MailBrowse& browse_;
};

class MailBrowseWindow : public qt::ChildWindow {
 public:
  static constexpr const char* RegistryName = "BrowseMail";
  static constexpr int PositionSlot = 22, SmallScreenSlot = 23;
  static constexpr int ColumnList = 10, PaneList = 2;
  // Events of the browse's own thread.
  static constexpr int EventRefill = 1024, EventClose = 1280, EventFindStarted = 1300,
                       EventFindShow = 1301, EventFindShowToo = 1302, EventFindDone = 1303,
                       EventAskDelete = 1318, EventFocusList = 1328, EventRecount = 1330,
                       EventPreviousPerson = 1362, EventNextPerson = 1363, EventShowRequest = 1368,
                       EventProfessionalSearch = 1395, EventStandardSearch = 1364,
                       EventAttachTopics = 1365, EventTopicTreeClosed = 1366,
                       EventTellTopicTree = 1367;

  MailBrowseWindow();
  ~MailBrowseWindow() override;

  // Opens the files and the window, restores the layout, fills the list.
  void openBrowse();

  MailBrowse& browse() { return *browse_; }
  QTabBar* tabs() const { return tabs_; }
  qt::ListView* listView() const { return list_; }
  QPlainTextEdit* textPane() const { return text_; }
  QLineEdit* entry() const { return entry_; }
  QToolButton* lookupButton() const { return lookup_; }
  QToolButton* bookmarkButton() const { return bookmark_; }
  QToolButton* previousPageButton() const { return previousPage_; }
  QToolButton* previousHitButton() const { return previousHit_; }
  QToolButton* nextHitButton() const { return nextHit_; }
  QToolButton* nextPageButton() const { return nextPage_; }
  QLabel* filterLabel() const { return label_; }
  QSplitter* splitter() const { return splitter_; }

  // The text pane's text as the screen shows it.
  static QString screenText(const std::string& text);

  // The window gained the focus from outside it: the first time the list
  // takes it; later 1024 is posted, which refills the list keeping the
  // selected row and the focused control (another window may have changed
  // the mail meanwhile).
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
  void startFinder(const char* registryName, const char* procedure);
  void finish();
  QWidget* frameWidget();

  std::unique_ptr<MailBrowse> browse_;
  QTabBar* tabs_ = nullptr;
  qt::ListView* list_ = nullptr;
  MailRowColours* colours_ = nullptr;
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
  SearchLists search_;  // the professional search, kept while the window is open
  bool updatingTabs_ = false;
  bool finished_ = false;
  bool lookupQueued_ = false;
  bool topicTreeOpen_ = false;  // this window started the topic tree, still open
  bool focusSeen_ = false;
};

// Opens the mail browse, or brings the open one to the front.
MailBrowseWindow* openMailBrowse();
// The procedure the dispatcher starts (command 7 on a mail database).
void BROWSEMAIL();
// Plugs "BROWSEMAIL" into the dispatcher.
void registerMailBrowse();

// The system's key code of a key typed in a list (digits and capitals
// 48-90, the same with Shift 304-346, keypad digits 96-105, the space bar
// 32); 0 for any other key.
int mailListKeyCode(int qtKey, Qt::KeyboardModifiers modifiers);

}  // namespace vm

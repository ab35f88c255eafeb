#pragma once
// The browse window of every kind of database: a list of messages above
// the text of the selected one, the view tabs, the filter row (label,
// entry, look-up button), the bookmark, hit and page buttons and Close. The
// window shows what its browse logic says and forwards what the user does;
// it registers in "NotToolsGroup" on a thread of its own.
//
// What differs per kind (the logic class, texts, tabs and entries, layout
// slots, events) is a kind type declared once in browse_window_kinds.h;
// what a kind's window adds (the forum's header line and thread tree) is a
// thin subclass: MailBrowseWindow, ForumBrowseWindow. The subclass builds
// the window from its constructor, so that the hooks below are its own.
//
// Keys on the list: Ctrl+Up and Ctrl+Down step (1362/1363); Ctrl+F filters
// by the row; Delete marks the row delete; letters, digits and the space
// bar go to the type-ahead. The right mouse button opens the status popup.
// Below the text: the previous and next hit buttons (while hits are
// highlighted) and the page buttons (while a long text is paged).
//
// Events of its thread:
//   1        a frame toolbar button (2000-2009): steps, filter, first,
//            last, page and row moves
//   514      close down at once (the files are released)
//   1024     refill keeping the selected row
//   1280     Close: the find group is asked to close first, then the window
//   1300/1303 view controls off / on while a find runs
//   1301/1302 show the message a find window asks for
//   1318     the database is marked delete: ask (Cancel is the default)
//   1328     the list takes the focus
//   1330     the counts changed
//   1332-1337, 1344, 1349  copy and print
//   1362/1363 previous / next step
//   1364     Standard Search; 1365 Attach Topics (CLASSIFY);
//   1366     the topic tree closed; 1367 tell the topic tree the row moved
//   1368     show a stored view request
//   1395     the professional search fills the search view
//
// Layout: the list and the lower pane share a splitter; the window's
// position and size, the column widths and the pane geometry (list height,
// splitter position, text height, top and height of the lower pane) are
// kept in dialogue units in the kind's slot and lists, so they come back
// unchanged after a restart.
#include <QIdentityProxyModel>
#include <QStringList>
#include <memory>
#include <string>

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

// The events every browse window takes on its thread.
struct BrowseWindowEvents {
  static constexpr int EventRefill = 1024, EventClose = 1280, EventFindStarted = 1300,
                       EventFindShow = 1301, EventFindShowToo = 1302, EventFindDone = 1303,
                       EventAskDelete = 1318, EventFocusList = 1328, EventRecount = 1330,
                       EventPreviousStep = 1362, EventNextStep = 1363, EventStandardSearch = 1364,
                       EventAttachTopics = 1365, EventTopicTreeClosed = 1366,
                       EventTellTopicTree = 1367, EventShowRequest = 1368,
                       EventProfessionalSearch = 1395;
};

// Draws each row in its status colour.
template <class Browse>
class BrowseRowColours : public QIdentityProxyModel {
 public:
  BrowseRowColours(const Browse& browse, QObject* parent)
      : QIdentityProxyModel(parent), browse_(browse) {}
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  const Browse& browse_;
};

template <class Kind>
class BrowseWindow : public qt::ChildWindow, public Kind {
 public:
  using Browse = typename Kind::Browse;
  using Row = typename Kind::Row;

  ~BrowseWindow() override;

  // Opens the files and the window, restores the layout, fills the list.
  void openBrowse();

  Browse& browse() { return *browse_; }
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
  // the messages meanwhile).
  void focusGained();

 protected:
  BrowseWindow();
  // Makes the logic and the widgets; called by the kind's constructor.
  void build();

  // The kind's hooks.
  virtual QStringList columns() const = 0;
  // The pane below the splitter: the text pane (made with makeText) alone
  // or with more around it.
  virtual QWidget* makeLowerPane();
  virtual bool tabShown(int /*view*/) const { return true; }
  // The display settings' fonts (and colours) of the entries, before the
  // window opens; and what follows the first fill.
  virtual void setEntryFonts();
  virtual void opened() {}
  // What the kind shows besides the list and the text.
  virtual void refreshMore() {}
  // The current message changed.
  virtual void currentChanged();
  // Ctrl+F on the list; the frame's filter button (2001): false when
  // nothing more follows (no refill, the focus stays).
  virtual bool filterKey() = 0;
  virtual bool filterButton() = 0;
  // A find window's message was shown: the window comes to the front.
  virtual void toFront() = 0;
  // The kind's own events.
  virtual bool kindEvent(int /*event*/) { return false; }

  bool onEvent(int event, int control) override;
  bool closeRequested() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  QPlainTextEdit* makeText(QWidget* parent);
  void refresh();
  void afterFill();
  bool toolbarButton(int use);
  void showFound();
  QWidget* frameWidget();

 private:
  void tabChosen(int index);
  void entryAccepted(bool forceList);
  void askDeleteDatabase();
  void restoreLayout();
  void saveLayout();
  bool listKey(int key, Qt::KeyboardModifiers modifiers);
  void statusPopup(int preset);
  bool startFinder(const char* registryName, const char* procedure);
  void finish();

  std::unique_ptr<Browse> browse_;
  QTabBar* tabs_ = nullptr;
  qt::ListView* list_ = nullptr;
  BrowseRowColours<Browse>* colours_ = nullptr;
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

// Posts activate to the open browse window of that name; false when none
// is open.
bool activateOpenBrowse(const char* registryName);

// Opens the browse window of a kind, or brings the open one to the front
// (nullptr then).
template <class Window>
Window* openBrowseWindow() {
  if (activateOpenBrowse(Window::RegistryName)) return nullptr;
  auto* w = new Window;
  w->openBrowse();
  return w;
}

// The system's key code of a key typed in a list (digits and capitals
// 48-90, the same with Shift 304-346, keypad digits 96-105, the space bar
// 32); 0 for any other key.
int mailListKeyCode(int qtKey, Qt::KeyboardModifiers modifiers);

}  // namespace vm

#pragma once
// THREADTREE: the reply tree of the forum or newsgroup browse's current
// thread, " Thread Tree". It registers as "ThreadTree" in "FindGroup" on a
// thread of its own and reaches the browse ("BrowseMsgNmbr" in
// "NotToolsGroup") only through posted events and the forum view block.
//
// The browse's side, in a few calls:
//   its 1315 (the frame's thread-tree command)  openThreadTree()
//   its 1321 (posted on every row change while the tree is open)
//                                                followThreadTree()
//   1316 from the tree: the tree has closed; 1317: show ShowMsgId in the
//   current view; 1368: show the stored request (the Thread view at
//   ShowMsgId); 1328: come to the front and take the focus.
//
// Events of the tree's thread:
//   1315     follow the browse: fetch its view block; a block equal to the
//            one fetched last is ignored, a message of the thread shown
//            moves the highlight, any other thread rebuilds the tree
//   3        new selection of the list: highlight the browse's message
//   546      restore and bring to the front (the runtime's)
//   513/514  close: the place is kept (slot 3, or 4 on a small screen),
//            1316 goes to the browse, the files are closed
//
// Keys of the list move the browse as the frame's toolbar buttons do (the
// accepted events 2004 to 2009 go to the main window); a double-click asks
// the browse to show the message; after every event of the list the browse
// takes the focus again (1328).
#include <QTreeWidget>
#include <memory>
#include <vector>

#include "app/browse/thread_tree.h"
#include "platform/core/events.h"
#include "platform/qt/child_window.h"

namespace vm {

class ThreadTreeWindow : public qt::ChildWindow {
 public:
  static constexpr const char* RegistryName = "ThreadTree";
  static constexpr const char* BrowseName = "BrowseMsgNmbr";
  static constexpr const char* HelpTopic = "~The_Thread_Tree_Window";
  static constexpr int PositionSlot = 3, SmallScreenSlot = 4;
  // The files the tree reads: MsgNmbr, Threads, Person.
  static constexpr int MsgNmbrFile = 3, ThreadsFile = 7, PersonFile = 5;
  // Events of the tree's thread.
  static constexpr int EventFollow = ev::ThreadTree;  // 1315
  static constexpr int EventNewSelection = 3;         // a field event of the list
  // Events to the browse.
  static constexpr int EventTreeClosed = 1316;
  static constexpr int EventShowInView = ThreadTreeFollower::ShowInView;    // 1317
  static constexpr int EventShowRequest = ThreadTreeFollower::ShowRequest;  // 1368
  static constexpr int EventFocusBrowse = 1328;

  ThreadTreeWindow();
  ~ThreadTreeWindow() override;

  // Opens the files and the window and shows the browse's thread. False
  // when the date format cannot be read: the window is then closed at once
  // (it deletes itself; 1316 has gone to the browse).
  bool openTree();

  QTreeWidget* treeList() const { return list_; }
  const ThreadTreeFollower& follower() const { return *follower_; }
  // The tree's item of a row of the logic (tests).
  QTreeWidgetItem* itemOfRow(int row) const;
  // How often the list was filled (tests: a block that did not change
  // fills nothing).
  int fills() const { return fills_; }

 protected:
  bool onEvent(int event, int control) override;
  bool closeRequested() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow();
  void fillList();
  void clearList();
  void selectCurrent();
  void postNewSelection();
  void chosen(QTreeWidgetItem* item);
  void toBrowse(int event);
  void finish();
  int slot() const;

  QTreeWidget* list_ = nullptr;
  std::unique_ptr<ThreadTreeFollower> follower_;
  std::vector<QTreeWidgetItem*> items_;  // by row
  bool filesOpen_ = false;
  bool finished_ = false;
  bool selecting_ = false;         // the tree moves its own highlight
  bool selectionPending_ = false;  // a new selection is posted and not yet handled
  int fills_ = 0;
};

// The tree's key code of a key pressed in its list (the frame's toolbar
// buttons 2004 to 2009); 0 for any other key.
int threadTreeKeyButton(int qtKey, Qt::KeyboardModifiers modifiers);

// The browse's 1315: starts the tree on a thread of its own, or brings the
// open one to the front (546). Returns the new window, nullptr when one was
// open already or the tree could not open.
ThreadTreeWindow* openThreadTree();
// The browse's 1321: asks the open tree to follow the browse's current
// message (1315 to "ThreadTree"); false when no tree is open.
bool followThreadTree();
// The procedure the browse starts.
void THREADTREE();
// Plugs "THREADTREE" into the procedure starter.
void registerThreadTree();

}  // namespace vm

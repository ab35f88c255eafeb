#pragma once
// The forum and newsgroup browse's logic: the current view and its
// filters, the list and its fill loop, the current message with its header
// line and text, the title, the bookmark, status marks, thread and person
// steps and the search view. The Qt window (forum_browse_window.h) shows
// what this says and forwards what the user does; everything here runs
// without a screen. It is shaped as the mail browse (mail_browse.h) is:
//
//   fill loop  step the list engine with the view's file, key and range;
//              state 1: accept test, build the row (thread, persons,
//              section, ids, statuses, colour); state 12: done, the
//              selected row becomes current when its message is not the
//              one on show, the frame hears 1345 / 1346 and its toolbar
//              buttons are set (2000-2002 only in views 2 to 5); an empty
//              key-word or topic view without a choice asks for its
//              look-up, which the window runs after the loop
//
// Row colour, from the statuses of the message, its thread, its section and
// the database: delete when the message is marked delete, or the thread is
// and the message is not keep, or the section is and neither thread nor
// message is keep, or the database is and none of the three is keep; else
// keep when any of the four is keep.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/forum_views.h"
#include "app/browse/text_pane.h"
#include "lib/wordindex/search_types.h"
#include "platform/qt/list_engine.h"

namespace vm {

struct PersonRecord;

// One row of the list.
struct MsgListRow {
  std::string thread;    // the heading (50)
  std::string sender;    // person text (50)
  std::string receiver;  // person text (50)
  std::string section;   // "03 General" (30)
  int32_t date = 0;
  uint32_t fromId = 0, toId = 0, sectionId = 0, threadNumber = 0, msgNumber = 0, refNumber = 0;
  uint8_t msgStatus = 0, threadStatus = 0, sectionStatus = 0;
  int colour = -1;  // -1 the list's own
};

// "Last,First Address" whatever is blank, at most 50 characters.
std::string msgPersonText(const PersonRecord& person);

// The row colour (see above); -1 for none.
int msgRowColour(uint8_t msgStatus, uint8_t threadStatus, uint8_t sectionStatus,
                 uint8_t databaseStatus, int keepColour, int deleteColour);

// Builds the row of the message in the MsgNmbr buffer, reading its thread,
// section, sender and receiver. MsgNmbr's buffer is untouched.
MsgListRow buildMsgRow(uint8_t databaseStatus, int keepColour, int deleteColour);

// The cells the list shows: thread, sender, receiver and (forums) section.
std::vector<std::string> msgRowCells(const MsgListRow& row, bool newsgroup);

// What the logic asks of its window and of the program around it.
struct ForumBrowseHooks {
  std::function<void()> beep;
  std::function<void(int event)> postFrame;  // 1345, 1346
  std::function<void(const MsgViewRequest&)> storeView;
  // The current message changed (after the view was stored).
  std::function<void()> currentChanged;
  std::function<void(int first, int last, bool on)> toolbar;
  std::function<void(int button, const std::string& text)> toolbarText;
};

// Events the browse sends to the frame.
enum ForumBrowseEvent : int { ForumHasRows = 1345, ForumNoRows = 1346 };
// The last of the frame's toolbar buttons the browse drives (from 2000).
inline constexpr int LastForumButton = 2012;

// The filter entries.
enum class MsgEntry { Number, Thread, Section, Sender, Receiver, KeyWord, Topic };

// The files the browse opens: MsgNmbr, MsgText, Sections, Codes, SIndex,
// Threads, Person, Forums; then (after Search was removed from disk)
// MasIdx, WordList and Search.
inline const std::vector<int> kForumBrowseFiles = {3, 4, 6, 1, 9, 7, 5, 2};
inline const std::vector<int> kForumBrowseIndexFiles = {29, 28, 32};

class ForumBrowse {
 public:
  explicit ForumBrowse(ForumBrowseHooks hooks = {});

  // Opens the files (Search starts empty), reads the counts, the stored
  // first view (display setting 38), the database status and colours, and
  // fills the list from the top.
  void open();
  void close();
  bool newsgroup() const { return forumType_ == 3; }

  void fill();
  bool lookupPending() const { return pendingLookup_ != 0; }
  void runPendingLookup();

  void selectRow(int row);
  // A tab: the new view opens at the current message, restricted to the
  // row's thread (2), section (3), sender (4) or receiver (5).
  void changeView(int view);
  // A key typed in the list: type-ahead in views 2 to 5.
  bool typeAhead(int keyCode);
  void locateDate(int32_t day);
  // Toolbar 2000 / 2002 (Ctrl+Up / Ctrl+Down): previous or next thread
  // (view 2), thread of the section (3), sender (4), receiver (5); a failed
  // step beeps.
  bool step(int button);
  void acceptEntry(MsgEntry entry, const std::string& text, bool forceList);
  // Toolbar 2001 / Ctrl+F in views 2, 4 and 5: restrict to the row's
  // thread or person. False when the view has nothing to filter by (the
  // window focuses the number entry or date locator instead).
  bool filterByRow();
  void firstRow();
  void lastRow();
  void toggleBookmark();
  bool bookmarkSet() const { return bookmark_.has_value(); }
  // A status popup's choice took effect with the status now stored: 1-3
  // the database, 4-6 the row's section, 7-9 its thread, 10-12 the message.
  void statusChanged(int choice, uint8_t status);
  // The professional search's hits (as the mail browse's).
  void fillSearch(const std::vector<uint32_t>& ids, std::vector<std::string> words = {},
                  PhraseWordQueue phrase = {});
  // 1330: the counts changed; the view is set up again from the current row.
  void recount();
  // Shows a message in a view (1301, 1302, 1317 the current view; 1368 a
  // stored request, with the current view kept in the bookmark).
  void showRequest(const MsgViewRequest& request, uint32_t msgNumber, bool setBookmark);

  const MsgViewRequest& view() const { return view_; }
  const MsgFilterFields& fields() const { return fields_; }
  const std::string& filterLabel() const { return label_; }
  std::string title() const;
  ListEngine& list() { return list_; }
  const ListEngine& list() const { return list_; }
  const MsgListRow* row(uint32_t msgNumber) const;
  const MsgListRow* selectedRow() const;
  bool searchTabVisible() const { return searchTab_; }
  MailTextPane& textPane() { return text_; }
  int keepColour() const { return keepColour_; }
  int deleteColour() const { return deleteColour_; }
  uint8_t databaseStatus() const;
  // The toolbar texts of buttons 2000-2002 in the current view (tips, then
  // status-line texts); empty outside views 2 to 5.
  std::vector<std::string> toolbarTips() const;
  std::vector<std::string> statusTexts() const;

 private:
  void makeCurrent(const MsgListRow& row);
  void tellFrame(int event);
  void setToolbar(bool hasRows);
  MailTextPane::HitFinder hitFinder() const;
  void recountTitle();
  void restrictToThread(uint32_t threadNumber);
  void restrictToSection(uint32_t sectionId);
  bool firstSection();
  void restrictToPerson(int view, uint32_t personId);
  void positionAtMessage(uint32_t msgNumber);
  void fallBackToNumberView();
  void clearRestrictions();
  void storeView();
  void storeChangedView();
  void restartLocated();
  void topOfView();

  ForumBrowseHooks hooks_;
  int forumType_ = 1;
  MsgViewRequest view_;
  MsgViewRequest storedView_;  // as last handed over
  MsgFilterFields fields_;
  std::string label_;
  ListEngine list_;
  std::map<uint32_t, MsgListRow> rows_;
  struct Bookmark {
    MsgViewRequest view;
    MsgFilterFields fields;
  };
  std::optional<Bookmark> bookmark_;
  MailTextPane text_;
  uint32_t shownMsg_ = 0;
  bool shown_ = false;
  bool searchTab_ = false;
  std::vector<std::string> searchWords_;
  PhraseWordQueue phrase_;
  int pendingLookup_ = 0;
  bool inLookup_ = false;
  int toldFrame_ = 0;
  int keepColour_ = -1, deleteColour_ = -1;
  bool open_ = false;
};

}  // namespace vm

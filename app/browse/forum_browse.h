#pragma once
// The forum and newsgroup browse's logic: the current view and its
// filters, the list and its fill loop, the current message with its header
// line and text, the title, the bookmark, status marks, thread and person
// steps and the search view. The Qt window (forum_browse_window.h) shows
// what this says and forwards what the user does; everything here runs
// without a screen. It is the browse logic (browse_logic.h) over the
// forum views (forum_views.h), with what only messages have: the number,
// thread and section entries and views, the header line, and the thread
// and person steps (2000-2002 only in views 2 to 5).
//
// Row colour, from the statuses of the message, its thread, its section and
// the database: delete when the message is marked delete, or the thread is
// and the message is not keep, or the section is and neither thread nor
// message is keep, or the database is and none of the three is keep; else
// keep when any of the four is keep.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/browse_logic.h"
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
using ForumBrowseHooks = BrowseHooks<MsgViewRequest>;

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

// What the browse logic knows of forum and newsgroup messages: their
// views, row and counts.
struct ForumKind {
  using Request = MsgViewRequest;
  using Fields = MsgFilterFields;
  using Row = MsgListRow;
  static constexpr int FirstViewSetting = 38;
  static constexpr int HomeView = MsgNoView, DateView = MsgDateView;
  static constexpr int KeyWordView = MsgKeyWordView, TopicView = MsgTopicView;
  static constexpr int SearchView = MsgSearchView, ViewCount = MsgViewCount;
  // The number view is left to the list engine: its first and last rows
  // are the list's own scroll to the top and bottom.
  static constexpr int OwnOrderView = MsgNoView;
  static constexpr bool FillsBeforeOpen = false, LocatesInWordIndex = true;
  static constexpr bool DateLocatorNeedsDay = true;
  static constexpr int HasRowsEvent = ForumHasRows, NoRowsEvent = ForumNoRows;
  static constexpr int PreviousButton = 2000, NextButton = 2002, LastButton = LastForumButton;
  static constexpr int TypeAheadAction = MsgTypeAhead, LocateDateAction = MsgLocateDate;
  static constexpr int CountViewAction = MsgCountView;
  static const std::vector<int>& files() { return kForumBrowseFiles; }
  static const std::vector<int>& indexFiles() { return kForumBrowseIndexFiles; }
  static uint32_t records();
  static uint32_t& total(Fields& f) { return f.msgTotal; }
  static uint32_t& id(Request& v) { return v.msgNumber; }
  static uint32_t id(const Row& r) { return r.msgNumber; }
  static const std::string& heading(const Row& r) { return r.thread; }
  static constexpr auto& filter = MsgBrowseFilter;
  static constexpr auto& fetch = MsgBrowseFetch;
  static constexpr auto& locate = MsgBrowseLocate;
  static constexpr auto& handOver = MsgViewHandOver;
  static constexpr auto& buildRow = buildMsgRow;
  // Choices 4-6 mark the row's section, 7-9 its thread, 10-12 the message.
  static constexpr std::array<StatusLevel<Row>, 3> StatusLevels = {
      {{&Row::sectionId, &Row::sectionStatus},
       {&Row::threadNumber, &Row::threadStatus},
       {&Row::msgNumber, &Row::msgStatus}}};
  static void recolour(Row& row, uint8_t db, int keep, int del);
  static constexpr auto& toolbarTips = msgToolbarTips;
};

class ForumBrowse : public BrowseLogic<ForumKind> {
 public:
  explicit ForumBrowse(ForumBrowseHooks hooks = {}) : BrowseLogic(std::move(hooks)) {}

  bool newsgroup() const { return forumType_ == 3; }
  // A key typed in the list: type-ahead in views 2 to 5.
  bool typeAhead(int keyCode);
  // Toolbar 2000 / 2002 (Ctrl+Up / Ctrl+Down): previous or next thread
  // (view 2), thread of the section (3), sender (4), receiver (5); a failed
  // step beeps.
  bool step(int button);
  void acceptEntry(MsgEntry entry, const std::string& text, bool forceList);
  // Toolbar 2001 / Ctrl+F in views 2, 4 and 5: restrict to the row's
  // thread or person. False when the view has nothing to filter by (the
  // window focuses the number entry or date locator instead).
  bool filterByRow();
  // 1330: the counts changed; the view is set up again from the current row.
  void recount();
  const std::string& filterLabel() const { return label_; }
  std::string title() const override;
  // The status-line texts of buttons 2000-2002 in the current view; empty
  // outside views 2 to 5.
  std::vector<std::string> statusTexts() const;

 private:
  bool usableView(int view) const override;
  void opening() override;
  void opened() override;
  void viewSet(bool fallBack) override;
  std::vector<std::string> cells(const MsgListRow& row) const override;
  void emptied() override;
  void shownRow(const MsgListRow& row) override;
  void restrictToRow(int view, const MsgListRow& row) override;
  void restrictToRequest() override;
  int atMainRecord(uint32_t msgNumber) override;
  void topOfView() override;
  void clearRestrictions() override;
  void restrictToThread(uint32_t threadNumber);
  void restrictToSection(uint32_t sectionId);
  bool firstSection();

  int forumType_ = 1;
  std::string label_;
};

}  // namespace vm

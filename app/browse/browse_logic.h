#pragma once
// The one browse logic of the mail and the forum and newsgroup browses:
// the current view and its filters, the list and its fill loop, the
// current message and its text, the bookmark, status marks, the person
// entries and steps, the key-word and topic entries and the search view.
// What differs per kind (record files, keys, views, row, texts, counts)
// comes from the kind's traits (MailKind in mail_browse.h, ForumKind in
// forum_browse.h) and from the few steps the kind's browse overrides.
//
// The fill loop runs after every event on the list, view or filter change
// and refresh:
//   step the list engine with the view's file, key and range
//   state 1   accept test; build the row (ids, statuses, texts, colour);
//             step again
//   state 12  done: the selected row becomes current when its message is
//             not the one on show; the frame is told whether the list has
//             rows (1345) or not (1346) and its toolbar buttons 2000 to 2012
//             are set (all off without rows; with rows all on but the step
//             buttons 2000 to 2002 outside the views that step, which name
//             what they step in tips); an empty key-word or topic view
//             without a choice asks for its look-up, which the window runs
//             after the loop (never a modal inside it)
//   other     step again (bounded)
//
// Counts: the title shows the view's count from counts kept here (the total
// read once at open and on 1330, person and code counts from their records,
// hits from the search fill), never a count over the file.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/browse/text_pane.h"
#include "lib/wordindex/search_types.h"
#include "platform/core/text.h"
#include "platform/qt/list_engine.h"

namespace vm {

// What a browse asks of its window and of the program around it.
template <class Request>
struct BrowseHooks {
  std::function<void()> beep;
  std::function<void(int event)> postFrame;  // 1345, 1346, 1318
  std::function<void(const Request&)> storeView;
  // The current message changed (after the view was stored).
  std::function<void()> currentChanged;
  // The frame's toolbar buttons first to last on or off, and the tool tip
  // and status-line text of one of them.
  std::function<void(int first, int last, bool on)> toolbar;
  std::function<void(int button, const std::string& text)> toolbarText;
};

// A mark of the status popup past the database's (choices 4-6, 7-9, ...,
// the widest first): the rows sharing the current row's key take it.
template <class Row>
struct StatusLevel {
  uint32_t Row::*key;
  uint8_t Row::*status;
};

// A typed text cut to a field's length and clipped.
inline std::string cutEntry(std::string_view s, std::size_t n) {
  return std::string(clip(s.substr(0, n)));
}

// A key field of a view block from an entry's text.
template <std::size_t N>
void putAlpha(char (&field)[N], const std::string& text) {
  setField(field, cutEntry(text, N));
}

template <class Kind>
class BrowseLogic {
 public:
  using Request = typename Kind::Request;
  using Fields = typename Kind::Fields;
  using Row = typename Kind::Row;

  explicit BrowseLogic(BrowseHooks<Request> hooks) : hooks_(std::move(hooks)) {}
  virtual ~BrowseLogic() = default;

  // Opens the files (the Search file starts empty), reads the counts, the
  // stored first view, the database status and the colours, and fills the
  // list from the top. The list's visible rows are set by the caller.
  void open();
  // Closes the files opened by open().
  void close();

  // The fill loop.
  void fill();
  // The look-up an empty key-word or topic view asked for, if any: runs it
  // (the window calls this after the loop, from a fresh event).
  bool lookupPending() const { return pendingLookup_ != 0; }
  void runPendingLookup();

  // The user selected a row of the page (1-based).
  void selectRow(int row);
  // A tab: the new view opens at the current message, restricted to what
  // the view restricts to of the current row.
  void changeView(int view);
  // A key typed in the list (the system's key code): type-ahead in the
  // views sorted on a text, which drops the view's restriction. True when
  // taken.
  bool typeAhead(int keyCode);
  // The date locator was accepted.
  void locateDate(int32_t day);
  // Toolbar 2004/2005: last and first row of the view.
  void lastRow() { toEnd(true); }
  void firstRow() { toEnd(false); }
  // The bookmark button: set, or go back to the bookmark.
  void toggleBookmark();
  bool bookmarkSet() const { return bookmark_.has_value(); }
  // A status popup's choice took effect (1-3 the database, then the kind's
  // wider marks, the message's last) with the status now stored: the rows
  // it touches take the status and are recoloured.
  void statusChanged(int choice, uint8_t status);

  // The hits of a professional search: empties the Search file in place,
  // stores the ids once each, shows the Search tab and opens the search view
  // at its first hit. No ids: the tab is hidden and the first view shown.
  // The words (and the phrase, after a phrase search) are highlighted in
  // the texts of the search view.
  void fillSearch(const std::vector<uint32_t>& ids, std::vector<std::string> words = {},
                  PhraseWordQueue phrase = {});
  // 1330: the counts changed.
  void recount();
  // Shows the message of a request (the find windows, 1368): the view
  // given, positioned at the message.
  void showRequest(const Request& request, uint32_t id, bool setBookmark);

  const Request& view() const { return view_; }
  const Fields& fields() const { return fields_; }
  virtual std::string title() const = 0;
  ListEngine& list() { return list_; }
  const ListEngine& list() const { return list_; }
  const Row* row(uint32_t id) const;
  const Row* selectedRow() const;
  bool searchTabVisible() const { return searchTab_; }
  MailTextPane& textPane() { return text_; }
  int keepColour() const { return keepColour_; }
  int deleteColour() const { return deleteColour_; }
  uint8_t databaseStatus() const;
  // The tool tips of buttons 2000-2002 in the current view; empty outside
  // the views that step.
  std::vector<std::string> toolbarTips() const;

 protected:
  // The kind's own steps.
  // Whether a view can be shown now (the search view only with hits).
  virtual bool usableView(int view) const;
  // At open, before the view is chosen, and after it is.
  virtual void opening() {}
  virtual void opened() {}
  // The view number changed (fallBack: to the first view, given up).
  virtual void viewSet(bool /*fallBack*/) {}
  virtual std::vector<std::string> cells(const Row& row) const = 0;
  // The list is empty, or a row became current.
  virtual void emptied() {}
  virtual void shownRow(const Row&) {}
  // A tab restricts the new view to what the row holds.
  virtual void restrictToRow(int view, const Row& row) = 0;
  // The request's restrictions are read into the entries and counts.
  virtual void restrictToRequest() = 0;
  // Positions the view's main file at the message; 0 when it is in view.
  virtual int atMainRecord(uint32_t id) = 0;
  // The view's first record.
  virtual void topOfView() { Kind::filter(FirstRecordAction, view_, list_); }
  // Type-ahead dropped the view's restrictions.
  virtual void clearRestrictions();

  void toEnd(bool last);
  void makeCurrent(const Row& row);
  void tellFrame(int event);
  void setToolbar(bool hasRows);
  MailTextPane::HitFinder hitFinder() const;
  void recountTitle();
  void storeView();
  void storeChangedView();
  void restartLocated();
  // Positions the view's file at the message (a link of it in the link
  // views) and tells the list to locate there; the view's first record when
  // the message is not in the view.
  void positionAt(uint32_t id);
  // Back to the first view at the current message.
  void fallBack();
  // The sender (or receiver) chosen, read from Person; nothing for an id
  // that cannot be read.
  void restrictToPerson(bool receiver, uint32_t personId);
  void setPerson(bool receiver, uint32_t id, const std::string& last, const std::string& first,
                 uint32_t count);
  // Reads the person of a row; false when it cannot be read.
  static bool rowPerson(uint32_t id, std::string& last, std::string& first);
  // The entries: sender or receiver, key word or topic.
  void acceptPerson(bool receiver, const std::string& typed, bool forceList);
  void acceptCode(bool keyWord, const std::string& typed, bool forceList);
  // After an entry: the count, the view's first record, the fill.
  void entryDone();

  static constexpr int FirstRecordAction = 2, LastRecordAction = 3;

  BrowseHooks<Request> hooks_;
  Request view_;
  Request storedView_;  // as last handed over
  Fields fields_;
  ListEngine list_;
  std::map<uint32_t, Row> rows_;
  struct Bookmark {
    Request view;
    Fields fields;
  };
  std::optional<Bookmark> bookmark_;
  MailTextPane text_;
  uint32_t shownId_ = 0;
  bool shown_ = false;
  bool searchTab_ = false;
  std::vector<std::string> searchWords_;
  PhraseWordQueue phrase_;
  int pendingLookup_ = 0;
  bool inLookup_ = false;
  int toldFrame_ = 0;  // 1345 or 1346, the last the frame was told
  int keepColour_ = -1, deleteColour_ = -1;
  bool open_ = false;
};

}  // namespace vm

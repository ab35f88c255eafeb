#pragma once
// The mail browse's logic: the current view and its filters, the list and
// its fill loop, the current mail and its text, the title, the bookmark,
// status marks and the search view. The Qt window (mail_browse_window.h)
// shows what this says and forwards what the user does; everything here
// runs without a screen.
//
// The fill loop runs after every event on the list, view or filter change
// and refresh:
//   step the list engine with the view's file, key and range
//   state 1   accept test; build the row (ids, statuses, person texts,
//             colour); step again
//   state 12  done: the selected row becomes current when its mail is not
//             the one on show; the frame is told whether the list has rows
//             (1345) or not (1346) and its toolbar buttons 2000 to 2012 are
//             set (all off without rows; with rows all on but the person
//             buttons 2000 to 2002 outside views 3 to 5, which name their
//             person in tips); an empty key-word or topic view without
//             a choice asks for its look-up, which the window runs after
//             the loop (never a modal inside it)
//   other     step again (bounded)
//
// Counts: the title shows the view's count from counts kept here (mail
// total read once at open and on 1330, person and code counts from their
// records, hits from the search fill), never a count over the file.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/browse_list.h"
#include "app/browse/text_pane.h"
#include "app/browse/views.h"
#include "lib/wordindex/search_types.h"
#include "platform/qt/list_engine.h"

namespace vm {

// What the logic asks of its window and of the program around it.
struct MailBrowseHooks {
  std::function<void()> beep;
  std::function<void(int event)> postFrame;  // 1345, 1346, 1318
  std::function<void(const MailViewRequest&)> storeView;
  // The current mail changed (after the view was stored).
  std::function<void()> currentChanged;
  // The frame's toolbar buttons first to last on or off, and the tool tip
  // and status-line text of one of them.
  std::function<void(int first, int last, bool on)> toolbar;
  std::function<void(int button, const std::string& text)> toolbarText;
};

// The frame's toolbar buttons the browse drives.
enum MailToolbarButton : int {
  PreviousPersonButton = 2000,
  FilterPersonButton = 2001,
  NextPersonButton = 2002,
  LastBrowseButton = 2012
};

// The filter entries.
enum class MailEntry { Partner, Sender, Receiver, KeyWord, Topic };

// Events of the browse.
enum MailBrowseEvent : int {
  EventHasRows = 1345,
  EventNoRows = 1346,
  EventDeleteDatabase = 1318,
  EventRecount = 1330
};

// The files the browse opens: Mail, MsgText, Person, Forums, CCR, Codes,
// SIndex, then (after Search was removed from disk) MasIdx, WordList and
// Search.
inline const std::vector<int> kMailBrowseFiles = {13, 4, 5, 2, 17, 1, 9};
inline const std::vector<int> kMailBrowseIndexFiles = {29, 28, 32};

class MailBrowse {
 public:
  explicit MailBrowse(MailBrowseHooks hooks = {});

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
  // A tab: the new view opens at the current mail; views 3 to 5 restrict
  // to the current row's person.
  void changeView(int view);
  // A key typed in the list (the system's key code): type-ahead in views
  // 2 to 5, which drops the view's restriction. True when taken.
  bool typeAhead(int keyCode);
  // The date locator was accepted.
  void locateDate(int32_t day);
  // Previous (2000) or next (2002) person in views 3 to 5; beeps at the
  // first or last.
  bool stepPerson(int button);
  // An entry was accepted with its text (the look-up button forces the
  // pick list).
  void acceptEntry(MailEntry entry, const std::string& text, bool forceList);
  // Toolbar 2001 / Ctrl+F in views 3 to 5: restrict to the row's person.
  void filterByRowPerson();
  // Toolbar 2004/2005: last and first row of the view.
  void lastRow();
  void firstRow();
  // The bookmark button: set, or go back to the bookmark.
  void toggleBookmark();
  bool bookmarkSet() const { return bookmark_.has_value(); }
  // Marks the selected mail (0 normal, 1 keep, 2 delete) and recolours its
  // row from what is stored: a failed write leaves the stored byte showing.
  // False, after telling the user, when the write failed.
  bool setMailStatus(uint8_t status);
  // A status popup's choice took effect (1-3 the mailbox, 4-6 the selected
  // mail's partner, 7-9 the mail) with the status now stored: the rows it
  // touches take the status and are recoloured.
  void statusChanged(int choice, uint8_t status);

  // The hits of a professional search: empties the Search file in place,
  // stores the ids once each, shows the Search tab and opens the search view
  // at its first hit. No ids: the tab is hidden and the date view shown.
  // The words (and the phrase, after a phrase search) are highlighted in
  // the texts of the search view.
  void fillSearch(const std::vector<uint32_t>& ids, std::vector<std::string> words = {},
                  PhraseWordQueue phrase = {});
  // 1330: the counts changed.
  void recount();
  // Shows the mail of a request (the find windows, 1368): the view given,
  // positioned at the mail.
  void showRequest(const MailViewRequest& request, uint32_t mailId, bool setBookmark);

  const MailViewRequest& view() const { return view_; }
  const MailFilterFields& fields() const { return fields_; }
  std::string title() const;
  ListEngine& list() { return list_; }
  const ListEngine& list() const { return list_; }
  const MailListRow* row(uint32_t mailId) const;
  const MailListRow* selectedRow() const;
  bool searchTabVisible() const { return searchTab_; }
  MailTextPane& textPane() { return text_; }
  int keepColour() const { return keepColour_; }
  int deleteColour() const { return deleteColour_; }
  uint8_t databaseStatus() const;

 private:
  void makeCurrent(const MailListRow& row);
  void tellFrame(int event);
  void setToolbar(bool hasRows);
  MailTextPane::HitFinder hitFinder() const;
  void recountTitle();
  void restrictToPerson(int view, uint32_t personId);
  void positionAtMail(uint32_t mailId);
  void positionLink(uint32_t mailId);
  void switchToDateView();
  void setUpView();
  void clearRestrictions();
  void storeView();
  void storeChangedView();

  MailBrowseHooks hooks_;
  MailViewRequest view_;
  MailViewRequest storedView_;  // as last handed over
  MailFilterFields fields_;
  ListEngine list_;
  std::map<uint32_t, MailListRow> rows_;
  struct Bookmark {
    MailViewRequest view;
    MailFilterFields fields;
  };
  std::optional<Bookmark> bookmark_;
  MailTextPane text_;
  uint32_t shownMailId_ = 0;
  bool shown_ = false;
  bool searchTab_ = false;
  std::vector<std::string> searchWords_;
  PhraseWordQueue phrase_;
  int pendingLookup_ = 0;
  bool inLookup_ = false;
  int toldFrame_ = 0;         // 1345 or 1346, the last the frame was told
  std::string partnerFirst_;  // the chosen partner's first name, for its look-up
  int keepColour_ = -1, deleteColour_ = -1;
  std::string datePicture_, timePicture_;
  bool open_ = false;
};

}  // namespace vm

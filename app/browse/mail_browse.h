#pragma once
// The mail browse's logic: the browse logic (browse_logic.h) over the
// mail views (views.h), with what only mail has: the partner entry and
// view, the person steps and the mail's own mark. The Qt window
// (mail_browse_window.h) shows what this says and forwards what the user
// does; everything here runs without a screen.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/browse_list.h"
#include "app/browse/browse_logic.h"
#include "app/browse/text_pane.h"
#include "app/browse/views.h"
#include "lib/wordindex/search_types.h"
#include "platform/qt/list_engine.h"

namespace vm {

// What the logic asks of its window and of the program around it.
using MailBrowseHooks = BrowseHooks<MailViewRequest>;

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

// What the browse logic knows of mail: its views, row and counts.
struct MailKind {
  using Request = MailViewRequest;
  using Fields = MailFilterFields;
  using Row = MailListRow;
  static constexpr int FirstViewSetting = 39;
  static constexpr int HomeView = vm::DateView, DateView = vm::DateView;
  static constexpr int KeyWordView = vm::KeyWordView, TopicView = vm::TopicView;
  static constexpr int SearchView = vm::SearchView, ViewCount = MailViewCount;
  static constexpr int OwnOrderView = 0;  // every view positions its own file
  static constexpr bool FillsBeforeOpen = true, LocatesInWordIndex = false;
  static constexpr bool DateLocatorNeedsDay = false;
  static constexpr int HasRowsEvent = EventHasRows, NoRowsEvent = EventNoRows;
  static constexpr int PreviousButton = PreviousPersonButton, NextButton = NextPersonButton;
  static constexpr int LastButton = LastBrowseButton;
  static constexpr int TypeAheadAction = TypeAhead, LocateDateAction = LocateDate;
  static constexpr int CountViewAction = CountView;
  static const std::vector<int>& files() { return kMailBrowseFiles; }
  static const std::vector<int>& indexFiles() { return kMailBrowseIndexFiles; }
  static uint32_t records();
  static uint32_t& total(Fields& f) { return f.mailTotal; }
  static uint32_t& id(Request& v) { return v.mailId; }
  static uint32_t id(const Row& r) { return r.mailId; }
  static const std::string& heading(const Row& r) { return r.subject; }
  static constexpr auto& filter = MailBrowseFilter;
  static constexpr auto& fetch = MailBrowseFetch;
  static constexpr auto& locate = MailBrowseLocate;
  static constexpr auto& handOver = MailViewHandOver;
  static constexpr auto& buildRow = buildMailRow;
  // Choices 4-6 mark the row's partner, 7-9 the mail.
  static constexpr std::array<StatusLevel<Row>, 2> StatusLevels = {
      {{&Row::pairId, &Row::partnerStatus}, {&Row::mailId, &Row::mailStatus}}};
  static void recolour(Row& row, uint8_t db, int keep, int del);
  static constexpr auto& toolbarTips = mailToolbarTips;
};

class MailBrowse : public BrowseLogic<MailKind> {
 public:
  explicit MailBrowse(MailBrowseHooks hooks = {}) : BrowseLogic(std::move(hooks)) {}

  // Previous (2000) or next (2002) person in views 3 to 5; beeps at the
  // first or last.
  bool stepPerson(int button);
  // An entry was accepted with its text (the look-up button forces the
  // pick list).
  void acceptEntry(MailEntry entry, const std::string& text, bool forceList);
  // Toolbar 2001 / Ctrl+F in views 3 to 5: restrict to the row's person.
  void filterByRowPerson();
  // Marks the selected mail (0 normal, 1 keep, 2 delete) and recolours its
  // row from what is stored: a failed write leaves the stored byte showing.
  // False, after telling the user, when the write failed.
  bool setMailStatus(uint8_t status);
  std::string title() const override;

 private:
  void opening() override;
  std::vector<std::string> cells(const MailListRow& row) const override;
  void restrictToRow(int view, const MailListRow& row) override;
  void restrictToRequest() override;
  int atMainRecord(uint32_t mailId) override;
  void clearRestrictions() override;
  void restrictToPerson(int view, uint32_t personId);
  void setPartner(uint32_t id, const std::string& last, const std::string& first, uint32_t count);

  std::string partnerFirst_;  // the chosen partner's first name, for its look-up
  std::string datePicture_, timePicture_;
};

}  // namespace vm

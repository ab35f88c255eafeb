#pragma once
// The kinds of browse window, one type each: the logic class the window
// drives, its texts, tabs and filter entries, its layout slots and lists,
// and the few calls in which the logic classes differ. The window itself
// (browse_window.h) is written once over these.
#include <cstdint>
#include <string>

#include "app/browse/browse_window.h"
#include "app/browse/forum_browse.h"
#include "app/browse/forum_views.h"
#include "app/browse/mail_browse.h"
#include "app/browse/status_popups.h"
#include "app/browse/view_handover.h"
#include "app/browse/views.h"
#include "lib/files/message_text.h"

namespace vm {

// A view tab: its text and tool tip.
struct BrowseTab {
  const char* text;
  const char* tip;
};

// The filter entry of a view.
template <class Fields, class EntryName>
struct BrowseEntry {
  const char* tip = nullptr;  // none: the view has no entry
  // The look-up button's tip; none: no button, and the entry is cleared
  // once it is taken.
  const char* button = nullptr;
  int length = 0;                       // the longest text; 0: the entry's own
  std::string Fields::*text = nullptr;  // the filter text it shows
  EntryName entry{};                    // what the logic is told it is
  bool locator = false;                 // the date locator
};

struct MailBrowseKind : BrowseWindowEvents {
  using Browse = MailBrowse;
  using Hooks = MailBrowseHooks;
  using Row = MailListRow;
  using Request = MailViewRequest;
  using Entry = BrowseEntry<MailFilterFields, MailEntry>;

  static constexpr const char* RegistryName = "BrowseMail";
  static constexpr const char* Title = "Mail Messages []";
  static constexpr int MinimumWidth = 350;
  static constexpr int PositionSlot = 22, SmallScreenSlot = 23;
  static constexpr int ColumnList = 10, PaneList = 2, SavedColumns = 5;
  static constexpr int HeaderHeight = 0;  // no header line above the text
  static constexpr int SearchTab = SearchView;
  static constexpr int MessagesKind = MailKind;
  static constexpr int DeletePreset = 9;  // the Delete key: mark the mail delete
  // The status popup asks about the database marked delete even when
  // nothing was chosen.
  static constexpr bool AskDeleteWithoutChoice = true;
  static constexpr bool HitButtonsFocusList = true;
  static constexpr bool ClickClearsEntry = false;
  static constexpr const char* FindName = "MailFind";
  static constexpr const char* FindProcedure = "MAILFIND";
  static constexpr int EventPreviousPerson = EventPreviousStep, EventNextPerson = EventNextStep;

  static constexpr BrowseTab Tabs[] = {
      {"&Date", "Sort by mail date"},         {"Su&bject", "Sort by mail subject"},
      {"&Partner", "Sort by mail partner"},   {"&Sender", "Sort by mail sender"},
      {"&Receiver", "Sort by mail receiver"}, {"&KeyWord", "Filter by key word string"},
      {"&Topic", "Filter by topic"},          {"Sear&ch", "Show search result set"},
  };
  static constexpr Entry Entries[] = {
      {.tip = "", .locator = true},
      {},
      {"Limit view to chosen mail partner", "Look up mail partner", 0,
       &MailFilterFields::partnerEntry, MailEntry::Partner},
      {"Limit view to chosen sender", "Look up sender", 0, &MailFilterFields::senderEntry,
       MailEntry::Sender},
      {"Limit view to chosen receiver", "Look up receiver", 0, &MailFilterFields::receiverEntry,
       MailEntry::Receiver},
      {"View mail messages containing this key word", "Look up keyword", 0,
       &MailFilterFields::keyWordEntry, MailEntry::KeyWord},
      {"View mail messages associated with this topic", "Look up topic", 0,
       &MailFilterFields::topicEntry, MailEntry::Topic},
      {},
  };

  static std::string filterLabel(const MailBrowse& b) { return mailFilterLabel(b.view().view); }
  static bool step(MailBrowse& b, int button) { return b.stepPerson(button); }
  static int statusPopup(int preset, const MailListRow& row, uint8_t& status) {
    return MailStatusPopup(preset, row.mailId, row.pairId, status);
  }
  static uint32_t rowId(const MailListRow& row) { return row.mailId; }
  static void fetchView(MailViewRequest& v) { MailViewHandOver(FetchView, v); }
};

struct ForumBrowseKind : BrowseWindowEvents {
  using Browse = ForumBrowse;
  using Hooks = ForumBrowseHooks;
  using Row = MsgListRow;
  using Request = MsgViewRequest;
  using Entry = BrowseEntry<MsgFilterFields, MsgEntry>;

  static constexpr const char* RegistryName = "BrowseMsgNmbr";
  static constexpr const char* Title = "Forum Messages []";
  static constexpr int MinimumWidth = 330;
  static constexpr int PositionSlot = 5, SmallScreenSlot = 6;
  static constexpr int ColumnList = 5, PaneList = 1, SavedColumns = 4;
  static constexpr int HeaderHeight = 22;  // the header line above the text
  static constexpr int SearchTab = MsgSearchView;
  static constexpr int MessagesKind = ForumMessageKind;
  static constexpr int DeletePreset = 12;  // the Delete key: mark the message delete
  static constexpr bool AskDeleteWithoutChoice = false;
  static constexpr bool HitButtonsFocusList = false;
  // A click on the list forgets a half-typed number or date.
  static constexpr bool ClickClearsEntry = true;
  static constexpr const char* FindName = "FindText";
  static constexpr const char* FindProcedure = "TEXTFIND";
  static constexpr const char* TextFindName = FindName;
  static constexpr const char* TextFindProcedure = FindProcedure;
  static constexpr const char* ThreadTreeName = "ThreadTree";
  static constexpr const char* ThreadTreeProcedure = "THREADTREE";
  static constexpr int EventThreadTree = 1315, EventThreadTreeClosed = 1316,
                       EventThreadTreeShow = 1317, EventTellThreadTree = 1321;

  static constexpr BrowseTab Tabs[] = {
      {"Msg&No", "Sort by message number"},      {"&Thread", "Sort by message thread"},
      {"S&ection", "Sort by message section"},   {"&Sender", "Sort by message sender"},
      {"&Receiver", "Sort by message receiver"}, {"&Date", "Sort by message date"},
      {"&KeyWord", "Filter by key word"},        {"T&opic", "Filter by topic"},
      {"Sear&ch", "Show search result set"},
  };
  static constexpr Entry Entries[] = {
      {"Enter message number to look up", nullptr, 7, &MsgFilterFields::numberEntry,
       MsgEntry::Number},
      {"Limit view to chosen thread", "Look up thread", 50, &MsgFilterFields::threadEntry,
       MsgEntry::Thread},
      {"Limit view to chosen section", "Look up section", 35, &MsgFilterFields::sectionEntry,
       MsgEntry::Section},
      {"Limit view to chosen sender", "Look up sender", 25, &MsgFilterFields::senderEntry,
       MsgEntry::Sender},
      {"Limit view to chosen receiver", "Look up receiver", 25, &MsgFilterFields::receiverEntry,
       MsgEntry::Receiver},
      {.tip = "", .length = 10, .locator = true},
      {"View messages containing this key word", "Look up keyword", 40,
       &MsgFilterFields::keyWordEntry, MsgEntry::KeyWord},
      {"View messages associated with this topic", "Look up topic", 40,
       &MsgFilterFields::topicEntry, MsgEntry::Topic},
      {},
  };

  static std::string filterLabel(const ForumBrowse& b) { return b.filterLabel(); }
  static bool step(ForumBrowse& b, int button) { return b.step(button); }
  static int statusPopup(int preset, const MsgListRow& row, uint8_t& status) {
    return ForumStatusPopup(preset, row.msgNumber, row.threadNumber, row.sectionId, status);
  }
  static uint32_t rowId(const MsgListRow& row) { return row.msgNumber; }
  static void fetchView(MsgViewRequest& v) { MsgViewHandOver(FetchView, v); }
};

extern template class BrowseWindow<MailBrowseKind>;
extern template class BrowseWindow<ForumBrowseKind>;

}  // namespace vm

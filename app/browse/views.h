#pragma once
// The eight views of the mail browse, declared once as a table of view
// definitions (views.cpp, read by view_table.h). A view is a sort order (a
// key of Mail or of a link file), an optional restriction to one person,
// key word or topic, and the rule that decides whether a record read is
// listed:
//
//   1 Date      Mail along DateKey (newest first)
//   2 Subject   Mail along SubjectKey
//   3 Partner   Mail along PairKey; with a partner: its alpha and id
//   4 Sender    Mail along FromKey; with a sender: its alpha and id
//   5 Receiver  Mail along ToKey; with a receiver: its alpha and id
//   6 KeyWord   MasIdx along by_WordId (word index) or SIndex along IdKey
//   7 Topic     SIndex along IdKey, the topic's links
//   8 Search    Search along IdKey (highest id first)
//
// A restriction is a range that the list engine seeks and stops at, never
// a rejection of every other record: a view of 3 mails among a million
// reads 3 records. Persons are ranged on alpha and id together, so two
// persons sharing their 10-character sort prefix never mix. Views 6 to 8
// read links; the accept test reads the mail a link names, so that the Mail
// buffer holds the mail of the row (a link whose mail is gone is rejected).
//
// The window calls these procedures and never reads its list otherwise.
// They work on the record buffers of the current logical thread.
#include <cstdint>
#include <string>
#include <vector>

#include "app/browse/filter_fields.h"
#include "app/browse/view_handover.h"
#include "platform/qt/list_engine.h"

namespace vm {

enum MailViewNumber : uint8_t {
  DateView = 1,
  SubjectView,
  PartnerView,
  SenderView,
  ReceiverView,
  KeyWordView,
  TopicView,
  SearchView
};
inline constexpr int MailViewCount = 8;

// The filter entries with their saved copies and the counts the title
// shows (filter_fields.h), with the partner's: its entry (25) and count.
struct MailFilterFields : BrowseFilterFields {
  std::string partnerEntry, partnerSaved;
  uint32_t partnerCount = 0;  // sent plus received mail of the partner
  uint32_t mailTotal = 0;     // records in Mail, kept by the browse
  bool operator==(const MailFilterFields&) const = default;
};

// Filter actions.
enum MailFilterAction : int { AcceptRecord = 1, FirstRecord = 2, LastRecord = 3 };
// Locate actions.
enum MailLocateAction : int { TypeAhead = 4, LocateDate = 5, CountView = 6 };
// Person kinds of StepMailPerson.
enum MailPersonKind : int { SenderKind = 1, ReceiverKind = 2, PartnerKind = 3 };
// Toolbar buttons.
enum MailToolButton : int {
  PreviousPerson = 2000,
  FilterPerson = 2001,
  NextPerson = 2002,
  LastRowButton = 2004,
  FirstRowButton = 2005,
  PageDownButton = 2006,
  PageUpButton = 2007,
  ScrollDownButton = 2008,
  ScrollUpButton = 2009,
};

// True when the view lists the mail of the word index's key words (view 6
// of a database indexed by the word index).
bool wordIndexed();

// Action 1: the accept test of the record just read (a rejection sets list
// property 18); 2 and 3: position the view's file at its first or last
// record and tell the list to restart there. Other actions do nothing.
void MailBrowseFilter(int action, const MailViewRequest& view, ListEngine& list);

// One fill step of the list engine with the view's file, key and range.
void MailBrowseFetch(ListEngine& list, const MailViewRequest& view);

// The file, key and range a view reads (for the fill step and for tests).
store::RecordFile& mailViewFile(const MailViewRequest& view);
int mailViewKey(const MailViewRequest& view);
ListRange mailViewRange(const MailViewRequest& view);

// Button 2000 previous, 2002 next person of the kind along its key, from
// the person with the given id. 1 and the new person written back when one
// was reached; 0 and nothing written otherwise (the first or last person,
// a person that cannot be read, any other button). Names are cut to the
// caller's lengths (25).
uint8_t StepMailPerson(int button, uint32_t& personId, std::string& lastName, int kind,
                       int32_t& count, std::string& firstName);

// Action 4: the key (the system's key code) to the type-ahead; when taken
// the view's file is positioned at the first sort value at or after the
// typed text and the list told to show it; true then (the caller clears
// the view's restrictions). Action 5: the date locator's date. Action 6:
// the view's record count into fields.viewCount, from the kept counts.
bool MailBrowseLocate(int action, const MailViewRequest& view, MailFilterFields& fields,
                      ListEngine& list, int keyCode = 0);

// The window's title for the database name and the count.
std::string mailBrowseTitle(const std::string& description, uint32_t count);

// The filter label of a view (" " for the search view, "" outside 1-8).
std::string mailFilterLabel(int view);

// The tool tips of buttons 2000-2002 in a view; empty outside views 3 to 5.
std::vector<std::string> mailToolbarTips(int view);

}  // namespace vm

#pragma once
// The nine views of the forum and newsgroup browse, declared once as a
// table of view definitions (forum_views.cpp, read by view_table.h) as the
// mail browse's are (views.h): a key of MsgNmbr or of a link file, an
// optional restriction and the rule that decides whether a record read is
// listed.
//
//   1 MsgNo     MsgNmbr along IdKey (highest number first)
//   2 Thread    MsgNmbr along Threadkey; with a thread: its alpha and number
//   3 Section   MsgNmbr along SECkey; always the chosen section's id (0: none)
//   4 Sender    MsgNmbr along FromKey; with a sender: its alpha and id
//   5 Receiver  MsgNmbr along ToKey; with a receiver: its alpha and id
//   6 Date      MsgNmbr along DateKey (newest first)
//   7 KeyWord   MasIdx along by_WordId (word index) or SIndex along IdKey
//   8 Topic     SIndex along IdKey, the topic's links
//   9 Search    Search along IdKey (highest id first)
//
// Restrictions are ranges the list engine seeks and stops at. A thread is
// ranged on its 10-character alpha and its number together, so two threads
// whose headings share their first ten characters never mix; a person on
// alpha and id. Views 7 to 9 read links; the accept test reads the message
// a link names into the MsgNmbr buffer (a link whose message is gone is
// rejected).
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

struct ThreadsRecord;

enum MsgViewNumber : uint8_t {
  MsgNoView = 1,
  ThreadView,
  SectionView,
  MsgSenderView,
  MsgReceiverView,
  MsgDateView,
  MsgKeyWordView,
  MsgTopicView,
  MsgSearchView
};
inline constexpr int MsgViewCount = 9;

// The filter entries with their saved copies and the counts the title
// shows (filter_fields.h), with the section (35), thread (50) and number (7)
// entries, the header line, and their counts.
struct MsgFilterFields : BrowseFilterFields {
  std::string sectionEntry, sectionSaved;
  std::string threadEntry, threadSaved;
  std::string numberEntry;
  std::string headerNumber, headerReply;
  int32_t headerDate = 0;
  uint32_t sectionCount = 0;
  uint32_t threadCount = 0;
  uint32_t msgTotal = 0;  // records in MsgNmbr, kept by the browse
  bool operator==(const MsgFilterFields&) const = default;
};

// Locate actions of MsgBrowseLocate (the filter actions are those of the
// mail views: 1 accept, 2 first, 3 last).
enum MsgLocateAction : int {
  MsgTypeAhead = 4,
  MsgLocateDate = 5,
  MsgCountView = 6,
  MsgSectionTypeAhead = 7
};

// A thread's heading: its alpha followed by the rest, clipped (50).
std::string threadHeading(const ThreadsRecord& r);

// Action 1: the accept test of the record just read (a rejection sets list
// property 18); 2 and 3: position the view's file at its first or last
// record and tell the list to restart there (views 2 to 9; view 1 is left
// to the list engine). Other actions do nothing.
void MsgBrowseFilter(int action, const MsgViewRequest& view, ListEngine& list);

// One fill step of the list engine with the view's file, key and range.
void MsgBrowseFetch(ListEngine& list, const MsgViewRequest& view);

// The file, key and range a view reads.
store::RecordFile& msgViewFile(const MsgViewRequest& view);
int msgViewKey(const MsgViewRequest& view);
ListRange msgViewRange(const MsgViewRequest& view);

// Button 2000 previous, 2002 next sender along FromKey, or receiver along
// ToKey when a receiver count is given. 1 and the new person written back
// (its sent count into senderCount, or its received count into
// *receiverCount); 0 and nothing written otherwise.
uint8_t StepMsgPerson(int button, uint32_t& personId, std::string& lastName, int32_t* receiverCount,
                      int32_t& senderCount, std::string& firstName);

// Previous (2000) or next (2002) thread of the section along the threads'
// SecKey from the given thread; 0 and nothing written at either end of the
// section, for a thread that cannot be read, or any other button.
uint8_t StepSectionThread(int button, uint32_t& threadNumber, uint32_t sectionId,
                          std::string& heading);

// Previous or next thread in heading order (AlphaKey); on success also the
// thread's message count.
uint8_t StepThread(int button, uint32_t& threadNumber, std::string& heading, int32_t& threadCount);

// Action 4: type-ahead in views 2, 4 and 5 (drops the view's restriction
// from the fields; the caller clears the view block's); 5: the date
// locator's date, landing on the newest message of that day; 6: the view's
// record count into fields.viewCount, from the kept counts; 7: type-ahead
// along the chosen section's threads. True when the list was told to move
// (4, 5, 7) or the count was set (6).
bool MsgBrowseLocate(int action, const MsgViewRequest& view, MsgFilterFields& fields,
                     ListEngine& list, int keyCode = 0);

// " Forum database: <name> Messages [n]", or " Newsgroup database: ..."
// for a newsgroup database (forum type 3).
std::string msgBrowseTitle(int forumType, const std::string& description, uint32_t count);

// The filter label of a view ("" outside 1-9).
std::string msgFilterLabel(int view);

// The tool tips of buttons 2000-2002 in a view; empty outside views 2 to 5.
std::vector<std::string> msgToolbarTips(int view);

}  // namespace vm

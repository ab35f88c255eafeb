#pragma once
// The walks of the two standard find windows through the view their browse
// shows: MAILFIND over the mail browse's eight views, TEXTFIND over the
// forum and newsgroup browse's nine. A walk source knows the view block of
// its browse, which file and key each view walks, where a walk starts and
// where the view's range ends; the find window (find_logic.h) drives it
// record by record and compares what it reads.
//
//   mail view      walked file and key     range
//   1 Date         Mail DateKey            whole file
//   2 Subject      Mail SubjectKey         whole file
//   3-5 persons    Mail Pair/From/ToKey    the person's alpha and id, when chosen
//   6 KeyWord      SIndex IdKey            the key word's links (MasIdx by_WordId
//                                          with the word index: its word's entries)
//   7 Topic        SIndex IdKey            the topic's links
//   8 Search       Search IdKey            whole file, from the browse's mail
//
//   forum view     walked file and key     range
//   1 MsgNo        MsgNmbr IdKey           whole file
//   2 Thread       MsgNmbr Threadkey       the thread's alpha and number, when chosen
//   3 Section      MsgNmbr SECkey          the section (none chosen: nothing)
//   4-5 persons    MsgNmbr From/ToKey      the person's alpha and id, when chosen
//   6 Date         MsgNmbr DateKey         the find's date range
//   7 KeyWord      as mail view 6          message read from MsgNmbr
//   8 Topic        SIndex IdKey
//   9 Search       Search IdKey            whole file, from the browse's message
//
// A walk forward starts just before the first record of the range, a walk
// backward just after its last; it ends at the end of the file, at a read
// error or at the first record outside the range (never by rejecting the
// records of the rest of the file). The sources read, never write, on the
// record buffers of the current logical thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/browse/view_handover.h"

namespace vm {

// The record a walk step reached, as the comparison sees it.
struct FindRecord {
  bool present = false;     // false: a link whose message is gone (a blank record)
  uint32_t id = 0;          // MAI:MAILID or MSG:MSGNUMBER
  int32_t date = 0;         // MAI:DATE or MSG:DATE
  bool hasSubject = false;  // false: the message's thread is missing
  std::string subject;      // MAI:SUBJECT or THR:HEADING (50)
};

// The texts and numbers that tell the two find windows apart.
struct FindKind {
  const char* registryName;  // the find's own registry name
  const char* browseName;    // its browse's, in NotToolsGroup
  const char* searchAll;     // search-in choice 1
  const char* subjectOnly;   // search-in choice 2
  const char* newest;        // start-at choice 1
  const char* oldest;        // start-at choice 2
  const char* newestTip;
  const char* oldestTip;
  int stopwatchSlot;
};

class FindSource {
 public:
  virtual ~FindSource() = default;

  virtual const FindKind& kind() const = 0;
  // The record files the window opens and closes.
  virtual std::vector<int> files() const = 0;

  // Fetches the browse's view block (hand-over action 3).
  virtual void fetchView() = 0;
  // True when the fetched block shows another view than the kept copy.
  virtual bool viewChanged() const = 0;
  // The fetched block becomes the copy the walk follows.
  virtual void keepView() = 0;
  virtual int viewNumber() const = 0;  // of the copy
  virtual uint32_t viewCount() const = 0;

  // Positions the walked file of the copy's view for a walk forward (just
  // before its first record) or backward (just after its last).
  virtual void position(bool backward, int32_t dateFrom, int32_t dateTo) = 0;
  // Reads the next record of the walk; false at the end of the view.
  virtual bool read(bool backward, int32_t dateFrom, int32_t dateTo, FindRecord& record) = 0;
  // The text of a record (empty when it has none). The string is the
  // MsgText buffer's, valid until the next read.
  const std::string& text(uint32_t id);

  // The dates of the oldest and the newest message of the file (0 when
  // the file is empty).
  virtual void dateBounds(int32_t& oldest, int32_t& newest) = 0;
  // Whether a reposition shows the progress bar.
  virtual bool showsProgress(bool datesAtDefaults) const = 0;
};

// The find of the mail browse (MAILFIND).
std::unique_ptr<FindSource> makeMailFindSource();
// The find of the forum and newsgroup browse (TEXTFIND).
std::unique_ptr<FindSource> makeTextFindSource();

extern const FindKind kMailFindKind;
extern const FindKind kTextFindKind;

}  // namespace vm

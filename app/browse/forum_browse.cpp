/*
 * Fills in what the shared browse logic leaves open for forum and newsgroup messages: rows,
 * labels, restrictions and positions. A tab, an entry or a step button changes the ids and alphas
 * in view_, which define the range, together with the texts and counts in fields_, which the
 * window shows; the two must stay in step. The list is then positioned through the MsgNmbr buffer
 * or a filter call and filled from there. The lookups work in the shared Threads and Sections
 * buffers, so whatever a caller had there is overwritten.
 */
#include "app/browse/forum_browse.h"

#include <algorithm>
#include <set>

#include "app/browse/browse_list.h"
#include "app/browse/forum_lookups.h"
#include "app/browse/phrase_marking.h"
#include "app/browse/pick_list.h"
#include "app/browse/search_set.h"
#include "app/frame/current_db.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/settings.h"
#include "platform/core/logical_thread.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"
#include "platform/store/transaction.h"

namespace vm {
namespace {

bool personView(int view) { return view == MsgSenderView || view == MsgReceiverView; }

}  // namespace

std::string msgPersonText(const PersonRecord& person) {
  // LASTNAME "Smith", FIRSTNAME "Ann" and ADDRESS "Box 7" give "Smith,Ann Box 7". The cut to 50
  // comes last, so it is the address that a long name pushes out.
  return cutEntry(fieldText(person.LASTNAME) + "," + fieldText(person.FIRSTNAME) + " " +
                      fieldText(person.ADDRESS),
                  50);
}

int msgRowColour(uint8_t msg, uint8_t thread, uint8_t section, uint8_t database, int keepColour,
                 int deleteColour) {
  return statusColour({msg, thread, section, database}, keepColour, deleteColour);
}

MsgListRow buildMsgRow(uint8_t databaseStatus, int keepColour, int deleteColour) {
  // The caller must have read the message already: the row is made from whatever record MsgNmbr
  // holds.
  const auto& m = MsgNmbr().rec();
  MsgListRow row;
  row.date = m.DATE;
  row.fromId = m.FROMID;
  row.toId = m.TOID;
  row.sectionId = m.SECSYSID;
  row.threadNumber = m.THREADNUMBER;
  row.msgNumber = m.MSGNUMBER;
  row.refNumber = m.REFNUMBER;
  // DUMMY carries the status that the row's colour is worked out from, here as in the thread and
  // section records.
  row.msgStatus = m.DUMMY;
  auto& t = Threads();
  t.clear();
  t.rec().THREADNUMBER = row.threadNumber;
  // If the thread is gone, the row keeps its thread number but has no heading, and the status
  // stays at its default. A missing section is treated likewise.
  if (t.get(THR::ThreadKey) == 0) {
    row.thread = threadHeading(t.rec());
    row.threadStatus = t.rec().DUMMY;
  }
  auto& s = Sections();
  s.clear();
  s.rec().SECSYSID = row.sectionId;
  if (s.get(SEC::SysIdKey) == 0) {
    row.section = cutEntry(SectionDisplayText(s.rec()), 30);
    row.sectionStatus = s.rec().DUMMY;
  }
  row.sender = msgPersonText(readPerson(row.fromId));
  row.receiver = msgPersonText(readPerson(row.toId));
  // Comes last because it needs the statuses the lookups above have set.
  row.colour = msgRowColour(row.msgStatus, row.threadStatus, row.sectionStatus, databaseStatus,
                            keepColour, deleteColour);
  return row;
}

std::vector<std::string> msgRowCells(const MsgListRow& row, bool newsgroup) {
  if (newsgroup) return {row.thread, row.sender, row.receiver};
  return {row.thread, row.sender, row.receiver, row.section};
}

uint32_t ForumKind::records() { return static_cast<uint32_t>(MsgNmbr().records()); }

void ForumKind::recolour(Row& row, uint8_t db, int keep, int del) {
  // Uses the statuses kept in the row, so a new database status or colour setting needs no record
  // to be read again.
  row.colour = msgRowColour(row.msgStatus, row.threadStatus, row.sectionStatus, db, keep, del);
}

std::vector<std::string> ForumBrowse::statusTexts() const {
  // In the section view the step buttons go from thread to thread and leave the section alone,
  // hence texts of its own.
  if (view_.view == SectionView)
    return {"Previous Thread within Section", "Filter Thread", "Next Thread within Section"};
  return toolbarTips();
}

std::string ForumBrowse::title() const {
  return msgBrowseTitle(forumType_, Mem.Description, view_.count);
}

// A newsgroup has no section view.
bool ForumBrowse::usableView(int view) const {
  return BrowseLogic::usableView(view) && !(view == SectionView && newsgroup());
}

// Only type 3 is kept; any other value, 0 included, is handled as 1.
void ForumBrowse::opening() { forumType_ = Mem.ForumType == 3 ? 3 : 1; }

void ForumBrowse::opened() {
  if (view_.view == SectionView) firstSection();
}

void ForumBrowse::viewSet(bool fallBack) {
  label_ = fallBack ? " Search MsgNumber " : msgFilterLabel(view_.view);
}

std::vector<std::string> ForumBrowse::cells(const MsgListRow& row) const {
  return msgRowCells(row, newsgroup());
}

// An empty list also blanks the header line.
void ForumBrowse::emptied() {
  fields_.headerNumber.clear();
  fields_.headerReply.clear();
  fields_.headerDate = 0;
}

void ForumBrowse::shownRow(const MsgListRow& row) {
  fields_.headerNumber = std::to_string(row.msgNumber);
  // A reference number of 0 means the message answers none, and shows as blank instead of "0".
  fields_.headerReply = row.refNumber ? std::to_string(row.refNumber) : std::string();
  fields_.headerDate = row.date;
}

void ForumBrowse::restrictToThread(uint32_t threadNumber) {
  auto& t = Threads();
  t.clear();
  t.rec().THREADNUMBER = threadNumber;
  // The number is tested first, so 0 lifts the restriction without a read. A thread that can't be
  // found lifts it too.
  if (threadNumber == 0 || t.get(THR::ThreadKey) != 0) {
    // No thread to restrict to: the view lists every thread.
    fields_.threadEntry.clear();
    fields_.threadSaved.clear();
    view_.threadNumber = 0;
    fields_.threadCount = 0;
    // The alpha goes with the number: the thread's range is made of both, and one left behind
    // would not fit the other.
    setField(view_.threadAlpha, "");
    return;
  }
  // Entry and saved text are set alike because acceptEntry() compares against the saved one to
  // tell whether the known number still belongs to the text.
  fields_.threadEntry = fields_.threadSaved = threadHeading(t.rec());
  view_.threadNumber = threadNumber;
  fields_.threadCount = t.rec().MSGCOUNT;
  // The length is given because a fixed-size record field need not end in a zero byte.
  putAlpha(view_.threadAlpha, std::string(t.rec().ALPHA, sizeof t.rec().ALPHA));
}

void ForumBrowse::restrictToSection(uint32_t sectionId) {
  auto& s = Sections();
  s.clear();
  s.rec().SECSYSID = sectionId;
  if (sectionId == 0 || s.get(SEC::SysIdKey) != 0) {
    // Unlike a thread, a section can't simply be dropped, as the section view shows nothing
    // without one; the first section takes its place.
    firstSection();
    return;
  }
  fields_.sectionEntry = fields_.sectionSaved = SectionDisplayText(s.rec());
  view_.sectionId = sectionId;
  fields_.sectionCount = s.rec().MSGCOUNT;
}

// The first section by number, so that the section view always has one.
bool ForumBrowse::firstSection() {
  auto& s = Sections();
  s.clear();
  s.set(SEC::SectionKey);
  // Reading on from the blank key gives the first record. If there is none, the section is emptied
  // and its id becomes 0.
  if (s.next() != 0) {
    fields_.sectionEntry.clear();
    fields_.sectionSaved.clear();
    view_.sectionId = 0;
    fields_.sectionCount = 0;
    return false;
  }
  fields_.sectionEntry = fields_.sectionSaved = SectionDisplayText(s.rec());
  view_.sectionId = s.rec().SECSYSID;
  fields_.sectionCount = s.rec().MSGCOUNT;
  return true;
}

// A tab restricts to the row's thread (2), section (3), sender (4) or
// receiver (5).
void ForumBrowse::restrictToRow(int view, const MsgListRow& row) {
  switch (view) {
    case ThreadView:
      return restrictToThread(row.threadNumber);
    case SectionView:
      return restrictToSection(row.sectionId);
    case MsgSenderView:
      return restrictToPerson(false, row.fromId);
    case MsgReceiverView:
      return restrictToPerson(true, row.toId);
    default:
      return;
  }
}

void ForumBrowse::restrictToRequest() {
  // The request brings only ids; looking them up again adds texts, alphas and counts. Ids of 0 are
  // skipped, except that the section goes by the view, so that a request without one still gets
  // the first section.
  if (view_.threadNumber) restrictToThread(view_.threadNumber);
  if (view_.view == SectionView) restrictToSection(view_.sectionId);
  if (view_.fromId) restrictToPerson(false, view_.fromId);
  if (view_.toId) restrictToPerson(true, view_.toId);
}

// The view's first record; the number view's is its highest number.
void ForumBrowse::topOfView() {
  if (view_.view != MsgNoView) return MsgBrowseFilter(2, view_, list_);
  MsgNmbr().clear();
  // Puts the end value into the number key, so that the list starts at the highest number even
  // though no such message need exist.
  store::setKeyExtremes(MsgNmbr().buffer(), MsgNmbr().decl(), MSG::IdKey, false);
  restartLocated();
}

int ForumBrowse::atMainRecord(uint32_t msgNumber) {
  MsgNmbr().clear();
  MsgNmbr().rec().MSGNUMBER = msgNumber;
  // Number 0 stands for no message and fails without a read. On success the record stays in the
  // buffer as the place to start from.
  int rc = msgNumber == 0 ? -1 : MsgNmbr().get(MSG::IdKey);
  if (rc != 0) return rc;
  // A message outside the view's range starts the view at its top.
  ListRange r = msgViewRange(view_);
  // Compares the raw bytes of the record's field with the range's value; a negative field number
  // means no bound. A value longer than the field is cut to it, but a shorter one can't match, so
  // values must come in the field's full width.
  auto matches = [&](int field, const std::string& value) {
    if (field < 0) return true;
    const auto& f = MsgNmbr().decl().fields[field];
    std::string have(reinterpret_cast<const char*>(MsgNmbr().buffer() + f.offset), f.size);
    return have == value.substr(0, f.size);
  };
  return matches(r.field, r.value) && matches(r.field2, r.value2) ? 0 : -1;
}

// The section view keeps its section: its type-ahead runs within it.
void ForumBrowse::clearRestrictions() {
  // Remembered before the base class clears the restrictions, and put back afterwards.
  uint32_t section = view_.sectionId;
  BrowseLogic::clearRestrictions();
  if (view_.view == SectionView) view_.sectionId = section;
}

bool ForumBrowse::typeAhead(int keyCode) {
  if (view_.view != SectionView) return BrowseLogic::typeAhead(keyCode);
  if (!MsgBrowseLocate(MsgSectionTypeAhead, view_, fields_, list_, keyCode)) return false;
  fill();
  return true;
}

bool ForumBrowse::step(int button) {
  const MsgListRow* sel = selectedRow();
  bool ok = false;
  switch (view_.view) {
    case ThreadView: {
      // The thread already restricted to comes first, then the selected row's, then 0.
      // StepThread() works on this local copy and replaces it with the thread it reached, so a
      // failed step leaves view_ as it was.
      uint32_t number = view_.threadNumber ? view_.threadNumber : sel ? sel->threadNumber : 0;
      std::string heading;
      int32_t count = 0;
      if (!StepThread(button, number, heading, count)) break;
      fields_.threadEntry = fields_.threadSaved = heading;
      putAlpha(view_.threadAlpha, heading);
      view_.threadNumber = number;
      fields_.threadCount = static_cast<uint32_t>(count);
      recountTitle();
      MsgBrowseFilter(2, view_, list_);
      ok = true;
      break;
    }
    case SectionView: {
      uint32_t number = sel ? sel->threadNumber : 0;
      std::string heading;
      // Here the step only moves the list within the section: view_ and the title's count stay the
      // same.
      if (!StepSectionThread(button, number, view_.sectionId, heading)) break;
      // The section's messages from the new thread's first one.
      MsgNmbr().clear();
      // Must come before the assignments below, which would otherwise be overwritten. The extremes
      // remain in the rest of the key, so the position falls at the thread's beginning and not at
      // one particular message.
      store::setKeyExtremes(MsgNmbr().buffer(), MsgNmbr().decl(), MSG::SECkey, false);
      MsgNmbr().rec().SECSYSID = view_.sectionId;
      putAlpha(MsgNmbr().rec().THREADALPHA, heading);
      MsgNmbr().rec().THREADNUMBER = number;
      restartLocated();
      ok = true;
      break;
    }
    case MsgSenderView:
    case MsgReceiverView: {
      bool receiver = view_.view == MsgReceiverView;
      uint32_t id = receiver ? (view_.toId ? view_.toId
                                : sel      ? sel->toId
                                           : 0)
                             : (view_.fromId ? view_.fromId
                                : sel        ? sel->fromId
                                             : 0);
      std::string last, first;
      int32_t sent = 0, received = 0;
      // The received count is asked for only when stepping through receivers; senders pass null
      // and use the sent count.
      if (!StepMsgPerson(button, id, last, receiver ? &received : nullptr, sent, first)) break;
      setPerson(receiver, id, last, first, static_cast<uint32_t>(receiver ? received : sent));
      recountTitle();
      restartLocated();
      ok = true;
      break;
    }
    default:
      break;
  }
  // A failed step beeps and returns without filling, so the list stays as it is.
  if (!ok) {
    if (hooks_.beep) hooks_.beep();
    return false;
  }
  fill();
  return true;
}

void ForumBrowse::acceptEntry(MsgEntry entry, const std::string& typed, bool forceList) {
  switch (entry) {
    case MsgEntry::Number: {
      std::string digits = cutEntry(typed, 7);
      uint32_t number = 0;
      for (char c : digits) {
        // Reading stops at the first character that is no digit: "12ab" gives 12, and "abc" gives
        // 0. Seven characters make at most 9999999, which can't overflow.
        if (c < '0' || c > '9') break;
        number = number * 10 + static_cast<uint32_t>(c - '0');
      }
      fields_.numberEntry.clear();
      if (digits.empty()) return;
      MsgNmbr().clear();
      // A number is not a restriction: it only sets where the list begins, and view_ is left
      // alone.
      MsgNmbr().rec().MSGNUMBER = number;
      restartLocated();
      fill();
      return;
    }
    case MsgEntry::Thread: {
      // A copy is needed: filterByRow() passes a string that lives in a list row, and the lookup
      // below also changes the text.
      std::string text = typed.substr(0, std::min<std::size_t>(typed.size(), 50));
      if (text.empty() || text[0] == ' ') {
        // A blank beginning ends the thread restriction.
        fields_.threadEntry.clear();
        fields_.threadSaved.clear();
        view_.threadNumber = 0;
        fields_.threadCount = 0;
        setField(view_.threadAlpha, "");
        return entryDone();
      }
      text = std::string(clip(text));
      // Text that equals the saved heading keeps its thread number, which matters when two threads
      // share a heading. Edited text starts from 0 and is looked up by its wording.
      uint32_t id = text == fields_.threadSaved ? view_.threadNumber : 0;
      int32_t count = 0;
      // A lookup without result ends in no restriction, with text, number and count emptied
      // together.
      if (!LookupThread(id, 50, text, count, forceList)) {
        text.clear();
        id = 0;
        count = 0;
      }
      fields_.threadEntry = fields_.threadSaved = text;
      view_.threadNumber = id;
      fields_.threadCount = static_cast<uint32_t>(count);
      putAlpha(view_.threadAlpha, text);
      return entryDone();
    }
    case MsgEntry::Section: {
      std::string text = cutEntry(typed, 35);
      uint32_t id = text == fields_.sectionSaved ? view_.sectionId : 0;
      int32_t count = 0;
      // A section that is not found, or comes back without an id, is replaced by the first one,
      // where a thread entry would become empty.
      if (!LookupSection(id, 35, text, count, forceList) || id == 0) {
        firstSection();
      } else {
        fields_.sectionEntry = fields_.sectionSaved = text;
        view_.sectionId = id;
        fields_.sectionCount = static_cast<uint32_t>(count);
      }
      return entryDone();
    }
    case MsgEntry::Sender:
    case MsgEntry::Receiver:
      return acceptPerson(entry == MsgEntry::Receiver, typed, forceList);
    case MsgEntry::KeyWord:
    case MsgEntry::Topic:
      return acceptCode(entry == MsgEntry::KeyWord, typed, forceList);
  }
}

bool ForumBrowse::filterByRow() {
  const MsgListRow* sel = selectedRow();
  // The result tells whether this view filters by row, not whether anything changed: without a
  // selected row the thread and person views still return true.
  if (!sel) return view_.view == ThreadView || personView(view_.view);
  switch (view_.view) {
    case ThreadView: {
      // The row's thread, looked up without the pick list.
      fields_.threadSaved = sel->thread;
      view_.threadNumber = sel->threadNumber;
      acceptEntry(MsgEntry::Thread, sel->thread, false);
      return true;
    }
    case MsgSenderView:
    case MsgReceiverView: {
      bool receiver = view_.view == MsgReceiverView;
      uint32_t id = receiver ? sel->toId : sel->fromId;
      std::string last, first;
      // If the row's person can't be read, the restriction stays untouched, and the call still
      // counts as handled.
      if (!rowPerson(id, last, first)) return true;
      (receiver ? view_.toId : view_.fromId) = id;
      (receiver ? fields_.receiverFirst : fields_.senderFirst) = first;
      (receiver ? fields_.receiverSaved : fields_.senderSaved) = last;
      acceptEntry(receiver ? MsgEntry::Receiver : MsgEntry::Sender, last, false);
      return true;
    }
    default:
      return false;
  }
}

void ForumBrowse::recount() {
  fields_.msgTotal = ForumKind::records();
  // Restricting again to the same ids rereads the records and so renews their counts. A thread
  // deleted meanwhile loses its restriction here, and a deleted section gives way to the first
  // one.
  if (view_.threadNumber) restrictToThread(view_.threadNumber);
  if (view_.sectionId) restrictToSection(view_.sectionId);
  if (view_.fromId) restrictToPerson(false, view_.fromId);
  if (view_.toId) restrictToPerson(true, view_.toId);
  // Goes last, after the restrictions and their counts have been renewed.
  recountTitle();
}

}  // namespace vm

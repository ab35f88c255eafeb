/*
 * Keeps the person restrictions of the mail list and writes a mail's mark. A partner, sender or
 * receiver who is typed, taken from a row or stepped to must end up both in view_, the request the
 * list is read by, and in fields_, the entries with their saved copies and counts. The partner is
 * handled here; sender and receiver mostly go on to BrowseLogic. Records are read through the
 * shared Mail and Person buffers, cleared and given their key before each read.
 */
#include "app/browse/mail_browse.h"

#include "app/browse/pick_list.h"
#include "app/frame/current_db.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/settings.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm {
namespace {

// The range test needs the three person views to keep consecutive numbers.
bool personView(int view) { return view >= PartnerView && view <= ReceiverView; }

// Any view other than partner or sender yields the receiver's id, so callers test personView
// first.
uint32_t rowPersonId(int view, const MailListRow& row) {
  return view == PartnerView ? row.pairId : view == SenderView ? row.fromId : row.toId;
}

}  // namespace

uint32_t MailKind::records() { return static_cast<uint32_t>(Mail().records()); }

void MailKind::recolour(Row& row, uint8_t db, int keep, int del) {
  row.colour = mailRowColour(row.mailStatus, row.partnerStatus, db, keep, del);
}

std::string MailBrowse::title() const { return mailBrowseTitle(Mem.Description, view_.count); }

void MailBrowse::opening() {
  std::string description;
  SetDate(description, datePicture_);
  SetTime(description, timePicture_);
}

std::vector<std::string> MailBrowse::cells(const MailListRow& row) const {
  return mailRowCells(row, datePicture_, timePicture_);
}

void MailBrowse::setPartner(uint32_t id, const std::string& last, const std::string& first,
                            uint32_t count) {
  // Entry and saved copy get the same text, so that acceptEntry later sees an unchanged name and
  // keeps view_.pairId.
  fields_.partnerEntry = fields_.partnerSaved = last;
  partnerFirst_ = first;
  view_.pairId = id;
  putAlpha(view_.pairAlpha, last);
  fields_.partnerCount = count;
}

void MailBrowse::restrictToPerson(int view, uint32_t personId) {
  if (view != PartnerView) return BrowseLogic::restrictToPerson(view == ReceiverView, personId);
  auto& p = Person();
  p.clear();
  p.rec().PERSONID = personId;
  // With id 0 or an unreadable person the restriction stays as it was.
  if (personId == 0 || p.get(PER::PersonKey) != 0) return;
  const auto& r = p.rec();
  // A partner's mail counts in both directions: 12 sent and 5 received give 17.
  setPartner(r.PERSONID, fieldText(r.LASTNAME), fieldText(r.FIRSTNAME), r.FROMCOUNT + r.TOCOUNT);
}

// Views 3 to 5 restrict to the row's person.
void MailBrowse::restrictToRow(int view, const MailListRow& row) {
  if (personView(view)) restrictToPerson(view, rowPersonId(view, row));
}

// The request may bring only ids; reading each person again supplies the name and count that go
// with them.
void MailBrowse::restrictToRequest() {
  if (view_.pairId) restrictToPerson(PartnerView, view_.pairId);
  if (view_.fromId) restrictToPerson(SenderView, view_.fromId);
  if (view_.toId) restrictToPerson(ReceiverView, view_.toId);
}

// Returns 0 when the mail is found and now in the Mail buffer. Id 0 gives -1 without a read,
// though the buffer is cleared even then.
int MailBrowse::atMainRecord(uint32_t mailId) {
  Mail().clear();
  Mail().rec().MAILID = mailId;
  return mailId == 0 ? -1 : Mail().get(MAI::IdKey);
}

void MailBrowse::clearRestrictions() {
  BrowseLogic::clearRestrictions();
  if (view_.view == PartnerView) fields_.partnerCount = 0;
}

bool MailBrowse::stepPerson(int button) {
  if (!personView(view_.view)) return false;
  const MailListRow* sel = selectedRow();
  int kind = view_.view == PartnerView  ? PartnerKind
             : view_.view == SenderView ? SenderKind
                                        : ReceiverKind;
  // With no row selected the step starts from person id 0.
  uint32_t id = sel ? rowPersonId(view_.view, *sel) : 0;
  std::string last, first;
  int32_t count = 0;
  // The name and count are used only after a successful step, so a failed one leaves the current
  // restriction standing.
  if (!StepMailPerson(button, id, last, kind, count, first)) {
    if (hooks_.beep) hooks_.beep();
    return false;
  }
  if (kind == PartnerKind)
    setPartner(id, last, first, static_cast<uint32_t>(count));
  else
    setPerson(kind == ReceiverKind, id, last, first, static_cast<uint32_t>(count));
  recountTitle();
  // Mail stands at the new person's first mail along the view's key.
  restartLocated();
  fill();
  return true;
}

void MailBrowse::acceptEntry(MailEntry entry, const std::string& typed, bool forceList) {
  switch (entry) {
    case MailEntry::Partner: {
      std::string text = cutEntry(typed, 25);
      // A leading space counts as blank even when letters follow it.
      if (text.empty() || text[0] == ' ') {
        // A blank partner entry ends the partner restriction.
        fields_.partnerEntry.clear();
        fields_.partnerSaved.clear();
        view_.pairId = 0;
        setField(view_.pairAlpha, "");
        return entryDone();
      }
      // The id belongs to the saved name. Changing "Smith" to "Smyth" drops it, so the look-up
      // cannot return the old person by id.
      if (text != fields_.partnerSaved) view_.pairId = 0;
      int32_t received = 0, sent = 0;
      if (!LookupPerson(view_.pairId, forceList, text, 25, received, sent, forceList, partnerFirst_,
                        25)) {
        // Text, first name and id are emptied together, so the entry never shows a name that
        // restricts nothing.
        text.clear();
        partnerFirst_.clear();
        view_.pairId = 0;
      }
      fields_.partnerEntry = fields_.partnerSaved = text;
      // No person: the view is unrestricted.
      putAlpha(view_.pairAlpha, view_.pairId ? text : std::string());
      fields_.partnerCount = static_cast<uint32_t>(sent + received);
      return entryDone();
    }
    case MailEntry::Sender:
    case MailEntry::Receiver:
      return acceptPerson(entry == MailEntry::Receiver, typed, forceList);
    case MailEntry::KeyWord:
    case MailEntry::Topic:
      return acceptCode(entry == MailEntry::KeyWord, typed, forceList);
  }
}

void MailBrowse::filterByRowPerson() {
  if (!personView(view_.view)) return;
  const MailListRow* sel = selectedRow();
  if (!sel) return;
  uint32_t id = rowPersonId(view_.view, *sel);
  std::string last, first;
  if (!rowPerson(id, last, first)) return;
  // The look-up goes by the row's person: no pick list for a namesake.
  if (view_.view == PartnerView) {
    // Id and saved name must be set before the call: acceptEntry compares the text with
    // partnerSaved and would zero the id if they differed.
    view_.pairId = id, partnerFirst_ = first, fields_.partnerSaved = last;
    acceptEntry(MailEntry::Partner, last, false);
  } else if (view_.view == SenderView) {
    view_.fromId = id, fields_.senderFirst = first, fields_.senderSaved = last;
    acceptEntry(MailEntry::Sender, last, false);
  } else {
    view_.toId = id, fields_.receiverFirst = first, fields_.receiverSaved = last;
    acceptEntry(MailEntry::Receiver, last, false);
  }
}

bool MailBrowse::setMailStatus(uint8_t status) {
  const MailListRow* sel = selectedRow();
  if (!sel) return false;
  uint32_t id = sel->mailId;
  auto& m = Mail();
  m.clear();
  m.rec().MAILID = id;
  // The whole record is read first because put writes the whole buffer back, and only the mark may
  // change.
  bool ok = m.get(MAI::IdKey) == 0;
  if (ok) {
    m.rec().DUMMY = status;
    int rc = m.put();
    ok = rc == 0;
    if (!ok && !unattended())
      message("The mail's mark could not be stored:|" + m.lastErrorText(), "Mark Not Stored",
              Icon::Exclamation);
  }
  // The row shows what is stored.
  m.clear();
  // After a failed put the buffer still holds the new mark. If 0 is stored and writing 2 fails,
  // this second read brings back the 0.
  m.rec().MAILID = id;
  if (m.get(MAI::IdKey) == 0) {
    auto it = rows_.find(id);
    // The mail may have no row in rows_; its stored mark stands all the same.
    if (it != rows_.end()) {
      it->second.mailStatus = m.rec().DUMMY;
      MailKind::recolour(it->second, CurrentDbStatus, keepColour_, deleteColour_);
    }
  }
  // Tells whether the write succeeded, whatever the second read gave.
  return ok;
}

}  // namespace vm

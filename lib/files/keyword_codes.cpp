/*
 * Keeps the key words and topics in the Codes file: a form object adds, changes or deletes one
 * entry, and a look-up turns typed text into an entry's id. The form lives from constructor to
 * destructor, and in between accept() dispatches on the request and tells the installed notifier
 * of a completed change. The look-up walks the entries of one type, fills the caller's id, text
 * and count, and hands over to the pick list when the text does not settle the choice. Form, pick
 * list and callers share the Codes record buffer and GlobalResponse, so the buffer must be set up
 * before a form is constructed.
 */
#include "lib/files/keyword_codes.h"

#include <utility>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/files/settings.h"
#include "platform/core/text.h"
#include "platform/store/transaction.h"

namespace vm {
namespace {

// Empty until setCodesChangedNotifier runs, so accept() tests it before calling. Being local to
// the function, it is constructed at first use, whatever the order of static initialisation.
std::function<void()>& notifier() {
  static std::function<void()> n;
  return n;
}

CodesPicker& picker() {
  static CodesPicker p;
  return p;
}

// Whether an entry's text begins with the typed text, without regard to case.
bool beginsWith(std::string_view entry, std::string_view typed) {
  if (entry.size() < typed.size()) entry = std::string(entry) + std::string(typed.size(), ' ');
  return upper(entry.substr(0, typed.size())) == upper(typed);
}

void fillFrom(const CodesRecord& r, uint32_t& id, std::string& text, uint32_t& count) {
  id = r.ID;
  text = fieldText(r.INDEX);
  count = r.COUNT;
}

}  // namespace

// ---- UPDATECODES ----

UpdateCodesForm::UpdateCodesForm() {
  // The request must be copied before GlobalRequest is zeroed; the zero keeps it from being taken
  // again by the next form.
  request_ = GlobalRequest;
  GlobalRequest = 0;
  GlobalResponse = 0;
  OP_CLOSE(OpenShared, {8, 9});
  auto& c = Codes();
  type_ = c.rec().TYPE;
  // The first call, with true, takes the snapshots and the position that change() and remove()
  // later hand back to SaveRec.
  position_ = SaveRec(c, snapshots_, true, request_, "");
  text = fieldText(c.rec().INDEX);
  matchCase = c.rec().CHARCASE != 0;
  matchWord = c.rec().WORDONLY != 0;
}

UpdateCodesForm::~UpdateCodesForm() {
  OP_CLOSE(CloseCounted, {8, 9});
  GlobalResponse = completed_ ? 1 : 2;
}

std::string UpdateCodesForm::title() const {
  const bool kw = type_ == KeyWordCode;
  switch (request_) {
    case 1:
      return kw ? " Add New Key Word" : " Add New Topic";
    case 2:
      return kw ? "" : " Update Topic";
    default:
      return kw ? " Delete Key Word" : " Delete Topic";
  }
}

std::string UpdateCodesForm::okTip() const {
  const bool kw = type_ == KeyWordCode;
  switch (request_) {
    case 1:
      return kw ? " Accept new Key Word" : " Accept new Topic";
    case 2:
      return kw ? "" : " Accept updated Topic";
    default:
      return kw ? " Confirm deletion of Key Word" : " Confirm deletion of Topic";
  }
}

std::string UpdateCodesForm::group() const {
  return type_ == KeyWordCode ? " Key Word " : " Topic ";
}

UpdateCodesForm::Outcome UpdateCodesForm::accept() {
  // Set anew at each press of OK, so an earlier refusal does not linger. A deletion skips the
  // test, so an entry whose text is blank can still be removed.
  blankRefused_ = request_ != 3 && clip(text).empty();
  if (blankRefused_) return Outcome::StayOpen;
  Outcome o = request_ == 1 ? insert() : request_ == 2 ? change() : remove();
  if (o == Outcome::Completed) {
    completed_ = true;
    if (notifier()) notifier()();
  }
  return o;
}

// A new entry with a new id, count and date 0.
UpdateCodesForm::Outcome UpdateCodesForm::insert() {
  auto& c = Codes();
  auto& r = c.rec();
  r.TYPE = type_;
  setField(r.INDEX, text);
  r.COUNT = 0;
  r.DATE = 0;
  r.TIME = 0;
  // The match options count for key words alone; a topic stores 0 in both whatever the form's
  // flags hold.
  r.CHARCASE = type_ == KeyWordCode && matchCase ? 1 : 0;
  r.WORDONLY = type_ == KeyWordCode && matchWord ? 1 : 0;
  r.ID = NextNr();
  // Id 0 means no number was obtained; nothing has been added yet, so the form can stay open for
  // another try.
  if (r.ID == 0) return Outcome::StayOpen;
  return UppDat(c, OpAdd, ReportMode) ? Outcome::Completed : Outcome::StayOpen;
}

// The typed text written back unless another user changed the entry.
UpdateCodesForm::Outcome UpdateCodesForm::change() {
  auto& c = Codes();
  setField(c.rec().INDEX, text);
  return SaveRec(c, snapshots_, false, 2, position_) == "OK" ? Outcome::Completed
                                                             : Outcome::StayOpen;
}

// The entry and every link of it, in one transaction.
UpdateCodesForm::Outcome UpdateCodesForm::remove() {
  auto& c = Codes();
  auto& links = SIndex();
  // The id is copied first because it both starts the walk over the links and marks its end.
  const uint32_t id = c.rec().ID;
  store::Transaction t;
  t.begin({&links, &c}, 5);
  if (CheckTransaction(t)) return Outcome::StayOpen;
  links.clear();
  links.rec().ID = id;
  links.rec().MSGNUMBER = UINT32_MAX;  // the highest message number first
  links.setFrom(SIN::IdKey);
  while (links.next() == store::Ok && links.rec().ID == id) {
    if (!UppDat(links, OpDelete, TransactionMode)) return Outcome::Cancelled;
  }
  // The entry goes last, inside the same transaction: if SaveRec refuses, the rollback also brings
  // back the links deleted above.
  if (SaveRec(c, snapshots_, false, 3, position_) != "OK") {
    t.rollback();
    return Outcome::StayOpen;
  }
  if (t.commit() != store::Ok) {
    CheckTransactionError(t.lastError(), t.lastErrorText());
    return Outcome::StayOpen;
  }
  return Outcome::Completed;
}

void setCodesChangedNotifier(std::function<void()> notify) { notifier() = std::move(notify); }

// ---- GP_CODES ----

CodesPickLayout CodesPickLayoutOf(uint8_t type) {
  // The third number must equal the count of columns in CodesListFormat: five for key words, two
  // for topics.
  if (type == KeyWordCode) return {9, 9, 5, "Standard_Word_Indexing"};
  return {4, 18, 2, "Message_classification"};
}

const char* CodesListFormat(uint8_t type) {
  return type == KeyWordCode
             ? "62L(2)|M~Search string~C(0)@s40@45R(2)|M~Indexes~C(0)@N_6@50L(2)|M~Match "
               "case~C(0)@S3@50L(2)|M~Match word~C(0)@S3@30L(2)|M~Updated~C(0)@D17@"
             : "62L(2)|M~Topic~C(0)@s40@45R(2)|M~Indexes~C(0)@N_6@";
}

std::string CodesDatePicture() {
  switch (generalSetting(10)) {
    case 2:
      return "@d2-";
    case 6:
      return "@d6-";
    case 10:
      return "@d10-";
    default:
      return "@D17";
  }
}

// With the description "Sales", the topic type and a count of 12 this gives " Sales Topics [12]".
std::string CodesPickTitle(uint8_t type, uint32_t count) {
  return " " + clipped(Mem.Description) + (type == KeyWordCode ? " Key Words [" : " Topics [") +
         std::to_string(count) + "]";
}

std::vector<CodeRow> CodeRows(uint8_t type) {
  std::vector<CodeRow> rows;
  auto& c = Codes();
  // The cleared buffer with only TYPE set places the walk before the type's first entry. The loop
  // ends at the first entry of another type, which works because the key orders by type first.
  c.clear();
  c.rec().TYPE = type;
  c.setFrom(COD::ClassKey);
  while (c.next() == store::Ok && c.rec().TYPE == type) {
    const auto& r = c.rec();
    rows.push_back({fieldText(r.INDEX), r.COUNT, r.CHARCASE ? "Yes" : "No",
                    r.WORDONLY ? "Yes" : "No", r.DATE, r.TYPE, r.ID, c.position()});
  }
  return rows;
}

// Builds all the rows just to count them, so it costs a full read of the type and moves the Codes
// buffer.
uint32_t CountCodes(uint8_t type) { return static_cast<uint32_t>(CodeRows(type).size()); }

// Hands back the picker it replaces, so a caller can reinstall that one afterwards.
CodesPicker setCodesPicker(CodesPicker p) { return std::exchange(picker(), std::move(p)); }

uint8_t GP_CODES(uint32_t& id, uint8_t type, std::string& text, uint8_t insertAllowed,
                 uint32_t& count) {
  uint8_t chosen = picker() ? picker()(id, type, text, insertAllowed, count) : 0;
  // The picker may leave any record in the buffer. Callers must take the choice from id, text and
  // count, not from Codes.
  Codes().clear();
  GlobalResponse = chosen ? 1 : 2;
  return chosen;
}

// ---- Lkup1 ----

uint8_t Lkup1(uint32_t& id, uint8_t insertAllowed, uint8_t type, std::string& text, uint8_t force,
              uint32_t& count) {
  OP_CLOSE(OpenShared, {1});
  const std::string typed = clipped(text);
  uint8_t result = 1;
  if (typed.empty()) {
    if (force) result = GP_CODES(id, type, text, insertAllowed, count);
    OP_CLOSE(CloseCounted, {1});
    return result;
  }
  // The matches in key order: the first, and whether there is a second.
  auto& c = Codes();
  // A copy, because reading on for a second match overwrites the record buffer.
  CodesRecord first{};
  int matches = 0;
  c.clear();
  c.rec().TYPE = type;
  c.setFrom(COD::ClassKey);
  // Two matches are enough to know the text is ambiguous, so the walk stops there. Entries that do
  // not match are skipped rather than ending it, since differing case can put matches apart in the
  // key.
  while (matches < 2 && c.next() == store::Ok && c.rec().TYPE == type) {
    if (!beginsWith(fieldView(c.rec().INDEX), typed)) continue;
    if (matches++ == 0) first = c.rec();
  }
  if (matches == 1) {
    fillFrom(first, id, text, count);
    // With force the picker's result replaces the 1, so closing the list without a choice returns
    // 0 even though the match was unique.
    if (force) result = GP_CODES(id, type, text, insertAllowed, count);
  } else if (matches == 2) {
    fillFrom(first, id, text, count);
    result = GP_CODES(id, type, text, insertAllowed, count);
  } else {
    // The nearest entry of the type before the typed text.
    c.clear();
    c.rec().TYPE = type;
    setField(c.rec().INDEX, typed);
    c.setFrom(COD::ClassKey);
    // With topics "Alpha", "Beta" and "Gamma", typing "Delta" matches none and stops on "Beta".
    // Text that sorts before "Alpha" reaches another type or the start of the file, which the type
    // test catches.
    if (c.previous() == store::Ok && c.rec().TYPE == type) {
      fillFrom(c.rec(), id, text, count);
    } else {
      // Nothing precedes the text, so the caller's old values are wiped and the pick list does not
      // open on an unrelated entry.
      id = 0;
      text.clear();
      count = 0;
    }
    result = GP_CODES(id, type, text, insertAllowed, count);
  }
  OP_CLOSE(CloseCounted, {1});
  return result;
}

}  // namespace vm

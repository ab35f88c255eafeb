// Mail: receiver and sender (the mailbox owner on its own side), the mail
// partner, the time cut to the minute, the duplicate test by subject, date,
// time, persons and text, then header, text and the mail topic link.
#include <algorithm>
#include <cstring>
#include <string>

#include "lib/files/globals.h"
#include "lib/files/persons.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "lib/import/import_run.h"
#include "lib/import/store_message.h"
#include "platform/core/text.h"

namespace vm {

namespace {

constexpr char kNameUnknown[] = "Name Unknown";

std::string cut(const std::string& s, std::size_t n) { return s.substr(0, std::min(n, s.size())); }

// AddPers of an address and name (or what the transaction met for them);
// false on failure.
bool addPerson(const char* address, std::size_t aSize, const char* name, std::size_t nSize,
               MailParty& out, PersonsMet* persons) {
  const std::string_view a = clip(std::string_view(address, aSize));
  const std::string_view n = clip(std::string_view(name, nSize));
  if (const MailParty* met = persons ? persons->find(a, n) : nullptr) {
    out = *met;
    return true;
  }
  if (AddPers(std::string(a), std::string(n))) return false;
  out.id = Person().rec().PERSONID;
  out.lastName = fieldText(Person().rec().LASTNAME);
  if (persons) persons->remember(a, n, out);
  return true;
}

// The mailbox owner as one side of a mail. While the owner's name is not
// yet known, the person of the staged address gives it: for received mail
// that person is the receiver, for sent mail the owner's id stays (the
// person's id serves only when the mailbox has no owner recorded).
bool ownerSide(std::string& ownLast, bool received, const char* address, std::size_t aSize,
               const char* name, std::size_t nSize, MailParty& out, PersonsMet* persons) {
  if (!clip(ownLast).empty() && Mem.PersonID != 0) {
    out.id = Mem.PersonID;
    out.lastName = ownLast;
    return true;
  }
  MailParty found;
  if (!addPerson(address, aSize, name, nSize, found, persons)) return false;
  ownLast = found.lastName;
  out.id = received || Mem.PersonID == 0 ? found.id : Mem.PersonID;
  out.lastName = ownLast;
  return true;
}

// The run's mail topic, linked once.
bool writeTopic(int32_t topic, uint32_t mailId) {
  if (topic == 0) return true;
  auto& s = SIndex();
  s.clear();
  s.rec().ID = static_cast<uint32_t>(topic);
  s.rec().MSGNUMBER = mailId;
  if (s.get(SIN::IdKey) == 0) return true;
  s.clear();
  s.rec().ID = static_cast<uint32_t>(topic);
  s.rec().MSGNUMBER = mailId;
  return UppDat(s, OpAdd, TransactionMode);
}

}  // namespace

std::string PersonsMet::key(std::string_view address, std::string_view name) {
  std::string k = std::to_string(address.size());
  k.push_back(':');
  k.append(address);
  k.append(name);
  return k;
}

const MailParty* PersonsMet::find(std::string_view address, std::string_view name) const {
  auto it = parties_.find(key(address, name));
  return it == parties_.end() ? nullptr : &it->second;
}

void PersonsMet::remember(std::string_view address, std::string_view name, const MailParty& party) {
  parties_.insert_or_assign(key(address, name), party);
}

bool writeMailHeader(const NewHRRecord& n, const MailParty& from, const MailParty& to,
                     const MailParty& partner) {
  auto& m = Mail();
  m.clear();
  m.rec().MAILID = n.REFNUMBER;
  std::memcpy(m.rec().SUBJECT, n.HEADING, sizeof m.rec().SUBJECT);
  m.rec().PAIRID = partner.id;
  setField(m.rec().PAIRALPHA, cut(partner.lastName, 25));
  m.rec().FROMID = from.id;
  setField(m.rec().FROMALPHA, cut(from.lastName, 10));
  m.rec().TOID = to.id;
  setField(m.rec().TOALPHA, cut(to.lastName, 10));
  m.rec().DATE = n.DATE;
  m.rec().TIME = n.TIME;
  std::memcpy(m.rec().RECIPTYPE, n.RECIPTYPE, sizeof m.rec().RECIPTYPE);
  m.rec().CCR = 0;
  m.rec().DUMMY = 0;
  return UppDat(m, OpAdd, TransactionMode);
}

bool writeMailText(const std::string& text, uint32_t mailId, int32_t importTime,
                   int32_t importDate) {
  auto& t = MsgText();
  t.clear();
  t.rec().MSGNUMBER = mailId;
  t.memo(TXT::MSGTEXT) = text;
  t.rec().DATE = importDate;
  t.rec().TIME = importTime;
  return UppDat(t, OpAdd, TransactionMode);
}

// A duplicate: same subject (without regard to case), date and minute, same
// persons and a text DupString finds equal.
bool isDuplicateMail(const NewHRRecord& n, uint32_t fromId, uint32_t toId) {
  std::string subject = upper(fieldText(n.HEADING));
  auto& m = Mail();
  m.clear();
  std::memcpy(m.rec().SUBJECT, n.HEADING, sizeof m.rec().SUBJECT);
  m.rec().DATE = n.DATE;
  m.rec().TIME = n.TIME;
  m.rec().MAILID = 0xFFFFFFFFu;
  m.setFrom(MAI::SubjectKey);
  while (m.next() == 0) {
    if (upper(fieldText(m.rec().SUBJECT)) != subject || m.rec().DATE != n.DATE ||
        m.rec().TIME != n.TIME)
      break;
    if (m.rec().FROMID == fromId && m.rec().TOID == toId && DupString(1, m.rec().MAILID, 0))
      return true;
  }
  return false;
}

// Kind 2 of StoreMessage.
uint8_t storeMail(ImportRunContext& run, StagedMessage& m, StoredIds& ids, int32_t importTime,
                  int32_t importDate, PersonsMet* persons) {
  NewHRRecord& n = m.rec;
  std::string& ownLast = run.ImpOwnLastName;
  MailParty from, to;
  if (fieldBlank(n.R_NAME)) setField(n.R_NAME, kNameUnknown);
  bool ok = n.MAILTYPE == 1 ? ownerSide(ownLast, true, n.R_CISADRESS, sizeof n.R_CISADRESS,
                                        n.R_NAME, sizeof n.R_NAME, to, persons)
                            : addPerson(n.R_CISADRESS, sizeof n.R_CISADRESS, n.R_NAME,
                                        sizeof n.R_NAME, to, persons);
  if (!ok) return StoreFailed;
  if (fieldBlank(n.S_NAME)) setField(n.S_NAME, kNameUnknown);
  ok = n.MAILTYPE == 2 ? ownerSide(ownLast, false, n.S_CISADRESS, sizeof n.S_CISADRESS, n.S_NAME,
                                   sizeof n.S_NAME, from, persons)
                       : addPerson(n.S_CISADRESS, sizeof n.S_CISADRESS, n.S_NAME, sizeof n.S_NAME,
                                   from, persons);
  if (!ok) return StoreFailed;
  ids.senderId = from.id;
  ids.receiverId = to.id;
  MailParty partner;
  if (n.MAILTYPE == 2)
    partner = to;
  else if (n.MAILTYPE == 1)
    partner = from;
  int32_t r = n.TIME % 6000;
  if (r != 0) n.TIME = n.TIME - r + 1;
  if (isDuplicateMail(n, from.id, to.id)) return StoreDuplicate;
  uint32_t mailId = n.REFNUMBER;
  if (!writeMailHeader(n, from, to, partner)) return StoreFailed;
  if (!writeMailText(m.text, mailId, importTime, importDate)) return StoreFailed;
  return writeTopic(run.ImpMailTopic, mailId) ? StoreStored : StoreFailed;
}

}  // namespace vm

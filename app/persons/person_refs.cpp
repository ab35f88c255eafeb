/*
 * Finds and rewrites what refers to a person, and builds the merge of two persons on top of it.
 * References are first collected as file positions, either along the sort-name keys or by a scan
 * over ids, and rewritten afterwards through UppDat in the transaction the caller holds. A merge
 * re-points references, then aliases, then adds the person's own string as an alias and deletes
 * the person last. The functions share the global record buffers, so a call here replaces what the
 * caller had in Mail, MsgNmbr or PLINK.
 */
#include "app/persons/person_refs.h"

#include <algorithm>
#include <limits>

#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "platform/core/text.h"

namespace vm::persons {
namespace {

constexpr uint32_t kHighId = std::numeric_limits<uint32_t>::max();
constexpr int32_t kHighDate = std::numeric_limits<int32_t>::max();

template <size_t N>
bool fieldIs(const char (&field)[N], const std::string& value) {
  // The padded comparison lets a blank-filled field equal a value whose trailing blanks were cut
  // by sortName.
  return comparePadded(fieldView(field), value) == 0;
}

// Walks a key of Mail from (alpha, id) with the newest date first, while
// the record still has that alpha and id, collecting positions.
void collectMail(int key, const std::string& alpha, uint32_t id,
                 std::vector<store::Position>& out) {
  auto& f = Mail();
  f.clear();
  MailRecord& r = f.rec();
  r.DATE = kHighDate;
  r.TIME = kHighDate;
  r.MAILID = kHighId;
  // The partner field keeps 25 characters, the other two 10. The start value must be cut the same
  // way, or a long name would never equal the stored field.
  const size_t width = key == MAI::PairKey ? 25 : 10;
  const std::string a = sortName(alpha, width);
  if (key == MAI::PairKey) {
    setField(r.PAIRALPHA, a);
    r.PAIRID = id;
  } else if (key == MAI::FromKey) {
    setField(r.FROMALPHA, a);
    r.FROMID = id;
  } else {
    setField(r.TOALPHA, a);
    r.TOID = id;
  }
  f.setFrom(key);
  while (f.next() == store::Ok) {
    const MailRecord& m = f.rec();
    const bool same = key == MAI::PairKey   ? (m.PAIRID == id && fieldIs(m.PAIRALPHA, a))
                      : key == MAI::FromKey ? (m.FROMID == id && fieldIs(m.FROMALPHA, a))
                                            : (m.TOID == id && fieldIs(m.TOALPHA, a));
    // Records with the same name and id lie side by side in the key, so the first different one
    // ends the walk.
    if (!same) break;
    out.push_back(f.position());
  }
}

// The same walk for messages, where both sort fields are 10 wide and the highest number takes the
// place of date and time.
void collectMessages(int key, const std::string& alpha, uint32_t id,
                     std::vector<store::Position>& out) {
  auto& f = MsgNmbr();
  f.clear();
  MsgNmbrRecord& r = f.rec();
  const std::string a = sortName(alpha, 10);
  if (key == MSG::FromKey) {
    setField(r.FROMALPHA, a);
    r.FROMID = id;
  } else {
    setField(r.TOALPHA, a);
    r.TOID = id;
  }
  r.MSGNUMBER = kHighId;
  f.setFrom(key);
  while (f.next() == store::Ok) {
    const MsgNmbrRecord& m = f.rec();
    const bool same = key == MSG::FromKey ? (m.FROMID == id && fieldIs(m.FROMALPHA, a))
                                          : (m.TOID == id && fieldIs(m.TOALPHA, a));
    if (!same) break;
    out.push_back(f.position());
  }
}

}  // namespace

// The function starts out empty, and mergeInto calls it only when something was set. Being static,
// it stays set for later merges until it is replaced.
std::function<void()>& mergeStepHook() {
  static std::function<void()> hook;
  return hook;
}

bool mailDatabase() { return Mem.ForumType == 2; }

// Trailing blanks go after the cut, because the cut itself can leave one: "Rodriguez Lopez" at
// width 10 gives "Rodriguez " and then "Rodriguez".
std::string sortName(const std::string& lastName, size_t width) {
  std::string s = lastName.substr(0, std::min(width, lastName.size()));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::vector<store::Position> referencesOf(uint32_t id, const std::string& lastName) {
  std::vector<store::Position> out;
  if (mailDatabase()) {
    collectMail(MAI::PairKey, lastName, id, out);
    collectMail(MAI::FromKey, lastName, id, out);
    collectMail(MAI::ToKey, lastName, id, out);
  } else {
    collectMessages(MSG::FromKey, lastName, id, out);
    collectMessages(MSG::ToKey, lastName, id, out);
  }
  // A record that names the person twice, say as partner and as sender, was collected once per
  // key. Sorting brings equal positions together so that it is rewritten and counted once.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

ReferenceMap referencesById(const std::set<uint32_t>& ids) {
  ReferenceMap out;
  if (ids.empty()) return out;
  auto note = [&](uint32_t id, store::Position pos) {
    if (!ids.count(id)) return;
    std::vector<store::Position>& v = out[id];
    // The calls for one record follow each other, so a look at the last position is enough: a mail
    // with partner 7 and sender 7 is noted once for id 7.
    if (v.empty() || v.back() != pos) v.push_back(pos);
  };
  if (mailDatabase()) {
    auto& f = Mail();
    f.set();
    while (f.next() == store::Ok) {
      const MailRecord& m = f.rec();
      note(m.PAIRID, f.position());
      note(m.FROMID, f.position());
      note(m.TOID, f.position());
    }
  } else {
    auto& f = MsgNmbr();
    f.set();
    while (f.next() == store::Ok) {
      note(f.rec().FROMID, f.position());
      note(f.rec().TOID, f.position());
    }
  }
  return out;
}

bool repointReferences(uint32_t fromId, const std::string& fromLast, uint32_t toId,
                       const std::string& toLast, size_t* rewritten,
                       const std::vector<store::Position>* byId) {
  std::vector<store::Position> refs = referencesOf(fromId, fromLast);
  // Positions found by id may repeat those found by name, so the joined list is sorted and made
  // unique again.
  if (byId && !byId->empty()) {
    refs.insert(refs.end(), byId->begin(), byId->end());
    std::sort(refs.begin(), refs.end());
    refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
  }
  // Counts the positions found, before the loops below skip records that are unreadable or no
  // longer name the person.
  if (rewritten) *rewritten = refs.size();
  const std::string to10 = sortName(toLast, 10);
  if (mailDatabase()) {
    const std::string to25 = sortName(toLast, 25);
    auto& f = Mail();
    for (store::Position pos : refs) {
      if (f.getByPosition(pos) != store::Ok) continue;
      MailRecord& m = f.rec();
      if (m.PAIRID != fromId && m.FROMID != fromId && m.TOID != fromId) continue;
      // Each field is tested by id alone, so a sort name that had gone stale is put right along
      // with the id. With equal ids only the names change.
      if (m.PAIRID == fromId) {
        m.PAIRID = toId;
        setField(m.PAIRALPHA, to25);
      }
      if (m.FROMID == fromId) {
        m.FROMID = toId;
        setField(m.FROMALPHA, to10);
      }
      if (m.TOID == fromId) {
        m.TOID = toId;
        setField(m.TOALPHA, to10);
      }
      if (!UppDat(f, OpPut, TransactionMode)) return false;
    }
  } else {
    auto& f = MsgNmbr();
    for (store::Position pos : refs) {
      if (f.getByPosition(pos) != store::Ok) continue;
      MsgNmbrRecord& m = f.rec();
      if (m.FROMID != fromId && m.TOID != fromId) continue;
      if (m.FROMID == fromId) {
        m.FROMID = toId;
        setField(m.FROMALPHA, to10);
      }
      if (m.TOID == fromId) {
        m.TOID = toId;
        setField(m.TOALPHA, to10);
      }
      if (!UppDat(f, OpPut, TransactionMode)) return false;
    }
  }
  return true;
}

bool repointAliases(uint32_t fromId, uint32_t toId, size_t* rewritten) {
  auto& f = PLINK();
  // All positions are gathered first, since writing a new PERSONID moves the row within the key
  // being walked.
  std::vector<store::Position> rows;
  f.clear();
  f.rec().PERSONID = fromId;
  f.setFrom(PLI::PersonKey);
  while (f.next() == store::Ok && f.rec().PERSONID == fromId) rows.push_back(f.position());
  if (rewritten) *rewritten = rows.size();
  for (store::Position pos : rows) {
    if (f.getByPosition(pos) != store::Ok) continue;
    f.rec().PERSONID = toId;
    if (!UppDat(f, OpPut, TransactionMode)) return false;
  }
  return true;
}

bool upsertAlias(const std::string& personString, uint32_t toId) {
  auto& f = PLINK();
  f.clear();
  setField(f.rec().PERSONSTRING, personString);
  if (f.get(PLI::StringKey) == store::Ok) {
    // An alias that already points to the right person needs no write.
    if (f.rec().PERSONID == toId) return true;
    f.rec().PERSONID = toId;
    return UppDat(f, OpPut, TransactionMode);
  }
  // Cleared again after the failed search, so that the added row holds nothing but the string and
  // the id.
  f.clear();
  setField(f.rec().PERSONSTRING, personString);
  f.rec().PERSONID = toId;
  return UppDat(f, OpAdd, TransactionMode);
}

MergeResult mergeInto(uint32_t id, uint32_t keepId, const std::string& keepLast, bool quietGone,
                      int32_t* written, const std::vector<store::Position>* byId) {
  auto& p = Person();
  p.clear();
  p.rec().PERSONID = id;
  if (p.get(PER::PersonKey) != store::Ok) {
    if (quietGone) return MergeResult::Gone;
    // The caller's transaction is ended before the error is reported. With quietGone it stays
    // open, as nothing was written yet.
    if (auto* t = store::Transaction::current()) t->rollback();
    CheckTransactionError(p.lastError(), p.lastErrorText());
    return MergeResult::Failed;
  }
  // Copied out of the Person buffer, so that the steps between do not depend on what it holds.
  const std::string last(fieldView(p.rec().LASTNAME));
  const std::string personString(fieldView(p.rec().PERSONSTRING));
  size_t references = 0, aliases = 0;
  if (!repointReferences(id, last, keepId, keepLast, &references, byId)) return MergeResult::Failed;
  if (!repointAliases(id, keepId, &aliases)) return MergeResult::Failed;
  if (!upsertAlias(personString, keepId)) return MergeResult::Failed;
  if (mergeStepHook()) mergeStepHook()();
  // The person is read again by id just before the delete, so that the buffer holds the right
  // record whatever the steps above did with it.
  p.clear();
  p.rec().PERSONID = id;
  if (p.get(PER::PersonKey) != store::Ok) {
    if (auto* t = store::Transaction::current()) t->rollback();
    CheckTransactionError(p.lastError(), p.lastErrorText());
    return MergeResult::Failed;
  }
  if (!UppDat(p, OpDelete, TransactionMode)) return MergeResult::Failed;
  // Three references and one alias add 6: the 2 stands for the person's own string and the deleted
  // person.
  if (written) *written += static_cast<int32_t>(references + aliases) + 2;
  return MergeResult::Merged;
}

MergeResult mergeOne(uint32_t id, uint32_t keepId, const std::string& keepLast, bool quietGone,
                     const std::vector<store::Position>* byId) {
  // The transaction must cover the file the references are in, and that depends on the database
  // kind.
  store::RecordFile& refs = mailDatabase() ? static_cast<store::RecordFile&>(Mail())
                                           : static_cast<store::RecordFile&>(MsgNmbr());
  store::Transaction t;
  t.begin({&refs, &PLINK(), &Person()}, 5);
  if (CheckTransaction(t)) return MergeResult::Failed;
  const MergeResult r = mergeInto(id, keepId, keepLast, quietGone, nullptr, byId);
  if (r != MergeResult::Merged) {
    // After Failed the transaction may already be rolled back, after Gone it is still open;
    // active() tells the two apart.
    if (t.active()) t.rollback();
    return r;
  }
  if (t.commit() != store::Ok) {
    // A failed commit is reported only when somebody is there to read it; the result is Failed
    // either way.
    if (!unattended()) CheckTransactionError(t.lastError(), t.lastErrorText());
    return MergeResult::Failed;
  }
  return MergeResult::Merged;
}

// Reads from the start of the file and stops at the first hit, so an id that nothing names costs a
// full pass.
bool referredById(uint32_t id) {
  if (mailDatabase()) {
    auto& f = Mail();
    f.set();
    while (f.next() == store::Ok) {
      const MailRecord& m = f.rec();
      if (m.PAIRID == id || m.FROMID == id || m.TOID == id) return true;
    }
    return false;
  }
  auto& f = MsgNmbr();
  f.set();
  while (f.next() == store::Ok)
    if (f.rec().FROMID == id || f.rec().TOID == id) return true;
  return false;
}

int recount(bool ownerMode) {
  if (mailDatabase()) {
    // Clearing the counts already changes the buffer, so a plain 0 from the count may not be
    // passed on as unchanged: 0 becomes 2, while 3 stays 3.
    Person().rec().FROMCOUNT = 0;
    Person().rec().TOCOUNT = 0;
    int r = CFromToMail(ownerMode ? 1 : 0);
    return r == 0 ? 2 : r;  // the counts were cleared: a person with mail is written
  }
  return CFromToMsg();
}

}  // namespace vm::persons

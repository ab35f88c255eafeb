// Forum messages and newsgroup articles: duplicate test, thread, persons,
// header, text and (forum) the save-file pair. A reply is stored after the
// message it answers because the run reads NewHR in ascending number order.
#include "lib/import/store_message.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "lib/files/persons.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/import/message_threads.h"
#include "platform/core/text.h"

namespace vm {

namespace {

// A person of the message: id and the first 10 characters of the last name.
struct Party {
  uint32_t id = 0;
  std::string alpha;
};

// AddPers and the found person's id and sort text; false on failure.
bool person(const char* address, std::size_t addressSize, const char* name, std::size_t nameSize,
            Party& out) {
  std::string a = clipped(std::string_view(address, addressSize));
  std::string n = clipped(std::string_view(name, nameSize));
  if (AddPers(a, n)) return false;
  out.id = Person().rec().PERSONID;
  out.alpha = fieldText(Person().rec().LASTNAME).substr(0, 10);
  out.alpha = out.alpha.substr(0, std::min<std::size_t>(out.alpha.size(), 10));
  return true;
}

bool readHeader(uint32_t number) {
  auto& m = MsgNmbr();
  m.clear();
  m.rec().MSGNUMBER = number;
  return m.get(MSG::IdKey) == 0;
}

// Header fields from the staged record; added when new, else changed.
bool writeHeader(const NewHRRecord& n, bool isNew, uint32_t sectionId, uint32_t threadId,
                 const std::string& alpha, const Party& from, const Party& to) {
  auto& m = MsgNmbr();
  if (isNew) m.clear();
  m.rec().SECSYSID = sectionId;
  m.rec().MSGNUMBER = n.MSGNUMBER;
  m.rec().REFNUMBER = n.REFNUMBER;
  m.rec().THREADNUMBER = threadId;
  setField(m.rec().THREADALPHA, alpha);
  m.rec().FROMID = from.id;
  setField(m.rec().FROMALPHA, from.alpha);
  m.rec().TOID = to.id;
  setField(m.rec().TOALPHA, to.alpha);
  m.rec().DATE = n.DATE;
  m.rec().DUMMY = 0;
  return UppDat(m, isNew ? OpAdd : OpPut, TransactionMode);
}

// The text record: added when new; changed when stored. A stored header
// whose text is missing gets its text added, so that no message is left
// without one.
bool writeText(const std::string& text, bool isNew, uint32_t number, int32_t importTime,
               int32_t importDate) {
  auto& t = MsgText();
  bool exists = false;
  if (!isNew) {
    t.clear();
    t.rec().MSGNUMBER = number;
    exists = t.get(TXT::IdKey) == 0;
  }
  if (!exists) t.clear();
  t.rec().MSGNUMBER = number;
  t.memo(TXT::MSGTEXT) = text;
  t.rec().DATE = importDate;
  t.rec().TIME = importTime;
  return UppDat(t, exists ? OpPut : OpAdd, TransactionMode);
}

// The (database, number) pair of an imported forum message. Appended only
// for a message added now: a message changed in place already has its pair
// (from an earlier run, or from its first copy in this one), and a pair
// appended twice would leave the save file's unique key unbuildable.
bool writeSaveFile(const NewHRRecord& n, bool reimport, bool isNew) {
  auto& s = SaveFile();
  s.clear();
  s.rec().FORUMNUMBER = n.INTERNAL;
  s.rec().MSGNUMBER = n.MSGNUMBER;
  if (!reimport) return !isNew || UppDat(s, OpAppend, TransactionMode);
  if (s.get(IMP::IDKEY) == 0) return true;
  s.clear();
  s.rec().FORUMNUMBER = n.INTERNAL;
  s.rec().MSGNUMBER = n.MSGNUMBER;
  return UppDat(s, OpAdd, TransactionMode);
}

// Sender and receiver of a forum message or article.
bool parties(const NewHRRecord& n, Party& from, Party& to) {
  return person(n.S_CISADRESS, sizeof n.S_CISADRESS, n.S_NAME, sizeof n.S_NAME, from) &&
         person(n.R_CISADRESS, sizeof n.R_CISADRESS, n.R_NAME, sizeof n.R_NAME, to);
}

// Header and text, and the ids handed back.
uint8_t finish(const StagedMessage& m, bool isNew, uint32_t sectionId, uint32_t threadId,
               const std::string& alpha, const Party& from, const Party& to, StoredIds& ids,
               int32_t importTime, int32_t importDate) {
  uint32_t number = m.rec.MSGNUMBER;
  if (!isNew && !readHeader(number)) isNew = true;
  ids.isNew = isNew ? 1 : 0;
  if (!writeHeader(m.rec, isNew, sectionId, threadId, alpha, from, to)) return StoreFailed;
  if (!writeText(m.text, isNew, number, importTime, importDate)) return StoreFailed;
  return StoreStored;
}

// Kind 1.
uint8_t storeForum(const ImportRunContext& run, StagedMessage& m, uint32_t sectionId,
                   StoredIds& ids, int32_t importTime, int32_t importDate) {
  NewHRRecord& n = m.rec;
  bool isNew = !readHeader(n.MSGNUMBER);
  ids.isNew = isNew ? 1 : 0;
  if (n.REFNUMBER == n.MSGNUMBER) n.REFNUMBER = 0;
  uint32_t threadId = 0;
  std::string alpha;
  if (n.REFNUMBER != 0 && readHeader(n.REFNUMBER)) {
    threadId = MsgNmbr().rec().THREADNUMBER;
    alpha = fieldText(MsgNmbr().rec().THREADALPHA);
  } else if (GetThread(fieldText(n.HEADING), sectionId, threadId, alpha) != 0) {
    return StoreFailed;
  }
  ids.threadId = threadId;
  Party from, to;
  if (!parties(n, from, to)) return StoreFailed;
  ids.senderId = from.id;
  ids.receiverId = to.id;
  uint8_t r = finish(m, isNew, sectionId, threadId, alpha, from, to, ids, importTime, importDate);
  if (r != StoreStored) return r;
  return writeSaveFile(n, run.ImpReimport != 0, ids.isNew != 0) ? StoreStored : StoreFailed;
}

// The id an article without a Message-ID is known by: a digest of what
// it says (group, date, time, sender, subject, text), so that the same
// article read again is the same article, and two different ones differ.
std::string standInMessageId(const StagedMessage& m) {
  const NewHRRecord& n = m.rec;
  uint64_t h = 1469598103934665603ull;
  auto add = [&h](std::string_view bytes) {
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
    h = (h ^ 0xFF) * 0x100000001b3ull;  // a field's end
  };
  add(clip(fieldView(n.FOR_DESCRIPTION)));
  add(std::to_string(n.DATE) + " " + std::to_string(n.TIME));
  add(clip(fieldView(n.S_CISADRESS)));
  add(clip(fieldView(n.S_NAME)));
  add(clip(fieldView(n.HEADING)));
  add(m.text);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id = "<";
  for (int shift = 60; shift >= 0; shift -= 4) id.push_back(kHex[(h >> shift) & 15]);
  return id + "@no-message-id.invalid>";
}

// Kind 3.
uint8_t storeArticle(const ImportRunContext& run, StagedMessage& m, uint32_t sectionId,
                     StoredIds& ids, int32_t importTime, int32_t importDate) {
  NewHRRecord& n = m.rec;
  uint8_t flag = 1;
  uint32_t number = n.MSGNUMBER;
  if (!MsgIdLookup(MsgIdIsNew, run.ImpReimport != 0, number, flag, nullptr, nullptr, nullptr,
                   nullptr, standInMessageId(m)))
    return StoreDuplicate;
  n.MSGNUMBER = number;
  bool isNew = flag == 1;
  ids.isNew = isNew ? 1 : 0;
  if (n.REFNUMBER == n.MSGNUMBER) n.REFNUMBER = 0;
  uint32_t threadId = 0;
  std::string alpha;
  bool joined = false;
  if (n.REFNUMBER != 0) {
    uint32_t ref = n.REFNUMBER;
    uint8_t parentFlag = 1;
    std::string address, name;
    if (MsgIdLookup(MsgIdResolve, run.ImpReimport != 0, ref, parentFlag, &threadId, &address, &name,
                    &alpha) &&
        parentFlag == 0) {
      joined = true;
      setField(n.R_CISADRESS, address);
      setField(n.R_NAME, name);
    }
    n.REFNUMBER = ref;
  }
  if (!joined && GetThread(fieldText(n.HEADING), sectionId, threadId, alpha) != 0)
    return StoreFailed;
  ids.threadId = threadId;
  Party from, to;
  if (!parties(n, from, to)) return StoreFailed;
  ids.senderId = from.id;
  ids.receiverId = to.id;
  return finish(m, isNew, sectionId, threadId, alpha, from, to, ids, importTime, importDate);
}

}  // namespace

// Dispatches on the kind; the ids are cleared first.
uint8_t StoreMessage(ImportRunContext& run, int kind, uint32_t sectionId, StagedMessage& message,
                     StoredIds& ids, int32_t importTime, int32_t importDate, PersonsMet* persons) {
  ids = StoredIds{};
  switch (kind) {
    case 1:
      return storeForum(run, message, sectionId, ids, importTime, importDate);
    case 3:
      return storeArticle(run, message, sectionId, ids, importTime, importDate);
    case 2:
      return storeMail(run, message, ids, importTime, importDate, persons);
    default:
      return StoreFailed;
  }
}

}  // namespace vm

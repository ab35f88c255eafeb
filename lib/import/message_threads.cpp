// Threads are found by section and the first ten characters of the heading,
// then by the whole heading; articles are matched by Message-ID through the
// staging file TempID and the database's MsgIdIndex.
#include "lib/import/message_threads.h"

#include <cstring>

#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"
#include "platform/store/transaction.h"

namespace vm {

namespace {

std::string first10(const std::string& s) {
  return s.substr(0, std::min<std::size_t>(s.size(), 10));
}

// The whole heading of the thread in the buffer (ALPHA then BETA), clipped.
std::string threadHeading(const ThreadsRecord& r) {
  return clipped(std::string(r.ALPHA, 10) + std::string(r.BETA, 40));
}

// Adds a new thread of the heading in the section.
uint8_t addThread(const std::string& heading, uint32_t sectionId, uint32_t& threadId,
                  std::string& threadAlpha) {
  uint32_t id = NextNr();
  if (id == 0) {
    if (!unattended()) message("Transaction Frame Error!", "Warning!", Icon::Exclamation);
    if (auto* t = store::Transaction::current()) t->rollback();
    return 1;
  }
  auto& f = Threads();
  f.clear();
  f.rec().THREADNUMBER = id;
  f.rec().SECSYSID = sectionId;
  std::string h = heading.substr(0, std::min<std::size_t>(heading.size(), 50));
  setField(f.rec().ALPHA, h.substr(0, std::min<std::size_t>(h.size(), 10)));
  setField(f.rec().BETA, h.size() > 10 ? h.substr(10) : std::string());
  f.rec().MSGCOUNT = 0;
  if (!UppDat(f, OpAdd, TransactionMode)) return 1;
  threadId = id;
  threadAlpha = fieldText(f.rec().ALPHA);
  return 0;
}

// Reads the TempID row of a staged number; false when there is none.
bool tempIdRow(uint32_t number) {
  auto& t = TempID();
  t.clear();
  t.rec().MSGNUMBER = number;
  return t.get(TID::IDKEY) == 0;
}

// Looks the Message-ID of the TempID buffer up in MsgIdIndex.
bool knownMessageId() {
  auto& m = MsgIdIndex();
  m.clear();
  std::memcpy(m.rec().IDSTRING, TempID().rec().IDSTRING, sizeof m.rec().IDSTRING);
  return m.get(MST::IDSTRINGKEY) == 0;
}

// Records the TempID row in MsgIdIndex.
bool addMessageId() {
  auto& m = MsgIdIndex();
  m.clear();
  std::memcpy(m.rec().IDSTRING, TempID().rec().IDSTRING, sizeof m.rec().IDSTRING);
  m.rec().MSGNUMBER = TempID().rec().MSGNUMBER;
  return UppDat(m, OpAdd, TransactionMode);
}

// The TempID buffer set to a row of the staged number under `id` (nothing
// is written to TempID): an article without a Message-ID is looked up and
// recorded under the stand-in id it was given.
void standInRow(std::string_view id, uint32_t number) {
  auto& t = TempID();
  t.clear();
  setField(t.rec().IDSTRING, id);
  t.rec().MSGNUMBER = number;
}

bool messageStored(uint32_t number) {
  auto& m = MsgNmbr();
  m.clear();
  m.rec().MSGNUMBER = number;
  return m.get(MSG::IdKey) == 0;
}

// Action 1.
bool isNewArticle(bool reimport, uint32_t& number, uint8_t& flag, std::string_view standIn) {
  flag = 1;
  if (!tempIdRow(number)) {
    if (standIn.empty()) return false;
    standInRow(standIn, number);
  }
  if (!knownMessageId()) return addMessageId();
  number = MsgIdIndex().rec().MSGNUMBER;
  if (!messageStored(number)) return true;
  flag = 0;
  return reimport;
}

// Action 2.
bool resolveReference(uint32_t& number, uint8_t& flag, uint32_t* threadId, std::string* address,
                      std::string* name, std::string* threadAlpha) {
  flag = 1;
  if (threadId) *threadId = 0;
  if (!tempIdRow(number)) {
    number = 0;
    return false;
  }
  if (!knownMessageId()) {
    if (addMessageId()) return true;
    number = 0;
    return false;
  }
  number = MsgIdIndex().rec().MSGNUMBER;
  if (!messageStored(number)) return true;
  flag = 0;
  const MsgNmbrRecord& msg = MsgNmbr().rec();
  if (threadId) *threadId = msg.THREADNUMBER;
  if (threadAlpha) *threadAlpha = fieldText(msg.THREADALPHA);
  auto& p = Person();
  p.clear();
  p.rec().PERSONID = msg.FROMID;
  if (p.get(PER::PersonKey) == 0) {
    if (name) *name = fieldText(p.rec().FIRSTNAME) + " " + fieldText(p.rec().LASTNAME);
    if (address) *address = fieldText(p.rec().ADDRESS);
  }
  return true;
}

}  // namespace

// Section and sort text first, then the whole heading.
uint8_t GetThread(const std::string& heading, uint32_t sectionId, uint32_t& threadId,
                  std::string& threadAlpha) {
  std::string h = clipped(heading.substr(0, std::min<std::size_t>(heading.size(), 50)));
  std::string alpha = first10(h);
  auto& f = Threads();
  f.clear();
  f.rec().SECSYSID = sectionId;
  setField(f.rec().ALPHA, alpha);
  f.setFrom(THR::SecKey);
  while (f.next() == 0) {
    if (f.rec().SECSYSID != sectionId || comparePadded(fieldView(f.rec().ALPHA), alpha) != 0) break;
    if (threadHeading(f.rec()) == h) {
      threadId = f.rec().THREADNUMBER;
      threadAlpha = fieldText(f.rec().ALPHA);
      return 0;
    }
  }
  return addThread(h, sectionId, threadId, threadAlpha);
}

// Dispatches on the action.
bool MsgIdLookup(int action, bool reimport, uint32_t& number, uint8_t& flag, uint32_t* threadId,
                 std::string* address, std::string* name, std::string* threadAlpha,
                 std::string_view standIn) {
  if (action == MsgIdIsNew) return isNewArticle(reimport, number, flag, standIn);
  if (action == MsgIdResolve)
    return resolveReference(number, flag, threadId, address, name, threadAlpha);
  return false;
}

// Read by the save file's key; nothing is changed.
bool InSaveFile(uint32_t databaseId, uint32_t messageNumber) {
  auto& f = SaveFile();
  f.clear();
  f.rec().FORUMNUMBER = databaseId;
  f.rec().MSGNUMBER = messageNumber;
  return f.get(IMP::IDKEY) == 0;
}

}  // namespace vm

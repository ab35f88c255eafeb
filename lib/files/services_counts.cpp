// The recount of a person's sent and received messages: CFromToMail over the
// Mail file of a mail database, CFromToMsg over MsgNmbr of a forum or
// newsgroup database. Both work on the Person record in the buffer.
#include <cstdint>
#include <limits>

#include "lib/files/records.h"
#include "lib/files/services.h"
#include "platform/core/text.h"

namespace vm {
namespace {

// The two counts of one person.
struct Counts {
  uint32_t from = 0, to = 0;
};

// The first 10 characters of the person's last name, as the alpha fields
// of the message headers keep them.
std::string personAlpha() { return std::string(fieldView(Person().rec().LASTNAME).substr(0, 10)); }

// Counts the records along a key whose alpha and id fields equal the
// person's, starting where the key's descending fields begin.
template <class Record, class Start, class Matches>
uint32_t countAlong(store::TypedFile<Record>& file, int key, Start start, Matches matches) {
  start(file.rec());
  file.setFrom(key);
  uint32_t n = 0;
  while (file.next() == store::Ok && matches(file.rec())) ++n;
  return n;
}

// Sent mails along MAI:FromKey, received along MAI:ToKey; the descending
// parts of the keys start at their highest values.
Counts countMails() {
  const std::string alpha = personAlpha();
  const uint32_t id = Person().rec().PERSONID;
  auto& mail = Mail();
  auto high = [](MailRecord& r) {
    r.DATE = std::numeric_limits<int32_t>::max();
    r.TIME = std::numeric_limits<int32_t>::max();
    r.MAILID = std::numeric_limits<uint32_t>::max();
  };
  Counts c;
  c.from = countAlong(
      mail, MAI::FromKey,
      [&](MailRecord& r) {
        setField(r.FROMALPHA, alpha);
        r.FROMID = id;
        high(r);
      },
      [&](const MailRecord& r) {
        return comparePadded(fieldView(r.FROMALPHA), alpha) == 0 && r.FROMID == id;
      });
  c.to = countAlong(
      mail, MAI::ToKey,
      [&](MailRecord& r) {
        setField(r.TOALPHA, alpha);
        r.TOID = id;
        high(r);
      },
      [&](const MailRecord& r) {
        return comparePadded(fieldView(r.TOALPHA), alpha) == 0 && r.TOID == id;
      });
  return c;
}

// Sent messages along MSG:FromKey, received along MSG:ToKey.
Counts countMessages() {
  const std::string alpha = personAlpha();
  const uint32_t id = Person().rec().PERSONID;
  auto& msg = MsgNmbr();
  constexpr uint32_t kHigh = std::numeric_limits<uint32_t>::max();
  Counts c;
  c.from = countAlong(
      msg, MSG::FromKey,
      [&](MsgNmbrRecord& r) {
        setField(r.FROMALPHA, alpha);
        r.FROMID = id;
        r.MSGNUMBER = kHigh;
      },
      [&](const MsgNmbrRecord& r) {
        return comparePadded(fieldView(r.FROMALPHA), alpha) == 0 && r.FROMID == id;
      });
  c.to = countAlong(
      msg, MSG::ToKey,
      [&](MsgNmbrRecord& r) {
        setField(r.TOALPHA, alpha);
        r.TOID = id;
        r.MSGNUMBER = kHigh;
      },
      [&](const MsgNmbrRecord& r) {
        return comparePadded(fieldView(r.TOALPHA), alpha) == 0 && r.TOID == id;
      });
  return c;
}

// 0 unchanged, 2 changed (the counts stored in the buffer).
int storeCounts(const Counts& c) {
  PersonRecord& p = Person().rec();
  if (p.FROMCOUNT == c.from && p.TOCOUNT == c.to) return 0;
  p.FROMCOUNT = c.from;
  p.TOCOUNT = c.to;
  return 2;
}

}  // namespace

// The recount of a mail database's person, by mode.
int CFromToMail(int mode) {
  const Counts c = countMails();
  return StoreMailCounts(mode, c.from, c.to);
}

int StoreMailCounts(int mode, uint32_t from, uint32_t to) {
  if (from == 0 && to == 0) {
    if (mode == 0) return 3;
    if (mode == 1) {
      Person().rec().FROMCOUNT = 0;
      Person().rec().TOCOUNT = 0;
      return 2;
    }
    return 0;
  }
  return storeCounts({from, to});
}

// The recount of a forum or newsgroup database's person.
int CFromToMsg() {
  const Counts c = countMessages();
  return StoreMessageCounts(c.from, c.to);
}

int StoreMessageCounts(uint32_t from, uint32_t to) {
  if (from == 0 && to == 0) return 3;
  return storeCounts({from, to});
}

}  // namespace vm

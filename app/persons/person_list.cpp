/*
 * Builds the texts of the person list and looks up the newest item a person sent. The texts follow
 * Mem.ForumType: 2 is mail, 3 a newsgroup, and other values count as a forum. The lookup starts
 * from the person in the Person buffer, so that record must have been read before. It then
 * searches Mail or MsgNmbr along the sender key, stores the view request and ShowMsgId, and calls
 * post last.
 */
#include "app/persons/person_list.h"

#include <cstring>
#include <limits>

#include "app/browse/view_handover.h"
#include "app/persons/person_refs.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm::persons {

std::string rowName(const std::string& last, const std::string& first) {
  const std::string l = clipped(last);
  if (l.empty()) return "";
  return l + "," + clipped(first);
}

std::string personListTitle() {
  const char* kind = Mem.ForumType == 2   ? " Mail Partners ["
                     : Mem.ForumType == 3 ? " Newsgroup Participants ["
                                          : " Forum Members [";
  return " " + clipped(Mem.Description) + kind + std::to_string(Person().records()) + "]";
}

std::string personHelpTopic() {
  if (Mem.ForumType == 2) return "~Mail_Partners";
  if (Mem.ForumType == 3) return "~Newsgroup_Participants";
  return "~Forum_Members";
}

bool showNewestSent(const std::function<void(const std::string& browse)>& post) {
  const PersonRecord person = Person().rec();
  const std::string alpha = sortName(std::string(fieldView(person.LASTNAME)), 10);
  if (mailDatabase()) {
    auto& f = Mail();
    f.clear();
    // Along this key the newest record comes first, so the highest id, date and time place the
    // search ahead of everything this sender has.
    f.rec().MAILID = std::numeric_limits<uint32_t>::max();
    f.rec().DATE = std::numeric_limits<int32_t>::max();
    f.rec().TIME = std::numeric_limits<int32_t>::max();
    setField(f.rec().FROMALPHA, alpha);
    f.rec().FROMID = person.PERSONID;
    f.setFrom(MAI::FromKey);
    // The next record may belong to another sender when this person sent nothing, so both the id
    // and the sort name must match.
    if (f.next() == store::Ok && f.rec().FROMID == person.PERSONID &&
        comparePadded(fieldView(f.rec().FROMALPHA), alpha) == 0) {
      const MailRecord& m = f.rec();
      MailViewRequest r;
      r.view = 4;
      r.count = 1;
      r.mailId = m.MAILID;
      std::memcpy(r.pairAlpha, m.PAIRALPHA, sizeof r.pairAlpha);
      r.pairId = m.PAIRID;
      r.fromId = m.FROMID;
      std::memcpy(r.fromAlpha, m.FROMALPHA, sizeof r.fromAlpha);
      r.toId = m.TOID;
      std::memcpy(r.toAlpha, m.TOALPHA, sizeof r.toAlpha);
      MailViewHandOver(StoreView, r);
      ShowMsgId = m.MAILID;
      // Posted only after the request and ShowMsgId are stored, since the browse needs both when
      // the event reaches it.
      if (post) post("BrowseMail");
      return true;
    }
  } else {
    auto& f = MsgNmbr();
    f.clear();
    // No date is set for messages: the highest number stands for the newest.
    f.rec().MSGNUMBER = std::numeric_limits<uint32_t>::max();
    setField(f.rec().FROMALPHA, alpha);
    f.rec().FROMID = person.PERSONID;
    f.setFrom(MSG::FromKey);
    if (f.next() == store::Ok && f.rec().FROMID == person.PERSONID &&
        comparePadded(fieldView(f.rec().FROMALPHA), alpha) == 0) {
      const MsgNmbrRecord& m = f.rec();
      MsgViewRequest r;
      r.view = 4;
      r.count = 1;
      r.msgNumber = m.MSGNUMBER;
      std::memcpy(r.threadAlpha, m.THREADALPHA, sizeof r.threadAlpha);
      r.threadNumber = m.THREADNUMBER;
      r.sectionId = m.SECSYSID;
      r.fromId = m.FROMID;
      std::memcpy(r.fromAlpha, m.FROMALPHA, sizeof r.fromAlpha);
      r.toId = m.TOID;
      std::memcpy(r.toAlpha, m.TOALPHA, sizeof r.toAlpha);
      MsgViewHandOver(StoreView, r);
      ShowMsgId = m.MSGNUMBER;
      if (post) post("BrowseMsgNmbr");
      return true;
    }
  }
  message("No messages from address " + clipped(fieldView(person.ADDRESS)), "Warning!",
          Icon::Exclamation, BtnOk);
  return false;
}

}  // namespace vm::persons

#include "lib/wordindex/index_message.h"

#include "lib/files/records.h"
#include "platform/core/text.h"

namespace vm {
namespace {

bool forumType(int t) { return t == 1 || t == 3; }

// Forum and newsgroup: the thread's heading.
MessageStretches forumTitle(uint32_t number) {
  MessageStretches s;
  auto& msg = MsgNmbr();
  msg.clear();
  msg.rec().MSGNUMBER = number;
  if (msg.get(MSG::IdKey) != store::Ok) return s;
  s.counts = true;
  auto& thr = Threads();
  thr.rec().THREADNUMBER = msg.rec().THREADNUMBER;
  if (thr.get(THR::ThreadKey) == store::Ok)
    s.title = clipped(std::string(thr.rec().ALPHA, 10) + std::string(thr.rec().BETA, 40));
  return s;
}

// Mail: the subject.
MessageStretches mailTitle(uint32_t number) {
  MessageStretches s;
  auto& mail = Mail();
  mail.clear();
  mail.rec().MAILID = number;
  if (mail.get(MAI::IdKey) != store::Ok) return s;
  s.counts = true;
  s.title = fieldText(mail.rec().SUBJECT);
  return s;
}

}  // namespace

// By database type.
MessageStretches SelectTitle(int databaseType, uint32_t number) {
  if (forumType(databaseType)) return forumTitle(number);
  if (databaseType == 2) return mailTitle(number);
  MessageStretches s;
  s.counts = true;
  return s;
}

// Forum and newsgroup texts trimmed, mail from the end of its header.
TextStretch SelectBody(int databaseType, std::string_view text) {
  const auto L = static_cast<int32_t>(clip(text).size());
  if (forumType(databaseType)) return {1, TrimForumText(text, L)};
  if (databaseType == 2) return FindMailBody(text, L);
  return {};
}

}  // namespace vm

#include "lib/wordindex/index_message.h"

#include "lib/files/records.h"
#include "platform/core/text.h"

namespace vm {
namespace {

// Forum and newsgroup: the thread's heading and the trimmed text.
MessageStretches forumStretches(uint32_t number, const std::string& text) {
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
  const auto L = static_cast<int32_t>(clip(text).size());
  s.body = {1, TrimForumText(text, L)};
  return s;
}

// Mail: the subject and the body after the header.
MessageStretches mailStretches(uint32_t number, const std::string& text) {
  MessageStretches s;
  auto& mail = Mail();
  mail.clear();
  mail.rec().MAILID = number;
  if (mail.get(MAI::IdKey) != store::Ok) return s;
  s.counts = true;
  s.title = fieldText(mail.rec().SUBJECT);
  s.body = FindMailBody(text, static_cast<int32_t>(clip(text).size()));
  return s;
}

}  // namespace

// By database type.
MessageStretches SelectStretches(int databaseType, uint32_t number, const std::string& text) {
  if (databaseType == 1 || databaseType == 3) return forumStretches(number, text);
  if (databaseType == 2) return mailStretches(number, text);
  MessageStretches s;
  s.counts = true;
  return s;
}

}  // namespace vm

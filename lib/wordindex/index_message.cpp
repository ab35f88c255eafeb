#include "lib/wordindex/index_message.h"

#include "lib/files/records.h"
#include "platform/core/logical_thread.h"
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

// Mail only; numbers out of rising order are looked up one by one (and
// after a few of them, every number is).
MessageStretches TitleWalk::title(uint32_t number) {
  constexpr int kOutOfOrder = 16;
  if (databaseType_ != 2 || outOfOrder_ >= kOutOfOrder) return SelectTitle(databaseType_, number);
  if (walking_ && number <= asked_) {
    ++outOfOrder_;
    walking_ = false;
  }
  asked_ = number;
  // Read positions are kept per logical thread: one of another thread's
  // begins its own walk.
  if (walking_ && thread_ != currentLogicalThread()) walking_ = false;
  if (!walking_) {
    thread_ = currentLogicalThread();
    // The key runs by falling id: backwards from the number, the ids rise.
    auto& mail = Mail();
    mail.clear();
    mail.rec().MAILID = number;
    mail.setFrom(MAI::IdKey);
    walking_ = true;
    if (!advance()) return SelectTitle(databaseType_, number);
  }
  // Mails no message is asked for are passed over.
  while (have_ && id_ < number)
    if (!advance()) return SelectTitle(databaseType_, number);
  MessageStretches s;
  if (have_ && id_ == number) {
    s.counts = true;
    s.title = subject_;
  }
  return s;
}

// The next mail of the walk; false when it could not be read (the walk
// begins again at the next number), true at its end (none held).
bool TitleWalk::advance() {
  auto& mail = Mail();
  const int rc = mail.previous();
  have_ = rc == store::Ok;
  if (have_) {
    id_ = mail.rec().MAILID;
    subject_ = fieldText(mail.rec().SUBJECT);
    return true;
  }
  if (rc == store::NotAvailable || rc == store::NoRecord) return true;
  walking_ = false;
  return false;
}

// Forum and newsgroup texts trimmed, mail from the end of its header.
TextStretch SelectBody(int databaseType, std::string_view text) {
  const auto L = static_cast<int32_t>(clip(text).size());
  if (forumType(databaseType)) return {1, TrimForumText(text, L)};
  if (databaseType == 2) return FindMailBody(text, L);
  return {};
}

}  // namespace vm

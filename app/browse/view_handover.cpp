/*
 * Both hand-over procedures and the reset go through one template, HandOver, with a function-local
 * static instance for each browse. The mail and message blocks therefore have separate locks and
 * first-use flags.
 */
#include "app/browse/view_handover.h"

#include <mutex>

namespace vm {

uint32_t ShowMsgId = 0;

namespace {

// One block with its first-use flag.
template <class Block>
struct HandOver {
  std::mutex lock;
  Block block;
  bool used = false;

  // A cleared block: numbers 0, texts blank.
  static Block cleared();

  void act(uint8_t action, Block& caller) {
    std::lock_guard<std::mutex> guard(lock);
    // Clearing comes before the action is looked at, so a fetch made before the first store
    // returns blank texts, not the NUL bytes the struct starts with.
    if (!used) {
      block = cleared();
      used = true;
    }
    if (action == StoreView)
      block = caller;
    else if (action == FetchView)
      caller = block;
  }
  void reset() {
    std::lock_guard<std::mutex> guard(lock);
    // Only the flag drops; the old contents stay until the next act clears them.
    used = false;
  }
};

template <size_t N>
void blank(char (&field)[N]) {
  // Fills the whole width with no closing NUL, so readers must go by the array's size.
  for (auto& c : field) c = ' ';
}

template <>
MailViewRequest HandOver<MailViewRequest>::cleared() {
  MailViewRequest b;
  blank(b.pairAlpha);
  blank(b.fromAlpha);
  blank(b.toAlpha);
  return b;
}

template <>
MsgViewRequest HandOver<MsgViewRequest>::cleared() {
  MsgViewRequest b;
  blank(b.threadAlpha);
  blank(b.fromAlpha);
  blank(b.toAlpha);
  return b;
}

HandOver<MailViewRequest>& mailBlock() {
  static HandOver<MailViewRequest> h;
  return h;
}
HandOver<MsgViewRequest>& msgBlock() {
  static HandOver<MsgViewRequest> h;
  return h;
}

}  // namespace

void MailViewHandOver(uint8_t action, MailViewRequest& block) { mailBlock().act(action, block); }
void MsgViewHandOver(uint8_t action, MsgViewRequest& block) { msgBlock().act(action, block); }

void resetViewHandOver() {
  mailBlock().reset();
  msgBlock().reset();
  ShowMsgId = 0;
}

}  // namespace vm

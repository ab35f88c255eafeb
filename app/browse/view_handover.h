#pragma once
// The view hand-over blocks of the two message browses. Each browse stores
// its current view in its block every time its current row changes; the
// find windows, the thread tree and the topic tree fetch it from there.
// The other way round, a window stores the view it wants shown, sets
// ShowMsgId and then posts the browse event 1368, on which the browse
// fetches the block and shows it.
//
// Each block is one process-wide value. The first call of its hand-over
// procedure, whatever the action, clears it (numbers 0, texts blank); a
// store or a fetch copies the whole block under a lock, so that no reader
// ever sees halves of two blocks.
#include <cstdint>

namespace vm {

// The mail browse's view (also its current view and its bookmark).
struct MailViewRequest {
  uint8_t view = 0;         // 1-8
  uint32_t count = 0;       // record count of the view
  uint32_t mailId = 0;      // MAI:MAILID
  char pairAlpha[25] = {};  // MAI:PAIRALPHA
  uint32_t pairId = 0;      // 0 = no partner chosen
  uint32_t fromId = 0;      // 0 = none
  char fromAlpha[10] = {};  // MAI:FROMALPHA
  uint32_t toId = 0;        // 0 = none
  char toAlpha[10] = {};    // MAI:TOALPHA
  uint32_t keyWordId = 0;   // COD:ID, or WOR:WORDID with the word index
  uint32_t topicId = 0;     // COD:ID
  bool operator==(const MailViewRequest&) const = default;
};

// The forum and newsgroup browse's view.
struct MsgViewRequest {
  uint8_t view = 0;  // 1-9
  uint32_t count = 0;
  uint32_t msgNumber = 0;     // MSG:MSGNUMBER
  char threadAlpha[10] = {};  // MSG:THREADALPHA
  uint32_t threadNumber = 0;  // 0 = no thread chosen
  uint32_t sectionId = 0;     // MSG:SECSYSID, 0 = none
  uint32_t fromId = 0;
  char fromAlpha[10] = {};
  uint32_t toId = 0;
  char toAlpha[10] = {};
  uint32_t keyWordId = 0;
  uint32_t topicId = 0;
  bool operator==(const MsgViewRequest&) const = default;
};

// Hand-over actions.
enum HandOverAction : uint8_t { StoreView = 2, FetchView = 3 };

// Action 2 stores the caller's block, 3 copies the stored one into the
// caller's; any other action only clears the block on its first use.
void MailViewHandOver(uint8_t action, MailViewRequest& block);
void MsgViewHandOver(uint8_t action, MsgViewRequest& block);

// The message or mail a requesting window wants the browse to show; set
// before the request is posted.
extern uint32_t ShowMsgId;

// Forgets both blocks, as at process start (tests).
void resetViewHandOver();

}  // namespace vm

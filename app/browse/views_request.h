#pragma once
// The mail browse's view block. It lives with the view hand-over
// (view_handover.h) when that is part of the build; until then this header
// declares the same block, so that the views and the window compile either
// way and need no change when the hand-over arrives.
#if __has_include("app/browse/view_handover.h")
#include "app/browse/view_handover.h"
#define VM_HAVE_VIEW_HANDOVER 1
#else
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

}  // namespace vm
#define VM_HAVE_VIEW_HANDOVER 0
#endif

#pragma once
// The copy and print commands of the browses: the main window's commands,
// forwarded to the open browse as events 1332-1337 and 1344, and the
// browse's own copy/print popup (event 1349), both mapped onto CopyMsg and
// PrintMsg with the current message or mail.
#include <cstdint>

namespace vm {

inline constexpr const char* kForumCopyPrintItems =
    "Copy Msg to Clipboard|-|Copy Msg to SaveMsg.Txt|Append Msg to SaveMsg.Txt|Copy Thread to "
    "SaveMsg.Txt|Append Thread to SaveMsg.Txt|-|Print Msg|Print Thread";
inline constexpr const char* kMailCopyPrintItems =
    "Copy Mail to Clipboard|-|Copy Mail to SaveMsg.Txt|Append Mail to SaveMsg.Txt|Copy Partner "
    "Mail to SaveMsg.Txt|Append Partner Mail to SaveMsg.Txt|-|Print Mail|Print Partner Mail";

// Kind 1 forum or newsgroup, 2 mail. Events 1332-1336 copy with modes 1-5,
// 1337 prints the message, 1344 its thread or partner conversation; any
// other event or kind does nothing.
void CopyPrintEvent(int kind, uint32_t id, int event);

// Shows the copy/print popup of the kind; items 1-5 copy with that mode,
// 6 prints the message, 7 the thread or conversation; closing does nothing.
void CopyPrintPopup(uint32_t id, int kind);

}  // namespace vm

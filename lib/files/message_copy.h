#pragma once
// Copying messages (CopyMsg): a forum or newsgroup message, a mail, a whole
// thread or a whole conversation with a mail partner, to the clipboard as a
// quote block for a reply, or to SaveMsg.Txt in the temporary directory.
//
// Every line ends with CR LF; text lines are folded below 80 characters.
// SaveMsg.Txt keeps the stored 8-bit bytes; the clipboard gets the text in
// UTF-8. The file is written through the line file, which drops the
// trailing blanks of every line (a padded header line ends at its last
// character). A file that cannot be created, opened or written is reported
// with its path; the quote block drops whole text lines from its end so that
// its closing lines always fit in 33000 characters.
#include <cstdint>
#include <string>
#include <vector>

#include "lib/files/message_text.h"
#include "platform/core/export.h"

namespace vm {

// Modes of CopyMsg.
enum CopyMode : int {
  CopyToClipboard = 1,      // the message as a quote block on the clipboard
  CopyToSaveFile = 2,       // the message into a new SaveMsg.Txt
  AppendToSaveFile = 3,     // the message appended to SaveMsg.Txt
  CopyAllToSaveFile = 4,    // the thread (mail: the partner's mail) into a new SaveMsg.Txt
  AppendAllToSaveFile = 5,  // the same appended
};

// Copies the message (kind 1, MSG:MSGNUMBER = id) or mail (kind 2,
// MAI:MAILID = id). A missing message or mail copies nothing. The
// database's files are open.
VM_API void CopyMsg(int mode, uint32_t id, int kind);

// The quote block of one message (mode 1), joined with CR LF, at most
// 33000 characters, in the stored 8-bit characters.
VM_API std::string QuoteBlock(int kind, const MessageParts& parts);
// The lines SaveMsg.Txt receives for one message.
VM_API std::vector<std::string> SaveFileLines(int kind, const MessageParts& parts);

// The path of SaveMsg.Txt.
VM_API std::string SaveMsgPath();

}  // namespace vm

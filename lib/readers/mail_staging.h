#pragma once
// Staging steps the readers share: a message's target database, a mail's
// own-mailbox target and its number, and the staging of a parsed message or
// its skip.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/readers/msg_line_queue.h"
#include "lib/readers/reader_services.h"

namespace vm {

// ImpForum operation 5: the database of that name, its id into INTERNAL;
// kind is the one asked for and becomes the database's own. False when the
// message is not to be staged there (the database takes no imports, or the
// run only creates databases).
bool targetDatabase(ReaderServices& services, const std::string& name, NewHRRecord& rec,
                    uint8_t& kind);

// A mail goes to the mailbox's own database (ImpForum operation 5 on the
// mailbox name, kind 2): FOR_DESCRIPTION and INTERNAL name it. True when
// that database takes imports and the run's filter lets it in; then the
// mail is addressed "TO" and numbered (MSGNUMBER from the run counter,
// REFNUMBER the same).
bool targetOwnMailbox(NewHRRecord& rec, ReaderServices& services);

// True when an entry of the queue from `from` on holds more than blanks.
bool hasTextLines(const MsgLineQueue& queue, std::size_t from);

// True when a header line before `end` is one of the fields the mail
// readers read: From:, Date:, Subject: or To: (any case). A message with
// neither such a line nor text is no message (a wrong file's bytes).
bool hasMailHeaderField(const MsgLineQueue& queue, std::size_t end);

// An accepted message is staged with the queue's lines from bodyStart as
// its text (a message without text lines with an empty text); any other is
// counted skipped. Answers accepted.
bool stageOrSkip(StagedMessage& m, bool accepted, const MsgLineQueue& queue, std::size_t bodyStart,
                 ReaderServices& services);

}  // namespace vm

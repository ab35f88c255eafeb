#pragma once
// The status popups of the browses: the status byte (0 normal, 1 keep,
// 2 delete) of the current database, of a mail partner, section or thread,
// or of one message or mail. A choice is the item's number; choice c sets
// value (c - 1) % 3 on the record of group (c - 1) / 3.
//
// The caller's status byte shows what is stored: it takes the new value,
// and gets its old value back when the record cannot be held or written.
#include <cstdint>
#include <string>

namespace vm {

inline constexpr const char* kMailStatusItems =
    "Normal MailBox|Keep MailBox|Delete MailBox|-|Normal Partner|Keep Partner|Delete "
    "Partner|-|Normal Message|Keep Message|Delete Message";
inline constexpr const char* kForumStatusItems =
    "Normal Forum|Keep Forum|Delete Forum|-|Normal Section|Keep Section|Delete Section|-|Normal "
    "Thread|Keep Thread|Delete Thread|-|Normal Message|Keep Message|Delete Message";

// Mail database: 1-3 the database (FOR:DUMMY, also CurrentDbStatus), 4-6
// the partner (PER:DUMMY), 7-9 the mail (MAI:DUMMY). A preset choice other
// than 0 is used without a menu (the Delete key passes 9). Returns the
// choice; 0 when the menu was closed or the record was not updated.
int MailStatusPopup(int preset, uint32_t mailId, uint32_t partnerId, uint8_t& status);

// Forum and newsgroup database: 1-3 the database, 4-6 the section
// (SEC:DUMMY), 7-9 the thread (THR:DUMMY), 10-12 the message (MSG:DUMMY).
int ForumStatusPopup(int preset, uint32_t msgNumber, uint32_t threadNumber, uint32_t sectionId,
                     uint8_t& status);

// The question a browse asks before the database marked for deletion is
// removed: true only when the user answers OK. Cancel is the default, and
// the answer while a task runs unattended.
bool ConfirmDatabaseDeletion();

}  // namespace vm

#pragma once
// The record files of the upgrade utility, each declared once as data: the
// current layouts it writes (the same fields, keys and passwords as the
// program's own files, so the files it writes open there) and the older
// layouts it reads. The utility keeps its own copies of these declarations;
// it never links the library.
#include <cstdint>
#include <string>

#include "platform/store/decl.h"
#include "platform/store/record_file.h"

namespace vm::upg {

// clang-format off
// ---- current layouts ---------------------------------------------------------

#define UPG_Codes_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                                 \
  U8(TYPE) STR(INDEX, 40) U32(ID) U32(COUNT) I32(DATE) I32(TIME) U8(CHARCASE) U8(WORDONLY)
VM_RECORD(CodesRecord, UPG_Codes_FIELDS)

#define UPG_Forums_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                                  \
  U32(ID) STR(DESCRIPTION, 100) U32(DIRNUMBER) U8(TYPE) U8(NOIMPORT) U32(MSGCOUNT)           \
  U8(COUNTFLAG) U8(DUMMY) I32(CREATED) I32(LOWDATE) STR(MAILADDRESS, 60) U32(PERSONID)       \
  STRA(ALTADDRESS, 60, 10) U32(LASTMSGID) U32(RECSLASTTIME) I32(WORDLISTINDEXNEEDSUPDATE)    \
  U8(INDEXTYPE)
VM_RECORD(ForumsRecord, UPG_Forums_FIELDS)

#define UPG_MsgNmbr_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                       \
  U32(MSGNUMBER) U32(SECSYSID) U32(REFNUMBER) U32(THREADNUMBER) STR(THREADALPHA, 10) \
  U32(FROMID) STR(FROMALPHA, 10) U32(TOID) STR(TOALPHA, 10) I32(DATE) U8(DUMMY) U8(FG)
VM_RECORD(MsgNmbrRecord, UPG_MsgNmbr_FIELDS)

#define UPG_MsgText_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) U32(MSGNUMBER) I32(DATE) I32(TIME)
VM_RECORD(MsgTextRecord, UPG_MsgText_FIELDS)

#define UPG_Person_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                                  \
  U32(PERSONID) STR(PERSONSTRING, 100) STR(LASTNAME, 25) STR(FIRSTNAME, 25) STR(ADDRESS, 60) \
  U32(FROMCOUNT) U32(TOCOUNT) I32(LASTDATE) U8(DUMMY)
VM_RECORD(PersonRecord, UPG_Person_FIELDS)

#define UPG_Sections_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) \
  U8(SECTIONNUMBER) U32(SECSYSID) STR(DESCRIPTION, 30) U32(MSGCOUNT) U8(DUMMY)
VM_RECORD(SectionsRecord, UPG_Sections_FIELDS)

#define UPG_Threads_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) \
  U32(THREADNUMBER) U32(SECSYSID) STR(ALPHA, 10) STR(BETA, 40) U32(MSGCOUNT) U8(DUMMY)
VM_RECORD(ThreadsRecord, UPG_Threads_FIELDS)

#define UPG_Control_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) \
  U8(ID) U32(NEXTNUMBER) U8A(CTLFIELD, 200)
VM_RECORD(ControlRecord, UPG_Control_FIELDS)

#define UPG_SIndex_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) U32(ID) U32(MSGNUMBER)
VM_RECORD(SIndexRecord, UPG_SIndex_FIELDS)

#define UPG_Mail_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                                     \
  I32(DATE) I32(TIME) STR(SUBJECT, 50) U32(MAILID) U32(FROMID) STR(FROMALPHA, 10) U32(TOID)  \
  STR(TOALPHA, 10) U32(PAIRID) STR(PAIRALPHA, 25) STR(RECIPTYPE, 2) U8(CCR) U8(DUMMY) U8(FG)
VM_RECORD(MailRecord, UPG_Mail_FIELDS)

#define UPG_FileList_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) U32(ID) STR(FILESPEC, 100)
VM_RECORD(FileListRecord, UPG_FileList_FIELDS)

// ---- older layouts -------------------------------------------------------------

#define UPG_Mailboxes_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) \
  STR(R_CISADRESS, 60) STR(R_NAME, 40) U32(OWNID) U32(MSGCOUNT) U8(DUMMY)
VM_RECORD(MailboxesRecord, UPG_Mailboxes_FIELDS)

#define UPG_OldCodes_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) \
  STR(INDEX, 15) U32(ID) U32(COUNT) I32(DATE) I32(TIME) U8(CHARCASE) U8(WORDONLY)
VM_RECORD(OldCodesRecord, UPG_OldCodes_FIELDS)

#define UPG_OldForumList_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                  \
  U32(FORUMNUMBER) STR(DESCRIPTION, 30) STR(DIRNAMN, 20) U8(NOIMPORT) U32(MSGCOUNT) \
  U8(COUNTFLAG) U8(DUMMY) I32(CREATED) I32(LOWDATE) U8(TYPE)
VM_RECORD(OldForumListRecord, UPG_OldForumList_FIELDS)

#define UPG_OldPerson_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                               \
  U32(PERSONID) STR(PERSONSTRING, 100) STR(LASTNAME, 25) STR(FIRSTNAME, 25) STR(ADDRESS, 60) \
  U32(FROMCOUNT) U32(TOCOUNT) I32(LASTDATE)
VM_RECORD(OldPersonRecord, UPG_OldPerson_FIELDS)

#define UPG_OldMail_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                                  \
  I32(DATE) I32(TIME) STR(SUBJECT, 50) U32(MAILID) U32(FROMID) STR(FROMALPHA, 10) U32(TOID)  \
  STR(TOALPHA, 10) U32(OWNID) U32(PAIRID) STR(PAIRALPHA, 25) STR(RECIPTYPE, 2) U8(CCR)       \
  U8(DUMMY) U8(FG)
VM_RECORD(OldMailRecord, UPG_OldMail_FIELDS)

#define UPG_Forums330_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                               \
  U32(ID) STR(DESCRIPTION, 40) U32(DIRNUMBER) U8(TYPE) U8(NOIMPORT) U32(MSGCOUNT)            \
  U8(COUNTFLAG) U8(DUMMY) I32(CREATED) I32(LOWDATE) STR(MAILADDRESS, 60) U32(PERSONID)       \
  STRA(ALTADDRESS, 60, 10) U32(LASTMSGID) U32(RECSLASTTIME) I32(WORDLISTINDEXNEEDSUPDATE)    \
  U8(INDEXTYPE)
VM_RECORD(Forums330Record, UPG_Forums330_FIELDS)

#define UPG_FileList330_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) U32(ID) STR(FILESPEC, 12)
VM_RECORD(FileList330Record, UPG_FileList330_FIELDS)
// clang-format on

// The owner passwords: the program's two (the same build values and
// environment overrides as the program) and the older database list's one.
enum class Owner : uint8_t { None, Short7, Long12, Old18 };
std::string ownerPassword(Owner owner);

// The declaration of a numbered file; throws std::out_of_range for a number
// outside the table.
const store::FileDecl& declOf(int number);
// The owner password of a numbered file.
Owner ownerOf(int number);
// True when the number is in the table.
bool defined(int number);

// The key numbers of the declarations (indexes into their key lists).
namespace key {
constexpr int CodClassKey = 0;
constexpr int ForForumKey = 0, ForAlphaKey = 1, ForDirKey = 2, ForTypeKey = 3;
constexpr int TxtIdKey = 0;
constexpr int PerPersonKey = 0;
constexpr int CtlIdKey = 0;
constexpr int SinIdKey = 0, SinMsgKey = 1;
constexpr int MaiIdKey = 0, MaiFromKey = 3, MaiToKey = 4;
constexpr int FliIdKey = 0;
constexpr int BoxIdKey = 0, BoxOwnKey = 1;
constexpr int Ol1ForumKey = 0, Ol1AlphaKey = 1;
constexpr int Ol3IdKey = 0, Ol3DateKey = 1;
constexpr int Ol5IdKey = 0;
}  // namespace key

}  // namespace vm::upg

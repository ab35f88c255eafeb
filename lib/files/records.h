#pragma once
// Every record file of the system, each declared once: its fields
// (VM_Label_FIELDS, the packed record struct whose bytes are the record
// buffer) and, in VM_Label_FILE, its number, prefix, driver and owner
// password slot, its keys with their components (+ ascending, - descending),
// uniqueness and case rule, and its memos. VM_RECORD_FILES lists the files;
// the record structs, the key and memo constants, the file numbers, the
// accessors and the number switch all follow from it (record_gen.h).
//
// Conventions of the layouts: fields follow one another without gaps;
// integers are little-endian; text is blank-padded; dates are day numbers and
// times clock values (platform/core/clock.h); status bytes hold 0 normal,
// 1 keep, 2 delete.
//
// The xBase tables (DbfNavMsg, DbfForumMsg, DbfMailMsg) are read-only
// sources. Their records hold the decoded fields: a character or logical
// field is its text, a numeric field its whole number (decimals cut off), a
// date field its day number (0 when blank); memo fields are the file's memos,
// in field order.
#include <algorithm>
#include <cstdint>

#include "lib/files/record_gen.h"
#include "platform/core/export.h"
#include "platform/store/decl.h"
#include "platform/store/record_file.h"

namespace vm {

// The largest memo of any file.
constexpr uint32_t MemoMax = 64000;

// clang-format off
// ---- message database files ------------------------------------------------

// A header of a forum message or newsgroup article.
#define VM_MsgNmbr_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                       \
  U32(MSGNUMBER) U32(SECSYSID) U32(REFNUMBER) U32(THREADNUMBER) STR(THREADALPHA, 10) \
  U32(FROMID) STR(FROMALPHA, 10) U32(TOID) STR(TOALPHA, 10) I32(DATE) U8(DUMMY) U8(FG)
#define VM_MsgNmbr_FILE(FILE, KEY, MEMO)                                \
  FILE(3, MSG, Tps, None)                                               \
  KEY(IdKey, "-MSGNUMBER", Unique)                                      \
  KEY(Threadkey, "+THREADALPHA +THREADNUMBER +MSGNUMBER", Dups)         \
  KEY(SECkey, "+SECSYSID +THREADALPHA +THREADNUMBER +MSGNUMBER", Dups)  \
  KEY(FromKey, "+FROMALPHA +FROMID -MSGNUMBER", Dups)                   \
  KEY(ToKey, "+TOALPHA +TOID -MSGNUMBER", Dups)                         \
  KEY(DateKey, "-DATE -MSGNUMBER", Dups)                                \
  KEY(StatusKey, "+DUMMY", Dups)

// The text of one message or mail; memo 0 is MSGTEXT.
#define VM_MsgText_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) U32(MSGNUMBER) I32(DATE) I32(TIME)
#define VM_MsgText_FILE(FILE, KEY, MEMO)  \
  FILE(4, TXT, Tps, None)                 \
  KEY(IdKey, "+MSGNUMBER", Unique)        \
  KEY(DateKey, "+DATE", Dups)             \
  MEMO(MSGTEXT, MemoMax)

// One mail header (encrypted).
#define VM_Mail_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                                     \
  I32(DATE) I32(TIME) STR(SUBJECT, 50) U32(MAILID) U32(FROMID) STR(FROMALPHA, 10) U32(TOID)  \
  STR(TOALPHA, 10) U32(PAIRID) STR(PAIRALPHA, 25) STR(RECIPTYPE, 2) U8(CCR) U8(DUMMY) U8(FG)
#define VM_Mail_FILE(FILE, KEY, MEMO)                           \
  FILE(13, MAI, Tps, Short7)                                    \
  KEY(IdKey, "-MAILID", Unique)                                 \
  KEY(DateKey, "-DATE -TIME -MAILID", Dups)                     \
  KEY(PairKey, "+PAIRALPHA +PAIRID -DATE -TIME -MAILID", Dups)  \
  KEY(FromKey, "+FROMALPHA +FROMID -DATE -TIME -MAILID", Dups)  \
  KEY(ToKey, "+TOALPHA +TOID -DATE -TIME -MAILID", Dups)        \
  KEY(SubjectKey, "+SUBJECT -DATE -TIME -MAILID", Dups)         \
  KEY(StatusKey, "+DUMMY", Dups)

// A mail partner, forum member or newsgroup participant.
#define VM_Person_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                              \
  U32(PERSONID) STR(PERSONSTRING, 100) STR(LASTNAME, 25) STR(FIRSTNAME, 25) STR(ADDRESS, 60) \
  U32(FROMCOUNT) U32(TOCOUNT) I32(LASTDATE) U8(DUMMY)
#define VM_Person_FILE(FILE, KEY, MEMO)       \
  FILE(5, PER, Tps, None)                     \
  KEY(PersonKey, "+PERSONID", Unique)         \
  KEY(StringKey, "+PERSONSTRING", Unique)     \
  KEY(AddressKey, "+ADDRESS", Dups)           \
  KEY(NameKey, "+LASTNAME +FIRSTNAME", Dups)

// A section of a forum or newsgroup database.
#define VM_Sections_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) \
  U8(SECTIONNUMBER) U32(SECSYSID) STR(DESCRIPTION, 30) U32(MSGCOUNT) U8(DUMMY)
#define VM_Sections_FILE(FILE, KEY, MEMO)  \
  FILE(6, SEC, Tps, None)                  \
  KEY(SysIdKey, "+SECSYSID", Unique)       \
  KEY(SectionKey, "+SECTIONNUMBER", Dups)

// A thread; HEADING is ALPHA followed by BETA (50 characters).
#define VM_Threads_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) \
  U32(THREADNUMBER) U32(SECSYSID) STR(ALPHA, 10) STR(BETA, 40) U32(MSGCOUNT) U8(DUMMY)
#define VM_Threads_FILE(FILE, KEY, MEMO)   \
  FILE(7, THR, Tps, None)                  \
  KEY(ThreadKey, "+THREADNUMBER", Unique)  \
  KEY(SecKey, "+SECSYSID +ALPHA", Dups)    \
  KEY(AlphaKey, "+ALPHA", Dups)            \
  KEY(StatusKey, "+DUMMY", Dups)

// The key words (TYPE 1) and topics (TYPE 2) of a database.
#define VM_Codes_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                                 \
  U8(TYPE) STR(INDEX, 40) U32(ID) U32(COUNT) I32(DATE) I32(TIME) U8(CHARCASE) U8(WORDONLY)
#define VM_Codes_FILE(FILE, KEY, MEMO)   \
  FILE(1, COD, Tps, None)                \
  KEY(ClassKey, "+TYPE +INDEX", Unique)

// A link of a key word or topic to a message or mail.
#define VM_SIndex_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) U32(ID) U32(MSGNUMBER)
#define VM_SIndex_FILE(FILE, KEY, MEMO)  \
  FILE(9, SIN, Tps, None)                \
  KEY(IdKey, "+ID -MSGNUMBER", Unique)   \
  KEY(MsgKey, "+MSGNUMBER", Dups)

// A person merged away and the person that survived.
#define VM_PLINK_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) STR(PERSONSTRING, 100) U32(PERSONID)
#define VM_PLINK_FILE(FILE, KEY, MEMO)     \
  FILE(23, PLI, Tps, None)                 \
  KEY(StringKey, "+PERSONSTRING", Unique)  \
  KEY(PersonKey, "+PERSONID", Dups)

// One carbon-copy recipient of a mail.
#define VM_CCR_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) \
  U32(MAILID) STR(R_NAME, 40) STR(R_CISADRESS, 60) STR(RECIPTYPE, 2)
#define VM_CCR_FILE(FILE, KEY, MEMO)                  \
  FILE(17, CCR, Tps, None)                            \
  KEY(IdKey, "+MAILID +R_CISADRESS +R_NAME", Unique)

// The Message-ID of every stored article.
#define VM_MsgIdIndex_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) STR(IDSTRING, 60) U32(MSGNUMBER)
#define VM_MsgIdIndex_FILE(FILE, KEY, MEMO)  \
  FILE(25, MST, Tps, None)                   \
  KEY(IDSTRINGKEY, "+IDSTRING", Unique)      \
  KEY(IDKEY, "+MSGNUMBER", Unique)

// The hit list of the last professional search.
#define VM_Search_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) U32(ID)
#define VM_Search_FILE(FILE, KEY, MEMO)  \
  FILE(32, SEA, Tps, None)               \
  KEY(IdKey, "-ID", Unique)

// The identity of a database directory (one record, no keys).
#define VM_DbIdent_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) \
  U8(TYPE) STR(DESCRIPTION, 100) I32(PERSONID) STR(MAILADDRESS, 60) STRA(ALTADDRESS, 60, 10)
#define VM_DbIdent_FILE(FILE, KEY, MEMO)  \
  FILE(22, REF, Dat, None)

// ---- system files ------------------------------------------------------------

// One record per database (encrypted).
#define VM_Forums_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                                   \
  U32(ID) STR(DESCRIPTION, 100) U32(DIRNUMBER) U8(TYPE) U8(NOIMPORT) U32(MSGCOUNT)           \
  U8(COUNTFLAG) U8(DUMMY) I32(CREATED) I32(LOWDATE) STR(MAILADDRESS, 60) U32(PERSONID)       \
  STRA(ALTADDRESS, 60, 10) U32(LASTMSGID) U32(RECSLASTTIME) I32(WORDLISTINDEXNEEDSUPDATE)    \
  U8(INDEXTYPE)
#define VM_Forums_FILE(FILE, KEY, MEMO)  \
  FILE(2, FOR, Tps, Short7)              \
  KEY(ForumKey, "+ID", Unique)           \
  KEY(AlphaKey, "+DESCRIPTION", Unique)  \
  KEY(DirKey, "+DIRNUMBER", Unique)      \
  KEY(TypeKey, "+TYPE", Dups)

// The settings, one row per settings group (encrypted). CTLFIELD is
// the row's 200 settings bytes.
#define VM_Control_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) \
  U8(ID) U32(NEXTNUMBER) U8A(CTLFIELD, 200)
#define VM_Control_FILE(FILE, KEY, MEMO)  \
  FILE(8, CTL, Tps, Long12)               \
  KEY(IdKey, "+ID", Unique)

// The forum messages already imported.
#define VM_SaveFile_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) U32(FORUMNUMBER) U32(MSGNUMBER)
#define VM_SaveFile_FILE(FILE, KEY, MEMO)        \
  FILE(18, IMP, Tps, None)                       \
  KEY(IDKEY, "+FORUMNUMBER +MSGNUMBER", Unique)

// ---- staging files of an import ---------------------------------------------

// A staged message (encrypted); memo 0 is MSGTEXT.
#define VM_NewHR_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                                 \
  U32(INTERNAL) U32(MSGNUMBER) U32(REFNUMBER) STR(FOR_DESCRIPTION, 100) U8(SECTIONNUMBER) \
  STR(SEC_DESCRIPTION, 30) STR(HEADING, 50) STR(S_CISADRESS, 60) STR(S_NAME, 40)          \
  STR(R_CISADRESS, 60) STR(R_NAME, 40) U8(DUMMY) I32(DATE) I32(TIME) U8(MAILTYPE)         \
  STR(RECIPTYPE, 2) I32(IMPDATE) I32(IMPTIME)
#define VM_NewHR_FILE(FILE, KEY, MEMO)         \
  FILE(10, NHR, Tps, Long12)                   \
  KEY(MSGKEY, "+INTERNAL +MSGNUMBER", Unique)  \
  MEMO(MSGTEXT, MemoMax)

// The Message-ID of a staged article.
#define VM_TempID_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) STR(IDSTRING, 60) U32(MSGNUMBER)
#define VM_TempID_FILE(FILE, KEY, MEMO)  \
  FILE(24, TID, Tps, None)               \
  KEY(IDKEY, "+MSGNUMBER", Unique)

// A carbon-copy recipient of a staged mail.
#define VM_CCRTemp_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) \
  U32(MAILID) STR(R_NAME, 40) STR(R_CISADRESS, 60) STR(RECIPTYPE, 2)
#define VM_CCRTemp_FILE(FILE, KEY, MEMO)              \
  FILE(19, CCT, Tps, None)                            \
  KEY(IDKEY, "+MAILID +R_CISADRESS +R_NAME", Unique)

// A raw source file read as 10000-byte records.
#define VM_DosText_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) STR(CHAR, 10000)
#define VM_DosText_FILE(FILE, KEY, MEMO)  \
  FILE(12, DOS, Dos, None)
#define VM_DosToc_FIELDS VM_DosText_FIELDS
#define VM_DosToc_FILE(FILE, KEY, MEMO)  \
  FILE(31, TOC, Dos, None)

// The CISCOMM forum-message table.
#define VM_DbfForumMsg_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                                 \
  STR(MSG_NUMBER, 10) I32(MSG_DATE) STR(MSG_TIME, 5) STR(MSG_SUBJEC, 24) STR(MSG_SENDER, 25) \
  STR(MSG_SENDID, 11) STR(MSG_RECVR, 25) STR(MSG_RECVID, 11) STR(MSG_PARENT, 10)             \
  I32(MSG_NXTSIB) I32(MSG_FSTCHD) I32(MSG_THRDID) STR(MSG_SECTNO, 2) STR(MSG_SECT, 20)       \
  STR(MSG_FLAGS, 2) I32(MSG_SEQ) STR(MSG_ISFROM, 1) STR(MSG_ISTO, 1) STR(MSG_TAGGED, 1)      \
  STR(MSG_MARKED, 1) STR(MSG_UNREAD, 1) STR(MSG_ISROOT, 1)
#define VM_DbfForumMsg_FILE(FILE, KEY, MEMO)  \
  FILE(20, CCO, XBase, None)                  \
  MEMO(MSG_TEXT, MemoMax)

// The CISCOMM mail table.
#define VM_DbfMailMsg_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                                  \
  STR(MSG_NUMBER, 10) I32(MSG_DATE) STR(MSG_TIME, 5) STR(MSG_SUBJEC, 40) STR(MSG_SENDER, 25) \
  STR(MSG_RECVR, 25) STR(MSG_PARENT, 10) STR(MSG_FLAGS, 2) I32(MSG_SEQ) STR(MSG_ISFROM, 1)   \
  STR(MSG_ISTO, 1) STR(MSG_TAGGED, 1) STR(MSG_MARKED, 1) STR(MSG_UNREAD, 1)
#define VM_DbfMailMsg_FILE(FILE, KEY, MEMO)  \
  FILE(21, CMA, XBase, None)                 \
  MEMO(MSG_SENDID, MemoMax)                  \
  MEMO(MSG_RECVID, MemoMax)                  \
  MEMO(MSG_TEXT, MemoMax)

// The NavCIS message table.
#define VM_DbfNavMsg_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                                    \
  STR(IS_MAIL, 1) STR(FORUM_NAME, 20) I32(INTERNAL) I32(SEC_NUMBER) STR(SEC_NAME, 20)         \
  STR(SUBJECT, 60) STR(SEND_ID, 60) I32(FROMNET) STR(SEND_NAME, 40) STR(RECV_ID, 60)          \
  STR(RECV_NAME, 40) I32(MSG_NUMBER) I32(MSG_PARENT) STR(RECEIVED, 1) STR(IS_PRIVATE, 1)      \
  STR(REPLIED, 1) STR(SAVED, 1) STR(REPLIES, 1) STR(RECEIPT, 1) STR(BINARY, 1) STR(DL, 1)     \
  STR(BFILENAME, 128) STR(KEEP, 1) STR(IS_DELETE, 1) STR(MSG_DATE, 10) STR(MSG_TIME, 10)      \
  STR(TIME_ZONE, 5) STR(IS_NAVCIS, 1) I32(SESSION) STR(REC_DATE, 8) STR(REC_TIME, 8)          \
  I32(GROUP_CNT)
#define VM_DbfNavMsg_FILE(FILE, KEY, MEMO)  \
  FILE(11, HRE, XBase, None)                \
  MEMO(MSG_TEXT, MemoMax)                   \
  MEMO(NAV_CODES, MemoMax)                  \
  MEMO(GROUP_LIST, MemoMax)

// ---- word index --------------------------------------------------------------

// An indexed word (DAT driver).
#define VM_WordList_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) \
  I32(WORDID) STR(THEWORD, 40) I32(WORDCOUNT)
#define VM_WordList_FILE(FILE, KEY, MEMO)      \
  FILE(28, WOR, Dat, None)                     \
  KEY(by_WordId, "+WORDID", Unique)            \
  KEY(by_theWord, "+THEWORD", Unique, NoCase)  \
  KEY(by_WordCount, "+WORDCOUNT", Dups)

// A (message, word) pair of the word index.
#define VM_MasIdx_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) U32(SYSID) U32(WORDID)
#define VM_MasIdx_FILE(FILE, KEY, MEMO)    \
  FILE(29, MAS, Tps, None)                 \
  KEY(by_SysID, "+SYSID +WORDID", Unique)  \
  KEY(by_WordId, "+WORDID", Dups)

// A stop word.
#define VM_StopWords_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) STR(THEWORD, 40)
#define VM_StopWords_FILE(FILE, KEY, MEMO)     \
  FILE(30, STO, Tps, None)                     \
  KEY(BY_THEWORD, "+THEWORD", Unique, NoCase)

// A word-index entry awaiting removal (DAT driver, no keys).
#define VM_WordPurge_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) I32(SYSID) I32(WORDID)
#define VM_WordPurge_FILE(FILE, KEY, MEMO)  \
  FILE(33, PUR, Dat, None)

// ---- automation ---------------------------------------------------------------

// A scheduled task. DAYS: weekly repeat, Sunday first;
// MONTHDAYS: up to five days of the month.
#define VM_Tasks_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                                    \
  U32(ID) STR(DESCRIPTION, 50) I32(RUNNOWDATE) I32(RUNNOWTIME) I32(RUNNEXTDATE)              \
  I32(RUNNEXTTIME) I32(LASTRUNDATE) I32(LASTRUNTIME) U8A(DAYS, 7) U8A(MONTHDAYS, 5)          \
  U8(DODUPELIM) U8(DOPURGE) U8(DOCOUNT) U8(DOINDEX) U8(RESULTCODE) U8(ACTIVE)
#define VM_Tasks_FILE(FILE, KEY, MEMO)  \
  FILE(26, TAS, Tps, None)              \
  KEY(IDKEY, "+ID", Unique)

// One predefined import of a task.
#define VM_TaskItem_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) \
  U32(TASKID) U32(BATCHID) I32(EVENTTIME) U8(RESULTCODE)
#define VM_TaskItem_FILE(FILE, KEY, MEMO)   \
  FILE(35, TIM, Tps, None)                  \
  KEY(TASKKEY, "+TASKID +BATCHID", Unique)  \
  KEY(BATCHKEY, "+BATCHID", Dups)

// A predefined import procedure.
#define VM_Batch_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                                     \
  U32(ID) U32(TYPE) STR(DESCRIPTION, 50) U32(DATABASE) U8(FILETYPE) STR(IMPPATH, 100)         \
  U8(SELMETHOD) U32(MAILBOX) U8(MAILMSG) U8(FORUMMSG) U8(NEWSGROUPMSG) U8(MSGFILTER)           \
  U8(ALLOWREIMP) U32(MAILTOPIC)
#define VM_Batch_FILE(FILE, KEY, MEMO)  \
  FILE(34, BAT, Tps, None)              \
  KEY(IDKEY, "+ID", Unique)             \
  KEY(TYPEKEY, "+TYPE", Dups)

// One file mask or file name of a predefined import.
#define VM_FileList_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) U32(ID) STR(FILESPEC, 100)
#define VM_FileList_FILE(FILE, KEY, MEMO)  \
  FILE(27, FLI, Tps, None)                 \
  KEY(IDKEY, "+ID +FILESPEC", Unique)

// A text file read or written line by line (no number, ASCII driver).
#define VM_LineFile_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) STR(LINE, 64000)
#define VM_LineFile_FILE(FILE, KEY, MEMO)  \
  FILE(0, ASC, Ascii, None)

// The record files, in the order of their numbers (LineFile has none).
#define VM_RECORD_FILES(X)                                                             \
  X(Codes) X(Forums) X(MsgNmbr) X(MsgText) X(Person) X(Sections) X(Threads) X(Control) \
  X(SIndex) X(NewHR) X(DbfNavMsg) X(DosText) X(Mail) X(CCR) X(SaveFile) X(CCRTemp)     \
  X(DbfForumMsg) X(DbfMailMsg) X(DbIdent) X(PLINK) X(TempID) X(MsgIdIndex) X(Tasks)    \
  X(FileList) X(WordList) X(MasIdx) X(StopWords) X(DosToc) X(Search) X(WordPurge)      \
  X(Batch) X(TaskItem) X(LineFile)
// clang-format on

// ---- what follows from the declarations ------------------------------------

// Per file: the record struct LabelRecord; the key and memo numbers as
// constants of a struct named after the prefix (MSG::DateKey, TXT::MSGTEXT,
// indexes into the file's key and memo lists); the file's number as
// FileNo::Label; and the process-wide file Label().
VM_RECORD_FILES(VM_RD_DECLARE)

// The file of a number 1-35; nullptr for an undefined number (14-16 and
// anything outside the range).
VM_API store::RecordFile* fileByNumber(int number);

// Highest defined file number.
constexpr int LastFileNumber = std::max({VM_RECORD_FILES(VM_RD_NUMBER_ITEM)});

}  // namespace vm

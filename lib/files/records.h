#pragma once
// Every numbered record file of the system, declared once as data: the
// record struct (packed, its bytes are the record buffer), the keys with
// their components, directions, uniqueness and case rule, the memos and the
// owner password slot. Key constants are indexes into the file's key list,
// in a namespace named after the file's prefix (MSG::DateKey).
//
// Conventions of the layouts: fields follow one another without gaps;
// integers are little-endian; text is blank-padded; dates are day numbers and
// times clock values (platform/core/clock.h); status bytes hold 0 normal,
// 1 keep, 2 delete.
//
// The xBase tables (files 11, 20, 21) are read-only sources. Their records
// hold the decoded fields: a character or logical field is its text, a
// numeric field its whole number (decimals cut off), a date field its day
// number (0 when blank); memo fields are the file's memos, in field order.
#include <cstdint>

#include "platform/core/export.h"
#include "platform/store/decl.h"
#include "platform/store/record_file.h"

namespace vm {

// ---- message database files ------------------------------------------------

// A header of a forum message or newsgroup article (file 3).
#define VM_MSGNMBR_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                       \
  U32(MSGNUMBER) U32(SECSYSID) U32(REFNUMBER) U32(THREADNUMBER) STR(THREADALPHA, 10) \
  U32(FROMID) STR(FROMALPHA, 10) U32(TOID) STR(TOALPHA, 10) I32(DATE) U8(DUMMY) U8(FG)
VM_RECORD(MsgNmbrRecord, VM_MSGNMBR_FIELDS)
namespace MSG {
constexpr int IdKey = 0, Threadkey = 1, SECkey = 2, FromKey = 3, ToKey = 4, DateKey = 5,
              StatusKey = 6;
}

// The text of one message or mail (file 4); memo 0 is MSGTEXT.
#define VM_MSGTEXT_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) U32(MSGNUMBER) I32(DATE) I32(TIME)
VM_RECORD(MsgTextRecord, VM_MSGTEXT_FIELDS)
namespace TXT {
constexpr int IdKey = 0, DateKey = 1;
constexpr int MSGTEXT = 0;  // memo
}

// One mail header (file 13, encrypted).
#define VM_MAIL_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                                     \
  I32(DATE) I32(TIME) STR(SUBJECT, 50) U32(MAILID) U32(FROMID) STR(FROMALPHA, 10) U32(TOID)  \
  STR(TOALPHA, 10) U32(PAIRID) STR(PAIRALPHA, 25) STR(RECIPTYPE, 2) U8(CCR) U8(DUMMY) U8(FG)
VM_RECORD(MailRecord, VM_MAIL_FIELDS)
namespace MAI {
constexpr int IdKey = 0, DateKey = 1, PairKey = 2, FromKey = 3, ToKey = 4, SubjectKey = 5,
              StatusKey = 6;
}

// A mail partner, forum member or newsgroup participant (file 5).
#define VM_PERSON_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                              \
  U32(PERSONID) STR(PERSONSTRING, 100) STR(LASTNAME, 25) STR(FIRSTNAME, 25) STR(ADDRESS, 60) \
  U32(FROMCOUNT) U32(TOCOUNT) I32(LASTDATE) U8(DUMMY)
VM_RECORD(PersonRecord, VM_PERSON_FIELDS)
namespace PER {
constexpr int PersonKey = 0, StringKey = 1, AddressKey = 2, NameKey = 3;
}

// A section of a forum or newsgroup database (file 6).
#define VM_SECTIONS_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) \
  U8(SECTIONNUMBER) U32(SECSYSID) STR(DESCRIPTION, 30) U32(MSGCOUNT) U8(DUMMY)
VM_RECORD(SectionsRecord, VM_SECTIONS_FIELDS)
namespace SEC {
constexpr int SysIdKey = 0, SectionKey = 1;
}

// A thread (file 7); HEADING is ALPHA followed by BETA (50 characters).
#define VM_THREADS_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) \
  U32(THREADNUMBER) U32(SECSYSID) STR(ALPHA, 10) STR(BETA, 40) U32(MSGCOUNT) U8(DUMMY)
VM_RECORD(ThreadsRecord, VM_THREADS_FIELDS)
namespace THR {
constexpr int ThreadKey = 0, SecKey = 1, AlphaKey = 2, StatusKey = 3;
}

// The key words (TYPE 1) and topics (TYPE 2) of a database (file 1).
#define VM_CODES_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                                 \
  U8(TYPE) STR(INDEX, 40) U32(ID) U32(COUNT) I32(DATE) I32(TIME) U8(CHARCASE) U8(WORDONLY)
VM_RECORD(CodesRecord, VM_CODES_FIELDS)
namespace COD {
constexpr int ClassKey = 0;
}

// A link of a key word or topic to a message or mail (file 9).
#define VM_SINDEX_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) U32(ID) U32(MSGNUMBER)
VM_RECORD(SIndexRecord, VM_SINDEX_FIELDS)
namespace SIN {
constexpr int IdKey = 0, MsgKey = 1;
}

// A person merged away and the person that survived (file 23).
#define VM_PLINK_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) STR(PERSONSTRING, 100) U32(PERSONID)
VM_RECORD(PLINKRecord, VM_PLINK_FIELDS)
namespace PLI {
constexpr int StringKey = 0, PersonKey = 1;
}

// One carbon-copy recipient of a mail (file 17).
#define VM_CCR_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) \
  U32(MAILID) STR(R_NAME, 40) STR(R_CISADRESS, 60) STR(RECIPTYPE, 2)
VM_RECORD(CCRRecord, VM_CCR_FIELDS)
// A struct rather than a namespace: the accessor CCR() has the same name.
struct CCR {
  static constexpr int IdKey = 0;
};

// The Message-ID of every stored article (file 25).
#define VM_MSGIDINDEX_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) STR(IDSTRING, 60) U32(MSGNUMBER)
VM_RECORD(MsgIdIndexRecord, VM_MSGIDINDEX_FIELDS)
namespace MST {
constexpr int IDSTRINGKEY = 0, IDKEY = 1;
}

// The hit list of the last professional search (file 32).
#define VM_SEARCH_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) U32(ID)
VM_RECORD(SearchRecord, VM_SEARCH_FIELDS)
namespace SEA {
constexpr int IdKey = 0;
}

// The identity of a database directory (file 22, one record, no keys).
#define VM_DBIDENT_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) \
  U8(TYPE) STR(DESCRIPTION, 100) I32(PERSONID) STR(MAILADDRESS, 60) STRA(ALTADDRESS, 60, 10)
VM_RECORD(DbIdentRecord, VM_DBIDENT_FIELDS)
namespace REF {}

// ---- system files ------------------------------------------------------------

// One record per database (file 2, encrypted).
#define VM_FORUMS_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                                   \
  U32(ID) STR(DESCRIPTION, 100) U32(DIRNUMBER) U8(TYPE) U8(NOIMPORT) U32(MSGCOUNT)           \
  U8(COUNTFLAG) U8(DUMMY) I32(CREATED) I32(LOWDATE) STR(MAILADDRESS, 60) U32(PERSONID)       \
  STRA(ALTADDRESS, 60, 10) U32(LASTMSGID) U32(RECSLASTTIME) I32(WORDLISTINDEXNEEDSUPDATE)    \
  U8(INDEXTYPE)
VM_RECORD(ForumsRecord, VM_FORUMS_FIELDS)
namespace FOR {
constexpr int ForumKey = 0, AlphaKey = 1, DirKey = 2, TypeKey = 3;
}

// The settings, one row per settings group (file 8, encrypted). CTLFIELD is
// the row's 200 settings bytes.
#define VM_CONTROL_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) \
  U8(ID) U32(NEXTNUMBER) U8A(CTLFIELD, 200)
VM_RECORD(ControlRecord, VM_CONTROL_FIELDS)
namespace CTL {
constexpr int IdKey = 0;
}

// The forum messages already imported (file 18).
#define VM_SAVEFILE_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) U32(FORUMNUMBER) U32(MSGNUMBER)
VM_RECORD(SaveFileRecord, VM_SAVEFILE_FIELDS)
namespace IMP {
constexpr int IDKEY = 0;
}

// ---- staging files of an import ---------------------------------------------

// A staged message (file 10, encrypted); memo 0 is MSGTEXT.
#define VM_NEWHR_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                                 \
  U32(INTERNAL) U32(MSGNUMBER) U32(REFNUMBER) STR(FOR_DESCRIPTION, 100) U8(SECTIONNUMBER) \
  STR(SEC_DESCRIPTION, 30) STR(HEADING, 50) STR(S_CISADRESS, 60) STR(S_NAME, 40)          \
  STR(R_CISADRESS, 60) STR(R_NAME, 40) U8(DUMMY) I32(DATE) I32(TIME) U8(MAILTYPE)         \
  STR(RECIPTYPE, 2) I32(IMPDATE) I32(IMPTIME)
VM_RECORD(NewHRRecord, VM_NEWHR_FIELDS)
namespace NHR {
constexpr int MSGKEY = 0;
constexpr int MSGTEXT = 0;  // memo
}

// The Message-ID of a staged article (file 24).
#define VM_TEMPID_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) STR(IDSTRING, 60) U32(MSGNUMBER)
VM_RECORD(TempIDRecord, VM_TEMPID_FIELDS)
namespace TID {
constexpr int IDKEY = 0;
}

// A carbon-copy recipient of a staged mail (file 19).
#define VM_CCRTEMP_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) \
  U32(MAILID) STR(R_NAME, 40) STR(R_CISADRESS, 60) STR(RECIPTYPE, 2)
VM_RECORD(CCRTempRecord, VM_CCRTEMP_FIELDS)
namespace CCT {
constexpr int IDKEY = 0;
}

// A raw source file read as 10000-byte records (files 12 and 31).
#define VM_DOSTEXT_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) STR(CHAR, 10000)
VM_RECORD(DosTextRecord, VM_DOSTEXT_FIELDS)
VM_RECORD(DosTocRecord, VM_DOSTEXT_FIELDS)
namespace DOS {}
namespace TOC {}

// The CISCOMM forum-message table (file 20).
#define VM_DBFFORUM_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                                 \
  STR(MSG_NUMBER, 10) I32(MSG_DATE) STR(MSG_TIME, 5) STR(MSG_SUBJEC, 24) STR(MSG_SENDER, 25) \
  STR(MSG_SENDID, 11) STR(MSG_RECVR, 25) STR(MSG_RECVID, 11) STR(MSG_PARENT, 10)             \
  I32(MSG_NXTSIB) I32(MSG_FSTCHD) I32(MSG_THRDID) STR(MSG_SECTNO, 2) STR(MSG_SECT, 20)       \
  STR(MSG_FLAGS, 2) I32(MSG_SEQ) STR(MSG_ISFROM, 1) STR(MSG_ISTO, 1) STR(MSG_TAGGED, 1)      \
  STR(MSG_MARKED, 1) STR(MSG_UNREAD, 1) STR(MSG_ISROOT, 1)
VM_RECORD(DbfForumMsgRecord, VM_DBFFORUM_FIELDS)
namespace CCO {
constexpr int MSG_TEXT = 0;  // memo
}

// The CISCOMM mail table (file 21).
#define VM_DBFMAIL_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                                  \
  STR(MSG_NUMBER, 10) I32(MSG_DATE) STR(MSG_TIME, 5) STR(MSG_SUBJEC, 40) STR(MSG_SENDER, 25) \
  STR(MSG_RECVR, 25) STR(MSG_PARENT, 10) STR(MSG_FLAGS, 2) I32(MSG_SEQ) STR(MSG_ISFROM, 1)   \
  STR(MSG_ISTO, 1) STR(MSG_TAGGED, 1) STR(MSG_MARKED, 1) STR(MSG_UNREAD, 1)
VM_RECORD(DbfMailMsgRecord, VM_DBFMAIL_FIELDS)
namespace CMA {
constexpr int MSG_SENDID = 0, MSG_RECVID = 1, MSG_TEXT = 2;  // memos
}

// The NavCIS message table (file 11).
#define VM_DBFNAV_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                                    \
  STR(IS_MAIL, 1) STR(FORUM_NAME, 20) I32(INTERNAL) I32(SEC_NUMBER) STR(SEC_NAME, 20)         \
  STR(SUBJECT, 60) STR(SEND_ID, 60) I32(FROMNET) STR(SEND_NAME, 40) STR(RECV_ID, 60)          \
  STR(RECV_NAME, 40) I32(MSG_NUMBER) I32(MSG_PARENT) STR(RECEIVED, 1) STR(IS_PRIVATE, 1)      \
  STR(REPLIED, 1) STR(SAVED, 1) STR(REPLIES, 1) STR(RECEIPT, 1) STR(BINARY, 1) STR(DL, 1)     \
  STR(BFILENAME, 128) STR(KEEP, 1) STR(IS_DELETE, 1) STR(MSG_DATE, 10) STR(MSG_TIME, 10)      \
  STR(TIME_ZONE, 5) STR(IS_NAVCIS, 1) I32(SESSION) STR(REC_DATE, 8) STR(REC_TIME, 8)          \
  I32(GROUP_CNT)
VM_RECORD(DbfNavMsgRecord, VM_DBFNAV_FIELDS)
namespace HRE {
constexpr int MSG_TEXT = 0, NAV_CODES = 1, GROUP_LIST = 2;  // memos
}

// ---- word index --------------------------------------------------------------

// An indexed word (file 28, DAT driver).
#define VM_WORDLIST_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) \
  I32(WORDID) STR(THEWORD, 40) I32(WORDCOUNT)
VM_RECORD(WordListRecord, VM_WORDLIST_FIELDS)
namespace WOR {
constexpr int by_WordId = 0, by_theWord = 1, by_WordCount = 2;
}

// A (message, word) pair of the word index (file 29).
#define VM_MASIDX_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) U32(SYSID) U32(WORDID)
VM_RECORD(MasIdxRecord, VM_MASIDX_FIELDS)
namespace MAS {
constexpr int by_SysID = 0, by_WordId = 1;
}

// A stop word (file 30).
#define VM_STOPWORDS_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) STR(THEWORD, 40)
VM_RECORD(StopWordsRecord, VM_STOPWORDS_FIELDS)
namespace STO {
constexpr int BY_THEWORD = 0;
}

// A word-index entry awaiting removal (file 33, DAT driver, no keys).
#define VM_WORDPURGE_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) I32(SYSID) I32(WORDID)
VM_RECORD(WordPurgeRecord, VM_WORDPURGE_FIELDS)
namespace PUR {}

// ---- automation ---------------------------------------------------------------

// A scheduled task (file 26). DAYS: weekly repeat, Sunday first;
// MONTHDAYS: up to five days of the month.
#define VM_TASKS_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                                    \
  U32(ID) STR(DESCRIPTION, 50) I32(RUNNOWDATE) I32(RUNNOWTIME) I32(RUNNEXTDATE)              \
  I32(RUNNEXTTIME) I32(LASTRUNDATE) I32(LASTRUNTIME) U8A(DAYS, 7) U8A(MONTHDAYS, 5)          \
  U8(DODUPELIM) U8(DOPURGE) U8(DOCOUNT) U8(DOINDEX) U8(RESULTCODE) U8(ACTIVE)
VM_RECORD(TasksRecord, VM_TASKS_FIELDS)
namespace TAS {
constexpr int IDKEY = 0;
}

// One predefined import of a task (file 35).
#define VM_TASKITEM_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) \
  U32(TASKID) U32(BATCHID) I32(EVENTTIME) U8(RESULTCODE)
VM_RECORD(TaskItemRecord, VM_TASKITEM_FIELDS)
namespace TIM {
constexpr int TASKKEY = 0, BATCHKEY = 1;
}

// A predefined import procedure (file 34).
#define VM_BATCH_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)                                     \
  U32(ID) U32(TYPE) STR(DESCRIPTION, 50) U32(DATABASE) U8(FILETYPE) STR(IMPPATH, 100)         \
  U8(SELMETHOD) U32(MAILBOX) U8(MAILMSG) U8(FORUMMSG) U8(NEWSGROUPMSG) U8(MSGFILTER)           \
  U8(ALLOWREIMP) U32(MAILTOPIC)
VM_RECORD(BatchRecord, VM_BATCH_FIELDS)
namespace BAT {
constexpr int IDKEY = 0, TYPEKEY = 1;
}

// One file mask or file name of a predefined import (file 27).
#define VM_FILELIST_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) U32(ID) STR(FILESPEC, 100)
VM_RECORD(FileListRecord, VM_FILELIST_FIELDS)
namespace FLI {
constexpr int IDKEY = 0;
}

// A text file read or written line by line (no number, ASCII driver).
#define VM_LINEFILE_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) STR(LINE, 64000)
VM_RECORD(LineFileRecord, VM_LINEFILE_FIELDS)
namespace ASC {}

// ---- the process-wide files ----------------------------------------------------

store::TypedFile<CodesRecord>& Codes();             // 1
VM_API store::TypedFile<ForumsRecord>& Forums();    // 2
VM_API store::TypedFile<MsgNmbrRecord>& MsgNmbr();         // 3
VM_API store::TypedFile<MsgTextRecord>& MsgText();         // 4
store::TypedFile<PersonRecord>& Person();           // 5
store::TypedFile<SectionsRecord>& Sections();       // 6
store::TypedFile<ThreadsRecord>& Threads();         // 7
store::TypedFile<ControlRecord>& Control();         // 8
store::TypedFile<SIndexRecord>& SIndex();           // 9
store::TypedFile<NewHRRecord>& NewHR();             // 10
store::TypedFile<DbfNavMsgRecord>& DbfNavMsg();     // 11
store::TypedFile<DosTextRecord>& DosText();         // 12
store::TypedFile<MailRecord>& Mail();               // 13
store::TypedFile<CCRRecord>& CCR();                 // 17
store::TypedFile<SaveFileRecord>& SaveFile();       // 18
store::TypedFile<CCRTempRecord>& CCRTemp();         // 19
store::TypedFile<DbfForumMsgRecord>& DbfForumMsg(); // 20
store::TypedFile<DbfMailMsgRecord>& DbfMailMsg();   // 21
store::TypedFile<DbIdentRecord>& DbIdent();         // 22
store::TypedFile<PLINKRecord>& PLINK();             // 23
store::TypedFile<TempIDRecord>& TempID();           // 24
store::TypedFile<MsgIdIndexRecord>& MsgIdIndex();   // 25
store::TypedFile<TasksRecord>& Tasks();             // 26
store::TypedFile<FileListRecord>& FileList();       // 27
store::TypedFile<WordListRecord>& WordList();       // 28
store::TypedFile<MasIdxRecord>& MasIdx();           // 29
store::TypedFile<StopWordsRecord>& StopWords();     // 30
store::TypedFile<DosTocRecord>& DosToc();           // 31
store::TypedFile<SearchRecord>& Search();           // 32
store::TypedFile<WordPurgeRecord>& WordPurge();     // 33
store::TypedFile<BatchRecord>& Batch();             // 34
store::TypedFile<TaskItemRecord>& TaskItem();       // 35
store::TypedFile<LineFileRecord>& LineFile();       // no number

// The file of a number 1-35; nullptr for an undefined number (14-16 and
// anything outside the range).
store::RecordFile* fileByNumber(int number);

// Highest defined file number.
constexpr int LastFileNumber = 35;

}  // namespace vm

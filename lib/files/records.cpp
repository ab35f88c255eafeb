#include "lib/files/records.h"

namespace vm {

using store::declFor;
using store::Driver;
using store::Dups;
using store::NoCase;
using store::OwnerSlot;
using store::TypedFile;
using store::Unique;

// Record sizes of the file table.
static_assert(sizeof(CodesRecord) == 59);
static_assert(sizeof(ForumsRecord) == 801);
static_assert(sizeof(MsgNmbrRecord) == 60);
static_assert(sizeof(MsgTextRecord) == 12);
static_assert(sizeof(PersonRecord) == 227);
static_assert(sizeof(SectionsRecord) == 40);
static_assert(sizeof(ThreadsRecord) == 63);
static_assert(sizeof(ControlRecord) == 205);
static_assert(sizeof(SIndexRecord) == 8);
static_assert(sizeof(NewHRRecord) == 413);
static_assert(sizeof(DosTextRecord) == 10000);
static_assert(sizeof(MailRecord) == 124);
static_assert(sizeof(CCRRecord) == 106);
static_assert(sizeof(SaveFileRecord) == 8);
static_assert(sizeof(CCRTempRecord) == 106);
static_assert(sizeof(DbIdentRecord) == 765);
static_assert(sizeof(PLINKRecord) == 104);
static_assert(sizeof(TempIDRecord) == 64);
static_assert(sizeof(MsgIdIndexRecord) == 64);
static_assert(sizeof(TasksRecord) == 96);
static_assert(sizeof(FileListRecord) == 104);
static_assert(sizeof(WordListRecord) == 48);
static_assert(sizeof(MasIdxRecord) == 8);
static_assert(sizeof(StopWordsRecord) == 40);
static_assert(sizeof(DosTocRecord) == 10000);
static_assert(sizeof(SearchRecord) == 4);
static_assert(sizeof(WordPurgeRecord) == 8);
static_assert(sizeof(BatchRecord) == 177);
static_assert(sizeof(TaskItemRecord) == 13);
static_assert(sizeof(LineFileRecord) == 64000);

// The xBase tables: the table's sizes count a numeric field as the old
// runtime's 8-byte real and give each memo a 4-byte slot; the decoded record
// holds a numeric as a 4-byte whole number and keeps memos apart.
constexpr std::size_t xbaseRuntimeSize(std::size_t decoded, int numerics, int memos) {
  return decoded + 4 * numerics + 4 * memos;
}
static_assert(xbaseRuntimeSize(sizeof(DbfForumMsgRecord), 4, 1) == 191);
static_assert(xbaseRuntimeSize(sizeof(DbfMailMsgRecord), 1, 3) == 146);
static_assert(xbaseRuntimeSize(sizeof(DbfNavMsgRecord), 7, 3) == 549);

namespace {

constexpr uint32_t MemoMax = 64000;

}  // namespace

TypedFile<CodesRecord>& Codes() {
  static TypedFile<CodesRecord> f(declFor<CodesRecord>(
      "Codes", "COD", Driver::Tps, {{"ClassKey", "+TYPE +INDEX", Unique}}));
  return f;
}

TypedFile<ForumsRecord>& Forums() {
  static TypedFile<ForumsRecord> f(declFor<ForumsRecord>(
      "Forums", "FOR", Driver::Tps,
      {{"ForumKey", "+ID", Unique},
       {"AlphaKey", "+DESCRIPTION", Unique},
       {"DirKey", "+DIRNUMBER", Unique},
       {"TypeKey", "+TYPE", Dups}},
      {}, OwnerSlot::Short7));
  return f;
}

TypedFile<MsgNmbrRecord>& MsgNmbr() {
  static TypedFile<MsgNmbrRecord> f(declFor<MsgNmbrRecord>(
      "MsgNmbr", "MSG", Driver::Tps,
      {{"IdKey", "-MSGNUMBER", Unique},
       {"Threadkey", "+THREADALPHA +THREADNUMBER +MSGNUMBER", Dups},
       {"SECkey", "+SECSYSID +THREADALPHA +THREADNUMBER +MSGNUMBER", Dups},
       {"FromKey", "+FROMALPHA +FROMID -MSGNUMBER", Dups},
       {"ToKey", "+TOALPHA +TOID -MSGNUMBER", Dups},
       {"DateKey", "-DATE -MSGNUMBER", Dups},
       {"StatusKey", "+DUMMY", Dups}}));
  return f;
}

TypedFile<MsgTextRecord>& MsgText() {
  static TypedFile<MsgTextRecord> f(declFor<MsgTextRecord>(
      "MsgText", "TXT", Driver::Tps,
      {{"IdKey", "+MSGNUMBER", Unique}, {"DateKey", "+DATE", Dups}},
      {{"MSGTEXT", MemoMax}}));
  return f;
}

TypedFile<PersonRecord>& Person() {
  static TypedFile<PersonRecord> f(declFor<PersonRecord>(
      "Person", "PER", Driver::Tps,
      {{"PersonKey", "+PERSONID", Unique},
       {"StringKey", "+PERSONSTRING", Unique},
       {"AddressKey", "+ADDRESS", Dups},
       {"NameKey", "+LASTNAME +FIRSTNAME", Dups}}));
  return f;
}

TypedFile<SectionsRecord>& Sections() {
  static TypedFile<SectionsRecord> f(declFor<SectionsRecord>(
      "Sections", "SEC", Driver::Tps,
      {{"SysIdKey", "+SECSYSID", Unique}, {"SectionKey", "+SECTIONNUMBER", Dups}}));
  return f;
}

TypedFile<ThreadsRecord>& Threads() {
  static TypedFile<ThreadsRecord> f(declFor<ThreadsRecord>(
      "Threads", "THR", Driver::Tps,
      {{"ThreadKey", "+THREADNUMBER", Unique},
       {"SecKey", "+SECSYSID +ALPHA", Dups},
       {"AlphaKey", "+ALPHA", Dups},
       {"StatusKey", "+DUMMY", Dups}}));
  return f;
}

TypedFile<ControlRecord>& Control() {
  static TypedFile<ControlRecord> f(declFor<ControlRecord>(
      "Control", "CTL", Driver::Tps, {{"IdKey", "+ID", Unique}}, {}, OwnerSlot::Long12));
  return f;
}

TypedFile<SIndexRecord>& SIndex() {
  static TypedFile<SIndexRecord> f(declFor<SIndexRecord>(
      "SIndex", "SIN", Driver::Tps,
      {{"IdKey", "+ID -MSGNUMBER", Unique}, {"MsgKey", "+MSGNUMBER", Dups}}));
  return f;
}

TypedFile<NewHRRecord>& NewHR() {
  static TypedFile<NewHRRecord> f(declFor<NewHRRecord>(
      "NewHR", "NHR", Driver::Tps, {{"MSGKEY", "+INTERNAL +MSGNUMBER", Unique}},
      {{"MSGTEXT", MemoMax}}, OwnerSlot::Long12));
  return f;
}

TypedFile<DbfNavMsgRecord>& DbfNavMsg() {
  static TypedFile<DbfNavMsgRecord> f(declFor<DbfNavMsgRecord>(
      "DbfNavMsg", "HRE", Driver::XBase, {},
      {{"MSG_TEXT", MemoMax}, {"NAV_CODES", MemoMax}, {"GROUP_LIST", MemoMax}}));
  return f;
}

TypedFile<DosTextRecord>& DosText() {
  static TypedFile<DosTextRecord> f(declFor<DosTextRecord>("DosText", "DOS", Driver::Dos, {}));
  return f;
}

TypedFile<MailRecord>& Mail() {
  static TypedFile<MailRecord> f(declFor<MailRecord>(
      "Mail", "MAI", Driver::Tps,
      {{"IdKey", "-MAILID", Unique},
       {"DateKey", "-DATE -TIME -MAILID", Dups},
       {"PairKey", "+PAIRALPHA +PAIRID -DATE -TIME -MAILID", Dups},
       {"FromKey", "+FROMALPHA +FROMID -DATE -TIME -MAILID", Dups},
       {"ToKey", "+TOALPHA +TOID -DATE -TIME -MAILID", Dups},
       {"SubjectKey", "+SUBJECT -DATE -TIME -MAILID", Dups},
       {"StatusKey", "+DUMMY", Dups}},
      {}, OwnerSlot::Short7));
  return f;
}

TypedFile<CCRRecord>& CCR() {
  static TypedFile<CCRRecord> f(declFor<CCRRecord>(
      "CCR", "CCR", Driver::Tps, {{"IdKey", "+MAILID +R_CISADRESS +R_NAME", Unique}}));
  return f;
}

TypedFile<SaveFileRecord>& SaveFile() {
  static TypedFile<SaveFileRecord> f(declFor<SaveFileRecord>(
      "SaveFile", "IMP", Driver::Tps, {{"IDKEY", "+FORUMNUMBER +MSGNUMBER", Unique}}));
  return f;
}

TypedFile<CCRTempRecord>& CCRTemp() {
  static TypedFile<CCRTempRecord> f(declFor<CCRTempRecord>(
      "CCRTemp", "CCT", Driver::Tps, {{"IDKEY", "+MAILID +R_CISADRESS +R_NAME", Unique}}));
  return f;
}

TypedFile<DbfForumMsgRecord>& DbfForumMsg() {
  static TypedFile<DbfForumMsgRecord> f(declFor<DbfForumMsgRecord>(
      "DbfForumMsg", "CCO", Driver::XBase, {}, {{"MSG_TEXT", MemoMax}}));
  return f;
}

TypedFile<DbfMailMsgRecord>& DbfMailMsg() {
  static TypedFile<DbfMailMsgRecord> f(declFor<DbfMailMsgRecord>(
      "DbfMailMsg", "CMA", Driver::XBase, {},
      {{"MSG_SENDID", MemoMax}, {"MSG_RECVID", MemoMax}, {"MSG_TEXT", MemoMax}}));
  return f;
}

TypedFile<DbIdentRecord>& DbIdent() {
  static TypedFile<DbIdentRecord> f(declFor<DbIdentRecord>("DbIdent", "REF", Driver::Dat, {}));
  return f;
}

TypedFile<PLINKRecord>& PLINK() {
  static TypedFile<PLINKRecord> f(declFor<PLINKRecord>(
      "PLINK", "PLI", Driver::Tps,
      {{"StringKey", "+PERSONSTRING", Unique}, {"PersonKey", "+PERSONID", Dups}}));
  return f;
}

TypedFile<TempIDRecord>& TempID() {
  static TypedFile<TempIDRecord> f(
      declFor<TempIDRecord>("TempID", "TID", Driver::Tps, {{"IDKEY", "+MSGNUMBER", Unique}}));
  return f;
}

TypedFile<MsgIdIndexRecord>& MsgIdIndex() {
  static TypedFile<MsgIdIndexRecord> f(declFor<MsgIdIndexRecord>(
      "MsgIdIndex", "MST", Driver::Tps,
      {{"IDSTRINGKEY", "+IDSTRING", Unique}, {"IDKEY", "+MSGNUMBER", Unique}}));
  return f;
}

TypedFile<TasksRecord>& Tasks() {
  static TypedFile<TasksRecord> f(
      declFor<TasksRecord>("Tasks", "TAS", Driver::Tps, {{"IDKEY", "+ID", Unique}}));
  return f;
}

TypedFile<FileListRecord>& FileList() {
  static TypedFile<FileListRecord> f(declFor<FileListRecord>(
      "FileList", "FLI", Driver::Tps, {{"IDKEY", "+ID +FILESPEC", Unique}}));
  return f;
}

TypedFile<WordListRecord>& WordList() {
  static TypedFile<WordListRecord> f(declFor<WordListRecord>(
      "WordList", "WOR", Driver::Dat,
      {{"by_WordId", "+WORDID", Unique},
       {"by_theWord", "+THEWORD", Unique, NoCase},
       {"by_WordCount", "+WORDCOUNT", Dups}}));
  return f;
}

TypedFile<MasIdxRecord>& MasIdx() {
  static TypedFile<MasIdxRecord> f(declFor<MasIdxRecord>(
      "MasIdx", "MAS", Driver::Tps,
      {{"by_SysID", "+SYSID +WORDID", Unique}, {"by_WordId", "+WORDID", Dups}}));
  return f;
}

TypedFile<StopWordsRecord>& StopWords() {
  static TypedFile<StopWordsRecord> f(declFor<StopWordsRecord>(
      "StopWords", "STO", Driver::Tps, {{"BY_THEWORD", "+THEWORD", Unique, NoCase}}));
  return f;
}

TypedFile<DosTocRecord>& DosToc() {
  static TypedFile<DosTocRecord> f(declFor<DosTocRecord>("DosToc", "TOC", Driver::Dos, {}));
  return f;
}

TypedFile<SearchRecord>& Search() {
  static TypedFile<SearchRecord> f(
      declFor<SearchRecord>("Search", "SEA", Driver::Tps, {{"IdKey", "-ID", Unique}}));
  return f;
}

TypedFile<WordPurgeRecord>& WordPurge() {
  static TypedFile<WordPurgeRecord> f(
      declFor<WordPurgeRecord>("WordPurge", "PUR", Driver::Dat, {}));
  return f;
}

TypedFile<BatchRecord>& Batch() {
  static TypedFile<BatchRecord> f(declFor<BatchRecord>(
      "Batch", "BAT", Driver::Tps, {{"IDKEY", "+ID", Unique}, {"TYPEKEY", "+TYPE", Dups}}));
  return f;
}

TypedFile<TaskItemRecord>& TaskItem() {
  static TypedFile<TaskItemRecord> f(declFor<TaskItemRecord>(
      "TaskItem", "TIM", Driver::Tps,
      {{"TASKKEY", "+TASKID +BATCHID", Unique}, {"BATCHKEY", "+BATCHID", Dups}}));
  return f;
}

TypedFile<LineFileRecord>& LineFile() {
  static TypedFile<LineFileRecord> f(
      declFor<LineFileRecord>("LineFile", "ASC", Driver::Ascii, {}));
  return f;
}

store::RecordFile* fileByNumber(int number) {
  switch (number) {
    case 1: return &Codes();
    case 2: return &Forums();
    case 3: return &MsgNmbr();
    case 4: return &MsgText();
    case 5: return &Person();
    case 6: return &Sections();
    case 7: return &Threads();
    case 8: return &Control();
    case 9: return &SIndex();
    case 10: return &NewHR();
    case 11: return &DbfNavMsg();
    case 12: return &DosText();
    case 13: return &Mail();
    case 17: return &CCR();
    case 18: return &SaveFile();
    case 19: return &CCRTemp();
    case 20: return &DbfForumMsg();
    case 21: return &DbfMailMsg();
    case 22: return &DbIdent();
    case 23: return &PLINK();
    case 24: return &TempID();
    case 25: return &MsgIdIndex();
    case 26: return &Tasks();
    case 27: return &FileList();
    case 28: return &WordList();
    case 29: return &MasIdx();
    case 30: return &StopWords();
    case 31: return &DosToc();
    case 32: return &Search();
    case 33: return &WordPurge();
    case 34: return &Batch();
    case 35: return &TaskItem();
    default: return nullptr;
  }
}

}  // namespace vm

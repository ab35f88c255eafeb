#include "lib/files/records.h"

namespace vm {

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

using store::Dups;
using store::NoCase;
using store::Unique;

VM_RECORD_FILES(VM_RD_DEFINE)

// The word index's entries come in runs of tens of thousands, one message
// after the other, each run spread over the whole of the word key: they are
// kept as posting lists, whose log takes each run (see record_file.h); the
// file counts as logged, so that the indexer leaves the merge of the log to
// the key build at the end of its run.
[[maybe_unused]] const bool kMasIdxLists =
    (MasIdx().setLogged(true), MasIdx().usePostingLists(true), true);
// Its rows are a word's chunks of message ids, up to a few hundred bytes
// each: pages of 8 KB leave less of each page unfilled than 4 KB ones.
// (Files made with 4 KB pages open as they are.)
[[maybe_unused]] const bool kMasIdxPages = (MasIdx().setPageSize(8192), true);

// The mail headers come in runs of hundreds or thousands at an import, each
// run spread over the keys by partner, sender, receiver and subject: a log
// takes each run, and only the look-up for duplicates reads along a key
// other than the first while it runs (by subject), so its entries along
// that key are kept in memory. The keys on disk then take a run's inserts
// once, when the log moves at the file's close, rather than at every
// commit of the run.
[[maybe_unused]] const bool kMailLogged =
    (Mail().setLogged(true), Mail().setLogKeys({MAI::SubjectKey}), true);

// The persons come in runs at an import as well: each new person's string,
// address and name spread over three keys, so that every commit of a run
// would rewrite most of the file. Only the look-up by string reads along
// another key than the first while the run adds, so its entries are kept
// in memory; the log moves at the run's first count of the persons' mail.
[[maybe_unused]] const bool kPersonLogged =
    (Person().setLogged(true), Person().setLogKeys({PER::StringKey}), true);

// The staging file takes the texts of a whole run and gives them back once,
// in file order, when they are stored: pages of 64 KB cost an import a
// sixteenth of the page writes and ciphers of 4 KB ones. (The texts'
// own file keeps 4 KB pages: a search's phrase check reads them one
// message at a time.)
[[maybe_unused]] const bool kStagingPages = (NewHR().setPageSize(65536), true);
// Its records come in ascending numbers per target, and a run mostly
// stages for one target: its key is kept by the appends rather than built
// at the end of conversion from a read of every text.
[[maybe_unused]] const bool kStagingKey = (NewHR().setAppendsKeepKeys(true), true);
// Nothing is ever erased from it: each append and each flush spares the
// write of the highest position given.
[[maybe_unused]] const bool kStagingAdds = (NewHR().setAddOnly(true), true);
// Its names, addresses and subjects are mostly blanks: stored without them,
// the staged mail of a mailing list takes a sixth less of the pages written
// and read back.
[[maybe_unused]] const bool kStagingBlanks = (NewHR().setBlanksTrimmed(true), true);

store::RecordFile* fileByNumber(int number) {
  if (number <= 0) return nullptr;  // 0 is the file without a number
  switch (number) {
    // Two files declared with one number would be two equal cases here.
    VM_RECORD_FILES(VM_RD_CASE)
    default:
      return nullptr;
  }
}

}  // namespace vm

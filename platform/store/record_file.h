#pragma once
// The record drivers behind every numbered file.
//
// A RecordFile is one declared file bound to a disk name. TPS files are
// SQLCipher databases (one table, one column per field, one index per key,
// file order and record positions are the rowid, never reused); DAT files are
// flat fixed-record files in the layout the raw word-list reader reads; the
// DOS driver reads a source file as raw fixed-size records; the ASCII driver
// reads and writes text lines; the xBase driver reads a source table (.DBF
// with its .DBT or .FPT memos) into the declared record, by field name.
//
// Record buffers and read positions belong to the logical thread that uses
// them (see platform/core/logical_thread.h): two windows stepping through the
// same file never disturb each other. Open files are shared by the process.
//
// Every operation returns an error code of errors.h (0 for success) and
// leaves it, with its text, in lastError()/lastErrorText().
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/export.h"
#include "platform/store/decl.h"
#include "platform/store/errors.h"

namespace vm::store {

enum class Access : uint8_t {
  Shared,           // read/write, others read and write
  Exclusive,        // read/write, nobody else
  DenyWrite,        // read/write, others only read
  ReadOnlyDenyAll,  // read only, nobody else
};

// A record's position: the rowid of a TPS file, the record number of a DAT
// file, the byte offset of a DOS or ASCII file. 0 means none.
using Position = int64_t;

class VM_API RecordFile {
 public:
  explicit RecordFile(FileDecl decl);
  virtual ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  const FileDecl& decl() const { return decl_; }

  // The disk name the next open, create or removal binds to.
  void setName(std::string path) { name_ = std::move(path); }
  const std::string& name() const { return name_; }
  // The name the open file was opened with.
  const std::string& openName() const { return openName_; }
  // Owner password (TPS); empty for none. Kept in memory only.
  void setOwner(std::string password) { owner_ = std::move(password); }
  const std::string& ownerPassword() const { return owner_; }
  // A scratch file (the staging files of an import) is not synced to disk
  // at its commits: a power loss costs the run, never stored data. It still
  // keeps its journal, so rollbacks and killed processes are safe.
  void setScratch(bool scratch) { scratch_ = scratch; }
  bool scratch() const { return scratch_; }
  // The page size of the database a TPS file is made with (512 to 65536, a
  // power of two). Larger pages suit files written and read in long runs
  // of large records: fewer pages to write, cipher and sync. A file keeps
  // the size it was made with.
  static constexpr int kStandardPageSize = 4096;
  void setPageSize(int bytes) { pageSize_ = bytes; }
  int pageSize() const { return pageSize_; }
  // While a file's pages are written once, in order, and not read again
  // soon (an import storing its texts): its page cache keeps only a few
  // pages that are not waiting to be written, so that their buffers are
  // used again rather than new memory touched for each page. The pages a
  // transaction writes still stay in memory up to the full cache before any
  // goes to the file ahead of the commit: its writes and syncs are the
  // same. Takes effect at once on an open file.
  void setFewPages(bool few);
  bool fewPages() const { return fewPages_; }
  // An encrypted file does not show its page size: the sizes it is tried
  // at, in order, are this file's, the standard one (every file made before
  // its declaration asked for another), then every other size.
  std::vector<int> pageSizesToOpen() const;
  // An add-only TPS file (a staging file, made anew for every run and
  // never erased from) is made without SQLite's record of the highest
  // position given, which every add to a plain file reads and writes and
  // every commit writes a page of: positions still follow insertion order,
  // and only an erasure of the last records would let their positions be
  // given again. A file keeps the layout it was made with; a logged file
  // keeps the record for its log.
  void setAddOnly(bool addOnly) { addOnly_ = addOnly; }
  bool addOnly() const { return addOnly_; }
  // A TPS file that trims blanks stores its text fields that no key uses
  // without their trailing blanks (read back blank-padded as always): a
  // staging file's names and subjects are mostly blanks.
  void setBlanksTrimmed(bool trimmed) { blanksTrimmed_ = trimmed; }
  bool blanksTrimmed() const { return blanksTrimmed_; }
  // A TPS file filled by appends that mostly come in the order of its keys
  // (the staging file of an import: ascending numbers per target) keeps
  // its keys while they do: an append to the empty file leaves the indexes
  // in place, and each append after the last one along every key (beyond
  // it along a unique key) adds to their ends. The first append out of that
  // order, and any other write before the keys are built, drops them as an
  // append to the empty file does otherwise, and buildKeys() makes them
  // again. While they are kept, buildKeys() has nothing to do: the build
  // does not read the records. (A file with a key that ignores case or
  // takes an array drops its keys at the first append, as before.)
  void setAppendsKeepKeys(bool keep) { appendsKeepKeys_ = keep; }
  bool appendsKeepKeys() const { return appendsKeepKeys_; }
  // A logged TPS file takes the records it adds (an append goes to the
  // table) into a log beside its records' table (in the same database,
  // indexed along the first key only) and moves them into the table in
  // large batches: at close, when the log has grown large, and before a
  // read along another key (but those of setLogKeys()), a rewrite or a
  // removal. Reads see both at every moment, positions and orders are those
  // of a plain file, and a commit covers the log as it covers the table.
  // For files written in long runs of adds that spread over a large key.
  void setLogged(bool logged) { logged_ = logged; }
  bool logged() const { return logged_; }
  // Keys besides the first along which reads see the log without moving it:
  // the driver keeps the log's entries along them in memory (read again
  // from the log after a rollback or another connection's commit), so the
  // log on disk takes inserts at its end only. For keys read while the
  // adds run; the log then moves into the table once it holds a few
  // hundred thousand records, so that the entries kept stay small.
  void setLogKeys(std::vector<int> keys) { logKeys_ = std::move(keys); }
  const std::vector<int>& logKeys() const { return logKeys_; }
  // A TPS file of (SYSID, WORDID) pairs (two U32 fields, a unique key over
  // both, a key with duplicates over the second; any other declaration
  // keeps the row layout) may keep them as posting lists: one row per
  // message with its words, one row per word and chunk with its messages,
  // and a log of each commit's pairs that moves into the word side in large
  // batches (at buildKeys(), at close, when it has grown large). A pair's
  // position is ((SYSID << 32) | WORDID) + 1, so file order is the first
  // key's order and equal words follow their messages. Adds are held in
  // memory until the commit of their transaction or stream (or any read of
  // the file) and written at once outside of both; a commit covers them
  // as it covers every other write. A file in the row layout is converted
  // at its first open.
  void usePostingLists(bool lists) { postingLists_ = lists; }
  bool postingLists() const { return postingLists_; }
  // True while the open file keeps its pairs as posting lists (and so its
  // positions are the pairs' numbers above).
  bool keptAsLists() const;
  // Reads that touch each page about once, spread over the file (a search
  // reading the texts or the posting lists of its hits): while asked for
  // (counted, on and off in pairs), the driver keeps only a few pages in
  // memory and reads into their buffers again. Memory that a process
  // touches for the first time costs a page fault a page, which on a
  // virtual machine costs more than reading the page from the file cache.
  void readSpread(bool on);

  // ---- whole-file operations ----
  int open(Access access = Access::Shared);
  int create();  // creates an empty file at name() (closed afterwards)
  void close();
  bool isOpen() const;
  int remove();  // removes name() from disk (the file must be closed)
  // True when the file at name() was left unfinished by its creation (no
  // records, and none can have been stored: a 0-byte file, a database
  // without tables, a flat file shorter than its header). The file layer
  // may make such a file again whatever its number.
  bool unfinished();
  int empty();            // removes every record (open file)
  int pack();             // reclaims space (open file)
  int buildKeys();        // rebuilds every key (open file)
  int buildKey(int key);  // rebuilds one key (DAT keys are kept in memory)
  int64_t records();      // number of records
  bool hasRecords();      // at least one record (cheaper than counting)
  // Driver options ("QUICKSCAN=ON", "FULLBUILD=OFF"): accepted, mostly no-ops.
  void sendOption(std::string_view option) {}

  // ---- the record buffer of the current logical thread ----
  uint8_t* buffer();
  const uint8_t* buffer() const;
  std::string& memo(int index = 0);
  void clear();  // blanks text, zeroes numbers, empties memos
  // Bytes of the last record read by the DOS driver (the last one may be
  // short); for the xBase driver the record with its memos.
  uint32_t bytesRead() const;

  // ---- reading ----
  // set(): file order from the start; set(key): along the key from its start.
  void set();
  void set(int key);
  // setFrom(key): along the key from the values now in the buffer's key fields.
  void setFrom(int key);
  // setPosition: file order from this position (the record itself is next).
  void setPosition(Position pos);
  // reset(key, pos): along the key from the record at pos (it is next).
  void reset(int key, Position pos);
  // resetFrom(key, pos): along the key from the key values now in the buffer
  // and the position pos, as if the record at pos held them; that record need
  // not exist any more (a reader that lost its anchor goes on from there).
  void resetFrom(int key, Position pos);
  int next();  // NotAvailable at the end
  int previous();
  int get(int key);  // exact match on the key's fields in the buffer
  int getByPosition(Position pos);
  // Asks for the record at pos to be brought into the processor's cache
  // ahead of its read, where the driver holds the records in memory
  // (nothing otherwise): a run of reads at scattered positions waits on
  // fewer of them.
  void prefetch(Position pos) const;
  Position position() const;  // position of the last record read or written

  // ---- grouped counts ----
  // Calls `group` once for each distinct value of the key's first `parts`
  // components among the file's records, with a record that holds that
  // value (its other fields blank) and the number of records holding it;
  // groups come in no particular order. Values compare as stored, byte for
  // byte, whatever the key's case rule. One query along the key's index,
  // over the log as well as the table, instead of a read of every record;
  // the read sequence and buffer of the thread are left as they were. 0,
  // or the error (DriverError from a driver that keeps no such query: the
  // caller reads the records instead).
  using GroupVisit = std::function<void(const uint8_t* record, int64_t count)>;
  int countGroups(int key, std::size_t parts, const GroupVisit& group);

  // ---- a word's messages (a file kept as posting lists) ----
  // The messages (SYSIDs) of the word's pairs in ascending order, from the
  // message `from` on: at least atLeast of them while the word has as many
  // (a read gives whole chunks of its list), the pairs a walk along the
  // word key would read; more: whether the word has messages past the last
  // one given. The read sequence and buffer of the thread are left as they
  // were. 0, or the error (no messages given; DriverError from a file
  // that keeps no lists).
  int wordMessages(uint32_t wordid, uint64_t from, std::size_t atLeast, std::vector<uint32_t>& ids,
                   bool& more);

  // ---- writing ----
  int add();     // adds the buffer (keys checked and updated)
  int append();  // adds without key checks; keys rebuilt later
  // Adds n records of a file whose first two fields are 32-bit numbers
  // (a file of pairs), keys[i] = (first << 32) | second, one after another
  // as add() (checkKeys) or append() would; the buffer holds the last pair
  // taken. Stops at the first failure: `added` says how many went in
  // before it. A file kept as posting lists takes them without the steps
  // of a record each.
  int addPairs(const uint64_t* keys, std::size_t n, bool checkKeys, std::size_t& added);
  int put();    // rewrites the last record read
  int erase();  // deletes the last record read
  // Deletes every record whose key fields equal those in the buffer (all of
  // a word of a posting-list file in one step); 0 when none is left, or
  // the error (a failed step leaves the records it did not reach).
  int eraseMatching(int key);
  int hold(int waitSeconds = 1);  // holds the last record read; re-reads it
  void release();

  // Locks the whole file against other processes' writes (LOCK/UNLOCK).
  int lock(int waitSeconds);
  void unlock();
  // Batched writes without flushing each record (STREAM/FLUSH): the writes
  // of a TPS file share one implicit transaction until flush() or close().
  // Use it around long runs of appends (staging files) outside a Transaction.
  void stream();
  // Writes the batched records: 0, or the error (the batch since stream()
  // is then rolled back and lost; every record stored before it stays).
  int flush();

  int lastError() const { return lastError_; }
  const std::string& lastErrorText() const { return lastErrorText_; }
  // The driver's text of the last error, or the runtime's text of its code.
  std::string lastErrorReason() const {
    return lastErrorText_.empty() ? errorText(lastError_) : lastErrorText_;
  }

  // Transactions: see transaction.h.
  class Impl;
  Impl* impl() const { return impl_.get(); }

 protected:
  int fail(int code, std::string text = {});
  int ok() {
    lastError_ = 0;
    lastErrorText_.clear();
    return 0;
  }

 private:
  friend class Impl;
  FileDecl decl_;
  std::string name_;
  std::string openName_;
  std::string owner_;
  bool scratch_ = false;
  int pageSize_ = kStandardPageSize;
  bool fewPages_ = false;
  bool logged_ = false;
  bool appendsKeepKeys_ = false;
  bool addOnly_ = false;
  bool blanksTrimmed_ = false;
  std::vector<int> logKeys_;
  bool postingLists_ = false;
  std::unique_ptr<Impl> impl_;
  int lastError_ = 0;
  std::string lastErrorText_;
};

// A file with a typed record: rec() is the current logical thread's buffer.
template <class Record>
class TypedFile : public RecordFile {
 public:
  using RecordFile::RecordFile;
  Record& rec() { return *reinterpret_cast<Record*>(buffer()); }
  const Record& rec() const { return *reinterpret_cast<const Record*>(buffer()); }
};

// Builds the declaration of a typed record.
template <class Record>
FileDecl declFor(std::string label, std::string prefix, Driver driver, std::vector<KeySpec> keys,
                 std::vector<MemoDecl> memos = {}, OwnerSlot owner = OwnerSlot::None) {
  return makeDecl(std::move(label), std::move(prefix), driver, sizeof(Record), Record::fieldDecls(),
                  std::move(keys), std::move(memos), owner);
}

}  // namespace vm::store

#pragma once
// Internals shared by the record drivers: the per-logical-thread state of a
// file (record buffer, memos, read position) and the driver interface that
// RecordFile forwards to.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/store/record_file.h"

namespace vm::store {

// Where a read sequence starts.
enum class Start : uint8_t {
  First,       // the first record along the order
  Last,        // used when previous() follows a plain set()
  FromBuffer,  // the first record at or after the key values in the buffer
  AtPosition,  // the record at a position (it is read next)
};

// One logical thread's view of a file.
struct ThreadState {
  std::vector<uint8_t> buffer;
  std::vector<std::string> memos;
  Position position = 0;  // last record read or written
  uint32_t bytesRead = 0;
  // The read sequence: key -1 is file order, -2 none set.
  int seqKey = -2;
  Start seqStart = Start::First;
  bool seqStarted = false;         // a record of the sequence has been returned
  Position seqAnchorPos = 0;       // the record last returned (or the start position)
  std::vector<uint8_t> seqAnchor;  // its bytes (key values of the anchor)
  bool seqForward = true;
  // Read-ahead served to next()/previous(); dropped when the file changes.
  struct Row {
    Position pos = 0;
    std::vector<uint8_t> rec;
    std::vector<std::string> memos;
  };
  std::vector<Row> ahead;  // rows kept for reuse; the first aheadCount are valid
  std::size_t aheadCount = 0;
  std::size_t aheadIndex = 0;
  bool anchorInAhead = false;  // the anchor is row aheadIndex - 1
  uint64_t aheadVersion = 0;
  bool aheadForward = true;
  bool aheadExhausted = false;
  // Where a DAT sequence stands in a key kept as a position list.
  std::ptrdiff_t frozenAt = -1;
  uint64_t frozenKeys = 0;  // the lists it stands in (see the DAT driver)
};

class RecordFile::Impl {
 public:
  explicit Impl(RecordFile& file) : file_(file) {}
  virtual ~Impl() = default;

  virtual int open(Access access) = 0;
  virtual int create() = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  virtual int remove();
  virtual int empty() = 0;
  virtual int pack() = 0;
  virtual int buildKeys() = 0;
  virtual int64_t records() = 0;
  virtual bool hasRecords() { return records() > 0; }
  // The (closed) file at the name was left unfinished by its creation: it
  // holds no records and cannot have held any.
  virtual bool unfinished() { return false; }
  // The open file keeps its pairs as posting lists.
  virtual bool keptAsLists() const { return false; }
  // See RecordFile::readSpread().
  virtual void readSpread(bool) {}
  // The open file's page cache follows RecordFile::fewPages() again.
  virtual void cacheChanged() {}

  // Reads the next record of the current thread's sequence into its buffer.
  virtual int step(bool forward) = 0;
  virtual int get(int key) = 0;
  virtual int getByPosition(Position pos) = 0;
  // See RecordFile::prefetch().
  virtual void prefetch(Position) const {}
  virtual int add(bool checkKeys) = 0;
  // See RecordFile::addPairs(); by default a record each.
  virtual int addPairs(const uint64_t* keys, std::size_t n, bool checkKeys, std::size_t& added);
  virtual int put() = 0;
  virtual int erase() = 0;
  // Erases every record whose key fields equal the buffer's.
  virtual int eraseMatching(int key);
  // See RecordFile::wordMessages; drivers without lists refuse (DriverError).
  virtual int wordMessages(uint32_t wordid, uint64_t from, std::size_t atLeast,
                           std::vector<uint32_t>& ids, bool& more);
  // See RecordFile::countGroups; drivers without it refuse (DriverError).
  virtual int countGroups(int key, std::size_t parts, const RecordFile::GroupVisit& group);
  virtual int lock(int waitSeconds) { return 0; }
  virtual void unlock() {}
  virtual void stream() {}
  virtual int flush() { return 0; }

  // Transactions: files that answer the same group commit together.
  virtual void* txGroup() { return this; }
  // Begins on the files of the transaction in this file's group (this one
  // among them).
  virtual int txBegin(int waitSeconds, const std::vector<RecordFile*>& group) { return 0; }
  virtual int txCommit() { return 0; }
  virtual void txRollback() {}

  ThreadState& state();
  void dropThreadStates() {
    threads_.clear();
    last_ = nullptr;
  }
  // Bumped on every change of the file's records: read-ahead is dropped.
  uint64_t version() const { return version_; }
  void changed() { ++version_; }

 protected:
  RecordFile& file_;
  const FileDecl& decl() const { return file_.decl(); }
  int fail(int code, std::string text = {}) { return file_.fail(code, std::move(text)); }
  // 0 when the file's name can be used: BadName for an empty name, NoPath
  // when its directory is missing, AccessDenied for a directory, NoFile when
  // the file must exist and does not. Sets the file's error.
  int checkPlace(bool mustExist);
  // Puts a file made under a temporary name (see temporaryName()) in place:
  // renamed over the name, the directory synced when sync is on. Sets the
  // file's error; the temporary file is gone either way.
  int putInPlace(const std::string& temp, bool sync);
  int ok() { return file_.ok(); }

 private:
  std::unordered_map<int, ThreadState> threads_;
  // The state last asked for and its thread: a run of record operations
  // comes from one thread (the logical threads share the one GUI thread).
  int lastThread_ = 0;
  ThreadState* last_ = nullptr;
  uint64_t version_ = 1;
};

// The temporary name a new file of the path is made under (same directory,
// owner-only): ".vmnew-<name>-<pid>". Leftovers of processes no longer
// running are removed first.
std::string temporaryName(const std::string& path);
// Makes a directory's entries (a rename, a new file) durable.
bool syncDirectory(const std::string& directory);
// Makes a file's contents durable.
bool syncFile(const std::string& path);
// A file kept beside a record file, written whole under a temporary name
// and renamed into place (synced first when asked); false, with nothing
// left behind under the temporary name, when any step fails.
bool writeKeptFile(const std::string& name, const void* bytes, std::size_t size, bool sync);

// Puts the open TPS files of a transaction on one connection (see
// store_tps.cpp), so that their commit is atomic on disk.
void gatherOnOneHub(const std::vector<RecordFile*>& files);

std::unique_ptr<RecordFile::Impl> makeTpsImpl(RecordFile& file);
std::unique_ptr<RecordFile::Impl> makeDatImpl(RecordFile& file);
std::unique_ptr<RecordFile::Impl> makeDosImpl(RecordFile& file);
std::unique_ptr<RecordFile::Impl> makeAsciiImpl(RecordFile& file);
std::unique_ptr<RecordFile::Impl> makeXBaseImpl(RecordFile& file);

// Blank text, zero numbers.
void clearRecord(const FileDecl& decl, uint8_t* rec);

// Key values in a form whose byte order (memcmp) is the key's order:
// numbers big-endian with the sign flipped, text blank-padded (folded
// through the upper-case table when the key ignores case), descending
// components inverted. Each component has its field's width, so the first
// `parts` components give a prefix of the whole key's bytes.
std::string encodeKey(const FileDecl& decl, const KeyDecl& key, const uint8_t* rec,
                      std::size_t parts = SIZE_MAX);
// The same into `out` (its room kept: no allocation once it has held a key).
void encodeKeyInto(std::string& out, const FileDecl& decl, const KeyDecl& key, const uint8_t* rec,
                   std::size_t parts = SIZE_MAX);
// The record's key bytes (as encodeKey makes them) against the first `size`
// bytes of `value`, byte order, up to the shorter of the two: <0, 0 or >0.
// Stops at the first byte that differs, making no copy.
int compareKey(const FileDecl& decl, const KeyDecl& key, const uint8_t* rec, const char* value,
               std::size_t size);
// A key entry ends with the record's position (big-endian), so that every
// entry is distinct and equal keys keep insertion order.
void appendPosition(std::string& entry, Position pos);
Position entryPosition(const std::string& entry);

}  // namespace vm::store

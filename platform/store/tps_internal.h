#pragma once
// Internals of the TPS driver shared by store_tps*.cpp and store_pairs.cpp:
// the connection that the files of one directory share (the hub), the map
// from SQLite results to the driver's codes, and the posting-list store that
// keeps a file of (message, word) pairs (RecordFile::usePostingLists).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/store/decl.h"
#include "platform/store/sqlite_util.h"

namespace vm::store::tps {

class PairStore;

// A word of few pairs and its messages, kept in a bucket of words.
struct SmallWord {
  uint32_t word = 0;
  std::vector<uint32_t> ids;
};

// One connection with the record files of a directory attached to it.
struct Hub {
  sqlite3* db = nullptr;
  std::string directory;
  std::string file;  // the main database
  int attached = 0;
  bool explicitTx = false;  // a Transaction is active
  bool implicitTx = false;  // stream() batches writes
  uint64_t rollbacks = 0;   // counts the rollbacks of its transactions
  uint64_t txSerial = 1;    // changes whenever a transaction begins or ends
  std::vector<std::string> pendingDetach;
  // Pair stores of the hub holding writes in memory: written before every
  // COMMIT of the hub, dropped by its rollbacks.
  std::vector<PairStore*> holding;
  // A write the transaction needed that could not be made (a file closed
  // with held writes): its commit fails with this code.
  int doomed = 0;
  std::string doomText;
};

// Maps a SQLite result to the driver's code.
int codeOf(int rc);

// Writes what the hub's pair stores hold: 0, or the driver's code with its
// text in `message` (what was written of it stays in the transaction, which
// the caller rolls back).
int writeHeldOnHub(Hub* hub, std::string& message);
// Drops what they hold (a rollback).
void dropHeldOnHub(Hub* hub);

// Whether what a file keeps in memory of its contents still holds: until a
// rollback of its hub, or another connection's commit to it (seen in the
// database's data_version). Inside a transaction one look at the version
// suffices: from then on the file is locked against other writers (a read
// lock at least) until the transaction ends.
class Freshness {
 public:
  void reset(const Hub* hub) {
    seenRollbacks_ = hub ? hub->rollbacks : 0;
    seenVersion_ = -1;
    freshSerial_ = 0;
  }
  bool rolledBack(const Hub& hub) const { return hub.rollbacks != seenRollbacks_; }
  // True when what is kept must go. Without checkVersion (a file open
  // exclusively) only rollbacks count; version() reads the data_version,
  // -1 when it cannot.
  template <class Version>
  bool stale(const Hub& hub, bool checkVersion, Version version) {
    bool out = rolledBack(hub);
    seenRollbacks_ = hub.rollbacks;
    if (!checkVersion) return out;
    const bool inTx = hub.explicitTx || hub.implicitTx;
    if (inTx && freshSerial_ == hub.txSerial) return out;
    const int64_t v = version();
    out = out || v < 0 || v != seenVersion_;
    seenVersion_ = v;
    freshSerial_ = inTx && v >= 0 ? hub.txSerial : 0;
    return out;
  }

 private:
  uint64_t seenRollbacks_ = 0;
  int64_t seenVersion_ = -1;
  uint64_t freshSerial_ = 0;  // the transaction in which the version was last seen
};

// A set of 64-bit keys in one array (open addressing): no allocation per
// key, for the millions of pairs a run of adds holds.
class KeySet {
 public:
  // False when the key was there already.
  bool insert(uint64_t key);
  void clear();

 private:
  static constexpr uint64_t kEmpty = ~uint64_t(0);
  std::vector<uint64_t> slots_;
  std::size_t used_ = 0;
  bool hasEmpty_ = false;  // the key kEmpty itself
};

// A file of (SYSID, WORDID) pairs kept as posting lists in its database:
//   doc(sysid, words)              a message's word ids, ascending
//   post(wordid, first, ids)       a word's message ids in chunks, ascending,
//                                  or the words of few pairs in buckets
//   log(seq, pairs)                pairs not yet merged into post, a row a write
//   gone(wordid, ids)              words erased whole that doc rows still name
//   pairs_meta(id, pairs, logged)  the count of pairs and of pairs in the log
// The message side (doc) is always whole; the word side is post plus the
// log. Positions name the pairs: ((SYSID << 32) | WORDID) + 1. The lists
// of doc and post are packed (bit codes of their gaps; a chunk's list
// without its first message); files made before have a column n in post
// (the chunk's count) and varint gaps, and keep them.
class PairStore {
 public:
  static constexpr uint64_t kLow = 0xffffffffu;

  // The log's rows as stored, one after another in one buffer (one block
  // of memory however many rows there are).
  struct LogRows {
    std::string bytes;
    std::vector<std::size_t> ends;  // where each row ends in bytes
    std::size_t size() const { return ends.size(); }
    std::string_view row(std::size_t i) const {
      const std::size_t from = i ? ends[i - 1] : 0;
      return std::string_view(bytes).substr(from, ends[i] - from);
    }
  };

  // The declaration a pair store can keep: two U32 fields, a unique key
  // over both and a key with duplicates over the second.
  static bool fits(const FileDecl& decl);
  // The tables of the layout, in the schema.
  static std::string layoutSql(const std::string& schema);
  // True when the attached database has the layout.
  static bool present(sqlite3* db, const std::string& schema);

  explicit PairStore(const FileDecl& decl);
  ~PairStore();

  void bind(Hub* hub, const std::string& schema);
  void unbind();
  bool bound() const { return hub_ != nullptr; }
  const std::string& message() const { return message_; }

  // Moves the records of the row-per-pair layout (tables rec and log) into
  // the lists, in one step.
  int convert();

  int64_t count();  // -1 on a failure
  // Adds a pair (held until the commit inside a transaction or stream).
  int add(uint32_t sysid, uint32_t wordid);
  int writeHeld();
  void dropHeld();
  bool holding() const { return !held_.empty() || erasedCount_ > 0; }
  // 1 when the pair is stored, 0 when not, or minus the driver's code.
  int contains(uint32_t sysid, uint32_t wordid);
  // Pairs in order from a bound: by message (key (sysid << 32) | wordid)
  // or by word (key (wordid << 32) | sysid); forward: keys >= from,
  // backward: keys <= from, nearest first. Keys come out in `out`.
  int fetch(bool byWord, bool forward, uint64_t from, std::size_t limit,
            std::vector<uint64_t>& out);
  // The messages of a word's pairs, ascending, from the message `from` on:
  // at least atLeast of them while there are as many (whole chunks of its
  // list are read); more: whether the word has messages past the last one
  // given. The pairs are those fetch() gives along the word.
  int wordIds(uint32_t wordid, uint64_t from, std::size_t atLeast, std::vector<uint32_t>& out,
              bool& more);
  // Makes the reads a search starts with once (a word's pairs from its
  // first, a message's words), so that their statements are prepared and
  // the pages at the top of the lists read before the first search.
  int readyReads();
  // Erases a pair (held until the commit inside a transaction or stream,
  // like adds); NotAvailable when absent.
  int erase(uint32_t sysid, uint32_t wordid);
  // Erases every pair of the word; the number erased in `erased`.
  int eraseWord(uint32_t wordid, int64_t& erased);
  int merge();      // the log into post
  int cleanGone();  // gone words out of their doc rows
  int empty();
  int flushLargeLog();

 private:
  int prepare(int id, const std::string& sql, sqlite3_stmt*& st);
  int sqlError(int rc);
  int loadLayout();
  bool docWords(sqlite3_stmt* st, int col, std::vector<uint32_t>& words) const;
  std::string docBlob(const std::vector<uint32_t>& words) const;
  bool chunkIds(sqlite3_stmt* st, int firstCol, int idsCol, std::vector<uint32_t>& ids) const;
  bool appendChunk(sqlite3_stmt* st, int firstCol, int idsCol, std::vector<uint32_t>& ids) const;
  void checkFresh();
  void dropCaches();
  int loadMeta();
  int setMeta(int64_t pairsDelta, int64_t loggedDelta, bool loggedZero = false);
  int loadGone();
  int loadLog();
  int readDoc(uint32_t sysid, std::vector<uint32_t>& words, bool& exists);
  // stored: the message may have a row already (false: known to have none).
  int writeDoc(uint32_t sysid, const std::vector<uint32_t>& words, bool stored = true);
  int hold();
  bool holdNew(uint64_t key);
  void clearHeld();
  int writeHeldNow();
  int writeErased();
  int writeErasedNow();
  int reAddGone(uint32_t wordid);
  int mergeNow();
  int readLogLists();  // into log_
  int readLogRows(LogRows& rows, bool& later);
  // Writes the ids as chunks of the word, each a new row (replaceFirst: the
  // first one replaces the stored chunk of the same start).
  int writeWordChunks(uint32_t wordid, const std::vector<uint32_t>& ids, bool replaceFirst = false);
  int readWordChunks(uint32_t wordid, std::vector<uint32_t>& ids);
  // The bucket of small words being read or changed (key: its wordid).
  struct Bucket {
    int64_t key = -1;
    bool dirty = false;
    std::vector<SmallWord> words;
    bool stored = true;  // the key may have a row
    // Keys from it on have no row (a merge knows where the stored ones end).
    int64_t noneFrom = INT64_MAX;
  };
  int readBucket(int64_t key, std::vector<SmallWord>& words);
  int readBucketRow(int64_t key, const std::function<bool(const void*, int)>& decode);
  int bucketWordIds(uint32_t wordid, std::vector<uint32_t>& out);
  int takeBucket(Bucket& b, uint32_t wordid);
  int putBucket(Bucket& b);
  static std::vector<SmallWord>::iterator inBucket(Bucket& b, uint32_t wordid);
  static void addToBucket(Bucket& b, uint32_t wordid, std::vector<uint32_t> ids);
  int deleteWordChunks(uint32_t wordid);
  int deleteChunk(uint32_t wordid, int64_t first);
  int savepoint(const char* name);
  int release(const char* name);
  void rollbackTo(const char* name);
  int inSavepoint(const char* name, const std::function<int()>& body);
  void unregister();

  const FileDecl& decl_;
  Hub* hub_ = nullptr;
  std::string schema_;
  std::string message_;
  std::unordered_map<int, std::unique_ptr<Statement>> stmts_;
  int packed_ = -1;  // the lists' layout: 1 packed, 0 the older one, -1 not read yet
  // Writes held until the commit: (sysid << 32) | wordid, in order of
  // their adds, and as a set for the duplicate check.
  std::vector<uint64_t> held_;
  KeySet heldSet_;  // filled once a pair comes out of ascending order
  bool heldAscending_ = true;
  bool registered_ = false;
  // Erases held until the commit: the new words of each message they
  // changed (none: its row goes) and, by word, the messages that leave its
  // chunks. Adds and erases are never held together: either kind is
  // written before the other is held. The message side is read through
  // the held rows; any other read writes the erases first.
  std::unordered_map<uint32_t, std::vector<uint32_t>> erasedDocs_;
  std::map<uint32_t, std::vector<uint32_t>> erasedIds_;
  int64_t erasedCount_ = 0;
  // The stored words of the messages the held writes name (the duplicate
  // check's other half), ascending; a cache.
  std::unordered_map<uint32_t, std::vector<uint32_t>> stored_;
  // The entry of stored_ the last add used (null: none), and its message.
  std::vector<uint32_t>* storedAt_ = nullptr;
  uint32_t storedSys_ = 0;
  void forgetStored();
  // Caches, dropped on a rollback or another connection's commit.
  Freshness fresh_;
  // Messages' words as stored (gone words among them), by message.
  std::unordered_map<uint32_t, std::vector<uint32_t>> docs_;
  // No message past it has a row (-1: none has); kTopUnknown until read.
  static constexpr int64_t kTopUnknown = -2;
  int64_t docTop_ = kTopUnknown;
  int64_t pairs_ = -1;
  int64_t logged_ = -1;
  bool goneLoaded_ = false;
  std::unordered_set<uint32_t> gone_;
  bool logLoaded_ = false;
  std::map<uint32_t, std::vector<uint32_t>> log_;
  // log_'s lists by word id, as looked up (null: not yet), so that a write
  // finds each word's list without a walk down the tree.
  std::vector<std::vector<uint32_t>*> logAt_;
  // The rows of the log written while log_ was held, in order: their
  // pairs enter log_ when it is next read (settleLog()).
  std::vector<std::string> logPending_;
  void forgetLog();
  void settleLog();
  // logPending_'s pairs as keys (wordid << 32) | sysid by word, each word's
  // in the order written; logPending_ is emptied.
  void takePending(std::vector<uint64_t>& keys);
  // The word's list in log_ (a new one when it has none).
  std::vector<uint32_t>& logIds(uint32_t wordid);
};

}  // namespace vm::store::tps

// The DAT driver: a flat file of fixed records in the layout that the raw
// word-list reader reads.
//
//   header, 85 bytes: 0 signature "VD"; 2 attributes (bit 8: memo file);
//     4 number of keys; 5 number of stored records (deleted ones included);
//     9 number of deleted records; 13 number of fields; 15 number of
//     pictures (0); 17 number of arrays; 19 stored record length (5 + the
//     declared record); 21 offset of the first record; 25 the declaration's
//     signature (8 bytes); the rest zero.
//   field descriptors, 27 bytes each: 0 type (1 LONG, 3 STRING, 5 BYTE,
//     6 SHORT, 7 GROUP of bytes, 9 ULONG); 1 name (16, blank-padded);
//     17 offset in the declared record; 19 length; 23 array number (0 for a
//     plain field).
//   key descriptors: 19-byte header (0 number of components, 1 name (16),
//     17 flags: 1 duplicates, 2 ignores case) then 6 bytes per component
//     (0 field number from 1, 2 flags: 1 descending).
//   array descriptors: 6-byte header (2 number of dimensions: 1), then per
//     dimension the highest index (2) and the element length (2).
//   records from the data offset on: status byte (bit 16 deleted, 1 in use),
//     4 bytes record number, then the declared record.
//
// Reads come from the file a run of records at a time, read when first
// needed; a write changes its record in its run (an added record has the
// rest read, and from then on the records are mirrored in memory whole).
// The key orders of a file of a thousand
// records or more are kept beside it ("<name>.vmkeys": the positions of the
// live records along each key, with a hash of the records they were made
// from (a sum of one hash per record, that writes keep up to date) and the file's size, inode and
// change time when they were made), used when they match the records and built from the records
// otherwise; the file is removed before the first write of a session and written again when the
// file closes, each order made from the one the session found and the positions its writes touched.
// When the file is as it was when its orders were kept, an open reads neither the records nor the
// orders: each key's order is read (and its hash checked) when the key is first used. Otherwise the
// records are read whole and hashed, as the orders were made from them. Keys read that way stay
// sorted position lists, searched through the records, until the first write. From then on each key
// is an ordered set, made (as the kept order is at close) when it is next read; the changes of
// writes are queued and applied to it when it is read (or it is made anew when they grow past half
// its size), and a unique key is also a hash table from key values to positions that writes keep,
// for get() and the duplicate check. While the writes have only added records (and changed none
// of the values a unique key had), a get() along it searches the order the session found and
// the added records' values instead of hashing every record.
//
// A write goes to the file at once, or, between stream() and flush(), when
// the stream is flushed (the header's counts too), close records in one
// write. A transaction keeps an
// undo log of the records it changed and the file's length at its start,
// so that a rollback restores them.
//
// The positions a session writes are kept beside a file of a thousand
// records or more once they are on it (at a commit, the end of a stream,
// close: "<name>.vmtouched", see touched_records.h), so that a file made
// from an earlier state of it (the word scan's kept file) can be brought
// up to date by reading those records only. They are given up (the file
// removed) when they cannot account for every change: past a sixteenth of
// the records, after an empty(), pack() or rollback, or when the file's
// identity before a write is not the one the session's last write left
// (another writer came between; the driver is not made for two writers,
// this only keeps their changes from being taken for the session's).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "platform/core/file_identity.h"
#include "platform/core/radix_sort.h"
#include "platform/store/fault_vfs.h"
#include "platform/store/impl.h"
#include "platform/store/touched_records.h"

namespace vm::store {
namespace {

constexpr int kHeader = 85;
constexpr int kFieldDesc = 27;
constexpr int kKeyHeader = 19;
constexpr int kKeyPart = 6;
constexpr int kPrefix = 5;
constexpr uint8_t kInUse = 1;
constexpr uint8_t kDeleted = 16;
// Files with fewer records build their keys at open in no time: they keep
// no key file.
constexpr int64_t kKeepKeysFrom = 1000;
// The positions kept of what writes touched, as a share of the records:
// past it reading the records whole costs little more than reading those.
constexpr int64_t kTouchedShare = 16;
constexpr char kKeysMagic[8] = {'V', 'M', 'K', 'E', 'Y', 'S', '0', '1'};
constexpr char kKeysMagic2[8] = {'V', 'M', 'K', 'E', 'Y', 'S', '0', '2'};
constexpr char kKeysMagic3[8] = {'V', 'M', 'K', 'E', 'Y', 'S', '0', '3'};
constexpr char kKeysMagic4[8] = {'V', 'M', 'K', 'E', 'Y', 'S', '0', '4'};
// Records read from the file together, before the session's first write.
constexpr int64_t kRunRecords = 64;
static_assert(std::endian::native == std::endian::little, "key orders are read in place");

// A hash of bytes, eight at a time.
uint64_t hashBytes(const uint8_t* p, std::size_t n, uint64_t h = 0x243F6A8885A308D3ull) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  for (; i < n; ++i) h = ((h ^ p[i]) * 0x100000001B3ull);
  return (h ^ n) * 0x9E3779B97F4A7C15ull;
}

// A stored record's share of the records' hash: its bytes with its
// position. The records' hash is the sum of the shares, so that a write
// changes it by what it writes.
uint64_t recordShare(const uint8_t* stored, std::size_t n, int64_t pos) {
  return hashBytes(stored, n, 0x243F6A8885A308D3ull ^ (uint64_t(pos) * 0xD6E8FEB86659FD93ull));
}

std::string keysName(const std::string& path) { return path + ".vmkeys"; }

// A unique key's values to the positions holding them: open addressing over
// the positions and their values' hashes, the values themselves read from
// the records when compared. A word list's hundreds of thousands of values
// cost no allocation each, to make or to free.
class PositionHash {
 public:
  void clear() {
    slots_ = {};
    used_ = live_ = 0;
  }
  void reserve(std::size_t n) {
    std::size_t room = 16;
    while (room < 2 * n + 2) room *= 2;
    if (room > slots_.size()) rehash(room);
  }
  // The position with the hash that `holds` says holds the value; 0 when none.
  template <class Holds>
  Position find(uint64_t hash, Holds&& holds) const {
    if (slots_.empty()) return 0;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.pos == 0) return 0;
      if (s.pos != kGone && s.hash == hash && holds(Position{s.pos})) return s.pos;
    }
  }
  // A position whose value no other position holds (find() said so).
  void insert(uint64_t hash, Position pos) {
    if ((used_ + 1) * 2 > slots_.size()) {
      std::size_t room = 16;
      while (room < 4 * (live_ + 1)) room *= 2;
      rehash(room);
    }
    place(hash, static_cast<uint32_t>(pos));
  }
  void erase(uint64_t hash, Position pos) {
    if (slots_.empty()) return;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask; slots_[i].pos != 0; i = (i + 1) & mask)
      if (slots_[i].pos == pos && slots_[i].hash == hash) {
        slots_[i].pos = kGone;
        --live_;
        return;
      }
  }

 private:
  static constexpr uint32_t kGone = UINT32_MAX;  // an erased slot, passed over
  struct Slot {
    uint64_t hash = 0;
    uint32_t pos = 0;  // 0: empty
  };
  void place(uint64_t hash, uint32_t pos) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].pos != 0 && slots_[i].pos != kGone) i = (i + 1) & mask;
    if (slots_[i].pos == 0) ++used_;
    slots_[i] = {hash, pos};
    ++live_;
  }
  void rehash(std::size_t room) {
    std::vector<Slot> old(room);
    old.swap(slots_);
    used_ = live_ = 0;
    for (const Slot& s : old)
      if (s.pos != 0 && s.pos != kGone) place(s.hash, s.pos);
  }
  std::vector<Slot> slots_;
  std::size_t used_ = 0;  // slots not empty (erased ones too)
  std::size_t live_ = 0;
};

void put16(uint8_t* p, uint32_t v) {
  p[0] = v & 0xff;
  p[1] = (v >> 8) & 0xff;
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xff;
}
uint32_t get32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

uint8_t typeCode(FieldType t) {
  switch (t) {
    case FieldType::Long:
      return 1;
    case FieldType::String:
      return 3;
    case FieldType::Byte:
      return 5;
    case FieldType::Short:
      return 6;
    case FieldType::Bytes:
      return 7;
    case FieldType::ULong:
      return 9;
  }
  return 7;
}

// The header and descriptors a declaration is stored with.
std::vector<uint8_t> layoutOf(const FileDecl& d) {
  std::vector<uint8_t> out(kHeader, 0);
  std::vector<const FieldDecl*> arrays;
  for (const auto& f : d.fields)
    if (f.elements > 1) arrays.push_back(&f);
  out[0] = 'V';
  out[1] = 'D';
  put16(&out[2], d.memos.empty() ? 0 : 8);
  out[4] = static_cast<uint8_t>(d.keys.size());
  put16(&out[13], static_cast<uint32_t>(d.fields.size()));
  put16(&out[17], static_cast<uint32_t>(arrays.size()));
  put16(&out[19], d.recordSize + kPrefix);
  uint64_t sig = d.signature();
  for (int i = 0; i < 8; ++i) out[25 + i] = static_cast<uint8_t>(sig >> (8 * i));
  int arrayNo = 0;
  for (const auto& f : d.fields) {
    uint8_t fd[kFieldDesc] = {};
    fd[0] = typeCode(f.type);
    std::memset(fd + 1, ' ', 16);
    std::memcpy(fd + 1, f.name.data(), std::min<std::size_t>(16, f.name.size()));
    put16(fd + 17, f.offset);
    put16(fd + 19, f.elements > 1 ? f.elementSize() : f.size);
    put16(fd + 23, f.elements > 1 ? ++arrayNo : 0);
    out.insert(out.end(), fd, fd + kFieldDesc);
  }
  for (const auto& k : d.keys) {
    uint8_t kh[kKeyHeader] = {};
    kh[0] = static_cast<uint8_t>(k.parts.size());
    std::memset(kh + 1, ' ', 16);
    std::memcpy(kh + 1, k.name.data(), std::min<std::size_t>(16, k.name.size()));
    kh[17] = (k.unique ? 0 : 1) | (k.noCase ? 2 : 0);
    out.insert(out.end(), kh, kh + kKeyHeader);
    for (const auto& p : k.parts) {
      uint8_t kp[kKeyPart] = {};
      put16(kp, static_cast<uint32_t>(p.field + 1));
      put16(kp + 2, p.descending ? 1 : 0);
      out.insert(out.end(), kp, kp + kKeyPart);
    }
  }
  for (const FieldDecl* f : arrays) {
    uint8_t ah[6] = {};
    put16(ah + 2, 1);
    out.insert(out.end(), ah, ah + 6);
    uint8_t dim[4];
    put16(dim, f->elements);
    put16(dim + 2, f->elementSize());
    out.insert(out.end(), dim, dim + 4);
  }
  put32(&out[21], static_cast<uint32_t>(out.size()));
  return out;
}

class DatImpl final : public RecordFile::Impl {
 public:
  explicit DatImpl(RecordFile& f) : Impl(f), layout_(layoutOf(f.decl())) {}
  ~DatImpl() override {
    if (fd_ >= 0) close();
  }

  int open(Access access) override;
  int create() override;
  bool unfinished() override;
  void close() override;
  bool isOpen() const override { return fd_ >= 0; }
  int empty() override;
  int pack() override;
  int buildKeys() override;
  int64_t records() override { return live_; }
  int step(bool forward) override;
  int get(int key) override;
  int getByPosition(Position pos) override;
  // A record's bytes span two cache lines at most: both are asked for.
  void prefetch(Position pos) const override {
    if (pos < 1 || pos > stored_) return;
    const std::size_t i = static_cast<std::size_t>(pos - 1);
    const uint8_t* at;
    if (whole_) {
      at = data_.data() + i * recLen();
    } else {
      const uint8_t* run = runs_[i / kRunRecords].load(std::memory_order_acquire);
      if (!run) return;
      at = run + (i % kRunRecords) * recLen();
    }
    __builtin_prefetch(at);
    __builtin_prefetch(at + recLen() - 1);
  }
  int add(bool checkKeys) override;
  int put() override;
  int erase() override;
  int txBegin(int, const std::vector<RecordFile*>&) override {
    inTx_ = true;
    undo_.clear();
    txStored_ = stored_;
    return ok();
  }
  int txCommit() override {
    inTx_ = false;
    undo_.clear();
    if (!writeDirty() || fault::countedFdatasync(fd_) != 0)
      return fail(DriverError, std::strerror(errno));
    keepTouched(true, false);
    return ok();
  }
  void txRollback() override;
  void stream() override { streaming_ = true; }
  int flush() override {
    streaming_ = false;
    if (!writeDirty()) return fail(DriverError, std::strerror(errno));
    keepTouched(true, false);
    return ok();
  }

 private:
  uint32_t recLen() const { return decl().recordSize + kPrefix; }
  // Whether what is written is synced to the disk (not for scratch files,
  // nor when VELLUMAR_SYNC is OFF).
  bool synced() const {
    const char* sync = std::getenv("VELLUMAR_SYNC");
    return !file_.scratch() && !(sync && std::string(sync) == "OFF");
  }
  off_t offsetOf(Position pos) const { return dataOffset_ + off_t(pos - 1) * recLen(); }
  // A stored record's bytes (status byte first), pos from 1 to stored_.
  const uint8_t* storedAt(Position pos) const {
    const std::size_t i = static_cast<std::size_t>(pos - 1);
    if (whole_) return data_.data() + i * recLen();
    const std::size_t run = i / kRunRecords;
    const uint8_t* bytes = runs_[run].load(std::memory_order_acquire);
    if (!bytes) bytes = readRun(run);
    return bytes + (i % kRunRecords) * recLen();
  }
  const uint8_t* readRun(std::size_t run) const;
  void dropRuns();
  // Every record into the mirror; false when the file cannot be read.
  bool readWhole();
  bool readStored(Position pos, std::vector<uint8_t>& stored) const;
  bool readCurrent(ThreadState& t, std::vector<uint8_t>& stored) const;
  int writeStored(Position pos, const std::vector<uint8_t>& stored);
  bool writeCounts();
  bool writeDirty();
  int loadKeys();
  bool readKeyFile();
  bool readKeyFileWhole(int fd, const struct stat& keysStat);
  // A kept key's order, read when first used; falls back to building every
  // key from the records when it does not match.
  const std::vector<uint32_t>& order(int key);
  // A kept order read from the key file; false when it does not match its
  // hash or the records' count.
  bool readKept(std::size_t k, std::vector<uint32_t>& v) const;
  // After the first write: a key's order as the session found it, brought
  // up to date with the positions the writes touched (sorted from the
  // records when the found order cannot be had).
  const std::vector<uint32_t>& currentOrder(int key);
  void touch(std::size_t k, Position pos);
  uint64_t recordsHash();
  void writeKeyFile();
  // What the session's writes touched, kept beside the file when they are
  // on it (a commit, the end of a stream, close).
  void noteTouched(Position pos);
  void beforeWrite();
  void afterWrite();
  void keepTouched(bool good, bool closing);
  void thaw();
  bool wrote();
  std::string entryAt(int key, Position pos) const {
    return keyEntry(key, storedAt(pos) + kPrefix, pos);
  }
  Position frozenStep(ThreadState& s, bool forward);
  int remove() override;
  std::string keyEntry(int key, const uint8_t* rec, Position pos) const;
  // The keys whose values differ between two records (bit k for key k).
  uint64_t keysChanged(const uint8_t* before, const uint8_t* after) const;
  void indexRecord(const uint8_t* rec, Position pos, bool insert, uint64_t which = ~0ull);
  bool uniqueClash(const uint8_t* rec, Position self, uint64_t which = ~0ull);
  // Written keys: the set of a key brought up to date before it is read.
  void ready(int key);
  void rebuild(int key);
  std::vector<Position> sortedPositions(int key, const std::vector<Position>& live,
                                        int& broken) const;
  void forgetChanges();
  // Lets go of the orders carried from the open and what was added and
  // touched along them.
  void dropCarried() {
    carried_.clear();
    carriedOk_.clear();
    carriedTo_.clear();
    addedTo_.clear();
    added_.clear();
    addedOk_.clear();
    touched_.clear();
  }
  // The hash of a unique key; null when the records break the key.
  PositionHash* uniqueHash(int key);
  // The position holding a unique key's value along its hash (0: none).
  Position hashFind(int key, const std::string& value) const;
  // A unique key's carried order while only added records were touched
  // since (see added_); null otherwise.
  const std::vector<uint32_t>* carriedOnly(std::size_t k);
  void forgetAdded(std::size_t k) {
    if (k < addedOk_.size()) addedOk_[k] = 0;
    if (k < added_.size()) added_[k].clear();
  }
  void carriedUpToDate(std::size_t k);
  // Enters an added record's value; false when another added record holds it.
  bool enterAdded(std::size_t k, const std::string& value, Position pos);

  std::vector<uint8_t> layout_;
  int fd_ = -1;
  uint32_t dataOffset_ = 0;
  int64_t stored_ = 0;  // records on file, deleted ones included
  int64_t live_ = 0;
  std::vector<std::set<std::string>> keys_;
  // Per key, once thawed: changes not applied to keys_ yet (entry, insert),
  // or the set is to be made anew from the records (stale).
  std::vector<std::vector<std::pair<std::string, bool>>> queued_;
  std::vector<char> stale_;
  // Per unique key, once made: key values to positions.
  std::vector<PositionHash> hashes_;
  std::vector<char> hashed_;
  bool uniqueBroken_ = false;  // a unique key holds duplicates: no hashes
  // Until the first write: each key as its records' positions in key order.
  std::vector<std::vector<uint32_t>> frozen_;
  // Kept orders not read yet: their place, count and hash in the key file.
  struct KeptOrder {
    uint64_t offset = 0;
    uint32_t count = 0;
    uint64_t hash = 0;
    uint32_t bits = 32;  // per position
  };
  std::vector<KeptOrder> kept_;
  std::vector<char> pending_;
  // From the first write on: each key's order as the session found it (or
  // as last brought up to date), whether it is had, and the positions whose
  // entries the writes changed since (unsorted, repeats).
  std::vector<std::vector<uint32_t>> carried_;
  std::vector<char> carriedOk_;
  // Per unique key, while the writes since its order was carried touched
  // none of the records it holds (only records added after them): the
  // records it holds up to, and the added ones' values to their positions
  // (entered up to addedTo_, the rest when a look-up comes). A look-up then
  // searches the order and these, without hashing every record (as the
  // word indexer's look-ups between its appends do).
  std::vector<int64_t> carriedTo_;
  std::vector<int64_t> addedTo_;
  std::vector<PositionHash> added_;
  std::vector<char> addedOk_;
  std::vector<std::vector<uint32_t>> touched_;
  // The records' hash (recordShare summed), kept up to date by the writes
  // once known.
  uint64_t recordsHash_ = 0;
  bool hashKnown_ = false;
  int keysFd_ = -1;
  std::mutex keptMutex_;
  bool isFrozen_ = false;
  uint64_t frozenKeys_ = 0;   // changes whenever frozen_ is made anew
  bool keysWritten_ = false;  // the key file matches the records
  bool wroteKeys_ = false;    // the key file was removed for this session's writes
  bool inTx_ = false;
  int64_t txStored_ = 0;
  std::map<Position, std::vector<uint8_t>> undo_;
  std::vector<uint8_t> data_;  // every stored record, as on disk, once whole_
  bool whole_ = false;
  // Before that: runs of kRunRecords records, each read when first needed.
  mutable std::unique_ptr<std::atomic<uint8_t*>[]> runs_;
  std::size_t runCount_ = 0;
  // The counts in the file's header (stored, deleted).
  uint32_t headStored_ = 0, headDeleted_ = 0;
  bool streaming_ = false;
  std::vector<Position> dirty_;  // records written to the mirror only (unsorted, repeats)
  bool countsDirty_ = false;
  // The file as the session opened it, as its last write left it and as
  // the touched records last kept lead to it; the positions the session
  // wrote since then (repeats until they are kept), and whether some are
  // not kept yet; lost when they cannot account for every change (another
  // writer came between, too many, the records moved). The steps kept
  // beside the file as they lead to it as last kept (those that led to it
  // as the session opened it, read once, and the session's own).
  struct stat opened_ {};
  unsigned char lastOwn_[kFileIdentityBytes] = {};
  unsigned char lastKept_[kFileIdentityBytes] = {};
  std::vector<uint32_t> written_;
  std::size_t keptBySession_ = 0;  // positions of the session's steps kept before
  bool unkept_ = false;
  bool writtenLost_ = true;
  // Given up, and no touched file left beside the file since (until the
  // close, nothing more is kept or removed).
  bool touchedGone_ = false;
  bool baseRead_ = false;
  TouchedRecords base_;
};

bool DatImpl::readStored(Position pos, std::vector<uint8_t>& stored) const {
  if (pos < 1 || pos > stored_) return false;
  const uint8_t* at = storedAt(pos);
  stored.assign(at, at + recLen());
  return true;
}

// A run of records read from the file; what a short read leaves out reads
// as deleted records. Readers on several threads may race to read a run:
// one copy is kept.
const uint8_t* DatImpl::readRun(std::size_t run) const {
  const int64_t first = static_cast<int64_t>(run) * kRunRecords;
  const int64_t count = std::min<int64_t>(kRunRecords, stored_ - first);
  const std::size_t bytes = static_cast<std::size_t>(count) * recLen();
  auto* buffer = new uint8_t[bytes];
  const ssize_t got = pread(fd_, buffer, bytes, dataOffset_ + off_t(first) * recLen());
  const std::size_t have = got > 0 ? static_cast<std::size_t>(got) : 0;
  if (have < bytes) {
    std::memset(buffer + have, 0, bytes - have);
    for (std::size_t at = have / recLen() * recLen(); at < bytes; at += recLen())
      buffer[at] = kDeleted;
  }
  uint8_t* expected = nullptr;
  if (!runs_[run].compare_exchange_strong(expected, buffer, std::memory_order_acq_rel)) {
    delete[] buffer;
    return expected;
  }
  return buffer;
}

void DatImpl::dropRuns() {
  for (std::size_t r = 0; r < runCount_; ++r) delete[] runs_[r].exchange(nullptr);
  runs_.reset();
  runCount_ = 0;
}

bool DatImpl::readWhole() {
  if (whole_) return true;
  const std::size_t bytes = static_cast<std::size_t>(stored_) * recLen();
  data_.resize(bytes);
  bool good = true;
  for (std::size_t r = 0; r < runCount_; ++r) {
    const std::size_t at = r * static_cast<std::size_t>(kRunRecords) * recLen();
    const std::size_t n = std::min<std::size_t>(bytes - at, kRunRecords * recLen());
    if (const uint8_t* run = runs_[r].load(std::memory_order_acquire))
      std::memcpy(data_.data() + at, run, n);
    else if (pread(fd_, data_.data() + at, n, dataOffset_ + off_t(at)) != static_cast<ssize_t>(n))
      good = false;
  }
  if (!good) {
    data_.clear();
    return false;
  }
  dropRuns();
  whole_ = true;
  return true;
}

int DatImpl::writeStored(Position pos, const std::vector<uint8_t>& stored) {
  if (inTx_ && pos <= txStored_ && !undo_.count(pos)) {
    std::vector<uint8_t> old;
    if (readStored(pos, old)) undo_[pos] = old;
  }
  // A record changed in place is changed in its run; one added makes the
  // records whole first.
  if (!whole_ && pos > stored_ && !readWhole()) return fail(DriverError, std::strerror(errno));
  if (hashKnown_) {
    if (pos <= stored_) recordsHash_ -= recordShare(storedAt(pos), recLen(), pos);
    recordsHash_ += recordShare(stored.data(), recLen(), pos);
  }
  uint8_t* at;
  if (whole_) {
    const std::size_t end = static_cast<std::size_t>(pos) * recLen();
    if (data_.size() < end) data_.resize(end);
    at = data_.data() + end - recLen();
  } else {
    at = const_cast<uint8_t*>(storedAt(pos));
  }
  std::memcpy(at, stored.data(), recLen());
  noteTouched(pos);
  if (streaming_) {
    dirty_.push_back(pos);
    return 0;
  }
  beforeWrite();
  const bool written = fault::countedPwrite(fd_, stored.data(), recLen(), offsetOf(pos)) ==
                       static_cast<ssize_t>(recLen());
  afterWrite();
  if (!written) return fail(DriverError, std::strerror(errno));
  return 0;
}

// Writes the records changed while streaming in position order, records
// less than 64 KiB apart in one write (the records between them are written
// again as they stand); before the records are read whole, the records of
// one run in one write.
bool DatImpl::writeDirty() {
  bool good = true;
  {
    std::vector<Position> room;
    radixSortBy(dirty_, room, [](Position p) { return static_cast<uint64_t>(p); });
  }
  dirty_.erase(std::unique(dirty_.begin(), dirty_.end()), dirty_.end());
  const Position gap = std::max<Position>(1, (64 * 1024) / recLen());
  if (!dirty_.empty()) beforeWrite();
  for (auto it = dirty_.begin(); it != dirty_.end();) {
    Position first = *it, last = *it;
    if (whole_)
      while (++it != dirty_.end() && *it <= last + gap) last = *it;
    else
      while (++it != dirty_.end() && (*it - 1) / kRunRecords == (first - 1) / kRunRecords)
        last = *it;
    if (last > stored_) last = stored_;
    if (first > last) continue;
    const std::size_t bytes = static_cast<std::size_t>(last - first + 1) * recLen();
    const uint8_t* from = whole_ ? data_.data() + (first - 1) * recLen() : storedAt(first);
    if (fault::countedPwrite(fd_, from, bytes, offsetOf(first)) != static_cast<ssize_t>(bytes))
      good = false;
  }
  if (!dirty_.empty()) afterWrite();
  dirty_.clear();
  if (countsDirty_) {
    countsDirty_ = false;
    good = writeCounts() && good;
  }
  return good;
}

bool DatImpl::writeCounts() {
  if (streaming_) {
    countsDirty_ = true;
    return true;
  }
  uint8_t counts[8];
  put32(counts, static_cast<uint32_t>(stored_));
  put32(counts + 4, static_cast<uint32_t>(stored_ - live_));
  beforeWrite();
  const bool written = fault::countedPwrite(fd_, counts, 8, 5) == 8;
  afterWrite();
  if (!written) return false;
  headStored_ = static_cast<uint32_t>(stored_);
  headDeleted_ = static_cast<uint32_t>(stored_ - live_);
  return true;
}

int DatImpl::create() {
  if (int rc = checkPlace(false)) return rc;
  // Made under a temporary name, owner-only, and renamed into place whole.
  const std::string temp = temporaryName(file_.name());
  fault::countedUnlink(temp.c_str());
  int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(errno == ENOENT ? NoPath : AccessDenied, std::strerror(errno));
  bool good = ::fchmod(fd, 0600) == 0;  // whatever the umask
  const bool durable = synced();
  good = good && fault::countedWrite(fd, layout_.data(), layout_.size()) ==
                     static_cast<ssize_t>(layout_.size());
  if (good && durable) good = fault::countedFsync(fd) == 0;
  // The system's reason (a full disk: "No space left on device").
  const std::string why = good ? std::string() : std::strerror(errno);
  good = ::close(fd) == 0 && good;
  if (!good) {
    fault::countedUnlink(temp.c_str());
    return fail(DriverError, why.empty() ? "cannot write the file header" : why);
  }
  return putInPlace(temp, durable);
}

bool DatImpl::unfinished() {
  struct stat st {};
  return ::stat(file_.name().c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         static_cast<std::size_t>(st.st_size) < layout_.size();
}

int DatImpl::open(Access access) {
  if (int rc = checkPlace(true)) return rc;
  const std::string& path = file_.name();
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return fail(AccessDenied, std::strerror(errno));
  if (access == Access::Exclusive && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return fail(AccessDenied);
  }
  std::vector<uint8_t> head(layout_.size());
  ssize_t got = pread(fd, head.data(), head.size(), 0);
  bool same = got == static_cast<ssize_t>(head.size());
  // The counts (bytes 5 to 12) change with the records; the rest must match.
  for (std::size_t i = 0; same && i < head.size(); ++i)
    if ((i < 5 || i > 12) && head[i] != layout_[i]) same = false;
  if (!same) {
    ::close(fd);
    return fail(BadLayout);
  }
  fd_ = fd;
  dataOffset_ = get32(&head[21]);
  struct stat st {};
  writtenLost_ = fstat(fd, &st) != 0;
  touchedGone_ = false;
  opened_ = st;
  FileIdentity(st, lastOwn_);
  FileIdentity(st, lastKept_);
  written_.clear();
  keptBySession_ = 0;
  unkept_ = false;
  baseRead_ = false;
  base_ = {};
  // Records past the last whole one (a write cut short) are not counted.
  stored_ = st.st_size > dataOffset_ ? (st.st_size - dataOffset_) / recLen() : 0;
  headStored_ = get32(&head[5]);
  headDeleted_ = get32(&head[9]);
  data_.clear();
  whole_ = false;
  runCount_ = static_cast<std::size_t>((stored_ + kRunRecords - 1) / kRunRecords);
  runs_ = std::make_unique<std::atomic<uint8_t*>[]>(runCount_);
  streaming_ = false;
  dirty_.clear();
  wroteKeys_ = false;
  hashKnown_ = false;
  if (readKeyFile()) return ok();
  return loadKeys() ? fail(BadKeys) : ok();
}

void DatImpl::close() {
  if (fd_ < 0) return;
  streaming_ = false;
  // A failure here is left in the file's error: close() has no result.
  bool good = writeDirty();
  // Counts that are right already are not written again: the file's change
  // time stays what its kept orders were made with.
  if (int64_t{headStored_} != stored_ || int64_t{headDeleted_} != stored_ - live_)
    good = writeCounts() && good;
  if (good && !keysWritten_ && live_ >= kKeepKeysFrom) writeKeyFile();
  keepTouched(good, true);
  good = ::close(fd_) == 0 && good;
  if (!good) fail(DriverError, std::strerror(errno));
  fd_ = -1;
  if (keysFd_ >= 0) ::close(keysFd_);
  keysFd_ = -1;
  kept_.clear();
  pending_.clear();
  dropCarried();
  written_.clear();
  written_.shrink_to_fit();
  base_ = {};
  dropRuns();
  whole_ = false;
  keys_.clear();
  frozen_.clear();
  isFrozen_ = false;
  queued_.clear();
  stale_.clear();
  hashes_.clear();
  hashed_.clear();
  data_.clear();
  data_.shrink_to_fit();
  dropThreadStates();
}

// A key entry: the key's bytes followed by the record's position, so that
// every entry is distinct and equal keys keep insertion order.
std::string DatImpl::keyEntry(int key, const uint8_t* rec, Position pos) const {
  std::string e = encodeKey(decl(), decl().keys[key], rec);
  appendPosition(e, pos);
  return e;
}

// A key whose fields keep their bytes keeps its value (one whose bytes
// change may still keep it, through case: it is then taken out and put
// back).
uint64_t DatImpl::keysChanged(const uint8_t* before, const uint8_t* after) const {
  uint64_t which = 0;
  for (std::size_t k = 0; k < decl().keys.size(); ++k)
    for (const KeyPart& p : decl().keys[k].parts) {
      const FieldDecl& f = decl().fields[static_cast<std::size_t>(p.field)];
      if (std::memcmp(before + f.offset, after + f.offset, f.size) != 0) {
        which |= uint64_t{1} << k;
        break;
      }
    }
  return which;
}

// A record's entries enter (or leave) the keys chosen: the hashes at once,
// the sets when next read.
void DatImpl::indexRecord(const uint8_t* rec, Position pos, bool insert, uint64_t which) {
  for (std::size_t k = 0; k < keys_.size(); ++k) {
    if (!((which >> k) & 1)) continue;
    touch(k, pos);
    if (k < addedOk_.size() && addedOk_[k]) {
      if (pos <= carriedTo_[k]) {
        forgetAdded(k);
      } else if (pos <= addedTo_[k]) {
        const std::string v = encodeKey(decl(), decl().keys[k], rec);
        if (!insert)
          added_[k].erase(hashBytes(reinterpret_cast<const uint8_t*>(v.data()), v.size()), pos);
        else if (!enterAdded(k, v, pos))
          forgetAdded(k);  // a duplicate: the look-ups go the usual way
      }
    }
    // A set made anew when read and no hash: nothing more to keep up to date.
    if (stale_[k] && !hashed_[k]) continue;
    std::string e = encodeKey(decl(), decl().keys[k], rec);
    if (hashed_[k]) {
      auto& h = hashes_[k];
      const uint64_t hash = hashBytes(reinterpret_cast<const uint8_t*>(e.data()), e.size());
      if (insert) {
        // The duplicate check ran before: a clash here means broken keys.
        if (const Position at = hashFind(static_cast<int>(k), e); at == 0) {
          h.insert(hash, pos);
        } else if (at != pos) {
          uniqueBroken_ = true;
          for (std::size_t j = 0; j < hashes_.size(); ++j) {
            hashes_[j].clear();
            hashed_[j] = 0;
          }
        }
      } else {
        h.erase(hash, pos);
      }
    }
    if (stale_[k]) continue;
    // The entry as keyEntry() makes it: the value, then the position.
    appendPosition(e, pos);
    auto& q = queued_[k];
    q.emplace_back(std::move(e), insert);
    // Past half the set, making it anew from the records costs less.
    if (q.size() > 4096 && q.size() > keys_[k].size() / 2) {
      stale_[k] = 1;
      q.clear();
      q.shrink_to_fit();
      keys_[k].clear();
    }
  }
}

// The live records' positions (ascending) in the key's order: each
// value's first eight bytes (a number) radix sorted with the records'
// numbers, which keeps equal ones in position order; the values whole are
// made and compared only in the runs of equal heads. Equal neighbours
// break a unique key.
std::vector<Position> DatImpl::sortedPositions(int key, const std::vector<Position>& live,
                                               int& broken) const {
  const KeyDecl& kd = decl().keys[static_cast<std::size_t>(key)];
  struct Keyed {
    uint64_t head;
    uint32_t number;
  };
  std::vector<Keyed> order(live.size());
  std::string value;
  std::size_t width = 0;  // the values' bytes: the same for every record
  for (uint32_t j = 0; j < order.size(); ++j) {
    encodeKeyInto(value, decl(), kd, storedAt(live[j]) + kPrefix);
    width = value.size();
    order[j] = {bytesHead(value.data(), width), j};
  }
  {
    std::vector<Keyed> scratch;
    radixSortBy(order, scratch, [](const Keyed& k) { return k.head; });
  }
  // Past the heads: the run's values side by side, by their place in it.
  std::string values;
  std::vector<uint32_t> byValue;
  std::vector<Keyed> run;
  for (std::size_t i = 0; i < order.size();) {
    std::size_t end = i + 1;
    while (end < order.size() && order[end].head == order[i].head) ++end;
    if (end - i > 1 && width > 8) {
      const std::size_t n = end - i;
      values.resize(n * width);
      byValue.resize(n);
      for (std::size_t r = 0; r < n; ++r) {
        encodeKeyInto(value, decl(), kd, storedAt(live[order[i + r].number]) + kPrefix);
        std::memcpy(values.data() + r * width, value.data(), width);
        byValue[r] = static_cast<uint32_t>(r);
      }
      const char* at = values.data();
      // The run came in position order: a stable sort keeps it among equals.
      std::stable_sort(byValue.begin(), byValue.end(), [&](uint32_t a, uint32_t b) {
        return std::memcmp(at + a * width + 8, at + b * width + 8, width - 8) < 0;
      });
      run.assign(order.begin() + static_cast<std::ptrdiff_t>(i),
                 order.begin() + static_cast<std::ptrdiff_t>(end));
      for (std::size_t r = 0; r < n; ++r) order[i + r] = run[byValue[r]];
      if (kd.unique)
        for (std::size_t r = 1; r < n; ++r)
          if (std::memcmp(at + byValue[r] * width, at + byValue[r - 1] * width, width) == 0)
            broken = 1;
    } else if (end - i > 1 && kd.unique) {
      broken = 1;  // the heads are the values whole
    }
    i = end;
  }
  std::vector<Position> out(order.size());
  for (std::size_t j = 0; j < order.size(); ++j) out[j] = live[order[j].number];
  return out;
}

// Applies the queued changes, or makes the set anew.
void DatImpl::ready(int key) {
  if (isFrozen_) return;
  const auto k = static_cast<std::size_t>(key);
  if (stale_[k]) return rebuild(key);
  auto& set = keys_[k];
  for (auto& [e, insert] : queued_[k]) {
    if (insert)
      set.insert(std::move(e));
    else
      set.erase(e);
  }
  queued_[k].clear();
}

// The set of a key from the records: sorted, then built in one pass.
void DatImpl::rebuild(int key) {
  const auto k = static_cast<std::size_t>(key);
  std::set<std::string> set;
  for (Position p : currentOrder(key)) set.emplace_hint(set.end(), entryAt(key, p));
  keys_[k] = std::move(set);
  stale_[k] = 0;
  queued_[k].clear();
}

// Nothing queued, no hash made: the keys are as loaded (or empty).
void DatImpl::forgetChanges() {
  const std::size_t nKeys = decl().keys.size();
  queued_.assign(nKeys, {});
  stale_.assign(nKeys, 0);
  hashes_.assign(nKeys, {});
  hashed_.assign(nKeys, 0);
  uniqueBroken_ = false;
}

PositionHash* DatImpl::uniqueHash(int key) {
  const auto k = static_cast<std::size_t>(key);
  if (isFrozen_ || uniqueBroken_ || !decl().keys[k].unique) return nullptr;
  if (!hashed_[k]) {
    auto& h = hashes_[k];
    h.clear();
    h.reserve(static_cast<std::size_t>(live_));
    hashed_[k] = 1;  // hashFind() below looks in it
    std::string value;
    for (int64_t i = 0; i < stored_; ++i) {
      const uint8_t* s = storedAt(i + 1);
      if (s[0] & kDeleted) continue;
      encodeKeyInto(value, decl(), decl().keys[k], s + kPrefix);
      if (hashFind(key, value) != 0) {
        uniqueBroken_ = true;
        h.clear();
        hashed_[k] = 0;
        return nullptr;
      }
      h.insert(hashBytes(reinterpret_cast<const uint8_t*>(value.data()), value.size()), i + 1);
    }
  }
  return &hashes_[k];
}

const std::vector<uint32_t>* DatImpl::carriedOnly(std::size_t k) {
  if (k >= addedOk_.size() || !addedOk_[k] || !carriedOk_[k]) return nullptr;
  if (k < pending_.size() && pending_[k]) {
    std::lock_guard<std::mutex> lock(keptMutex_);
    pending_[k] = 0;
    if (!readKept(k, carried_[k])) {
      carriedOk_[k] = 0;  // the next order is sorted from the records
      carried_[k] = {};
      touched_[k] = {};
      forgetAdded(k);
      return nullptr;
    }
  }
  std::string v;
  for (Position p = addedTo_[k] + 1; p <= stored_; ++p) {
    const uint8_t* stored = storedAt(p);
    if (stored[0] & kDeleted) continue;
    encodeKeyInto(v, decl(), decl().keys[k], stored + kPrefix);
    if (!enterAdded(k, v, p)) {
      forgetAdded(k);
      return nullptr;
    }
  }
  addedTo_[k] = stored_;
  return &carried_[k];
}

bool DatImpl::enterAdded(std::size_t k, const std::string& value, Position pos) {
  const KeyDecl& kd = decl().keys[k];
  const uint64_t hash = hashBytes(reinterpret_cast<const uint8_t*>(value.data()), value.size());
  const Position at = added_[k].find(hash, [&](Position p) {
    return compareKey(decl(), kd, storedAt(p) + kPrefix, value.data(), value.size()) == 0;
  });
  if (at == 0) added_[k].insert(hash, pos);
  return at == 0 || at == pos;
}

void DatImpl::carriedUpToDate(std::size_t k) {
  if (k >= addedOk_.size()) return;
  carriedTo_[k] = addedTo_[k] = stored_;
  added_[k].clear();
  addedOk_[k] = decl().keys[k].unique ? 1 : 0;
}

Position DatImpl::hashFind(int key, const std::string& value) const {
  const KeyDecl& kd = decl().keys[static_cast<std::size_t>(key)];
  return hashes_[static_cast<std::size_t>(key)].find(
      hashBytes(reinterpret_cast<const uint8_t*>(value.data()), value.size()), [&](Position p) {
        return compareKey(decl(), kd, storedAt(p) + kPrefix, value.data(), value.size()) == 0;
      });
}

// Builds the keys from the records; 1 when a unique key is broken.
int DatImpl::loadKeys() {
  const std::size_t nKeys = decl().keys.size();
  readWhole();  // what cannot be read reads as deleted records
  kept_.clear();
  pending_.clear();
  hashKnown_ = false;
  std::vector<Position> live;
  for (int64_t i = 0; i < stored_; ++i)
    if (!(*storedAt(i + 1) & kDeleted)) live.push_back(i + 1);
  live_ = static_cast<int64_t>(live.size());
  int broken = 0;
  keys_.assign(nKeys, {});
  forgetChanges();
  frozen_.assign(nKeys, {});
  for (std::size_t k = 0; k < nKeys; ++k) {
    const std::vector<Position> sorted = sortedPositions(static_cast<int>(k), live, broken);
    frozen_[k].assign(sorted.begin(), sorted.end());
  }
  isFrozen_ = true;
  ++frozenKeys_;
  keysWritten_ = false;
  return broken;
}

bool DatImpl::uniqueClash(const uint8_t* rec, Position self, uint64_t which) {
  for (std::size_t k = 0; k < keys_.size(); ++k) {
    if (!decl().keys[k].unique || !((which >> k) & 1)) continue;
    std::string prefix = encodeKey(decl(), decl().keys[k], rec);
    if (uniqueHash(static_cast<int>(k))) {
      if (const Position at = hashFind(static_cast<int>(k), prefix); at && at != self) return true;
      continue;
    }
    ready(static_cast<int>(k));
    for (auto it = keys_[k].lower_bound(prefix);
         it != keys_[k].end() && it->compare(0, prefix.size(), prefix) == 0; ++it)
      if (entryPosition(*it) != self) return true;
  }
  return false;
}

// After a session's writes each key's order is the one the session found
// with the touched records put back in their places, and a duplicate of a
// unique key can only stand beside a touched record: the orders are made
// that way and only those neighbours compared, instead of sorting every
// record again. Anything else (no writes yet, an order that had to be
// given up, a duplicate found) builds every key from the records.
int DatImpl::buildKeys() {
  if (isFrozen_ || uniqueBroken_) return loadKeys() ? fail(DuplicateKey) : ok();
  const std::size_t nKeys = decl().keys.size();
  for (std::size_t k = 0; k < nKeys; ++k)
    if (k >= carriedOk_.size() || !carriedOk_[k]) return loadKeys() ? fail(DuplicateKey) : ok();
  std::vector<std::vector<uint32_t>> orders(nKeys);
  std::vector<uint32_t> placeOf;
  for (std::size_t k = 0; k < nKeys; ++k) {
    std::vector<uint32_t> touched = touched_[k];
    const std::vector<uint32_t>& order = currentOrder(static_cast<int>(k));
    if (decl().keys[k].unique && !touched.empty()) {
      placeOf.assign(static_cast<std::size_t>(stored_) + 1, UINT32_MAX);
      for (uint32_t i = 0; i < order.size(); ++i) placeOf[order[i]] = i;
      auto valueAt = [&](std::size_t i) {
        return encodeKey(decl(), decl().keys[k], storedAt(order[i]) + kPrefix);
      };
      for (uint32_t p : touched) {
        if (p > stored_ || placeOf[p] == UINT32_MAX) continue;  // deleted since
        const std::size_t i = placeOf[p];
        const std::string v = valueAt(i);
        if ((i > 0 && valueAt(i - 1) == v) || (i + 1 < order.size() && valueAt(i + 1) == v))
          return loadKeys() ? fail(DuplicateKey) : ok();
      }
    }
    if (order.size() != static_cast<std::size_t>(live_))
      return loadKeys() ? fail(DuplicateKey) : ok();
    orders[k] = std::move(carried_[k]);
  }
  kept_.clear();
  pending_.clear();
  keys_.assign(nKeys, {});
  forgetChanges();
  dropCarried();
  frozen_ = std::move(orders);
  isFrozen_ = true;
  ++frozenKeys_;
  keysWritten_ = false;
  return ok();
}

int DatImpl::empty() {
  if (!wrote() || !readWhole()) return fail(DriverError, std::strerror(errno));
  for (auto& v : frozen_) v.clear();
  pending_.clear();
  for (std::size_t k = 0; k < carried_.size(); ++k) {
    carried_[k].clear();
    carriedOk_[k] = 1;
    forgetAdded(k);
    touched_[k].clear();
  }
  recordsHash_ = 0;
  hashKnown_ = true;
  writtenLost_ = true;  // every record goes
  if (fault::countedFtruncate(fd_, dataOffset_) != 0)
    return fail(AccessDenied, std::strerror(errno));
  stored_ = live_ = 0;
  data_.clear();
  dirty_.clear();
  undo_.clear();
  txStored_ = 0;
  for (auto& k : keys_) k.clear();
  forgetChanges();
  if (!writeCounts()) return fail(DriverError, std::strerror(errno));
  return ok();
}

int DatImpl::pack() {
  if (!wrote() || !readWhole()) return fail(DriverError, std::strerror(errno));
  std::vector<uint8_t> keep;
  std::vector<uint8_t> s;
  int64_t n = 0;
  writtenLost_ = true;  // the records move
  for (Position p = 1; p <= stored_; ++p) {
    if (!readStored(p, s) || (s[0] & kDeleted)) continue;
    put32(&s[1], static_cast<uint32_t>(++n));
    keep.insert(keep.end(), s.begin(), s.end());
  }
  if (fault::countedFtruncate(fd_, dataOffset_) != 0)
    return fail(AccessDenied, std::strerror(errno));
  if (!keep.empty() && fault::countedPwrite(fd_, keep.data(), keep.size(), dataOffset_) !=
                           static_cast<ssize_t>(keep.size()))
    return fail(DriverError, std::strerror(errno));
  stored_ = n;
  data_ = std::move(keep);
  dirty_.clear();
  if (!writeCounts()) return fail(DriverError, std::strerror(errno));
  return loadKeys() ? fail(BadKeys) : ok();
}

int DatImpl::getByPosition(Position pos) {
  if (pos < 1 || pos > stored_) return fail(NoRecord);
  const uint8_t* s = storedAt(pos);
  if (s[0] & kDeleted) return fail(NoRecord);
  ThreadState& t = state();
  std::memcpy(t.buffer.data(), s + kPrefix, decl().recordSize);
  t.position = pos;
  return ok();
}

int DatImpl::get(int key) {
  std::string prefix = encodeKey(decl(), decl().keys[key], state().buffer.data());
  if (isFrozen_) {
    const auto& v = order(key);
    // The key's value alone orders a record against the whole value looked
    // for: its position only follows an equal value.
    const KeyDecl& kd = decl().keys[static_cast<std::size_t>(key)];
    auto against = [&](Position p) {
      return compareKey(decl(), kd, storedAt(p) + kPrefix, prefix.data(), prefix.size());
    };
    auto at = std::lower_bound(v.begin(), v.end(), prefix,
                               [&](Position p, const std::string&) { return against(p) < 0; });
    if (at == v.end() || against(*at) != 0) return fail(NoRecord);
    return getByPosition(*at);
  }
  const auto k = static_cast<std::size_t>(key);
  if (!uniqueBroken_ && k < hashed_.size() && !hashed_[k]) {
    if (const std::vector<uint32_t>* v = carriedOnly(k)) {
      const KeyDecl& kd = decl().keys[k];
      auto against = [&](Position p) {
        return compareKey(decl(), kd, storedAt(p) + kPrefix, prefix.data(), prefix.size());
      };
      auto at = std::lower_bound(v->begin(), v->end(), prefix,
                                 [&](Position p, const std::string&) { return against(p) < 0; });
      if (at != v->end() && against(*at) == 0) return getByPosition(*at);
      const Position added =
          added_[k].find(hashBytes(reinterpret_cast<const uint8_t*>(prefix.data()), prefix.size()),
                         [&](Position p) { return against(p) == 0; });
      return added == 0 ? fail(NoRecord) : getByPosition(added);
    }
  }
  if (uniqueHash(key)) {
    const Position at = hashFind(key, prefix);
    return at == 0 ? fail(NoRecord) : getByPosition(at);
  }
  ready(key);
  auto it = keys_[key].lower_bound(prefix);
  if (it == keys_[key].end() || it->compare(0, prefix.size(), prefix) != 0) return fail(NoRecord);
  return getByPosition(entryPosition(*it));
}

int DatImpl::step(bool forward) {
  ThreadState& s = state();
  if (s.seqKey <= -2) return fail(NotAvailable);
  Position next = 0;
  if (s.seqKey == -1) {
    // File order, skipping deleted records.
    Position p;
    if (!s.seqStarted)
      p = s.seqStart == Start::AtPosition ? s.seqAnchorPos : (forward ? 1 : stored_);
    else
      p = s.seqAnchorPos + (forward ? 1 : -1);
    std::vector<uint8_t> st;
    for (; p >= 1 && p <= stored_; p += forward ? 1 : -1)
      if (readStored(p, st) && !(st[0] & kDeleted)) {
        next = p;
        break;
      }
  } else if (isFrozen_) {
    next = frozenStep(s, forward);
  } else {
    ready(s.seqKey);
    const auto& index = keys_[s.seqKey];
    std::set<std::string>::const_iterator it = index.end();
    auto before = [&](std::set<std::string>::const_iterator up) {
      return up == index.begin() ? index.end() : std::prev(up);
    };
    if (!s.seqStarted && s.seqStart == Start::First) {
      it = forward ? index.begin() : before(index.end());
    } else if (!s.seqStarted && s.seqStart == Start::FromBuffer) {
      // The first record at (or, travelling back, at or before) the key values.
      std::string prefix = encodeKey(decl(), decl().keys[s.seqKey], s.seqAnchor.data());
      it = forward ? index.lower_bound(prefix)
                   : before(index.upper_bound(prefix + std::string(8, '\xff')));
    } else {
      std::string anchor = keyEntry(s.seqKey, s.seqAnchor.data(), s.seqAnchorPos);
      bool inclusive = !s.seqStarted;  // reset() to a record reads that record first
      if (forward)
        it = inclusive ? index.lower_bound(anchor) : index.upper_bound(anchor);
      else
        it = before(inclusive ? index.upper_bound(anchor) : index.lower_bound(anchor));
    }
    if (it != index.end()) next = entryPosition(*it);
  }
  if (next == 0) return fail(NotAvailable);
  int rc = getByPosition(next);
  if (rc) return rc;
  s.seqAnchor = s.buffer;
  s.seqAnchorPos = next;
  s.seqStarted = true;
  s.seqStart = Start::AtPosition;
  return ok();
}

int DatImpl::add(bool checkKeys) {
  if (!wrote()) return fail(DriverError, std::strerror(errno));
  ThreadState& t = state();
  // An append is not checked against the unique keys (the caller vouches
  // for its values); its entries still enter every key.
  if (checkKeys && uniqueClash(t.buffer.data(), 0)) return fail(DuplicateKey);
  Position pos = stored_ + 1;
  std::vector<uint8_t> s(recLen(), 0);
  s[0] = kInUse;
  put32(&s[1], static_cast<uint32_t>(pos));
  std::memcpy(s.data() + kPrefix, t.buffer.data(), decl().recordSize);
  if (int rc = writeStored(pos, s)) return rc;
  stored_ = pos;
  ++live_;
  const bool counted = writeCounts();
  indexRecord(t.buffer.data(), pos, true);
  t.position = pos;
  changed();
  // The record is written; a header whose count lags behind it is read
  // right again at the next open (the count follows the file's size).
  return counted ? ok() : fail(DriverError, std::strerror(errno));
}

// Reads the thread's current record as stored; false when there is none.
bool DatImpl::readCurrent(ThreadState& t, std::vector<uint8_t>& stored) const {
  return t.position != 0 && readStored(t.position, stored) && !(stored[0] & kDeleted);
}

int DatImpl::put() {
  if (!wrote()) return fail(DriverError, std::strerror(errno));
  ThreadState& t = state();
  std::vector<uint8_t> s;
  if (!readCurrent(t, s)) return fail(NotAvailable);
  // Only the keys whose values change are touched.
  const uint64_t which = keysChanged(s.data() + kPrefix, t.buffer.data());
  if (uniqueClash(t.buffer.data(), t.position, which)) return fail(DuplicateKey);
  indexRecord(s.data() + kPrefix, t.position, false, which);
  std::memcpy(s.data() + kPrefix, t.buffer.data(), decl().recordSize);
  const int rc = writeStored(t.position, s);
  indexRecord(t.buffer.data(), t.position, true, which);  // the mirror holds it either way
  if (rc) return rc;
  changed();
  return ok();
}

int DatImpl::erase() {
  if (!wrote()) return fail(DriverError, std::strerror(errno));
  ThreadState& t = state();
  std::vector<uint8_t> s;
  if (!readCurrent(t, s)) return fail(NotAvailable);
  indexRecord(s.data() + kPrefix, t.position, false);
  s[0] = kDeleted;
  if (int rc = writeStored(t.position, s)) return rc;
  --live_;
  if (!writeCounts()) return fail(DriverError, std::strerror(errno));
  t.position = 0;
  changed();
  return ok();
}

void DatImpl::txRollback() {
  if (!inTx_ || fd_ < 0) return;
  if (!wrote() || !readWhole()) {  // the records cannot be read: nothing to put back
    undo_.clear();
    inTx_ = false;
    return;
  }
  writtenLost_ = true;  // records put back and cut off outside the writes' account
  for (auto& [pos, bytes] : undo_) {
    std::memcpy(data_.data() + (pos - 1) * recLen(), bytes.data(), recLen());
    (void)!fault::countedPwrite(fd_, bytes.data(), recLen(), offsetOf(pos));
  }
  std::erase_if(dirty_, [&](Position p) { return p > txStored_ || undo_.count(p) != 0; });
  if (fault::countedFtruncate(fd_, dataOffset_ + off_t(txStored_) * recLen()) == 0)
    stored_ = txStored_;
  data_.resize(static_cast<std::size_t>(stored_) * recLen());
  undo_.clear();
  inTx_ = false;
  loadKeys();
  writeCounts();
  changed();
}

// Before the first write of a session the key file goes (a kill after it
// leaves none that could be taken for the records'), and the keys become
// sets that the writes keep. The records are not read whole for it: a
// record changed in place is changed in its run.
bool DatImpl::wrote() {
  keysWritten_ = false;
  if (!wroteKeys_) {
    fault::countedUnlink(
        keysName(file_.openName().empty() ? file_.name() : file_.openName()).c_str());
    wroteKeys_ = true;
  }
  thaw();
  return true;
}

// The sets are made when first read (writes that read no key never make
// them), from the orders as the session found them and the positions the
// writes touched; kept orders not read yet are read when first needed.
void DatImpl::thaw() {
  if (!isFrozen_) return;
  forgetChanges();
  for (std::size_t k = 0; k < keys_.size(); ++k) {
    keys_[k].clear();
    stale_[k] = 1;
  }
  carried_ = std::move(frozen_);
  carried_.resize(keys_.size());
  carriedOk_.assign(keys_.size(), 1);
  carriedTo_.assign(keys_.size(), stored_);
  addedTo_.assign(keys_.size(), stored_);
  added_.assign(keys_.size(), {});
  addedOk_.assign(keys_.size(), 0);
  for (std::size_t k = 0; k < keys_.size(); ++k) addedOk_[k] = decl().keys[k].unique ? 1 : 0;
  touched_.assign(keys_.size(), {});
  frozen_.clear();
  isFrozen_ = false;
}

void DatImpl::touch(std::size_t k, Position pos) {
  if (k >= carriedOk_.size() || !carriedOk_[k]) return;
  auto& t = touched_[k];
  t.push_back(static_cast<uint32_t>(pos));
  // More touches than records: sorting the records costs no more.
  if (static_cast<int64_t>(t.size()) > 2 * stored_ + 4096) {
    carriedOk_[k] = 0;
    carried_[k] = {};
    t = {};
    forgetAdded(k);
  }
}

const std::vector<uint32_t>& DatImpl::currentOrder(int key) {
  const auto k = static_cast<std::size_t>(key);
  if (carried_.size() <= k) {
    carried_.resize(k + 1);
    carriedOk_.resize(k + 1, 0);
    touched_.resize(k + 1);
  }
  bool had = carriedOk_[k];
  if (had && k < pending_.size() && pending_[k]) {
    std::lock_guard<std::mutex> lock(keptMutex_);
    pending_[k] = 0;
    had = readKept(k, carried_[k]);
  }
  std::vector<uint32_t>& order = carried_[k];
  std::vector<uint32_t>& t = touched_[k];
  int broken = 0;
  if (!had) {
    std::vector<Position> live;
    for (int64_t i = 0; i < stored_; ++i)
      if (!(*storedAt(i + 1) & kDeleted)) live.push_back(i + 1);
    order.assign(live.size(), 0);
    std::size_t j = 0;
    for (Position p : sortedPositions(key, live, broken)) order[j++] = static_cast<uint32_t>(p);
  } else if (!t.empty()) {
    // The untouched keep their places; the touched that live go back in by
    // their present entries.
    std::sort(t.begin(), t.end());
    t.erase(std::unique(t.begin(), t.end()), t.end());
    std::vector<Position> back;
    std::vector<bool> isTouched(static_cast<std::size_t>(stored_) + 1);
    for (uint32_t p : t) {
      if (p < isTouched.size()) isTouched[p] = true;
      if (p <= stored_ && !(*storedAt(p) & kDeleted)) back.push_back(p);
    }
    std::erase_if(order, [&](uint32_t p) {
      return p < isTouched.size() ? isTouched[p] : std::binary_search(t.begin(), t.end(), p);
    });
    std::vector<uint32_t> merged;
    merged.reserve(order.size() + back.size());
    auto from = order.begin();
    const KeyDecl& kd = decl().keys[k];
    for (Position p : sortedPositions(key, back, broken)) {
      // Entries order by value, then position.
      const std::string value = encodeKey(decl(), kd, storedAt(p) + kPrefix);
      auto to = std::lower_bound(from, order.end(), value, [&](uint32_t q, const std::string& x) {
        const int c = compareKey(decl(), kd, storedAt(q) + kPrefix, x.data(), x.size());
        return c != 0 ? c < 0 : Position{q} < p;
      });
      merged.insert(merged.end(), from, to);
      merged.push_back(static_cast<uint32_t>(p));
      from = to;
    }
    merged.insert(merged.end(), from, order.end());
    order = std::move(merged);
  }
  t.clear();
  carriedOk_[k] = 1;
  carriedUpToDate(k);
  return order;
}

// The next record along a key kept as a position list (as step() does it
// along a set).
Position DatImpl::frozenStep(ThreadState& s, bool forward) {
  const int key = s.seqKey;
  const auto& v = order(key);
  auto less = [&](Position p, const std::string& x) { return entryAt(key, p) < x; };
  auto greater = [&](const std::string& x, Position p) { return x < entryAt(key, p); };
  auto lower = [&](const std::string& x) {
    return static_cast<std::ptrdiff_t>(std::lower_bound(v.begin(), v.end(), x, less) - v.begin());
  };
  auto upper = [&](const std::string& x) {
    return static_cast<std::ptrdiff_t>(std::upper_bound(v.begin(), v.end(), x, greater) -
                                       v.begin());
  };
  const auto n = static_cast<std::ptrdiff_t>(v.size());
  std::ptrdiff_t at = -1;
  if (!s.seqStarted && s.seqStart == Start::First) {
    at = forward ? 0 : n - 1;
  } else if (!s.seqStarted && s.seqStart == Start::FromBuffer) {
    std::string prefix = encodeKey(decl(), decl().keys[key], s.seqAnchor.data());
    at = forward ? lower(prefix) : upper(prefix + std::string(8, '\xff')) - 1;
  } else if (s.seqStarted && s.frozenKeys == frozenKeys_ * 64 + key && s.frozenAt >= 0 &&
             s.frozenAt < n && v[static_cast<std::size_t>(s.frozenAt)] == s.seqAnchorPos) {
    at = s.frozenAt + (forward ? 1 : -1);  // the neighbour of the record last read
  } else {
    std::string anchor = keyEntry(key, s.seqAnchor.data(), s.seqAnchorPos);
    bool inclusive = !s.seqStarted;
    if (forward)
      at = inclusive ? lower(anchor) : upper(anchor);
    else
      at = (inclusive ? upper(anchor) : lower(anchor)) - 1;
  }
  s.frozenKeys = frozenKeys_ * 64 + static_cast<uint64_t>(key);  // the list and the key
  s.frozenAt = at >= 0 && at < n ? at : -1;
  return at >= 0 && at < n ? v[static_cast<std::size_t>(at)] : 0;
}

// The key file: magic "VMKEYS04"; at 8 the records' hash (the sum of
// recordShare over the stored records), 16 the stored
// count, 20 the number of keys, 24 the live count; at 32 the file's size,
// device, inode, change time and modification time (seconds, nanoseconds)
// when the orders were kept; at 88 per key the place of its order in the
// file, its count, the bits a position takes and the hash of its order
// (24 bytes: 8, 4, 4, 8); a hash of all that; the orders; and a hash of
// the whole. An order is its positions packed in its bits each, the lowest
// bits first, from the first byte on. Files of the first layout
// ("VMKEYS01": the records' hash, the stored count, the number of keys,
// then per key its count and positions, and a hash of the whole) are read
// too, and so are those of the second ("VMKEYS02": this layout with 4
// bytes a position and a hash of the records in one run at 8) and the
// third ("VMKEYS03": 4 bytes a position); all are written anew in this
// layout when the file closes.
namespace {

constexpr std::size_t kKeysHead = 88;
constexpr std::size_t kKeysPerKey = 24;

// The bits the positions of a file of `stored` records take.
uint32_t positionBits(int64_t stored) {
  return std::max<uint32_t>(1,
                            static_cast<uint32_t>(std::bit_width(static_cast<uint64_t>(stored))));
}
std::size_t packedBytes(uint32_t count, uint32_t bits) {
  return static_cast<std::size_t>((uint64_t{count} * bits + 7) / 8);
}

// Positions appended to `out`, `bits` each.
void packPositions(const std::vector<uint32_t>& v, uint32_t bits, std::vector<uint8_t>& out) {
  const std::size_t from = out.size();
  const auto n = static_cast<uint32_t>(v.size());
  out.resize(from + packedBytes(n, bits) + 8, 0);  // room for the last word's store
  uint8_t* p = out.data() + from;
  uint64_t bit = 0;
  for (uint32_t x : v) {
    uint64_t w;
    std::memcpy(&w, p + bit / 8, 8);
    w |= uint64_t{x} << (bit % 8);
    std::memcpy(p + bit / 8, &w, 8);
    bit += bits;
  }
  out.resize(from + packedBytes(n, bits));
}

// `count` positions of `bits` each from `p`, which has 8 bytes to spare
// past them.
void unpackPositions(const uint8_t* p, uint32_t count, uint32_t bits, std::vector<uint32_t>& v) {
  v.resize(count);
  const uint64_t mask = (uint64_t{1} << bits) - 1;
  uint64_t bit = 0;
  for (uint32_t j = 0; j < count; ++j, bit += bits) {
    uint64_t w;
    std::memcpy(&w, p + bit / 8, 8);
    v[j] = static_cast<uint32_t>((w >> (bit % 8)) & mask);
  }
}

uint64_t get64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
void put64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

}  // namespace

// The kept orders of the second layout are used without reading the
// records when the file is as it was when they were kept, and its last
// change came before they were written (a change in the same tick of the
// clock could carry the same times).
bool DatImpl::readKeyFile() {
  const std::string name = keysName(file_.name());
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat keysStat {
  }, datStat{};
  const std::size_t nKeys = decl().keys.size();
  std::vector<uint8_t> head(kKeysHead + nKeys * kKeysPerKey + 8);
  if (fstat(fd, &keysStat) == 0 && fstat(fd_, &datStat) == 0 &&
      pread(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
      (std::memcmp(head.data(), kKeysMagic2, 8) == 0 ||
       std::memcmp(head.data(), kKeysMagic3, 8) == 0 ||
       std::memcmp(head.data(), kKeysMagic4, 8) == 0) &&
      get64(head.data() + head.size() - 8) == hashBytes(head.data(), head.size() - 8) &&
      get32(head.data() + 16) == stored_ && get32(head.data() + 20) == nKeys) {
    uint8_t now[kFileIdentityBytes];
    FileIdentity(datStat, now);
    const uint32_t live = get32(head.data() + 24);
    const bool packed = std::memcmp(head.data(), kKeysMagic4, 8) == 0;
    bool trusted = std::memcmp(now, head.data() + 32, sizeof now) == 0 &&
                   MadeAfter(datStat, keysStat) && live <= stored_;
    std::vector<KeptOrder> kept(nKeys);
    for (std::size_t k = 0; k < nKeys && trusted; ++k) {
      const uint8_t* at = head.data() + kKeysHead + k * kKeysPerKey;
      kept[k] = {get64(at), get32(at + 8), get64(at + 16), packed ? get32(at + 12) : 32};
      trusted = kept[k].count == live && kept[k].bits >= 1 && kept[k].bits <= 32 &&
                kept[k].offset + packedBytes(kept[k].count, kept[k].bits) <=
                    static_cast<uint64_t>(keysStat.st_size);
    }
    if (trusted) {
      keysFd_ = fd;
      live_ = live;
      // The second layout's hash is of the records in one run: made anew at
      // close when needed.
      hashKnown_ = std::memcmp(head.data(), kKeysMagic2, 8) != 0;
      recordsHash_ = get64(head.data() + 8);
      kept_ = std::move(kept);
      pending_.assign(nKeys, 1);
      keys_.assign(nKeys, {});
      forgetChanges();
      frozen_.assign(nKeys, {});
      isFrozen_ = true;
      ++frozenKeys_;
      keysWritten_ = true;
      return true;
    }
  }
  const bool read = readKeyFileWhole(fd, keysStat);
  ::close(fd);
  return read;
}

// The whole key file checked against the records, read whole; orders that
// match them are kept again at close, under the file's present times.
bool DatImpl::readKeyFileWhole(int fd, const struct stat& keysStat) {
  std::vector<uint8_t> b;
  if (keysStat.st_size >= 36 && keysStat.st_size < (int64_t{1} << 32)) {
    b.resize(static_cast<std::size_t>(keysStat.st_size));
    if (pread(fd, b.data(), b.size(), 0) != static_cast<ssize_t>(b.size())) b.clear();
  }
  if (b.size() < 36) return false;
  const bool packed = std::memcmp(b.data(), kKeysMagic4, 8) == 0;
  const bool third = packed || std::memcmp(b.data(), kKeysMagic3, 8) == 0;
  const bool second = third || std::memcmp(b.data(), kKeysMagic2, 8) == 0;
  if (!second && std::memcmp(b.data(), kKeysMagic, 8) != 0) return false;
  if (get64(b.data() + b.size() - 8) != hashBytes(b.data(), b.size() - 8)) return false;
  const uint32_t storedCount = get32(b.data() + 16), nKeys = get32(b.data() + 20);
  if (storedCount != stored_ || nKeys != decl().keys.size() || !readWhole()) return false;
  hashKnown_ = false;
  if (get64(b.data() + 8) != (third ? recordsHash() : hashBytes(data_.data(), data_.size())))
    return false;
  int64_t live = 0;
  for (int64_t i = 0; i < stored_; ++i)
    if (!(data_[i * recLen()] & kDeleted)) ++live;
  const std::size_t end = b.size() - 8;
  std::vector<std::vector<uint32_t>> keys(nKeys);
  std::size_t at = second ? kKeysHead + std::size_t{nKeys} * kKeysPerKey + 8 : 24;
  if (at > end) return false;
  for (uint32_t k = 0; k < nKeys; ++k) {
    uint32_t count = 0, bits = 32;
    if (second) {
      const uint8_t* entry = b.data() + kKeysHead + k * kKeysPerKey;
      count = get32(entry + 8);
      if (packed) bits = get32(entry + 12);
      if (get64(entry) != at || bits < 1 || bits > 32) return false;
    } else {
      if (at + 4 > end) return false;
      count = get32(b.data() + at);
      at += 4;
    }
    if (count != live || at + packedBytes(count, bits) > end) return false;
    // The whole file's hash follows: 8 bytes to spare.
    unpackPositions(b.data() + at, count, bits, keys[k]);
    at += packedBytes(count, bits);
    for (uint32_t p : keys[k])
      if (p < 1 || p > stored_ || (data_[(p - 1) * recLen()] & kDeleted)) return false;
  }
  if (at != end) return false;
  live_ = live;
  keys_.assign(nKeys, {});
  forgetChanges();
  frozen_ = std::move(keys);
  isFrozen_ = true;
  ++frozenKeys_;
  keysWritten_ = false;
  return true;
}

// A kept order read when its key is first used; one that does not match
// its hash or the records' count has every key built from the records.
const std::vector<uint32_t>& DatImpl::order(int key) {
  const auto k = static_cast<std::size_t>(key);
  std::lock_guard<std::mutex> lock(keptMutex_);
  if (k < pending_.size() && pending_[k]) {
    pending_[k] = 0;
    if (!readKept(k, frozen_[k])) {
      loadKeys();
      keysWritten_ = false;
    }
  }
  return frozen_[k];
}

bool DatImpl::readKept(std::size_t k, std::vector<uint32_t>& v) const {
  const KeptOrder& o = kept_[k];
  const std::size_t bytes = packedBytes(o.count, o.bits);
  bool good = false;
  if (o.bits == 32) {  // read in place
    v.assign(o.count, 0);
    good = pread(keysFd_, v.data(), bytes, static_cast<off_t>(o.offset)) ==
               static_cast<ssize_t>(bytes) &&
           hashBytes(reinterpret_cast<const uint8_t*>(v.data()), bytes) == o.hash;
  } else {
    std::vector<uint8_t> b(bytes + 8);
    good = pread(keysFd_, b.data(), bytes, static_cast<off_t>(o.offset)) ==
               static_cast<ssize_t>(bytes) &&
           hashBytes(b.data(), bytes) == o.hash;
    if (good) unpackPositions(b.data(), o.count, o.bits, v);
  }
  uint32_t low = 1, high = 0;
  for (uint32_t p : v) {
    low = std::min(low, p);
    high = std::max(high, p);
  }
  good = good && low >= 1 && high <= stored_;
  if (!good) v.clear();
  return good;
}

// The records' hash; made from every record when the writes have not kept it.
uint64_t DatImpl::recordsHash() {
  if (!hashKnown_) {
    recordsHash_ = 0;
    for (int64_t p = 1; p <= stored_; ++p) recordsHash_ += recordShare(storedAt(p), recLen(), p);
    hashKnown_ = true;
  }
  return recordsHash_;
}

// Written under a temporary name and renamed over the old one; a failure
// only costs the next open a key build. After writes, each order is the one
// the session found with the records the writes touched put in their
// places, and the records' hash is the one the writes kept: the records
// are not read whole for it.
void DatImpl::writeKeyFile() {
  const std::size_t nKeys = decl().keys.size();
  const std::size_t headSize = kKeysHead + nKeys * kKeysPerKey + 8;
  std::vector<uint8_t> b(headSize);
  const uint32_t bits = positionBits(stored_);
  b.reserve(headSize + nKeys * packedBytes(static_cast<uint32_t>(live_), bits) + 8);
  std::memcpy(b.data(), kKeysMagic4, 8);
  put64(b.data() + 8, recordsHash());
  put32(b.data() + 16, static_cast<uint32_t>(stored_));
  put32(b.data() + 20, static_cast<uint32_t>(nKeys));
  put32(b.data() + 24, static_cast<uint32_t>(live_));
  struct stat st {};
  if (fstat(fd_, &st) != 0) return;
  FileIdentity(st, b.data() + 32);
  std::vector<uint32_t> made;
  for (std::size_t k = 0; k < nKeys; ++k) {
    const std::size_t from = b.size();
    const std::vector<uint32_t>* v = &made;
    if (isFrozen_) {
      v = &order(static_cast<int>(k));
    } else if (stale_[k]) {
      v = &currentOrder(static_cast<int>(k));
    } else {
      ready(static_cast<int>(k));
      made.clear();
      for (const auto& e : keys_[k]) made.push_back(static_cast<uint32_t>(entryPosition(e)));
    }
    packPositions(*v, bits, b);
    uint8_t* entry = b.data() + kKeysHead + k * kKeysPerKey;
    put64(entry, from);
    put32(entry + 8, static_cast<uint32_t>(v->size()));
    put32(entry + 12, bits);
    put64(entry + 16, hashBytes(b.data() + from, b.size() - from));
  }
  put64(b.data() + headSize - 8, hashBytes(b.data(), headSize - 8));
  const uint64_t tail = hashBytes(b.data(), b.size());
  b.insert(b.end(), reinterpret_cast<const uint8_t*>(&tail),
           reinterpret_cast<const uint8_t*>(&tail) + 8);
  if (!writeKeptFile(keysName(file_.openName().empty() ? file_.name() : file_.openName()), b.data(),
                     b.size(), false))
    return;
  keysWritten_ = true;
}

// A record written by the session: its position is noted until the touched
// records are next kept beside the file.
void DatImpl::noteTouched(Position pos) {
  if (writtenLost_) return;
  written_.push_back(static_cast<uint32_t>(pos));
  unkept_ = true;
  // Repeats are folded now and then; past the share, the account is given up.
  const auto limit = static_cast<std::size_t>(stored_ / kTouchedShare);
  if (written_.size() >= 2 * limit + 4096) {
    std::sort(written_.begin(), written_.end());
    written_.erase(std::unique(written_.begin(), written_.end()), written_.end());
    if (keptBySession_ + written_.size() > limit) {
      writtenLost_ = true;
      written_ = {};
    }
  }
}

// Before a write of the session: the file must be as its last write left
// it (or as it was opened); otherwise another writer came between, and the
// session's positions no longer account for every change.
void DatImpl::beforeWrite() {
  if (writtenLost_) return;
  struct stat st {};
  unsigned char now[kFileIdentityBytes];
  writtenLost_ =
      fstat(fd_, &st) != 0 || (FileIdentity(st, now), std::memcmp(now, lastOwn_, sizeof now) != 0);
}

void DatImpl::afterWrite() {
  if (writtenLost_) return;
  struct stat st {};
  if (fstat(fd_, &st) != 0)
    writtenLost_ = true;
  else
    FileIdentity(st, lastOwn_);
}

// When the session's writes are on the file (a commit, the end of a
// stream, close) and changed it since they were last kept: the positions
// written since then become the last step of the touched records kept
// beside it, after the steps that lead to the file as the session found
// it and those the session kept before (the oldest dropped past the
// share). A file of fewer records, a session whose account was
// given up, or a failed write leaves none: a reader then reads the file
// whole. A kill before the rename leaves the steps kept before, which lead
// to the file as it was, not as it is. They are synced at close only (with
// the file's writes): steps whose bytes did not reach the disk fail their
// hash and are not used.
void DatImpl::keepTouched(bool good, bool closing) {
  // A long run of writes (an index run's) gives the account up once, not
  // at each flush again.
  if (writtenLost_ && touchedGone_ && !closing) return;
  const std::string name = file_.openName().empty() ? file_.name() : file_.openName();
  unsigned char at[kFileIdentityBytes];
  struct stat now {};
  if (fstat(fd_, &now) != 0) {
    writtenLost_ = true;
  } else {
    FileIdentity(now, at);
    const bool same = std::memcmp(at, lastKept_, sizeof at) == 0;
    if (same && !unkept_) return;   // nothing new since
    if (same) writtenLost_ = true;  // written without a trace in the file's times
  }
  beforeWrite();
  std::sort(written_.begin(), written_.end());
  written_.erase(std::unique(written_.begin(), written_.end()), written_.end());
  const auto limit = static_cast<std::size_t>(stored_ / kTouchedShare);
  bool kept = false;
  // The session's steps together stay within the share: a long run of
  // writes (an index run) gives them up rather than keep them at each
  // commit.
  if (good && !writtenLost_ && stored_ >= kKeepKeysFrom &&
      keptBySession_ + written_.size() <= limit) {
    if (!baseRead_ && !readTouched(name, opened_, base_)) base_ = {};
    baseRead_ = true;
    TouchedRecords steps = base_;
    TouchedStep step;
    std::memcpy(step.from, lastKept_, sizeof lastKept_);
    step.positions = written_;
    steps.steps.push_back(std::move(step));
    while (steps.positions() > limit) steps.steps.erase(steps.steps.begin());
    kept = writeTouched(name, now, steps, closing && synced());
    if (kept) base_ = std::move(steps);
  }
  if (kept) {
    // The next step begins here.
    std::memcpy(lastKept_, at, sizeof at);
    keptBySession_ += written_.size();
    written_.clear();
    unkept_ = false;
    return;
  }
  writtenLost_ = true;
  written_ = {};
  touchedGone_ = ::access(touchedName(name).c_str(), F_OK) != 0 ||
                 fault::countedUnlink(touchedName(name).c_str()) == 0;
}

// The files kept beside it go with it: the key orders, the word scan's
// kept file that the word finder makes beside a word list, and the touched
// records.
int DatImpl::remove() {
  fault::countedUnlink(keysName(file_.name()).c_str());
  fault::countedUnlink((file_.name() + ".vmscan").c_str());
  fault::countedUnlink(touchedName(file_.name()).c_str());
  return Impl::remove();
}

}  // namespace

std::unique_ptr<RecordFile::Impl> makeDatImpl(RecordFile& file) {
  return std::make_unique<DatImpl>(file);
}

}  // namespace vm::store

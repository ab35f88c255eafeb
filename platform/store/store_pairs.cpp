// The posting-list layout of a file of (SYSID, WORDID) pairs (see
// tps_internal.h): one row per message holding its words, one row per word
// and chunk holding its messages, and a log of the pairs each write added,
// merged into the word side in large batches. Adds and erases are held in
// memory and written at the commit of their transaction or stream, before
// any read of the file (erases: any read but along the message key, which
// sees the messages' rows as they will be), or at once outside of both.
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <queue>
#include <utility>

#include "platform/core/radix_sort.h"
#include "platform/store/errors.h"
#include "platform/store/tps_internal.h"

namespace vm::store::tps {
namespace {

// Message ids a chunk of a word holds at most: a chunk stays within its
// page (larger ones spill into overflow pages), and an erase decodes and
// writes again no more than this many (a purge erases pair after pair).
constexpr std::size_t kChunk = 256;
// Pairs the log may hold before a write merges it into the word side.
constexpr int64_t kMergePairs = 3000000;

// Writes v as a varint at p (at most ten bytes); past its last byte.
char* putVarint(char* p, uint64_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<char>(v);
  return p;
}

// Ascending values as varint gaps (the first one from 0), made at their
// size and written in place.
template <class T>
std::string encodeGaps(const std::vector<T>& values) {
  std::size_t bytes = 0;
  uint64_t prev = 0;
  for (T v : values) {
    // Seven bits a byte, one byte at least.
    bytes +=
        static_cast<std::size_t>((std::bit_width((static_cast<uint64_t>(v) - prev) | 1) + 6) / 7);
    prev = static_cast<uint64_t>(v);
  }
  std::string out(bytes, '\0');
  char* p = out.data();
  prev = 0;
  for (T v : values) {
    p = putVarint(p, static_cast<uint64_t>(v) - prev);
    prev = static_cast<uint64_t>(v);
  }
  return out;
}

// The ascending values of a blob of varint gaps, one at a time.
struct GapReader {
  GapReader(const void* blob, int bytes)
      : p(static_cast<const uint8_t*>(blob)), end(p + std::max(bytes, 0)) {}
  // Moves to the next value; false at the end of the blob, or when the rest
  // of it is malformed (bad).
  bool next() {
    if (p == end) return false;
    uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
      if (p == end || shift > 63) {
        bad = true;
        p = end;
        return false;
      }
      const uint8_t b = *p++;
      v |= static_cast<uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) break;
    }
    value += v;
    return true;
  }

  const uint8_t* p;
  const uint8_t* end;
  uint64_t value = 0;
  bool bad = false;
};

// One word's logged messages, in the order written, into its list of
// ascending message ids.
void addLogged(const std::vector<uint32_t>& logged, std::vector<uint32_t>& ids) {
  ids.reserve(ids.size() + logged.size());
  for (const uint32_t s : logged) {
    if (ids.empty() || ids.back() < s)
      ids.push_back(s);
    else
      ids.insert(std::lower_bound(ids.begin(), ids.end(), s), s);
  }
}

// Each run of ascending keys with the same upper half: visit(upper, the
// run's lower halves in order); stops at the first failure of visit.
template <class Visit>
int forEachRun(const std::vector<uint64_t>& keys, std::vector<uint32_t>& lows, Visit visit) {
  for (std::size_t i = 0; i < keys.size();) {
    const auto upper = static_cast<uint32_t>(keys[i] >> 32);
    lows.clear();
    for (; i < keys.size() && static_cast<uint32_t>(keys[i] >> 32) == upper; ++i)
      lows.push_back(static_cast<uint32_t>(keys[i]));
    if (int rc = visit(upper, lows)) return rc;
  }
  return 0;
}

// Appends the values of a blob of varint gaps; false when it is malformed.
template <class T>
bool appendGaps(const void* blob, int bytes, std::vector<T>& out) {
  GapReader r(blob, bytes);
  while (r.next()) out.push_back(static_cast<T>(r.value));
  return !r.bad;
}

// Decodes a blob of varint gaps; false when it is malformed.
template <class T>
bool decodeGaps(const void* blob, int bytes, std::vector<T>& out) {
  out.clear();
  return appendGaps(blob, bytes, out);
}

template <class T>
bool columnGaps(sqlite3_stmt* st, int col, std::vector<T>& out) {
  return decodeGaps(sqlite3_column_blob(st, col), sqlite3_column_bytes(st, col), out);
}

// Packed lists (files made with the lists' packed layout): ascending values
// as exponential-Golomb codes of order k of their gaps less one (the first
// value's distance from a base), k in the first five bits, most significant
// bit first, the last byte filled up with zero bits. Gaps of one, the rule
// in the lists of frequent words, take k + 1 bits; k follows each list's
// mean gap.
int bitWidth(uint64_t v) { return v ? 64 - __builtin_clzll(v) : 0; }
constexpr uint64_t kLow32 = 0xffffffffu;

// Appends to out; what is put reaches out four bytes at a time, the rest at
// finish().
class BitWriter {
 public:
  explicit BitWriter(std::string& out) : out_(out) {}
  // Up to 32 bits.
  void put(uint64_t v, int bits) {
    acc_ = (acc_ << bits) | (v & ((uint64_t(1) << bits) - 1));
    n_ += bits;
    if (n_ < 32) return;
    n_ -= 32;
    const auto w = static_cast<uint32_t>(acc_ >> n_);
    const char b[4] = {static_cast<char>(w >> 24), static_cast<char>(w >> 16),
                       static_cast<char>(w >> 8), static_cast<char>(w)};
    out_.append(b, 4);
  }
  // Up to 64 bits.
  void putWide(uint64_t v, int bits) {
    if (bits > 32) {
      put(v >> 32, bits - 32);
      bits = 32;
    }
    put(v, bits);
  }
  void finish() {
    for (; n_ >= 8; n_ -= 8) out_ += static_cast<char>(acc_ >> (n_ - 8));
    if (n_ > 0) out_ += static_cast<char>(acc_ << (8 - n_));
    n_ = 0;
  }

 private:
  std::string& out_;
  uint64_t acc_ = 0;
  int n_ = 0;  // bits in acc_ not yet written (fewer than 32 between puts)
};

class BitReader {
 public:
  BitReader(const void* blob, int bytes)
      : p_(static_cast<const uint8_t*>(blob)), end_(p_ + std::max(bytes, 0)) {}
  // Up to 56 bits; false past the end.
  bool get(int bits, uint64_t& v) {
    fill();
    if (have_ < bits) return false;
    v = bits ? win_ >> (64 - bits) : 0;
    win_ = bits ? win_ << bits : win_;
    have_ -= bits;
    return true;
  }
  // The zero bits before the next one bit, which is left to read; -1 when
  // only the zero bits filling up the last byte are left, -2 when more.
  int zeros() {
    int z = 0;
    for (;;) {
      fill();
      if (win_ != 0) {
        const int lz = __builtin_clzll(win_);
        win_ <<= lz;
        have_ -= lz;
        return z + lz;
      }
      if (p_ == end_) return z + have_ < 8 ? -1 : -2;
      z += have_;
      have_ = 0;
    }
  }

 private:
  void fill() {
    if (have_ > 56) return;
    if (end_ - p_ >= 8) {
      // Eight bytes at once: as many whole ones as the window takes.
      uint64_t next;
      std::memcpy(&next, p_, 8);
      if constexpr (std::endian::native == std::endian::little) next = __builtin_bswap64(next);
      const int take = (63 - have_) >> 3;
      win_ |= (next >> have_) & ~(~uint64_t(0) >> (have_ + 8 * take));
      p_ += take;
      have_ += 8 * take;
      return;
    }
    while (have_ <= 56 && p_ < end_) {
      win_ |= static_cast<uint64_t>(*p_++) << (56 - have_);
      have_ += 8;
    }
  }
  const uint8_t* p_;
  const uint8_t* end_;
  uint64_t win_ = 0;  // the next bits, from the top; the rest zero
  int have_ = 0;
};

// The parameter that codes the gaps in the fewest bits: it lies near the
// bit width of their mean. The codes' bits for each parameter tried are
// counted in one pass: with parameter c, a gap y takes c + 2 w - 1 bits,
// w the bit width of (y >> c) + 1.
int bestOrder(const std::vector<uint64_t>& d) {
  uint64_t sum = 0;
  for (uint64_t y : d) sum += y;
  const int mean = bitWidth(d.empty() ? 0 : sum / d.size());
  const int from = std::max(mean - 4, 0);
  const int tried = std::min(mean + 1, 31) - from + 1;  // 1 to 6
  uint64_t widths[6] = {};                              // the sums of w for each parameter
  for (uint64_t y : d)
    for (int c = 0; c < 6; ++c) widths[c] += static_cast<uint64_t>(bitWidth((y >> (from + c)) + 1));
  int k = from;
  uint64_t best = 0;
  for (int c = 0; c < tried; ++c) {
    const uint64_t bits = static_cast<uint64_t>(from + c) * d.size() + 2 * widths[c] - d.size();
    if (c == 0 || bits < best) {
      best = bits;
      k = from + c;
    }
  }
  return k;
}

// The code is m zero bits, then z = (y >> k) + 1 in its m + 1 bits, then the
// k low bits of y: as one number, y + 2^k in 2m + 1 + k bits.
void putCode(BitWriter& w, uint64_t y, int k) {
  const int m = bitWidth((y >> k) + 1) - 1;
  const uint64_t code = y + (uint64_t(1) << k);
  if (2 * m + 1 + k <= 32) {
    w.put(code, 2 * m + 1 + k);
    return;
  }
  w.put(0, m);
  w.putWide(code, m + 1 + k);
}

// 1: a code read into y; 0: only the zero bits that fill up the last byte
// are left; -1: malformed.
int getCode(BitReader& r, int k, uint64_t& y) {
  const int m = r.zeros();
  if (m < 0) return m == -1 ? 0 : -1;
  uint64_t code = 0;
  // A gap of 32 bits at most.
  if (m + k > 32 || !r.get(m + 1 + k, code)) return -1;
  y = code - (uint64_t(1) << k);
  return 1;
}

// The gaps of ascending values less one, the first one's from base.
template <class It>
void gapsOf(It begin, It end, uint64_t base, std::vector<uint64_t>& d) {
  d.clear();
  for (It it = begin; it != end; ++it) {
    const auto v = static_cast<uint64_t>(*it);
    d.push_back(v - base);
    base = v + 1;
  }
}

void putGaps(BitWriter& w, const std::vector<uint64_t>& d) {
  const int k = bestOrder(d);
  w.put(static_cast<uint64_t>(k), 5);
  for (uint64_t y : d) putCode(w, y, k);
}

template <class It>
std::string packGaps(It begin, It end, uint64_t base) {
  std::string out;
  if (begin == end) return out;
  std::vector<uint64_t> d;
  gapsOf(begin, end, base, d);
  BitWriter w(out);
  putGaps(w, d);
  w.finish();
  return out;
}

// Appends n values (n < 0: up to the end) of a packed list; false when it
// is malformed.
template <class T>
bool getValues(BitReader& r, uint64_t next, int64_t n, std::vector<T>& out) {
  uint64_t k = 0;
  if (!r.get(5, k)) return false;
  for (; n != 0; --n) {
    uint64_t y = 0;
    const int got = getCode(r, static_cast<int>(k), y);
    if (got <= 0) return got == 0 && n < 0;
    const uint64_t v = next + y;
    if (v > std::numeric_limits<T>::max()) return false;
    out.push_back(static_cast<T>(v));
    next = v + 1;
  }
  return true;
}

template <class T>
bool unpackGaps(const void* blob, int bytes, uint64_t base, std::vector<T>& out) {
  if (bytes <= 0) return true;
  BitReader r(blob, bytes);
  return getValues(r, base, -1, out);
}

// A message's words: their gaps grow along the list (the ids of frequent
// words are the lower ones), so each code's parameter follows the gaps
// before it (twice their running mean, halved at each gap, less two bits).
// The first id is its bit width in five bits and its bits below the top
// one.
int wordOrder(uint64_t twiceMean) { return std::max(bitWidth(twiceMean >> 1) - 2, 0); }

std::string packWords(const std::vector<uint32_t>& words) {
  std::string out;
  if (words.empty()) return out;
  BitWriter w(out);
  const int width = bitWidth(words.front());
  w.put(static_cast<uint64_t>(width), 5);
  if (width > 1) w.put(words.front(), width - 1);
  uint64_t twiceMean = static_cast<uint64_t>(words.front()) << 1;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const uint64_t y = static_cast<uint64_t>(words[i]) - words[i - 1] - 1;
    putCode(w, y, wordOrder(twiceMean));
    twiceMean = twiceMean - (twiceMean >> 1) + y;
  }
  w.finish();
  return out;
}

bool unpackWords(const void* blob, int bytes, std::vector<uint32_t>& words) {
  words.clear();
  if (bytes <= 0) return true;
  BitReader r(blob, bytes);
  uint64_t width = 0, low = 0;
  if (!r.get(5, width) || width > 32 || (width > 1 && !r.get(static_cast<int>(width) - 1, low)))
    return false;
  uint64_t v = width ? (uint64_t(1) << (width - 1)) | low : 0;
  words.push_back(static_cast<uint32_t>(v));
  uint64_t twiceMean = v << 1;
  for (;;) {
    uint64_t y = 0;
    const int got = getCode(r, wordOrder(twiceMean), y);
    if (got <= 0) return got == 0;
    v += y + 1;
    if (v > kLow32) return false;
    words.push_back(static_cast<uint32_t>(v));
    twiceMean = twiceMean - (twiceMean >> 1) + y;
  }
}

// The words of few pairs share a row of post, a bucket of kBucketWords
// consecutive word ids (wordid kBucketKey + bucket, first 0). Its list
// holds, for each of its words in order, the gap to the word's id (the
// first from the bucket's first id), the count of its messages less one,
// and the messages as a packed list. A word is in its bucket or in chunks
// of its own, never both; it leaves the bucket once it has more than
// kSmall messages.
constexpr int kBucketShift = 4;
constexpr int64_t kBucketKey = int64_t(1) << 32;
constexpr std::size_t kSmall = 32;

int64_t bucketOf(uint32_t wordid) { return kBucketKey + (wordid >> kBucketShift); }

std::string packBucket(const std::vector<SmallWord>& words) {
  std::string out;
  if (words.empty()) return out;
  BitWriter w(out);
  std::vector<uint64_t> d;
  uint64_t next = static_cast<uint64_t>(words.front().word >> kBucketShift) << kBucketShift;
  for (const SmallWord& sw : words) {
    putCode(w, sw.word - next, 0);
    next = static_cast<uint64_t>(sw.word) + 1;
    putCode(w, sw.ids.size() - 1, 0);
    gapsOf(sw.ids.begin(), sw.ids.end(), 0, d);
    putGaps(w, d);
  }
  w.finish();
  return out;
}

// Walks a bucket's words in order: visit(word, n, r) reads the word's n + 1
// messages from r and gives 1 to go on, 0 to stop, -1 when they are
// malformed. False when the bucket is malformed up to where the walk
// stopped.
template <class Visit>
bool walkBucket(const void* blob, int bytes, int64_t key, Visit visit) {
  BitReader r(blob, bytes);
  const uint64_t start = static_cast<uint64_t>(key - kBucketKey) << kBucketShift;
  uint64_t next = start;
  for (;;) {
    uint64_t gap = 0, n = 0;
    const int got = getCode(r, 0, gap);
    if (got <= 0) return got == 0;
    const uint64_t w = next + gap;
    if (w >= start + (uint64_t(1) << kBucketShift) || getCode(r, 0, n) != 1 || n > kLow32)
      return false;
    const int on = visit(static_cast<uint32_t>(w), n, r);
    if (on <= 0) return on == 0;
    next = w + 1;
  }
}

bool unpackBucket(const void* blob, int bytes, int64_t key, std::vector<SmallWord>& words) {
  words.clear();
  return walkBucket(blob, bytes, key, [&](uint32_t w, uint64_t n, BitReader& r) {
    words.push_back({w, {}});
    return getValues(r, 0, static_cast<int64_t>(n) + 1, words.back().ids) ? 1 : -1;
  });
}

// Appends the messages of the bucket's word (none when it is not there),
// the words before it only read past; false when the bucket is malformed
// up to the word.
bool wordInBucket(const void* blob, int bytes, int64_t key, uint32_t wordid,
                  std::vector<uint32_t>& ids) {
  return walkBucket(blob, bytes, key, [&](uint32_t w, uint64_t n, BitReader& r) {
    if (w > wordid) return 0;
    if (w == wordid) return getValues(r, 0, static_cast<int64_t>(n) + 1, ids) ? 0 : -1;
    uint64_t k = 0, y = 0;
    if (!r.get(5, k)) return -1;
    for (uint64_t i = 0; i <= n; ++i)
      if (getCode(r, static_cast<int>(k), y) != 1) return -1;
    return 1;
  });
}

enum Stmt {
  kVersion = 1,
  kLayout,
  kMeta,
  kSetMeta,
  kGone,
  kGoneIds,
  kGoneDelete,
  kGonePut,
  kLogRows,
  kLogBytes,
  kLogInsert,
  kDocGet,
  kDocTop,
  kDocPut,
  kDocDelete,
  kPostLast,
  kPostTop,
  kPostWord,
  kPostPut,
  kPostDeleteWord,
  kPostDeleteOne,
  kPostAt,
  kDocFrom,
  kDocBack,
  kPostFrom,
  kPostBack,
  kBucketGet,
  kBucketPut,
  kBucketDelete,
  kBucketFrom,
  kBucketBack,
  kPostList,
};

}  // namespace

bool KeySet::insert(uint64_t key) {
  if (key == kEmpty) {
    const bool fresh = !hasEmpty_;
    hasEmpty_ = true;
    return fresh;
  }
  if ((used_ + 1) * 2 > slots_.size()) {
    std::vector<uint64_t> old(std::max<std::size_t>(slots_.size() * 2, 1024), kEmpty);
    old.swap(slots_);
    used_ = 0;
    for (uint64_t k : old)
      if (k != kEmpty) insert(k);
  }
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = (key * 0x9E3779B97F4A7C15ull) >> 20 & mask;; i = (i + 1) & mask) {
    if (slots_[i] == key) return false;
    if (slots_[i] == kEmpty) {
      slots_[i] = key;
      ++used_;
      return true;
    }
  }
}

void KeySet::clear() {
  if (slots_.size() > (1u << 16))
    std::vector<uint64_t>().swap(slots_);
  else
    std::fill(slots_.begin(), slots_.end(), kEmpty);
  used_ = 0;
  hasEmpty_ = false;
}

bool PairStore::fits(const FileDecl& d) {
  if (d.fields.size() != 2 || !d.memos.empty() || d.keys.size() != 2) return false;
  for (const auto& f : d.fields)
    if (f.type != FieldType::ULong || f.elements != 1) return false;
  const KeyDecl& a = d.keys[0];
  const KeyDecl& b = d.keys[1];
  return a.unique && a.parts.size() == 2 && a.parts[0].field == 0 && a.parts[1].field == 1 &&
         !a.parts[0].descending && !a.parts[1].descending && !b.unique && b.parts.size() == 1 &&
         b.parts[0].field == 1 && !b.parts[0].descending;
}

std::string PairStore::layoutSql(const std::string& s) {
  return "CREATE TABLE " + s +
         ".doc (sysid INTEGER PRIMARY KEY, words BLOB NOT NULL);"
         "CREATE TABLE " +
         s +
         ".post (wordid INTEGER NOT NULL, first INTEGER NOT NULL, ids BLOB NOT NULL,"
         " PRIMARY KEY (wordid, first)) WITHOUT ROWID;"
         "CREATE TABLE " +
         s +
         ".log (seq INTEGER PRIMARY KEY, pairs BLOB NOT NULL);"
         "CREATE TABLE " +
         s +
         ".gone (wordid INTEGER PRIMARY KEY, ids BLOB NOT NULL);"
         "CREATE TABLE " +
         s +
         ".pairs_meta (id INTEGER PRIMARY KEY, pairs INTEGER NOT NULL, logged INTEGER NOT "
         "NULL);"
         "INSERT INTO " +
         s + ".pairs_meta VALUES (1, 0, 0);";
}

bool PairStore::present(sqlite3* db, const std::string& schema) {
  Statement st(db, "SELECT 1 FROM " + schema + ".sqlite_master WHERE name = 'pairs_meta'");
  return st.ok() && sqlite3_step(st.get()) == SQLITE_ROW;
}

PairStore::PairStore(const FileDecl& decl) : decl_(decl) {}

PairStore::~PairStore() { unbind(); }

void PairStore::bind(Hub* hub, const std::string& schema) {
  unregister();
  stmts_.clear();
  hub_ = hub;
  schema_ = schema;
  packed_ = -1;
  clearHeld();
  dropCaches();
  fresh_.reset(hub);
}

void PairStore::unbind() {
  unregister();
  stmts_.clear();
  clearHeld();
  dropCaches();
  hub_ = nullptr;
  packed_ = -1;
}

void PairStore::unregister() {
  if (!registered_ || !hub_) {
    registered_ = false;
    return;
  }
  auto& h = hub_->holding;
  h.erase(std::remove(h.begin(), h.end(), this), h.end());
  registered_ = false;
}

int PairStore::prepare(int id, const std::string& sql, sqlite3_stmt*& st) {
  if (packed_ < 0 && id != kLayout)
    if (int rc = loadLayout()) return rc;
  auto it = stmts_.find(id);
  if (it == stmts_.end()) {
    auto s = std::make_unique<Statement>(hub_->db, sql);
    if (!s->ok()) {
      st = nullptr;
      return sqlError(s->prepareResult() ? s->prepareResult() : SQLITE_ERROR);
    }
    it = stmts_.emplace(id, std::move(s)).first;
  }
  it->second->reset();
  st = it->second->get();
  sqlite3_clear_bindings(st);
  return Ok;
}

int PairStore::sqlError(int rc) {
  int code = codeOf(rc);
  if (code == Ok) code = DriverError;
  message_ = hub_ ? sqlite3_errmsg(hub_->db) : errorText(code);
  return code;
}

// Files made before the packed layout have a count of messages in each
// chunk (column n) and their lists as varint gaps, a chunk's first message
// among them; they are read and written so.
int PairStore::loadLayout() {
  sqlite3_stmt* st = nullptr;
  if (int rc = prepare(kLayout, "PRAGMA " + schema_ + ".table_info(post)", st)) return rc;
  bool counted = false;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    if (name && std::strcmp(name, "n") == 0) counted = true;
  }
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) return sqlError(rc);
  packed_ = counted ? 0 : 1;
  return Ok;
}

bool PairStore::docWords(sqlite3_stmt* st, int col, std::vector<uint32_t>& words) const {
  if (packed_ != 1) return columnGaps(st, col, words);
  return unpackWords(sqlite3_column_blob(st, col), sqlite3_column_bytes(st, col), words);
}

std::string PairStore::docBlob(const std::vector<uint32_t>& words) const {
  return packed_ == 1 ? packWords(words) : encodeGaps(words);
}

// A chunk of a word read from its first message (column firstCol) and its
// list (idsCol).
bool PairStore::chunkIds(sqlite3_stmt* st, int firstCol, int idsCol,
                         std::vector<uint32_t>& ids) const {
  ids.clear();
  return appendChunk(st, firstCol, idsCol, ids);
}

// Appends the chunk's messages (as chunkIds() reads them).
bool PairStore::appendChunk(sqlite3_stmt* st, int firstCol, int idsCol,
                            std::vector<uint32_t>& ids) const {
  if (packed_ != 1)
    return appendGaps(sqlite3_column_blob(st, idsCol), sqlite3_column_bytes(st, idsCol), ids);
  const int64_t first = sqlite3_column_int64(st, firstCol);
  if (first < 0 || first > static_cast<int64_t>(kLow)) return false;
  ids.push_back(static_cast<uint32_t>(first));
  return unpackGaps(sqlite3_column_blob(st, idsCol), sqlite3_column_bytes(st, idsCol),
                    static_cast<uint64_t>(first) + 1, ids);
}

void PairStore::dropCaches() {
  pairs_ = -1;
  logged_ = -1;
  goneLoaded_ = false;
  gone_.clear();
  forgetLog();
  forgetStored();
  docs_.clear();
  docTop_ = kTopUnknown;
}

void PairStore::forgetStored() {
  stored_.clear();
  storedAt_ = nullptr;
}

void PairStore::forgetLog() {
  logLoaded_ = false;
  log_.clear();
  std::vector<std::vector<uint32_t>*>().swap(logAt_);
  std::vector<std::string>().swap(logPending_);
}

// The pairs written since the log was read into memory go into their
// words' lists: all of them sorted by word at once (each word's pairs
// keep the order they were written in), so that each word's list is
// looked up once, however many writes named it.
void PairStore::settleLog() {
  if (logPending_.empty()) return;
  std::vector<uint64_t> keys;
  takePending(keys);
  std::vector<uint32_t> run;
  (void)forEachRun(keys, run, [this](uint32_t w, const std::vector<uint32_t>& logged) {
    addLogged(logged, logIds(w));
    return 0;
  });
}

void PairStore::takePending(std::vector<uint64_t>& keys) {
  keys.clear();
  // A varint ends at each byte below 0x80: the pairs counted ahead.
  std::size_t pairs = 0;
  for (const std::string& row : logPending_)
    for (const char c : row) pairs += static_cast<unsigned char>(c) < 0x80;
  std::vector<uint64_t> scratch;
  keys.reserve(pairs);
  for (const std::string& row : logPending_) {
    GapReader r(row.data(), static_cast<int>(row.size()));
    while (r.next()) keys.push_back(r.value);
  }
  std::vector<std::string>().swap(logPending_);
  radixSort(keys, scratch, 32);
}

std::vector<uint32_t>& PairStore::logIds(uint32_t wordid) {
  // Words of larger ids are looked up in the tree.
  constexpr uint32_t kAtMost = uint32_t{1} << 22;
  if (wordid >= kAtMost) return log_[wordid];
  if (wordid >= logAt_.size()) logAt_.resize(wordid + 1, nullptr);
  std::vector<uint32_t>*& at = logAt_[wordid];
  if (!at) at = &log_[wordid];
  return *at;
}

// What is cached holds as long as Freshness says.
void PairStore::checkFresh() {
  const bool stale = fresh_.stale(*hub_, true, [this] {
    sqlite3_stmt* st = nullptr;
    int64_t v = -1;
    if (prepare(kVersion, "PRAGMA " + schema_ + ".data_version", st) == Ok) {
      if (sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
      sqlite3_reset(st);
    }
    return v;
  });
  if (stale) dropCaches();
}

int PairStore::savepoint(const char* name) {
  int rc = exec(hub_->db, std::string("SAVEPOINT ") + name);
  return rc == SQLITE_OK ? Ok : sqlError(rc);
}

int PairStore::release(const char* name) {
  int rc = exec(hub_->db, std::string("RELEASE ") + name);
  if (rc == SQLITE_OK) return Ok;
  int code = sqlError(rc);
  rollbackTo(name);
  return code;
}

void PairStore::rollbackTo(const char* name) {
  if (!sqlite3_get_autocommit(hub_->db))
    exec(hub_->db, std::string("ROLLBACK TO ") + name + ";RELEASE " + name);
  dropCaches();
}

// Runs the body in a savepoint of its own: all of it, or on a failure none
// of it, with the failure's message kept.
int PairStore::inSavepoint(const char* name, const std::function<int()>& body) {
  if (int rc = savepoint(name)) return rc;
  int rc = body();
  if (rc == Ok) rc = release(name);
  if (rc) {
    const std::string keep = message_;
    rollbackTo(name);
    message_ = keep;
  }
  return rc;
}

int PairStore::loadMeta() {
  if (pairs_ >= 0 && logged_ >= 0) return Ok;
  sqlite3_stmt* st = nullptr;
  if (int rc =
          prepare(kMeta, "SELECT pairs, logged FROM " + schema_ + ".pairs_meta WHERE id = 1", st))
    return rc;
  int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    pairs_ = sqlite3_column_int64(st, 0);
    logged_ = sqlite3_column_int64(st, 1);
  }
  sqlite3_reset(st);
  if (rc == SQLITE_ROW) return Ok;
  if (rc == SQLITE_DONE) {
    message_ = "the count of pairs is missing";
    return DriverError;
  }
  return sqlError(rc);
}

int PairStore::setMeta(int64_t pairsDelta, int64_t loggedDelta, bool loggedZero) {
  if (int rc = loadMeta()) return rc;
  sqlite3_stmt* st = nullptr;
  if (int rc =
          prepare(kSetMeta,
                  "UPDATE " + schema_ + ".pairs_meta SET pairs = ?1, logged = ?2 WHERE id = 1", st))
    return rc;
  const int64_t p = pairs_ + pairsDelta;
  const int64_t l = loggedZero ? 0 : logged_ + loggedDelta;
  sqlite3_bind_int64(st, 1, p);
  sqlite3_bind_int64(st, 2, l);
  int rc = sqlite3_step(st);
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) return sqlError(rc);
  pairs_ = p;
  logged_ = l;
  return Ok;
}

int PairStore::loadGone() {
  if (goneLoaded_) return Ok;
  sqlite3_stmt* st = nullptr;
  if (int rc = prepare(kGone, "SELECT wordid FROM " + schema_ + ".gone", st)) return rc;
  gone_.clear();
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW)
    gone_.insert(static_cast<uint32_t>(sqlite3_column_int64(st, 0)));
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) return sqlError(rc);
  goneLoaded_ = true;
  return Ok;
}

// The log's pairs by word, without those of gone words.
int PairStore::loadLog() {
  if (logLoaded_) {
    settleLog();
    return Ok;
  }
  forgetLog();
  if (int rc = readLogLists()) return rc;
  logLoaded_ = true;
  return Ok;
}

int PairStore::readDoc(uint32_t sysid, std::vector<uint32_t>& words, bool& exists) {
  if (auto it = erasedDocs_.find(sysid); it != erasedDocs_.end()) {
    words = it->second;
    exists = !words.empty();
    return Ok;
  }
  if (auto it = docs_.find(sysid); it != docs_.end()) {
    words = it->second;
    exists = !words.empty();
    return Ok;
  }
  sqlite3_stmt* st = nullptr;
  words.clear();
  exists = false;
  if (docTop_ == kTopUnknown) {
    if (int rc = prepare(kDocTop, "SELECT max(sysid) FROM " + schema_ + ".doc", st)) return rc;
    const int rc = sqlite3_step(st);
    docTop_ = rc == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL
                  ? sqlite3_column_int64(st, 0)
                  : -1;
    sqlite3_reset(st);
    if (rc != SQLITE_ROW) {
      docTop_ = kTopUnknown;
      return sqlError(rc);
    }
  }
  // Past the last row (a message new to the file, as an indexing run's):
  // nothing to read.
  if (static_cast<int64_t>(sysid) > docTop_) return Ok;
  if (int rc = prepare(kDocGet, "SELECT words FROM " + schema_ + ".doc WHERE sysid = ?1", st))
    return rc;
  sqlite3_bind_int64(st, 1, sysid);
  int rc = sqlite3_step(st);
  bool good = true;
  if (rc == SQLITE_ROW) {
    exists = true;
    good = docWords(st, 0, words);
  }
  sqlite3_reset(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return sqlError(rc);
  if (!good) {
    message_ = "the words of a message are damaged";
    return DriverError;
  }
  if (docs_.size() >= 4096) docs_.clear();
  docs_.emplace(sysid, words);
  return Ok;
}

int PairStore::writeDoc(uint32_t sysid, const std::vector<uint32_t>& words, bool stored) {
  docs_.erase(sysid);
  sqlite3_stmt* st = nullptr;
  if (words.empty()) {
    if (int rc = prepare(kDocDelete, "DELETE FROM " + schema_ + ".doc WHERE sysid = ?1", st))
      return rc;
    sqlite3_bind_int64(st, 1, sysid);
  } else {
    // The old row goes by a statement of its own: see writeWordChunks().
    if (stored) {
      if (int rc = prepare(kDocDelete, "DELETE FROM " + schema_ + ".doc WHERE sysid = ?1", st))
        return rc;
      sqlite3_bind_int64(st, 1, sysid);
      const int gone = sqlite3_step(st);
      sqlite3_reset(st);
      if (gone != SQLITE_DONE) return sqlError(gone);
    }
    if (int rc = prepare(kDocPut, "INSERT INTO " + schema_ + ".doc VALUES (?1, ?2)", st)) return rc;
    if (docTop_ != kTopUnknown) docTop_ = std::max<int64_t>(docTop_, sysid);
    sqlite3_bind_int64(st, 1, sysid);
    std::string blob = docBlob(words);
    sqlite3_bind_blob(st, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
  }
  int rc = sqlite3_step(st);
  sqlite3_reset(st);
  return rc == SQLITE_DONE ? Ok : sqlError(rc);
}

// ---- writing -------------------------------------------------------------------

int PairStore::add(uint32_t sysid, uint32_t wordid) {
  if (erasedCount_ > 0)
    if (int rc = writeErased()) return rc;
  if (fresh_.rolledBack(*hub_)) checkFresh();
  // Adds come message after message: the last one's words are at hand.
  if (!storedAt_ || storedSys_ != sysid) {
    auto known = stored_.find(sysid);
    if (known == stored_.end()) {
      checkFresh();
      if (int rc = loadGone()) return rc;
      std::vector<uint32_t> words;
      bool exists;
      if (int rc = readDoc(sysid, words, exists)) return rc;
      std::erase_if(words, [&](uint32_t w) { return gone_.count(w) != 0; });
      known = stored_.emplace(sysid, std::move(words)).first;
    }
    storedSys_ = sysid;
    storedAt_ = &known->second;
  }
  const uint64_t key = (static_cast<uint64_t>(sysid) << 32) | wordid;
  if (std::binary_search(storedAt_->begin(), storedAt_->end(), wordid) || !holdNew(key)) {
    message_ = errorText(DuplicateKey);
    return DuplicateKey;
  }
  held_.push_back(key);
  return hold();
}

// False when the pair is held already. Pairs added in ascending order (an
// indexing flush adds them so) need no set: each is past every held one.
bool PairStore::holdNew(uint64_t key) {
  if (heldAscending_ && (held_.empty() || key > held_.back())) return true;
  if (heldAscending_) {
    for (uint64_t k : held_) heldSet_.insert(k);
    heldAscending_ = false;
  }
  return heldSet_.insert(key);
}

void PairStore::clearHeld() {
  held_.clear();
  heldSet_.clear();
  heldAscending_ = true;
}

// A write just held stays so until the commit of its transaction or stream;
// outside of both it is written at once, or not at all.
int PairStore::hold() {
  if (!registered_) {
    hub_->holding.push_back(this);
    registered_ = true;
  }
  if (hub_->explicitTx || hub_->implicitTx) return Ok;
  int rc = writeHeld();
  if (rc) dropHeld();
  return rc;
}

void PairStore::dropHeld() {
  clearHeld();
  forgetStored();
  erasedDocs_.clear();
  erasedIds_.clear();
  erasedCount_ = 0;
  unregister();
}

// Writes the held pairs (added or erased) in one step of the current
// transaction (or one of its own); on a failure nothing of them is written
// and they stay held.
int PairStore::writeHeld() {
  if (erasedCount_ > 0) return writeErased();
  if (held_.empty()) return Ok;
  if (int rc = inSavepoint("vm_pairs", [this] { return writeHeldNow(); })) return rc;
  clearHeld();
  forgetStored();
  unregister();
  // A large log moves into the word side; when it cannot, it stays a log.
  if (logged_ >= kMergePairs) (void)merge();
  return Ok;
}

int PairStore::writeHeldNow() {
  checkFresh();
  if (int rc = loadGone()) return rc;
  if (int rc = loadMeta()) return rc;
  if (!std::is_sorted(held_.begin(), held_.end())) std::sort(held_.begin(), held_.end());
  // held_ runs by message, then word: its pairs turned round and put in
  // word order, each word's messages stay in order.
  std::vector<uint64_t> keys, scratch;
  keys.reserve(held_.size());
  for (uint64_t k : held_) keys.push_back((k << 32) | (k >> 32));
  radixSort(keys, scratch, 32);
  std::vector<uint64_t>().swap(scratch);
  // Words erased whole and added again (each looked up once): their old
  // pairs go first.
  std::vector<uint32_t> back;
  if (!gone_.empty())
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto w = static_cast<uint32_t>(keys[i] >> 32);
      if ((i == 0 || w != static_cast<uint32_t>(keys[i - 1] >> 32)) && gone_.count(w))
        back.push_back(w);
    }
  for (uint32_t w : back)
    if (int rc = reAddGone(w)) return rc;
  // The message side: each message's row written once.
  std::vector<uint32_t> words, run, merged;
  const int written =
      forEachRun(held_, run, [&](uint32_t sysid, const std::vector<uint32_t>& added) {
        bool exists;
        if (int rc = readDoc(sysid, words, exists)) return rc;
        if (exists) {
          // Words gone for good are left out of the new row.
          words.erase(std::remove_if(words.begin(), words.end(),
                                     [&](uint32_t w) { return gone_.count(w) != 0; }),
                      words.end());
        }
        merged.clear();
        std::merge(words.begin(), words.end(), added.begin(), added.end(),
                   std::back_inserter(merged));
        if (std::adjacent_find(merged.begin(), merged.end()) != merged.end()) {
          message_ = errorText(DuplicateKey);
          return static_cast<int>(DuplicateKey);
        }
        return writeDoc(sysid, merged, exists);
      });
  if (written) return written;
  // The word side: one row of the log.
  std::string blob = encodeGaps(keys);
  sqlite3_stmt* st = nullptr;
  if (int rc = prepare(kLogInsert, "INSERT INTO " + schema_ + ".log (pairs) VALUES (?1)", st))
    return rc;
  sqlite3_bind_blob(st, 1, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
  int rc = sqlite3_step(st);
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) return sqlError(rc);
  const auto n = static_cast<int64_t>(held_.size());
  if (int rc2 = setMeta(n, n)) return rc2;
  // The log held in memory takes the row's pairs when it is next read
  // (the statement is bound again before it runs again).
  if (logLoaded_) logPending_.push_back(std::move(blob));
  return Ok;
}

// A gone word comes back: the doc rows that still name it forget it, and
// its dead pairs leave the log (a merge skips them).
int PairStore::reAddGone(uint32_t wordid) {
  if (int rc = loadMeta()) return rc;
  if (logged_ > 0)
    if (int rc = mergeNow()) return rc;
  sqlite3_stmt* st = nullptr;
  if (int rc = prepare(kGoneIds, "SELECT ids FROM " + schema_ + ".gone WHERE wordid = ?1", st))
    return rc;
  sqlite3_bind_int64(st, 1, wordid);
  std::vector<uint32_t> ids;
  int rc = sqlite3_step(st);
  bool good = rc != SQLITE_ROW || columnGaps(st, 0, ids);
  sqlite3_reset(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return sqlError(rc);
  if (!good) {
    message_ = "a gone word's messages are damaged";
    return DriverError;
  }
  std::vector<uint32_t> words;
  for (uint32_t s : ids) {
    bool exists;
    if (int r = readDoc(s, words, exists)) return r;
    auto it = std::lower_bound(words.begin(), words.end(), wordid);
    if (it == words.end() || *it != wordid) continue;
    words.erase(it);
    if (int r = writeDoc(s, words)) return r;
  }
  if (int r = prepare(kGoneDelete, "DELETE FROM " + schema_ + ".gone WHERE wordid = ?1", st))
    return r;
  sqlite3_bind_int64(st, 1, wordid);
  rc = sqlite3_step(st);
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) return sqlError(rc);
  gone_.erase(wordid);
  forgetStored();
  return Ok;
}

// The words of a bucket as stored (none: no row).
int PairStore::readBucket(int64_t key, std::vector<SmallWord>& words) {
  words.clear();
  return readBucketRow(
      key, [&](const void* blob, int bytes) { return unpackBucket(blob, bytes, key, words); });
}

// The bucket's row, when it has one, to decode(blob, bytes): false when it
// is damaged.
int PairStore::readBucketRow(int64_t key, const std::function<bool(const void*, int)>& decode) {
  sqlite3_stmt* st = nullptr;
  if (int rc = prepare(kBucketGet,
                       "SELECT ids FROM " + schema_ + ".post WHERE wordid = ?1 AND first = 0", st))
    return rc;
  sqlite3_bind_int64(st, 1, key);
  int rc = sqlite3_step(st);
  const bool good =
      rc != SQLITE_ROW || decode(sqlite3_column_blob(st, 0), sqlite3_column_bytes(st, 0));
  sqlite3_reset(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return sqlError(rc);
  if (!good) {
    message_ = "a bucket of words is damaged";
    return DriverError;
  }
  return Ok;
}

// Makes the bucket of the word the one held (the one held before is
// written first when it changed).
int PairStore::takeBucket(Bucket& b, uint32_t wordid) {
  const int64_t key = bucketOf(wordid);
  if (b.key == key) return Ok;
  if (int rc = putBucket(b)) return rc;
  b.key = key;
  b.stored = key < b.noneFrom;
  if (!b.stored) {
    b.words.clear();
    return Ok;
  }
  return readBucket(key, b.words);
}

// Writes the held bucket when it changed: a delete and a plain insert (see
// writeWordChunks()), or only the delete when no word is left.
int PairStore::putBucket(Bucket& b) {
  if (!b.dirty) return Ok;
  sqlite3_stmt* st = nullptr;
  int rc = SQLITE_DONE;
  if (b.stored) {
    if (int r = prepare(kBucketDelete,
                        "DELETE FROM " + schema_ + ".post WHERE wordid = ?1 AND first = 0", st))
      return r;
    sqlite3_bind_int64(st, 1, b.key);
    rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return sqlError(rc);
  }
  if (!b.words.empty()) {
    if (int r = prepare(kBucketPut, "INSERT INTO " + schema_ + ".post VALUES (?1, 0, ?2)", st))
      return r;
    const std::string blob = packBucket(b.words);
    sqlite3_bind_int64(st, 1, b.key);
    sqlite3_bind_blob(st, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
    rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return sqlError(rc);
  }
  b.dirty = false;
  return Ok;
}

// The word's entry in the held bucket (end(): none).
std::vector<SmallWord>::iterator PairStore::inBucket(Bucket& b, uint32_t wordid) {
  auto it = std::lower_bound(b.words.begin(), b.words.end(), wordid,
                             [](const SmallWord& sw, uint32_t w) { return sw.word < w; });
  return it != b.words.end() && it->word == wordid ? it : b.words.end();
}

// Puts a word new to the held bucket into it.
void PairStore::addToBucket(Bucket& b, uint32_t wordid, std::vector<uint32_t> ids) {
  auto it = std::lower_bound(b.words.begin(), b.words.end(), wordid,
                             [](const SmallWord& sw, uint32_t w) { return sw.word < w; });
  b.words.insert(it, SmallWord{wordid, std::move(ids)});
  b.dirty = true;
}

// Appends the message ids of every stored chunk of the word, in order, or
// those of its entry in its bucket.
int PairStore::readWordChunks(uint32_t wordid, std::vector<uint32_t>& ids) {
  sqlite3_stmt* st = nullptr;
  if (int rc = prepare(
          kPostWord, "SELECT first, ids FROM " + schema_ + ".post WHERE wordid = ?1 ORDER BY first",
          st))
    return rc;
  sqlite3_bind_int64(st, 1, wordid);
  std::vector<uint32_t> chunk;
  bool found = false;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    if (!chunkIds(st, 0, 1, chunk)) {
      sqlite3_reset(st);
      message_ = "a chunk of a word is damaged";
      return DriverError;
    }
    ids.insert(ids.end(), chunk.begin(), chunk.end());
    found = true;
  }
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) return sqlError(rc);
  if (found || packed_ != 1) return Ok;
  Bucket b;
  if (int r = takeBucket(b, wordid)) return r;
  auto it = inBucket(b, wordid);
  if (it != b.words.end()) ids.insert(ids.end(), it->ids.begin(), it->ids.end());
  return Ok;
}

// Removes every stored chunk of the word, or its entry in its bucket.
int PairStore::deleteWordChunks(uint32_t wordid) {
  sqlite3_stmt* st = nullptr;
  if (int rc = prepare(kPostDeleteWord, "DELETE FROM " + schema_ + ".post WHERE wordid = ?1", st))
    return rc;
  sqlite3_bind_int64(st, 1, wordid);
  const int rc = sqlite3_step(st);
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) return sqlError(rc);
  if (packed_ != 1 || sqlite3_changes(hub_->db) > 0) return Ok;
  Bucket b;
  if (int r = takeBucket(b, wordid)) return r;
  auto it = inBucket(b, wordid);
  if (it == b.words.end()) return Ok;
  b.words.erase(it);
  b.dirty = true;
  return putBucket(b);
}

// Removes the word's chunk that starts at the message (none: nothing).
int PairStore::deleteChunk(uint32_t wordid, int64_t first) {
  sqlite3_stmt* st = nullptr;
  if (int rc = prepare(kPostDeleteOne,
                       "DELETE FROM " + schema_ + ".post WHERE wordid = ?1 AND first = ?2", st))
    return rc;
  sqlite3_bind_int64(st, 1, wordid);
  sqlite3_bind_int64(st, 2, first);
  const int rc = sqlite3_step(st);
  sqlite3_reset(st);
  return rc == SQLITE_DONE ? Ok : sqlError(rc);
}

// A chunk that replaces one of the same start is written as a delete and a
// plain insert, not as INSERT OR REPLACE: a statement that may replace rows
// keeps a statement journal, and while a savepoint is open (a merge runs
// in one) the statement journals of every chunk pile up in memory, since
// temporary files live in memory with this cipher.
int PairStore::writeWordChunks(uint32_t wordid, const std::vector<uint32_t>& ids,
                               bool replaceFirst) {
  sqlite3_stmt* st = nullptr;
  std::vector<uint32_t> part;
  for (std::size_t i = 0; i < ids.size(); i += kChunk) {
    part.assign(ids.begin() + static_cast<std::ptrdiff_t>(i),
                ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), i + kChunk)));
    if (i == 0 && replaceFirst)
      if (int rc = deleteChunk(wordid, part.front())) return rc;
    if (int rc = prepare(kPostPut,
                         "INSERT INTO " + schema_ + ".post VALUES (?1, ?2, " +
                             (packed_ == 1 ? "?4)" : "?3, ?4)"),
                         st))
      return rc;
    // A packed chunk's list leaves out its first message, which its key
    // holds.
    std::string blob = packed_ == 1 ? packGaps(part.begin() + 1, part.end(), part.front() + 1ull)
                                    : encodeGaps(part);
    sqlite3_bind_int64(st, 1, wordid);
    sqlite3_bind_int64(st, 2, part.front());
    sqlite3_bind_int64(st, 3, static_cast<int64_t>(part.size()));
    sqlite3_bind_blob(st, 4, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return sqlError(rc);
  }
  return Ok;
}

int PairStore::merge() {
  if (int rc = writeHeld()) return rc;
  checkFresh();
  if (int rc = loadMeta()) return rc;
  if (logged_ == 0) return Ok;
  return inSavepoint("vm_merge", [this] { return mergeNow(); });
}

// The log's rows as stored, in order; later when each row's messages all
// come after those of the rows before (an indexing run's rows do), so that
// a word's messages are in order when taken row after row.
int PairStore::readLogRows(LogRows& rows, bool& later) {
  rows.bytes.clear();
  rows.ends.clear();
  later = true;
  sqlite3_stmt* st = nullptr;
  // The buffer made once at its size: one block, rather than the blocks it
  // grew through left behind in the heap.
  if (int rc =
          prepare(kLogBytes, "SELECT total(length(pairs)), count(*) FROM " + schema_ + ".log", st))
    return rc;
  int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    rows.bytes.reserve(static_cast<std::size_t>(sqlite3_column_double(st, 0)));
    rows.ends.reserve(static_cast<std::size_t>(sqlite3_column_int64(st, 1)));
  }
  sqlite3_reset(st);
  if (rc != SQLITE_ROW) return sqlError(rc);
  if (int r = prepare(kLogRows, "SELECT pairs FROM " + schema_ + ".log ORDER BY seq", st)) return r;
  int64_t lastMessage = -1;
  bool bad = false;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const auto* blob = static_cast<const char*>(sqlite3_column_blob(st, 0));
    const int bytes = sqlite3_column_bytes(st, 0);
    if (blob) rows.bytes.append(blob, static_cast<std::size_t>(bytes));
    rows.ends.push_back(rows.bytes.size());
    const std::string_view row = rows.row(rows.size() - 1);
    GapReader r(row.data(), static_cast<int>(row.size()));
    int64_t first = std::numeric_limits<int64_t>::max(), last = -1;
    while (r.next()) {
      first = std::min<int64_t>(first, r.value & kLow);
      last = std::max<int64_t>(last, r.value & kLow);
    }
    bad = bad || r.bad;
    if (last < 0) continue;
    later = later && first > lastMessage;
    lastMessage = std::max(lastMessage, last);
  }
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) return sqlError(rc);
  if (bad) {
    message_ = "a row of the log is damaged";
    return DriverError;
  }
  return Ok;
}

namespace {

// Each word of rows whose messages come later row after row (see
// readLogRows), in word order, with its messages in order: each row's next
// word is kept in a heap, and a word's messages are taken from its rows in
// their order. Words of gone are passed over. Stops at the first failure
// of take(word, ids).
template <class Take>
int takeLogWords(const PairStore::LogRows& rows, const std::unordered_set<uint32_t>& gone,
                 Take take) {
  std::vector<GapReader> at;
  at.reserve(rows.size());
  // (word << 32) | row, least first.
  std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>> next;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    at.emplace_back(rows.row(i).data(), static_cast<int>(rows.row(i).size()));
    if (at.back().next()) next.push((at.back().value >> 32 << 32) | i);
  }
  std::vector<uint32_t> ids;
  while (!next.empty()) {
    const auto w = static_cast<uint32_t>(next.top() >> 32);
    ids.clear();
    while (!next.empty() && (next.top() >> 32) == w) {
      const std::size_t i = next.top() & PairStore::kLow;
      next.pop();
      GapReader& r = at[i];
      bool more;
      do {
        const auto s = static_cast<uint32_t>(r.value);
        if (ids.empty() || ids.back() != s) ids.push_back(s);
      } while ((more = r.next()) && (r.value >> 32) == w);
      if (more) next.push((r.value >> 32 << 32) | i);
    }
    if (gone.count(w)) continue;
    if (int rc = take(w, ids)) return rc;
  }
  return Ok;
}

// The pairs of the log's rows (not in message order: see takeLogWords for
// rows that are) as keys (wordid << 32) | sysid, ascending, without those of
// gone words: each row's keys are ascending, and the rows are merged.
void logKeys(const PairStore::LogRows& rows, const std::unordered_set<uint32_t>& gone,
             std::vector<uint64_t>& keys) {
  std::vector<std::size_t> runs{0};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    GapReader r(rows.row(i).data(), static_cast<int>(rows.row(i).size()));
    while (r.next())
      if (!gone.count(static_cast<uint32_t>(r.value >> 32))) keys.push_back(r.value);
    if (keys.size() > runs.back()) runs.push_back(keys.size());
  }
  // Neighbouring runs merged until one is left.
  for (std::size_t width = 1; width + 1 < runs.size(); width *= 2)
    for (std::size_t i = 0; i + width + 1 < runs.size(); i += 2 * width) {
      const std::size_t end = runs[std::min(i + 2 * width, runs.size() - 1)];
      std::inplace_merge(keys.begin() + static_cast<std::ptrdiff_t>(runs[i]),
                         keys.begin() + static_cast<std::ptrdiff_t>(runs[i + width]),
                         keys.begin() + static_cast<std::ptrdiff_t>(end));
    }
}

}  // namespace

int PairStore::readLogLists() {
  if (int rc = loadGone()) return rc;
  LogRows rows;
  bool later;
  if (int rc = readLogRows(rows, later)) return rc;
  // Rows in message order give each word's list as it stands.
  if (later)
    return takeLogWords(rows, gone_, [this](uint32_t w, const std::vector<uint32_t>& ids) {
      log_.emplace_hint(log_.end(), w, ids);
      return Ok;
    });
  std::vector<uint64_t> keys;
  if (logged_ > 0) keys.reserve(static_cast<std::size_t>(logged_));
  logKeys(rows, gone_, keys);
  std::vector<uint32_t> ids;
  return forEachRun(keys, ids, [this](uint32_t w, const std::vector<uint32_t>& run) {
    log_.emplace_hint(log_.end(), w, run);
    return 0;
  });
}

// The log into the word side, word after word in one pass; the pairs of
// gone words are left out. The log is read as one array of keys unless its
// pairs are in memory already.
int PairStore::mergeNow() {
  if (int rc = loadMeta()) return rc;
  if (logged_ == 0) return Ok;
  sqlite3_stmt* last = nullptr;
  if (int rc = prepare(kPostLast,
                       "SELECT first, ids FROM " + schema_ +
                           ".post WHERE wordid = ?1 ORDER BY first DESC LIMIT 1",
                       last))
    return rc;
  // Words past the last one with chunks of its own have none: they are not
  // looked for (a merge writes a word's chunks only when it comes to it).
  sqlite3_stmt* top = nullptr;
  if (int rc = prepare(
          kPostTop,
          "SELECT wordid FROM " + schema_ + ".post WHERE wordid < ?1 ORDER BY wordid DESC LIMIT 1",
          top))
    return rc;
  sqlite3_bind_int64(top, 1, kBucketKey);
  int topRc = sqlite3_step(top);
  const int64_t lastChunked = topRc == SQLITE_ROW ? sqlite3_column_int64(top, 0) : -1;
  sqlite3_reset(top);
  if (topRc != SQLITE_ROW && topRc != SQLITE_DONE) return sqlError(topRc);
  // Nor have buckets past the last one stored: they are not read, and
  // nothing is deleted before they are written.
  sqlite3_bind_int64(top, 1, std::numeric_limits<int64_t>::max());
  topRc = sqlite3_step(top);
  const int64_t lastStored = topRc == SQLITE_ROW ? sqlite3_column_int64(top, 0) : -1;
  sqlite3_reset(top);
  if (topRc != SQLITE_ROW && topRc != SQLITE_DONE) return sqlError(topRc);
  std::vector<uint32_t> chunk, all;
  Bucket b;
  b.noneFrom = std::max(lastStored + 1, kBucketKey);
  auto mergeWord = [&](uint32_t w, const std::vector<uint32_t>& ids) -> int {
    if (packed_ == 1) {
      // A word of the bucket stays there unless it grows past it.
      if (int r = takeBucket(b, w)) return r;
      auto in = inBucket(b, w);
      if (in != b.words.end()) {
        all.clear();
        std::merge(in->ids.begin(), in->ids.end(), ids.begin(), ids.end(), std::back_inserter(all));
        all.erase(std::unique(all.begin(), all.end()), all.end());
        b.dirty = true;
        if (all.size() <= kSmall) {
          in->ids = all;
          return Ok;
        }
        b.words.erase(in);
        return writeWordChunks(w, all);
      }
    }
    int rc = SQLITE_DONE;
    if (w <= lastChunked) {
      sqlite3_reset(last);
      sqlite3_bind_int64(last, 1, w);
      rc = sqlite3_step(last);
    }
    bool have = rc == SQLITE_ROW;
    bool good = !have || chunkIds(last, 0, 1, chunk);
    sqlite3_reset(last);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return sqlError(rc);
    if (!good || (have && chunk.empty())) {
      message_ = "a chunk of a word is damaged";
      return DriverError;
    }
    if (!have && packed_ == 1 && ids.size() <= kSmall) {
      addToBucket(b, w, ids);
      return Ok;
    }
    if (!have || ids.front() > chunk.back()) {
      // After every stored message of the word (indexing in message order):
      // the last chunk fills up, new ones follow.
      if (have && chunk.size() < kChunk) {
        all = chunk;
        all.insert(all.end(), ids.begin(), ids.end());
        if (int r = writeWordChunks(w, all, true)) return r;
      } else if (int r = writeWordChunks(w, ids)) {
        return r;
      }
      return Ok;
    }
    // Among the stored ones: the word's chunks are written again.
    all.clear();
    if (int r = readWordChunks(w, all)) return r;
    std::vector<uint32_t> merged;
    std::merge(all.begin(), all.end(), ids.begin(), ids.end(), std::back_inserter(merged));
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    if (int r = deleteWordChunks(w)) return r;
    return writeWordChunks(w, merged);
  };
  if (logLoaded_) {
    // The pairs written since the log was read are taken with its lists,
    // word by word in word order, rather than put into them first.
    std::vector<uint64_t> keys;
    takePending(keys);
    auto it = log_.begin();
    // The log's words before `before` that no later pair names.
    auto mergeLogUpTo = [&](uint64_t before) -> int {
      for (; it != log_.end() && it->first < before; ++it)
        if (!it->second.empty())
          if (int r = mergeWord(it->first, it->second)) return r;
      return Ok;
    };
    std::vector<uint32_t> run, both;
    const int merged =
        forEachRun(keys, run, [&](uint32_t w, const std::vector<uint32_t>& logged) -> int {
          if (int r = mergeLogUpTo(w)) return r;
          both.clear();
          if (it != log_.end() && it->first == w) both = (it++)->second;
          addLogged(logged, both);
          return mergeWord(w, both);
        });
    if (merged) return merged;
    if (int r = mergeLogUpTo(uint64_t{1} << 32)) return r;
  } else {
    // Rows in message order are merged word by word as they stand, others
    // as one array of keys.
    if (int r = loadGone()) return r;
    LogRows rows;
    bool later;
    if (int r = readLogRows(rows, later)) return r;
    if (later) {
      if (int r = takeLogWords(rows, gone_, mergeWord)) return r;
    } else {
      std::vector<uint64_t> keys;
      logKeys(rows, gone_, keys);
      rows = LogRows();
      std::vector<uint32_t> ids;
      for (std::size_t i = 0; i < keys.size();) {
        const auto w = static_cast<uint32_t>(keys[i] >> 32);
        ids.clear();
        for (; i < keys.size() && (keys[i] >> 32) == w; ++i)
          if (ids.empty() || ids.back() != static_cast<uint32_t>(keys[i]))
            ids.push_back(static_cast<uint32_t>(keys[i]));
        if (int r = mergeWord(w, ids)) return r;
      }
    }
  }
  if (int r = putBucket(b)) return r;
  int rc = exec(hub_->db, "DELETE FROM " + schema_ + ".log");
  if (rc != SQLITE_OK) return sqlError(rc);
  if (int r = setMeta(0, 0, true)) return r;
  // The log's pages leave the file (a file made before incremental
  // vacuuming keeps them free for the next log).
  rc = exec(hub_->db, "PRAGMA " + schema_ + ".incremental_vacuum");
  if (rc != SQLITE_OK) return sqlError(rc);
  // The next log is read from the file when a read needs it, not kept in
  // memory by every write meanwhile.
  forgetLog();
  return Ok;
}

int PairStore::flushLargeLog() {
  checkFresh();
  if (int rc = loadMeta()) return rc;
  return logged_ >= kMergePairs ? merge() : Ok;
}

int PairStore::erase(uint32_t sysid, uint32_t wordid) {
  if (!held_.empty())
    if (int rc = writeHeld()) return rc;
  checkFresh();
  if (int rc = loadMeta()) return rc;
  // The log's pairs move into the word side first.
  if (logged_ > 0)
    if (int rc = merge()) return rc;
  if (int rc = loadGone()) return rc;
  if (gone_.count(wordid)) {
    message_ = errorText(NotAvailable);
    return NotAvailable;
  }
  std::vector<uint32_t> words;
  bool exists;
  if (int rc = readDoc(sysid, words, exists)) return rc;
  auto it = std::lower_bound(words.begin(), words.end(), wordid);
  if (it == words.end() || *it != wordid) {
    message_ = errorText(NotAvailable);
    return NotAvailable;
  }
  words.erase(it);
  erasedDocs_[sysid] = std::move(words);
  erasedIds_[wordid].push_back(sysid);
  ++erasedCount_;
  stored_.erase(sysid);
  storedAt_ = nullptr;
  return hold();
}

int PairStore::writeErased() {
  if (erasedCount_ == 0) return Ok;
  if (int rc = inSavepoint("vm_erase", [this] { return writeErasedNow(); })) return rc;
  erasedDocs_.clear();
  erasedIds_.clear();
  erasedCount_ = 0;
  unregister();
  return Ok;
}

// Each message's row written once, and each chunk that holds erased
// messages once, whatever the number of erases.
int PairStore::writeErasedNow() {
  for (const auto& [sysid, words] : erasedDocs_)
    if (int rc = writeDoc(sysid, words)) return rc;
  sqlite3_stmt* at = nullptr;
  if (int rc = prepare(kPostAt,
                       "SELECT first, ids FROM " + schema_ +
                           ".post WHERE wordid = ?1 AND first <= ?2 ORDER BY first DESC LIMIT 1",
                       at))
    return rc;
  auto lacking = [&] {
    message_ = "the word side lacks a pair the message side holds";
    return DriverError;
  };
  std::vector<uint32_t> chunk, kept;
  Bucket b;
  for (auto& [wordid, ids] : erasedIds_) {
    std::sort(ids.begin(), ids.end());
    if (packed_ == 1) {
      if (int rc = takeBucket(b, wordid)) return rc;
      auto in = inBucket(b, wordid);
      if (in != b.words.end()) {
        kept.clear();
        std::set_difference(in->ids.begin(), in->ids.end(), ids.begin(), ids.end(),
                            std::back_inserter(kept));
        if (kept.size() + ids.size() != in->ids.size()) return lacking();
        if (kept.empty())
          b.words.erase(in);
        else
          in->ids = kept;
        b.dirty = true;
        continue;
      }
    }
    for (std::size_t i = 0; i < ids.size();) {
      // The chunk that holds the next erased message.
      sqlite3_reset(at);
      sqlite3_bind_int64(at, 1, wordid);
      sqlite3_bind_int64(at, 2, ids[i]);
      int rc = sqlite3_step(at);
      const int64_t first = rc == SQLITE_ROW ? sqlite3_column_int64(at, 0) : -1;
      const bool good = rc == SQLITE_ROW && chunkIds(at, 0, 1, chunk);
      sqlite3_reset(at);
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) return sqlError(rc);
      if (!good) return lacking();
      // Every erased message up to its last one leaves it; each must be
      // there.
      kept.clear();
      std::size_t j = i;
      for (uint32_t id : chunk) {
        if (j < ids.size() && ids[j] < id) return lacking();
        if (j < ids.size() && ids[j] == id) {
          ++j;
          continue;
        }
        kept.push_back(id);
      }
      if (j == i) return lacking();
      i = j;
      // The chunk goes by its start; what is left of it follows under its
      // own first message.
      if (int r = deleteChunk(wordid, first)) return r;
      if (!kept.empty())
        if (int r = writeWordChunks(wordid, kept)) return r;
    }
  }
  if (int rc = putBucket(b)) return rc;
  return setMeta(-erasedCount_, 0);
}

int PairStore::eraseWord(uint32_t wordid, int64_t& erased) {
  erased = 0;
  if (int rc = writeHeld()) return rc;
  checkFresh();
  if (int rc = loadMeta()) return rc;
  if (int rc = loadGone()) return rc;
  if (logged_ > 0)
    if (int rc = loadLog()) return rc;
  std::vector<uint32_t> ids;
  auto body = [&]() -> int {
    if (int rc = readWordChunks(wordid, ids)) return rc;
    auto lg = log_.find(wordid);
    if (lg != log_.end()) {
      std::vector<uint32_t> both;
      std::merge(ids.begin(), ids.end(), lg->second.begin(), lg->second.end(),
                 std::back_inserter(both));
      ids.swap(both);
    }
    if (ids.empty()) return Ok;
    if (int r = deleteWordChunks(wordid)) return r;
    // A word already gone has no pairs: its row is new.
    sqlite3_stmt* st = nullptr;
    if (int r = prepare(kGonePut, "INSERT INTO " + schema_ + ".gone VALUES (?1, ?2)", st)) return r;
    std::string blob = encodeGaps(ids);
    sqlite3_bind_int64(st, 1, wordid);
    sqlite3_bind_blob(st, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return sqlError(rc);
    return setMeta(-static_cast<int64_t>(ids.size()), 0);
  };
  if (int rc = inSavepoint("vm_word", body)) return rc;
  if (!ids.empty()) {
    gone_.insert(wordid);
    log_.erase(wordid);
    if (wordid < logAt_.size()) logAt_[wordid] = nullptr;
    forgetStored();
  }
  erased = static_cast<int64_t>(ids.size());
  return Ok;
}

int PairStore::cleanGone() {
  if (int rc = writeHeld()) return rc;
  checkFresh();
  auto body = [&]() -> int {
    if (int rc = mergeNow()) return rc;
    sqlite3_stmt* st = nullptr;
    if (int rc = prepare(kGoneIds + 100, "SELECT wordid, ids FROM " + schema_ + ".gone", st))
      return rc;
    // The gone pairs as (sysid << 32) | wordid, sorted: each message's
    // gone words together, in order.
    std::vector<uint64_t> bySys, scratch;
    std::vector<uint32_t> ids;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      const auto w = static_cast<uint32_t>(sqlite3_column_int64(st, 0));
      if (!columnGaps(st, 1, ids)) {
        sqlite3_reset(st);
        message_ = "a gone word's messages are damaged";
        return DriverError;
      }
      for (uint32_t s : ids) bySys.push_back((uint64_t{s} << 32) | w);
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return sqlError(rc);
    if (bySys.empty()) return Ok;
    radixSort(bySys, scratch);
    std::vector<uint64_t>().swap(scratch);
    std::vector<uint32_t> words, run, kept;
    const int cleaned = forEachRun(bySys, run, [&](uint32_t s, const std::vector<uint32_t>& ws) {
      bool exists;
      if (int r = readDoc(s, words, exists)) return r;
      if (!exists) return static_cast<int>(Ok);
      kept.clear();
      std::set_difference(words.begin(), words.end(), ws.begin(), ws.end(),
                          std::back_inserter(kept));
      return kept.size() != words.size() ? writeDoc(s, kept) : static_cast<int>(Ok);
    });
    if (cleaned) return cleaned;
    rc = exec(hub_->db, "DELETE FROM " + schema_ + ".gone");
    return rc == SQLITE_OK ? Ok : sqlError(rc);
  };
  if (int rc = inSavepoint("vm_clean", body)) return rc;
  gone_.clear();
  goneLoaded_ = true;
  forgetStored();
  return Ok;
}

int PairStore::empty() {
  dropHeld();
  const std::string& s = schema_;
  int rc = exec(hub_->db, "SAVEPOINT vm_empty;DELETE FROM " + s + ".doc;DELETE FROM " + s +
                              ".post;DELETE FROM " + s + ".log;DELETE FROM " + s + ".gone;UPDATE " +
                              s + ".pairs_meta SET pairs = 0, logged = 0;RELEASE vm_empty");
  if (rc != SQLITE_OK) {
    int code = sqlError(rc);
    const std::string keep = message_;
    rollbackTo("vm_empty");
    message_ = keep;
    return code;
  }
  dropCaches();
  return Ok;
}

int64_t PairStore::count() {
  if (!held_.empty() && writeHeld()) return -1;
  checkFresh();
  if (loadMeta()) return -1;
  return pairs_ - erasedCount_;
}

int PairStore::contains(uint32_t sysid, uint32_t wordid) {
  if (!held_.empty())
    if (int rc = writeHeld()) return -rc;
  checkFresh();
  if (int rc = loadGone()) return -rc;
  if (gone_.count(wordid)) return 0;
  std::vector<uint32_t> words;
  bool exists;
  if (int rc = readDoc(sysid, words, exists)) return -rc;
  return std::binary_search(words.begin(), words.end(), wordid) ? 1 : 0;
}

// ---- reading -------------------------------------------------------------------

int PairStore::fetch(bool byWord, bool forward, uint64_t from, std::size_t limit,
                     std::vector<uint64_t>& out) {
  out.clear();
  // Along the messages the held erases are read through their rows.
  if (byWord || !held_.empty())
    if (int rc = writeHeld()) return rc;
  checkFresh();
  if (int rc = loadGone()) return rc;
  const auto hi = static_cast<uint32_t>(from >> 32);
  const auto lo = static_cast<uint32_t>(from & kLow);
  auto before = [&](uint64_t k) { return forward ? k < from : k > from; };
  if (!byWord) {
    sqlite3_stmt* st = nullptr;
    if (int rc = forward ? prepare(kDocFrom,
                                   "SELECT sysid, words FROM " + schema_ +
                                       ".doc WHERE sysid >= ?1 ORDER BY sysid",
                                   st)
                         : prepare(kDocBack,
                                   "SELECT sysid, words FROM " + schema_ +
                                       ".doc WHERE sysid <= ?1 ORDER BY sysid DESC",
                                   st))
      return rc;
    sqlite3_bind_int64(st, 1, hi);
    std::vector<uint32_t> words;
    int rc;
    bool bad = false;
    while (out.size() < limit && (rc = sqlite3_step(st)) == SQLITE_ROW) {
      const auto s = static_cast<uint64_t>(sqlite3_column_int64(st, 0));
      if (auto held = erasedDocs_.find(static_cast<uint32_t>(s)); held != erasedDocs_.end()) {
        words = held->second;
      } else if (!docWords(st, 1, words)) {
        bad = true;
        break;
      }
      if (!forward) std::reverse(words.begin(), words.end());
      for (uint32_t w : words) {
        if (gone_.count(w)) continue;
        const uint64_t k = (s << 32) | w;
        if (before(k)) continue;
        out.push_back(k);
        if (out.size() >= limit) break;
      }
    }
    if (out.size() >= limit) rc = SQLITE_DONE;
    sqlite3_reset(st);
    if (bad) {
      message_ = "the words of a message are damaged";
      return DriverError;
    }
    return rc == SQLITE_DONE ? Ok : sqlError(rc);
  }
  if (int rc = loadMeta()) return rc;
  if (logged_ > 0)
    if (int rc = loadLog()) return rc;
  // The word side: chunks from the one that holds the bound on, beside the
  // log's pairs from the bound on, merged.
  sqlite3_stmt* st = nullptr;
  // Forward from the chunk that holds the bound (the last one of the word
  // starting at or before it).
  if (int rc =
          forward
              ? prepare(kPostFrom,
                        "SELECT wordid, first, ids FROM " + schema_ +
                            ".post WHERE (wordid, first) >= (?1, (SELECT coalesce(max(first), "
                            "?2) FROM " +
                            schema_ + ".post WHERE wordid = ?1 AND first <= ?2)) AND wordid < " +
                            std::to_string(kBucketKey) + " ORDER BY wordid, first",
                        st)
              : prepare(kPostBack,
                        "SELECT wordid, first, ids FROM " + schema_ +
                            ".post WHERE (wordid, first) <= (?1, ?2) ORDER BY wordid DESC, "
                            "first DESC",
                        st))
    return rc;
  sqlite3_bind_int64(st, 1, hi);
  sqlite3_bind_int64(st, 2, lo);
  std::vector<uint32_t> chunk;
  uint64_t chunkWord = 0;
  std::size_t ci = 0;
  int stepRc = SQLITE_ROW;
  bool bad = false;
  auto nextPost = [&](uint64_t& k) -> bool {
    for (;;) {
      if (forward ? ci < chunk.size() : ci > 0) {
        const uint32_t s = forward ? chunk[ci++] : chunk[--ci];
        k = (chunkWord << 32) | s;
        if (before(k)) continue;
        return true;
      }
      if (stepRc != SQLITE_ROW) return false;
      stepRc = sqlite3_step(st);
      if (stepRc != SQLITE_ROW) return false;
      chunkWord = static_cast<uint64_t>(sqlite3_column_int64(st, 0));
      if (!chunkIds(st, 1, 2, chunk)) {
        bad = true;
        stepRc = SQLITE_DONE;
        return false;
      }
      ci = forward ? 0 : chunk.size();
    }
  };
  // The buckets of small words, from the one of the bound on (files of
  // the packed layout).
  sqlite3_stmt* bst = nullptr;
  if (packed_ == 1) {
    if (int rc = forward
                     ? prepare(kBucketFrom,
                               "SELECT wordid, ids FROM " + schema_ +
                                   ".post WHERE wordid >= ?1 ORDER BY wordid, first",
                               bst)
                     : prepare(kBucketBack,
                               "SELECT wordid, ids FROM " + schema_ +
                                   ".post WHERE wordid <= ?1 AND wordid >= " +
                                   std::to_string(kBucketKey) + " ORDER BY wordid DESC, first DESC",
                               bst))
      return rc;
    sqlite3_bind_int64(bst, 1, bucketOf(hi));
  }
  std::vector<SmallWord> bucket;
  std::vector<uint64_t> bucketKeys;
  std::size_t bi = 0;
  int bucketRc = bst ? SQLITE_ROW : SQLITE_DONE;
  auto nextBucket = [&](uint64_t& k) -> bool {
    for (;;) {
      if (forward ? bi < bucketKeys.size() : bi > 0) {
        k = forward ? bucketKeys[bi++] : bucketKeys[--bi];
        if (before(k)) continue;
        return true;
      }
      if (bucketRc != SQLITE_ROW) return false;
      bucketRc = sqlite3_step(bst);
      if (bucketRc != SQLITE_ROW) return false;
      if (!unpackBucket(sqlite3_column_blob(bst, 1), sqlite3_column_bytes(bst, 1),
                        sqlite3_column_int64(bst, 0), bucket)) {
        bad = true;
        bucketRc = SQLITE_DONE;
        return false;
      }
      bucketKeys.clear();
      for (const SmallWord& sw : bucket)
        for (uint32_t id : sw.ids)
          bucketKeys.push_back((static_cast<uint64_t>(sw.word) << 32) | id);
      bi = forward ? 0 : bucketKeys.size();
    }
  };
  // The log, from the bound on.
  auto it = log_.end();
  std::size_t li = 0;
  bool logDone = log_.empty();
  if (!logDone) {
    if (forward) {
      it = log_.lower_bound(hi);
      if (it != log_.end() && it->first == hi)
        li = static_cast<std::size_t>(std::lower_bound(it->second.begin(), it->second.end(), lo) -
                                      it->second.begin());
      logDone = it == log_.end();
    } else {
      it = log_.upper_bound(hi);
      if (it == log_.begin()) {
        logDone = true;
      } else {
        --it;
        li = it->first == hi ? static_cast<std::size_t>(
                                   std::upper_bound(it->second.begin(), it->second.end(), lo) -
                                   it->second.begin())
                             : it->second.size();
      }
    }
  }
  auto nextLog = [&](uint64_t& k) -> bool {
    while (!logDone) {
      if (forward) {
        if (li < it->second.size()) {
          k = (static_cast<uint64_t>(it->first) << 32) | it->second[li++];
          return true;
        }
        if (++it == log_.end()) logDone = true;
        li = 0;
      } else {
        if (li > 0) {
          k = (static_cast<uint64_t>(it->first) << 32) | it->second[--li];
          return true;
        }
        if (it == log_.begin()) {
          logDone = true;
        } else {
          --it;
          li = it->second.size();
        }
      }
    }
    return false;
  };
  // A word's pairs are in its chunks or its bucket, never both: the
  // three sources merged. No bucket holds a pair of the bound's word when
  // the word has chunks, nor one between the bound and a chunk of that
  // word: the buckets are read only once the chunks have passed the word
  // (a look-up of a word with chunks reads none).
  uint64_t kp = 0, kb = 0, kl = 0;
  bool hp = nextPost(kp), hb = false, hl = nextLog(kl);
  bool bucketsRead = bst == nullptr;
  auto ahead = [&](uint64_t a, uint64_t b) { return forward ? a <= b : a >= b; };
  while (out.size() < limit && (hp || hb || hl || !bucketsRead)) {
    if (!bucketsRead && (!hp || (kp >> 32) != hi)) {
      bucketsRead = true;
      hb = nextBucket(kb);
      continue;
    }
    if (hp && (!hb || ahead(kp, kb)) && (!hl || ahead(kp, kl))) {
      out.push_back(kp);
      hp = nextPost(kp);
    } else if (hb && (!hl || ahead(kb, kl))) {
      out.push_back(kb);
      hb = nextBucket(kb);
    } else {
      out.push_back(kl);
      hl = nextLog(kl);
    }
  }
  sqlite3_reset(st);
  if (bst) sqlite3_reset(bst);
  if (bad) {
    message_ = "a chunk of a word is damaged";
    return DriverError;
  }
  if (stepRc != SQLITE_ROW && stepRc != SQLITE_DONE) return sqlError(stepRc);
  if (bucketRc != SQLITE_ROW && bucketRc != SQLITE_DONE) return sqlError(bucketRc);
  return Ok;
}

// The word's messages in its bucket, appended (none: not there).
int PairStore::bucketWordIds(uint32_t wordid, std::vector<uint32_t>& out) {
  const int64_t key = bucketOf(wordid);
  return readBucketRow(key, [&](const void* blob, int bytes) {
    return wordInBucket(blob, bytes, key, wordid, out);
  });
}

int PairStore::wordIds(uint32_t wordid, uint64_t from, std::size_t atLeast,
                       std::vector<uint32_t>& out, bool& more) {
  out.clear();
  more = false;
  atLeast = std::max<std::size_t>(atLeast, 1);
  if (int rc = writeHeld()) return rc;
  checkFresh();
  if (int rc = loadMeta()) return rc;
  if (logged_ > 0)
    if (int rc = loadLog()) return rc;
  if (from > kLow) return Ok;
  auto fail = [&](int code) {
    out.clear();
    more = false;
    return code;
  };
  // A word is in its bucket or in chunks, never both. From its start the
  // bucket is read first: the words of a walk over many are mostly rare
  // ones, and the bucket's row is then all that is read.
  bool inBucket = false;
  if (from == 0 && packed_ == 1) {
    if (int rc = bucketWordIds(wordid, out)) return fail(rc);
    inBucket = !out.empty();
  }
  if (!inBucket) {
    // The chunks from the one that holds the bound (the last one starting
    // at or before it; every later one starts past it), or all of them.
    sqlite3_stmt* st = nullptr;
    if (int rc = from == 0 ? prepare(kPostWord,
                                     "SELECT first, ids FROM " + schema_ +
                                         ".post WHERE wordid = ?1 ORDER BY first",
                                     st)
                           : prepare(kPostList,
                                     "SELECT first, ids FROM " + schema_ +
                                         ".post WHERE wordid = ?1 AND first >= (SELECT "
                                         "coalesce(max(first), 0) FROM " +
                                         schema_ +
                                         ".post WHERE wordid = ?1 AND first <= ?2) ORDER BY first",
                                     st))
      return fail(rc);
    sqlite3_bind_int64(st, 1, wordid);
    if (from != 0) sqlite3_bind_int64(st, 2, static_cast<int64_t>(from));
    bool chunked = false, bad = false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      // A chunk is never empty: one more row means more messages.
      if (out.size() >= atLeast) {
        more = true;
        break;
      }
      chunked = true;
      const std::size_t at = out.size();
      if (!appendChunk(st, 0, 1, out)) {
        bad = true;
        break;
      }
      if (at == 0) out.erase(out.begin(), std::lower_bound(out.begin(), out.end(), from));
    }
    sqlite3_reset(st);
    if (bad) {
      message_ = "a chunk of a word is damaged";
      return fail(DriverError);
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail(sqlError(rc));
    // Past the start of a word without chunks: its bucket.
    if (!chunked && from != 0 && packed_ == 1) {
      if (int r = bucketWordIds(wordid, out)) return fail(r);
      out.erase(out.begin(), std::lower_bound(out.begin(), out.end(), from));
    }
  }
  // The log's pairs of the word from the bound, up to the last message
  // given while the chunks go on past it (those after it come with the
  // next piece).
  if (auto it = log_.find(wordid); it != log_.end()) {
    const std::vector<uint32_t>& logged = it->second;
    auto begin = std::lower_bound(logged.begin(), logged.end(), from);
    auto end =
        more && !out.empty() ? std::upper_bound(begin, logged.end(), out.back()) : logged.end();
    if (begin != end) {
      const std::size_t mid = out.size();
      out.insert(out.end(), begin, end);
      std::inplace_merge(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(mid), out.end());
    }
  }
  return Ok;
}

int PairStore::readyReads() {
  std::vector<uint64_t> keys;
  if (int rc = fetch(true, true, 0, 1, keys)) return rc;
  std::vector<uint32_t> words;
  bool exists = false;
  const uint32_t first = keys.empty() ? 0 : static_cast<uint32_t>(keys[0] & kLow);
  if (int rc = readDoc(first, words, exists)) return rc;
  // A search's walk reads words' lists whole, from their buckets or chunks.
  bool more = false;
  return wordIds(keys.empty() ? 0 : static_cast<uint32_t>(keys[0] >> 32), 0, 1, words, more);
}

// ---- the row-per-pair layout -------------------------------------------------------

int PairStore::convert() {
  const std::string& s = schema_;
  bool hasLog = false;
  {
    Statement st(hub_->db,
                 "SELECT 1 FROM " + s + ".sqlite_master WHERE type = 'table' AND name = 'log'");
    hasLog = st.ok() && sqlite3_step(st.get()) == SQLITE_ROW;
  }
  auto body = [&]() -> int {
    std::vector<uint64_t> pairs;
    {
      std::string sql = "SELECT f_" + decl_.fields[0].name + ", f_" + decl_.fields[1].name +
                        " FROM " + s + ".rec";
      if (hasLog)
        sql += " UNION ALL SELECT f_" + decl_.fields[0].name + ", f_" + decl_.fields[1].name +
               " FROM " + s + ".log";
      Statement st(hub_->db, sql);
      if (!st.ok()) return sqlError(st.prepareResult());
      int rc;
      while ((rc = sqlite3_step(st.get())) == SQLITE_ROW)
        pairs.push_back((static_cast<uint64_t>(sqlite3_column_int64(st.get(), 0) & kLow) << 32) |
                        (static_cast<uint64_t>(sqlite3_column_int64(st.get(), 1)) & kLow));
      if (rc != SQLITE_DONE) return sqlError(rc);
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    std::string drop = "DROP TABLE " + s + ".rec;";
    if (hasLog) drop += "DROP TABLE " + s + ".log;";
    drop += "UPDATE " + s + ".vm_layout SET keys_pending = 0;";
    if (int rc = exec(hub_->db, drop + layoutSql(s))) return sqlError(rc);
    stmts_.clear();
    packed_ = -1;
    std::vector<uint32_t> ids;
    for (std::size_t i = 0; i < pairs.size();) {
      const auto sys = static_cast<uint32_t>(pairs[i] >> 32);
      ids.clear();
      for (; i < pairs.size() && (pairs[i] >> 32) == sys; ++i)
        ids.push_back(static_cast<uint32_t>(pairs[i] & kLow));
      if (int rc = writeDoc(sys, ids)) return rc;
    }
    for (uint64_t& k : pairs) k = (k << 32) | (k >> 32);
    std::sort(pairs.begin(), pairs.end());
    Bucket b;
    for (std::size_t i = 0; i < pairs.size();) {
      const auto w = static_cast<uint32_t>(pairs[i] >> 32);
      ids.clear();
      for (; i < pairs.size() && (pairs[i] >> 32) == w; ++i)
        ids.push_back(static_cast<uint32_t>(pairs[i] & kLow));
      if (packed_ == 1 && ids.size() <= kSmall) {
        if (int rc = takeBucket(b, w)) return rc;
        addToBucket(b, w, ids);
      } else if (int rc = writeWordChunks(w, ids)) {
        return rc;
      }
    }
    if (int rc = putBucket(b)) return rc;
    pairs_ = 0;
    logged_ = 0;
    return setMeta(static_cast<int64_t>(pairs.size()), 0);
  };
  if (int rc = inSavepoint("vm_convert", [&] {
        const int r = body();
        stmts_.clear();  // the statements of the old tables
        return r;
      }))
    return rc;
  dropCaches();
  return Ok;
}

}  // namespace vm::store::tps

// The TPS driver over a file of (SYSID, WORDID) pairs kept as posting lists.
#include <cstring>

#include "platform/store/tps_driver.h"

namespace vm::store {

// ---- posting lists ----------------------------------------------------------------

namespace {
constexpr uint64_t kLow = PairStore::kLow;

uint32_t fieldU32(const FileDecl& d, int field, const uint8_t* rec) {
  uint32_t v;
  std::memcpy(&v, rec + d.fields[field].offset, 4);
  return v;
}

void setU32(const FileDecl& d, int field, uint8_t* rec, uint64_t v) {
  const auto x = static_cast<uint32_t>(v);
  std::memcpy(rec + d.fields[field].offset, &x, 4);
}

// A pair's position names it (never 0).
Position positionOf(uint64_t sysid, uint64_t wordid) {
  return static_cast<Position>(((sysid << 32) | wordid) + 1);
}
}  // namespace

int TpsImpl::pairsRead(uint64_t sysid, uint64_t wordid) {
  ThreadState& s = state();
  clearRecord(decl(), s.buffer.data());
  setU32(decl(), 0, s.buffer.data(), sysid);
  setU32(decl(), 1, s.buffer.data(), wordid);
  s.position = positionOf(sysid, wordid);
  return ok();
}

int TpsImpl::pairsGetByPosition(Position pos) {
  if (pos == 0) return fail(NoRecord);
  const uint64_t q = static_cast<uint64_t>(pos) - 1;
  const int in = pairs_->contains(static_cast<uint32_t>(q >> 32), static_cast<uint32_t>(q & kLow));
  if (in < 0) return pairsFail(-in);
  if (in == 0) return fail(NoRecord);
  return pairsRead(q >> 32, q & kLow);
}

int TpsImpl::pairsGet(int key) {
  const uint8_t* rec = state().buffer.data();
  const uint32_t sysid = fieldU32(decl(), 0, rec);
  const uint32_t wordid = fieldU32(decl(), 1, rec);
  if (key == 0) {
    const int in = pairs_->contains(sysid, wordid);
    if (in < 0) return pairsFail(-in);
    if (in == 0) return fail(NoRecord);
    return pairsRead(sysid, wordid);
  }
  std::vector<uint64_t> keys;
  if (int rc = pairs_->fetch(true, true, static_cast<uint64_t>(wordid) << 32, 1, keys))
    return pairsFail(rc);
  if (keys.empty() || (keys[0] >> 32) != wordid) return fail(NoRecord);
  return pairsRead(keys[0] & kLow, wordid);
}

// Refills the read-ahead from the sequence's anchor. File order and the
// first key run by (SYSID, WORDID), the second by (WORDID, position), that
// is (WORDID, SYSID): each is a range of 64-bit keys from a bound.
int TpsImpl::pairsFetch(ThreadState& s, bool forward, std::size_t want) {
  startBatch(s, forward);
  const bool fileOrder = s.seqKey < 0;
  const bool byWord = s.seqKey == 1;
  const uint64_t as = fieldU32(decl(), 0, s.seqAnchor.data());
  const uint64_t aw = fieldU32(decl(), 1, s.seqAnchor.data());
  uint64_t from = 0;
  bool inclusive = !s.seqStarted;
  bool none = false;
  if (!s.seqStarted && (s.seqStart == Start::First || s.seqStart == Start::Last ||
                        (fileOrder && s.seqStart == Start::FromBuffer))) {
    from = forward ? 0 : ~uint64_t(0);
  } else if (!byWord) {
    if (!fileOrder) {
      from = (as << 32) | aw;
    } else if (s.seqAnchorPos == 0) {
      none = !forward;
      inclusive = true;
    } else {
      from = static_cast<uint64_t>(s.seqAnchorPos) - 1;
    }
  } else if (!s.seqStarted && s.seqStart == Start::FromBuffer) {
    from = (aw << 32) | (forward ? 0 : kLow);
  } else if (s.seqAnchorPos == 0) {
    // Before every position of the word.
    inclusive = true;
    if (forward)
      from = aw << 32;
    else if (aw == 0)
      none = true;
    else
      from = (aw << 32) - 1;
  } else {
    // The word's pairs ordered by position: (SYSID, WORDID) against the
    // anchor's position.
    const uint64_t q = static_cast<uint64_t>(s.seqAnchorPos) - 1;
    const uint64_t ps = q >> 32, pw = q & kLow;
    if (forward) {
      const uint64_t first = (inclusive ? aw >= pw : aw > pw) ? ps : ps + 1;
      if (first <= kLow)
        from = (aw << 32) | first;
      else if (aw == kLow)
        none = true;
      else
        from = (aw + 1) << 32;
    } else {
      const bool same = inclusive ? aw <= pw : aw < pw;
      if (same || ps > 0)
        from = (aw << 32) | (same ? ps : ps - 1);
      else if (aw == 0)
        none = true;
      else
        from = (aw << 32) - 1;
    }
    inclusive = true;
  }
  if (!none && !inclusive) {
    if (forward ? from == ~uint64_t(0) : from == 0)
      none = true;
    else
      from = forward ? from + 1 : from - 1;
  }
  if (none) {
    s.aheadExhausted = true;
    return 0;
  }
  // A chunk's worth at least: decoding is cheaper than another query. The
  // first batch of a walk along a word stays small: most words have few
  // pairs, and the pairs past the word's are not wanted.
  want = std::max<std::size_t>(want, byWord && !s.seqStarted ? 16 : 64);
  std::vector<uint64_t> keys;
  if (int rc = pairs_->fetch(byWord, forward, from, want, keys)) return pairsFail(rc);
  for (uint64_t k : keys) {
    if (s.aheadCount == s.ahead.size()) {
      ThreadState::Row row;
      row.rec.assign(decl().recordSize, 0);
      s.ahead.push_back(std::move(row));
    }
    ThreadState::Row& row = s.ahead[s.aheadCount++];
    const uint64_t sysid = byWord ? k & kLow : k >> 32;
    const uint64_t wordid = byWord ? k >> 32 : k & kLow;
    clearRecord(decl(), row.rec.data());
    setU32(decl(), 0, row.rec.data(), sysid);
    setU32(decl(), 1, row.rec.data(), wordid);
    row.memos.clear();
    row.pos = positionOf(sysid, wordid);
  }
  s.aheadExhausted = keys.size() < want;
  return 0;
}

int TpsImpl::wordMessages(uint32_t wordid, uint64_t from, std::size_t atLeast,
                          std::vector<uint32_t>& ids, bool& more) {
  if (!pairs()) return Impl::wordMessages(wordid, from, atLeast, ids, more);
  if (int rc = pairs_->wordIds(wordid, from, atLeast, ids, more)) return pairsFail(rc);
  return ok();
}

int TpsImpl::pairsAdd() {
  ThreadState& s = state();
  const uint32_t sysid = fieldU32(decl(), 0, s.buffer.data());
  const uint32_t wordid = fieldU32(decl(), 1, s.buffer.data());
  if (int rc = pairs_->add(sysid, wordid)) return pairsFail(rc);
  s.position = positionOf(sysid, wordid);
  changed();
  return ok();
}

// Pairs into the posting lists one after another, as pairsAdd() takes one;
// the buffer and position are the last pair's.
int TpsImpl::addPairs(const uint64_t* keys, std::size_t n, bool checkKeys, std::size_t& added) {
  if (!pairs()) return Impl::addPairs(keys, n, checkKeys, added);
  ThreadState& s = state();
  auto intoBuffer = [&](uint64_t key) {
    setU32(decl(), 0, s.buffer.data(), key >> 32);
    setU32(decl(), 1, s.buffer.data(), key & kLow);
  };
  for (added = 0; added < n; ++added) {
    const uint64_t key = keys[added];
    if (int rc = pairs_->add(static_cast<uint32_t>(key >> 32), static_cast<uint32_t>(key))) {
      intoBuffer(key);
      if (added > 0) changed();
      return pairsFail(rc);
    }
  }
  if (n == 0) return ok();
  intoBuffer(keys[n - 1]);
  s.position = positionOf(keys[n - 1] >> 32, keys[n - 1] & kLow);
  changed();
  return ok();
}

// A rewrite is an erase and an add: the pair's position is its new name.
int TpsImpl::pairsPut() {
  ThreadState& s = state();
  const uint64_t q = static_cast<uint64_t>(s.position) - 1;
  const uint32_t sysid = fieldU32(decl(), 0, s.buffer.data());
  const uint32_t wordid = fieldU32(decl(), 1, s.buffer.data());
  if (positionOf(sysid, wordid) == s.position) {
    const int in = pairs_->contains(sysid, wordid);
    if (in < 0) return pairsFail(-in);
    return in ? ok() : fail(NotAvailable);
  }
  const int in = pairs_->contains(sysid, wordid);
  if (in < 0) return pairsFail(-in);
  if (in) return fail(DuplicateKey);
  if (int rc = pairs_->erase(static_cast<uint32_t>(q >> 32), static_cast<uint32_t>(q & kLow)))
    return pairsFail(rc);
  changed();
  return pairsAdd();
}

int TpsImpl::pairsErase() {
  ThreadState& s = state();
  const uint64_t q = static_cast<uint64_t>(s.position) - 1;
  if (int rc = pairs_->erase(static_cast<uint32_t>(q >> 32), static_cast<uint32_t>(q & kLow)))
    return pairsFail(rc);
  s.position = 0;
  changed();
  return ok();
}

// Along the word key of a file of pairs, the whole word at once.
int TpsImpl::eraseMatching(int key) {
  if (!pairs() || key != 1) return Impl::eraseMatching(key);
  const uint32_t wordid = fieldU32(decl(), 1, state().buffer.data());
  int64_t erased = 0;
  const int rc = pairs_->eraseWord(wordid, erased);
  if (erased) changed();
  if (rc) return pairsFail(rc);
  return ok();
}

}  // namespace vm::store

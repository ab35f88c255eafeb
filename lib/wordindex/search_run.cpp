// One search run of the professional search: the index walk of the rarest
// source (the AND word with the smallest count, or all OR words when their
// counts add up to less), the AND and OR filters over single (message,
// word) pairs, and the newest-first text scan when no count can drive a
// walk. At most 1000 new candidates per block.
#include <algorithm>
#include <functional>

#include "lib/files/records.h"
#include "lib/wordindex/professional_search.h"
#include "platform/core/halt.h"
#include "platform/core/messages.h"
#include "platform/store/transaction.h"

namespace vm {
namespace {

constexpr int32_t kBlock = 1000;
// Message numbers below this are marked in bits while a block is walked.
constexpr uint32_t kListedLimit = uint32_t{1} << 26;
// A filter reads a word's entries in place of a look-up per hit while the
// word has at most this many entries per hit.
constexpr int64_t kEntriesPerLookUp = 16;
// Hits the walk makes room for at once, at most.
constexpr int64_t kMostRoom = int64_t{1} << 20;

}  // namespace

// One run: a finished search is not repeated; otherwise the walk (or the
// text scan) fills a block of hits.
void ProfessionalSearch::RunSearch() {
  const bool finished = !results_.empty() && (!words_.empty() || !phrase_.empty()) &&
                        state_.Invalid == 0 && state_.Marker == "MULTI" &&
                        !state_.continuationPending();
  if (!finished && !searchOnce()) return;
  state_.Invalid = 0;
  state_.Marker = "MULTI";
  if (results_.empty()) {
    message("No Messages Match your Search Criteria. Sorry!", "No Matches", Icon::Exclamation);
    state_.Invalid = 1;
    state_.ScanPosition = 0;
  }
}

// Steps 2 to 7 of a run; false when the run ended without its last step
// (nothing to search, or the text scan path).
bool ProfessionalSearch::searchOnce() {
  if (state_.Invalid != 0 || state_.Marker != "MULTI") {
    state_.clearPositions();
    state_.Invalid = 1;
    state_.Marker = "MULTI";
  }
  results_.clear();
  counter_ = 0;
  if (state_.OrPosition == 0 && state_.AndPosition == 0) {
    words_.clear();
    ChooseAndWord();
    SumOrCounts();
  }
  if (state_.OrDone == 1 && state_.AndFilterOff == 1) {
    message("Nothing (More) to Search for!", "No Search", Icon::Exclamation);
    state_.Invalid = 1;
    state_.Marker = "MULTI";
    state_.clearPositions();
    return false;
  }
  if (state_.OrCountSum == 0 && state_.SmallestAndCount == 0) {
    scanWithQuestion();
    return false;
  }
  walkInPasses();
  return true;
}

// No usable count: the texts are scanned, after a question unless a scan
// is being continued.
void ProfessionalSearch::scanWithQuestion() {
  bool go = state_.ScanPosition != 0;
  if (!go)
    go = message("The Search you have requested has too many matches.|The 1st " +
                     std::to_string(kBlock) +
                     " will be found or try a more restrictive Search.|Would you like to "
                     "Continue or Cancel the Search?",
                 "Too Many Matches", Icon::Question, BtnOk | BtnCancel, BtnOk) == BtnOk;
  if (go) {
    ScanTextsBlock();
    state_.Invalid = 0;
  } else {
    state_.Invalid = 1;
  }
  state_.Marker = "MULTI";
}

// Walk and filters, pass after pass while the user asks for more.
void ProfessionalSearch::walkInPasses() {
  for (;;) {
    {
      // One transaction serves the walk and its filters' look-ups, so that
      // the file is locked once per pass, not once per look-up.
      store::Transaction t;
      t.begin({&MasIdx()}, 1);  // a failure to begin is of no consequence to reads
      WalkIndexBlock();
      if (!results_.empty() && state_.AndFilterOff == 0) FilterByAnd();
      if (!results_.empty() && state_.OrDone == 0 && state_.OrPosition == 0) FilterByOr();
      if (t.active()) t.commit();
    }
    if (!state_.continuationPending()) return;
    const std::string soFar = results_.empty() ? "No" : std::to_string(results_.size());
    const unsigned answer =
        message(soFar +
                    " search hits found!|But there are more records to search.|Would you like "
                    "to search more records now?",
                "Search More?", Icon::Question, BtnYes | BtnCancel, BtnYes);
    if (answer != BtnYes) return;
    counter_ = 0;
  }
}

// The AND word to walk: the first plain entry, or a later one with a
// strictly smaller count.
void ProfessionalSearch::ChooseAndWord() {
  state_.AndWalkDone = 0;
  state_.AndPosition = 0;
  state_.AndFilterOff = 1;
  state_.AndWordIndex = 0;
  state_.SmallestAndCount = 0;
  for (size_t i = 0; i < andList.size(); ++i) {
    const auto& t = andList[i];
    if (t.isNot()) continue;
    if (state_.AndWordIndex == 0 || t.count < state_.SmallestAndCount) {
      state_.AndWordIndex = static_cast<int32_t>(i + 1);
      state_.SmallestAndCount = t.count;
    }
  }
  if (!andList.empty()) state_.AndFilterOff = 0;
}

// The OR counts added up; a NOT entry makes the sum unusable (0).
void ProfessionalSearch::SumOrCounts() {
  state_.OrWordIndex = 1;
  state_.OrPosition = 0;
  state_.OrDone = 1;
  state_.OrCountSum = 0;
  for (const auto& t : orList) {
    if (t.isNot()) {
      state_.OrCountSum = 0;
      break;
    }
    state_.OrCountSum += t.count;
  }
  if (!orList.empty()) state_.OrDone = 0;
}

// Adds a hit in id order (descending) unless present.
bool ProfessionalSearch::addHit(uint32_t id, char tag) {
  auto at = std::lower_bound(results_.begin(), results_.end(), id,
                             [](const SearchHit& h, uint32_t v) { return h.id > v; });
  if (at != results_.end() && at->id == id) return false;
  results_.insert(at, SearchHit{id, tag});
  ++counter_;
  return true;
}

// A word to highlight, ascending, each once.
void ProfessionalSearch::addWord(const std::string& word) {
  auto at = std::lower_bound(words_.begin(), words_.end(), word);
  if (at == words_.end() || *at != word) words_.insert(at, word);
}

// Whether the message holds the word (MAS:by_SysID).
bool ProfessionalSearch::pairExists(uint32_t id, int32_t wordId) {
  auto& mas = MasIdx();
  mas.clear();
  mas.rec().SYSID = id;
  mas.rec().WORDID = static_cast<uint32_t>(wordId);
  return mas.get(MAS::by_SysID) == store::Ok;
}

// One block of the walk (the caller holds a transaction on MasIdx).
void ProfessionalSearch::WalkIndexBlock() {
  const bool walkOrWords = state_.OrCountSum != 0 && (state_.SmallestAndCount == 0 ||
                                                      state_.SmallestAndCount > state_.OrCountSum);
  markListed();
  // From the second block of a pass on, room for the hits the walked
  // counts allow (up to a bound), made once: its pages are touched only as
  // hits fill them, and the later blocks never move the hits to larger
  // room. (A search that stops after its first block never needs it.)
  const int64_t walked = walkOrWords ? state_.OrCountSum : state_.SmallestAndCount;
  const auto room = static_cast<size_t>(std::clamp<int64_t>(walked, 0, kMostRoom));
  if (!results_.empty() && results_.capacity() < room) results_.reserve(room);
  if (walkOrWords)
    walkOr();
  else
    walkAnd();
  mergeFresh();
}

// The walk's new hits go into the hits in one merge at the end of the block,
// in place from the lowest up (the hits' room grows as a vector's does, so
// the blocks of a long search write into little fresh memory).
void ProfessionalSearch::mergeFresh() {
  if (fresh_.empty()) return;
  std::sort(fresh_.begin(), fresh_.end(), std::greater<>());
  size_t hit = results_.size(), id = fresh_.size();
  results_.resize(hit + id);
  for (size_t to = results_.size(); id > 0;) {
    if (hit > 0 && results_[hit - 1].id <= fresh_[id - 1])
      results_[--to] = results_[--hit];
    else
      results_[--to] = SearchHit{fresh_[--id], ' '};
  }
  fresh_.clear();
}

// The messages listed, one bit each, for the walk of a block.
void ProfessionalSearch::markListed() {
  std::fill(listed_.begin(), listed_.end(), 0);
  fresh_.clear();
  for (const SearchHit& h : results_)
    if (h.id < kListedLimit) markListed(h.id);
}

bool ProfessionalSearch::markListed(uint32_t id) {
  const size_t unit = id / 64;
  if (unit >= listed_.size()) listed_.resize(std::max(unit + 1, listed_.size() * 2), 0);
  const uint64_t bit = uint64_t{1} << (id % 64);
  const bool was = (listed_[unit] & bit) != 0;
  listed_[unit] |= bit;
  return was;
}

// A walked message, as addHit takes it: new ones are kept aside until the
// block's walk ends. Message numbers beyond the bits' reach go in at once.
bool ProfessionalSearch::addWalked(uint32_t id) {
  if (id >= kListedLimit) {
    mergeFresh();
    return addHit(id, ' ');
  }
  if (markListed(id)) return false;
  fresh_.push_back(id);
  ++counter_;
  return true;
}

// Walks the entries of one word from the start or after resumeAt; true
// when the block filled with entries left (stopAt is then the last read).
bool ProfessionalSearch::walkWord(int32_t wordId, store::Position resumeAt,
                                  store::Position& stopAt) {
  auto& mas = MasIdx();
  const auto id = static_cast<uint32_t>(wordId);
  if (mas.keptAsLists()) return walkWordList(id, resumeAt, stopAt);
  mas.clear();
  mas.rec().WORDID = id;
  // From the entry the last block stopped at, which a purge may have taken
  // out of the index since: the walk goes on from its place in the key.
  if (resumeAt != 0)
    mas.resetFrom(MAS::by_WordId, resumeAt);
  else
    mas.setFrom(MAS::by_WordId);
  while (mas.next() == store::Ok && mas.rec().WORDID == id) {
    if (mas.position() == resumeAt) continue;
    if (!addWalked(mas.rec().SYSID) || counter_ < kBlock) continue;
    const store::Position here = mas.position();
    if (mas.next() == store::Ok && mas.rec().WORDID == id) {
      stopAt = here;
      return true;
    }
    return false;
  }
  return false;
}

// walkWord() over a file kept as lists: the word's messages come a piece
// of its list at a time. A pair's position is ((SYSID << 32) | WORDID) + 1;
// the walk goes on from the place of resumeAt in the key (its pair may have
// been purged since), past the pair itself.
bool ProfessionalSearch::walkWordList(uint32_t id, store::Position resumeAt,
                                      store::Position& stopAt) {
  auto& mas = MasIdx();
  uint64_t from = 0;
  if (resumeAt != 0) {
    const uint64_t q = static_cast<uint64_t>(resumeAt) - 1;
    from = (q >> 32) + ((q & 0xffffffffu) >= id ? 1 : 0);
  }
  // A block's worth at first, more while the word goes on.
  std::size_t want = static_cast<std::size_t>(std::max<int32_t>(kBlock - counter_, 0)) + 1;
  std::vector<uint32_t>& ids = walkIds_;
  for (;;) {
    bool more = false;
    if (mas.wordMessages(id, from, want, ids, more) != store::Ok) return false;
    for (size_t i = 0; i < ids.size(); ++i) {
      if (!addWalked(ids[i]) || counter_ < kBlock) continue;
      if (i + 1 < ids.size() || more) {
        stopAt = static_cast<store::Position>(((uint64_t{ids[i]} << 32) | id) + 1);
        return true;
      }
      return false;
    }
    if (!more || ids.empty()) return false;
    from = uint64_t{ids.back()} + 1;
    want = std::min<std::size_t>(want * 4, 16384);
  }
}

// The walked AND word's entries; true when the block filled.
bool ProfessionalSearch::walkAnd() {
  if (state_.AndFilterOff == 1 || state_.AndWalkDone == 1) return false;
  if (state_.AndWordIndex < 1 || state_.AndWordIndex > static_cast<int32_t>(andList.size())) {
    message("Error Reading AndQ", "Internal Error", Icon::Stop);
    halt("Error Reading AndQ");
  }
  const SearchTerm& term = andList[static_cast<size_t>(state_.AndWordIndex - 1)];
  addWord(term.word);
  store::Position stop = 0;
  if (walkWord(term.wordId, state_.AndPosition, stop)) {
    state_.AndPosition = stop;
    return true;
  }
  state_.AndWalkDone = 1;
  state_.AndPosition = 0;
  if (andList.size() == 1) state_.AndFilterOff = 1;
  return false;
}

// The OR words' entries, word after word; true when the block filled.
bool ProfessionalSearch::walkOr() {
  state_.AndWordIndex = 0;
  if (state_.OrDone == 1) return false;
  for (; state_.OrWordIndex <= static_cast<int32_t>(orList.size()); ++state_.OrWordIndex) {
    const SearchTerm& term = orList[static_cast<size_t>(state_.OrWordIndex - 1)];
    if (term.isNot()) {
      message("Logic Error - should not have NOTS on OR list here!", "Internal Error", Icon::Stop);
      halt("Logic Error - should not have NOTS on OR list here!");
    }
    addWord(term.word);
    // A stop position always belongs to the word the walk stopped in.
    const store::Position resume = state_.OrPosition;
    state_.OrPosition = 0;
    store::Position stop = 0;
    if (walkWord(term.wordId, resume, stop)) {
      state_.OrPosition = stop;
      return true;
    }
  }
  state_.OrPosition = 0;
  state_.OrDone = 1;
  return false;
}

// The term's messages from the lowest hit to the highest, read along the
// word's entries (a few pages of its list where a look-up per hit reads
// every hit's row of words); false when the look-ups are the smaller read
// or the file keeps no lists.
bool ProfessionalSearch::readTermAmongHits(const SearchTerm& term, std::vector<uint32_t>& ids) {
  ids.clear();
  auto& mas = MasIdx();
  if (results_.empty() || term.count > kEntriesPerLookUp * static_cast<int64_t>(results_.size()) ||
      !mas.keptAsLists())
    return false;
  const uint32_t low = results_.back().id, high = results_.front().id;
  const auto word = static_cast<uint32_t>(term.wordId);
  // Along the word from the lowest hit, a piece of its list at a time.
  std::vector<uint32_t>& piece = walkIds_;
  uint64_t from = low;
  for (bool more = true; more;) {
    if (mas.wordMessages(word, from, kBlock, piece, more) != store::Ok || piece.empty()) break;
    for (const uint32_t id : piece) {
      if (id > high) return true;
      ids.push_back(id);
    }
    from = uint64_t{piece.back()} + 1;
  }
  return true;
}

// Every other AND entry must hold for a hit (NOT entries: be absent).
void ProfessionalSearch::FilterByAnd() {
  std::vector<uint32_t> ids;
  for (size_t i = 0; i < andList.size(); ++i) {
    if (static_cast<int32_t>(i + 1) == state_.AndWordIndex) continue;
    const SearchTerm& term = andList[i];
    const bool listed = readTermAmongHits(term, ids);
    for (size_t h = results_.size(); h-- > 0;) {
      const bool present = listed ? std::binary_search(ids.begin(), ids.end(), results_[h].id)
                                  : pairExists(results_[h].id, term.wordId);
      if (present == term.isNot()) {
        results_.erase(results_.begin() + static_cast<long>(h));
        --counter_;
      }
    }
    if (results_.empty()) return;
    if (!term.isNot()) addWord(term.word);
  }
}

// At least one OR entry must hold for a hit.
void ProfessionalSearch::FilterByOr() {
  for (size_t h = results_.size(); h-- > 0;) {
    bool keep = false;
    for (const auto& term : orList) {
      const bool present = pairExists(results_[h].id, term.wordId);
      if (!term.isNot() && present) addWord(term.word);
      if (present != term.isNot()) keep = true;
    }
    if (!keep) {
      results_.erase(results_.begin() + static_cast<long>(h));
      --counter_;
    }
  }
}

// Text scan: every AND entry holds for the message.
bool ProfessionalSearch::textMeetsAndList(uint32_t id) {
  std::vector<std::string> present;
  for (const auto& term : andList) {
    const bool has = pairExists(id, term.wordId);
    if (has == term.isNot()) return false;
    if (has) present.push_back(term.word);
  }
  for (const auto& w : present) addWord(w);
  return true;
}

// Text scan: at least one OR entry holds for the message.
bool ProfessionalSearch::textMeetsOrList(uint32_t id) {
  bool any = false;
  for (const auto& term : orList) {
    const bool has = pairExists(id, term.wordId);
    if (has && !term.isNot()) addWord(term.word);
    if (has != term.isNot()) any = true;
  }
  return any;
}

// The texts newest first by TXT:IdKey, from the end or from just before the
// message where the last block stopped.
void ProfessionalSearch::ScanTextsBlock() {
  auto& text = MsgText();
  if (state_.ScanPosition != 0) {
    text.clear();
    text.rec().MSGNUMBER = state_.ScanPosition;
    if (text.get(TXT::IdKey) != store::Ok) return;
    text.reset(TXT::IdKey, text.position());
  } else {
    text.set(TXT::IdKey);
  }
  const uint32_t after = state_.ScanPosition;
  while (text.previous() == store::Ok) {
    const uint32_t id = text.rec().MSGNUMBER;
    if (after != 0 && id >= after) continue;
    const bool hit = (state_.AndFilterOff != 0 || textMeetsAndList(id)) &&
                     (state_.OrDone != 0 || textMeetsOrList(id));
    if (hit) addHit(id, 'M');
    if (results_.size() >= static_cast<size_t>(kBlock)) {
      state_.ScanPosition = id;
      return;
    }
  }
  state_.ScanPosition = 0;
}

}  // namespace vm

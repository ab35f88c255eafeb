/*
 * Lists the topics, repairs their stored link counts and lets the topics of one message be
 * switched on and off. The COUNT of a topic in Codes is meant to equal its number of link records
 * in SIndex, so whatever changes either does so in a transaction over both files. TopicTree works
 * from a copy: load fills the topics, and follow or hide then rebuilds the rows from them. The
 * scans move the shared record buffers, so a record must be fetched again before it is updated.
 */
#include "app/keywords/code_lists.h"

#include <algorithm>
#include <map>

#include "lib/files/globals.h"
#include "lib/files/keyword_codes.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "platform/core/text.h"
#include "platform/store/transaction.h"

namespace vm::keywords {
namespace {

// The opening bracket comes with the caller's text: "Mail" with 12 topics gives " Mail Topics
// [12]".
std::string titled(const char* what, uint64_t count) {
  return " " + clipped(Mem.Description) + what + std::to_string(count) + "]";
}

// Topics in name order: (id, name, position).
struct TopicRow {
  uint32_t id;
  std::string name;
  store::Position position;
  uint32_t count;
};
std::vector<TopicRow> topicRows() {
  std::vector<TopicRow> out;
  auto& codes = Codes();
  codes.clear();
  codes.rec().TYPE = TopicCode;
  codes.setFrom(COD::ClassKey);
  // The topics lie together under ClassKey, so the first record of another type ends the scan.
  while (codes.next() == store::Ok && codes.rec().TYPE == TopicCode)
    out.push_back(
        {codes.rec().ID, fieldText(codes.rec().INDEX), codes.position(), codes.rec().COUNT});
  return out;
}

uint32_t linksOf(uint32_t id) {
  auto& links = SIndex();
  links.clear();
  links.rec().ID = id;
  // Starting from the largest message number relies on IdKey running downward within an id.
  links.rec().MSGNUMBER = UINT32_MAX;
  links.setFrom(SIN::IdKey);
  uint32_t n = 0;
  while (links.next() == store::Ok && links.rec().ID == id) ++n;
  return n;
}

}  // namespace

std::string KeyWordListTitle(uint32_t count) { return titled(" Key Words [", count); }
std::string TopicListTitle(uint32_t count) { return titled(" Topics [", count); }

bool RecountTopics(int* corrected) {
  if (corrected) *corrected = 0;
  store::Transaction tx;
  if (tx.begin({&Codes(), &SIndex()}, 5) != 0) return false;
  auto& codes = Codes();
  for (const TopicRow& t : topicRows()) {
    const uint32_t n = linksOf(t.id);
    if (n == t.count) continue;
    // topicRows has left the Codes buffer past the last topic, so the record is fetched by its
    // position first. A stored count of 5 with 3 links is then rewritten as 3.
    if (codes.getByPosition(t.position) != store::Ok) {
      tx.rollback();
      return false;
    }
    codes.rec().COUNT = n;
    if (!UppDat(codes, OpPut, TransactionMode)) return false;
    // Counted before the commit, so the number holds only when the function returns true.
    if (corrected) ++*corrected;
  }
  return tx.commit() == 0;
}

// ---- topic tree ----------------------------------------------------------------

void TopicTree::load() {
  topics_.clear();
  for (const TopicRow& t : topicRows()) topics_.push_back({t.name, t.id});
}

bool TopicTree::follow(const std::string& viewBlock, uint32_t current) {
  // followed_ lets the first call through even if the view block is empty; afterwards an unchanged
  // block keeps the marks as they are.
  if (followed_ && viewBlock == lastView_) return false;
  followed_ = true;
  lastView_ = viewBlock;
  current_ = current;
  rebuild();
  return true;
}

void TopicTree::rebuild() {
  ++rebuilds_;
  std::set<uint32_t> linked;
  if (current_ != 0) {
    auto& links = SIndex();
    links.clear();
    links.rec().MSGNUMBER = current_;
    links.setFrom(SIN::MsgKey);
    while (links.next() == store::Ok && links.rec().MSGNUMBER == current_)
      linked.insert(links.rec().ID);
  }
  rows_.clear();
  for (const Topic& t : topics_) rows_.push_back({t.name, t.id, linked.count(t.id) != 0});
}

bool TopicTree::toggle(std::size_t row) {
  if (row >= rows_.size() || current_ == 0) return false;
  TopicMark& mark = rows_[row];
  store::Transaction tx;
  if (tx.begin({&Codes(), &SIndex()}, 5) != 0) return false;
  auto& links = SIndex();
  links.clear();
  links.rec().ID = mark.id;
  links.rec().MSGNUMBER = current_;
  const bool exists = links.get(SIN::IdKey) == store::Ok;
  if (exists) {
    if (!UppDat(links, OpDelete, TransactionMode)) return false;
  } else {
    links.clear();
    links.rec().ID = mark.id;
    links.rec().MSGNUMBER = current_;
    if (!UppDat(links, OpAdd, TransactionMode)) return false;
  }
  auto& codes = Codes();
  codes.clear();
  codes.rec().TYPE = TopicCode;
  setField(codes.rec().INDEX, mark.name);
  // The look-up goes by name, so the id is compared too: the name may meanwhile belong to another
  // topic.
  if (codes.get(COD::ClassKey) != store::Ok || codes.rec().ID != mark.id) {
    // The topic was deleted meanwhile: no link for it.
    tx.rollback();
    return false;
  }
  if (exists) {
    // An unsigned count already at 0 stays there; decrementing it would wrap to the largest value.
    if (codes.rec().COUNT > 0) --codes.rec().COUNT;
  } else {
    ++codes.rec().COUNT;
  }
  if (!UppDat(codes, OpPut, TransactionMode)) return false;
  if (tx.commit() != 0) return false;
  // The mark flips only after the commit, so a failed toggle leaves the row as it was.
  mark.linked = !exists;
  return true;
}

void TopicTree::hide(std::size_t row) {
  if (row >= rows_.size()) return;
  const uint32_t id = rows_[row].id;
  // Removed from topics_, not rows_, because rebuild derives the rows anew. The database is
  // untouched, and the next load brings the topic back if it still exists.
  topics_.erase(
      std::remove_if(topics_.begin(), topics_.end(), [&](const Topic& t) { return t.id == id; }),
      topics_.end());
  rebuild();
}

}  // namespace vm::keywords

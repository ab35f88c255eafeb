#include "app/browse/thread_tree.h"

#include <algorithm>
#include <cstring>

#include "platform/core/clock.h"
#include "platform/core/text.h"

namespace vm {
namespace {

std::string withoutTrailingBlanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Index of every entry by number (the first one of a number counts).
std::unordered_map<uint32_t, int32_t> indexByNumber(const std::vector<ThreadEntry>& entries) {
  std::unordered_map<uint32_t, int32_t> index;
  index.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i)
    index.emplace(entries[i].number, static_cast<int32_t>(i));
  return index;
}

// The parent entry of every entry; -1 for none (0, itself, not in the thread).
std::vector<int32_t> parentsOf(const std::vector<ThreadEntry>& entries,
                               const std::unordered_map<uint32_t, int32_t>& index) {
  std::vector<int32_t> parent(entries.size(), -1);
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    if (e.replyTo == 0 || e.replyTo == e.number) continue;
    auto it = index.find(e.replyTo);
    if (it != index.end() && it->second != static_cast<int32_t>(i)) parent[i] = it->second;
  }
  return parent;
}

// The sender text of each person id (blank for a person that is missing).
// Each person is read once, and in the order of the person key: ids close
// to one another are read in one walk along the key, a far one is sought.
std::unordered_map<uint32_t, std::string> sendersOf(std::vector<uint32_t> ids) {
  constexpr uint32_t kWalkGap = 64;  // walk over at most this many ids
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::unordered_map<uint32_t, std::string> senders;
  senders.reserve(ids.size());
  auto& p = Person();
  size_t i = 0;
  while (i < ids.size()) {
    p.clear();
    p.rec().PERSONID = ids[i];
    p.setFrom(PER::PersonKey);
    for (;;) {
      if (p.next() != store::Ok) {
        for (; i < ids.size(); ++i) senders.emplace(ids[i], std::string());
        break;
      }
      const uint32_t id = p.rec().PERSONID;
      for (; i < ids.size() && ids[i] < id; ++i) senders.emplace(ids[i], std::string());
      if (i < ids.size() && ids[i] == id) senders.emplace(ids[i++], ThreadSenderText(p.rec()));
      if (i == ids.size() || ids[i] - id > kWalkGap) break;
    }
  }
  return senders;
}

}  // namespace

std::string ThreadNodeText(const std::string& sender, uint32_t number, int32_t date, int32_t format,
                           const std::string& datePicture) {
  std::string text = withoutTrailingBlanks(sender);
  std::string digits = std::to_string(number);
  std::string day = formatDate(date, datePicture);
  day.resize(10, ' ');
  switch (format) {
    case 2:
      text += " " + digits;
      break;
    case 3:
      text += " " + day;
      break;
    case 4:
      text += " " + digits + " " + day;
      break;
    case 5:
      text += " " + day + " " + digits;
      break;
    default:
      break;
  }
  if (text.size() > ThreadNodeTextMax) text.resize(ThreadNodeTextMax);
  return text;
}

std::string ThreadSenderText(const PersonRecord& person) {
  std::string s = fieldText(person.FIRSTNAME) + " " + fieldText(person.LASTNAME);
  if (s.size() > 35) s.resize(35);
  return withoutTrailingBlanks(std::move(s));
}

void ComputeThreadLevels(std::vector<ThreadEntry>& entries) {
  const auto index = indexByNumber(entries);
  const auto parent = parentsOf(entries, index);
  enum : uint8_t { Open, OnPath, Placed, Unplaced };
  std::vector<uint8_t> state(entries.size(), Open);
  for (auto& e : entries) {
    e.level = 0;
    e.hasReplies = false;
  }
  // Walk up from each open entry to a branch start, a placed entry, or an
  // entry that cannot be placed (on this path again: a loop; or one found
  // unplaceable before); then settle the path top down.
  std::vector<int32_t> path;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (state[i] != Open) continue;
    path.clear();
    int32_t j = static_cast<int32_t>(i);
    while (j != -1 && state[j] == Open) {
      state[j] = OnPath;
      path.push_back(j);
      j = parent[j];
    }
    const bool placed = j == -1 || state[j] == Placed;
    int32_t level = j == -1 ? 0 : (placed ? entries[j].level : 0);
    for (auto k = path.rbegin(); k != path.rend(); ++k) {
      auto& e = entries[*k];
      if (placed) {
        e.level = ++level;
        state[*k] = Placed;
        if (parent[*k] != -1) entries[parent[*k]].hasReplies = true;
      } else {
        e.level = 1;
        state[*k] = Unplaced;
      }
    }
  }
}

std::vector<ThreadMessage> ReadThreadMessages(uint32_t threadNumber) {
  std::vector<ThreadMessage> messages;
  if (threadNumber == 0) return messages;
  auto& t = Threads();
  t.clear();
  t.rec().THREADNUMBER = threadNumber;
  if (t.get(THR::ThreadKey) != store::Ok) return messages;
  char alpha[sizeof t.rec().ALPHA];
  std::memcpy(alpha, t.rec().ALPHA, sizeof alpha);

  auto& m = MsgNmbr();
  m.clear();
  std::memcpy(m.rec().THREADALPHA, alpha, sizeof alpha);
  m.rec().THREADNUMBER = threadNumber;
  m.rec().MSGNUMBER = 0;
  m.setFrom(MSG::Threadkey);
  std::vector<uint32_t> from;
  while (m.next() == store::Ok && m.rec().THREADNUMBER == threadNumber &&
         std::memcmp(m.rec().THREADALPHA, alpha, sizeof alpha) == 0) {
    ThreadMessage msg;
    msg.number = m.rec().MSGNUMBER;
    msg.replyTo = m.rec().REFNUMBER == msg.number ? 0 : m.rec().REFNUMBER;
    msg.date = m.rec().DATE;
    messages.push_back(std::move(msg));
    from.push_back(m.rec().FROMID);
  }
  const auto senders = sendersOf(from);
  for (size_t i = 0; i < messages.size(); ++i) messages[i].sender = senders.at(from[i]);
  return messages;
}

void ThreadTree::build(std::vector<ThreadMessage> messages) {
  std::stable_sort(
      messages.begin(), messages.end(),
      [](const ThreadMessage& a, const ThreadMessage& b) { return a.number < b.number; });
  entries_.clear();
  entries_.reserve(messages.size());
  for (auto& m : messages) {
    ThreadEntry e;
    static_cast<ThreadMessage&>(e) = std::move(m);
    entries_.push_back(std::move(e));
  }
  ComputeThreadLevels(entries_);

  // The replies of each entry in number order: those placed one level below
  // it (a message that could not be placed starts its own branch).
  const auto index = indexByNumber(entries_);
  const auto parent = parentsOf(entries_, index);
  const size_t n = entries_.size();
  std::vector<int32_t> first(n + 1, 0), replies(n);
  auto isReply = [&](size_t i) {
    return parent[i] != -1 && entries_[i].level == entries_[parent[i]].level + 1;
  };
  for (size_t i = 0; i < n; ++i)
    if (isReply(i)) ++first[parent[i] + 1];
  for (size_t i = 0; i < n; ++i) first[i + 1] += first[i];
  std::vector<int32_t> fill(first.begin(), first.end() - 1);
  for (size_t i = 0; i < n; ++i)
    if (isReply(i)) replies[fill[parent[i]]++] = static_cast<int32_t>(i);

  rows_.clear();
  rows_.reserve(n + 1);
  rowByNumber_.clear();
  rowByNumber_.reserve(n);
  rows_.emplace_back();
  auto addRow = [&](int32_t i) {
    auto& e = entries_[i];
    ThreadTreeRow row;
    row.text = ThreadNodeText(e.sender, e.number, e.date, format_, datePicture_);
    row.treeLevel = e.level - 1;
    row.icon = row.treeLevel == 0 ? ThreadTreeFileIcon : ThreadTreeFolderIcon;
    row.number = e.number;
    e.row = static_cast<int32_t>(rows_.size());
    rowByNumber_.emplace(e.number, e.row);
    rows_.push_back(std::move(row));
  };
  // Depth first, each stack entry with the next of its replies to take.
  std::vector<std::pair<int32_t, int32_t>> stack;
  for (size_t b = 0; b < n; ++b) {
    if (entries_[b].level != 1) continue;
    addRow(static_cast<int32_t>(b));
    stack.emplace_back(static_cast<int32_t>(b), first[b]);
    while (!stack.empty()) {
      auto& [i, next] = stack.back();
      if (next == first[i + 1]) {
        stack.pop_back();
        continue;
      }
      int32_t r = replies[next++];
      addRow(r);
      stack.emplace_back(r, first[r]);
    }
  }
}

void ThreadTree::clear() {
  thread_ = 0;
  entries_.clear();
  rows_.clear();
  rowByNumber_.clear();
}

bool ThreadTree::showThreadOf(uint32_t messageId) {
  auto& m = MsgNmbr();
  m.clear();
  m.rec().MSGNUMBER = messageId;
  if (m.get(MSG::IdKey) != store::Ok) m.clear();
  uint32_t thread = m.rec().THREADNUMBER;
  if (thread == thread_) return false;
  thread_ = thread;
  build(ReadThreadMessages(thread));
  return true;
}

int ThreadTree::rowOf(uint32_t number) const {
  auto it = rowByNumber_.find(number);
  return it == rowByNumber_.end() ? -1 : it->second;
}

ThreadTreeFollower::Step ThreadTreeFollower::reload() {
  MsgViewRequest block;
  MsgViewHandOver(FetchView, block);
  return follow(block);
}

ThreadTreeFollower::Step ThreadTreeFollower::follow(const MsgViewRequest& block) {
  block_ = block;
  if (block_ == copy_) return Step::Same;
  copy_ = block_;
  return tree_.showThreadOf(block_.msgNumber) ? Step::Rebuilt : Step::Select;
}

void ThreadTreeFollower::clear() {
  copy_ = MsgViewRequest{};
  block_ = MsgViewRequest{};
  tree_.clear();
}

int ThreadTreeFollower::currentRow() const {
  return block_.msgNumber == 0 ? -1 : tree_.rowOf(block_.msgNumber);
}

int ThreadTreeFollower::choose(int row) {
  const auto& rows = tree_.rows();
  if (row < 0 || row >= static_cast<int>(rows.size()) || rows[row].number == 0) return 0;
  const uint32_t number = rows[row].number;
  ShowMsgId = number;
  block_.msgNumber = number;
  // Views 1 MsgNo, 2 Thread, 3 Section and 6 Date show every message of
  // the database; the others move to the Thread view.
  const bool showsAny =
      block_.view == 1 || block_.view == 2 || block_.view == 3 || block_.view == 6;
  if (!showsAny) block_.view = 2;
  MsgViewHandOver(StoreView, block_);
  return showsAny ? ShowInView : ShowRequest;
}

}  // namespace vm

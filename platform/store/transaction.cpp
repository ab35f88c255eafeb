/*
 * Runs one transaction over several record files by working through one leader per commit group:
 * txBegin, txCommit and txRollback are called on the leaders only. A map keyed by logical thread
 * holds the transaction that current() reports. A successful begin() enters itself there and keeps
 * the entry it displaced in previous_, and commit() or rollback() puts that entry back. Nested
 * transactions therefore have to end in reverse order, on the logical thread that began them.
 */
#include "platform/store/transaction.h"

#include <algorithm>
#include <unordered_map>

#include "platform/core/logical_thread.h"
#include "platform/store/impl.h"

namespace vm::store {
namespace {
std::unordered_map<int, Transaction*>& currentByThread() {
  static std::unordered_map<int, Transaction*> m;
  return m;
}

// One representative file per commit group (files of one directory share one).
std::vector<RecordFile*> groupLeaders(const std::vector<RecordFile*>& files) {
  std::vector<RecordFile*> leaders;
  std::vector<void*> seen;
  for (RecordFile* f : files) {
    if (!f || !f->isOpen()) continue;
    void* g = f->impl()->txGroup();
    bool known = false;
    for (void* s : seen) known = known || s == g;
    if (!known) {
      seen.push_back(g);
      leaders.push_back(f);
    }
  }
  return leaders;
}
}  // namespace

Transaction::~Transaction() {
  if (active_) rollback();
}

Transaction* Transaction::current() {
  auto& m = currentByThread();
  auto it = m.find(currentLogicalThread());
  return it == m.end() ? nullptr : it->second;
}

int Transaction::begin(std::vector<RecordFile*> files, int waitSeconds) {
  if (active_) {
    lastError_ = TransactionActive;
    lastErrorText_ = errorText(TransactionActive);
    return lastError_;
  }
  for (RecordFile* f : files) {
    if (!f || !f->isOpen()) {
      lastError_ = NotOpen;
      lastErrorText_ = std::string(errorText(NotOpen)) + (f ? ": " + f->decl().label : "");
      return lastError_;
    }
  }
  gatherOnOneHub(files);
  files_ = groupLeaders(files);
  std::vector<RecordFile*> begun;
  for (RecordFile* f : files_) {
    // The leader gets every distinct file of its group. With a and b in one group and c in
    // another, the leaders are a and c, called with {a, b} and {c}; a file passed twice is listed
    // once.
    std::vector<RecordFile*> group;
    for (RecordFile* g : files)
      if (g->impl()->txGroup() == f->impl()->txGroup() &&
          std::find(group.begin(), group.end(), g) == group.end())
        group.push_back(g);
    int rc = f->impl()->txBegin(waitSeconds, group);
    if (rc) {
      lastError_ = rc;
      lastErrorText_ = f->lastErrorText();
      // The groups begun so far are undone here. active_ is still false and the thread map
      // untouched, so the object can try begin() again.
      for (RecordFile* b : begun) b->impl()->txRollback();
      files_.clear();
      return rc;
    }
    begun.push_back(f);
  }
  active_ = true;
  lastError_ = 0;
  lastErrorText_.clear();
  auto& m = currentByThread();
  int t = currentLogicalThread();
  auto it = m.find(t);
  previous_ = it == m.end() ? nullptr : it->second;
  m[t] = this;
  return 0;
}

int Transaction::commit() {
  if (!active_) return 0;
  int result = 0;
  std::size_t i = 0;
  for (; i < files_.size(); ++i) {
    int rc = files_[i]->impl()->txCommit();
    if (rc) {
      result = rc;
      lastError_ = rc;
      lastErrorText_ = files_[i]->lastErrorText();
      break;
    }
  }
  // After a failure i still stands at the leader whose commit failed, so that one is rolled back
  // with those after it. After full success i equals the size and nothing runs.
  for (; i < files_.size(); ++i) files_[i]->impl()->txRollback();
  active_ = false;
  files_.clear();
  auto& m = currentByThread();
  int t = currentLogicalThread();
  if (previous_)
    m[t] = previous_;
  else
    m.erase(t);
  return result;
}

void Transaction::rollback() {
  if (!active_) return;
  for (RecordFile* f : files_) f->impl()->txRollback();
  active_ = false;
  files_.clear();
  auto& m = currentByThread();
  int t = currentLogicalThread();
  if (previous_)
    m[t] = previous_;
  else
    m.erase(t);
}

}  // namespace vm::store

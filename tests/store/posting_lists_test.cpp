// A file of (SYSID, WORDID) pairs kept as posting lists behaves as the same
// file in rows: compared with a set after random adds, erases and whole-word
// erases in transactions, some rolled back; killed inside a commit over it
// and another file; read by another process; converted from the row layout.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "platform/store/fault_vfs.h"
#include "platform/store/sqlite_util.h"
#include "tests/store/store_fixture.h"

namespace vm::store::test {
namespace {

namespace fs = std::filesystem;

#define PAIR_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) U32(SYSID) U32(WORDID)
VM_RECORD(PairRecord, PAIR_FIELDS)

enum PairKey { BySys = 0, ByWord = 1 };

FileDecl pairDecl() {
  return declFor<PairRecord>(
      "Pairs", "PAI", Driver::Tps,
      {{"by_SysID", "+SYSID +WORDID", Unique}, {"by_WordId", "+WORDID", Dups}});
}

class PairFile : public TypedFile<PairRecord> {
 public:
  explicit PairFile(const std::string& path, bool lists = true) : TypedFile(pairDecl()) {
    setName(path);
    usePostingLists(lists);
  }
  void put(uint32_t s, uint32_t w) {
    clear();
    rec().SYSID = s;
    rec().WORDID = w;
  }
};

using Pair = std::pair<uint32_t, uint32_t>;  // (sysid, wordid)
using Model = std::set<Pair>;

Position posOf(Pair p) { return static_cast<Position>((uint64_t(p.first) << 32 | p.second) + 1); }

// The pairs by (word, message): the second key's order.
std::vector<Pair> byWord(const Model& m) {
  std::vector<Pair> v(m.begin(), m.end());
  std::sort(v.begin(), v.end(), [](Pair a, Pair b) {
    return std::tie(a.second, a.first) < std::tie(b.second, b.first);
  });
  return v;
}

// Reads the rest of a sequence (key -1: file order).
std::vector<Pair> walk(PairFile& f, bool forward, int limit = 1 << 30) {
  std::vector<Pair> out;
  while (static_cast<int>(out.size()) < limit && (forward ? f.next() : f.previous()) == 0) {
    out.push_back({f.rec().SYSID, f.rec().WORDID});
    EXPECT_EQ(f.position(), posOf(out.back()));
  }
  return out;
}

std::vector<Pair> reversed(std::vector<Pair> v) {
  std::reverse(v.begin(), v.end());
  return v;
}

// A word's messages read a piece at a time, as a search walks them: every
// word of the model and one it lacks, from the start and from bounds in
// and around its list, in pieces of a few sizes; the read sequence stays
// where it was.
void checkWordMessages(PairFile& f, const Model& m) {
  std::mt19937 rng(static_cast<uint32_t>(m.size()));
  std::map<uint32_t, std::vector<uint32_t>> lists;  // ascending, from the set's order
  for (Pair p : byWord(m)) lists[p.second].push_back(p.first);
  lists[lists.empty() ? 1 : lists.rbegin()->first + 1];  // a word without pairs
  f.set(ByWord);
  const bool hasFirst = f.next() == 0;
  const Pair first{f.rec().SYSID, f.rec().WORDID};
  for (const auto& [w, ids] : lists) {
    std::vector<uint64_t> bounds{0, 1, 0xffffffffu, 0x100000000u};
    if (!ids.empty()) {
      for (int i = 0; i < 3; ++i) {
        const uint32_t at = ids[rng() % ids.size()];
        bounds.insert(bounds.end(), {at, uint64_t{at} + 1});
      }
      bounds.push_back(ids.back());
    }
    for (uint64_t from : bounds)
      for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{300}}) {
        SCOPED_TRACE("word " + std::to_string(w) + " from " + std::to_string(from) + " pieces of " +
                     std::to_string(piece));
        const std::vector<uint32_t> want(std::lower_bound(ids.begin(), ids.end(), from), ids.end());
        std::vector<uint32_t> got, part;
        uint64_t at = from;
        for (int reads = 0; reads < 1000; ++reads) {
          bool more = true;
          ASSERT_EQ(f.wordMessages(w, at, piece, part, more), 0) << f.lastErrorText();
          got.insert(got.end(), part.begin(), part.end());
          // Never fewer than asked for while there are more.
          EXPECT_TRUE(part.size() >= piece || !more) << part.size();
          EXPECT_EQ(more, got.size() < want.size());
          if (!more || part.empty()) break;
          at = uint64_t{part.back()} + 1;
        }
        EXPECT_EQ(got, want);
      }
  }
  EXPECT_EQ(hasFirst, !m.empty());
  if (hasFirst) {
    const std::vector<Pair> word = byWord(m);
    EXPECT_EQ(first, word[0]);
    if (word.size() > 1) {
      ASSERT_EQ(f.next(), 0);
      EXPECT_EQ((Pair{f.rec().SYSID, f.rec().WORDID}), word[1]);
    } else {
      EXPECT_NE(f.next(), 0);
    }
  }
}

// Everything the callers read, against the model.
void check(PairFile& f, const Model& m, std::mt19937& rng) {
  const std::vector<Pair> sys(m.begin(), m.end());
  const std::vector<Pair> word = byWord(m);
  ASSERT_EQ(f.records(), static_cast<int64_t>(m.size()));
  EXPECT_EQ(f.hasRecords(), !m.empty());
  f.set();
  EXPECT_EQ(walk(f, true), sys);
  f.set();
  EXPECT_EQ(walk(f, false), reversed(sys));
  f.set(BySys);
  EXPECT_EQ(walk(f, true), sys);
  f.set(BySys);
  EXPECT_EQ(walk(f, false), reversed(sys));
  f.set(ByWord);
  EXPECT_EQ(walk(f, true), word);
  f.set(ByWord);
  EXPECT_EQ(walk(f, false), reversed(word));
  // A walk that turns back.
  if (!word.empty()) {
    f.set(ByWord);
    const int n = static_cast<int>(rng() % word.size()) + 1;
    walk(f, true, n);
    auto back = walk(f, false);
    std::vector<Pair> want(word.begin(), word.begin() + n - 1);
    EXPECT_EQ(back, reversed(want));
  }
  for (int i = 0; i < 6; ++i) {
    const Pair p{rng() % 24 + 1, rng() % 18 + 1};
    const bool in = m.count(p) != 0;
    f.put(p.first, p.second);
    EXPECT_EQ(f.get(BySys), in ? 0 : NoRecord);
    if (in) {
      EXPECT_EQ(f.position(), posOf(p));
    }
    EXPECT_EQ(f.getByPosition(posOf(p)), in ? 0 : NoRecord);
    if (in) {
      EXPECT_EQ(f.rec().WORDID, p.second);
    }
    // The word's first message along the second key.
    auto first =
        std::find_if(word.begin(), word.end(), [&](Pair q) { return q.second == p.second; });
    f.put(0, p.second);
    EXPECT_EQ(f.get(ByWord), first == word.end() ? NoRecord : 0);
    if (first != word.end()) {
      EXPECT_EQ(f.rec().SYSID, first->first);
    }
    // From the word's values on, both ways.
    auto lb = std::find_if(word.begin(), word.end(), [&](Pair q) { return q.second >= p.second; });
    f.put(0, p.second);
    f.setFrom(ByWord);
    EXPECT_EQ(walk(f, true, 5), std::vector<Pair>(lb, std::min(lb + 5, word.end())));
    auto ub = std::find_if(word.begin(), word.end(), [&](Pair q) { return q.second > p.second; });
    f.put(0, p.second);
    f.setFrom(ByWord);
    EXPECT_EQ(walk(f, false, 5),
              reversed(std::vector<Pair>(ub - std::min<long>(5, ub - word.begin()), ub)));
    // From the pair's position on, in file order and along the first key.
    auto at = m.lower_bound(p);
    f.setPosition(posOf(p));
    EXPECT_EQ(walk(f, true, 4),
              std::vector<Pair>(at, std::next(at, std::min<long>(4, std::distance(at, m.end())))));
    f.put(p.first, p.second);
    f.setFrom(BySys);
    EXPECT_EQ(walk(f, true, 4),
              std::vector<Pair>(at, std::next(at, std::min<long>(4, std::distance(at, m.end())))));
    // resetFrom: the word of the buffer, as if the record at the position
    // held it (it need not exist).
    auto along = std::find_if(word.begin(), word.end(), [&](Pair q) {
      return q.second > p.second || (q.second == p.second && posOf(q) >= posOf(p));
    });
    f.put(p.first, p.second);
    f.resetFrom(ByWord, posOf(p));
    EXPECT_EQ(walk(f, true, 4), std::vector<Pair>(along, std::min(along + 4, word.end())));
    f.put(p.first, p.second);
    f.resetFrom(ByWord, posOf(p));
    auto end = along + (along != word.end() && *along == p ? 1 : 0);
    EXPECT_EQ(walk(f, false, 4),
              reversed(std::vector<Pair>(end - std::min<long>(4, end - word.begin()), end)));
    // reset: from an existing record along the second key.
    if (in) {
      auto here = std::find(word.begin(), word.end(), p);
      f.reset(ByWord, posOf(p));
      EXPECT_EQ(walk(f, true, 3), std::vector<Pair>(here, std::min(here + 3, word.end())));
    }
  }
  checkWordMessages(f, m);
}

// A new file at the name with the pairs, added in one commit and closed
// (the close moves the log into the lists).
void writeInOneCommit(const std::string& name, const Model& m) {
  PairFile f(name);
  ASSERT_EQ(f.create(), 0);
  ASSERT_EQ(f.open(), 0);
  Transaction t;
  ASSERT_EQ(t.begin({&f}), 0);
  for (Pair p : m) {
    f.put(p.first, p.second);
    ASSERT_EQ(f.add(), 0);
  }
  ASSERT_EQ(t.commit(), 0);
}

class PostingLists : public TempDir {};

TEST_F(PostingLists, RandomWritesInTransactionsMatchASet) {
  std::mt19937 rng(17);
  const std::string name = path("IDX929.TPS");
  {
    PairFile f(name);
    ASSERT_EQ(f.create(), 0);
  }
  auto file = std::make_unique<PairFile>(name);
  ASSERT_EQ(file->open(), 0) << file->lastErrorText();
  Model committed;
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    PairFile& f = *file;
    Model m = committed;
    const int mode = static_cast<int>(rng() % 4);  // 0 none, 1 stream, 2-3 transaction
    Transaction t;
    if (mode >= 2) {
      ASSERT_EQ(t.begin({&f}), 0);
    }
    if (mode == 1) f.stream();
    const int ops = static_cast<int>(rng() % 30) + 1;
    for (int i = 0; i < ops; ++i) {
      const int op = static_cast<int>(rng() % 10);
      if (op < 6) {
        const Pair p{rng() % 24 + 1, rng() % 18 + 1};
        f.put(p.first, p.second);
        const int rc = (op == 5) ? f.append() : f.add();
        EXPECT_EQ(rc, m.count(p) ? DuplicateKey : 0);
        if (rc == 0) {
          EXPECT_EQ(f.position(), posOf(p));
        }
        m.insert(p);
      } else if (op < 8 && !m.empty()) {
        auto it = std::next(m.begin(), static_cast<long>(rng() % m.size()));
        ASSERT_EQ(f.getByPosition(posOf(*it)), 0);
        ASSERT_EQ(f.erase(), 0) << f.lastErrorText();
        m.erase(it);
      } else if (op == 8) {
        const uint32_t w = rng() % 18 + 1;
        f.put(0, w);
        ASSERT_EQ(f.eraseMatching(ByWord), 0) << f.lastErrorText();
        std::erase_if(m, [&](Pair p) { return p.second == w; });
      } else if (op == 9) {
        // A read in the middle sees the writes so far.
        const Pair p{rng() % 24 + 1, rng() % 18 + 1};
        f.put(p.first, p.second);
        EXPECT_EQ(f.get(BySys), m.count(p) ? 0 : NoRecord);
      }
    }
    if (round % 7 == 0) check(f, m, rng);
    if (mode >= 2) {
      if (rng() % 3 == 0) {
        t.rollback();
      } else {
        ASSERT_EQ(t.commit(), 0) << t.lastErrorText();
        committed = m;
      }
    } else {
      if (mode == 1) {
        ASSERT_EQ(f.flush(), 0);
      }
      committed = m;
    }
    check(f, committed, rng);
    if (round % 10 == 9) {
      ASSERT_EQ(f.buildKeys(), 0);
    }
    if (round % 13 == 12) {
      file = std::make_unique<PairFile>(name);
      ASSERT_EQ(file->open(), 0) << file->lastErrorText();
      check(*file, committed, rng);
    }
    if (HasFatalFailure()) return;
  }
}

// ---- a kill inside a commit --------------------------------------------------------

constexpr uint32_t kWords = 12;

// The file's pairs, after checking that both sides agree.
Model readBoth(const fs::path& file) {
  PairFile f(file.string());
  EXPECT_EQ(f.open(), 0) << file << ": " << f.lastErrorText();
  Model bySys, byW;
  f.set();
  while (f.next() == 0) bySys.insert({f.rec().SYSID, f.rec().WORDID});
  f.set(ByWord);
  uint32_t lastWord = 0, lastSys = 0;
  while (f.next() == 0) {
    EXPECT_TRUE(std::tie(f.rec().WORDID, f.rec().SYSID) > std::tie(lastWord, lastSys));
    lastWord = f.rec().WORDID;
    lastSys = f.rec().SYSID;
    byW.insert({f.rec().SYSID, f.rec().WORDID});
  }
  EXPECT_EQ(bySys, byW) << file;
  EXPECT_EQ(f.records(), static_cast<int64_t>(bySys.size()));
  return bySys;
}

Model before() {
  Model m;
  for (uint32_t s = 1; s <= 20; ++s)
    for (uint32_t w = 1; w <= kWords; ++w)
      if ((s * 7 + w * 3) % 4 != 0) m.insert({s, w});
  return m;
}

// Word 5 erased whole, messages 21 to 26 added, message 3 erased pair by
// pair (as a purge erases a message): those erases are still held when
// the commit begins.
Model after() {
  Model m = before();
  std::erase_if(m, [](Pair p) { return p.second == 5 || p.first == 3; });
  for (uint32_t s = 21; s <= 26; ++s)
    for (uint32_t w = 1; w <= kWords; w += 2) m.insert({s, w});
  return m;
}

class PostingListsKill : public TempDir {
 protected:
  fs::path prepare(int round) {
    fs::path d = dir_ / ("r" + std::to_string(round));
    fs::create_directories(d);
    PairFile f((d / "IDX929.TPS").string());
    EXPECT_EQ(f.create(), 0);
    EXPECT_EQ(f.open(), 0);
    Transaction t;
    EXPECT_EQ(t.begin({&f}), 0);
    for (Pair p : before()) {
      f.put(p.first, p.second);
      EXPECT_EQ(f.add(), 0);
    }
    EXPECT_EQ(t.commit(), 0);
    f.close();  // the pairs move into the word side
    ItemFile items(itemDecl());
    items.setName((d / "IDX903.TPS").string());
    EXPECT_EQ(items.create(), 0);
    EXPECT_EQ(items.open(), 0);
    fill(items, 1, "one", 1);
    EXPECT_EQ(items.add(), 0);
    return d;
  }
};

[[noreturn]] void commitInChild(const fs::path& d, int64_t killAt, int countsFd) {
  try {
    setenv("VELLUMAR_SYNC", "NORMAL", 1);  // SQLite keeps no super-journal without syncs
    fault::install(true);
    PairFile f((d / "IDX929.TPS").string());
    ItemFile items(itemDecl());
    items.setName((d / "IDX903.TPS").string());
    if (f.open() != 0 || items.open() != 0) _exit(2);
    Transaction t;
    // The other file leads the commit: the pairs' held writes go in all the
    // same.
    if (t.begin({&items, &f}, 5) != 0) _exit(3);
    f.put(0, 5);
    if (f.eraseMatching(ByWord) != 0) _exit(4);
    Model m = after();
    for (Pair p : m)
      if (p.first > 20) {
        f.put(p.first, p.second);
        if (f.add() != 0) _exit(4);
      }
    f.put(3, 0);
    f.setFrom(BySys);
    while (f.next() == 0 && f.rec().SYSID == 3)
      if (f.erase() != 0) _exit(4);
    fill(items, 2, "two", 2);
    if (items.add() != 0) _exit(4);
    commitKilledAt(t, killAt, countsFd);
  } catch (...) {
    _exit(7);
  }
}

TEST_F(PostingListsKill, KilledAtEveryCallOfTheCommitLeavesAllOrNothing) {
  std::set<bool> outcomes;
  fault::Counts completed;
  for (int64_t killAt = 1;; ++killAt) {
    ASSERT_LT(killAt, 400) << "the commit never completed";
    fs::path d = prepare(static_cast<int>(killAt));
    const int code = runKilledChild([&](int fd) { commitInChild(d, killAt, fd); }, completed);
    ASSERT_TRUE(code == 0 || code == fault::kKilledStatus) << "child failed with " << code;
    const Model got = readBoth(d / "IDX929.TPS");
    ItemFile items(itemDecl());
    items.setName((d / "IDX903.TPS").string());
    ASSERT_EQ(items.open(), 0) << "kill at call " << killAt;
    const bool whole = got == after();
    EXPECT_TRUE(whole || got == before()) << "kill at call " << killAt;
    EXPECT_EQ(items.records(), whole ? 2 : 1) << "kill at call " << killAt;
    outcomes.insert(whole);
    items.close();
    // The file takes writes again.
    {
      PairFile f((d / "IDX929.TPS").string());
      ASSERT_EQ(f.open(), 0);
      f.put(99, 1);
      ASSERT_EQ(f.add(), 0);
      f.put(0, 3);
      ASSERT_EQ(f.eraseMatching(ByWord), 0);
      ASSERT_EQ(f.buildKeys(), 0);
    }
    Model again = got;
    again.insert({99, 1});
    std::erase_if(again, [](Pair p) { return p.second == 3; });
    EXPECT_EQ(readBoth(d / "IDX929.TPS"), again);
    fs::remove_all(d);
    if (code == 0) break;
    if (HasFailure()) return;
  }
  EXPECT_EQ(outcomes, (std::set<bool>{false, true}));
  EXPECT_EQ(completed.superJournalOpens, 1);
}

// ---- a held write that fails -------------------------------------------------------

void onFile(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// A pair file holding the pairs, with a trigger that refuses one kind of
// its writes ("INSERT ON log", "DELETE ON post"), open beside an empty file
// of items.
class HeldWrites : public TempDir {
 protected:
  void openRefusing(const Model& pairs, const std::string& refused) {
    name = path("IDX929.TPS");
    {
      PairFile w(name);
      ASSERT_EQ(w.create(), 0);
      ASSERT_EQ(w.open(), 0);
      for (Pair p : pairs) {
        w.put(p.first, p.second);
        ASSERT_EQ(w.add(), 0);
      }
    }
    items = std::make_unique<ItemFile>(itemDecl());
    items->setName(path("IDX903.TPS"));
    ASSERT_EQ(items->create(), 0);
    onFile(name,
           "CREATE TRIGGER refuse BEFORE " + refused + " BEGIN SELECT RAISE(ABORT, 'no'); END");
    f = std::make_unique<PairFile>(name);
    ASSERT_EQ(f->open(), 0);
    ASSERT_EQ(items->open(), 0);
  }
  std::string name;
  std::unique_ptr<PairFile> f;
  std::unique_ptr<ItemFile> items;
};

TEST_F(HeldWrites, AnAddThatFailsFailsItsCommitWhole) {
  openRefusing({{1, 1}}, "INSERT ON log");
  PairFile& f = *this->f;
  {
    Transaction t;
    ASSERT_EQ(t.begin({items.get(), &f}), 0);
    fill(*items, 1, "one", 1);
    ASSERT_EQ(items->add(), 0);
    f.put(2, 1);
    ASSERT_EQ(f.add(), 0);  // held
    EXPECT_NE(t.commit(), 0);
  }
  EXPECT_EQ(items->records(), 0);
  std::mt19937 rng(1);
  check(f, {{1, 1}}, rng);
  // A stream: its flush fails and keeps nothing of the batch.
  f.stream();
  f.put(3, 1);
  ASSERT_EQ(f.add(), 0);
  EXPECT_NE(f.flush(), 0);
  check(f, {{1, 1}}, rng);
  // Outside of both the add itself fails.
  f.put(4, 1);
  EXPECT_NE(f.add(), 0);
  check(f, {{1, 1}}, rng);
  f.close();
  onFile(name, "DROP TRIGGER refuse");
  ASSERT_EQ(f.open(), 0);
  f.put(4, 1);
  ASSERT_EQ(f.add(), 0);
  check(f, {{1, 1}, {4, 1}}, rng);
}

TEST_F(HeldWrites, AnEraseThatFailsFailsItsCommitWhole) {
  const Model all{{1, 1}, {2, 1}, {3, 1}};
  openRefusing(all, "DELETE ON post");
  PairFile& f = *this->f;
  std::mt19937 rng(2);
  {
    Transaction t;
    ASSERT_EQ(t.begin({items.get(), &f}), 0);
    fill(*items, 1, "one", 1);
    ASSERT_EQ(items->add(), 0);
    f.put(2, 1);
    ASSERT_EQ(f.get(BySys), 0);
    ASSERT_EQ(f.erase(), 0);  // held
    f.put(2, 0);
    f.setFrom(BySys);
    ASSERT_EQ(f.next(), 0);
    EXPECT_EQ(f.rec().SYSID, 3u);  // read through the held row
    EXPECT_NE(t.commit(), 0);
  }
  EXPECT_EQ(items->records(), 0);
  check(f, all, rng);
  // A stream: its flush fails and keeps nothing of the batch.
  f.stream();
  f.put(1, 1);
  ASSERT_EQ(f.get(BySys), 0);
  ASSERT_EQ(f.erase(), 0);
  EXPECT_NE(f.flush(), 0);
  check(f, all, rng);
  // Outside of both the erase itself fails.
  f.put(3, 1);
  ASSERT_EQ(f.get(BySys), 0);
  EXPECT_NE(f.erase(), 0);
  check(f, all, rng);
  f.close();
  onFile(name, "DROP TRIGGER refuse");
  ASSERT_EQ(f.open(), 0);
  f.put(3, 1);
  ASSERT_EQ(f.get(BySys), 0);
  ASSERT_EQ(f.erase(), 0);
  check(f, {{1, 1}, {2, 1}}, rng);
}

// ---- another process ---------------------------------------------------------------

TEST_F(PostingLists, AReaderSeesAnotherProcesssCommits) {
  const std::string name = path("IDX929.TPS");
  PairFile f(name);
  ASSERT_EQ(f.create(), 0);
  ASSERT_EQ(f.open(), 0);
  Model m;
  {
    Transaction t;
    ASSERT_EQ(t.begin({&f}), 0);
    for (uint32_t s = 1; s <= 5; ++s) {
      f.put(s, s % 3 + 1);
      ASSERT_EQ(f.add(), 0);
      m.insert({s, s % 3 + 1});
    }
    ASSERT_EQ(t.commit(), 0);
  }
  std::mt19937 rng(3);
  check(f, m, rng);  // the word side read, its log known
  pid_t child = fork();
  if (child == 0) {
    PairFile w(name);
    if (w.open() != 0) _exit(2);
    Transaction t;
    if (t.begin({&w}) != 0) _exit(3);
    for (uint32_t s = 6; s <= 9; ++s) {
      w.put(s, 2);
      if (w.add() != 0) _exit(4);
    }
    w.put(0, 1);
    if (w.eraseMatching(ByWord) != 0) _exit(4);
    if (t.commit() != 0) _exit(5);
    _exit(0);  // no close: the pairs stay in the log
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (uint32_t s = 6; s <= 9; ++s) m.insert({s, 2});
  std::erase_if(m, [](Pair p) { return p.second == 1; });
  check(f, m, rng);
}

// Pairs held in ascending order and then out of it: a pair held already
// is a duplicate either way.
TEST_F(PostingLists, AHeldPairIsADuplicateInAnyOrder) {
  PairFile f(path("IDX929.TPS"));
  ASSERT_EQ(f.create(), 0);
  ASSERT_EQ(f.open(), 0);
  Transaction t;
  ASSERT_EQ(t.begin({&f}), 0);
  const struct {
    Pair pair;
    int result;
  } adds[] = {{{1, 1}, 0},
              {{1, 2}, 0},
              {{2, 1}, 0},
              {{2, 1}, DuplicateKey},
              {{1, 2}, DuplicateKey},
              {{1, 3}, 0},
              {{1, 3}, DuplicateKey},
              {{2, 1}, DuplicateKey},
              {{3, 1}, 0}};
  Model m;
  for (const auto& a : adds) {
    f.put(a.pair.first, a.pair.second);
    EXPECT_EQ(f.add(), a.result) << a.pair.first << "," << a.pair.second;
    if (a.result == 0) m.insert(a.pair);
  }
  ASSERT_EQ(t.commit(), 0);
  std::mt19937 rng(9);
  check(f, m, rng);
}

// The pages of the log a merge empties leave the file; a file made without
// that setting (an older one) keeps them free, and both read the same.
TEST_F(PostingLists, AMergedLogLeavesNoFreePages) {
  for (bool older : {false, true}) {
    SCOPED_TRACE(older ? "older file" : "new file");
    const std::string name = path(older ? "IDX930.TPS" : "IDX929.TPS");
    {
      PairFile f(name);
      ASSERT_EQ(f.create(), 0);
    }
    if (older) {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(name.c_str(), &db), SQLITE_OK);
      EXPECT_EQ(exec(db, "PRAGMA auto_vacuum=NONE; VACUUM"), SQLITE_OK);
      sqlite3_close(db);
    }
    Model m;
    {
      PairFile f(name);
      ASSERT_EQ(f.open(), 0);
      // Steps of a few thousand pairs each: log rows over many pages.
      for (uint32_t step = 0; step < 8; ++step) {
        Transaction t;
        ASSERT_EQ(t.begin({&f}), 0);
        for (uint32_t s = step * 50 + 1; s <= step * 50 + 50; ++s)
          for (uint32_t w = 1; w <= 60; ++w) {
            f.put(s, w * 7 + s % 5);
            ASSERT_EQ(f.add(), 0);
            m.insert({s, w * 7 + s % 5});
          }
        ASSERT_EQ(t.commit(), 0);
      }
    }  // the close merges the log
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(name.c_str(), &db), SQLITE_OK);
    int freePages = -1;
    {
      Statement st(db, "PRAGMA freelist_count");
      if (sqlite3_step(st.get()) == SQLITE_ROW) freePages = sqlite3_column_int(st.get(), 0);
    }
    sqlite3_close(db);
    if (older)
      EXPECT_GT(freePages, 0);
    else
      EXPECT_EQ(freePages, 0);
    PairFile f(name);
    ASSERT_EQ(f.open(), 0);
    std::mt19937 rng(11);
    check(f, m, rng);
  }
}

// Commits whose messages come in falling order, never read before the
// close merges their log: each word's list is in order, each pair once.
TEST_F(PostingLists, ALogOfFallingMessagesMergesInOrder) {
  const std::string name = path("IDX929.TPS");
  Model m;
  {
    PairFile f(name);
    ASSERT_EQ(f.create(), 0);
    ASSERT_EQ(f.open(), 0);
    for (uint32_t s = 30; s >= 1; --s) {
      Transaction t;
      ASSERT_EQ(t.begin({&f}), 0);
      for (uint32_t w = 1; w <= 5; ++w) {
        if ((s * w) % 4 == 0) continue;
        f.put(s, w);
        ASSERT_EQ(f.add(), 0);
        m.insert({s, w});
      }
      ASSERT_EQ(t.commit(), 0);
    }
  }
  PairFile f(name);
  ASSERT_EQ(f.open(), 0);
  std::mt19937 rng(13);
  check(f, m, rng);
}

// Commits whose messages rise from one to the next (as an indexing run's
// do) or whose ranges overlap, with a word erased whole between them and
// added again later: read along the words while the log holds them, after
// the key build takes the gone word out of the messages' rows, and after
// the close merges the log.
TEST_F(PostingLists, ALogOfRisingOrOverlappingCommitsReadsInOrder) {
  for (const uint32_t overlap : {0u, 4u}) {
    SCOPED_TRACE("overlap " + std::to_string(overlap));
    const std::string name = path(overlap ? "IDX931.TPS" : "IDX930.TPS");
    std::mt19937 rng(19);
    Model m;
    {
      PairFile f(name);
      ASSERT_EQ(f.create(), 0);
      ASSERT_EQ(f.open(), 0);
      for (uint32_t c = 0; c < 8; ++c) {
        Transaction t;
        ASSERT_EQ(t.begin({&f}), 0);
        const uint32_t first = c * 3 + 1 - std::min(c * 3, overlap);
        for (uint32_t s = first; s <= c * 3 + 3; ++s)
          for (uint32_t w = 1; w <= 18; ++w) {
            if ((s * w + c) % 3 == 0 || m.count({s, w}) || (w == 2 && c >= 3 && c < 5)) continue;
            f.put(s, w);
            ASSERT_EQ(f.add(), 0) << s << " " << w;
            m.insert({s, w});
          }
        ASSERT_EQ(t.commit(), 0) << t.lastErrorText();
        if (c == 2) {
          f.put(0, 2);
          ASSERT_EQ(f.eraseMatching(ByWord), 0) << f.lastErrorText();
          std::erase_if(m, [](Pair p) { return p.second == 2; });
        }
        if (c % 3 == 1) check(f, m, rng);
      }
      ASSERT_EQ(f.buildKeys(), 0) << f.lastErrorText();
      check(f, m, rng);
    }
    PairFile f(name);
    ASSERT_EQ(f.open(), 0);
    check(f, m, rng);
  }
}

// Once the log has been read into memory (here by a whole word's erase),
// later commits, large and small, one of them with messages before those
// of the log, reach every read along the words, the next erase of a word
// they named, and the key build that merges the log while some of them
// were never read.
TEST_F(PostingLists, CommitsAfterTheLogWasReadReachEveryRead) {
  const std::string name = path("IDX932.TPS");
  std::mt19937 rng(29);
  Model m;
  std::set<uint32_t> erased;  // not added again: their pairs stay out of the log
  auto file = std::make_unique<PairFile>(name);
  PairFile& f = *file;
  auto commit = [&](uint32_t from, uint32_t to, uint32_t words) {
    Transaction t;
    ASSERT_EQ(t.begin({&f}), 0);
    for (uint32_t s = from; s <= to; ++s)
      for (uint32_t w = 1; w <= words; ++w) {
        if ((s + w) % 5 == 0 || m.count({s, w}) || erased.count(w)) continue;
        f.put(s, w);
        ASSERT_EQ(f.add(), 0) << s << " " << w;
        m.insert({s, w});
      }
    ASSERT_EQ(t.commit(), 0) << t.lastErrorText();
  };
  ASSERT_EQ(f.create(), 0);
  ASSERT_EQ(f.open(), 0);
  commit(100, 199, 40);
  auto eraseWord = [&](uint32_t w) {
    f.put(0, w);
    ASSERT_EQ(f.eraseMatching(ByWord), 0) << f.lastErrorText();
    std::erase_if(m, [w](Pair p) { return p.second == w; });
    erased.insert(w);
  };
  eraseWord(7);
  commit(200, 399, 60);  // thousands of pairs in one commit
  commit(50, 60, 30);    // messages before the log's
  commit(400, 401, 3);   // a few
  check(f, m, rng);
  commit(402, 600, 50);
  eraseWord(45);  // a word only the commits since the read have
  commit(601, 800, 50);
  commit(20, 30, 50);
  ASSERT_EQ(f.buildKeys(), 0) << f.lastErrorText();
  check(f, m, rng);
  commit(801, 900, 20);
  eraseWord(3);
  file.reset();
  PairFile again(name);
  ASSERT_EQ(again.open(), 0);
  check(again, m, rng);
}

// Once the log has been read into memory (a word's erase), commits that
// name words of the log again (with messages after and before its own),
// words it does not hold, and none of some of its words: the key build
// merges the log's lists and the commits never read, word by word.
TEST_F(PostingLists, AMergeTakesUnreadCommitsWithTheLogsLists) {
  const std::string name = path("IDX933.TPS");
  std::mt19937 rng(31);
  Model m;
  {
    PairFile f(name);
    ASSERT_EQ(f.create(), 0);
    ASSERT_EQ(f.open(), 0);
    auto commit = [&](std::initializer_list<uint32_t> messages,
                      std::initializer_list<uint32_t> words) {
      Transaction t;
      ASSERT_EQ(t.begin({&f}), 0);
      for (uint32_t s : messages)
        for (uint32_t w : words) {
          f.put(s, w);
          ASSERT_EQ(f.add(), 0) << s << " " << w;
          m.insert({s, w});
        }
      ASSERT_EQ(t.commit(), 0) << t.lastErrorText();
    };
    commit({100, 101, 102, 103}, {1, 2, 3, 4, 5, 6});
    commit({110, 111}, {2, 4, 6});
    f.put(0, 6);
    ASSERT_EQ(f.eraseMatching(ByWord), 0) << f.lastErrorText();
    std::erase_if(m, [](Pair p) { return p.second == 6; });
    commit({120, 121}, {2, 4});  // after the log's messages
    commit({10, 11}, {3, 4});    // before them
    commit({130}, {10, 11});     // words the log does not hold
    commit({5, 105}, {11, 12});  // one of them again, before and between
    ASSERT_EQ(f.buildKeys(), 0) << f.lastErrorText();
    check(f, m, rng);
  }
  PairFile f(name);
  ASSERT_EQ(f.open(), 0);
  check(f, m, rng);
}

// Many pairs added at once, in either layout and either way of adding, go
// in as added one by one; a pair the file holds (or one given twice) stops
// the call there, with the pairs before it in, the failing pair in the
// buffer and a failure only the ones before it survive in the transaction.
TEST_F(PostingLists, PairsAddedAtOnceGoInAsOneByOne) {
  struct Case {
    bool lists;
    bool checkKeys;
    std::vector<uint64_t> keys;
    std::size_t added;  // before the failure; all when none
    int rc;
  };
  auto key = [](uint32_t s, uint32_t w) { return (uint64_t{s} << 32) | w; };
  const std::vector<uint64_t> fine = {key(3, 1), key(3, 4), key(4, 2), key(9, 1), key(9, 7)};
  const std::vector<uint64_t> heldBefore = {key(3, 1), key(5, 5), key(9, 1)};  // 5/5 is held
  const std::vector<uint64_t> twice = {key(6, 1), key(6, 2), key(6, 1)};
  const Case cases[] = {
      {true, true, fine, 5, 0},
      {true, false, fine, 5, 0},
      {false, true, fine, 5, 0},
      {false, false, fine, 5, 0},
      {true, false, heldBefore, 1, DuplicateKey},
      {false, true, heldBefore, 1, DuplicateKey},
      {true, true, twice, 2, DuplicateKey},
      {false, true, twice, 2, DuplicateKey},
      {true, true, {}, 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    const std::string name = path("IDX94" + std::to_string(n++) + ".TPS");
    PairFile f(name, c.lists);
    ASSERT_EQ(f.create(), 0);
    ASSERT_EQ(f.open(), 0);
    f.put(5, 5);
    ASSERT_EQ(f.add(), 0);
    Model m = {{5, 5}};
    {
      Transaction t;
      ASSERT_EQ(t.begin({&f}), 0);
      f.put(1, 1);
      std::size_t added = 99;
      EXPECT_EQ(f.addPairs(c.keys.data(), c.keys.size(), c.checkKeys, added), c.rc);
      EXPECT_EQ(added, c.added);
      for (std::size_t i = 0; i < c.added; ++i)
        m.insert({static_cast<uint32_t>(c.keys[i] >> 32), static_cast<uint32_t>(c.keys[i])});
      const uint64_t last =
          c.keys.empty() ? key(1, 1) : c.keys[std::min(c.added, c.keys.size() - 1)];
      EXPECT_EQ(f.rec().SYSID, last >> 32);
      EXPECT_EQ(f.rec().WORDID, static_cast<uint32_t>(last));
      ASSERT_EQ(t.commit(), 0) << t.lastErrorText();
    }
    if (!c.checkKeys) {
      ASSERT_EQ(f.buildKeys(), 0) << f.lastErrorText();
    }
    if (c.lists) {
      std::mt19937 rng(37);
      check(f, m, rng);
    } else {
      // Rows keep positions of their own: the pairs along the first key.
      std::vector<Pair> rows;
      f.set(BySys);
      while (f.next() == 0) rows.push_back({f.rec().SYSID, f.rec().WORDID});
      EXPECT_EQ(rows, std::vector<Pair>(m.begin(), m.end()));
    }
  }
}

// Lists at the ends of the numbers' range: gaps of 32 bits, message 0 and
// word 0, a word in every message and words whose chunks run over many
// messages, read back after a close.
TEST_F(PostingLists, ListsKeepTheWholeRangeOfNumbers) {
  const std::string name = path("IDX929.TPS");
  const uint32_t top = 0xffffffffu;
  Model m;
  for (uint32_t s : {0u, 1u, 2u, 0x7fffffffu, 0x80000000u, top - 1, top})
    for (uint32_t w : {0u, 1u, 77u, 0x10000u, top - 1}) m.insert({s, w});
  for (uint32_t s = 3; s < 700; ++s) {
    m.insert({s, 5});                               // every message
    if (s % 97 == 0) m.insert({s, 6});              // rare
    if (s * 2654435761u % 7 < 3) m.insert({s, 9});  // scattered
  }
  writeInOneCommit(name, m);
  if (HasFatalFailure()) return;
  PairFile f(name);
  ASSERT_EQ(f.open(), 0);
  std::mt19937 rng(17);
  check(f, m, rng);
  for (Pair p : {Pair{top, top - 1}, Pair{0, 0}, Pair{0x80000000u, 0x10000u}, Pair{699, 5}}) {
    f.put(p.first, p.second);
    EXPECT_EQ(f.get(BySys), 0);
    EXPECT_EQ(f.getByPosition(posOf(p)), 0);
  }
  // Erased from the middle of a long list and from the ends.
  for (Pair p : {Pair{350, 5}, Pair{3, 5}, Pair{top, 0}, Pair{top, top - 1}}) {
    f.put(p.first, p.second);
    ASSERT_EQ(f.get(BySys), 0);
    ASSERT_EQ(f.erase(), 0);
    m.erase(p);
  }
  f.close();
  ASSERT_EQ(f.open(), 0);
  check(f, m, rng);
}

// A word's messages in pieces while its list is in chunks (several, after
// a close) and in the log at once: messages of the log between and after
// those of the chunks, held adds read before their commit, and a word of
// few pairs in a row it shares beside them.
TEST_F(PostingLists, AWordsMessagesComeFromItsChunksAndTheLogInOrder) {
  const std::string name = path("IDX929.TPS");
  Model m;
  for (uint32_t s = 1; s <= 900; ++s)
    if (s % 100 >= 10) {  // room for later messages among the chunks
      m.insert({s, 5});
      if (s % 90 == 0) m.insert({s, 6});
    }
  writeInOneCommit(name, m);
  if (HasFatalFailure()) return;
  PairFile f(name);
  ASSERT_EQ(f.open(), 0);
  Transaction t;
  ASSERT_EQ(t.begin({&f}), 0);
  for (uint32_t s : {3u, 205u, 206u, 601u, 950u, 951u}) {
    f.put(s, 5);
    ASSERT_EQ(f.add(), 0);
    m.insert({s, 5});
  }
  checkWordMessages(f, m);  // the adds still held
  ASSERT_EQ(t.commit(), 0);
  checkWordMessages(f, m);
  // From message 200 on in pieces of at least 100: the chunks' messages up
  // to the piece's end come with the log's among them.
  std::vector<uint32_t> ids;
  bool more = false;
  ASSERT_EQ(f.wordMessages(5, 200, 100, ids, more), 0);
  EXPECT_TRUE(more);
  ASSERT_GE(ids.size(), 100u);
  EXPECT_EQ(std::vector<uint32_t>(ids.begin(), ids.begin() + 4),
            (std::vector<uint32_t>{205, 206, 210, 211}));
  // After the close has merged the log.
  f.close();
  ASSERT_EQ(f.open(), 0);
  checkWordMessages(f, m);
}

// Words of few pairs share rows of post; one that grows past them moves to
// its own chunks, while its neighbours stay. Each step's erase merges the
// log first.
TEST_F(PostingLists, AWordGrowsOutOfTheRowItShares) {
  const std::string name = path("IDX929.TPS");
  PairFile f(name);
  ASSERT_EQ(f.create(), 0);
  ASSERT_EQ(f.open(), 0);
  Model m;
  std::mt19937 rng(23);
  uint32_t s = 1;
  for (int step = 0; step < 6; ++step) {
    Transaction t;
    ASSERT_EQ(t.begin({&f}), 0);
    for (int i = 0; i < 10; ++i, ++s)
      for (uint32_t w : {3u, 4u, 67u, 200u}) {
        if (w != 3 && s % 4 != 0) continue;
        f.put(s, w);
        ASSERT_EQ(f.add(), 0);
        m.insert({s, w});
      }
    ASSERT_EQ(t.commit(), 0);
    for (uint32_t w : {3u, 4u}) {
      const Pair p{s - 4, w};
      if (!m.count(p)) continue;
      f.put(p.first, p.second);
      ASSERT_EQ(f.get(BySys), 0);
      ASSERT_EQ(f.erase(), 0);
      m.erase(p);
    }
    check(f, m, rng);
    if (HasFailure()) return;
  }
  // The whole word out, and back.
  f.put(0, 3);
  ASSERT_EQ(f.eraseMatching(ByWord), 0);
  std::erase_if(m, [](Pair p) { return p.second == 3; });
  f.put(0, 4);
  ASSERT_EQ(f.eraseMatching(ByWord), 0);
  std::erase_if(m, [](Pair p) { return p.second == 4; });
  check(f, m, rng);
  for (uint32_t id : {5u, 2u, 70u}) {
    f.put(id, 3);
    ASSERT_EQ(f.add(), 0);
    m.insert({id, 3});
  }
  f.close();
  ASSERT_EQ(f.open(), 0);
  check(f, m, rng);
}

// A file as earlier versions wrote it: chunks with their count (n) and
// lists of varint gaps, the first message among them. It is read as it is
// and keeps its layout through writes.
TEST_F(PostingLists, AFileOfTheEarlierLayoutIsReadAndWritten) {
  const std::string name = path("IDX929.TPS");
  {
    PairFile f(name);
    ASSERT_EQ(f.create(), 0);
  }
  // Messages 1, 3 and 200 hold word 5, message 3 word 7, message 300 word
  // 900 (varint: 900 = 0x84 0x07, 197 = 0xC5 0x01, 300 = 0xAC 0x02).
  onFile(name,
         "DROP TABLE post;"
         "CREATE TABLE post (wordid INTEGER NOT NULL, first INTEGER NOT NULL, n INTEGER NOT NULL,"
         " ids BLOB NOT NULL, PRIMARY KEY (wordid, first)) WITHOUT ROWID;"
         "INSERT INTO doc VALUES (1, x'05'), (3, x'0502'), (200, x'05'), (300, x'8407');"
         "INSERT INTO post VALUES (5, 1, 3, x'0102C501'), (7, 3, 1, x'03'),"
         " (900, 300, 1, x'AC02');"
         "UPDATE pairs_meta SET pairs = 5");
  Model m{{1, 5}, {3, 5}, {200, 5}, {3, 7}, {300, 900}};
  std::mt19937 rng(19);
  {
    PairFile f(name);
    ASSERT_EQ(f.open(), 0) << f.lastErrorText();
    check(f, m, rng);
    // A message among the word's, one after them, a new word, an erase.
    for (Pair p : {Pair{2, 5}, Pair{400, 5}, Pair{2, 7}, Pair{4, 11}}) {
      f.put(p.first, p.second);
      ASSERT_EQ(f.add(), 0);
      m.insert(p);
    }
    f.put(3, 5);
    ASSERT_EQ(f.get(BySys), 0);
    ASSERT_EQ(f.erase(), 0);
    m.erase({3, 5});
    check(f, m, rng);
  }
  PairFile f(name);
  ASSERT_EQ(f.open(), 0);
  check(f, m, rng);
  f.close();
  // Still the earlier layout: each chunk's count is its messages'.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(name.c_str(), &db), SQLITE_OK);
  Statement st(db, "SELECT sum(n), count(*) FROM post");
  ASSERT_EQ(sqlite3_step(st.get()), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st.get(), 0), static_cast<int>(m.size()));
  EXPECT_EQ(sqlite3_column_int(st.get(), 1), 4);  // words 5, 7, 11 and 900
  st = Statement(db, "SELECT ids FROM post WHERE wordid = 7");
  ASSERT_EQ(sqlite3_step(st.get()), SQLITE_ROW);
  EXPECT_EQ(std::string(static_cast<const char*>(sqlite3_column_blob(st.get(), 0)),
                        static_cast<std::size_t>(sqlite3_column_bytes(st.get(), 0))),
            std::string("\x02\x01"));  // messages 2 and 3
  st = Statement();
  sqlite3_close(db);
}

// ---- the row layout ------------------------------------------------------------

TEST_F(PostingLists, ARowFileIsConvertedAtItsFirstOpen) {
  // A plain row file, and a logged one whose log still holds its records
  // (its writer never closed it).
  for (bool logged : {false, true}) {
    SCOPED_TRACE(logged ? "logged" : "plain");
    const std::string name = path(logged ? "IDX930.TPS" : "IDX929.TPS");
    Model m;
    // Added out of order: the row file's dups follow insertion.
    for (uint32_t s = 40; s >= 1; --s)
      for (uint32_t w = 1; w <= 9; ++w)
        if ((s + w) % 3) m.insert({s, w * 1000});
    pid_t child = fork();
    if (child == 0) {
      PairFile rows(name, false);
      rows.setLogged(logged);
      if (rows.create() != 0 || rows.open() != 0) _exit(2);
      Transaction t;
      if (t.begin({&rows}) != 0) _exit(3);
      for (auto it = m.rbegin(); it != m.rend(); ++it) {
        rows.put(it->first, it->second);
        if (rows.add() != 0) _exit(4);
      }
      if (t.commit() != 0) _exit(5);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::mt19937 rng(5);
    {
      PairFile f(name);
      ASSERT_EQ(f.open(), 0) << f.lastErrorText();
      check(f, m, rng);
      f.put(41, 1000);
      ASSERT_EQ(f.add(), 0);
      m.insert({41, 1000});
    }
    // Once converted it stays lists, whoever opens it.
    PairFile again(name, false);
    ASSERT_EQ(again.open(), 0) << again.lastErrorText();
    check(again, m, rng);
  }
}

// A declaration that is not a pair of numbers keeps its rows.
TEST_F(PostingLists, OtherDeclarationsKeepTheRowLayout) {
  ItemFile f(itemDecl());
  f.setName(path("IDX903.TPS"));
  f.usePostingLists(true);
  ASSERT_EQ(f.create(), 0);
  ASSERT_EQ(f.open(), 0);
  for (uint32_t id = 1; id <= 3; ++id) {
    fill(f, id, "n", 1);
    ASSERT_EQ(f.add(), 0);
  }
  fill(f, 0, "n", 1);
  ASSERT_EQ(f.eraseMatching(ITM::WordKey), 0);  // every "n"
  EXPECT_EQ(f.records(), 0);
}

}  // namespace
}  // namespace vm::store::test

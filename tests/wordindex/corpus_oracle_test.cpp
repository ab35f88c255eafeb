// The word index of a real archive slice (12,500 messages of the shared
// corpus as forum messages), indexed in a full run and a partial one,
// against an oracle written from the word rules alone: its own character
// classes, word cutting, index-word test, upper-casing, counting once per
// message and the move to the stop list of words held by more than a
// quarter of the messages once more than ten thousand are indexed. The
// searches then walk the posting lists block by block: AND blocks of 1,000
// hits, OR blocks that cross from one word to the next, Next Block after a
// purge took entries out, and a word id freed by a removal and given again.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>

#include "lib/wordindex/professional_search.h"
#include "tests/wordindex/index_fixture.h"

namespace vm {
namespace {

using Ids = std::set<uint32_t>;

constexpr size_t kMessages = 12500;
constexpr size_t kFirstRun = 11000;
constexpr size_t kLongestText = 2500;  // the texts' first lines, to keep the run short

// ---- the oracle: the word rules, written out from their tables ----------------

struct Rules {
  bool start[256] = {}, inWord[256] = {}, end[256] = {};
  int junk[256] = {};
  unsigned char up[256] = {};

  Rules() {
    auto set = [](bool* t, int from, int to) {
      for (int c = from; c <= to; ++c) t[c] = true;
    };
    set(start, 0, 47), set(start, 58, 64);
    for (int c : {91, 93, 95, 96, 133, 134, 135, 160, 180}) start[c] = true;
    set(start, 123, 126), set(start, 145, 148);
    set(inWord, 0, 45), inWord[47] = true, set(inWord, 59, 64);
    for (int c : {91, 93, 96, 133, 134, 135, 160, 180}) inWord[c] = true;
    set(inWord, 123, 125);
    for (int c : {46, 58, 91, 93, 95, 96, 133, 134, 135, 160, 180}) end[c] = true;
    set(end, 123, 126), set(end, 145, 148);
    for (int c : {43, 45, 46}) junk[c] = 1;
    for (int c = 48; c <= 57; ++c) junk[c] = 1;
    for (int c = 65; c <= 70; ++c) junk[c] = 1;
    for (int c : {58, 77, 80, 88, 91, 93, 135, 160, 163, 180}) junk[c] = 2;
    // Windows-1252 upper case.
    for (int c = 0; c < 256; ++c) up[c] = static_cast<unsigned char>(c);
    for (int c = 'a'; c <= 'z'; ++c) up[c] = static_cast<unsigned char>(c - 32);
    for (int c = 0xE0; c <= 0xFE; ++c)
      if (c != 0xF7) up[c] = static_cast<unsigned char>(c - 32);
    up[0x9A] = 0x8A, up[0x9C] = 0x8C, up[0x9E] = 0x8E, up[0xFF] = 0x9F;
  }

  // The index words of a text, in order, upper-cased (with repeats).
  void words(const std::string& text, std::vector<std::string>& out) const {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    size_t p = 0;
    for (;;) {
      while (p < n && start[b(p)]) ++p;
      if (p >= n) return;
      const size_t s = p;
      size_t e = n - 1;  // last character of the word
      for (size_t q = s + 1; q < n; ++q) {
        if (text[q] == '.' && text[q - 1] == '.') {
          e = q - 2;
          break;
        }
        if (inWord[b(q)]) {
          e = q - 1;
          break;
        }
      }
      while (e > s && end[b(e)]) --e;
      p = e + 1;
      const size_t len = e - s + 1;
      if (len < 2 || len >= 40 || text[s] == '^') continue;
      std::string w(len, ' ');
      bool allJunk = true, allOne = true;
      for (size_t i = 0; i < len; ++i) {
        w[i] = static_cast<char>(up[b(s + i)]);
        const int j = junk[static_cast<unsigned char>(w[i])];
        allJunk = allJunk && j != 0;
        allOne = allOne && j == 1;
      }
      if (allJunk && !(allOne && len <= 4)) continue;
      out.push_back(w);
    }
  }
};

// Messages of one word, ascending.
using Lists = std::unordered_map<std::string, std::vector<uint32_t>>;

// What the index must hold after the messages were indexed in order.
struct OracleIndex {
  Lists entries;
  std::set<std::string> stopped;
  int64_t indexed = 0;

  void index(uint32_t id, const std::vector<std::string>& words) {
    for (const std::string& w : words) {
      if (stopped.count(w)) continue;
      auto it = entries.find(w);
      if (it != entries.end() && indexed > 10000 &&
          static_cast<int64_t>(it->second.size()) > indexed / 4) {
        stopped.insert(w);
        entries.erase(it);
        continue;
      }
      auto& ids = entries[w];
      if (ids.empty() || ids.back() != id) ids.push_back(id);
    }
    ++indexed;
  }
  Ids of(const std::string& w) const {
    auto it = entries.find(w);
    return it == entries.end() ? Ids{} : Ids(it->second.begin(), it->second.end());
  }
};

// Where two indexes differ: the first few words, with their sizes.
std::string differences(const Lists& got, const Lists& want) {
  std::string out;
  int shown = 0;
  for (const auto& [w, ids] : want) {
    auto it = got.find(w);
    if (it != got.end() && it->second == ids) continue;
    if (++shown <= 10)
      out += " " + w + ": " + std::to_string(it == got.end() ? 0 : it->second.size()) + " for " +
             std::to_string(ids.size());
  }
  for (const auto& [w, ids] : got)
    if (!want.count(w) && ++shown <= 20) out += " " + w + " not wanted";
  return out;
}

// ---- the corpus slice -----------------------------------------------------------

struct CorpusMessage {
  std::string subject, text;
};

// The slice as forum messages: subject and the body's first lines (up to
// kLongestText characters), the body's lines that hold
// nothing but blanks and punctuation left out (a forum text is indexed
// up to its last such line) and a closing word that begins with "repl"
// followed by one more line, so that each text is indexed whole.
std::vector<CorpusMessage> readSlice(size_t count) {
  // The shared folder lies beside the checkout (and CI's clone).
  const char* env = std::getenv("VELLUMAR_CORPUS");
  std::filesystem::path dir = env ? env : test::dataFile("../../../shared/corpus");
  if (!env && !std::filesystem::exists(dir)) dir = "/work/shared/corpus";
  const std::filesystem::path file = dir / "linux-mips-30k.mbox.xz";
  std::vector<CorpusMessage> out;
  if (!std::filesystem::exists(file)) return out;
  FILE* in = popen(("xz -dc '" + file.string() + "'").c_str(), "r");
  if (!in) return out;
  std::string line, body, subject;
  bool header = false, any = false;
  auto finish = [&] {
    if (!any) return;
    std::string text;
    size_t from = 0;
    while (from < body.size()) {
      size_t to = body.find('\n', from);
      if (to == std::string::npos) to = body.size();
      std::string l = body.substr(from, to - from);
      from = to + 1;
      if (!l.empty() && l.back() == '\r') l.pop_back();
      bool content = false;
      for (unsigned char c : l) content = content || c >= 48;
      if (!content) continue;
      if (text.size() + l.size() + 1 > kLongestText) break;
      text += (text.empty() ? "" : "\n") + l;
    }
    size_t e = text.size();
    while (e > 0 && Rules().start[static_cast<unsigned char>(text[e - 1])]) --e;
    size_t s = e;
    while (s > 0 && !Rules().start[static_cast<unsigned char>(text[s - 1])]) --s;
    std::string last = text.substr(s, 4);
    for (char& c : last) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (last == "REPL") text += "\nend";
    out.push_back({subject.substr(0, 50), text});
    body.clear();
    subject.clear();
  };
  char* buf = nullptr;
  size_t cap = 0;
  ssize_t got;
  while (out.size() < count && (got = getline(&buf, &cap, in)) > 0) {
    line.assign(buf, static_cast<size_t>(got));
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (line.rfind("From ", 0) == 0) {
      finish();
      any = true;
      header = true;
      continue;
    }
    if (header) {
      if (line.empty() || line == "\r")
        header = false;
      else if (subject.empty() && line.rfind("Subject: ", 0) == 0)
        subject = line.substr(9);
      continue;
    }
    const size_t q = line.find_first_not_of('>');
    if (q != std::string::npos && q > 0 && line.compare(q, 5, "From ") == 0) line.erase(0, 1);
    body += line + "\n";
  }
  if (out.size() < count) finish();
  free(buf);
  pclose(in);
  if (out.size() > count) out.resize(count);
  return out;
}

class CorpusOracle : public test::IndexDb {
 protected:
  Rules rules;
  OracleIndex oracle;

  std::vector<std::string> wordsOf(uint32_t id) {
    std::vector<std::string> w;
    std::string title = messages.at(id).title;
    while (!title.empty() && title.back() == ' ') title.pop_back();
    rules.words(title, w);
    rules.words(messages.at(id).text, w);
    return w;
  }

  // The index as stored, by word; every word's count equals its entries,
  // every entry names a word.
  Lists stored() {
    closeAllFiles();
    OP_CLOSE(OpenShared, {28, 29});
    std::unordered_map<uint32_t, std::pair<std::string, int32_t>> words;
    auto& wl = WordList();
    wl.set();
    while (wl.next() == 0)
      words[static_cast<uint32_t>(wl.rec().WORDID)] = {fieldText(wl.rec().THEWORD),
                                                       wl.rec().WORDCOUNT};
    Lists out;
    int64_t orphans = 0;
    auto& mas = MasIdx();
    mas.set(MAS::by_WordId);
    uint32_t current = 0;
    std::vector<uint32_t>* list = nullptr;
    while (mas.next() == 0) {
      if (mas.rec().WORDID != current || !list) {
        current = mas.rec().WORDID;
        auto it = words.find(current);
        list = it == words.end() ? nullptr : &out[it->second.first];
      }
      if (list)
        list->push_back(mas.rec().SYSID);
      else
        ++orphans;
    }
    OP_CLOSE(CloseCounted, {28, 29});
    EXPECT_EQ(orphans, 0) << "entries of no word";
    for (auto& [w, ids] : out) std::sort(ids.begin(), ids.end());
    for (const auto& [id, w] : words) {
      auto it = out.find(w.first);
      EXPECT_EQ(it == out.end() ? 0 : static_cast<int32_t>(it->second.size()), w.second)
          << "count of " << w.first;
    }
    return out;
  }

  SearchTerm term(const std::string& word) { return wordTerm(word); }

  // Every block of a search, Get Msgs then Next Block until none is left;
  // `between` runs before each Next Block.
  std::vector<Ids> blocks(const SearchTermQueue& andTerms, const SearchTermQueue& orTerms,
                          const std::function<void(const Ids&)>& between = {}) {
    SearchResultQueue results;
    SearchWordQueue words;
    SearchTermQueue orQ = orTerms, andQ = andTerms;
    PhraseWordQueue phrase;
    FoundWordQueue found;
    SearchState state;
    std::vector<Ids> out;
    for (bool first = true;; first = false) {
      dir.boxes().answers = {BtnCancel};  // "Search More?": one block at a time
      ProfessionalSearch s(results, words, orQ, andQ, phrase, found, state);
      s.open();
      if (first)
        s.getMsgs();
      else
        s.nextBlock();
      Ids ids;
      for (const auto& h : results) ids.insert(h.id);
      out.push_back(ids);
      const bool more = s.nextBlockEnabled();
      s.close();
      if (!more || out.size() > 50) break;
      if (between) between(ids);
    }
    return out;
  }
};

TEST_F(CorpusOracle, PostingListsAnswerAsTheWordRulesSay) {
  const std::vector<CorpusMessage> slice = readSlice(kMessages + 2);
  if (slice.size() < kMessages + 2) GTEST_SKIP() << "the shared corpus is not here";
  ProfessionalSearch::forgetHeader();
  // A full run over the first part, a partial one over the rest.
  for (uint32_t id = 1; id <= kMessages; ++id) {
    if (id == kFirstRun + 1) {
      ASSERT_EQ(run(IndexRun::Full), 1);
    }
    addForumMessage(id, slice[id - 1].subject, slice[id - 1].text);
  }
  ASSERT_EQ(run(IndexRun::Partial), 1);
  for (uint32_t id = 1; id <= kMessages; ++id) oracle.index(id, wordsOf(id));
  ASSERT_GT(oracle.stopped.size(), 5u);  // words moved past ten thousand
  ASSERT_TRUE(oracle.stopped.count("THE"));
  EXPECT_EQ(stopWords(), oracle.stopped);
  {
    const Lists got = stored();
    ASSERT_TRUE(got == oracle.entries) << differences(got, oracle.entries);
  }

  // AND blocks of 1,000 hits over the posting list of one word.
  std::string big, a, b;
  std::map<std::string, size_t> sizes;  // in word order, for a choice that stays the same
  for (const auto& [w, ids] : oracle.entries) sizes[w] = ids.size();
  for (const auto& [w, size] : sizes) {
    if (big.empty() && size > 2200 && size < 2600) big = w;
    if (a.empty() && size > 600 && size < 900)
      a = w;
    else if (!a.empty() && b.empty() && size > 600 && size < 900)
      b = w;
  }
  ASSERT_FALSE(big.empty());
  ASSERT_FALSE(b.empty());
  {
    const auto got = blocks({term(big)}, {});
    ASSERT_EQ(got.size(), (oracle.entries[big].size() + 999) / 1000);
    Ids all;
    for (const Ids& block : got) {
      EXPECT_LE(block.size(), 1000u);
      for (uint32_t id : block) EXPECT_TRUE(all.insert(id).second) << id << " twice";
    }
    EXPECT_EQ(all, oracle.of(big));
  }
  // OR blocks: the first block ends inside the second word's list.
  {
    const auto got = blocks({}, {term(a), term(b)});
    ASSERT_GE(got.size(), 2u);
    Ids all, expected = oracle.of(a);
    for (uint32_t m : oracle.of(b)) expected.insert(m);
    for (const Ids& block : got) all.insert(block.begin(), block.end());
    EXPECT_EQ(all, expected);
  }
  // AND and AND NOT over two words, the other word read along its list
  // (a common word beside a walked one of a few hundred) or looked up per
  // hit (a common word beside a walked rare one): every block's hits are
  // the walked word's with (or without) the other.
  {
    std::string rare;
    for (const auto& [w, size] : sizes)
      if (rare.empty() && size >= 5 && size <= 20) rare = w;
    ASSERT_FALSE(rare.empty());
    struct Case {
      std::string walked, other;
      bool isNot;
    };
    for (const Case& c : std::vector<Case>{{a, big, false},
                                           {a, big, true},
                                           {a, b, false},
                                           {rare, big, false},
                                           {rare, big, true},
                                           {big, a, true}}) {
      SearchTerm other = term(c.other);
      if (c.isNot) other.notMarker = "NOT";
      const auto got = blocks({term(c.walked), other}, {});
      Ids all;
      for (const Ids& block : got) all.insert(block.begin(), block.end());
      Ids expected;
      const Ids without = oracle.of(c.other);
      for (uint32_t m : oracle.of(c.walked))
        if ((without.count(m) != 0) != c.isNot) expected.insert(m);
      EXPECT_EQ(all, expected) << c.walked << (c.isNot ? " NOT " : " AND ") << c.other;
    }
  }
  // Next Block after a purge took the block's last entry and others out.
  {
    const int32_t id = term(big).wordId;
    Ids erased;
    const auto got = blocks({term(big)}, {}, [&](const Ids& block) {
      for (uint32_t m : {*block.rbegin(), *block.begin()}) {
        eraseEntry(m, id);
        erased.insert(m);
      }
    });
    Ids all;
    for (size_t i = 0; i < got.size(); ++i)
      for (uint32_t m : got[i]) EXPECT_TRUE(all.insert(m).second || i == 0) << m << " twice";
    // Each erased entry had been shown: every message comes once.
    EXPECT_EQ(all, oracle.of(big));
    std::erase_if(oracle.entries[big], [&](uint32_t m) { return erased.count(m) != 0; });
    // The purge's count update.
    OP_CLOSE(OpenShared, {28});
    WordList().clear();
    setField(WordList().rec().THEWORD, big);
    ASSERT_EQ(WordList().get(WOR::by_theWord), 0);
    WordList().rec().WORDCOUNT -= static_cast<int32_t>(erased.size());
    ASSERT_EQ(WordList().put(), 0);
    ASSERT_EQ(WordList().flush(), 0);
    OP_CLOSE(CloseCounted, {28});
  }
  // The word of the highest id is removed: the next new word is given its
  // id again, and holds only its own messages.
  std::string highest;
  int32_t highestId = 0;
  {
    OP_CLOSE(OpenShared, {28});
    WordList().set(WOR::by_WordId);
    ASSERT_EQ(WordList().previous(), 0);
    highest = fieldText(WordList().rec().THEWORD);
    highestId = WordList().rec().WORDID;
    OP_CLOSE(CloseCounted, {28});
    markForRemoval(highest);
  }
  oracle.entries.erase(highest);
  oracle.stopped.insert(highest);
  for (uint32_t id = kMessages + 1; id <= kMessages + 2; ++id)
    addForumMessage(id, "", "zzqnewword" + std::to_string(id) + " " + slice[id - 1].text);
  ASSERT_EQ(run(IndexRun::Partial), 1);
  for (uint32_t id = kMessages + 1; id <= kMessages + 2; ++id) oracle.index(id, wordsOf(id));
  EXPECT_EQ(term("ZZQNEWWORD12501").wordId, highestId);
  const Lists now = stored();
  EXPECT_EQ(now.at("ZZQNEWWORD12501"), (std::vector<uint32_t>{12501}));
  EXPECT_TRUE(now == oracle.entries) << differences(now, oracle.entries);
  EXPECT_EQ(blocks({term("ZZQNEWWORD12501")}, {}).front(), (Ids{12501}));
}

}  // namespace
}  // namespace vm

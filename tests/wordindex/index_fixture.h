#pragma once
// A database in a fresh program directory, filled by writing MsgNmbr,
// Threads, MsgText and Mail records directly, with helpers that read the
// word index back and compute what it should hold by brute force.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/wordindex/index_run.h"
#include "lib/wordindex/search_types.h"
#include "lib/wordindex/text_selection.h"
#include "lib/wordindex/word_marks.h"
#include "lib/wordindex/word_rule.h"
#include "platform/core/text.h"
#include "platform/store/transaction.h"
#include "tests/support/program_dir.h"

namespace vm::test {

using WordIndexMap = std::map<std::string, std::set<uint32_t>>;

class IndexDb : public ::testing::Test {
 public:
  ProgramDir dir;
  IndexState state;
  store::Transaction adding_;
  struct Stored {
    std::string title, text;
  };
  std::map<uint32_t, Stored> messages;  // what was stored, by number

  void SetUp() override { useDatabase(1, "F1", 1); }
  void TearDown() override {
    commitAdds();
    closeAllFiles();
  }

  // Makes the database current (type 1 forum, 2 mail, 3 newsgroup).
  void useDatabase(uint32_t id, const std::string& dirName, int type) {
    commitAdds();
    closeAllFiles();
    Mem.ForumNumber = id;
    Mem.Dirnamn = dirName;
    Mem.ForumType = type;
    std::filesystem::create_directories(dir.path() / dirName);
    state = IndexState{};
  }

  // The current database's row in the database list (a forum).
  void addForumsRow() {
    OP_CLOSE(OpenShared, {2});
    Forums().clear();
    Forums().rec().ID = 1;
    Forums().rec().TYPE = 1;
    ASSERT_EQ(Forums().add(), 0);
    OP_CLOSE(CloseCounted, {2});
    Mem.ForumNumber = 1;
  }

  // Marks a word of WordList for removal, as the word list window does.
  void markForRemoval(const std::string& word) {
    OP_CLOSE(OpenShared, {28, 33});
    WordList().clear();
    setField(WordList().rec().THEWORD, word);
    ASSERT_EQ(WordList().get(WOR::by_theWord), 0) << word;
    WordPurge().clear();
    WordPurge().rec().SYSID = WordMarkSysId;
    WordPurge().rec().WORDID = WordList().rec().WORDID;
    ASSERT_EQ(WordPurge().append(), 0);
    OP_CLOSE(CloseCounted, {28, 33});
  }

  // Takes one message's entry of a word out of the index, as a purge does
  // (the word's count is left to the caller).
  void eraseEntry(uint32_t message, int32_t wordId) {
    OP_CLOSE(OpenShared, {29});
    MasIdx().clear();
    MasIdx().rec().SYSID = message;
    MasIdx().rec().WORDID = static_cast<uint32_t>(wordId);
    ASSERT_EQ(MasIdx().get(MAS::by_SysID), 0);
    ASSERT_EQ(MasIdx().erase(), 0);
    ASSERT_EQ(MasIdx().flush(), 0);
    OP_CLOSE(CloseCounted, {29});
  }

  // A term for a word of the index, as the found-word list gives it.
  static SearchTerm wordTerm(const std::string& word, bool isNot = false) {
    OP_CLOSE(OpenShared, {28});
    WordList().clear();
    setField(WordList().rec().THEWORD, word);
    EXPECT_EQ(WordList().get(WOR::by_theWord), 0) << word;
    SearchTerm t{isNot ? "NOT" : "", word, WordList().rec().WORDCOUNT, WordList().rec().WORDID, 0};
    OP_CLOSE(CloseCounted, {28});
    return t;
  }

  // A forum message with its thread heading.
  void addForumMessage(uint32_t number, const std::string& heading, const std::string& text) {
    keepOpen({3, 4, 7});
    auto& thr = Threads();
    thr.clear();
    thr.rec().THREADNUMBER = number + 100000;
    setField(thr.rec().ALPHA, heading.substr(0, std::min<size_t>(10, heading.size())));
    setField(thr.rec().BETA, heading.size() > 10 ? heading.substr(10) : "");
    EXPECT_EQ(thr.add(), 0);
    auto& msg = MsgNmbr();
    msg.clear();
    msg.rec().MSGNUMBER = number;
    msg.rec().THREADNUMBER = number + 100000;
    EXPECT_EQ(msg.add(), 0);
    addText(number, text);
    messages[number] = {heading, text};
  }

  // A mail with its subject.
  void addMail(uint32_t number, const std::string& subject, const std::string& text) {
    keepOpen({4, 13});
    auto& mail = Mail();
    mail.clear();
    mail.rec().MAILID = number;
    setField(mail.rec().SUBJECT, subject);
    EXPECT_EQ(mail.add(), 0);
    addText(number, text);
    messages[number] = {subject, text};
  }

  // Files stay open while messages are added (opening an encrypted file
  // derives its key, which is slow); every run closes them first.
  // The adds run in one transaction (one commit instead of one per record).
  void keepOpen(std::initializer_list<int> files) {
    if (adding_.active()) return;
    for (int n : files)
      if (openCount(n) == 0) OP_CLOSE(OpenShared, {n});
    std::vector<store::RecordFile*> list;
    for (int n : files) list.push_back(fileByNumber(n));
    adding_.begin(list);
  }
  void commitAdds() {
    if (adding_.active()) {
      EXPECT_EQ(adding_.commit(), 0);
    }
  }

  void addText(uint32_t number, const std::string& text) {
    auto& txt = MsgText();
    txt.clear();
    txt.rec().MSGNUMBER = number;
    txt.memo(TXT::MSGTEXT) = text;
    EXPECT_EQ(txt.add(), 0);
  }

  void addStopWord(const std::string& word) {
    OP_CLOSE(OpenShared, {30});
    StopWords().clear();
    setField(StopWords().rec().THEWORD, word);
    StopWords().add();
    OP_CLOSE(CloseCounted, {30});
  }

  std::set<std::string> stopWords() {
    std::set<std::string> out;
    OP_CLOSE(OpenShared, {30});
    StopWords().set(STO::BY_THEWORD);
    while (StopWords().next() == 0) out.insert(upper(fieldText(StopWords().rec().THEWORD)));
    OP_CLOSE(CloseCounted, {30});
    return out;
  }

  int run(int mode, int speed = 4) {
    commitAdds();
    closeAllFiles();
    uint32_t pos = state.position, count = state.indexedCount;
    int32_t needs = state.needsUpdate;
    const int r = INDEXFILE1(mode, speed, pos, 0, Mem.ForumType, needs, count);
    state = IndexState{pos, count, needs};
    return r;
  }

  // The index as stored: word -> messages; checks the invariant on the way.
  WordIndexMap storedIndex() {
    OP_CLOSE(OpenShared, {28, 29});
    std::map<int32_t, std::pair<std::string, int32_t>> words;
    auto& wl = WordList();
    wl.set(WOR::by_WordId);
    while (wl.next() == 0)
      words[wl.rec().WORDID] = {fieldText(wl.rec().THEWORD), wl.rec().WORDCOUNT};
    WordIndexMap out;
    std::map<int32_t, int32_t> counted;
    std::set<std::pair<uint32_t, uint32_t>> pairs;
    auto& mas = MasIdx();
    mas.set(MAS::by_SysID);
    while (mas.next() == 0) {
      EXPECT_TRUE(pairs.insert({mas.rec().SYSID, mas.rec().WORDID}).second)
          << "entry twice: " << mas.rec().SYSID << "/" << mas.rec().WORDID;
      auto it = words.find(static_cast<int32_t>(mas.rec().WORDID));
      EXPECT_NE(it, words.end()) << "entry of no word " << mas.rec().WORDID;
      if (it == words.end()) continue;
      ++counted[it->first];
      out[it->second.first].insert(mas.rec().SYSID);
    }
    for (const auto& [id, w] : words) {
      EXPECT_EQ(counted[id], w.second) << "count of " << w.first;
      EXPECT_GT(w.second, 0) << w.first;
    }
    OP_CLOSE(CloseCounted, {28, 29});
    return out;
  }

  // The words the indexer should take from one stored message.
  std::set<std::string> expectedWords(uint32_t number, const std::set<std::string>& stop) {
    const Stored& m = messages.at(number);
    std::set<std::string> out;
    auto take = [&](const std::string& t, int32_t first, int32_t last) {
      if (first > last) return;
      const std::string_view s = std::string_view(t).substr(0, static_cast<size_t>(last));
      int32_t p = first;
      while (auto w = NextWord(s, p)) {
        const std::string u = UpperWord(s, *w);
        if (IsIndexWord(u, static_cast<unsigned char>(s[w->start - 1])) && !stop.count(u))
          out.insert(u);
        p = w->end + 1;
      }
    };
    const std::string title = clipped(m.title);
    take(title, 1, static_cast<int32_t>(title.size()));
    const auto L = static_cast<int32_t>(clip(m.text).size());
    if (Mem.ForumType == 2) {
      const TextStretch b = FindMailBody(m.text, L);
      take(m.text, b.first, b.last);
    } else {
      take(m.text, 1, TrimForumText(m.text, L));
    }
    return out;
  }

  // The whole expected index, by brute force.
  WordIndexMap expectedIndex() {
    const auto stop = stopWords();
    WordIndexMap out;
    for (const auto& [number, m] : messages)
      for (const auto& w : expectedWords(number, stop)) out[w].insert(number);
    return out;
  }
};

}  // namespace vm::test

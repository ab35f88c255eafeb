#pragma once
// What every purge must leave, checked by brute force over the open files of
// the current mail database: each word-index pair once and only for existing
// mail, each word's count its pairs, key-word and topic counts their links,
// no alias naming a missing person, no header without text or text without
// header, and no counts marker left.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/upkeep/upkeep_marker.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/word_counts_marker.h"
#include "platform/core/text.h"
#include "platform/store/fault_vfs.h"

namespace vm::upkeep::test {

inline std::set<uint32_t> storedMailIds() {
  std::set<uint32_t> out;
  Mail().set();
  while (Mail().next() == 0) out.insert(Mail().rec().MAILID);
  return out;
}

inline std::set<uint32_t> storedPersonIds() {
  std::set<uint32_t> out;
  Person().set();
  while (Person().next() == 0) out.insert(Person().rec().PERSONID);
  return out;
}

inline std::set<uint32_t> storedTextIds() {
  std::set<uint32_t> out;
  MsgText().set();
  while (MsgText().next() == 0) out.insert(MsgText().rec().MSGNUMBER);
  return out;
}

inline void checkPurgeInvariants(bool allMailHasText = true) {
  const std::set<uint32_t> mails = storedMailIds();
  const std::set<uint32_t> texts = storedTextIds();
  for (uint32_t t : texts) EXPECT_TRUE(mails.count(t)) << "text without header " << t;
  if (allMailHasText) {
    for (uint32_t m : mails) EXPECT_TRUE(texts.count(m)) << "header without text " << m;
  }
  std::map<int32_t, int32_t> counts;
  std::set<std::pair<uint32_t, uint32_t>> pairs;
  MasIdx().set();
  while (MasIdx().next() == 0) {
    EXPECT_TRUE(pairs.insert({MasIdx().rec().SYSID, MasIdx().rec().WORDID}).second);
    EXPECT_TRUE(mails.count(MasIdx().rec().SYSID))
        << "entry of missing mail " << MasIdx().rec().SYSID;
    ++counts[static_cast<int32_t>(MasIdx().rec().WORDID)];
  }
  std::set<int32_t> listed;
  WordList().set();
  while (WordList().next() == 0) {
    listed.insert(WordList().rec().WORDID);
    EXPECT_EQ(WordList().rec().WORDCOUNT, counts[WordList().rec().WORDID])
        << fieldText(WordList().rec().THEWORD);
    EXPECT_GT(WordList().rec().WORDCOUNT, 0);
  }
  for (const auto& [w, n] : counts)
    EXPECT_TRUE(listed.count(w)) << "entries of an unlisted word " << w;
  std::map<uint32_t, uint32_t> links;
  SIndex().set();
  while (SIndex().next() == 0) ++links[SIndex().rec().ID];
  Codes().set();
  while (Codes().next() == 0)
    EXPECT_EQ(Codes().rec().COUNT, links[Codes().rec().ID]) << Codes().rec().ID;
  const std::set<uint32_t> persons = storedPersonIds();
  PLINK().set();
  while (PLINK().next() == 0) EXPECT_TRUE(persons.count(PLINK().rec().PERSONID));
  EXPECT_FALSE(CountsDirty());
}

// After a kill: the clean-up that the marker asks for, done as the program
// does before anything reads the database; counts which case it was.
struct KillOutcomes {
  int marked = 0, agreeing = 0;
  void mend() {
    if (UpkeepPending()) {
      ++marked;
      EXPECT_TRUE(MendUpkeep());
    } else {
      ++agreeing;
    }
  }
  void expectBoth() const {
    EXPECT_GT(marked, 0);
    EXPECT_GT(agreeing, 0);
  }
};

// What a finished run, or the clean-up of a stopped one, leaves in a mail
// database beyond checkPurgeInvariants: every mail names existing persons
// as sender, receiver and partner; each person's counts are what the mail
// holds for its id (the owner's too); the database's count is its mail;
// carbon copies belong to existing mail; no clean-up marker is left.
inline void checkMailCounts() {
  const std::set<uint32_t> mails = storedMailIds();
  const std::set<uint32_t> persons = storedPersonIds();
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> counted;
  Mail().set();
  while (Mail().next() == 0) {
    const MailRecord& m = Mail().rec();
    EXPECT_TRUE(persons.count(m.FROMID)) << "sender of " << m.MAILID << " is gone";
    EXPECT_TRUE(persons.count(m.TOID)) << "receiver of " << m.MAILID << " is gone";
    EXPECT_TRUE(persons.count(m.PAIRID)) << "partner of " << m.MAILID << " is gone";
    counted[m.FROMID].first++;
    counted[m.TOID].second++;
  }
  Person().set();
  while (Person().next() == 0) {
    const PersonRecord& p = Person().rec();
    EXPECT_EQ(p.FROMCOUNT, counted[p.PERSONID].first) << "sent by " << p.PERSONID;
    EXPECT_EQ(p.TOCOUNT, counted[p.PERSONID].second) << "received by " << p.PERSONID;
  }
  CCR().set();
  while (CCR().next() == 0) EXPECT_TRUE(mails.count(CCR().rec().MAILID));
  Forums().clear();
  Forums().rec().ID = Mem.ForumNumber;
  ASSERT_EQ(Forums().get(FOR::ForumKey), 0);
  EXPECT_EQ(Forums().rec().MSGCOUNT, mails.size());
  EXPECT_FALSE(UpkeepPending());
}

// Runs `run` in this process on a disk with room for `budget` more bytes
// (the files opened through the fault layer, syncs on), then opens the
// files again as the program does; returns what run returned, with the
// fault layer's counts in `counts`.
template <class Run>
auto onFullDisk(const std::vector<int>& files, int64_t budget, store::fault::Counts& counts,
                Run run) {
  closeAllFiles();
  setenv("VELLUMAR_SYNC", "NORMAL", 1);
  store::fault::install(true);
  OP_CLOSE(OpenShared, files);
  store::fault::arm({0, budget});
  auto result = run();
  counts = store::fault::counts();
  store::fault::disarm();
  closeAllFiles();
  store::fault::uninstall();
  setenv("VELLUMAR_SYNC", "OFF", 1);
  OP_CLOSE(OpenShared, files);
  return result;
}

// Bare SQL on a record file with the stock sqlcipher shell (keyed with its
// owner password when it has one): the rows of a select whose result
// starts with 'R|', without that prefix.
inline std::vector<std::string> shellRows(store::RecordFile& file, const std::string& select) {
  const std::string name = file.openName();
  const std::string in = name + ".test.sql", out = name + ".test.out";
  {
    std::ofstream script(in);
    if (!file.ownerPassword().empty())
      script << "PRAGMA key='" << file.ownerPassword() << "';\nPRAGMA cipher_page_size=4096;\n";
    script << select << ";\n";
  }
  EXPECT_EQ(std::system(("sqlcipher '" + name + "' < '" + in + "' > '" + out + "' 2>&1").c_str()),
            0);
  std::vector<std::string> rows;
  std::ifstream o(out);
  for (std::string line; std::getline(o, line);)
    if (line.rfind("R|", 0) == 0) rows.push_back(line.substr(2));
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  return rows;
}

inline bool haveShell() { return std::system("command -v sqlcipher >/dev/null 2>&1") == 0; }

// The records of the file's table and log by a name column (without its
// trailing blanks) and a number column, counted by the shell.
inline std::map<std::pair<std::string, uint32_t>, uint32_t> sqlCounts(store::RecordFile& file,
                                                                      const std::string& name,
                                                                      const std::string& number) {
  const std::string both = "SELECT f_" + name + " AS a, f_" + number + " AS i FROM rec" +
                           (shellRows(file,
                                      "SELECT 'R|' || count(*) FROM sqlite_master WHERE "
                                      "name = 'log'") == std::vector<std::string>{"1"}
                                ? " UNION ALL SELECT f_" + name + ", f_" + number + " FROM log"
                                : "");
  std::map<std::pair<std::string, uint32_t>, uint32_t> out;
  for (const std::string& row :
       shellRows(file, "SELECT 'R|' || count(*) || '|' || i || '|' || rtrim(a) FROM (" + both +
                           ") GROUP BY rtrim(a), i")) {
    const size_t bar1 = row.find('|'), bar2 = row.find('|', bar1 + 1);
    out[{row.substr(bar2 + 1), static_cast<uint32_t>(std::stoul(row.substr(bar1 + 1)))}] =
        static_cast<uint32_t>(std::stoul(row.substr(0, bar1)));
  }
  return out;
}

// Whether one of the boxes gives the driver's text of a full disk:
// SQLite's for a record file, the system's for a flat file.
template <class Boxes>
bool saidDiskFull(const Boxes& shown) {
  for (const auto& box : shown)
    if (box.text.find("database or disk is full") != std::string::npos ||
        box.text.find(std::strerror(ENOSPC)) != std::string::npos)
      return true;
  return false;
}

}  // namespace vm::upkeep::test

#pragma once
// A fresh program directory holding one database ("F7"), mail or forum,
// with its record files open; helpers that write persons, aliases, mail
// and messages through the record layer; and the brute-force check of the
// references that every person tool must keep.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/settings.h"
#include "platform/core/text.h"
#include "tests/support/program_dir.h"

namespace vm::test {

class PersonsFixture : public ::testing::Test {
 protected:
  static constexpr int kFiles[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 23};
  static constexpr uint32_t kForum = 300001;

  void openDatabase(int forumType, uint32_t owner = 0) {
    resetSettings();
    std::filesystem::create_directories(dir.path() / "F7");
    Mem.ForumNumber = kForum;
    Mem.Description = "Harbour Mail";
    Mem.Dirnamn = "F7";
    Mem.ForumType = forumType;
    Mem.PersonID = owner;
    Mem.DoTask = 0;
    for (int f : kFiles) OP_CLOSE(OpenShared, {f});
    int32_t loaded = 0;
    std::string none;
    ASSERT_TRUE(Konfig(1, 0, loaded, none));
    auto& fo = Forums();
    fo.clear();
    fo.rec().ID = kForum;
    setField(fo.rec().DESCRIPTION, "Harbour Mail");
    fo.rec().TYPE = static_cast<uint8_t>(forumType);
    fo.rec().DIRNUMBER = 7;
    fo.rec().PERSONID = owner;
    ASSERT_EQ(fo.add(), store::Ok);
  }
  void TearDown() override {
    closeAllFiles();
    resetSettings();
  }

  void addPerson(uint32_t id, const std::string& last, const std::string& first,
                 const std::string& address) {
    auto& f = Person();
    f.clear();
    f.rec().PERSONID = id;
    setField(f.rec().PERSONSTRING, upper(clipped(first + " " + last) + " " + address));
    setField(f.rec().LASTNAME, last);
    setField(f.rec().FIRSTNAME, first);
    setField(f.rec().ADDRESS, address);
    ASSERT_EQ(f.add(), store::Ok);
    last_[id] = last;
  }
  void addAlias(const std::string& personString, uint32_t id) {
    auto& f = PLINK();
    f.clear();
    setField(f.rec().PERSONSTRING, personString);
    f.rec().PERSONID = id;
    ASSERT_EQ(f.add(), store::Ok);
  }
  // Sort fields from the persons' last names as the import writes them.
  void addMail(uint32_t id, int32_t date, uint32_t from, uint32_t to, uint32_t partner) {
    auto& f = Mail();
    f.clear();
    f.rec().MAILID = id;
    f.rec().DATE = date;
    f.rec().TIME = 1;
    f.rec().FROMID = from;
    f.rec().TOID = to;
    f.rec().PAIRID = partner;
    setField(f.rec().FROMALPHA, last_[from].substr(0, 10));
    setField(f.rec().TOALPHA, last_[to].substr(0, 10));
    setField(f.rec().PAIRALPHA, last_[partner]);
    ASSERT_EQ(f.add(), store::Ok);
  }
  void addMessage(uint32_t number, int32_t date, uint32_t from, uint32_t to) {
    auto& f = MsgNmbr();
    f.clear();
    f.rec().MSGNUMBER = number;
    f.rec().DATE = date;
    f.rec().FROMID = from;
    f.rec().TOID = to;
    setField(f.rec().FROMALPHA, last_[from].substr(0, 10));
    setField(f.rec().TOALPHA, last_[to].substr(0, 10));
    ASSERT_EQ(f.add(), store::Ok);
  }

  bool personExists(uint32_t id) {
    auto& p = Person();
    p.clear();
    p.rec().PERSONID = id;
    return p.get(PER::PersonKey) == store::Ok;
  }
  // The person an alias string points to; 0 when there is no such alias.
  uint32_t aliasOf(const std::string& personString) {
    auto& f = PLINK();
    f.clear();
    setField(f.rec().PERSONSTRING, personString);
    return f.get(PLI::StringKey) == store::Ok ? f.rec().PERSONID : 0;
  }
  uint32_t aliasCount() { return static_cast<uint32_t>(PLINK().records()); }

  // The brute-force check: every message names existing persons in its
  // id fields, each sort field is the named person's last-name prefix,
  // every alias names an existing person, and when countsToo every
  // person's counts equal a recount done here by scanning.
  void checkReferences(bool countsToo) {
    std::map<uint32_t, std::string> lastOf;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> stored, counted;
    auto& p = Person();
    p.set();
    while (p.next() == store::Ok) {
      lastOf[p.rec().PERSONID] = clipped(fieldView(p.rec().LASTNAME));
      stored[p.rec().PERSONID] = {p.rec().FROMCOUNT, p.rec().TOCOUNT};
      counted[p.rec().PERSONID] = {0, 0};
    }
    auto expectField = [&](uint32_t id, std::string_view field, size_t width, const char* what,
                           uint32_t row) {
      ASSERT_TRUE(lastOf.count(id)) << what << " " << id << " of " << row << " is missing";
      EXPECT_EQ(clipped(field), clipped(lastOf[id].substr(0, width)))
          << what << " sort field of " << row;
    };
    if (Mem.ForumType == 2) {
      auto& m = Mail();
      m.set();
      while (m.next() == store::Ok) {
        const MailRecord& r = m.rec();
        expectField(r.FROMID, fieldView(r.FROMALPHA), 10, "sender", r.MAILID);
        expectField(r.TOID, fieldView(r.TOALPHA), 10, "receiver", r.MAILID);
        expectField(r.PAIRID, fieldView(r.PAIRALPHA), 25, "partner", r.MAILID);
        counted[r.FROMID].first++;
        counted[r.TOID].second++;
      }
    } else {
      auto& m = MsgNmbr();
      m.set();
      while (m.next() == store::Ok) {
        const MsgNmbrRecord& r = m.rec();
        expectField(r.FROMID, fieldView(r.FROMALPHA), 10, "sender", r.MSGNUMBER);
        expectField(r.TOID, fieldView(r.TOALPHA), 10, "receiver", r.MSGNUMBER);
        counted[r.FROMID].first++;
        counted[r.TOID].second++;
      }
    }
    auto& l = PLINK();
    l.set();
    while (l.next() == store::Ok) {
      EXPECT_TRUE(lastOf.count(l.rec().PERSONID))
          << "alias " << clipped(fieldView(l.rec().PERSONSTRING)) << " names a missing person";
    }
    if (countsToo) {
      for (const auto& [id, c] : counted) EXPECT_EQ(stored[id], c) << "counts of person " << id;
    }
  }

  ProgramDir dir;
  std::map<uint32_t, std::string> last_;
};

}  // namespace vm::test

#pragma once
// A mail database in a fresh program directory, written through the record
// layer: persons with their counts and status, mail with texts, key-word
// and topic links, search hits. The files the browse reads stay open for
// the test; helpers run the views' fill loop as the window does.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/browse/views.h"
#include "app/frame/current_db.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "platform/core/text.h"
#include "platform/qt/list_engine.h"
#include "tests/qt/qt_app.h"
#include "tests/support/program_dir.h"

namespace vm::test {

inline QApplication& browseApp() { return vm::test::qtApp(); }

// The files the mail browse opens.
inline const std::vector<int> kBrowseFiles = {13, 4, 5, 2, 17, 1, 9, 29, 32};

class MailDb : public ::testing::Test {
 public:
  ProgramDir dir;

  void SetUp() override {
    resetSettings();
    resetLocator();
    Mem.ForumNumber = 7;
    Mem.Dirnamn = "F7";
    Mem.ForumType = 2;
    Mem.IndexType = 0;
    Mem.Description = "Office Mail";
    CurrentDbStatus = 0;
    std::filesystem::create_directories(dir.path() / "F7");
    OP_CLOSE(OpenShared, kBrowseFiles);
  }
  void TearDown() override { closeAllFiles(); }

  void addPerson(uint32_t id, const std::string& last, const std::string& first = "",
                 const std::string& address = "", uint32_t sent = 0, uint32_t received = 0,
                 uint8_t status = 0) {
    auto& p = Person();
    p.clear();
    p.rec().PERSONID = id;
    setField(p.rec().PERSONSTRING, std::to_string(id) + last + first + address);
    setField(p.rec().LASTNAME, last);
    setField(p.rec().FIRSTNAME, first);
    setField(p.rec().ADDRESS, address);
    p.rec().FROMCOUNT = sent;
    p.rec().TOCOUNT = received;
    p.rec().DUMMY = status;
    ASSERT_EQ(p.add(), 0) << p.lastErrorText();
    names[id] = last;
  }

  // A mail from one person to another; the partner is the other side of
  // the mailbox owner (person 1).
  void addMail(uint32_t id, int32_t date, int32_t time, const std::string& subject, uint32_t from,
               uint32_t to, const std::string& text = "", uint8_t status = 0) {
    auto& m = Mail();
    m.clear();
    m.rec().MAILID = id;
    m.rec().DATE = date;
    m.rec().TIME = time;
    setField(m.rec().SUBJECT, subject);
    uint32_t pair = from == 1 ? to : from;
    m.rec().FROMID = from;
    setField(m.rec().FROMALPHA, names[from].substr(0, 10));
    m.rec().TOID = to;
    setField(m.rec().TOALPHA, names[to].substr(0, 10));
    m.rec().PAIRID = pair;
    setField(m.rec().PAIRALPHA, names[pair].substr(0, 25));
    m.rec().DUMMY = status;
    ASSERT_EQ(m.add(), 0) << m.lastErrorText();
    if (!text.empty()) {
      auto& t = MsgText();
      t.clear();
      t.rec().MSGNUMBER = id;
      t.rec().DATE = date;
      t.memo(TXT::MSGTEXT) = text;
      ASSERT_EQ(t.add(), 0);
    }
  }

  void addLink(uint32_t codeId, uint32_t mailId) {
    SIndex().clear();
    SIndex().rec().ID = codeId;
    SIndex().rec().MSGNUMBER = mailId;
    ASSERT_EQ(SIndex().add(), 0);
  }

  void addHit(uint32_t mailId) {
    Search().clear();
    Search().rec().ID = mailId;
    ASSERT_EQ(Search().add(), 0);
  }

  // The view's list as the window fills it: the mail ids of the page.
  std::vector<uint32_t> fillView(const MailViewRequest& view, ListEngine& list) {
    for (int guard = 0; guard < 100000; ++guard) {
      MailBrowseFetch(list, view);
      int state = list.prop(PropState);
      if (state == ListRecord) {
        MailBrowseFilter(AcceptRecord, view, list);
        if (list.prop(PropReject) != 1) {
          list.row().cells = {std::to_string(Mail().rec().MAILID)};
          list.row().tag = Mail().rec().MAILID;
        }
      } else if (state == ListDone) {
        break;
      }
    }
    std::vector<uint32_t> ids;
    for (const auto& r : list.page()) ids.push_back(static_cast<uint32_t>(r.tag));
    return ids;
  }

  std::vector<uint32_t> showView(const MailViewRequest& view, int rows = 20) {
    ListEngine list;
    EXPECT_TRUE(list.init(1, false));
    list.setProp(PropVisibleRows, rows);
    return fillView(view, list);
  }

  std::map<uint32_t, std::string> names;
};

// The small office: the owner, partners with shared sort prefixes, mail
// on several days.
class OfficeDb : public MailDb {
 public:
  void SetUp() override {
    MailDb::SetUp();
    addPerson(1, "Owner", "Olga", "olga@example.org", 4, 3);
    addPerson(2, "Andersson", "Anna", "anna@example.org", 2, 2);
    addPerson(3, "Richardson-Smythe", "Rolf", "rolf@example.org", 1, 1);
    addPerson(4, "Richardson-Smith", "Rita", "rita@example.org", 1, 0);
    addPerson(5, "Zeta", "Zoe", "zoe@example.org", 0, 0);
    addPerson(6, "smith", "", "lower@example.org", 0, 1);
    // id, date, time, subject, from, to
    addMail(101, 80000, 100, "Budget", 2, 1, "budget text");
    addMail(102, 80001, 200, "Re: Budget", 1, 2, "reply text");
    addMail(103, 80002, 300, "Party", 3, 1, "party text");
    addMail(104, 80002, 400, "Report", 4, 1, "report text");
    addMail(105, 80003, 100, "Minutes", 1, 3, "minutes text");
    addMail(106, 80004, 100, "Hello", 2, 1, "hello text");
    addMail(107, 80005, 100, "answer", 1, 2, "answer text");
    addMail(108, 80006, 100, "Lower", 1, 6, "lower text");
  }
};

}  // namespace vm::test

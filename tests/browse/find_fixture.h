#pragma once
// The standard find over fixture databases written through the record
// layer: mail with texts, forum messages in threads and sections, key-word
// and topic links, word-index entries and search hits. Today is a fixed day
// and the clock is the test's; the find's events are recorded, and a walk
// is run tick by tick until it stops.
#include <memory>
#include <string>
#include <vector>

#include "app/browse/find_logic.h"
#include "app/browse/view_handover.h"
#include "lib/files/services.h"
#include "platform/core/clock.h"
#include "tests/browse/browse_fixture.h"

namespace vm::test {

class FindFixture : public BrowseFixture {
 protected:
  static constexpr int32_t kToday = 80100;

  void SetUp() override {
    BrowseFixture::SetUp();
    OP_CLOSE(OpenShared, {29, 32});
    int32_t v = 0;
    std::string t;
    ASSERT_TRUE(Konfig(6, 0, v, t));
    SpeedVal(2, 0, 0);
    Mem.IndexType = 0;
    ShowMsgId = 0;
    resetViewHandOver();
    StartStop(0, 0);
    setClockSource({[] { return kToday; }, [this] { return clock; }});
  }
  void TearDown() override {
    find.reset();
    setClockSource({});
    OP_CLOSE(CloseCounted, {29, 32});
    BrowseFixture::TearDown();
  }

  // A mail with its persons' sort fields and, when given, its text.
  void mail(uint32_t id, int32_t date, const std::string& subject, const std::string& text,
            uint32_t partner = 2, const std::string& partnerAlpha = "Andersson") {
    auto& m = Mail();
    m.clear();
    m.rec().MAILID = id;
    m.rec().DATE = date;
    m.rec().TIME = 100;
    setField(m.rec().SUBJECT, subject);
    m.rec().FROMID = partner;
    setField(m.rec().FROMALPHA, partnerAlpha.substr(0, 10));
    m.rec().TOID = 1;
    setField(m.rec().TOALPHA, "Owner");
    m.rec().PAIRID = partner;
    setField(m.rec().PAIRALPHA, partnerAlpha);
    ASSERT_EQ(m.add(), 0) << m.lastErrorText();
    if (!text.empty()) addText(id, text);
  }
  // A forum message with its text.
  void forumMessage(uint32_t number, uint32_t thread, uint32_t section, int32_t date,
                    const std::string& text, const std::string& threadAlpha = "") {
    addMessage(number, thread, section, 0, date, 2, 1);
    if (!threadAlpha.empty()) {
      auto& f = MsgNmbr();
      f.clear();
      f.rec().MSGNUMBER = number;
      ASSERT_EQ(f.get(MSG::IdKey), 0);
      setField(f.rec().THREADALPHA, threadAlpha);
      ASSERT_EQ(f.put(), 0);
    }
    if (!text.empty()) addText(number, text);
  }
  void link(uint32_t code, uint32_t message) {
    SIndex().clear();
    SIndex().rec().ID = code;
    SIndex().rec().MSGNUMBER = message;
    ASSERT_EQ(SIndex().add(), 0);
  }
  void wordEntry(uint32_t word, uint32_t message) {
    MasIdx().clear();
    MasIdx().rec().WORDID = word;
    MasIdx().rec().SYSID = message;
    ASSERT_EQ(MasIdx().add(), 0);
  }
  void hit(uint32_t message) {
    Search().clear();
    Search().rec().ID = message;
    ASSERT_EQ(Search().add(), 0);
  }

  // The browse's view as the browse stores it, and a find opened over it.
  StandardFind& openMailFind(MailViewRequest view) {
    MailViewHandOver(StoreView, view);
    return open(makeMailFindSource());
  }
  StandardFind& openTextFind(MsgViewRequest view) {
    MsgViewHandOver(StoreView, view);
    return open(makeTextFindSource());
  }
  StandardFind& open(std::unique_ptr<FindSource> source) {
    FindHooks hooks;
    hooks.postBrowse = [this](int e) { browseEvents.push_back(e); };
    hooks.postSelf = [this](int e) { selfEvents.push_back(e); };
    hooks.setTimer = [this](int h) { timer = h; };
    hooks.asterisk = [this] { ++asterisks; };
    find = std::make_unique<StandardFind>(std::move(source), std::move(hooks));
    find->open();
    return *find;
  }

  // Runs the walk's ticks while it runs (as the timer would); the event
  // it ended with (1301, 1302, 1303), 0 when nothing started.
  int walk() {
    for (int guard = 0; guard < 1000000 && find->running(); ++guard) {
      EXPECT_EQ(timer, 1);
      find->tick();
    }
    EXPECT_FALSE(find->running());
    return browseEvents.empty() ? 0 : browseEvents.back();
  }
  // "Next" with the text, walked to its end; the event it ended with.
  int next(const std::string& text) {
    find->fields().text = text;
    browseEvents.clear();
    if (!find->next()) return 0;
    EXPECT_EQ(browseEvents, std::vector<int>{FindStarted});
    return walk();
  }
  // The ids found by "Next" repeated until the end of the view.
  std::vector<uint32_t> allFound(const std::string& text) {
    std::vector<uint32_t> ids;
    for (int guard = 0; guard < 1000; ++guard) {
      int e = next(text);
      if (e != FoundInSubject && e != FoundInText) break;
      ids.push_back(ShowMsgId);
    }
    return ids;
  }

  static MailViewRequest mailView(uint8_t number) {
    MailViewRequest v;
    v.view = number;
    return v;
  }

  std::unique_ptr<StandardFind> find;
  std::vector<int> browseEvents, selfEvents;
  int timer = -1;
  int asterisks = 0;
  int32_t clock = 100;
};

}  // namespace vm::test

/*
 * Builds the database that the browse and view tests run on and offers helpers to extend it. SetUp
 * fills the global forum settings first, then writes sections, threads and persons, and the
 * messages last. That order is needed because each message takes its sort keys from the headings
 * and last names remembered while threads and persons were added. The helpers work on shared
 * record buffers: they add or fetch a record, change fields in the buffer and write it back. The
 * message counts are given by hand, and the tests expect them in titles and steps.
 */
#pragma once
// A small forum database written through the record layer (over the
// shared browse fixture): three sections, five threads, two of which share
// their first ten heading characters, persons two of which share their
// sort prefix, and seven messages on four days with texts.
//
//   section 700 "03 Gliders"  threads 800 "Thermals and ridges",
//                                     801 "Thermals and waves", 803 "Winch launch"
//   section 701 "04 Engines"  thread  802 "Carburettor icing"
//   section 702 "01 General"  thread  804 "Welcome"
//
//   no    thread section ref   day from to
//   1001  800    700     0     1   11   12
//   1002  801    700     0     1   12   11
//   1003  800    700     1001  2   12   11
//   1005  802    701     0     2   13   12
//   1006  801    700     1002  3   11   12
//   1008  803    700     0     3   14   11
//   1009  804    702     0     5   12   13
#include <map>
#include <string>
#include <vector>

#include "app/frame/current_db.h"
#include "lib/files/services.h"
#include "platform/core/clock.h"
#include "tests/browse/browse_fixture.h"

namespace vm::test {

class ForumDb : public BrowseFixture {
 public:
  // Day n of one fixed month, so the tests do not depend on the current date and a larger n is a
  // later day.
  static int32_t day(int n) { return dayNumber(2026, 3, n); }

  void SetUp() override {
    BrowseFixture::SetUp();
    resetLocator();
    Mem.ForumType = 1;
    Mem.IndexType = 0;
    Mem.Description = "Aviation";
    CurrentDbStatus = 0;
    // Uses the type and description from Mem, so it must follow the assignments above.
    addForumsRecord(0);
    // The section numbers do not follow the ids: 702 has number 1 and comes first. A test can thus
    // tell whether the order goes by number or by id.
    addCountedSection(700, 3, "Gliders", 5);
    addCountedSection(701, 4, "Engines", 1);
    addCountedSection(702, 1, "General", 1);
    addCountedThread(800, 700, "Thermals and ridges", 2);
    addCountedThread(801, 700, "Thermals and waves", 2);
    addCountedThread(802, 701, "Carburettor icing", 1);
    addCountedThread(803, 700, "Winch launch", 1);
    addCountedThread(804, 702, "Welcome", 1);
    addCountedPerson(11, "Smith", "Anna", "anna@example.org", 2, 2);
    addCountedPerson(12, "Jones", "Bob", "bob@example.org", 3, 3);
    addCountedPerson(13, "Richardson-Smythe", "Rolf", "rolf@example.org", 1, 1);
    // Rita has received nothing, so a step through the receivers is expected to pass her by.
    addCountedPerson(14, "Richardson-Smith", "Rita", "rita@example.org", 1, 0);
    // The numbers 1004, 1007 and those from 1010 up are left free. The locate tests type missing
    // numbers, and one test adds 1010 itself.
    addForumMessage(1001, 800, 700, 0, day(1), 11, 12, "first on ridges");
    addForumMessage(1002, 801, 700, 0, day(1), 12, 11, "first on waves");
    addForumMessage(1003, 800, 700, 1001, day(2), 12, 11, "reply on ridges");
    addForumMessage(1005, 802, 701, 0, day(2), 13, 12, "icing");
    addForumMessage(1006, 801, 700, 1002, day(3), 11, 12, "reply on waves");
    addForumMessage(1008, 803, 700, 0, day(3), 14, 11, "winch");
    addForumMessage(1009, 804, 702, 0, day(5), 12, 13, "welcome");
  }

  // Can be called again to change the status: if the forum's record exists, its other fields stay
  // as they are. Otherwise the buffer is cleared once more and filled completely before the record
  // is added.
  void addForumsRecord(uint8_t status) {
    auto& f = Forums();
    f.clear();
    f.rec().ID = Mem.ForumNumber;
    if (f.get(FOR::ForumKey) == 0) {
      f.rec().DUMMY = status;
      ASSERT_EQ(f.put(), store::Ok);
      return;
    }
    f.clear();
    f.rec().ID = Mem.ForumNumber;
    setField(f.rec().DESCRIPTION, Mem.Description);
    f.rec().TYPE = static_cast<uint8_t>(Mem.ForumType);
    f.rec().DUMMY = status;
    ASSERT_EQ(f.add(), store::Ok);
  }
  // Relies on addSection leaving the new record in the buffer, so that the count can be set there
  // and put writes it back. A failed ASSERT ends this helper but not the test that called it.
  void addCountedSection(uint32_t id, uint8_t number, const std::string& name, uint32_t count) {
    addSection(id, number, name);
    Sections().rec().MSGCOUNT = count;
    ASSERT_EQ(Sections().put(), store::Ok);
  }
  void addCountedThread(uint32_t number, uint32_t section, const std::string& heading,
                        uint32_t count) {
    addThread(number, section, heading);
    Threads().rec().MSGCOUNT = count;
    ASSERT_EQ(Threads().put(), store::Ok);
    // Kept in full, since addForumMessage cuts its key from it. A thread must be added before its
    // messages.
    headings[number] = heading;
  }
  void addCountedPerson(uint32_t id, const std::string& last, const std::string& first,
                        const std::string& address, uint32_t sent, uint32_t received) {
    addPerson(id, last, first, address);
    Person().rec().FROMCOUNT = sent;
    Person().rec().TOCOUNT = received;
    ASSERT_EQ(Person().put(), store::Ok);
    // The last name alone is kept, as the sender and receiver keys are cut from it.
    names[id] = last;
  }
  // A message with its key alphas as the import stores them, and its text.
  void addForumMessage(uint32_t number, uint32_t thread, uint32_t section, uint32_t ref,
                       int32_t date, uint32_t from, uint32_t to, const std::string& text,
                       uint8_t status = 0) {
    addMessage(number, thread, section, ref, date, from, to);
    auto& m = MsgNmbr().rec();
    // Ten characters are kept, so threads 800 and 801 both store "Thermals a" and persons 13 and
    // 14 both "Richardson". A thread that was never added yields an empty key, because the map
    // creates a missing entry as an empty string.
    setField(m.THREADALPHA, headings[thread].substr(0, 10));
    setField(m.FROMALPHA, names[from].substr(0, 10));
    setField(m.TOALPHA, names[to].substr(0, 10));
    m.DUMMY = status;
    ASSERT_EQ(MsgNmbr().put(), store::Ok);
    if (!text.empty()) addText(number, text);
  }
  // The message must exist. It is fetched first so that put changes its status and keeps the other
  // fields.
  void setStatus(uint32_t number, uint8_t status) {
    MsgNmbr().clear();
    MsgNmbr().rec().MSGNUMBER = number;
    ASSERT_EQ(MsgNmbr().get(MSG::IdKey), store::Ok);
    MsgNmbr().rec().DUMMY = status;
    ASSERT_EQ(MsgNmbr().put(), store::Ok);
  }
  // Does not check that the message exists, which lets a test link a purged one.
  void addLink(uint32_t code, uint32_t number) {
    SIndex().clear();
    SIndex().rec().ID = code;
    SIndex().rec().MSGNUMBER = number;
    ASSERT_EQ(SIndex().add(), store::Ok);
  }
  // Konfig takes its text by reference, so an unused string is passed along with the number.
  void setDisplay(int xType, int32_t value) {
    std::string none;
    ASSERT_TRUE(Konfig(7, xType, value, none));
  }

  std::map<uint32_t, std::string> headings, names;
};

using Numbers = std::vector<uint32_t>;

}  // namespace vm::test

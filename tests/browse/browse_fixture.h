/*
 * Gives browse tests a real database on disk, so that a test reads back records that went through
 * the same layer as the program's own. Setup fills the global Mem, opens the files and loads the
 * settings; each helper then adds one record, and teardown closes everything again. The helpers
 * don't check that an id they refer to exists, so a test can leave a message without its thread.
 */
#pragma once
// A fresh program directory holding one database ("F7") with its record
// files open, and helpers that write persons, mail, forum messages, threads,
// sections and texts through the record layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/settings.h"
#include "platform/core/text.h"
#include "tests/support/program_dir.h"

namespace vm::test {

class BrowseFixture : public ::testing::Test {
 protected:
  // The files of the database and the system files the services read.
  static constexpr int kFiles[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 13};

  void SetUp() override {
    resetSettings();
    std::filesystem::create_directories(dir.path() / "F7");
    Mem.ForumNumber = 300001;
    Mem.Description = "Harbour Mail";
    Mem.Dirnamn = "F7";
    Mem.ForumType = 2;
    for (int f : kFiles) OP_CLOSE(OpenShared, {f});
    int32_t loaded = 0;
    std::string none;
    // Settings are loaded last, after Mem and the files are in place; a failure here is fatal, so
    // the test body is not run.
    ASSERT_TRUE(Konfig(1, 0, loaded, none));
  }
  void TearDown() override {
    closeAllFiles();
    resetSettings();
  }

  // The date format setting (general setting 10).
  void setDateFormat(int32_t format) {
    std::string none;
    ASSERT_TRUE(Konfig(2, 10, format, none));
  }

  // Mail and forum messages share this text file: the id is a mail's MAILID or a message's
  // MSGNUMBER, so the two must not overlap in one test.
  void addText(uint32_t id, const std::string& text) {
    auto& f = MsgText();
    // The record buffer outlives the call, so clearing it keeps fields of the previous record out
    // of this one.
    f.clear();
    f.rec().MSGNUMBER = id;
    f.memo(TXT::MSGTEXT) = text;
    ASSERT_EQ(f.add(), store::Ok);
  }
  void addPerson(uint32_t id, const std::string& last, const std::string& first,
                 const std::string& address) {
    auto& f = Person();
    f.clear();
    f.rec().PERSONID = id;
    // The first name is left out: "Berg" at "Quay 1" gives "BERG QUAY 1".
    setField(f.rec().PERSONSTRING, upper(last + " " + address));
    setField(f.rec().LASTNAME, last);
    setField(f.rec().FIRSTNAME, first);
    setField(f.rec().ADDRESS, address);
    ASSERT_EQ(f.add(), store::Ok);
  }
  void addMail(uint32_t id, int32_t date, const std::string& subject, uint32_t from, uint32_t to,
               uint32_t partner, const std::string& partnerAlpha, int32_t time = 1) {
    auto& f = Mail();
    f.clear();
    f.rec().MAILID = id;
    f.rec().DATE = date;
    f.rec().TIME = time;
    setField(f.rec().SUBJECT, subject);
    f.rec().FROMID = from;
    f.rec().TOID = to;
    f.rec().PAIRID = partner;
    setField(f.rec().PAIRALPHA, partnerAlpha);
    ASSERT_EQ(f.add(), store::Ok);
  }
  void addSection(uint32_t sysId, uint8_t number, const std::string& name) {
    auto& f = Sections();
    f.clear();
    f.rec().SECSYSID = sysId;
    f.rec().SECTIONNUMBER = number;
    setField(f.rec().DESCRIPTION, name);
    ASSERT_EQ(f.add(), store::Ok);
  }
  void addThread(uint32_t number, uint32_t section, const std::string& heading) {
    auto& f = Threads();
    f.clear();
    f.rec().THREADNUMBER = number;
    f.rec().SECSYSID = section;
    // The heading is split after ten characters: "Gardening tips" becomes "Gardening " and "tips",
    // while "Boats" leaves BETA empty. Threads can therefore share an ALPHA.
    setField(f.rec().ALPHA, heading.substr(0, std::min<size_t>(10, heading.size())));
    setField(f.rec().BETA, heading.size() > 10 ? heading.substr(10) : "");
    ASSERT_EQ(f.add(), store::Ok);
  }
  // THREADALPHA stays blank here; a test that needs it must update the record afterwards.
  void addMessage(uint32_t number, uint32_t thread, uint32_t section, uint32_t ref, int32_t date,
                  uint32_t from, uint32_t to) {
    auto& f = MsgNmbr();
    f.clear();
    f.rec().MSGNUMBER = number;
    f.rec().THREADNUMBER = thread;
    f.rec().SECSYSID = section;
    f.rec().REFNUMBER = ref;
    f.rec().DATE = date;
    f.rec().FROMID = from;
    f.rec().TOID = to;
    ASSERT_EQ(f.add(), store::Ok);
  }

  ProgramDir dir;
};

}  // namespace vm::test

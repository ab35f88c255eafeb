#pragma once
// A program directory with a Control row, a source directory with dummy
// source files, and a fake reader that stages rows straight into NewHR,
// TempID and CCRTemp through the run's services, as a reader would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/import/import_run.h"
#include "lib/import/import_worker.h"
#include "lib/import/own_address.h"
#include "lib/import/reader_factory.h"
#include "lib/readers/reader_services.h"
#include "platform/core/text.h"
#include "tests/support/program_dir.h"

namespace vm::test {

// A reader per source file that calls `stage` at its first step after
// `scanSteps` steps of a scan pass and then reports the file done;
// `openAnswer` is what its open() answers.
class StagingReaders {
 public:
  std::function<void(ReaderServices&)> stage;
  StepResult openAnswer = StepResult::More;
  int scanSteps = 0;
  std::vector<std::string> opened;  // the path of every file a reader opened
  int made = 0;                     // readers made: one per source file

  ReaderFactory factory() {
    return [this](int) -> std::unique_ptr<Reader> {
      ++made;
      return std::make_unique<Staging>(*this);
    };
  }

 private:
  class Staging : public Reader {
   public:
    explicit Staging(StagingReaders& owner) : owner_(owner) {}
    StepResult open(const ReaderSource& source, ReaderServices& s) override {
      owner_.opened.push_back(source.path);
      services_ = &s;
      return owner_.openAnswer;
    }
    StepResult step(int32_t) override {
      if (scanned_ < owner_.scanSteps) {
        ++scanned_;
        return StepResult::More;
      }
      if (owner_.stage) owner_.stage(*services_);
      return StepResult::FileDone;
    }
    double progress() const override { return 0; }
    bool scanning() const override { return scanned_ < owner_.scanSteps; }

   private:
    StagingReaders& owner_;
    ReaderServices* services_ = nullptr;
    int scanned_ = 0;
  };
};

// One staged message, as a reader fills NewHR.
struct Staged {
  uint32_t number = 0, ref = 0;
  std::string database;
  uint8_t section = 1;
  std::string sectionName = "General";
  std::string heading, fromAddress, fromName, toAddress, toName, text;
  int32_t date = 80000, time = 1;
  uint8_t mailType = 0;
};

class ImportFixture : public ::testing::Test {
 protected:
  ProgramDir dir;
  StagingReaders readers;
  std::filesystem::path sources;

  void SetUp() override {
    setControlCounter(250000);
    sources = dir.path() / "src";
    std::filesystem::create_directories(sources);
    std::ofstream(sources / "INBOX") << "x";
    defaultRunSettings();
  }

  // The run's settings as a test starts with them: the INBOX of the
  // source folder read as Netscape Mail.
  void defaultRunSettings() {
    resetImportRunContext();
    ImportRun.ImpTypeName = "Netscape Mail";
    ImportRun.ImpMethod = 2;
    ImportRun.ImpPath = sources.string();
    ImportRun.ImpFileList = "INBOX";
    ImportRun.ImpFilter = 1;
  }

  static void setControlCounter(uint32_t next) {
    OP_CLOSE(OpenShared, {8});
    auto& c = Control();
    c.clear();
    c.rec().ID = 1;
    if (c.get(CTL::IdKey) == 0) {
      c.rec().NEXTNUMBER = next;
      ASSERT_EQ(c.put(), 0);
    } else {
      c.clear();
      c.rec().ID = 1;
      c.rec().NEXTNUMBER = next;
      ASSERT_EQ(c.add(), 0);
    }
    OP_CLOSE(CloseCounted, {8});
  }

  static uint32_t controlCounter() {
    OP_CLOSE(OpenShared, {8});
    auto& c = Control();
    c.clear();
    c.rec().ID = 1;
    uint32_t n = c.get(CTL::IdKey) == 0 ? c.rec().NEXTNUMBER : 0;
    OP_CLOSE(CloseCounted, {8});
    return n;
  }

  // A database-list record (and its directory) for an existing database.
  static void addDatabase(uint32_t id, const std::string& name, uint8_t type, uint32_t dirNumber,
                          const std::string& mailAddress = "", uint32_t owner = 0) {
    OP_CLOSE(OpenShared, {2});
    auto& f = Forums();
    f.clear();
    f.rec().ID = id;
    setField(f.rec().DESCRIPTION, name);
    f.rec().DIRNUMBER = dirNumber;
    f.rec().TYPE = type;
    setField(f.rec().MAILADDRESS, mailAddress);
    f.rec().PERSONID = owner;
    ASSERT_EQ(f.add(), 0);
    OP_CLOSE(CloseCounted, {2});
    std::filesystem::create_directories(std::filesystem::path(Mem.FileDir) /
                                        ("F" + std::to_string(dirNumber)));
  }

  // The database-list record of a name, or false.
  static bool findDatabase(const std::string& name, ForumsRecord& out) {
    OP_CLOSE(OpenShared, {2});
    auto& f = Forums();
    bool found = false;
    f.set();
    while (f.next() == 0)
      if (fieldText(f.rec().DESCRIPTION) == name) {
        out = f.rec();
        found = true;
        break;
      }
    OP_CLOSE(CloseCounted, {2});
    return found;
  }

  // Stages one message through the run's services, as the readers do.
  static void stage(ReaderServices& s, const Staged& m, uint8_t kind) {
    ASSERT_TRUE(tryStage(s, m, kind));
  }
  // The same; false when the services refused the message (a full disk).
  static bool tryStage(ReaderServices& s, const Staged& m, uint8_t kind) {
    uint32_t id = 0;
    uint8_t k = kind;
    bool takes = false;
    s.ImpForum(5, m.database, id, k, takes);
    if (!takes) {
      s.countSkipped();
      return true;
    }
    StagedMessage n;
    clearStaged(n);
    n.rec.INTERNAL = id;
    n.rec.MSGNUMBER = m.number;
    n.rec.REFNUMBER = m.ref;
    setField(n.rec.FOR_DESCRIPTION, m.database);
    n.rec.SECTIONNUMBER = m.section;
    setField(n.rec.SEC_DESCRIPTION, m.sectionName);
    setField(n.rec.HEADING, m.heading);
    setField(n.rec.S_CISADRESS, m.fromAddress);
    setField(n.rec.S_NAME, m.fromName);
    setField(n.rec.R_CISADRESS, m.toAddress);
    setField(n.rec.R_NAME, m.toName);
    n.rec.DATE = m.date;
    n.rec.TIME = m.time;
    n.rec.MAILTYPE = m.mailType;
    setField(n.rec.RECIPTYPE, kind == 2 ? "TO" : "");
    n.text = m.text;
    return s.stage(n);
  }

  // Stages `count` received mails numbered by the run: "Mail <i>" from the
  // sender of `from(i)` to me@example.com, with the text of `text(i)`;
  // untilRefused: the first mail the services refuse ends the staging, as
  // it ends a reader's, else it fails the test.
  template <typename From, typename Text>
  static void stageMails(ReaderServices& s, const std::string& database, int count, From from,
                         Text text, const std::string& fromName = "", bool untilRefused = false) {
    for (int i = 0; i < count; ++i) {
      Staged m;
      m.number = m.ref = s.takeNumber();
      m.database = database;
      m.heading = "Mail " + std::to_string(i);
      m.fromAddress = from(i);
      m.fromName = fromName;
      m.toAddress = "me@example.com";
      m.mailType = 1;
      m.text = text(i);
      if (!untilRefused)
        stage(s, m, 2);
      else if (!tryStage(s, m, 2))
        return;
    }
  }

  // A mailbox file of tests/data/import (found beside this source when the
  // environment names no data directory).
  static std::filesystem::path importSample(const std::string& name) {
    std::filesystem::path p = dataFile("import/" + name);
    if (std::filesystem::exists(p)) return p;
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "import" / name;
  }

  // The mailbox "Box" (240000, owner me@example.com) as the run's target,
  // its owner's address loaded; mail only.
  static void useMailbox() {
    ImportRun.ImpMailWanted = 1;
    addDatabase(240000, "Box", 2, 3, "me@example.com");
    uint8_t r = 0;
    std::string a, b;
    OwnAddress(OwnLoad, 240000, r, a, b);
  }

  // The sample copied in as the Inbox of the source folder, for the mailbox
  // "Kent" (240000, owner kent@example.com), mail only.
  void prepareSampleImport(const std::string& name) {
    std::filesystem::copy_file(importSample(name), sources / "Inbox");
    addDatabase(240000, "Kent", 2, 3, "kent@example.com");
    ImportRun.ImpFileList = "Inbox";
    ImportRun.ImpMailWanted = 1;
    ImportRun.ImpTargetKind = 2;
    uint8_t r = 0;
    std::string a, b;
    OwnAddress(OwnLoad, 240000, r, a, b);
  }

  // One whole run with the standard readers; the messages it imported.
  static int32_t runStandardImport() {
    ImportWorker w(standardReaders());
    w.start();
    w.opened();
    while (w.step()) {
    }
    w.closeDown();
    return w.figures().imported;
  }

  static void stageMessageId(uint32_t number, const std::string& messageId) {
    auto& t = TempID();
    t.clear();
    setField(t.rec().IDSTRING, messageId);
    t.rec().MSGNUMBER = number;
    ASSERT_TRUE(UppDat(t, OpAppend, ReportMode));
  }

  // Runs the worker from Start to its close; returns its last state.
  int run() {
    ImportWorker w(readers.factory());
    w.start();
    w.opened();
    for (int guard = 0; guard < 100000 && w.step(); ++guard) {
    }
    lastStatus = w.status();
    lastResult = w.runResult();
    figures = w.figures();
    posted = w.posted();
    int state = w.state();
    w.closeDown();
    return state;
  }

  // Opens a database's files for reading (by directory number).
  static void openDatabase(uint32_t dirNumber, std::initializer_list<int> files) {
    Mem.Dirnamn = "F" + std::to_string(dirNumber);
    OP_CLOSE(OpenShared, files);
  }

  std::string lastStatus;
  uint8_t lastResult = 0;
  std::vector<PostedEvent> posted;
  ImportFigures figures;  // of the last run
};

}  // namespace vm::test

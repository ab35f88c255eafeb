#pragma once
// A program directory with a Control row and a mailbox database, a real
// Netscape mail folder to import, a stand-in wizard registered as
// "ImportMeny" that records the events it receives, and two ways to drive
// the import run window: by the Qt event loop (its own timer), or turn by
// turn (one timer tick, then every queued event).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/settings.h"
#include "lib/import/import_run.h"
#include "lib/import/own_address.h"
#include "lib/import/reader_factory.h"
#include "lib/import/ui/import_window.h"
#include "platform/core/procedures.h"
#include "platform/core/text.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"
#include "tests/qt/qt_app.h"
#include "tests/support/program_dir.h"

namespace vm::test {

// One QApplication for the whole test program (offscreen platform).
inline QApplication& importApp() { return vm::test::qtApp(); }

// The mailbox database the folder is imported into.
constexpr uint32_t kMailboxId = 240000;
constexpr uint32_t kMailboxDir = 3;
// Generous upper bound on the turns of a run (a run takes a few dozen).
constexpr int kTurnBound = 100000;

// The fixture: see the top of this file.
class ImportWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    importApp();
    qt::resetThreads();
    clearRegistry();
    resetSettings();
    resetImportRunContext();
    Mem.DoTask = 0;
    setControlCounter(250000);
    addMailbox();
    sources = dir.path() / "src";
    std::filesystem::create_directories(sources);
    ImportRun.ImpTypeName = "Netscape Mail";
    ImportRun.ImpMethod = 2;
    ImportRun.ImpPath = sources.string();
    ImportRun.ImpFileList = "Inbox";
    ImportRun.ImpFilter = 1;
    ImportRun.ImpMailWanted = 1;
    ImportRun.ImpTargetKind = 2;
    uint8_t r = 0;
    std::string a, b;
    OwnAddress(OwnLoad, kMailboxId, r, a, b);
    openWizard();
  }

  void TearDown() override {
    setDiskFreeSource({});
    ImportWorker::setBatchResultReporter({});
    Mem.DoTask = 0;
    qt::resetThreads();
    clearRegistry();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    closeAllFiles();
    resetSettings();
  }

  // A display setting (speed level 30, completion box 32, ...).
  static void displaySetting(int xType, int32_t value) {
    std::string text;
    EXPECT_TRUE(Konfig(7, xType, value, text));
  }

  // The real folder (three messages) as the source file.
  void copySample() {
    std::filesystem::copy_file(dataFile("readers/movemailspool-crlf"), sources / "Inbox");
  }

  // A folder of `copies` times the real one, each copy's Message-Ids and
  // subjects marked so that the copies are new messages (the folder itself
  // repeats its first message, which the reader skips).
  void copyLargerSample(int copies) {
    std::ifstream in(dataFile("readers/movemailspool-crlf"), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::ofstream out(sources / "Inbox", std::ios::binary);
    for (int i = 0; i < copies; ++i) out << marked(s.str(), "c" + std::to_string(i));
  }

  // The text with the mark put before every Message-Id and subject.
  static std::string marked(std::string text, const std::string& mark) {
    for (const char* field : {"\nMessage-Id: <", "\nMessage-ID: <", "\nSubject: "}) {
      std::string f = field;
      for (std::size_t at = text.find(f); at != std::string::npos; at = text.find(f, at + 1))
        text.insert(at + f.size(), mark + ".");
    }
    return text;
  }

  // IMPORTIT through the procedure the dispatcher knows.
  ImportWindow* start() {
    registerImportWindow();
    EXPECT_TRUE(procedureRegistered(ImportItProcedure));
    IMPORTIT();
    int t = TmGetId(ImportGroup, "", "ImportIt");
    EXPECT_NE(t, 0);
    for (const auto& e : registryEntries())
      if (e.thread == t)
        window =
            static_cast<ImportWindow*>(static_cast<qt::ChildWindow*>(const_cast<void*>(e.window)));
    return window.data();
  }

  // The window exists and has not closed down.
  bool open() const { return window && !window->closedDown(); }

  // The Qt event loop drives the window (its timer ticks as fast as the
  // loop turns) until it closes.
  void runByEventLoop() {
    for (int n = 0; open() && n < kTurnBound; ++n) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      noteStatus();
    }
  }

  // One turn: a tick when the window's timer runs, then every queued event.
  void turn() {
    if (open() && qt::timer(window->thread()) > 0) qt::timerTick(window->thread());
    qt::deliverPending();
    noteStatus();
  }

  // Turns until the window closes or the condition holds.
  void turnUntil(const std::function<bool()>& done) {
    for (int n = 0; open() && !done() && n < kTurnBound; ++n) turn();
  }

  // Turns until the window closes (within the bound).
  void turnUntilClosed() {
    turnUntil([] { return false; });
  }

  // The Abort button, as its click reaches the window's thread.
  void pressAbort() {
    qt::post(window->thread(), qt::EventAccepted, ImportWindow::AbortButton);
    qt::deliverPending();
  }

  // The window has closed, unregistered, and taken the staging files along.
  void expectClosedCleanly() {
    EXPECT_FALSE(open());
    EXPECT_EQ(TmGetId(ImportGroup, "", "ImportIt"), 0);
    for (const char* staging : {"IDX010.TPS", "IDX019.TPS", "IDX024.TPS"})
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(Mem.TempDir) / staging))
          << staging;
  }

  // The status line as last shown (a closed window is deleted only when
  // the loop next handles deferred deletions).
  void noteStatus() {
    if (!window) return;
    lastStatus = window->controls().status->text().toStdString();
    figures = window->worker().figures();
  }

  // Mail records stored in the mailbox database.
  int mailCount() {
    Mem.Dirnamn = "F" + std::to_string(kMailboxDir);
    OP_CLOSE(OpenShared, {13});
    int n = static_cast<int>(Mail().records());
    OP_CLOSE(CloseCounted, {13});
    return n;
  }

  // The stand-in wizard received the event.
  bool wizardGot(int event) const {
    for (int e : wizardEvents)
      if (e == event) return true;
    return false;
  }

  // A box whose text or title holds the fragment was shown.
  bool sawBox(const std::string& fragment) { return dir.boxes().sawText(fragment); }

  ProgramDir dir;
  std::filesystem::path sources;
  QPointer<ImportWindow> window;
  ImportFigures figures;  // the run's figures as last shown
  std::vector<int> wizardEvents;
  std::string lastStatus;

 private:
  // The stand-in wizard: a thread registered as "ImportMeny".
  void openWizard() {
    int t = qt::startThread([this](int e, int) { wizardEvents.push_back(e); });
    TmCreate(t, nullptr, ImportGroup, "ImportMeny");
  }

  // Row 1 of Control with the next free id.
  static void setControlCounter(uint32_t next) {
    OP_CLOSE(OpenShared, {8});
    auto& c = Control();
    c.clear();
    c.rec().ID = 1;
    bool found = c.get(CTL::IdKey) == 0;
    c.rec().ID = 1;
    c.rec().NEXTNUMBER = next;
    ASSERT_EQ(found ? c.put() : c.add(), 0);
    OP_CLOSE(CloseCounted, {8});
  }

  // The mailbox database "Kent" and its directory.
  void addMailbox() {
    OP_CLOSE(OpenShared, {2});
    auto& f = Forums();
    f.clear();
    f.rec().ID = kMailboxId;
    setField(f.rec().DESCRIPTION, "Kent");
    f.rec().DIRNUMBER = kMailboxDir;
    f.rec().TYPE = 2;
    setField(f.rec().MAILADDRESS, "kent@example.com");
    ASSERT_EQ(f.add(), 0);
    OP_CLOSE(CloseCounted, {2});
    std::filesystem::create_directories(std::filesystem::path(Mem.FileDir) /
                                        ("F" + std::to_string(kMailboxDir)));
  }
};

}  // namespace vm::test

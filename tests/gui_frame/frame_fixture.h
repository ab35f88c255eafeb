#pragma once
// A fresh program directory with the settings loaded, thread 1 bound to a
// MainFrame over a recording view, and helpers for databases and tool
// windows that close when asked.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/frame/current_db.h"
#include "app/frame/dispatcher.h"
#include "app/frame/main_frame.h"
#include "app/frame/startup.h"
#include "lib/files/busy.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "platform/core/logical_thread.h"
#include "platform/core/text.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"
#include "tests/qt/qt_app.h"
#include "tests/support/program_dir.h"

namespace vm::test {

inline QApplication& guiApp() { return vm::test::qtApp(); }

// The view: remembers what the frame asked of the window.
struct RecordingView : FrameView {
  std::string shownTitle;
  int activeChild = 0;
  bool closedWindow = false;
  std::vector<std::string> helpTopics;
  std::vector<WindowRect> applied;
  void applyGeometry(const WindowRect& r) override { applied.push_back(r); }
  void showTitle(const std::string& t) override { shownTitle = t; }
  int activeChildThread() const override { return activeChild; }
  void openHelp(const std::string& t) override { helpTopics.push_back(t); }
  WindowRect geometry() const override { return {10, 20, 479, 221}; }
  void closeWindow() override { closedWindow = true; }
};

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    guiApp();
    qt::resetThreads();
    clearRegistry();
    clearProcedures();
    clearStarters();
    resetSettings();
    resetBusyCount();
    CurrentDbStatus = 0;
  }
  void TearDown() override {
    qt::resetThreads();
    clearRegistry();
    clearProcedures();
    clearStarters();
    closeAllFiles();
    resetSettings();
  }

  // Starts the program as far as the main window's opening.
  void openFrame() {
    ASSERT_EQ(InitProgram(), 1);
    frame = std::make_unique<MainFrame>(view);
    qt::startMainThread([this](int e, int c) {
      mainEvents.push_back({e, c});
      frame->handleEvent(e, c);
    });
    {
      ScopedLogicalThread on(1);
      frame->open();
    }
    run();
  }

  // Delivers every event that can be delivered (deferred re-posts come
  // back when a window closes).
  void run() { qt::deliverPending(); }

  // Adds a database list record and, when asked, its directory.
  void addDatabase(uint32_t id, uint32_t dirNumber, int type, const std::string& name,
                   bool makeDir = true) {
    OP_CLOSE(OpenShared, {2});
    Forums().clear();
    Forums().rec().ID = id;
    Forums().rec().DIRNUMBER = dirNumber;
    Forums().rec().TYPE = static_cast<uint8_t>(type);
    setField(Forums().rec().DESCRIPTION, name);
    ASSERT_EQ(Forums().add(), 0);
    OP_CLOSE(CloseCounted, {2});
    if (makeDir)
      std::filesystem::create_directories(dir.path() / ("F" + std::to_string(dirNumber)));
  }

  // A tool window registered under the name; it closes on a close request.
  int openWindow(const std::string& group, const std::string& name) {
    int t = 0;
    t = qt::startThread([this, name](int e, int c) {
      int self = currentLogicalThread();
      windowEvents[name].push_back(e);
      if (e == qt::EventCloseWindow) {
        TmDestroy(self);
        qt::endThread(self);
      }
    });
    TmCreate(t, nullptr, group, name);
    return t;
  }

  bool sawMain(int event, int control = 0) const {
    for (auto [e, c] : mainEvents)
      if (e == event && c == control) return true;
    return false;
  }

  ProgramDir dir;
  RecordingView view;
  std::unique_ptr<MainFrame> frame;
  std::vector<std::pair<int, int>> mainEvents;
  std::map<std::string, std::vector<int>> windowEvents;
};

}  // namespace vm::test

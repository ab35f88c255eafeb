#pragma once
// The windows of the databases and the import wizard, offscreen: a fresh
// program directory with a Control row, a stand-in main window on thread 1
// that records its events, scripted boxes, and a way to turn the logical
// threads' queues and timers until a condition holds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/frame/dispatcher.h"
#include "lib/files/busy.h"
#include "lib/files/database_list.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "lib/import/import_run.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"
#include "tests/qt/qt_app.h"
#include "tests/support/program_dir.h"

namespace vm::test {

inline QApplication& databasesApp() { return vm::test::qtApp(); }

// A key pressed on the widget.
inline void press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent down(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(w, &down);
}

// Runs `act` on the next modal dialog of type D once it is shown.
template <class D>
void whenModal(std::function<void(D*)> act) {
  QTimer::singleShot(0, [act] {
    auto* d = dynamic_cast<D*>(QApplication::activeModalWidget());
    if (!d) {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = dynamic_cast<D*>(w); found && found->isVisible()) d = found;
    }
    ASSERT_NE(d, nullptr);
    act(d);
  });
}

class GuiDatabasesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    databasesApp();
    qt::resetThreads();
    clearRegistry();
    resetSettings();
    resetBusyCount();
    resetImportRunContext();
    Mem.DoTask = 0;
    qt::startMainThread([this](int e, int) { mainEvents.push_back(e); });
    setControlCounter(250000);
  }
  void TearDown() override {
    setForumListWindow({});
    qt::resetThreads();
    clearRegistry();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    closeAllFiles();
    resetSettings();
    resetImportRunContext();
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

  // One turn: every running timer ticks once, then every queued event.
  static void turn() {
    for (const auto& e : registryEntries())
      if (qt::timer(e.thread) > 0) qt::timerTick(e.thread);
    qt::deliverPending();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  // Turns until the condition holds (true) or the bound is reached.
  static bool turnUntil(const std::function<bool()>& done, int bound = 100000) {
    for (int n = 0; n < bound; ++n) {
      if (done()) return true;
      turn();
    }
    return done();
  }

  bool mainGot(int event) const {
    for (int e : mainEvents)
      if (e == event) return true;
    return false;
  }

  ProgramDir dir;
  std::vector<int> mainEvents;
};

}  // namespace vm::test

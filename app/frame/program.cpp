#include "app/frame/program.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QTimer>

#include "app/frame/dispatcher.h"
#include "app/frame/main_window.h"
#include "app/frame/startup.h"
#include "lib/files/services.h"
#include "lib/import/ui/import_window.h"
#include "lib/wordindex/ui/index_control_window.h"
#include "lib/wordindex/ui/scan_windows.h"
#include "lib/wordindex/word_tables.h"
#include "platform/qt/list_engine.h"

namespace vm {
namespace {

// The wait cursor lasts until the loop turns again (the window started).
void installCursorHook() {
  setCursorHook([](bool wait) {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    if (!wait) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QTimer::singleShot(0, [] {
      while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    });
  });
}

}  // namespace

// The library's windows and services that the dispatcher and the procedure
// starter start, and the windows in which the word scans and phrase checks
// run.
void registerLibraryWindows() {
  registerImportWindow();
  ui::registerScanWindows();
  ui::registerIndexControl();
  registerStarter(InitWordTablesCode, [] {
    InitWordTables();
    return 0;
  });
}

int MAINMENY() {
  if (!InitProgram()) return 0;
  installCursorHook();
  MainWindow window;
  window.start();
  if (window.frame().maximizeSetting()) {
    // Without a window manager a maximize request does nothing: start at
    // the size of the screen all the same.
    if (QScreen* screen = QGuiApplication::primaryScreen()) window.setGeometry(screen->availableGeometry());
    window.showMaximized();
  }
  else window.show();
  int rc = QApplication::exec();
  window.frame().shutDown();  // when the loop ended some other way
  return rc;
}

int ProgramMain() {
  registerLibraryWindows();
  TC_BRW_ExtVScrollDef = 0;
  SemaFore(InitWordTablesCode);
  return MAINMENY();
}

}  // namespace vm

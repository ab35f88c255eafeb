#include "app/frame/program.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QTimer>

#include "app/browse/forum_browse_window.h"
#include "app/browse/mail_browse_window.h"
#include "app/browse/thread_tree_window.h"
#include "app/databases/database_windows.h"
#include "app/frame/about_box.h"
#include "app/frame/dispatcher.h"
#include "app/frame/main_window.h"
#include "app/frame/rebuild_menu.h"
#include "app/frame/startup.h"
#include "app/keywords/keyword_windows.h"
#include "app/persons/person_windows.h"
#include "app/upkeep/forum_purge.h"
#include "app/upkeep/mail_purge.h"
#include "lib/files/busy.h"
#include "lib/files/globals.h"
#include "lib/files/services.h"
#include "lib/files/ui/codes_pick_window.h"
#include "lib/files/ui/database_list_window.h"
#include "lib/files/ui/preferences_window.h"
#include "lib/files/ui/rebuild_window.h"
#include "lib/import/task_runner.h"
#include "lib/import/ui/import_window.h"
#include "lib/import/ui/merge_window.h"
#include "lib/import/ui/task_windows.h"
#include "lib/import/ui/wizard_window.h"
#include "lib/wordindex/ui/build_search.h"
#include "lib/wordindex/ui/index_control_window.h"
#include "lib/wordindex/ui/scan_windows.h"
#include "lib/wordindex/word_tables.h"
#include "platform/core/logical_thread.h"
#include "platform/core/messages.h"
#include "platform/qt/events.h"
#include "platform/qt/list_engine.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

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

// The lists and state of the professional search, kept between calls as a
// message browse keeps them; forgotten when another database is current.
struct KeptSearch {
  uint32_t database = 0;
  SearchLists lists;
};

KeptSearch& keptSearch() {
  static KeptSearch kept;
  return kept;
}

// The browse's own event for the professional search.
constexpr int EventProfessionalSearch = 1395;

// One professional search and the number of messages it found.
void runSearch() {
  KeptSearch& k = keptSearch();
  if (k.database != Mem.ForumNumber) {
    k = KeptSearch();
    k.database = Mem.ForumNumber;
  }
  SearchLists& l = k.lists;
  l.results.clear();
  l.words.clear();
  ui::BUILDSEARCH(l.results, l.words, l.orTerms, l.andTerms, l.phrase, Mem.ForumType == 2 ? 2 : 1,
                  l.found, l.state);
  if (GlobalResponse == 1)
    message("Messages Found: " + std::to_string(l.results.size()), " Professional Search ",
            Icon::Information, BtnOk);
}

}  // namespace

// The professional search without a message browse: on a logical thread of
// its own, registered as "ProSearch" while it runs.
void openSearchWindow() {
  if (int open = TmGetId("", "", SearchWindowName)) {
    qt::post(open, qt::EventActivate);
    return;
  }
  const int thread = qt::startThread([](int event, int) {
    const int self = currentLogicalThread();
    if (event == EventProfessionalSearch) runSearch();
    if (event == EventProfessionalSearch || event == qt::EventCloseWindow ||
        event == qt::EventCloseDown) {
      TmDestroy(self);
      qt::endThread(self);
    }
  });
  TmCreate(thread, nullptr, NotToolsGroup, SearchWindowName);
  qt::post(thread, EventProfessionalSearch);
}

// The library's windows and services that the dispatcher and the procedure
// starter start, and the windows in which the word scans and phrase checks
// run.
void registerLibraryWindows() {
  registerImportWindow();
  registerImportWizard();
  registerDatabaseListWindow();
  registerDatabaseWindows();
  registerMergeWindows();
  registerRebuildWindow();
  registerPreferencesWindow();
  registerRebuildMenu();
  registerAboutBox();
  ui::registerScanWindows();
  ui::registerIndexControl();
  keywords::registerKeyWordWindows();
  registerTaskWindows();
  MainFrame::relays().cleanUp = [](int action) { CleanUp(action, 0, 0, 0, 0); };
  MainFrame::relays().batchDatabase = [] { return runningTask().batch.DATABASE; };
  // A step whose database cannot be made current ends as failed, and the
  // run goes on with the next step.
  MainFrame::relays().stepFailed = [] {
    const BatchRecord& step = runningTask().batch;
    CleanUp(CleanUpReport, 0, 2, static_cast<int>(step.TYPE), step.DATABASE);
  };
  MainFrame::searchWithoutBrowse() = openSearchWindow;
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
    if (QScreen* screen = QGuiApplication::primaryScreen())
      window.setGeometry(screen->availableGeometry());
    window.showMaximized();
  } else
    window.show();
  int rc = QApplication::exec();
  window.frame().shutDown();  // when the loop ended some other way
  return rc;
}

int ProgramMain() {
  registerLibraryWindows();
  registerMailBrowse();
  registerForumBrowse();
  registerThreadTree();
  upkeep::registerPurgeMail();
  upkeep::registerPurgeMess();
  persons::registerPersonWindows();
  // The key-word and topic pick list with its Insert, which the import
  // wizard's topic look-up offers; it serves the browses' look-ups as well.
  registerCodesPickWindow();
  TC_BRW_ExtVScrollDef = 0;
  SemaFore(InitWordTablesCode);
  return MAINMENY();
}

}  // namespace vm

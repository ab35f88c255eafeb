// The numbered events of thread 1.
#include "app/frame/dispatcher.h"
#include "app/frame/frame_constants.h"
#include "app/frame/main_frame.h"
#include "app/frame/shown_database.h"
#include "lib/files/globals.h"
#include "lib/files/services.h"
#include "platform/core/messages.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm {
using frame::MainThread;
using frame::TaskStepButton;

// ---- events ----------------------------------------------------------------

bool MainFrame::leavingShownDatabase(uint32_t target, int event) {
  // False lets the caller go on at once: the target is already shown, or closeDatabaseWindows
  // returned false. A true result leaves the same event waiting for a change in the window
  // registry, and that event runs its case from the start. Callers therefore ask here before they
  // change any state.
  if (target == shownDatabase_ || !closeDatabaseWindows()) return false;
  qt::postWhenRegistryChanges(MainThread, event);
  return true;
}

bool MainFrame::exitRefused() {
  // Just the value 1 blocks an exit. Both the close and the later close-down ask, so a flag set
  // between the two still stops the shut-down.
  if (IndexingInProgress != 1) return false;
  vm::message("You May NOT Exit until Indexing Is Done.|This is to Avoid Corruption.",
              "Exit Not Allowed", Icon::Exclamation, BtnOk);
  return true;
}

void MainFrame::handleEvent(int event, int control) {
  switch (event) {
    case qt::EventAccepted:
      accepted(control);
      break;
    case qt::EventCloseWindow:
      if (!exitRefused()) exitStep();
      break;
    case qt::EventCloseDown:
      if (!exitRefused()) shutDown();
      break;
    case qt::EventOpenWindow:
    case qt::EventGainFocus:
      view_.refresh();
      break;
    case qt::EventTimer:
      view_.showClock();
      break;
    case ev::SecondStep:
      secondStep(control);
      break;
    case ev::ToolbarOff:
      toolbarOff();
      view_.refresh();
      break;
    case ev::ToolbarOn:
      toolbarOn();
      view_.refresh();
      break;
    case ev::ReevaluateDatabase:
      if (leavingShownDatabase(Mem.ForumNumber, event)) break;
      reevaluate();
      break;
    case ev::DefaultDatabase:
    case ev::DefaultDatabaseAgain:
      // The windows over the database shown close before another one (or
      // none, in an unattended run) becomes current.
      if (leavingShownDatabase(unattended() ? 0 : defaultDatabaseId(), event)) break;
      // Both are cleared before reevaluate, so that it does not start from the old database or the
      // old task list state.
      Mem.ForumNumber = 0;
      taskLists_ = 0;
      reevaluate();
      break;
    case ev::DeleteMarkedDatabase:
      // While -2 is on, the menus go off and ToolbarOff is posted ahead of the step. When the
      // event returns after a wait, range has already turned -2 off, so only the step is posted
      // again.
      if (enabled(-2)) {
        range(-1, -49, false);
        qt::post(MainThread, ev::ToolbarOff);
      }
      qt::post(MainThread, ev::DeleteMarkedDatabaseStep);
      view_.refresh();
      break;
    case ev::DeleteMarkedDatabaseStep:
      // Only the database the windows were opened over is ever deleted: a
      // current database changed behind the frame's back is forgotten, not
      // deleted.
      if (Mem.ForumNumber != shownDatabase_) Mem.ForumNumber = 0;
      if (CloseWindowGroups(6) == 1) {
        qt::postWhenRegistryChanges(MainThread, ev::DeleteMarkedDatabase);
        break;
      }
      range(-1, -32, true);
      range(-34, -49, true);
      set(-33, Mem.IndexType != 0);
      reevaluate();
      break;
    case ev::BrowseHasRecords:
      browseHasRecords(true);
      view_.refresh();
      break;
    case ev::BrowseEmpty:
      browseHasRecords(false);
      view_.refresh();
      break;
    case ev::IndexEngineChanged:
      if (Mem.IndexType == 0 || Mem.IndexType == 1) {
        engineChanged();
        engineItems();
        view_.refresh();
      }
      break;
    case ev::OpenBatchList:
      // A nonzero thread id is taken as a batch list already open: it is activated and no second
      // one is started.
      if (int t = TmGetId("", "", "BrowseBatch")) {
        qt::post(t, qt::EventActivate);
        setWaitCursor(false);
      } else {
        setWaitCursor(true);
        SemaFore(StartBatchList);
      }
      break;
    case ev::TaskDue:
      StartCommand(29);
      break;
    case ev::RunPredefinedImport:
      // Posts what a press of toolbar button -50 posts, so both take the same path through
      // accepted.
      qt::post(MainThread, qt::EventAccepted, -50);
      break;
    case ev::CleanUpPurge:
    case ev::CleanUpKeyWords:
    case ev::CleanUpWordIndex:
    case ev::CleanUpCount:
    case ev::CleanUpDuplicates: {
      // The table is indexed by the distance from CleanUpPurge, so these five event numbers must
      // stay consecutive and in this order: a distance of 2 gives 30. The code has to be in
      // pendingCommand_ before the posted button event is handled.
      static const int codes[] = {12, 6, 30, 11, 10};
      pendingCommand_ = codes[event - ev::CleanUpPurge];
      qt::post(MainThread, qt::EventAccepted, TaskStepButton);
      break;
    }
    case ev::RunNextBatch:
      SemaFore(RunNextBatchCode);
      break;
    case ev::StartCleanUp:
      // An empty std::function throws when called, so without a plugged-in procedure the event
      // does nothing.
      if (relays().cleanUp) relays().cleanUp(3);
      break;
    case ev::AbortTaskRun:
      if (relays().cleanUp) relays().cleanUp(6);
      break;
    case ev::TaskRunOver:
      Mem.DoTask = TaskMode::Interactive;
      qt::post(MainThread, ev::DefaultDatabase);
      break;
    default:
      break;
  }
}

}  // namespace vm

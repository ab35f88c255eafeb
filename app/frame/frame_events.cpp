// The numbered events of thread 1.
#include "app/frame/frame_constants.h"
#include "app/frame/main_frame.h"
#include "app/frame/dispatcher.h"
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

bool MainFrame::exitRefused() {
  if (IndexingInProgress != 1) return false;
  vm::message("You May NOT Exit until Indexing Is Done.|This is to Avoid Corruption.",
              "Exit Not Allowed", Icon::Exclamation, BtnOk);
  return true;
}

void MainFrame::handleEvent(int event, int control) {
  switch (event) {
    case qt::EventAccepted: accepted(control); break;
    case qt::EventCloseWindow:
      if (!exitRefused()) exitStep();
      break;
    case qt::EventCloseDown:
      if (!exitRefused()) shutDown();
      break;
    case qt::EventOpenWindow:
    case qt::EventGainFocus: view_.refresh(); break;
    case qt::EventTimer: view_.showClock(); break;
    case 1280: secondStep(control); break;
    case 1288: toolbarOff(); view_.refresh(); break;
    case 1289: toolbarOn(); view_.refresh(); break;
    case 1298: reevaluate(); break;
    case 1299:
    case 1331:
      Mem.ForumNumber = 0;
      taskLists_ = 0;
      reevaluate();
      break;
    case 1318:
      if (enabled(-2)) {
        range(-1, -49, false);
        qt::post(MainThread, 1288);
      }
      qt::post(MainThread, 1319);
      view_.refresh();
      break;
    case 1319:
      if (CloseWindowGroups(6) == 1) {
        qt::postWhenRegistryChanges(MainThread, 1318);
        break;
      }
      range(-1, -32, true);
      range(-34, -49, true);
      set(-33, Mem.IndexType != 0);
      reevaluate();
      break;
    case 1345: browseHasRecords(true); view_.refresh(); break;
    case 1346: browseHasRecords(false); view_.refresh(); break;
    case 1383:
      if (Mem.IndexType == 0 || Mem.IndexType == 1) {
        engineChanged();
        engineItems();
        view_.refresh();
      }
      break;
    case 1384:
      if (int t = TmGetId("", "", "BrowseBatch")) {
        qt::post(t, qt::EventActivate);
        setWaitCursor(false);
      } else {
        setWaitCursor(true);
        SemaFore(StartBatchList);
      }
      break;
    case 1369: StartCommand(29); break;
    case 1377: qt::post(MainThread, qt::EventAccepted, -50); break;
    case 1378: case 1379: case 1380: case 1381: case 1382: {
      static const int codes[] = {12, 6, 30, 11, 10};
      pendingCommand_ = codes[event - 1378];
      qt::post(MainThread, qt::EventAccepted, TaskStepButton);
      break;
    }
    case 1385: SemaFore(RunNextBatchCode); break;
    case 1392: if (relays().cleanUp) relays().cleanUp(3); break;
    case 1393: if (relays().cleanUp) relays().cleanUp(6); break;
    case 1394:
      Mem.DoTask = 0;
      qt::post(MainThread, 1299);
      break;
    default: break;
  }
}

}  // namespace vm

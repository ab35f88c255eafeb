// The enable rules that events keep: toolbar off and on, the browse's
// records, the second step of a two-step command.
#include "app/frame/frame_constants.h"
#include "app/frame/main_frame.h"
#include "lib/files/globals.h"

namespace vm {
using frame::MainThread;
using frame::TaskStepButton;

// ---- enable rules kept by events -----------------------------------------

void MainFrame::toolbarOff() {
  range(-50, -63, false);
  range(-65, -68, false);
  set(-32, false);
  set(-33, false);
}

void MainFrame::toolbarOn() {
  range(-50, -63, true);
  range(-65, -67, true);
  // A mail database has no thread tree: its button stays off.
  if (Mem.ForumType == 2) set(-66, false);
  set(-68, Mem.IndexType != 0);
}

void MainFrame::browseHasRecords(bool has) {
  // The commands the browse carries out on its selected message follow it:
  // off when it is empty or has closed, on when it has records.
  range(-12, -18, has);
  set(-35, has);
  set(-61, has);
  if (!has) {
    set(-11, false);
    range(-65, -68, false);
    set(-32, false);
    set(-33, false);
    return;
  }
  set(-11, true);
  set(-65, true);
  set(-67, true);
  set(-66, Mem.ForumType != 2);
  set(-32, true);
  set(-33, Mem.IndexType != 0);
  set(-68, Mem.IndexType != 0);
}

void MainFrame::disableForSecondStep() {
  range(-1, -19, false);
  range(-21, -36, false);
  range(-50, -63, false);
  range(-65, -68, false);
  if (taskLists_ == 1) range(-3, -6, true);
}

}  // namespace vm

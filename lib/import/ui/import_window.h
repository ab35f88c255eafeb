#pragma once
// The import run window IMPORTIT: a threaded child window that shows what
// its ImportWorker holds and drives it. Timer ticks of the window's logical
// thread run one step of the worker each; the Abort button, the close
// request (513), the abort's own close (1280) and the close-down (514) are
// forwarded to the worker; the events the worker posts go to itself or to
// the window registered under the named registry name.
#include <memory>

#include "lib/import/import_worker.h"
#include "lib/import/ui/import_controls.h"
#include "platform/core/export.h"
#include "platform/qt/child_window.h"

namespace vm {

class ImportWindow : public qt::ChildWindow {
 public:
  // The window's own close after an abort.
  static constexpr int EventAbortClose = 1280;
  // The Abort button's control number.
  static constexpr int AbortButton = 20;
  // The window-position slot of the window.
  static constexpr int PositionSlot = 17;

  // Prepares the run (the worker's start) for the filled import-run context.
  explicit ImportWindow(ReaderFactory readers);
  ~ImportWindow() override;

  // Opens the window, restores its position and lets the run begin.
  void openRun();

  const ImportWorker& worker() const { return *worker_; }
  const ImportControls& controls() const { return controls_; }

 protected:
  bool onEvent(int event, int control) override;
  bool closeRequested() override;

 private:
  void opened();
  void tick();
  void abortPressed();
  void stopRun();
  void finish();
  void forward(const PostedEvent& e);
  void refresh();
  QWidget* frameWidget();
  void restorePosition();
  void savePosition();

  std::unique_ptr<ImportWorker> worker_;
  ImportControls controls_;
  bool openedOnce_ = false;
  bool stopping_ = false;  // no more steps: aborted or closing
};

// The procedure name the window is started by.
inline constexpr const char* ImportItProcedure = "IMPORTIT";

// Opens the import run window over the given readers; when a run is
// already open it is brought to the front instead (nullptr then).
ImportWindow* openImportWindow(ReaderFactory readers);
// IMPORTIT: the import run with the standard readers.
void IMPORTIT();
// Plugs IMPORTIT into the dispatcher's procedures.
VM_API void registerImportWindow();

}  // namespace vm

#pragma once
// REBUILDMENY, the "Rebuild Utility" window: it explains the rebuild, starts
// the rebuild worker for the next-id check ("Next ID") or the whole rebuild
// ("Rebuild"), waits hidden while the worker runs, reappears with only
// "Abort" when the worker stopped early and closes when it completed. It
// holds the busy count once from the first press until it ends.
#include "lib/files/busy.h"
#include "platform/qt/child_window.h"

class QPushButton;

namespace vm {

class RebuildMenuWindow : public qt::ChildWindow {
 public:
  static constexpr const char* kRegistryName = "RebuildMeny";
  static constexpr int PositionSlot = 5;  // WindowPos2
  enum Button : int { NextIdButton = 6, RebuildButton = 7, AbortButton = 8 };

  RebuildMenuWindow();
  ~RebuildMenuWindow() override;

  QPushButton* nextId = nullptr;
  QPushButton* rebuild = nullptr;
  QPushButton* abort = nullptr;
  bool busyHeld() const { return busy_.held(); }

 protected:
  bool onEvent(int event, int control) override;
  bool closeRequested() override;

 private:
  void pressed(int request);
  void closingStep();
  void end();

  BusyHold busy_;
  bool closing_ = false;
  bool ended_ = false;
};

// REBUILDMENY, as the dispatcher starts it (command 22).
void REBUILDMENY();
void registerRebuildMenu();

}  // namespace vm

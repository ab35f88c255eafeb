// The main window's logic: its state, opening and shut-down.
#include "app/frame/main_frame.h"

#include "app/frame/frame_constants.h"
#include "app/frame/menu_items.h"
#include "app/frame/startup.h"
#include "lib/files/busy.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "platform/core/clock.h"
#include "platform/qt/thread_hub.h"

namespace vm {
using frame::MainThread;
using frame::TaskStepButton;

namespace {

// The setting is the picture's own number, so 10 gives "@D10-". Other numbers give an empty
// string, which dateText passes on as no date.
std::string datePictureOf(int setting) {
  switch (setting) {
    case 2:
      return "@D2-";
    case 6:
      return "@D6-";
    case 10:
      return "@D10-";
    case 17:
      return "@D17";
    default:
      return {};
  }
}

std::string timePictureOf(int setting) {
  switch (setting) {
    case 1:
      return "@T1";
    case 3:
      return "@T3";
    case 7:
      return "@T7";
    default:
      return {};
  }
}

}  // namespace

TaskRelays& MainFrame::relays() {
  static TaskRelays r;
  return r;
}

MainFrame*& MainFrame::current() {
  static MainFrame* frame = nullptr;
  return frame;
}

MainFrame::~MainFrame() {
  // A newer frame may have taken the pointer over, so it is cleared only by the frame it still
  // points to.
  if (current() == this) current() = nullptr;
}

void MainFrame::setBrowseButtons(int first, int last, bool on) {
  MainFrame* f = current();
  if (!f) return;
  bool changed = false;
  for (int use = first; use <= last; ++use) {
    // enabled() answers true for a number not yet stored, so switching such a button on counts as
    // no change. The view is refreshed once after the loop, not per button.
    if (f->enabled(use) == on) continue;
    f->enabled_[use] = on;
    changed = true;
  }
  if (changed) f->view_.refresh();
}

void MainFrame::setBrowseButtonText(int use, const std::string& text) {
  MainFrame* f = current();
  if (!f || (f->tip(use) == text && f->message(use) == text)) return;
  f->tip_[use] = text;
  f->message_[use] = text;
  f->view_.refresh();
}

MainFrame::MainFrame(FrameView& view) : view_(view) {
  current() = this;
  for (int use = 2000; use <= 2009; ++use) enabled_[use] = false;
  for (const auto& item : menuBar())
    if (item.use != 0) {
      text_[item.use] = item.text;
      message_[item.use] = item.message;
    }
  for (const auto& b : toolBar()) {
    message_[b.use] = b.message;
    tip_[b.use] = b.tip;
  }
}

bool MainFrame::enabled(int use) const {
  // A number without an entry is enabled, so a command needs no entry until something switches it
  // off.
  auto it = enabled_.find(use);
  return it == enabled_.end() || it->second;
}

std::string MainFrame::text(int use) const {
  auto it = text_.find(use);
  return it == text_.end() ? std::string() : it->second;
}

std::string MainFrame::message(int use) const {
  auto it = message_.find(use);
  return it == message_.end() ? std::string() : it->second;
}

std::string MainFrame::tip(int use) const {
  auto it = tip_.find(use);
  return it == tip_.end() ? std::string() : it->second;
}

void MainFrame::set(int use, bool on) { enabled_[use] = on; }

void MainFrame::range(int from, int to, bool on) {
  // Counts down, so from must be the number nearer zero: range(-3, -6, on) covers four items,
  // while range(-6, -3, on) does nothing.
  for (int use = from; use >= to; --use) enabled_[use] = on;
}

std::string MainFrame::dateText() const {
  std::string picture = datePictureOf(datePicture_);
  return picture.empty() ? std::string() : formatDate(today(), picture);
}

std::string MainFrame::timeText() const {
  std::string picture = timePictureOf(timePicture_);
  return picture.empty() ? std::string() : formatTime(clockNow(), picture);
}

void MainFrame::open() {
  int32_t display42 = 0;
  std::string text;
  // Getting a defined display setting from the loaded image cannot fail.
  (void)Konfig(8, 42, display42, text);
  WindowRect size = view_.geometry();
  // Either limit is enough: 479 by 221 gives 1 for its width alone. The casts read a negative size
  // as a large unsigned one, so -1 counts as 65535.
  Mem.ScrRes =
      (static_cast<uint16_t>(size.width) >= 450 || static_cast<uint16_t>(size.height) >= 260) ? 1
                                                                                              : 0;
  if (display42 != 0) {
    maximized_ = false;
    WindowRect r;
    (void)WindowPos(3, 2, r);  // slot 2 is defined
    view_.applyGeometry(r);
  }
  int32_t tips = generalSetting(2);
  // Any other value leaves the view's tool tips as they are.
  if (tips == 1 || tips == 2) view_.setToolTips(tips == 1);
  // The pictures are read before showClock, because the view takes its texts from dateText and
  // timeText, which are empty while these fields are 0.
  datePicture_ = generalSetting(10);
  timePicture_ = generalSetting(13);
  view_.showClock();
  qt::setTimer(MainThread, 100);
  set(-11, false);
  reevaluate();
  NextTask(BusyLower);
  SemaFore(InstallTaskCheck);
  view_.refresh();
}

// ---- shut-down ---------------------------------------------------------------

void MainFrame::shutDown() {
  if (closed_) return;
  // Set before the steps below, so a second call, even one made while they run, returns at once.
  closed_ = true;
  view_.stopTimer();
  qt::setTimer(MainThread, 0);
  OP_CLOSE(CloseCounted, {FileNo::Forums});
  WindowRect r;
  // The geometry of a minimized window is not taken; r then keeps its default for the calls below.
  if (!view_.minimized()) {
    r = view_.geometry();
    (void)WindowPos(2, 2, r);  // slot 2 is defined
  }
  // A failed save has shown its box; the shut-down goes on regardless.
  (void)WindowPos(4, 2, r);
  (void)WindowPos2(4, 2, r);
  int16_t widths[5] = {};
  (void)ListCol(4, nullptr, 0, 0, widths);
  // The files close after the position and column calls, and the window goes last, since
  // closeWindow ends the event loop.
  closeAllFiles();
  view_.closeWindow();
}

}  // namespace vm

#pragma once
// The main window's logic, without Qt: the menus' and buttons' enabled
// state and texts, the title, the numbered events of thread 1, the
// two-step commands and the shut-down. The Qt window (main_window.h) shows
// what this says and forwards what the user does as events to thread 1.
//
// Database state: "no active database" (no-database flag 1, title
// "[No Active Database]", only the database-independent commands usable)
// or "active" (title with the name, browse open). Re-evaluation moves
// between them (opening, events 1298, 1299, 1331, after a deletion).
//
// A two-step command: its first step (the item accepted) posts 1280 with
// the item's use number to thread 1; the second step (1280) asks
// CloseWindowGroups; while windows remain it comes back once the registry
// has changed, else it disables the menus and runs StartCommand. Exit ends
// with 514 (close-down) and the shut-down.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "lib/files/settings.h"

namespace vm {

// What the window does for the logic.
class FrameView {
 public:
  virtual ~FrameView() = default;
  virtual void showTitle(const std::string& title) {}
  virtual void refresh() {}    // menus, buttons and texts
  virtual void showClock() {}  // date and time in the status bar
  virtual int activeChildThread() const { return 0; }
  virtual void openHelp(const std::string& topic) {}  // "" for the contents
  virtual void printSetup() {}
  virtual void clipboard(int use) {}  // -22 cut, -23 copy, -24 paste
  virtual bool minimized() const { return false; }
  virtual WindowRect geometry() const { return {}; }
  virtual void stopTimer() {}
  virtual void applyGeometry(const WindowRect& r) {}  // the stored position, when not maximized
  virtual void setToolTips(bool on) {}
  virtual void closeWindow() {}  // the event loop ends
};

// The task runner's procedures the relays call (plugged in by the runner).
struct TaskRelays {
  std::function<void(int action)> cleanUp;  // CleanUp action 3 and 6
  std::function<uint32_t()> batchDatabase;  // BAT:DATABASE of the batch image
  std::function<void()> stepFailed;         // the step's database is not usable
};

class MainFrame {
 public:
  explicit MainFrame(FrameView& view);
  ~MainFrame();
  MainFrame(const MainFrame&) = delete;
  MainFrame& operator=(const MainFrame&) = delete;

  // The toolbar buttons a browse drives (2000 to 2012), on the frame that
  // was made last: enabled or not, and the tool tip and status-line text of
  // one button. The window is refreshed only when something changed; with
  // no frame nothing happens.
  static void setBrowseButtons(int first, int last, bool on);
  static void setBrowseButtonText(int use, const std::string& text);

  // Opening, after InitProgram succeeded: display setting, tool tips,
  // Print menu, re-evaluation, busy count, task check.
  void open();
  // Every event delivered to thread 1.
  void handleEvent(int event, int control);
  // The shut-down after the close-down: timer, database list, position,
  // settings, every file closed, the window closed.
  void shutDown();

  bool enabled(int use) const;
  std::string text(int use) const;
  std::string message(int use) const;
  std::string tip(int use) const;
  std::string title() const { return std::string(ProductCaptionText) + titleText_; }
  const std::string& titleText() const { return titleText_; }
  bool noDatabase() const { return noDatabase_ == 1; }
  bool taskLists() const { return taskLists_ == 1; }
  int pendingCommand() const { return pendingCommand_; }
  uint32_t shownDatabase() const { return shownDatabase_; }
  bool closed() const { return closed_; }
  bool maximizeSetting() const { return maximized_; }
  // Today's date and the time in the pictures of general settings 10 and
  // 13; empty when the setting names no picture.
  std::string dateText() const;
  std::string timeText() const;

  static constexpr const char* ProductCaptionText = " Vellumar Message Archiver for Windows ";
  static TaskRelays& relays();
  // The professional search when no message browse is open to take it (the
  // program plugs in a window of its own); empty: not available.
  static std::function<void()>& searchWithoutBrowse();

 private:
  static MainFrame*& current();
  void accepted(int use);
  bool firstStep(int use);
  void secondStep(int use);
  void taskStep();
  void exitStep();
  void reevaluate();
  void setTitle();
  void typeTexts();
  void engineItems();
  void disableForSecondStep();
  void toolbarOff();
  void toolbarOn();
  void browseHasRecords(bool has);
  void engineChanged();
  bool exitRefused();
  // Before the current database becomes `target`: when windows are open
  // over the one shown, asks them to close and re-posts the event once they
  // have gone; true then, and the event waits.
  bool leavingShownDatabase(uint32_t target, int event);
  void set(int use, bool on);
  void range(int from, int to, bool on);  // from -1 down to -42 and so on
  void runCode(int code);
  void notAvailable(bool afterSecondStep);
  void professionalSearch();
  void help(const std::string& topic, bool dueSensitive);

  FrameView& view_;
  std::map<int, bool> enabled_;
  std::map<int, std::string> text_, message_, tip_;
  std::string titleText_ = "[No Active Database]";
  int noDatabase_ = 1;
  int taskLists_ = 0;
  int pendingCommand_ = 0;
  // The database the windows that act on a database were opened over (the
  // current one as last activated); 0 when none.
  uint32_t shownDatabase_ = 0;
  bool maximized_ = true;
  bool closed_ = false;
  int datePicture_ = 0;
  int timePicture_ = 0;
};

}  // namespace vm

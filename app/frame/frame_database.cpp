// Re-evaluating the active database: title, texts of the database type,
// engine items.
#include "app/frame/dispatcher.h"
#include "app/frame/frame_constants.h"
#include "app/frame/main_frame.h"
#include "app/frame/menu_items.h"
#include "app/frame/startup.h"
#include "lib/files/globals.h"
#include "platform/core/text.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"

namespace vm {
using frame::MainThread;
using frame::TaskStepButton;

// ---- re-evaluating the active database ----------------------------------

void MainFrame::reevaluate() {
  if (Mem.ForumNumber == 0) {
    // An unattended run does not reopen the last database; it goes straight to the state without
    // one.
    noDatabase_ = unattended() ? 1 : OpenLastDatabase();
    if (noDatabase_ == 1) {
      // The wide range goes off first and the exceptions come back on after it; in the reverse
      // order they would be lost. Of -1 to -10, only -1 and -9 stay off.
      range(-1, -42, false);
      range(-2, -8, true);
      set(-10, true);
      set(-20, true);
      range(-50, -63, false);
      range(-65, -68, false);
      set(-32, false);
      set(-33, false);
      set(-50, true);
      set(-52, true);
      set(-53, true);
      titleText_ = NoActiveDatabase;
      setTitle();
      view_.refresh();
      return;
    }
  } else if (!unattended()) {
    // A database chosen by the user (1298) is shown like one found at start.
    noDatabase_ = 0;
  }
  titleText_ = "[" + clipped(Mem.Description) + "]";
  setTitle();
  // The two ranges leave out -33, which depends on the index type and is set separately.
  range(-1, -32, true);
  range(-34, -49, true);
  set(-33, Mem.IndexType != 0);
  qt::post(MainThread, ev::ToolbarOn);
  // In an unattended run with a database set, noDatabase_ keeps its earlier value, so the browse
  // opens only if that was 0.
  if (noDatabase_ == 0) {
    typeTexts();
    StartCommand(7);
  }
  // Must follow the ranges above, which switch on -37 to -41 together. With IndexType 0 this
  // leaves -37 and -38 on and turns -39 to -41, -33 and -68 off.
  engineItems();
  view_.refresh();
}

void MainFrame::setTitle() {
  engineChanged();
  for (int use = 2000; use <= 2002; ++use) {
    message_[use].clear();
    tip_[use].clear();
  }
  view_.showTitle(title());
}

// Texts that follow the database type.
void MainFrame::typeTexts() {
  int t = Mem.ForumType;
  bool mail = t == 2;
  text_[-15] = message_[-15] =
      mail ? "Copy Partner Mail to SaveMsg.Txt" : "Copy Thread to SaveMsg.Txt";
  text_[-16] = message_[-16] =
      mail ? "Append Partner Mail to SaveMsg.Txt" : "Append Thread to SaveMsg.Txt";
  text_[-18] = message_[-18] = mail ? "Print Partner Mail" : "Print Thread";
  text_[-25] = mail ? "Mail &Partners" : (t == 3 ? "Newsgroup &Participants" : "Forum Mem&bers");
  std::string people =
      mail ? "Mail Partners" : (t == 3 ? "Newsgroup Participants" : "Forum Members");
  std::string lower =
      mail ? "mail partners" : (t == 3 ? "Newsgroup participants" : "Forum members");
  text_[-26] = "&Browse " + people;
  message_[-26] = mail ? "Show mail partners browse list" : "Show " + people + " browse list";
  text_[-27] = "&Merge Duplicate " + people;
  message_[-27] = "Show Merge Duplicate " + people + " starting window";
  message_[-55] = "Show " + lower + " browse list";
  tip_[-55] = "Browse " + lower;
  message_[-56] = tip_[-56] = "Merge duplicate " + lower;
  if (mail) tip_[-62] = "Edit key words";
}

void MainFrame::engineItems() {
  bool words = Mem.IndexType != 0;
  set(-37, !words);
  set(-38, !words);
  range(-39, -41, words);
  set(-33, words);
  set(-68, words);
}

void MainFrame::engineChanged() {
  // Only index type 1 gives "Indexed Words", whereas engineItems treats every nonzero type as a
  // word index.
  const char* t = Mem.IndexType == 1 ? "Indexed Words" : "Key Words";
  message_[-62] = t;
  // Every setTitle comes through here, so the mail tip from typeTexts is spared while the database
  // is still mail and its index type is not 1.
  if (!(Mem.ForumType == 2 && Mem.IndexType != 1 && tip_[-62] == "Edit key words")) tip_[-62] = t;
}

}  // namespace vm

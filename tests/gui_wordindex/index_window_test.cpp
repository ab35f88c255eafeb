// The word indexer's progress window: it steps the run on timer ticks until
// the index is built, obeys Break, and tells the calling window to close.
#include <QPushButton>

#include "platform/core/status_line.h"
#include "tests/gui_wordindex/wordindex_ui_fixture.h"

namespace vm::test {
namespace {

using IndexWindow = WordIndexUi;

// The run is over when indexInWindow returns, so the title is copied by the script while the
// dialog is still up. The blanks that pad the description are expected to be gone from it.
TEST_F(IndexWindow, BuildsTheWholeIndexAndClosesTheCaller) {
  Mem.Description = "Garden Club   ";
  addSmallForum();
  std::string title;
  UiScript script;
  script.when<ui::IndexProgressDialog>(
      [&](ui::IndexProgressDialog& d) { title = d.windowTitle().toStdString(); });
  ASSERT_EQ(indexInWindow(IndexRun::Full), 1);
  EXPECT_EQ(title, " VAV Word Indexing [Garden Club]");
  EXPECT_EQ(storedIndex(), expectedIndex());
  EXPECT_EQ(state.indexedCount, 5u);
  EXPECT_EQ(state.needsUpdate, 0);
  EXPECT_EQ(callerEvents, std::vector<int>{qt::EventCloseWindow});
}

// The window closes with the run: the status line keeps what it indexed.
TEST_F(IndexWindow, TheStatusLineKeepsTheRunsFigures) {
  Mem.Description = "Garden Club   ";
  addSmallForum();
  std::vector<std::string> said;
  // The handler refers to the local list, so the previous one is kept and put back before that
  // list goes out of scope.
  StatusLine previous = setStatusLine([&](const std::string& t) { said.push_back(t); });
  ASSERT_EQ(indexInWindow(IndexRun::Full), 1);
  setStatusLine(previous);
  EXPECT_EQ(said, std::vector<std::string>{
                      "VAV Word Indexing [Garden Club]: 5 out of 5 messages indexed"});
}

TEST_F(IndexWindow, ScheduledRunSaysSoInItsTitle) {
  Mem.Description = "Club";
  Mem.DoTask = 1;
  EXPECT_EQ(ui::IndexProgressDialog::titleText(), " Scheduled VAV Word Indexing [Club]");
}

TEST_F(IndexWindow, BreakKeepsWhatWasIndexedAndALaterRunFinishes) {
  // Each message holds "common" and one of 26 other words: n = 1 gives "wordb", 26 gives "worda",
  // and 27 gives "wordb" again.
  for (uint32_t n = 1; n <= 40; ++n)
    addForumMessage(n, "", "word" + std::string(1, static_cast<char>('a' + n % 26)) + " common");
  UiScript script;
  // The second function is the condition: Break is clicked once at least five messages are done.
  // How many more follow depends on timing, so the count is checked as a range from 5 to 39.
  script.when<ui::IndexProgressDialog>(
      [](ui::IndexProgressDialog& d) { d.breakButton()->click(); },
      [](ui::IndexProgressDialog& d) { return d.run().done() >= 5; });
  ASSERT_EQ(indexInWindow(IndexRun::Full, 1), 1);
  EXPECT_GE(state.indexedCount, 5u);
  EXPECT_LT(state.indexedCount, 40u);
  EXPECT_EQ(callerEvents, std::vector<int>{qt::EventCloseWindow});

  // The partial run carries on from the broken one: the count reaches 40 and the index equals that
  // of an uninterrupted run.
  ASSERT_EQ(indexInWindow(IndexRun::Partial), 1);
  EXPECT_EQ(state.indexedCount, 40u);
  EXPECT_EQ(storedIndex(), expectedIndex());
}

TEST_F(IndexWindow, CloseRequestToTheCallerBreaksTheRun) {
  for (uint32_t n = 1; n <= 40; ++n) addForumMessage(n, "", "text " + std::to_string(n));
  UiScript script;
  // The request goes to the calling window's thread and not to the dialog, yet it has to stop the
  // run before all 40 messages are done.
  script.when<ui::IndexProgressDialog>(
      [this](ui::IndexProgressDialog&) { qt::post(caller, qt::EventCloseWindow); },
      [](ui::IndexProgressDialog& d) { return d.run().done() >= 3; });
  ASSERT_EQ(indexInWindow(IndexRun::Full, 1), 1);
  EXPECT_LT(state.indexedCount, 40u);
  // The held request arrives after the run, then the run's own.
  EXPECT_EQ(callerEvents, (std::vector<int>{qt::EventCloseWindow, qt::EventCloseWindow}));
}

// The question is asked because the first run left an index to lose. Answering No gives result 2
// instead of 1, leaves index and count alone, and still tells the caller to close.
TEST_F(IndexWindow, DeclinedFullRebuildOpensNoWindowAndKeepsTheIndex) {
  addSmallForum();
  ASSERT_EQ(indexInWindow(IndexRun::Full), 1);
  const auto before = storedIndex();
  // The first run has already sent its own close event, which would otherwise be counted with the
  // second one's.
  callerEvents.clear();
  dir.boxes().answers = {BtnNo};
  EXPECT_EQ(indexInWindow(IndexRun::Full), 2);
  EXPECT_TRUE(dir.boxes().sawText("This will DELETE the current Wordlist & Master Index."));
  EXPECT_EQ(storedIndex(), before);
  EXPECT_EQ(state.indexedCount, 5u);
  EXPECT_EQ(callerEvents, std::vector<int>{qt::EventCloseWindow});
}

}  // namespace
}  // namespace vm::test

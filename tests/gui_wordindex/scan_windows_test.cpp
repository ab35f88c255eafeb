// The windows of the word scan (" Finding a Keyword") and of the phrase
// check ("Phrase Search"): their steps on timer ticks, their Cancel, and
// the other windows going on while a long scan runs.
#include "lib/wordindex/ui/scan_windows.h"

#include <QProgressBar>
#include <QPushButton>
#include <filesystem>

#include "lib/files/globals.h"
#include "lib/wordindex/phrase_check.h"
#include "lib/wordindex/word_finder.h"
#include "tests/gui_wordindex/wordindex_ui_fixture.h"
#include "tests/wordindex/dat_bytes.h"

namespace vm::test {
namespace {

// Words W000000, W000001, ... and every tenth one X...: a word list of
// several blocks (655350 bytes of 53-byte records each).
constexpr int kWords = 40000;
constexpr int kPerBlock = 655350 / 53;

class ScanWindows : public WordIndexUi {
 public:
  DatFileInfo info;
  std::vector<DatFieldEntry> fields;
  MatchedRecordQueue matched;
  int wordCount = kWords;

  void writeWordList() {
    std::vector<std::string> words;
    for (int i = 0; i < wordCount; ++i) {
      char w[16];
      std::snprintf(w, sizeof w, "%c%06d", i % 10 == 0 ? 'X' : 'W', i);
      words.push_back(w);
    }
    const std::string path = (dir.path() / "BIGLIST.DAT").string();
    wordListImage(words).write(path);
    ASSERT_EQ(ReadDatHeader(path, fields, info), 1);
    ASSERT_EQ(info.recordLength, 53);
    ASSERT_EQ(info.recordCount, wordCount);
  }

  // Every tenth record, numbered from 1, up to the last record read.
  static MatchedRecordQueue everyTenth(int upTo) {
    MatchedRecordQueue out;
    for (int r = 1; r <= upTo; r += 10) out.push_back(r);
    return out;
  }
};

TEST_F(ScanWindows, ScanReadsOneBlockATickAndCloses) {
  writeWordList();
  WordListScan scan(matched, info, fields, StartsWithMode, "X", 0, false, true);
  ASSERT_TRUE(scan.start());
  ui::WordScanDialog dialog(scan, caller);
  EXPECT_EQ(dialog.windowTitle(), " Finding a Keyword");
  dialog.show();
  dialog.tick();
  EXPECT_EQ(matched, everyTenth(kPerBlock));
  EXPECT_EQ(dialog.progressBar()->value(), kPerBlock * 100 / kWords);
  while (dialog.isVisible()) dialog.tick();
  EXPECT_EQ(dialog.result(), 1);
  EXPECT_EQ(dialog.progressBar()->value(), 100);
  EXPECT_EQ(matched, everyTenth(kWords));
}

TEST_F(ScanWindows, CancelAfterTheFirstBlockDiscardsTheScan) {
  writeWordList();
  WordListScan scan(matched, info, fields, StartsWithMode, "X", 0, false, true);
  ASSERT_TRUE(scan.start());
  ui::WordScanDialog dialog(scan, caller);
  dialog.show();
  dialog.tick();
  dialog.cancelButton()->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), 0);
  EXPECT_EQ(matched, everyTenth(kPerBlock));  // nothing read after Cancel
}

// The scan in its window as the finder runs it: while it steps, the other
// windows' events go on; Cancel ends it with response 2.
TEST_F(ScanWindows, OtherWindowsGoOnDuringAScanThatIsCancelled) {
  // Long enough that the scan, a block a tick, is still running when the
  // script's first look (after 5 ms) finds the other window's ticks.
  wordCount = 25 * kPerBlock;
  writeWordList();
  int otherTicks = 0;
  const int other = qt::startThread([&](int event, int) {
    if (event == qt::EventTimer) ++otherTicks;
  });
  qt::setTimer(other, 1);
  int scanTicks = 0;
  UiScript script;
  script.when<ui::WordScanDialog>(
      [&](ui::WordScanDialog& d) {
        scanTicks = d.ticks();
        d.cancelButton()->click();
      },
      [&](ui::WordScanDialog&) { return otherTicks >= 2; });
  int result = 0;
  {
    ScopedLogicalThread as(caller);
    result = SINGLE_ONEFLD(matched, info, fields, StartsWithMode, "X", 0, false, true);
  }
  qt::endThread(other);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(GlobalResponse, 2);
  EXPECT_GE(otherTicks, 2);
  EXPECT_LT(scanTicks, (wordCount + kPerBlock - 1) / kPerBlock);
  EXPECT_EQ(matched, everyTenth(std::min(wordCount, scanTicks * kPerBlock)));
}

TEST_F(ScanWindows, ScanInItsWindowRunsToTheEnd) {
  writeWordList();
  int result = 0;
  {
    ScopedLogicalThread as(caller);
    result = SINGLE_ONEFLD(matched, info, fields, StartsWithMode, "X", 0, false, true);
  }
  EXPECT_EQ(result, 1);
  EXPECT_EQ(GlobalResponse, 1);
  EXPECT_EQ(matched, everyTenth(kWords));
}

// Twelve candidates; the even ones hold the phrase GOOD MORNING.
class PhraseWindow : public ScanWindows {
 public:
  PhraseWordQueue words{{"GOOD", 0}, {"MORNING", 0}};
  SearchResultQueue candidates;
  void SetUp() override {
    ScanWindows::SetUp();
    for (uint32_t id = 1; id <= 12; ++id) {
      addForumMessage(id, "", id % 2 == 0 ? "good, morning!" : "good day, fine morning");
      candidates.push_back({id, ' '});
    }
    commitAdds();
    closeAllFiles();
    searchState.PhraseFlag = 1;
  }
  std::vector<uint32_t> ids() const {
    std::vector<uint32_t> out;
    for (const auto& c : candidates) out.push_back(c.id);
    return out;
  }
};

TEST_F(PhraseWindow, CancelAfterTheFirstTickReturnsTheRestUntested) {
  ScopedLogicalThread as(caller);
  PhraseCheck check(words, candidates, searchState);
  ui::PhraseCheckDialog dialog(check, caller);
  EXPECT_EQ(dialog.windowTitle(), "Phrase Search");
  dialog.show();
  dialog.tick();  // ids 1 to 5 tested
  EXPECT_TRUE(check.running());
  dialog.cancelButton()->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(check.running());
  EXPECT_EQ(searchState.PhraseFlag, 0);
  EXPECT_EQ(ids(), (std::vector<uint32_t>{12, 11, 10, 9, 8, 7, 6, 4, 2}));
  EXPECT_TRUE(dir.boxes().shown.empty());
}

TEST_F(PhraseWindow, CheckInItsWindowKeepsThePhraseAndItsFlag) {
  {
    ScopedLogicalThread as(caller);
    PARCEBLOB(words, candidates, searchState);
  }
  EXPECT_EQ(ids(), (std::vector<uint32_t>{12, 10, 8, 6, 4, 2}));
  EXPECT_EQ(searchState.PhraseFlag, 1);
  EXPECT_TRUE(dir.boxes().shown.empty());
}

TEST_F(PhraseWindow, AnimationStepsEveryFourthTick) {
  for (uint32_t id = 13; id <= 60; ++id) candidates.push_back({id, ' '});
  ScopedLogicalThread as(caller);
  PhraseCheck check(words, candidates, searchState);
  ui::PhraseCheckDialog dialog(check, caller);
  dialog.show();
  std::vector<int> shown;
  for (int i = 0; i < 12 && dialog.isVisible(); ++i) {
    dialog.tick();
    shown.push_back(dialog.image());
  }
  EXPECT_EQ(shown, (std::vector<int>{1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 2}));
  dialog.cancelButton()->click();
}

}  // namespace
}  // namespace vm::test

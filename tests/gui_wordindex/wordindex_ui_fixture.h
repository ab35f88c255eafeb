#pragma once
// A small forum database in a fresh program directory (written directly,
// as the word-index tests do), a logical thread standing for the calling
// window, and the indexer's window and the professional search run as that
// window would run them; the word scans and phrase checks in their windows.
#include <vector>

#include "lib/wordindex/phrase_check.h"
#include "lib/wordindex/professional_search.h"
#include "lib/wordindex/ui/build_search.h"
#include "lib/wordindex/ui/index_progress_window.h"
#include "lib/wordindex/ui/scan_windows.h"
#include "platform/core/logical_thread.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"
#include "tests/gui_wordindex/ui_script.h"
#include "tests/wordindex/index_fixture.h"

namespace vm::test {

class WordIndexUi : public IndexDb {
 public:
  int caller = 0;
  std::vector<int> callerEvents;
  SearchResultQueue results;
  SearchWordQueue words;
  SearchTermQueue orQ, andQ;
  PhraseWordQueue phrase;
  FoundWordQueue found;
  SearchState searchState;

  void SetUp() override {
    guiApp();
    qt::resetThreads();
    clearRegistry();
    IndexDb::SetUp();
    ProfessionalSearch::forgetHeader();
    ui::registerScanWindows();  // as the program runs them
    caller = qt::startThread([this](int event, int) { callerEvents.push_back(event); });
  }
  void TearDown() override {
    setWordScanWindow({});
    setPhraseCheckWindow({});
    IndexDb::TearDown();
    qt::resetThreads();
    clearRegistry();
  }

  // The five messages most tests search.
  void addSmallForum() {
    const char* texts[] = {"alpha beta", "alpha gamma", "alps delta", "beta gamma", "omega"};
    uint32_t n = 1;
    for (const char* t : texts) addForumMessage(n++, "", t);
  }

  // An indexing run in its window, called from the caller's thread; the
  // caller's events are delivered afterwards.
  int indexInWindow(int mode, int speed = 4) {
    commitAdds();
    closeAllFiles();
    uint32_t position = state.position, count = state.indexedCount;
    int32_t needs = state.needsUpdate;
    int result = 0;
    {
      ScopedLogicalThread as(caller);
      result = ui::IndexWithWindow(mode, speed, position, 0, Mem.ForumType, needs, count);
    }
    state = IndexState{position, count, needs};
    qt::deliverPending();
    return result;
  }

  // The professional search, called from the caller's thread.
  void searchInWindow() {
    commitAdds();
    closeAllFiles();
    ScopedLogicalThread as(caller);
    ui::BUILDSEARCH(results, words, orQ, andQ, phrase, 1, found, searchState);
  }

  std::set<uint32_t> resultIds() const {
    std::set<uint32_t> ids;
    for (const auto& h : results) ids.insert(h.id);
    return ids;
  }
};

}  // namespace vm::test

// The Insert button of the professional search: the word finder's window
// over the search logic's word finder.
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/wordindex/dat_reader.h"
#include "lib/wordindex/ui/box_watch.h"
#include "lib/wordindex/ui/search_dialog.h"
#include "lib/wordindex/ui/word_finder_dialog.h"
#include "platform/qt/child_window.h"

namespace vm::ui {
namespace {

// GlobalResponse before the finder runs: still there afterwards when no
// word was scanned.
constexpr int kNoScan = -1;

}  // namespace

// Whether the word list's header can be read now (quietly: the logic shows
// the reason when the search is not available), and whether it has memos.
bool ProfessionalSearchDialog::finderAvailable(bool& hasMemo) {
  BoxWatch quiet(true);
  std::vector<DatFieldEntry> fields;
  DatFileInfo info;
  const bool ok = ReadDatHeader(WordList(), fields, info) == 1;
  hasMemo = info.memoFlag != 0;
  return ok;
}

// OK or Next of the finder: the logic runs the finder; true closes it. The
// finder stays open only when no word was scanned and it could start.
bool ProfessionalSearchDialog::finderPress(const FinderOptions& options, bool next) {
  BoxWatch watch;
  GlobalResponse = kNoScan;
  closeAfterFinder_ = search_.insert(options, next);
  const bool scanned = GlobalResponse != kNoScan;
  if (GlobalResponse == kNoScan) GlobalResponse = 2;
  return next || closeAfterFinder_ || scanned || watch.saw("Search Failure") ||
         watch.saw("Search Not Available");
}

// FindWords: the finder's window, then the found words; a phrase search
// that ran closes the dialog.
void ProfessionalSearchDialog::insert() {
  readMarks();
  closeAfterFinder_ = false;
  bool hasMemo = false;
  if (!finderAvailable(hasMemo)) {
    // Without a readable word list the logic says why (no finder window).
    closeAfterFinder_ = search_.insert(FinderOptions{});
  } else {
    WordFinderDialog finder(
        state_, hasMemo, [this](const FinderOptions& o, bool next) { return finderPress(o, next); },
        this);
    qt::execModal(finder);
  }
  refresh();
  if (closeAfterFinder_) accept();
}

}  // namespace vm::ui

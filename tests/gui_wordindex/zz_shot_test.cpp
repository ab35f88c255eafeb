/*
 * Indexes the small forum and runs one professional search while scripted steps save pictures of
 * the progress window, the finder and the search dialog under /tmp.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QPixmap>
#include "lib/wordindex/ui/search_dialog.h"
#include "lib/wordindex/ui/word_finder_dialog.h"
#include "lib/wordindex/ui/index_progress_window.h"
#include "tests/gui_wordindex/wordindex_ui_fixture.h"
namespace vm::test {
TEST_F(WordIndexUi, ZzShot) {
  addSmallForum();
  UiScript s0;
  s0.when<ui::IndexProgressDialog>([](ui::IndexProgressDialog& d) { d.grab().save("/tmp/sw_index.png"); });
  ASSERT_EQ(indexInWindow(IndexRun::Full, 1), 1);
  UiScript script(10000);
  // Approximate is checked just for the picture and cleared before OK, so the search itself runs
  // without it.
  script.when<ui::WordFinderDialog>([](ui::WordFinderDialog& f) { f.approximateBox()->setChecked(true); f.entry()->setText("al"); f.grab().save("/tmp/sw_finder.png"); f.approximateBox()->setChecked(false); f.pressOk(); })
      .when<ui::ProfessionalSearchDialog>([](ui::ProfessionalSearchDialog& d) { d.selectAll(); d.addToAnd(); d.grab().save("/tmp/sw_search.png"); d.reject(); });
  searchInWindow();
}
}

// BUILDSEARCH: the professional search dialog as a modal call of the
// caller's logical thread, at the position kept in slot 10 of the second
// window-position table.
#include "lib/wordindex/ui/build_search.h"

#include <QTimer>

#include "lib/files/settings.h"
#include "lib/wordindex/ui/search_dialog.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/thread_hub.h"

namespace vm::ui {
namespace {

constexpr int kPositionSlot = 10;

// The dialog at the place and size kept in slot 10.
void restorePosition(QDialog& dialog) {
  WindowRect r;
  if (!WindowPos2(3, kPositionSlot, r) || r.width <= 0 || r.height <= 0) return;
  const QRect px = qt::dluToPixels(QRect(r.x, r.y, r.width, r.height), dialog.font());
  // A place of (0, 0) is no place of its own: the size alone is kept.
  if (r.x == 0 && r.y == 0)
    dialog.resize(px.size());
  else
    dialog.setGeometry(px);
}

// The dialog's place into slot 10, unless it is minimised.
void storePosition(const QDialog& dialog) {
  if (dialog.isMinimized()) return;
  const QRect g = dialog.geometry();
  const QSize pos = qt::pixelsToDlu(QSize(g.x(), g.y()), dialog.font());
  const QSize size = qt::pixelsToDlu(g.size(), dialog.font());
  WindowRect r{static_cast<int16_t>(pos.width()), static_cast<int16_t>(pos.height()),
               static_cast<int16_t>(size.width()), static_cast<int16_t>(size.height())};
  (void)WindowPos2(2, kPositionSlot, r);  // a defined slot: setting it cannot fail
}

}  // namespace

// Opens the logic, runs the dialog modally, hands everything back.
void BUILDSEARCH(SearchResultQueue& results, SearchWordQueue& words, SearchTermQueue& orTerms,
                 SearchTermQueue& andTerms, PhraseWordQueue& phrase, int /*kind*/,
                 FoundWordQueue& found, SearchState& state) {
  ProfessionalSearch search(results, words, orTerms, andTerms, phrase, found, state);
  search.open();
  ProfessionalSearchDialog dialog(search, found, state);
  restorePosition(dialog);
  QTimer::singleShot(0, &dialog, &ProfessionalSearchDialog::opened);
  {
    qt::ModalScope modal([&dialog] { dialog.reject(); });
    dialog.exec();
  }
  storePosition(dialog);
  search.close();
}

}  // namespace vm::ui

#include "lib/wordindex/ui/search_lists.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputEvent>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "lib/wordindex/ui/ui_text.h"
#include "platform/qt/dialog_units.h"

namespace vm::ui {
namespace {

// Rebuilds the rows: one per entry, selected when marked.
template <typename Entry, typename Columns>
void fill(QTreeWidget* list, const std::vector<Entry>& entries, Columns columns) {
  const QSignalBlocker quiet(list);
  list->clear();
  for (const Entry& e : entries) {
    auto* row = new QTreeWidgetItem(list, columns(e));
    row->setSelected(e.mark == 1);
  }
}

// The selection of each row into the mark of its entry.
template <typename Entry>
void readMarks(const QTreeWidget* list, std::vector<Entry>& entries) {
  const int rows = list->topLevelItemCount();
  for (int i = 0; i < rows && i < static_cast<int>(entries.size()); ++i)
    entries[static_cast<size_t>(i)].mark = list->topLevelItem(i)->isSelected() ? 1 : 0;
}

}  // namespace

// The next row after the current one, wrapping to the top, whose word
// begins with the typed character becomes the only selected row; a beep
// when none does.
void SearchList::keyboardSearch(const QString& search) {
  const int rows = topLevelItemCount();
  if (search.isEmpty() || rows == 0) return;
  const QChar wanted = search.at(search.size() - 1).toUpper();
  const int from = currentItem() ? indexOfTopLevelItem(currentItem()) : -1;
  for (int step = 1; step <= rows; ++step) {
    QTreeWidgetItem* row = topLevelItem((from + step) % rows);
    const QString word = row->text(1);
    if (word.isEmpty() || word.at(0).toUpper() != wanted) continue;
    {
      const QSignalBlocker quiet(this);
      clearSelection();
      setCurrentItem(row);
      row->setSelected(true);
    }
    if (jumped) jumped();
    return;
  }
  QApplication::beep();
}

QItemSelectionModel::SelectionFlags SearchList::selectionCommand(const QModelIndex& index,
                                                                 const QEvent* event) const {
  if (event && (event->type() == QEvent::MouseButtonPress ||
                event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyPress)) {
    const auto mods = static_cast<const QInputEvent*>(event)->modifiers();
    if ((mods & Qt::ControlModifier) && !(mods & Qt::ShiftModifier))
      return QItemSelectionModel::NoUpdate;
  }
  return QTreeWidget::selectionCommand(index, event);
}

// A two-column list with multiple selection.
SearchList* makeSearchList(QWidget* parent, const QStringList& headers, int firstWidthDlu) {
  auto* list = new SearchList(parent);
  list->setColumnCount(2);
  list->setHeaderLabels(headers);
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setColumnWidth(0, qt::dluToPixels(QSize(firstWidthDlu, 0), list->font()).width());
  list->header()->setStretchLastSection(true);
  return list;
}

// Found words: hits centred, then the word.
void showFoundWords(QTreeWidget* list, const FoundWordQueue& found) {
  fill(list, found, [](const FoundWord& f) {
    return QStringList{QString::number(f.hits), qs(f.word)};
  });
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    list->topLevelItem(i)->setTextAlignment(0, Qt::AlignCenter);
}

// Term entries: NOT marker, then the word.
void showTerms(QTreeWidget* list, const SearchTermQueue& terms) {
  fill(list, terms, [](const SearchTerm& t) { return QStringList{qs(t.notMarker), qs(t.word)}; });
}

// Marks from the selected rows.
void marksFromSelection(const QTreeWidget* list, FoundWordQueue& found) { readMarks(list, found); }

void marksFromSelection(const QTreeWidget* list, SearchTermQueue& terms) { readMarks(list, terms); }

// The second column of every row.
QStringList shownWords(const QTreeWidget* list) {
  QStringList out;
  for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(1);
  return out;
}

}  // namespace vm::ui

#pragma once
// The three lists of the professional search as tree widgets: filled from
// the queues, with the marks of the queue entries as the selected rows, and
// the selection written back as marks.
#include <QStringList>
#include <QTreeWidget>
#include <functional>

#include "lib/wordindex/search_types.h"

namespace vm::ui {

// One of the three lists: rows of (number or marker, word). A letter or
// digit key jumps by the first character of the word.
class SearchList : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;
  void keyboardSearch(const QString& search) override;
  std::function<void()> jumped;  // after a jump

 protected:
  // Ctrl alone moves the current row without changing a mark; Shift, with
  // or without Ctrl, marks from the anchor as the view does.
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;
};

// A list with the given column headers and widths in dialogue units.
SearchList* makeSearchList(QWidget* parent, const QStringList& headers, int firstWidthDlu);

// Shows the found words (hits, word) and selects the marked ones.
void showFoundWords(QTreeWidget* list, const FoundWordQueue& found);
// Shows a term list (NOT marker, word) and selects the marked entries.
void showTerms(QTreeWidget* list, const SearchTermQueue& terms);

// The selected rows become the marks of the entries.
void marksFromSelection(const QTreeWidget* list, FoundWordQueue& found);
void marksFromSelection(const QTreeWidget* list, SearchTermQueue& terms);

// The words of a list as shown (tests and the caller's checks).
QStringList shownWords(const QTreeWidget* list);

}  // namespace vm::ui

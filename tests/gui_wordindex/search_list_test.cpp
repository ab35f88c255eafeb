// The marking rules of the search lists, apart from any database.
#include <QMouseEvent>

#include "lib/wordindex/ui/search_lists.h"
#include "tests/gui_wordindex/ui_script.h"

namespace vm::test {
namespace {

// Opens the selection command of the list to the test.
struct ProbeList : ui::SearchList {
  using ui::SearchList::selectionCommand;
};

QMouseEvent press(Qt::KeyboardModifiers mods) {
  return QMouseEvent(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                     Qt::LeftButton, mods);
}

TEST(SearchListMarks, CtrlAloneChangesNoMark) {
  guiApp();
  ProbeList list;
  list.setSelectionMode(QAbstractItemView::ExtendedSelection);
  list.setColumnCount(2);
  new QTreeWidgetItem(&list, QStringList{"1", "ALPHA"});
  const QModelIndex row = list.model()->index(0, 0);
  const auto ctrl = press(Qt::ControlModifier);
  // Qt's extended selection would toggle the row on a Ctrl press. This list answers NoUpdate
  // instead, so the marks stay as they are, while a plain press and Ctrl with Shift still change
  // the selection.
  EXPECT_EQ(list.selectionCommand(row, &ctrl), QItemSelectionModel::NoUpdate);
  const auto plain = press(Qt::NoModifier);
  EXPECT_NE(list.selectionCommand(row, &plain), QItemSelectionModel::NoUpdate);
  const auto both = press(Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_NE(list.selectionCommand(row, &both), QItemSelectionModel::NoUpdate);
}

TEST(SearchListMarks, MarksFollowTheSelectedRows) {
  guiApp();
  auto* list = ui::makeSearchList(nullptr, {"Hits", " Search Word"}, 29);
  // The last number of each entry is its mark. Only ALPHA starts with 1, so row 0 is the one that
  // has to come up selected.
  FoundWordQueue found = {{2, "ALPHA", 1, 1}, {1, "ALPS", 2, 0}, {3, "BETA", 3, 0}};
  ui::showFoundWords(list, found);
  EXPECT_TRUE(list->topLevelItem(0)->isSelected());
  EXPECT_EQ(ui::shownWords(list), (QStringList{"ALPHA", "ALPS", "BETA"}));
  list->clearSelection();
  list->topLevelItem(2)->setSelected(true);
  // The way back: the selection overwrites the marks in the queue, so ALPHA goes from 1 to 0 and
  // BETA from 0 to 1.
  ui::marksFromSelection(list, found);
  EXPECT_EQ(found[0].mark, 0);
  EXPECT_EQ(found[2].mark, 1);
  delete list;
}

}  // namespace
}  // namespace vm::test

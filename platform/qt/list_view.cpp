/*
 * Turns keys, wheel, mouse, focus and size changes into events and properties of the list engine.
 * The table holds just one page, so scrolling goes to the engine instead of the base view. Posting
 * only queues an event; running the fill loop is what lets the engine take it. The result comes
 * back through the model, whose signal sets the highlighted row.
 */
#include "platform/qt/list_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QWheelEvent>

#include "platform/core/clipboard.h"
#include "platform/core/text.h"

namespace vm::qt {

ListView::ListView(ListEngine& engine, QStringList headers, QWidget* parent)
    : QTableView(parent), engine_(engine), model_(engine, std::move(headers)) {
  setModel(&model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the engine pages
  verticalHeader()->hide();
  horizontalHeader()->setStretchLastSection(true);
  connect(&model_, &ListModel::selectedRowChanged, this, &ListView::showSelection);
}

void ListView::runFill() {
  // Without a fill loop, posted events stay queued in the engine.
  if (fillLoop_) fillLoop_();
}

void ListView::send(int event) {
  engine_.post(event);
  runFill();
}

bool ListView::copy() {
  const ListRow* row = engine_.selected();
  if (!row) return false;
  std::string text;
  for (std::size_t i = 0; i < row->cells.size(); ++i) {
    if (i > 0) text += '\t';
    text += toUtf8(clip(row->cells[i]));
  }
  return setClipboardText(text);
}

void ListView::showSelection(int row) {
  if (row >= 0 && row < model_.rowCount())
    selectRow(row);
  else
    clearSelection();
}

// Whole rows that fit into the viewport.
int ListView::rowsThatFit() const {
  int rowHeight = verticalHeader()->defaultSectionSize();
  // Rounded down: a viewport of 205 pixels with rows of 20 gives 10. At least 1, even when the
  // view is lower than one row.
  return rowHeight > 0 ? std::max(1, viewport()->height() / rowHeight) : 1;
}

void ListView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
      send(ScrollUp);
      return;
    case Qt::Key_Down:
      send(ScrollDown);
      return;
    case Qt::Key_PageUp:
      send(PageUp);
      return;
    case Qt::Key_PageDown:
      send(PageDown);
      return;
    case Qt::Key_Home:
      send(ScrollTop);
      return;
    case Qt::Key_End:
      send(ScrollBottom);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      send(ListChoose);
      return;
    default:
      QTableView::keyPressEvent(event);
  }
}

void ListView::wheelEvent(QWheelEvent* event) {
  // One wheel notch is 120, so -240 posts two ScrollDown events, and a movement below 120 does
  // nothing. The events are queued together and handled by a single run of the loop.
  int steps = event->angleDelta().y() / 120;
  for (int i = 0; i < std::abs(steps); ++i) engine_.post(steps > 0 ? ScrollUp : ScrollDown);
  if (steps != 0) runFill();
  event->accept();
}

void ListView::setRowsToFont() {
  rowsToFont_ = true;
  setWordWrap(false);  // one line per row, cut with an ellipsis
  fitRowsToFont();
}

void ListView::fitRowsToFont() {
  if (!rowsToFont_) return;
  const int line = fontMetrics().height();
  verticalHeader()->setMinimumSectionSize(1);
  // A font height of 16 gives rows of 20 and a header of 24 pixels.
  verticalHeader()->setDefaultSectionSize(line + 4);
  horizontalHeader()->setFixedHeight(line + 8);
}

void ListView::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::FontChange) fitRowsToFont();
}

void ListView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  int rows = rowsThatFit();
  // An unchanged row count needs no new read of the file.
  if (rows == engine_.prop(PropVisibleRows)) return;
  engine_.setProp(PropVisibleRows, rows);
  // Setting this state also drops a fill in progress; the restart then reads from the page's first
  // row again, so the list keeps its place.
  engine_.setProp(PropState, ListRestart);
  engine_.setProp(PropRefill, 3);
  runFill();
}

void ListView::focusInEvent(QFocusEvent* event) {
  QTableView::focusInEvent(event);
  send(ListFocus);
}

void ListView::mousePressEvent(QMouseEvent* event) {
  QTableView::mousePressEvent(event);
  QModelIndex index = indexAt(event->position().toPoint());
  // The base class has already highlighted the row, so the engine is only told its number, counted
  // from 1.
  if (index.isValid()) engine_.setCurrentRow(index.row() + 1);
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event) {
  QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid()) return;
  // Selected before the event is sent, because the engine answers a choice with its current row.
  engine_.setCurrentRow(index.row() + 1);
  send(ListChoose);
}

}  // namespace vm::qt

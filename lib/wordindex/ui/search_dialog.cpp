// The professional search dialog: its controls and what its buttons do.
#include "lib/wordindex/ui/search_dialog.h"

#include <QApplication>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>

#include "lib/files/settings.h"
#include "lib/wordindex/ui/dlu_place.h"
#include "lib/wordindex/ui/search_lists.h"
#include "platform/qt/dialog_units.h"

namespace vm::ui {
namespace {

using List = ProfessionalSearch::List;

// A push button at (x, y) in dialogue units.
QPushButton* button(const char* text, QWidget* parent, int x, int y, int w = 56) {
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  placeDlu(b, x, y, w, 14);
  return b;
}

// A caption at (x, y) in dialogue units.
QLabel* label(const char* text, QWidget* parent, int x, int y, int w) {
  auto* l = new QLabel(QString::fromLatin1(text), parent);
  placeDlu(l, x, y, w, 10);
  return l;
}

// A step box with its caption.
QGroupBox* box(const char* caption, QWidget* parent, int x, int y, int w, int h) {
  auto* g = new QGroupBox(QString::fromLatin1(caption), parent);
  placeDlu(g, x, y, w, h);
  return g;
}

// True when an entry of the list is marked.
template <typename Entry>
bool anyMarked(const std::vector<Entry>& entries) {
  return std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.mark == 1; });
}

}  // namespace

// The dialog over the search logic and the caller's found words and state.
ProfessionalSearchDialog::ProfessionalSearchDialog(ProfessionalSearch& search,
                                                   FoundWordQueue& found, SearchState& state,
                                                   QWidget* parent)
    : QDialog(parent), search_(search), foundQ_(found), state_(state) {
  setFont(qt::windowFont());
  setWindowTitle(QStringLiteral(" Professional Search "));
  build();
  applyDisplaySettings();
  refresh();
}

// The three steps and how the lists become the chosen list.
void ProfessionalSearchDialog::build() {
  sizeDlu(this, 373, 222);
  buildStepOne();
  buildStepTwo();
  buildStepThree();
  enableDragging();
  connect(found_, &QTreeWidget::itemPressed, this, [this] { chosen_ = List::None; });
  connect(or_, &QTreeWidget::currentItemChanged, this, [this] { chosen_ = List::Or; });
  connect(or_, &QTreeWidget::itemPressed, this, [this] { chosen_ = List::Or; });
  connect(and_, &QTreeWidget::currentItemChanged, this, [this] { chosen_ = List::And; });
  connect(and_, &QTreeWidget::itemPressed, this, [this] { chosen_ = List::And; });
  for (SearchList* l : {or_, and_}) l->jumped = [this] { chosen_ = List::None; };
}

// The found list is a drag source; the term lists take its words.
void ProfessionalSearchDialog::enableDragging() {
  found_->setDragEnabled(true);
  found_->setDragDropMode(QAbstractItemView::DragOnly);
  for (QTreeWidget* l : {or_, and_}) {
    l->setAcceptDrops(true);
    l->viewport()->setAcceptDrops(true);
    l->viewport()->installEventFilter(this);
  }
}

// Found words dragged over a term list are accepted and dropped into it.
bool ProfessionalSearchDialog::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
    return QDialog::eventFilter(watched, event);
  auto* drop = static_cast<QDropEvent*>(event);
  if (drop->source() != found_) return QDialog::eventFilter(watched, event);
  drop->acceptProposedAction();
  if (type == QEvent::Drop) dropFoundOn(watched == or_->viewport() ? List::Or : List::And);
  return true;
}

// STEP 1: the found words and their buttons.
void ProfessionalSearchDialog::buildStepOne() {
  steps_[0] = box(" STEP 1 - Input Search Words ", this, 4, 4, 176, 174);
  found_ = makeSearchList(this, {QStringLiteral("Hits"), QStringLiteral(" Search Word")}, 29);
  placeDlu(found_, 9, 16, 166, 134);
  insert_ = button("Insert", this, 9, 156, 52);
  selectAll_ = button("SelectAll", this, 64, 156, 52);
  deleteFound_ = button("Delete", this, 119, 156, 52);
  connect(insert_, &QPushButton::clicked, this, &ProfessionalSearchDialog::insert);
  connect(selectAll_, &QPushButton::clicked, this, &ProfessionalSearchDialog::selectAll);
  connect(deleteFound_, &QPushButton::clicked, this, &ProfessionalSearchDialog::deleteFound);
}

// STEP 2: the two term lists and their buttons.
void ProfessionalSearchDialog::buildStepTwo() {
  steps_[1] = box(" STEP 2 - Build Search Expression ", this, 184, 4, 185, 214);
  label("Add Highlighted", this, 190, 16, 62);
  label("word(s) to a list:", this, 190, 26, 62);
  toOr_ = button("OR ---->", this, 254, 18, 54);
  toAnd_ = button("AND ---->", this, 311, 18, 54);
  box("Must Contain One or More of These:", this, 190, 40, 173, 74);
  or_ = makeSearchList(this, {QString(), QStringLiteral(" Search Word")}, 19);
  placeDlu(or_, 194, 51, 165, 59);
  box("Must Contain ALL of These:", this, 190, 118, 173, 74);
  and_ = makeSearchList(this, {QString(), QStringLiteral(" Search Word")}, 16);
  placeDlu(and_, 194, 129, 165, 59);
  deleteTerms_ = button("Delete", this, 192, 198, 54);
  deleteAll_ = button("DeleteAll", this, 250, 198, 54);
  not_ = button("Not", this, 308, 198, 54);
  connect(toOr_, &QPushButton::clicked, this, &ProfessionalSearchDialog::addToOr);
  connect(toAnd_, &QPushButton::clicked, this, &ProfessionalSearchDialog::addToAnd);
  connect(deleteTerms_, &QPushButton::clicked, this, &ProfessionalSearchDialog::deleteTerms);
  connect(deleteAll_, &QPushButton::clicked, this, &ProfessionalSearchDialog::deleteAllTerms);
  connect(not_, &QPushButton::clicked, this, &ProfessionalSearchDialog::toggleNot);
}

// STEP 3: the search buttons.
void ProfessionalSearchDialog::buildStepThree() {
  steps_[2] = box(" STEP 3 - Get the Messages ", this, 4, 182, 176, 36);
  getMsgs_ = button("Get Msgs", this, 9, 198, 52);
  nextBlock_ = button("Next Block", this, 64, 198, 52);
  cancel_ = button("Cancel", this, 119, 198, 52);
  connect(getMsgs_, &QPushButton::clicked, this, &ProfessionalSearchDialog::getMsgs);
  connect(nextBlock_, &QPushButton::clicked, this, &ProfessionalSearchDialog::nextBlock);
  connect(cancel_, &QPushButton::clicked, this, &ProfessionalSearchDialog::reject);
}

// The step boxes in the colour of display setting 23; the lists in the font
// of display setting 33.
void ProfessionalSearchDialog::applyDisplaySettings() {
  int32_t colour = -1;
  std::string unused;
  if (Konfig(8, 23, colour, unused) && colour > 0) {  // 0: no settings loaded
    const QColor c(colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff);
    for (QGroupBox* g : steps_) {
      QPalette p = g->palette();
      p.setColor(QPalette::Window, c);
      g->setPalette(p);
      g->setAutoFillBackground(true);
    }
  }
  int32_t size = 0;
  std::string name;
  if (Konfig(8, 33, size, name) && !name.empty() && size > 0) {
    const QFont f(QString::fromStdString(name), size);
    for (QTreeWidget* l : {found_, or_, and_}) l->setFont(f);
  }
}

// The marks of the queues from the rows selected in the lists.
void ProfessionalSearchDialog::readMarks() {
  marksFromSelection(found_, foundQ_);
  marksFromSelection(or_, search_.orList);
  marksFromSelection(and_, search_.andList);
}

// The lists as the logic holds them, and the button states.
void ProfessionalSearchDialog::refresh() {
  showFoundWords(found_, foundQ_);
  showTerms(or_, search_.orList);
  showTerms(and_, search_.andList);
  const bool terms = !search_.orList.empty() || !search_.andList.empty();
  for (QPushButton* b : {getMsgs_, deleteTerms_, not_, deleteAll_}) b->setEnabled(terms);
  nextBlock_->setEnabled(search_.nextBlockEnabled());
  const bool found = !foundQ_.empty();
  for (QPushButton* b : {deleteFound_, selectAll_, toOr_, toAnd_}) b->setEnabled(found);
  if (found)
    found_->setFocus();
  else
    insert_->setFocus();
}

// Button states; the word finder at once unless a block is pending.
void ProfessionalSearchDialog::opened() {
  refresh();
  if (state_.PhraseFlag == 1 || !search_.nextBlockEnabled()) insert();
}

// SelectAll: every found word is marked.
void ProfessionalSearchDialog::selectAll() {
  search_.selectAll();
  refresh();
}

// Delete under the found list: a beep when nothing is marked.
void ProfessionalSearchDialog::deleteFound() {
  readMarks();
  if (!anyMarked(foundQ_)) {
    QApplication::beep();
    found_->setFocus();
    return;
  }
  search_.deleteFound();
  refresh();
}

// OR ----> and AND ---->: the marked found words join the list.
void ProfessionalSearchDialog::addTo(List list) {
  readMarks();
  search_.addToList(list);
  refresh();
}

// A drop: as the arrow buttons, but the marks of the found words stay.
void ProfessionalSearchDialog::dropFoundOn(List list) {
  readMarks();
  if (!anyMarked(foundQ_)) return;
  std::vector<uint8_t> marks;
  for (const FoundWord& f : foundQ_) marks.push_back(f.mark);
  search_.addToList(list);
  for (size_t i = 0; i < marks.size() && i < foundQ_.size(); ++i) foundQ_[i].mark = marks[i];
  refresh();
}

void ProfessionalSearchDialog::addToOr() { addTo(List::Or); }
void ProfessionalSearchDialog::addToAnd() { addTo(List::And); }

// Delete: the marked entries of the chosen term list.
void ProfessionalSearchDialog::deleteTerms() {
  readMarks();
  search_.deleteMarked(chosen_);
  refresh();
}

// DeleteAll: both term lists emptied.
void ProfessionalSearchDialog::deleteAllTerms() {
  search_.deleteAll();
  refresh();
}

// Not: the marked entries of the chosen list toggle their NOT marker.
void ProfessionalSearchDialog::toggleNot() {
  readMarks();
  search_.toggleNot(chosen_);
  refresh();
}

// Get Msgs: a fresh search, then the dialog closes.
void ProfessionalSearchDialog::getMsgs() {
  readMarks();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  search_.getMsgs();
  QApplication::restoreOverrideCursor();
  accept();
}

// Next Block: the pending search goes on, then the dialog closes.
void ProfessionalSearchDialog::nextBlock() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  search_.nextBlock();
  QApplication::restoreOverrideCursor();
  accept();
}

// Cancel or the close button: the response stays 2.
void ProfessionalSearchDialog::reject() {
  search_.cancel();
  QDialog::reject();
}

}  // namespace vm::ui

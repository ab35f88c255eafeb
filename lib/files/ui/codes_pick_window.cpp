/*
 * Lets the user pick one record of the Codes file from a list, and add or edit one in a small
 * form. The picker callback builds the list dialog, runs it modally and, when a row was chosen,
 * hands back its id, text and count. Inside the dialog, Insert opens the form through UPDATECODES
 * and then rebuilds the list around the new entry. Typed keys reach the dialog's key handler
 * through an event filter on the list and move the selection. The two windows share the Codes
 * record and the globals GlobalRequest and GlobalResponse, so these must be set before the form
 * opens and read right after it closes.
 */
#include "lib/files/ui/codes_pick_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "lib/files/globals.h"
#include "lib/files/keyword_codes.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "lib/files/ui/display_settings.h"
#include "lib/files/ui/window_place.h"
#include "platform/core/clock.h"
#include "platform/core/text.h"
#include "platform/qt/child_window.h"

namespace vm {
namespace {

constexpr int kPositionRole = Qt::UserRole;

// Latin-1 maps each byte to one character, so toLatin1 on a cell's text gives back the same bytes
// for comparing with a row's text.
QString q(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<int>(s.size()));
}

}  // namespace

CodesPickDialog::CodesPickDialog(uint8_t type, bool insertAllowed, const std::string& current,
                                 QWidget* parent)
    : QDialog(parent), type_(type) {
  const CodesPickLayout layoutOf = CodesPickLayoutOf(type);
  auto* layout = new QVBoxLayout(this);
  list = new QTreeWidget(this);
  list->setRootIsDecorated(false);
  list->installEventFilter(this);
  if (type == KeyWordCode)
    list->setHeaderLabels({QStringLiteral("Search string"), QStringLiteral("Indexes"),
                           QStringLiteral("Match case"), QStringLiteral("Match word"),
                           QStringLiteral("Updated")});
  else
    list->setHeaderLabels({QStringLiteral("Topic"), QStringLiteral("Indexes")});
  list->setWhatsThis(QString::fromLatin1(layoutOf.helpTopic));
  applyFont(list, kListFont);
  restoreColumns(list, layoutOf.columnSlot, layoutOf.columns);
  layout->addWidget(list);
  insert = new QPushButton(QStringLiteral("&Insert"), this);
  // Dialog buttons are auto-default unless told otherwise; with that off, Enter on a focused
  // Insert button is not a click and goes on to keyPressEvent, which chooses the row.
  insert->setAutoDefault(false);
  insert->setVisible(insertAllowed);
  layout->addWidget(insert);
  connect(list, &QTreeWidget::itemActivated, this, [this] { choose(); });
  connect(insert, &QPushButton::clicked, this, [this] { insertPressed(); });
  // Counted before showTitle, which puts the number in the title; insertPressed later raises it by
  // one instead of counting again.
  count_ = CountCodes(type_);
  showTitle();
  fill(current);
}

void CodesPickDialog::showTitle() { setWindowTitle(q(CodesPickTitle(type_, count_))); }

// Rebuilds the rows and selects the first whose text equals current exactly, or the top row when
// none does. An empty current stands for the row selected until now.
void CodesPickDialog::fill(const std::string& current) {
  std::string keep = current;
  // Must be read before clear(), which deletes the items.
  if (keep.empty() && list->currentItem())
    keep = list->currentItem()->text(0).toLatin1().toStdString();
  list->clear();
  const std::string picture = CodesDatePicture();
  QTreeWidgetItem* select = nullptr;
  for (const CodeRow& row : CodeRows(type_)) {
    QStringList columns{q(row.text), QString::number(row.count)};
    if (type_ == KeyWordCode)
      columns << q(row.matchCase) << q(row.matchWord)
              << (row.date ? q(formatDate(row.date, picture)) : QString());
    auto* item = new QTreeWidgetItem(list, columns);
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    // The record's position travels with the row, hidden in column 0, so that choose() can fetch
    // the record itself and need not search by text.
    item->setData(0, kPositionRole, static_cast<qulonglong>(row.position));
    if (!select && !keep.empty() && row.text == keep) select = item;
  }
  if (!select && list->topLevelItemCount() > 0) select = list->topLevelItem(0);
  if (select) list->setCurrentItem(select);
}

// Reads the record again instead of trusting the cells. With no current row or a failed read the
// dialog stays open and the chosen values are not touched.
void CodesPickDialog::choose() {
  QTreeWidgetItem* item = list->currentItem();
  if (!item) return;
  auto& c = Codes();
  if (c.getByPosition(item->data(0, kPositionRole).toULongLong()) != store::Ok) return;
  chosenId = c.rec().ID;
  chosenText = fieldText(c.rec().INDEX);
  chosenCount = c.rec().COUNT;
  accept();
}

void CodesPickDialog::insertPressed() {
  Codes().clear();
  Codes().rec().TYPE = TopicCode;
  GlobalRequest = 1;
  UPDATECODES();
  // Unless the form reports 1, the list, title and count stay as they are.
  if (GlobalResponse != 1) return;
  const std::string added = fieldText(Codes().rec().INDEX);
  ++count_;
  // Set before showTitle and fill, since both read type_.
  type_ = TopicCode;
  showTitle();
  fill(added);
}

void CodesPickDialog::locate(const std::string& typed) {
  const int n = list->topLevelItemCount();
  if (n == 0 || typed.empty()) return;
  const std::string wanted = upper(typed);
  // The entries are in the key's order, which minds case: the first whose
  // beginning matches without regard to case, else the first at or after
  // the text in that order, else the last.
  int at = -1;
  for (int i = 0; i < n && at < 0; ++i)
    if (upper(list->topLevelItem(i)->text(0).toLatin1().toStdString()).rfind(wanted, 0) == 0)
      at = i;
  // With Delta, Echo and beta in byte order, typing "Dx" matches no beginning and lands on Echo;
  // "dx" sorts after all three and falls to the last row, beta.
  for (int i = 0; i < n && at < 0; ++i)
    if (list->topLevelItem(i)->text(0).toLatin1().toStdString() >= typed) at = i;
  if (at < 0) at = n - 1;
  list->setCurrentItem(list->topLevelItem(at));
}

// The focused list would consume keys before the dialog saw them, so plain keys are offered to
// keyPressEvent first. One it leaves ignored, such as an arrow, goes on to the list; Ctrl and Alt
// combinations skip this step.
bool CodesPickDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list && event->type() == QEvent::KeyPress &&
      !(static_cast<QKeyEvent*>(event)->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    keyPressEvent(static_cast<QKeyEvent*>(event));
    if (event->isAccepted()) return true;
  }
  return QDialog::eventFilter(watched, event);
}

void CodesPickDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    choose();
    return;
  }
  if (IncrementStep(event->key() == Qt::Key_Space ? 32 : event->key(), typed_, 40)) {
    locate(typed_);
    return;
  }
  // QDialog closes on Escape and marks keys it has no use for as ignored, which is what
  // eventFilter tests.
  QDialog::keyPressEvent(event);
}

UpdateCodesDialog::UpdateCodesDialog(UpdateCodesForm& form, QWidget* parent)
    : QDialog(parent), form_(form) {
  setWindowTitle(q(form.title()));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(q(form.group()), this);
  auto* gl = new QVBoxLayout(group);
  entry = new QLineEdit(group);
  // Counted in characters, which is also the byte count once the text is converted to Latin-1.
  entry->setMaxLength(40);
  entry->setToolTip(QStringLiteral("Key word"));
  entry->setText(q(form.text));
  entry->setEnabled(form.entryEnabled());
  applyFont(entry, kEntryFont);
  gl->addWidget(entry);
  layout->addWidget(group);
  // These stay null when the form shows no options, and the OK handler then leaves the form's two
  // flags alone.
  QCheckBox* matchCase = nullptr;
  QCheckBox* matchWord = nullptr;
  if (form.optionsShown()) {
    auto* caseGroup = new QGroupBox(QStringLiteral(" Character case "), this);
    auto* cl = new QVBoxLayout(caseGroup);
    matchCase = new QCheckBox(QStringLiteral("Match case "), caseGroup);
    matchCase->setChecked(form.matchCase);
    cl->addWidget(matchCase);
    auto* wordGroup = new QGroupBox(QStringLiteral(" String or Word? "), this);
    auto* wl = new QVBoxLayout(wordGroup);
    matchWord = new QCheckBox(QStringLiteral("Match word "), wordGroup);
    matchWord->setChecked(form.matchWord);
    wl->addWidget(matchWord);
    caseGroup->setEnabled(form.entryEnabled());
    wordGroup->setEnabled(form.entryEnabled());
    layout->addWidget(caseGroup);
    layout->addWidget(wordGroup);
  }
  ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setToolTip(q(form.okTip()));
  ok->setDefault(true);
  layout->addWidget(ok);
  // Copies the input into the form first, because accept() decides from the form's values. OK does
  // not always close with success: the form may answer Cancelled, which rejects, or StayOpen,
  // which returns the focus to the entry.
  connect(ok, &QPushButton::clicked, this, [this, matchCase, matchWord] {
    form_.text = entry->text().toLatin1().toStdString();
    if (matchCase) form_.matchCase = matchCase->isChecked();
    if (matchWord) form_.matchWord = matchWord->isChecked();
    switch (form_.accept()) {
      case UpdateCodesForm::Outcome::Completed:
        accept();
        break;
      case UpdateCodesForm::Outcome::Cancelled:
        reject();
        break;
      case UpdateCodesForm::Outcome::StayOpen:
        if (form_.blankRefused()) QApplication::beep();
        entry->setFocus();
        break;
    }
  });
  entry->setFocus();
}

// The result of execModal is not used: callers learn the outcome from GlobalResponse. The window's
// place is kept however the dialog ended.
void UPDATECODES() {
  // The form's logic takes the request and sets the response when it ends.
  UpdateCodesForm form;
  UpdateCodesDialog dialog(form);
  restorePlace(&dialog, PlaceTable::First, kUpdateCodesSlot);
  qt::execModal(dialog);
  keepPlace(&dialog, PlaceTable::First, kUpdateCodesSlot);
}

void registerCodesPickWindow() {
  // The form through the procedure starter, on the calling thread.
  registerStarter(UpdateCodesCode, [] {
    UPDATECODES();
    return 0;
  });
  // Returns 1 with id, text and count filled in, or 0 with all three unchanged. The incoming text,
  // clipped, names the row to preselect.
  setCodesPicker([](uint32_t& id, uint8_t type, std::string& text, uint8_t insertAllowed,
                    uint32_t& count) -> uint8_t {
    const CodesPickLayout layoutOf = CodesPickLayoutOf(type);
    CodesPickDialog dialog(type, insertAllowed == 1, clipped(text));
    restorePlace(&dialog, PlaceTable::First, layoutOf.positionSlot);
    const int result = qt::execModal(dialog);
    keepPlace(&dialog, PlaceTable::First, layoutOf.positionSlot);
    // Saved before the result is tested, so a cancelled pick also keeps its column widths; the
    // constructor restores them from the same slot.
    keepColumns(dialog.list, layoutOf.columnSlot, layoutOf.columns);
    if (result != QDialog::Accepted) return 0;
    id = dialog.chosenId;
    text = dialog.chosenText;
    count = dialog.chosenCount;
    return 1;
  });
}

}  // namespace vm

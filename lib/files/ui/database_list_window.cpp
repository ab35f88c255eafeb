/*
 * Shows the databases in a tree, ordered by name or by directory according to the tab, and hands
 * the picked one back to the look-up. fill() builds the rows and stores the record position in
 * them; choose() and toggleImport() go back to the record through that position. Keys pressed in
 * the list are routed through the dialog's keyPressEvent, which chooses on Enter and otherwise
 * feeds the type-ahead locator. The add forms report to the list through GlobalResponse, and each
 * modal run restores its window place before and keeps it after.
 */
#include "lib/files/ui/database_list_window.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "lib/files/busy.h"
#include "lib/files/database_list.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "lib/files/ui/database_locator.h"
#include "lib/files/ui/display_settings.h"
#include "lib/files/ui/mailbox_form_window.h"
#include "lib/files/ui/window_place.h"
#include "platform/core/text.h"
#include "platform/qt/child_window.h"

namespace vm {
namespace {

constexpr int kIdRole = Qt::UserRole;
constexpr int kPositionRole = Qt::UserRole + 1;
constexpr int kFlagRole = Qt::UserRole + 2;

QString q(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<int>(s.size()));
}

// Mode 0 puts the record count of the Forums file in the title, so the file is opened and closed
// around the count; other modes take their title from the type alone.
std::string listTitle(int mode, uint8_t type) {
  if (mode == 0) {
    OP_CLOSE(OpenShared, {2});
    const int64_t n = Forums().records();
    OP_CLOSE(CloseCounted, {2});
    return " Database Selection [" + std::to_string(n) + "]";
  }
  if (type == 1) return " Forum Database Selection ";
  if (type == 2) return " Mail Database Selection ";
  return " Database Selection";
}

}  // namespace

DatabaseListDialog::DatabaseListDialog(int mode, uint8_t type, const std::string& shownName,
                                       QWidget* parent)
    : QDialog(parent), mode_(mode), type_(type) {
  setWindowTitle(q(listTitle(mode, type)));
  auto* layout = new QVBoxLayout(this);
  tabs = new QTabBar(this);
  tabs->addTab(QStringLiteral("By Database Name"));
  tabs->addTab(QStringLiteral("By Directory Name"));
  layout->addWidget(tabs);
  list = new QTreeWidget(this);
  list->setRootIsDecorated(false);
  list->installEventFilter(this);
  list->setHeaderLabels({QStringLiteral("Database"), QStringLiteral("Directory"),
                         QStringLiteral("Msg"), QStringLiteral("Counted"),
                         QStringLiteral("Import")});
  list->setToolTip(QStringLiteral("List of Forums"));
  if (mode == 1 && type == 1) list->setStatusTip(QStringLiteral("List of Forum databases"));
  if (mode == 1 && type == 2) list->setStatusTip(QStringLiteral("List of mail databases"));
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  // The font comes first because the column widths are converted with the units of the list's
  // font.
  applyFont(list, kListFont);
  restoreColumns(list, 7, 5);
  layout->addWidget(list);
  insert = new QPushButton(QStringLiteral("&Insert"), this);
  insert->setToolTip(QStringLiteral("Add a new Forum"));
  insert->setAutoDefault(false);
  insert->setVisible(mode == 1);
  layout->addWidget(insert);
  colourCurrentTab(tabs, -1);
  // Connected after the tabs were added, since adding the first tab changes the current index
  // while list is still null. currentTab_ still holds the tab being left when its colour is given
  // back, so it is updated afterwards.
  connect(tabs, &QTabBar::currentChanged, this, [this] {
    colourCurrentTab(tabs, currentTab_);
    currentTab_ = tabs->currentIndex();
    fill();
  });
  connect(list, &QTreeWidget::itemActivated, this, [this] { choose(); });
  connect(insert, &QPushButton::clicked, this, [this] { insertPressed(); });
  connect(list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // A click below the rows opens no menu. The row under the pointer becomes current because
    // toggleImport() works on the current row.
    if (!list->itemAt(at)) return;
    list->setCurrentItem(list->itemAt(at));
    QMenu menu(this);
    QAction* allow = menu.addAction(QStringLiteral("Allow import"));
    QAction* disallow = menu.addAction(QStringLiteral("Disallow import"));
    QAction* picked = menu.exec(list->viewport()->mapToGlobal(at));
    if (picked == allow) toggleImport(true);
    if (picked == disallow) toggleImport(false);
  });
  fill(shownName);
}

void DatabaseListDialog::fill(const std::string& current) {
  std::string keep = current;
  // Without a name the current row's name is kept; it is read before clear() deletes the items.
  if (keep.empty() && list->currentItem())
    keep = list->currentItem()->text(0).toLatin1().toStdString();
  list->clear();
  const auto order = tabs->currentIndex() == 1 ? DatabaseOrder::ByDirectory : DatabaseOrder::ByName;
  QTreeWidgetItem* select = nullptr;
  for (const auto& row : databaseRows(mode_, type_, order)) {
    auto* item =
        new QTreeWidgetItem(list, {q(row.name), q(row.directory), QString::number(row.messages),
                                   q(row.counted), q(row.import)});
    item->setData(0, kIdRole, row.id);
    item->setData(0, kPositionRole, static_cast<qulonglong>(row.position));
    item->setData(0, kFlagRole, row.importFlag);
    // The first row with the kept name wins; with no match the first row of the list is selected.
    if (!select && !keep.empty() && row.name == keep) select = item;
  }
  if (!select && list->topLevelItemCount() > 0) select = list->topLevelItem(0);
  if (select) list->setCurrentItem(select);
}

void DatabaseListDialog::choose() {
  QTreeWidgetItem* item = list->currentItem();
  if (!item) return;
  OP_CLOSE(OpenShared, {2});
  // The record is read anew by its position. If that fails, the dialog stays open and the chosen
  // fields are untouched.
  const bool read = Forums().getByPosition(item->data(0, kPositionRole).toULongLong()) == store::Ok;
  if (read) {
    chosenId = Forums().rec().ID;
    chosenName = fieldText(Forums().rec().DESCRIPTION);
    chosenType = Forums().rec().TYPE;
  }
  OP_CLOSE(CloseCounted, {2});
  if (read) accept();
}

void DatabaseListDialog::toggleImport(bool allow) {
  QTreeWidgetItem* item = list->currentItem();
  if (!item) return;
  setImportAllowed(item->data(0, kPositionRole).toULongLong(), allow);
  fill();
}

void DatabaseListDialog::insertPressed() {
  if (mode_ != 1) return;
  GlobalRequest = 1;
  if (type_ == 2) {
    // The mailbox form takes its record from the buffer, so the buffer is cleared for an insert.
    Forums().clear();
    UpDateBox(NextDirNumber);
  } else {
    ADDFORUM();
  }
  // fill() without a name selects the name that was current before, not the new database.
  if (GlobalResponse == 1) fill();
}

bool DatabaseListDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list && event->type() == QEvent::KeyPress &&
      !(static_cast<QKeyEvent*>(event)->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    // The event stays accepted when keyPressEvent used the key. QDialog ignores keys it has no use
    // for, such as the arrows, and those go on to the list. Keys with Ctrl or Alt skip this path.
    keyPressEvent(static_cast<QKeyEvent*>(event));
    if (event->isAccepted()) return true;
  }
  return QDialog::eventFilter(watched, event);
}

void DatabaseListDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    choose();
    return;
  }
  const auto order = tabs->currentIndex() == 1 ? DatabaseOrder::ByDirectory : DatabaseOrder::ByName;
  if (locateDatabase(list, event->key(), typed_, 30, mode_, type_, order)) return;
  QDialog::keyPressEvent(event);
}

AddForumDialog::AddForumDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral(" Add New Forum"));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(QStringLiteral(" Forum database name "), this);
  auto* gl = new QVBoxLayout(group);
  name = new QLineEdit(group);
  name->setMaxLength(20);
  name->setToolTip(QStringLiteral("Forum name"));
  applyFont(name, kEntryFont);
  gl->addWidget(name);
  layout->addWidget(group);
  ok = new QPushButton(QStringLiteral(" OK"), this);
  ok->setToolTip(QStringLiteral("Save new Forum"));
  ok->setDefault(true);
  layout->addWidget(ok);
  connect(ok, &QPushButton::clicked, this, [this] {
    // A blank name is refused before addForumDatabase is tried; either failure keeps the form open
    // for another attempt.
    if (name->text().trimmed().isEmpty() ||
        !addForumDatabase(name->text().toLatin1().toStdString())) {
      name->setFocus();
      return;
    }
    accept();
  });
}

void ADDFORUM() {
  NextTask(BusyRaise);
  int result = QDialog::Rejected;
  {
    AddForumDialog dialog;
    restorePlace(&dialog, PlaceTable::First, 21);
    result = qt::execModal(dialog);
    // The place is read while the dialog still exists; the block then destroys it before the busy
    // count is lowered.
    keepPlace(&dialog, PlaceTable::First, 21);
  }
  NextTask(BusyLower);
  GlobalRequest = 0;
  GlobalResponse = result == QDialog::Accepted ? 1 : 2;
}

void registerDatabaseListWindow() {
  setForumListWindow([](int mode, uint32_t& id, std::string& name, uint8_t& type) {
    DatabaseListDialog dialog(mode, type, name);
    restorePlace(&dialog, PlaceTable::First, 7);
    const int result = qt::execModal(dialog);
    keepPlace(&dialog, PlaceTable::First, 7);
    keepColumns(dialog.list, 7, 5);
    // On cancel the caller's id, name and type keep their values, and 0 reports that nothing was
    // chosen.
    if (result != QDialog::Accepted) return 0;
    id = dialog.chosenId;
    name = dialog.chosenName;
    type = dialog.chosenType;
    return 1;
  });
}

}  // namespace vm

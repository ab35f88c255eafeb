#include "app/databases/database_windows.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/frame/dispatcher.h"
#include "app/upkeep/upkeep_marker.h"
#include "lib/files/database_list.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/help_texts.h"
#include "lib/files/records.h"
#include "lib/files/ui/database_locator.h"
#include "lib/files/ui/display_settings.h"
#include "lib/files/ui/mailbox_form_window.h"
#include "platform/core/text.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm {
namespace {

constexpr int kMainThread = 1;
constexpr int kEventDatabaseChosen = 1298;
constexpr int kEventForgetDatabase = 1331;
constexpr int kEventEngineChanged = 1383;
constexpr int kIdRole = Qt::UserRole;
constexpr int kPositionRole = Qt::UserRole + 1;
constexpr int kFlagRole = Qt::UserRole + 2;

QString q(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<int>(s.size()));
}

int64_t databaseCount() {
  OP_CLOSE(OpenShared, {2});
  const int64_t n = Forums().records();
  OP_CLOSE(CloseCounted, {2});
  return n;
}

QTreeWidget* newList(QWidget* parent, const QStringList& headers) {
  auto* list = new QTreeWidget(parent);
  list->setRootIsDecorated(false);
  list->setHeaderLabels(headers);
  return list;
}

template <class W>
void openOnce() {
  if (int open = TmGetId("", "", W::kRegistryName)) {
    qt::post(open, qt::EventActivate);
    return;
  }
  auto* w = new W;
  w->open();
  restorePlace(w, W::kPlaceTable, W::kPlaceSlot);
}

}  // namespace

// ---- database selection ----------------------------------------------------

DatabaseSelectionWindow::DatabaseSelectionWindow() : qt::ChildWindow(kRegistryName, NotToolsGroup) {
  GlobalRequest = 0;
  GlobalResponse = 0;
  setWindowTitle(q(" Database Selection [" + std::to_string(databaseCount()) + "]"));
  auto* layout = new QVBoxLayout(this);
  auto* sort = new QHBoxLayout;
  byName = new QRadioButton(QStringLiteral("By Database Name"), this);
  byDirectory = new QRadioButton(QStringLiteral("By Directory Name"), this);
  byName->setChecked(true);
  sort->addWidget(byName);
  sort->addWidget(byDirectory);
  layout->addLayout(sort);
  list = newList(this,
                 {QStringLiteral("Database"), QStringLiteral("Type"), QStringLiteral("Directory"),
                  QStringLiteral("Msg"), QStringLiteral("Counted"), QStringLiteral("Import")});
  list->setToolTip(QStringLiteral("Right click to change import status"));
  list->setStatusTip(QStringLiteral("Browsing databases"));
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  list->installEventFilter(this);
  applyFont(list, kListFont);
  restoreColumns(list, 7, 5);
  layout->addWidget(list);
  colourCurrentChoice(byName, nullptr);
  connect(byName, &QRadioButton::toggled, this, [this](bool onName) {
    colourCurrentChoice(onName ? static_cast<QWidget*>(byName) : byDirectory,
                        onName ? static_cast<QWidget*>(byDirectory) : byName);
    list->setFocus();
    fill();
  });
  connect(list, &QTreeWidget::itemActivated, this, [this] { activateCurrent(); });
  connect(list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QTreeWidgetItem* item = list->itemAt(at);
    if (!item) return;
    list->setCurrentItem(item);
    QMenu menu(this);
    QAction* normal = menu.addAction(QStringLiteral("Normal database"));
    QAction* keep = menu.addAction(QStringLiteral("Keep database"));
    QAction* remove = menu.addAction(QStringLiteral("Delete database"));
    menu.addSeparator();
    QAction* allow = menu.addAction(QStringLiteral("Allow import"));
    QAction* disallow = menu.addAction(QStringLiteral("Disallow import"));
    QAction* rename = nullptr;
    if (item->text(0) == "Unknown:" + item->text(2)) {
      menu.addSeparator();
      rename = menu.addAction(QStringLiteral("Change database name"));
    }
    QAction* picked = menu.exec(list->viewport()->mapToGlobal(at));
    if (!picked) return;
    if (picked == normal) setStatus(0);
    if (picked == keep) setStatus(1);
    if (picked == remove) setStatus(2);
    if (picked == allow) setImport(true);
    if (picked == disallow) setImport(false);
    if (picked == rename) renameCurrent();
  });
  fill();
}

void DatabaseSelectionWindow::fill() {
  const uint32_t keep = list->currentItem() ? list->currentItem()->data(0, kIdRole).toUInt() : 0;
  list->clear();
  const auto order = byDirectory->isChecked() ? DatabaseOrder::ByDirectory : DatabaseOrder::ByName;
  QTreeWidgetItem* select = nullptr;
  for (const auto& row : databaseRows(0, 0, order)) {
    auto* item = new QTreeWidgetItem(
        list, {q(row.name.substr(0, 40)), q(databaseTypeText(row.type)), q(row.directory),
               QString::number(row.messages), q(row.counted), q(row.import)});
    item->setData(0, kIdRole, row.id);
    item->setData(0, kPositionRole, static_cast<qulonglong>(row.position));
    item->setData(0, kFlagRole, row.status);
    QColor marked;
    if (row.status != 0 && displayColour(row.status == 2 ? kDeleteColour : kKeepColour, marked))
      for (int column = 0; column < list->columnCount(); ++column)
        item->setForeground(column, marked);
    if (row.id == keep) select = item;
  }
  if (!select && list->topLevelItemCount() > 0) select = list->topLevelItem(0);
  if (select) list->setCurrentItem(select);
}

void DatabaseSelectionWindow::activateCurrent() {
  QTreeWidgetItem* item = list->currentItem();
  if (!item) return;
  if (!activateDatabase(item->data(0, kPositionRole).toULongLong())) return;
  (void)upkeep::MendUpkeep();  // clean-up a stopped run left, before anything reads it
  response_ = 1;
  qt::post(thread(), qt::EventCloseWindow);
}

void DatabaseSelectionWindow::setStatus(uint8_t status) {
  QTreeWidgetItem* item = list->currentItem();
  if (!item) return;
  setDatabaseStatus(item->data(0, kIdRole).toUInt(), status);
  fill();
}

void DatabaseSelectionWindow::setImport(bool allow) {
  QTreeWidgetItem* item = list->currentItem();
  if (!item) return;
  setImportAllowed(item->data(0, kPositionRole).toULongLong(), allow);
  fill();
}

bool DatabaseSelectionWindow::locate(int keyCode) {
  const auto order = byDirectory->isChecked() ? DatabaseOrder::ByDirectory : DatabaseOrder::ByName;
  return locateDatabase(list, keyCode, typed_, 10, 0, 0, order);
}

void DatabaseSelectionWindow::renameCurrent() {
  QTreeWidgetItem* item = list->currentItem();
  if (!item) return;
  if (NEWDBNAME(item->data(0, kIdRole).toUInt())) fill();
}

bool DatabaseSelectionWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    if (key->key() == Qt::Key_Delete || (ctrl && key->key() == Qt::Key_D)) {
      setStatus(2);
      return true;
    }
    if (ctrl && key->key() == Qt::Key_K) {
      setStatus(1);
      return true;
    }
    if (ctrl && key->key() == Qt::Key_N) {
      setStatus(0);
      return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      activateCurrent();
      return true;
    }
    if (!ctrl && locate(key->key())) return true;
  }
  return qt::ChildWindow::eventFilter(watched, event);
}

bool DatabaseSelectionWindow::closeRequested() {
  // Chosen or not, the main window evaluates the active database again.
  keepPlace(this, kPlaceTable, kPlaceSlot);
  keepColumns(list, 7, 5);
  GlobalResponse = response_;
  qt::post(kMainThread, kEventDatabaseChosen);
  return true;
}

RenameDatabaseDialog::RenameDatabaseDialog(uint32_t id, const std::string& current, QWidget* parent)
    : QDialog(parent), id_(id) {
  setWindowTitle(QStringLiteral(" Change Database Name"));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(QStringLiteral(" Database name "), this);
  auto* gl = new QVBoxLayout(group);
  name = new QLineEdit(group);
  name->setMaxLength(100);
  name->setToolTip(QStringLiteral("Database name"));
  applyFont(name, kEntryFont);
  name->setText(q(current));
  name->selectAll();
  gl->addWidget(name);
  layout->addWidget(group);
  ok = new QPushButton(QStringLiteral(" OK"), this);
  ok->setToolTip(QStringLiteral("Save new name"));
  ok->setDefault(true);
  layout->addWidget(ok);
  connect(ok, &QPushButton::clicked, this, [this] {
    if (renameDatabase(id_, name->text().toLatin1().toStdString())) {
      accept();
      return;
    }
    name->selectAll();
    name->setFocus();
  });
}

bool NEWDBNAME(uint32_t id) {
  std::string current;
  OP_CLOSE(OpenShared, {2});
  Forums().clear();
  Forums().rec().ID = id;
  const bool found = Forums().get(FOR::ForumKey) == store::Ok;
  if (found) current = fieldText(Forums().rec().DESCRIPTION);
  OP_CLOSE(CloseCounted, {2});
  if (!found) return false;
  RenameDatabaseDialog dialog(id, current);
  return qt::execModal(dialog) == QDialog::Accepted;
}

// ---- mailbox list ------------------------------------------------------------

MailboxListWindow::MailboxListWindow() : qt::ChildWindow(kRegistryName, NotToolsGroup) {
  GlobalRequest = 0;
  GlobalResponse = 0;
  nextDir_ = nextFreeDirNumber();
  auto* layout = new QVBoxLayout(this);
  list = newList(this, {QStringLiteral("MailBox owner name"), QStringLiteral("MailBox address"),
                        QStringLiteral("Alt address")});
  list->setStatusTip(QStringLiteral("List of MailBoxes"));
  applyFont(list, kListFont);
  restoreColumns(list, 17, 2);
  layout->addWidget(list);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  insert = new QPushButton(QStringLiteral("&Insert"), this);
  insert->setToolTip(QStringLiteral("Add a new MailBox"));
  update = new QPushButton(QStringLiteral("&Update"), this);
  buttons->addWidget(insert);
  buttons->addWidget(update);
  layout->addLayout(buttons);
  connect(insert, &QPushButton::clicked, this, [this] { insertPressed(); });
  connect(update, &QPushButton::clicked, this, [this] { updatePressed(); });
  connect(list, &QTreeWidget::itemActivated, this, [this] { updatePressed(); });
  list->installEventFilter(this);
  fill();
}

bool MailboxListWindow::locate(int keyCode) {
  // The mailboxes are listed as the mail databases by name.
  return locateDatabase(list, keyCode, typed_, 100, 1, 2, DatabaseOrder::ByName);
}

bool MailboxListWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && locate(key->key()))
      return true;
  }
  return qt::ChildWindow::eventFilter(watched, event);
}

void MailboxListWindow::fill() {
  list->clear();
  const auto rows = mailboxRows();
  for (const auto& row : rows) {
    auto* item = new QTreeWidgetItem(
        list, {q(row.owner.substr(0, 40)), q(row.address), q(row.alternatives)});
    item->setData(0, kPositionRole, static_cast<qulonglong>(row.position));
  }
  if (list->topLevelItemCount() > 0) list->setCurrentItem(list->topLevelItem(0));
  setWindowTitle(q(" MailBoxes [" + std::to_string(rows.size()) + "]"));
}

void MailboxListWindow::insertPressed() {
  Forums().clear();
  GlobalRequest = 1;
  UpDateBox(nextDir_);
  if (GlobalResponse == 1) fill();
}

void MailboxListWindow::updatePressed() {
  QTreeWidgetItem* item = list->currentItem();
  if (!item) return;
  // The form takes the record from the buffer: the file stays open meanwhile.
  OP_CLOSE(OpenShared, {2});
  if (Forums().getByPosition(item->data(0, kPositionRole).toULongLong()) == store::Ok) {
    GlobalRequest = 2;
    UpDateBox(nextDir_);
  }
  OP_CLOSE(CloseCounted, {2});
  if (GlobalResponse == 1) fill();
}

bool MailboxListWindow::closeRequested() {
  // The form may have pointed the current-database globals elsewhere.
  keepPlace(this, kPlaceTable, kPlaceSlot);
  keepColumns(list, 17, 2);
  qt::post(kMainThread, kEventForgetDatabase);
  GlobalResponse = 2;
  return true;
}

// ---- engine choice -------------------------------------------------------------

IndexEngineWindow::IndexEngineWindow() : qt::ChildWindow(kRegistryName, NotToolsGroup) {
  remembered_ = Mem.IndexType;
  setWindowTitle(QStringLiteral(" Select Search and Indexing Engine "));
  auto* layout = new QVBoxLayout(this);
  auto* help = new QGroupBox(QStringLiteral(" Instructions "), this);
  auto* hl = new QVBoxLayout(help);
  instructions = new QTextEdit(help);
  instructions->setReadOnly(true);
  instructions->setPlainText(q(GetMenuText(14)));
  applyReadOnlyColour(instructions);
  hl->addWidget(instructions);
  layout->addWidget(help);
  auto* choice = new QGroupBox(QStringLiteral(" Activate "), this);
  auto* cl = new QVBoxLayout(choice);
  standard = new QRadioButton(QStringLiteral(" Standard Search and Key Word Indexing "), choice);
  professional = new QRadioButton(QStringLiteral(" Professional Search and Word Indexing"), choice);
  (Mem.IndexType == 1 ? professional : standard)->setChecked(true);
  cl->addWidget(standard);
  cl->addWidget(professional);
  layout->addWidget(choice);
  ok = new QPushButton(QStringLiteral("OK"), this);
  layout->addWidget(ok);
  connect(standard, &QRadioButton::clicked, this, [] { Mem.IndexType = 0; });
  connect(professional, &QRadioButton::clicked, this, [] { Mem.IndexType = 1; });
  connect(ok, &QPushButton::clicked, this, [this] { okPressed(); });
}

// Closed without OK, a clicked choice is taken back.
IndexEngineWindow::~IndexEngineWindow() {
  if (!stored_) Mem.IndexType = remembered_;
}

void IndexEngineWindow::okPressed() {
  if (storeIndexEngine(remembered_)) {
    qt::post(kMainThread, kEventEngineChanged);
    remembered_ = Mem.IndexType;
  }
  stored_ = true;
  if (Mem.IndexType != remembered_) Mem.IndexType = remembered_;
  keepPlace(this, kPlaceTable, kPlaceSlot);
  qt::post(thread(), qt::EventCloseDown);
}

bool IndexEngineWindow::closeRequested() {
  keepPlace(this, kPlaceTable, kPlaceSlot);
  return true;
}

void registerDatabaseWindows() {
  registerProcedure("CHANGEFORUM", [] { openOnce<DatabaseSelectionWindow>(); });
  registerProcedure("BROWSEBOX", [] { openOnce<MailboxListWindow>(); });
  registerProcedure("SETINDEX", [] { openOnce<IndexEngineWindow>(); });
}

}  // namespace vm

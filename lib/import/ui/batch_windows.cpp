// The list of predefined import procedures and the procedure form.
#include "lib/import/ui/batch_windows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "lib/files/busy.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "lib/import/file_lists.h"
#include "lib/import/import_run.h"
#include "lib/import/import_types.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm {
namespace {

constexpr int kMainThread = 1;
constexpr int kEventDefaultDatabase = 1299;

QString q(const std::string& s) { return QString::fromStdString(s); }

DirectorySelector& selector() {
  static DirectorySelector s;
  return s;
}

// The selection on the screen: a directory, and for method 2 its files.
bool screenSelection(int method, const std::string& title, DirectorySelection& s) {
  if (method == 2) {
    QStringList names =
        QFileDialog::getOpenFileNames(nullptr, q(title), q(s.directory), q(s.masks));
    if (names.isEmpty()) return false;
    s.files.clear();
    for (const QString& n : names) s.files.push_back(n.toStdString());
    s.directory = QFileInfo(names.front()).absolutePath().toStdString();
    return true;
  }
  QString d = QFileDialog::getExistingDirectory(nullptr, q(title), q(s.directory));
  if (d.isEmpty()) return false;
  s.directory = d.toStdString();
  return true;
}

// The types whose files are always chosen one by one.
bool filesOnly(int t) {
  for (int x : {1, 2, 3, 7, 10, 11, 12, 15, 19})
    if (x == t) return true;
  return false;
}
// The types of one forum target, where mail and forum exclude each other.
bool targetType(int t) {
  for (int x : {1, 2, 7, 12, 15, 19})
    if (x == t) return true;
  return false;
}
bool mailType(int t) {
  for (int x : {6, 8, 20, 22, 23})
    if (x == t) return true;
  return false;
}

// The databases of one kind (2 mail, otherwise forum) by name.
std::vector<std::pair<uint32_t, std::string>> databases(bool mail) {
  std::vector<std::pair<uint32_t, std::string>> out;
  OP_CLOSE(OpenShared, {FileNo::Forums});
  auto& f = Forums();
  f.set(FOR::AlphaKey);
  while (f.next() == store::Ok)
    if ((f.rec().TYPE == 2) == mail)
      out.emplace_back(f.rec().ID, clipped(fieldText(f.rec().DESCRIPTION)));
  OP_CLOSE(CloseCounted, {FileNo::Forums});
  return out;
}

void fill(QComboBox* box, const std::vector<std::pair<uint32_t, std::string>>& dbs, uint32_t id) {
  box->addItem(QString(), 0u);
  for (const auto& d : dbs) box->addItem(q(d.second), d.first);
  int at = box->findData(id);
  box->setCurrentIndex(at < 0 ? 0 : at);
}

}  // namespace

void setDirectorySelector(DirectorySelector s) { selector() = std::move(s); }

// ---- the form --------------------------------------------------------------

BatchForm::BatchForm(QWidget* parent, int request, const BatchRecord& record) : QDialog(parent) {
  edit_.request = request;
  edit_.original = record;
  edit_.record = request == FormInsert ? BatchRecord{} : record;
  BatchRecord& b = edit_.record;
  if (request == FormInsert) b.SELMETHOD = 2;
  b.TYPE = 1;
  const char* titles[] = {"", " Add New Import definition", " Update Import definition",
                          " Delete Import definition"};
  const char* tips[] = {"", " Accept new Import definition", " Accept update of Import definition",
                        " Confirm deletion of Import definition"};
  setWindowTitle(q(titles[request]));
  if (b.FILETYPE == 0) {
    int32_t t = generalSetting(12);
    b.FILETYPE = static_cast<uint8_t>(t >= 1 && t <= 25 ? t : 17);
  }
  // Which files the procedure imports.
  if (request == FormChange) {
    OP_CLOSE(OpenShared, {FileNo::FileList});
    bool any = LoadFileList(b.SELMETHOD, b.ID);
    OP_CLOSE(CloseCounted, {FileNo::FileList});
    if (b.SELMETHOD == 2) {
      if (any) edit_.filePieces = fileListPieces(ImportRun.ImpFileList);
    } else {
      if (!any) DefaultMasks(b.FILETYPE);
      edit_.filePieces = fileListPieces(ImportRun.ImpMasks);
    }
  }
  auto mailDbs = databases(true);
  noMailDatabase_ = mailDbs.empty();
  if (b.MAILBOX == 0 && request == FormInsert) b.MAILBOX = generalSetting(19);
  bool found = false;
  for (auto& m : mailDbs) found = found || m.first == b.MAILBOX;
  if (!found) b.MAILBOX = 0;

  auto* form = new QFormLayout(this);
  description = new QLineEdit(q(clipped(fieldText(b.DESCRIPTION))), this);
  description->setMaxLength(50);
  form->addRow(q(" Import Batch Description "), description);
  type = new QComboBox(this);
  {
    int32_t t = b.FILETYPE;
    std::string name;
    std::vector<ImportTypeEntry> list;
    LoadImportTypes(t, name, list);
    std::sort(list.begin(), list.end(),
              [](const ImportTypeEntry& x, const ImportTypeEntry& y) { return x.name < y.name; });
    for (auto& e : list) type->addItem(q(clipped(e.name)), e.number);
    type->setCurrentIndex(type->findData(b.FILETYPE));
  }
  form->addRow(q(" Import file type "), type);
  mail = new QCheckBox(q(" Mail import to:"), this);
  mail->setChecked(b.MAILMSG);
  mailbox = new QComboBox(this);
  mailbox->setToolTip(q("Lookup mail database"));
  fill(mailbox, mailDbs, b.MAILBOX);
  form->addRow(mail, mailbox);
  forum = new QCheckBox(
      q(targetType(b.FILETYPE) ? " Forum message import to:" : " Forum message import"), this);
  forum->setChecked(b.FORUMMSG);
  forumTarget = new QComboBox(this);
  forumTarget->setToolTip(q("Lookup Forum database"));
  fill(forumTarget, databases(false), b.DATABASE);
  form->addRow(forum, forumTarget);
  news = new QCheckBox(q(" Newsgroup message import"), this);
  news->setChecked(b.NEWSGROUPMSG);
  form->addRow(news);
  method = new QButtonGroup(this);
  auto* methods = new QHBoxLayout;
  const char* names[] = {" Directory Tree selection", " Directory selection", " File selection"};
  for (int i = 0; i < 3; ++i) {
    auto* r = new QRadioButton(q(names[i]), this);
    method->addButton(r, i);
    methods->addWidget(r);
  }
  method->button(b.SELMETHOD <= 2 ? b.SELMETHOD : 2)->setChecked(true);
  for (auto* r : method->buttons()) r->setEnabled(!filesOnly(b.FILETYPE));
  form->addRow(q(" Preferred file selection method "), methods);
  directory = new QLineEdit(q(clipped(fieldText(b.IMPPATH))), this);
  directory->setReadOnly(true);
  lookup = new QPushButton(q("Directory lookup"), this);
  auto* dirRow = new QHBoxLayout;
  dirRow->addWidget(directory);
  dirRow->addWidget(lookup);
  form->addRow(q(" Directory for import files: "), dirRow);
  extensions = new QLineEdit(this);
  extensions->setToolTip(q("Import file extensions"));
  files = new QListWidget(this);
  if (b.SELMETHOD == 2) {
    for (auto& f : edit_.filePieces) files->addItem(q(f));
  } else {
    std::string masks;
    for (auto& m : edit_.filePieces) masks += (masks.empty() ? "" : ";") + m;
    extensions->setText(q(masks));
  }
  form->addRow(q(" Import files with extension "), extensions);
  form->addRow(q(" File list "), files);
  reimport = new QCheckBox(q(" Allow reimport"), this);
  reimport->setChecked(b.ALLOWREIMP);
  form->addRow(reimport);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok = buttons->button(QDialogButtonBox::Ok);
  ok->setToolTip(q(tips[request]));
  form->addRow(buttons);

  connect(type, &QComboBox::activated, this, [this](int i) { typeChosen(i); });
  connect(lookup, &QPushButton::clicked, this, [this] { select(); });
  // For the types chosen file by file mail and forum exclude each other.
  connect(mail, &QCheckBox::clicked, this, [this](bool on) {
    if (targetType(currentType())) forum->setChecked(!on);
  });
  connect(forum, &QCheckBox::clicked, this, [this](bool on) {
    if (targetType(currentType())) mail->setChecked(!on);
  });
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  if (request == FormDelete)
    for (auto* w : findChildren<QWidget*>())
      if (w != buttons && !buttons->isAncestorOf(w)) w->setEnabled(false);
}

int BatchForm::currentType() const { return type->currentData().toInt(); }

void BatchForm::typeChosen(int index) {
  int t = type->itemData(index).toInt();
  BatchRecord& b = edit_.record;
  if (mailType(t) && noMailDatabase_) {
    message("Set up MailBox before import!", "No MailBox available!", Icon::Exclamation);
    type->setCurrentIndex(type->findData(b.FILETYPE));
    return;
  }
  if (t == b.FILETYPE) return;
  // A new type starts a new definition under the same name.
  BatchRecord fresh{};
  fresh.ID = b.ID;
  fresh.TYPE = b.TYPE;
  std::memcpy(fresh.DESCRIPTION, b.DESCRIPTION, sizeof fresh.DESCRIPTION);
  fresh.FILETYPE = static_cast<uint8_t>(t);
  fresh.MAILBOX = mailbox->currentData().toUInt();
  b = fresh;
  directory->clear();
  extensions->clear();
  files->clear();
  edit_.filePieces.clear();
  edit_.selected = false;
  forumTarget->setCurrentIndex(0);
  bool mailOnly = mailType(t);
  bool news_only = t == 9 || t == 18 || t == 21 || t == 24;
  mail->setChecked(!news_only && !targetType(t));
  forum->setChecked(!mailOnly && !news_only);
  news->setChecked(news_only || t == 16);
  mail->setEnabled(!news_only);
  forum->setEnabled(!mailOnly && !news_only);
  news->setEnabled(news_only || t == 16);
  forumTarget->setEnabled(targetType(t));
  forum->setText(q(targetType(t) ? " Forum message import to:" : " Forum message import"));
  int m = (t == 4 || t == 5 || t == 17 || t == 16) ? 0 : 2;
  method->button(m)->setChecked(true);
  for (auto* r : method->buttons()) r->setEnabled(!filesOnly(t));
}

void BatchForm::select() {
  BatchRecord& b = edit_.record;
  DefaultMasks(b.FILETYPE);
  DirectorySelection s;
  s.directory = clipped(fieldText(b.IMPPATH));
  if (s.directory.empty()) {
    int32_t unused = 0;
    (void)Konfig(3, 14, unused, s.directory);
  }
  s.masks = ImportRun.ImpMasks;
  int m = filesOnly(b.FILETYPE) ? 2 : method->checkedId();
  std::string title = importTypeName(b.FILETYPE) + " format file(s)";
  DirectorySelector& pick = selector();
  bool confirmed = pick ? pick(m, title, s) : screenSelection(m, title, s);
  edit_.selected = confirmed;
  files->clear();
  extensions->clear();
  directory->clear();
  setField(b.IMPPATH, "");
  if (!confirmed) return;
  std::string d = s.directory;
  if (m == 2) {
    while (d.size() > 1 && (d.back() == '/' || d.back() == '\\')) d.pop_back();
    for (auto& f : s.files) files->addItem(q(f));
  } else {
    extensions->setText(q(s.masks));
  }
  setField(b.IMPPATH, d);
  directory->setText(q(d));
}

void BatchForm::accept() {
  BatchRecord& b = edit_.record;
  if (edit_.request != FormDelete) {
    setField(b.DESCRIPTION, description->text().toStdString());
    b.FILETYPE = static_cast<uint8_t>(type->currentData().toInt());
    b.MAILMSG = mail->isChecked();
    b.FORUMMSG = forum->isChecked();
    b.NEWSGROUPMSG = news->isChecked();
    b.MAILBOX = b.MAILMSG ? mailbox->currentData().toUInt() : 0;
    b.DATABASE = forumTarget->currentData().toUInt();
    b.SELMETHOD = static_cast<uint8_t>(filesOnly(b.FILETYPE) ? 2 : method->checkedId());
    b.ALLOWREIMP = reimport->isChecked();
    if (!b.MAILMSG) b.MAILTOPIC = 0;
    edit_.filePieces.clear();
    if (b.SELMETHOD == 2) {
      for (int i = 0; i < files->count(); ++i)
        edit_.filePieces.push_back(files->item(i)->text().toStdString());
    } else {
      edit_.filePieces = fileListPieces(extensions->text().toStdString());
    }
  }
  FormOutcome out = saveProcedure(edit_);
  if (!out.saved) {
    switch (out.focus) {
      case FormFocus::Ok:
        ok->setFocus();
        break;
      case FormFocus::Directory:
        lookup->setFocus();
        break;
      default:
        description->setFocus();
    }
    return;
  }
  saved_ = true;
  QDialog::accept();
}

// ---- the list --------------------------------------------------------------

BatchListWindow::BatchListWindow() : qt::ChildWindow(kRegistryName, NotToolsGroup) {
  NextTask(BusyRaise);
  held_ = true;
  setMinimumSize(186 * 2, 70 * 2);
  auto* layout = new QVBoxLayout(this);
  list = new QTableWidget(0, 1, this);
  list->setHorizontalHeaderLabels({"Description"});
  list->horizontalHeader()->setStretchLastSection(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(list);
  auto* row = new QHBoxLayout;
  insert = new QPushButton(q("&Insert"), this);
  update = new QPushButton(q("&Update"), this);
  remove = new QPushButton(q("&Delete"), this);
  insert->setToolTip(q("Add a new import definition"));
  update->setToolTip(q("Update highlighted import definition"));
  remove->setToolTip(q("Delete highlighted import definition"));
  row->addWidget(insert);
  row->addWidget(update);
  row->addWidget(remove);
  layout->addLayout(row);
  connect(insert, &QPushButton::clicked, this, [this] { edit(FormInsert); });
  connect(update, &QPushButton::clicked, this, [this] { edit(FormChange); });
  connect(remove, &QPushButton::clicked, this, [this] { edit(FormDelete); });
  connect(list, &QTableWidget::cellDoubleClicked, this, [this] { edit(FormChange); });
  reload();
}

BatchListWindow::~BatchListWindow() {
  if (held_) NextTask(BusyLower);
}

// Closing: unless the task list still needs them, the main window activates
// the default database again; the busy count goes back.
bool BatchListWindow::closeRequested() {
  if (TmGetId("", "", "BrowseTasks") == 0) qt::post(kMainThread, kEventDefaultDatabase);
  if (held_) NextTask(BusyLower);
  held_ = false;
  GlobalResponse = 1;
  return true;
}

void BatchListWindow::reload() {
  batches_.clear();
  OP_CLOSE(OpenShared, {FileNo::Batch});
  auto& f = Batch();
  f.set(BAT::IDKEY);
  while (f.next() == store::Ok) batches_.push_back(f.rec());
  OP_CLOSE(CloseCounted, {FileNo::Batch});
  setWindowTitle(q(" Predefined Import Procedures [" + std::to_string(batches_.size()) + "]"));
  list->setRowCount(static_cast<int>(batches_.size()));
  for (int r = 0; r < static_cast<int>(batches_.size()); ++r)
    list->setItem(r, 0, new QTableWidgetItem(q(clipped(fieldText(batches_[r].DESCRIPTION)))));
  if (!batches_.empty() && list->currentRow() < 0) list->selectRow(0);
  update->setEnabled(!batches_.empty());
  remove->setEnabled(!batches_.empty());
}

void BatchListWindow::edit(int request) {
  BatchRecord b{};
  if (request != FormInsert) {
    int r = list->currentRow();
    if (r < 0 || r >= static_cast<int>(batches_.size())) return;
    b = batches_[r];
  }
  BatchForm form(this, request, b);
  qt::execModal(form);
  GlobalResponse = form.saved() ? 1 : 2;
  if (form.saved()) reload();
}

void registerBatchWindows() {
  registerStarter(StartBatchList, [] {
    if (int open = TmGetId("", "", BatchListWindow::kRegistryName)) {
      qt::post(open, qt::EventActivate);
      return 0;
    }
    auto* w = new BatchListWindow;
    w->open();
    return 0;
  });
}

}  // namespace vm

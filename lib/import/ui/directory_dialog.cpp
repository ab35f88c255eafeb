// The selection dialog's window.
#include "lib/import/ui/directory_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "lib/files/ui/display_settings.h"
#include "lib/files/ui/window_place.h"
#include "lib/import/import_run.h"
#include "platform/core/messages.h"
#include "platform/qt/child_window.h"

namespace vm {
namespace {

// Both helpers convert through UTF-8, so text passes between the model's std::string and the
// widgets without loss as long as the std::string holds valid UTF-8.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }

// Serves both the drive list and the tree rows. Fixed and RAM drives share the hard disk icon, and
// any value without a case of its own gets the closed folder.
QIcon treeIcon(int icon) {
  QStyle* st = QApplication::style();
  switch (icon) {
    case IconRemovable:
      return st->standardIcon(QStyle::SP_DriveFDIcon);
    case IconFixed:
      return st->standardIcon(QStyle::SP_DriveHDIcon);
    case IconRemote:
      return st->standardIcon(QStyle::SP_DriveNetIcon);
    case IconCdRom:
      return st->standardIcon(QStyle::SP_DriveCDIcon);
    case IconRam:
      return st->standardIcon(QStyle::SP_DriveHDIcon);
    case IconOpenFolder:
      return st->standardIcon(QStyle::SP_DirOpenIcon);
    default:
      return st->standardIcon(QStyle::SP_DirClosedIcon);
  }
}

}  // namespace

// Builds the model first, because captions, tips, the drive list and the selection mode are all
// read from it. Afterwards each user action changes the model and then redraws from it through
// showModel or showFiles; the widgets are not the source of truth. The signals are connected
// before the final showModel, so the handlers that could react to a redraw test showing_.
DirectoryDialog::DirectoryDialog(QWidget* parent, int mode, int option, const std::string& path,
                                 const std::string& masks, const std::string& title)
    : QDialog(parent),
      model_(std::make_unique<DirectoryDialogModel>(mode, option, path, masks, title,
                                                    systemDrives())) {
  DirectoryDialogModel& m = *model_;
  setObjectName("DIRECTORYDIALOG");
  setWindowTitle(q(m.windowTitle()));
  auto* grid = new QGridLayout(this);

  treeGroup = new QGroupBox(q(m.directoryGroupText()), this);
  auto* tl = new QVBoxLayout(treeGroup);
  tree = new QTreeWidget(treeGroup);
  tree->setHeaderHidden(true);
  tree->setColumnCount(1);
  tree->setRootIsDecorated(true);
  tree->setToolTip(q("Directory tree on selected drive"));
  tl->addWidget(tree);
  grid->addWidget(treeGroup, 0, 0, 3, 1);

  filesGroup = new QGroupBox(q(m.filesGroupText()), this);
  auto* fl = new QVBoxLayout(filesGroup);
  files = new QListWidget(filesGroup);
  // Outside SelectFiles the list is for viewing only, so no row can be marked there.
  files->setSelectionMode(m.mode() == SelectFiles ? QAbstractItemView::ExtendedSelection
                                                  : QAbstractItemView::NoSelection);
  fl->addWidget(files);
  grid->addWidget(filesGroup, 0, 1);

  masksGroup = new QGroupBox(q(m.masksGroupText()), this);
  auto* ml = new QVBoxLayout(masksGroup);
  masksEntry = new QLineEdit(q(m.masks()), masksGroup);
  masksEntry->setMaxLength(254);
  masksEntry->setToolTip(q("Only files matching the mask will be shown"));
  ml->addWidget(masksEntry);
  grid->addWidget(masksGroup, 1, 1);

  auto* driveGroup = new QGroupBox(q(" Select drive "), this);
  auto* dl = new QVBoxLayout(driveGroup);
  driveList = new QListWidget(driveGroup);
  // Drives are added in the model's order, so a list row doubles as the drive index given to
  // chooseDrive and returned by currentDrive. A drive's type is one above its icon number, hence
  // the minus 1.
  for (const DriveEntry& d : m.drives())
    driveList->addItem(new QListWidgetItem(treeIcon(d.type - 1), q(d.root)));
  dl->addWidget(driveList);
  grid->addWidget(driveGroup, 2, 1);

  selectedGroup = new QGroupBox(q(" Currently selected file(s) "), this);
  auto* sl = new QVBoxLayout(selectedGroup);
  selectedText = new QLineEdit(selectedGroup);
  selectedText->setReadOnly(true);
  // Longer text is cut at 254 characters in this box only; the marks themselves are kept in the
  // model.
  selectedText->setMaxLength(254);
  selectedText->setToolTip(q(m.selectedTip()));
  sl->addWidget(selectedText);
  grid->addWidget(selectedGroup, 3, 0, 1, 2);

  directoryGroup = new QGroupBox(q(m.currentDirectoryGroupText()), this);
  auto* cl = new QVBoxLayout(directoryGroup);
  directoryEntry = new QLineEdit(directoryGroup);
  directoryEntry->setMaxLength(254);
  cl->addWidget(directoryEntry);
  grid->addWidget(directoryGroup, 4, 0, 1, 2);

  auto* buttons = new QHBoxLayout;
  selectButton = new QPushButton(q("&Select"), this);
  selectButton->setToolTip(q("Save selection"));
  cancelButton = new QPushButton(q("&Cancel"), this);
  cancelButton->setToolTip(q("Exit without saving"));
  buttons->addStretch();
  buttons->addWidget(selectButton);
  buttons->addWidget(cancelButton);
  grid->addLayout(buttons, 5, 0, 1, 2);
  grid->setRowStretch(0, 3);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(1, 2);

  if (m.directoryOnly()) {
    masksGroup->hide();
    selectedGroup->hide();
  }
  // The casts give the braced list one element type; the pointers differ in class, so the loop
  // would not compile without them.
  for (QWidget* w : {static_cast<QWidget*>(tree), static_cast<QWidget*>(files),
                     static_cast<QWidget*>(driveList)})
    applyFont(w, kListFont);
  for (QWidget* w : {masksEntry, selectedText, directoryEntry}) applyFont(w, kEntryFont);
  applyReadOnlyColour(selectedText);
  applyReadOnlyColour(directoryEntry);
  if (m.mode() != SelectFiles) applyReadOnlyColour(files);

  connect(driveList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    if (showing_) return;
    model_->chooseDrive(driveList->row(item));
    showModel();
    tree->setFocus();
  });
  // A click on the drive already in use does nothing, so the open directory stays. Activating that
  // same drive, handled above, does choose it again.
  connect(driveList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (showing_ || driveList->row(item) == model_->currentDrive()) return;
    model_->chooseDrive(driveList->row(item));
    showModel();
    tree->setFocus();
  });
  connect(tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    if (showing_) return;
    // The item carries its index in the model's rows, since its place in the nested tree does not
    // give it. Read it before showModel, which clears the tree and deletes the item.
    model_->openRow(item->data(0, Qt::UserRole).toInt());
    showModel();
  });
  // New masks affect only the file list, so the tree is left as it is.
  connect(masksEntry, &QLineEdit::returnPressed, this, [this] {
    model_->setMasks(s(masksEntry->text()));
    showFiles();
    files->setFocus();
  });
  connect(files, &QListWidget::itemSelectionChanged, this, [this] {
    if (showing_) return;
    // The marks are rebuilt whole on each change, as ascending row numbers: with the first and
    // third rows selected the model gets 0 and 2. Rows match model_->files() because showFiles
    // adds them in that order.
    std::vector<int> marked;
    for (int r = 0; r < files->count(); ++r)
      if (files->item(r)->isSelected()) marked.push_back(r);
    model_->setMarks(marked);
    selectedText->setText(q(model_->selectedText()));
  });
  connect(selectButton, &QPushButton::clicked, this, [this] { selectPressed(); });
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

  // The default size is set first, so that a restored place is applied over it.
  resize(sizeHint().expandedTo(QSize(640, 420)));
  restorePlace(this, PlaceTable::First, PositionSlot);
  showModel();
}

DirectoryDialog::~DirectoryDialog() = default;

// Redraws tree, drive, directory and files from the model. The rows are a flat list with levels,
// and byLevel holds the latest item at each depth, from which a row's parent is found.
void DirectoryDialog::showModel() {
  showing_ = true;
  const DirectoryDialogModel& m = *model_;
  tree->clear();
  std::vector<QTreeWidgetItem*> byLevel;
  const int current = m.currentRow();
  QTreeWidgetItem* currentItem = nullptr;
  for (std::size_t i = 0; i < m.rows().size(); ++i) {
    const TreeRow& r = m.rows()[i];
    QTreeWidgetItem* item = nullptr;
    if (r.level == 0 || byLevel.empty())
      item = new QTreeWidgetItem(tree);
    else
      item = new QTreeWidgetItem(byLevel[std::min<std::size_t>(r.level, byLevel.size()) - 1]);
    item->setText(0, q(r.text));
    item->setIcon(0, treeIcon(r.icon));
    item->setData(0, Qt::UserRole, static_cast<int>(i));
    // Drops the entries at this depth and below, so later rows cannot attach to a branch that has
    // ended.
    byLevel.resize(static_cast<std::size_t>(r.level));
    byLevel.push_back(item);
    if (static_cast<int>(i) == current) currentItem = item;
  }
  tree->expandAll();
  if (currentItem) {
    tree->setCurrentItem(currentItem);
    tree->scrollToItem(currentItem);
  }
  driveList->setCurrentRow(m.currentDrive());
  directoryEntry->setText(q(m.path()));
  // Cleared before showFiles, which sets and clears the same flag itself; the flag does not nest.
  showing_ = false;
  showFiles();
}

void DirectoryDialog::showFiles() {
  // Clearing a list with selected rows signals a selection change; without the flag the handler
  // would overwrite the model's marks.
  showing_ = true;
  files->clear();
  for (const ListedFile& f : model_->files()) files->addItem(q(f.name));
  selectedText->setText(q(model_->selectedText()));
  showing_ = false;
}

void DirectoryDialog::openDirectory(const std::string& path) {
  model_->openPath(path);
  showModel();
}

void DirectoryDialog::selectPressed() {
  // Masks edited without Enter count as well (the marks of mode 2 belong
  // to the list as shown, so there the accepted masks stand).
  if (model_->mode() != SelectFiles && model_->masks() != s(masksEntry->text())) {
    model_->setMasks(s(masksEntry->text()));
    showFiles();
  }
  // The model judges the directory text as it stands in the entry. On a refusal the dialog stays
  // open with the focus where input is lacking.
  switch (model_->accept(s(directoryEntry->text()))) {
    case DirectoryDialogModel::Check::NoMasks:
      message("No file extension(s) specified", "Warning!", Icon::Exclamation);
      masksEntry->setFocus();
      return;
    case DirectoryDialogModel::Check::NoFiles:
      message("No file(s) selected", "Warning!", Icon::Exclamation);
      files->setFocus();
      return;
    case DirectoryDialogModel::Check::Ok:
      break;
  }
  accept();
}

// Both accepting and rejecting end here, so the window's place is kept either way, under the same
// table and slot the constructor restores from.
void DirectoryDialog::done(int result) {
  keepPlace(this, PlaceTable::First, PositionSlot);
  QDialog::done(result);
}

// Path and masks are the starting values on entry and the results on return. Cancelling empties
// both, along with the import file list, so a caller that needs the old values must copy them
// first.
bool DIRECTORYDIALOG(int mode, std::string& path, int option, std::string& masks,
                     const std::string& title) {
  DirectoryDialog d(QApplication::activeWindow(), mode, option, path, masks, title);
  const bool selected = qt::execModal(d) == QDialog::Accepted;
  if (!selected) {
    path.clear();
    masks.clear();
    ImportRun.ImpFileList.clear();
    return false;
  }
  // Taken from the model, not the entries, because the model holds what was accepted.
  path = d.model().path();
  masks = d.model().masks();
  return true;
}

}  // namespace vm

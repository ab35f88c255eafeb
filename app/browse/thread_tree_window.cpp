#include "app/browse/thread_tree_window.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "app/browse/window_display.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/settings.h"
#include "lib/files/ui/display_settings.h"
#include "lib/files/ui/window_place.h"
#include "platform/core/logical_thread.h"
#include "platform/core/procedures.h"
#include "platform/core/text.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/events.h"
#include "platform/qt/help_window.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm {
namespace {

// Display settings of the tree: its list's font, and whether the window
// floats on top of the others.
constexpr int kTreeFont = 36;
constexpr int kFloating = 37;
// The list's one column and the window's smallest size, in dialogue units.
constexpr int kColumnWidth = 800;
constexpr int kMinWidth = 100, kMinHeight = 60;

// The window as placed on the screen: its MDI frame when it has one.
QWidget* frameOf(QWidget* window) {
  QWidget* parent = window->parentWidget();
  return parent && parent->inherits("QMdiSubWindow") ? parent : window;
}

}  // namespace

int threadTreeKeyButton(int key, Qt::KeyboardModifiers modifiers) {
  const bool ctrl = modifiers & Qt::ControlModifier;
  switch (key) {
    case Qt::Key_Up:
      return ctrl ? 0 : 2009;
    case Qt::Key_Down:
      return ctrl ? 0 : 2008;
    case Qt::Key_PageUp:
      return ctrl ? 2005 : 2007;
    case Qt::Key_PageDown:
      return ctrl ? 2004 : 2006;
    default:
      return 0;
  }
}

ThreadTreeWindow::ThreadTreeWindow() : ChildWindow(RegistryName, FindGroup) {
  setFont(qt::windowFont());
  setWindowTitle(" Thread Tree");
  list_ = new QTreeWidget(this);
  list_->setColumnCount(1);
  list_->setHeaderHidden(true);
  list_->setRootIsDecorated(true);
  list_->setUniformRowHeights(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setExpandsOnDoubleClick(false);
  list_->setItemsExpandable(false);
  list_->header()->setStretchLastSection(false);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list_->installEventFilter(this);
  // A selection the user makes is a new selection of the list: the
  // highlight goes back to the browse's message, the browse takes the focus.
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (!selecting_) postNewSelection();
  });
  connect(list_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { chosen(item); });
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this,
          [] { HelpWindow::showTopic(QString::fromLatin1(HelpTopic)); });
  // The list fills the window less 4 in width and height.
  auto* layout = new QVBoxLayout(this);
  const qt::BaseUnits u = qt::baseUnits(font());
  const int mx = qt::dluToPixelsX(2, u), my = qt::dluToPixelsY(2, u);
  layout->setContentsMargins(mx, my, mx, my);
  layout->addWidget(list_);
}

ThreadTreeWindow::~ThreadTreeWindow() {
  if (!finished_ && filesOpen_) {
    ScopedLogicalThread on(thread());
    OP_CLOSE(CloseCounted, {MsgNmbrFile, ThreadsFile, PersonFile});
  }
  clearList();
}

// The rows out of the view (collapsed first, so that the view does not
// track every expanded row through the removal), then apart from the
// deepest up, each parent giving up children that have none left: no
// recursion as deep as a reply chain, no search among many siblings.
void ThreadTreeWindow::clearList() {
  const bool selecting = selecting_;
  selecting_ = true;
  list_->collapseAll();
  list_->invisibleRootItem()->takeChildren();  // every row is in items_
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) (*it)->takeChildren();
  for (QTreeWidgetItem* item : items_) delete item;
  items_.clear();
  selecting_ = selecting;
}

int ThreadTreeWindow::slot() const { return Mem.ScrRes == 1 ? PositionSlot : SmallScreenSlot; }

bool ThreadTreeWindow::openTree() {
  ScopedLogicalThread on(thread());
  OP_CLOSE(OpenShared, {MsgNmbrFile, ThreadsFile, PersonFile});
  filesOpen_ = true;
  GlobalRequest = 0;
  GlobalResponse = 0;
  int32_t format = generalSetting(16);
  std::string description, picture;
  SetDate(description, picture);
  if (picture.empty()) {
    // Without a date format there is no tree to show.
    finish();
    deleteLater();
    return false;
  }
  follower_ = std::make_unique<ThreadTreeFollower>(format, picture);
  applyFont(list_, kTreeFont);
  list_->setColumnWidth(0, qt::dluToPixelsX(kColumnWidth, qt::baseUnits(list_->font())));
  setMinimumSize(qt::dluToPixels(QSize(kMinWidth, kMinHeight), font()));
  open();  // shows and registers
  restorePlace(this, PlaceTable::First, slot());
  int32_t floating = 0;
  std::string unused;
  if (Konfig(8, kFloating, floating, unused) && floating != 0) {
    QWidget* w = frameOf(this);
    w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    w->show();
  }
  follower_->clear();
  follow();
  postNewSelection();
  return true;
}

QTreeWidgetItem* ThreadTreeWindow::itemOfRow(int row) const {
  return row >= 0 && row < static_cast<int>(items_.size()) ? items_[row] : nullptr;
}

void ThreadTreeWindow::follow() {
  switch (follower_->reload()) {
    case ThreadTreeFollower::Step::Same:
      return;
    case ThreadTreeFollower::Step::Select:
      postNewSelection();
      return;
    case ThreadTreeFollower::Step::Rebuilt:
      fillList();
      postNewSelection();
      return;
  }
}

void ThreadTreeWindow::fillList() {
  ++fills_;
  selecting_ = true;
  list_->setUpdatesEnabled(false);
  clearList();

  const auto& rows = follower_->tree().rows();
  items_.reserve(rows.size());
  const QIcon branch = style()->standardIcon(QStyle::SP_FileIcon);
  const QIcon reply = style()->standardIcon(QStyle::SP_DirIcon);
  // The last item of each tree level: a row's parent is the last one of
  // the level above it (the rows come depth first).
  std::vector<QTreeWidgetItem*> lastAt;
  QList<QTreeWidgetItem*> top;
  for (size_t r = 0; r < rows.size(); ++r) {
    const ThreadTreeRow& row = rows[r];
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromStdString(toUtf8(row.text)));
    if (row.icon == ThreadTreeFileIcon)
      item->setIcon(0, branch);
    else if (row.icon == ThreadTreeFolderIcon)
      item->setIcon(0, reply);
    if (row.colours[0] >= 0) item->setForeground(0, colourOf(row.colours[0]));
    if (row.colours[1] >= 0) item->setBackground(0, colourOf(row.colours[1]));
    item->setData(0, Qt::UserRole, static_cast<int>(r));
    const size_t level = static_cast<size_t>(std::max(row.treeLevel, 0));
    if (level == 0 || level > lastAt.size()) {
      top.push_back(item);
      lastAt.assign(1, item);
    } else {
      lastAt[level - 1]->addChild(item);
      lastAt.resize(level);
      lastAt.push_back(item);
    }
    items_.push_back(item);
  }
  list_->addTopLevelItems(top);
  list_->expandAll();
  list_->setUpdatesEnabled(true);
  selecting_ = false;
}

void ThreadTreeWindow::postNewSelection() {
  if (selectionPending_) return;
  selectionPending_ = qt::post(thread(), EventNewSelection);
}

void ThreadTreeWindow::selectCurrent() {
  const int row = follower_->currentRow();
  if (QTreeWidgetItem* item = itemOfRow(row)) {
    selecting_ = true;
    list_->setCurrentItem(item);
    list_->scrollToItem(item);
    selecting_ = false;
  }
}

void ThreadTreeWindow::chosen(QTreeWidgetItem* item) {
  if (!item || !follower_ || finished_) return;
  ScopedLogicalThread on(thread());
  const int event = follower_->choose(item->data(0, Qt::UserRole).toInt());
  if (event != 0) toBrowse(event);
  toBrowse(EventFocusBrowse);
}

void ThreadTreeWindow::toBrowse(int event) {
  if (int browse = TmGetId(NotToolsGroup, "", BrowseName)) qt::post(browse, event);
}

bool ThreadTreeWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    if (int button = threadTreeKeyButton(k->key(), k->modifiers())) {
      qt::post(MainWindowThread, qt::EventAccepted, button);
      toBrowse(EventFocusBrowse);
      return true;
    }
  }
  return ChildWindow::eventFilter(watched, event);
}

bool ThreadTreeWindow::onEvent(int event, int control) {
  if (!follower_) return false;
  switch (event) {
    case EventFollow:
      follow();
      return true;
    case EventNewSelection:
      selectionPending_ = false;
      selectCurrent();
      toBrowse(EventFocusBrowse);
      return true;
    case qt::EventCloseDown:
      finish();
      closeDown();
      return true;
    default:
      return false;
  }
}

bool ThreadTreeWindow::closeRequested() {
  finish();
  return true;
}

void ThreadTreeWindow::finish() {
  if (finished_) return;
  finished_ = true;
  ScopedLogicalThread on(thread());
  if (follower_) keepPlace(this, PlaceTable::First, slot());
  toBrowse(EventTreeClosed);
  TmDestroy(thread());
  if (filesOpen_) OP_CLOSE(CloseCounted, {MsgNmbrFile, ThreadsFile, PersonFile});
  filesOpen_ = false;
  GlobalResponse = 2;
  if (follower_) follower_->clear();
}

ThreadTreeWindow* openThreadTree() {
  if (int open = TmGetId(FindGroup, "", ThreadTreeWindow::RegistryName)) {
    qt::post(open, qt::EventActivate);
    return nullptr;
  }
  auto* w = new ThreadTreeWindow;
  return w->openTree() ? w : nullptr;
}

bool followThreadTree() {
  int tree = TmGetId(FindGroup, "", ThreadTreeWindow::RegistryName);
  return tree != 0 && qt::post(tree, ThreadTreeWindow::EventFollow);
}

void THREADTREE() { openThreadTree(); }

void registerThreadTree() {
  registerProcedure("THREADTREE", [] { THREADTREE(); });
}

}  // namespace vm

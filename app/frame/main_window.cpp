/*
 * Draws the main window and carries traffic both ways between Qt and the frame logic. A menu
 * choice or button press is posted to thread 1 as EventAccepted with its use number, and a user's
 * close as EventCloseWindow; start binds that thread to frame_.handleEvent. The logic answers
 * through the FrameView overrides, where refresh copies its enabled states and texts onto the
 * QActions that actions_ holds by use number. The window really closes only when the logic calls
 * closeWindow, which sets closing_ so that closeEvent lets the close through.
 */
#include "app/frame/main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPrintDialog>
#include <QPrinter>
#include <QShortcutEvent>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVariant>

#include "app/frame/menu_items.h"
#include "lib/files/globals.h"
#include "lib/files/ui/preferences_window.h"
#include "platform/core/logical_thread.h"
#include "platform/core/status_line.h"
#include "platform/core/text.h"
#include "platform/qt/child_window.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/events.h"
#include "platform/qt/help_window.h"
#include "platform/qt/resources.h"
#include "platform/qt/thread_hub.h"

namespace vm {
namespace {

// fromStdString expects UTF-8, so the program's own strings are converted first.
QString qs(const std::string& s) { return QString::fromStdString(toUtf8(s)); }

// The menus' keys as the user knows them: the key of a disabled menu of the
// bar neither opens it nor highlights its title, and in an open menu the
// first letter of an item without a key of its own chooses that item (or,
// when several items begin with it, moves to the next of them).
class MenuKeys : public QObject {
 public:
  using QObject::QObject;

 protected:
  // One filter object serves the menu bar and the menus in it. Returning true swallows the event;
  // false leaves it to Qt's normal handling.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Shortcut)
      if (auto* bar = qobject_cast<QMenuBar*>(watched)) {
        const QKeySequence key = static_cast<QShortcutEvent*>(event)->key();
        // The mnemonic of "&Edit" is Alt+E, the same form the shortcut event carries, so the two
        // compare directly. Keys of enabled menus fall through and open them as usual.
        for (QAction* a : bar->actions())
          if (!a->isEnabled() && QKeySequence::mnemonic(a->text()) == key) return true;
      }
    if (event->type() == QEvent::KeyPress)
      if (auto* menu = qobject_cast<QMenu*>(watched))
        return firstLetter(menu, static_cast<QKeyEvent*>(event));
    return false;
  }

 private:
  static QString shown(const QAction* a) {
    // Without the ampersand "Cu&t" reads "Cut", so a first-letter test sees the label and not the
    // marker.
    QString t = a->text();
    return t.remove(QLatin1Char('&'));
  }
  static bool firstLetter(QMenu* menu, QKeyEvent* k) {
    // Combinations with Ctrl or Alt are not first-letter choices and stay with Qt.
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    // Arrows, Return and other keys that do not type one letter or digit are left to the menu.
    if (k->text().size() != 1 || !k->text().at(0).isLetterOrNumber()) return false;
    const QChar typed = k->text().at(0).toUpper();
    // Puts the typed letter in the same form as an item's mnemonic, so that the two can be
    // compared in the loop.
    const QKeySequence asKey = QKeySequence::mnemonic(QStringLiteral("&") + typed);
    QList<QAction*> starting;
    for (QAction* a : menu->actions()) {
      if (a->isSeparator() || !a->isVisible()) continue;
      // This test comes before the one for isEnabled, so a disabled item with this key also ends
      // the search and leaves the press to Qt.
      if (QKeySequence::mnemonic(a->text()) == asKey) return false;  // the menu's own key
      if (QKeySequence::mnemonic(a->text()).isEmpty() && a->isEnabled() &&
          shown(a).startsWith(typed, Qt::CaseInsensitive))
        starting << a;
    }
    if (starting.isEmpty()) return false;
    // A single match is highlighted and then chosen by a Return sent to the menu. That press
    // passes through this filter again, but it carries no text, so firstLetter returns false and
    // the menu acts on it.
    if (starting.size() == 1) {
      menu->setActiveAction(starting.front());
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(menu, &enter);
      return true;
    }
    // indexOf gives -1 when the highlighted item is not among the matches, so the step leads to
    // index 0, the first match. With three matches, index 2 wraps round to 0.
    const qsizetype at = starting.indexOf(menu->activeAction());
    menu->setActiveAction(starting.at((at + 1) % starting.size()));
    return true;
  }
};

// A stand-in icon from the style for each of the toolbar's icon files.
QIcon toolIcon(const std::string& file) {
  // The name up to its first dot picks the picture: "TREE3.ICO" looks for icons/TREE3.png in the
  // resource directory. An existing file wins over the style's icon below.
  QString png =
      resourceDir() + "/icons/" + QString::fromStdString(file).section('.', 0, 0) + ".png";
  if (QFile::exists(png)) return QIcon(png);
  static const QMap<QString, QStyle::StandardPixmap> map = {
      {"IMPORT.ICO", QStyle::SP_ArrowDown},
      {"TIDNING.ICO", QStyle::SP_DriveHDIcon},
      {"SETUP.ICO", QStyle::SP_FileDialogDetailedView},
      {"MAIL16A.ICO", QStyle::SP_DirHomeIcon},
      {"MERGE.ICO", QStyle::SP_BrowserReload},
      {"PERS2.ICO", QStyle::SP_FileDialogContentsView},
      {"DUPL.ICO", QStyle::SP_FileDialogListView},
      {"DOCUMNT.ICO", QStyle::SP_FileIcon},
      {"COUNT.ICO", QStyle::SP_FileDialogInfoView},
      {"TRASH1.ICO", QStyle::SP_TrashIcon},
      {"TOPICS.ICO", QStyle::SP_DirIcon},
      {"ATTACH.ICO", QStyle::SP_DirLinkIcon},
      {"KONTROLL.ICO", QStyle::SP_DialogApplyButton},
      {"ADMIN.ICO", QStyle::SP_ComputerIcon},
      {"EXIT1.ICO", QStyle::SP_DialogCloseButton},
      {"SKRIV7.ICO", QStyle::SP_DialogSaveButton},
      {"TREE3.ICO", QStyle::SP_FileDialogToParent},
      {"SEARCH2.ICO", QStyle::SP_FileDialogStart},
      {"SEARCH3.ICO", QStyle::SP_FileDialogEnd},
      {"VCRFIRST.ICO", QStyle::SP_MediaSkipBackward},
      {"VCRPRIOR.ICO", QStyle::SP_MediaSeekBackward},
      {"VCRUP.ICO", QStyle::SP_ArrowUp},
      {"VCRDOWN.ICO", QStyle::SP_ArrowDown},
      {"VCRNEXT.ICO", QStyle::SP_MediaSeekForward},
      {"VCRLAST.ICO", QStyle::SP_MediaSkipForward},
      {"PREVFILT.ICO", QStyle::SP_ArrowLeft},
      {"FILTER.ICO", QStyle::SP_DialogResetButton},
      {"NEXTFILT.ICO", QStyle::SP_ArrowRight}};
  return QApplication::style()->standardIcon(
      map.value(QString::fromStdString(file), QStyle::SP_CustomBase));
}

}  // namespace

// frame_ is built before the widget pointers and actions_ are initialised. That works because
// MainFrame's constructor only keeps the reference to the view and calls nothing on it.
MainWindow::MainWindow() : frame_(*this) {
  // The font is set first because the dialog unit conversions for the toolbar, status bar and
  // window size measure with font().
  setFont(qt::windowFont());
  setWindowTitle(qs(std::string(MainFrame::ProductCaptionText) + NoActiveDatabase));
  // AASYSTEM.ICO is the default icon of every window of the process.
  QString icon = resourceDir() + "/icons/AASYSTEM.png";
  QApplication::setWindowIcon(QFile::exists(icon)
                                  ? QIcon(icon)
                                  : QApplication::style()->standardIcon(QStyle::SP_DesktopIcon));
  mdi_ = new QMdiArea(this);
  setCentralWidget(mdi_);
  qt::setChildHost([this](QWidget* child) { return mdi_->addSubWindow(child); });
  buildMenus();
  buildToolBar();
  buildStatusBar();
  resize(qt::dluToPixels(QSize(479, 221), font()));
  setStatusLine([this](const std::string& text) { statusBar()->showMessage(qs(text)); });
}

MainWindow::~MainWindow() {
  // Both hooks hold a pointer to this window. They are emptied here so that no later status text
  // or child window is sent to a destroyed object.
  setStatusLine({});
  qt::setChildHost({});
}

void MainWindow::start() {
  // The handler is bound before the frame opens, because open already starts the timer of thread
  // 1.
  qt::startMainThread([this](int e, int c) { frame_.handleEvent(e, c); });
  ScopedLogicalThread on(1);  // the window opens on thread 1
  frame_.open();
}

QAction* MainWindow::makeAction(int use, const QString& text) {
  auto* a = new QAction(text, this);
  // An action with use 0 gets no entry and no connection, so refresh never touches it and choosing
  // it posts nothing.
  if (use != 0) {
    actions_[use] = a;
    connect(a, &QAction::triggered, this,
            [use] { qt::post(MainWindowThread, qt::EventAccepted, use); });
  }
  return a;
}

void MainWindow::buildMenus() {
  auto* keys = new MenuKeys(this);
  menuBar()->installEventFilter(keys);
  // The stack holds the menus still open, with the innermost at the back. After "&File" and "&Task
  // Manager" it has two entries, and the next EndMenu returns to File. The table must start with a
  // Menu and close each one, since back() and pop_back() need an entry.
  std::vector<QMenu*> stack;
  for (const auto& item : vm::menuBar()) {
    QString text = qs(item.text);
    switch (item.kind) {
      case MenuItem::Menu: {
        QMenu* m = menuBar()->addMenu(text);
        if (item.use != 0) actions_[item.use] = m->menuAction();
        m->menuAction()->setStatusTip(qs(item.message));
        // The Window menu is recognised by its exact text. Changing that text in the table would
        // leave windowMenu_ null for the connect below.
        if (item.text == "&Window") windowMenu_ = m;
        m->installEventFilter(keys);
        stack.push_back(m);
        break;
      }
      case MenuItem::Submenu: {
        QMenu* m = stack.back()->addMenu(text);
        actions_[item.use] = m->menuAction();
        m->menuAction()->setStatusTip(qs(item.message));
        m->installEventFilter(keys);
        stack.push_back(m);
        break;
      }
      case MenuItem::Separator:
        stack.back()->addSeparator();
        break;
      case MenuItem::EndMenu:
        stack.pop_back();
        break;
      case MenuItem::Item: {
        QAction* a = makeAction(item.use, text);
        a->setStatusTip(qs(item.message));
        stack.back()->addAction(a);
        break;
      }
    }
  }
  connect(windowMenu_, &QMenu::aboutToShow, this, &MainWindow::fillWindowMenu);
}

// The Window menu: arrange the children, then one entry per open child.
void MainWindow::fillWindowMenu() {
  // The menu is rebuilt each time it is about to show, so its entries match the children open at
  // that moment.
  windowMenu_->clear();
  windowMenu_->addAction(tr("&Cascade"), mdi_, &QMdiArea::cascadeSubWindows);
  windowMenu_->addAction(tr("&Tile"), mdi_, &QMdiArea::tileSubWindows);
  const auto children = mdi_->subWindowList();
  if (!children.isEmpty()) windowMenu_->addSeparator();
  int n = 0;
  for (QMdiSubWindow* child : children) {
    // The first child gets "&1" and its title, so its digit is its key. The title is filled in
    // last, so a percent sign in it is not taken for a place marker.
    QAction* a = windowMenu_->addAction(QString("&%1 %2").arg(++n).arg(child->windowTitle()));
    a->setCheckable(true);
    a->setChecked(child == mdi_->activeSubWindow());
    connect(a, &QAction::triggered, this, [this, child] { mdi_->setActiveSubWindow(child); });
  }
}

void MainWindow::buildToolBar() {
  toolBar_ = addToolBar(QStringLiteral("Tools"));
  toolBar_->setMovable(false);
  toolBar_->setIconSize(qt::dluToPixels(QSize(15, 15), font()) * 0.8);
  for (const auto& b : vm::toolBar()) {
    if (b.gapBefore) toolBar_->addSeparator();
    QAction* a = new QAction(toolIcon(b.icon), qs(b.tip), this);
    a->setStatusTip(qs(b.message));
    // A hidden button still gets its action and its entry in actions_, so refresh keeps its state
    // and texts current.
    a->setVisible(!b.hidden);
    int use = b.use;
    connect(a, &QAction::triggered, this,
            [use] { qt::post(MainWindowThread, qt::EventAccepted, use); });
    actions_[b.use] = a;
    toolBar_->addAction(a);
  }
}

void MainWindow::buildStatusBar() {
  date_ = new QLabel(this);
  time_ = new QLabel(this);
  auto* zone2 = new QLabel(this);
  zone2->setMinimumWidth(qt::dluToPixels(QSize(60, 8), font()).width());
  date_->setMinimumWidth(qt::dluToPixels(QSize(50, 8), font()).width());
  time_->setMinimumWidth(qt::dluToPixels(QSize(35, 8), font()).width());
  statusBar()->addPermanentWidget(zone2);
  statusBar()->addPermanentWidget(date_);
  statusBar()->addPermanentWidget(time_);
}

void MainWindow::showTitle(const std::string& title) { setWindowTitle(qs(title)); }

void MainWindow::refresh() {
  for (auto it = actions_.begin(); it != actions_.end(); ++it) {
    int use = it.key();
    QAction* a = it.value();
    a->setEnabled(frame_.enabled(use));
    std::string text = frame_.text(use);
    // MainFrame stores texts for menu entries only, so for toolbar buttons this is empty and the
    // label stays as it was built.
    if (!text.empty()) a->setText(qs(text));
    // Numbers from -50 down and from 2000 up belong to toolbar buttons; the menu entries between
    // them have no tips.
    if (use <= -50 || use >= 2000) a->setToolTip(tips_ ? qs(frame_.tip(use)) : QString());
    a->setStatusTip(qs(frame_.message(use)));
  }
  // The two "Build Word Index" items serve one engine each: only the
  // active engine's is listed.
  bool words = Mem.IndexType != 0;
  if (QAction* a = actions_.value(-38)) a->setVisible(!words);
  if (QAction* a = actions_.value(-41)) a->setVisible(words);
}

void MainWindow::showClock() {
  date_->setText(qs(frame_.dateText()));
  time_->setText(qs(frame_.timeText()));
}

int MainWindow::activeChildThread() const {
  QMdiSubWindow* child = mdi_->activeSubWindow();
  // A child without the property gives an invalid QVariant, which toInt turns into 0, the same
  // answer as for no child.
  return child ? child->property("vmThread").toInt() : 0;
}

void MainWindow::openHelp(const std::string& topic) {
  HelpWindow::showTopic(QString::fromStdString(topic));
}

void MainWindow::printSetup() {
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  qt::ModalScope modal([&dialog] { dialog.reject(); });
  dialog.exec();
}

void MainWindow::clipboard(int use) {
  QWidget* w = QApplication::focusWidget();
  if (!w) return;
  // Any number other than -22 and -23 pastes.
  const char* slot = use == -22 ? "cut()" : use == -23 ? "copy()" : "paste()";
  // Controls without the command (a list has no cut or paste) ignore it.
  int method = w->metaObject()->indexOfMethod(slot);
  if (method >= 0) w->metaObject()->method(method).invoke(w);
}

bool MainWindow::minimized() const { return isMinimized(); }

WindowRect MainWindow::geometry() const {
  // The base class is named because this override hides Qt's geometry(); an unqualified call would
  // recurse. The position travels as a QSize only to go through the same unit conversion.
  QRect g = QMainWindow::geometry();
  QSize pos = qt::pixelsToDlu(QSize(g.x(), g.y()), font());
  QSize size = qt::pixelsToDlu(g.size(), font());
  return {static_cast<int16_t>(pos.width()), static_cast<int16_t>(pos.height()),
          static_cast<int16_t>(size.width()), static_cast<int16_t>(size.height())};
}

void MainWindow::applyGeometry(const WindowRect& r) {
  QRect px = qt::dluToPixels(QRect(r.x, r.y, r.width, r.height), font());
  // The maximized bit is cleared before the rectangle is applied, and the other state bits are
  // kept. A rectangle without a positive width and height is then skipped, so the window keeps its
  // current size.
  setWindowState(windowState() & ~Qt::WindowMaximized);
  if (px.width() > 0 && px.height() > 0) setGeometry(px);
}

void MainWindow::setToolTips(bool on) {
  tips_ = on;
  // The setting holds for every window of the program, not the frame alone.
  showToolTips(on);
  refresh();
}

void MainWindow::closeWindow() {
  // Must be set before close(), which calls closeEvent at once; otherwise the close would be
  // ignored and posted to thread 1 again.
  closing_ = true;
  close();
  QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->accept();
    return;
  }
  // The close goes through thread 1 (it may be refused while indexing).
  event->ignore();
  qt::post(MainWindowThread, qt::EventCloseWindow);
}

}  // namespace vm

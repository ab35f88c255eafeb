/*
 * Puts the browse logic on screen: it builds the widgets, passes user actions to browse_ and
 * copies the resulting state back in refresh(). Actions that move the list end in afterFill(),
 * which refreshes and queues a look-up that an empty view asked for. Callbacks that move the
 * browse first switch to this window's logical thread, while the frame and the find windows reach
 * it through posted events handled in onEvent(). build() must come before openBrowse(), and
 * finish() does its closing work once, whichever event or request ends the window.
 */
#include "app/browse/browse_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/browse/browse_list.h"
#include "app/browse/browse_window_kinds.h"
#include "app/browse/copy_print_menu.h"
#include "app/browse/window_display.h"
#include "app/frame/main_frame.h"
#include "lib/files/globals.h"
#include "lib/files/settings.h"
#include "lib/wordindex/ui/build_search.h"
#include "platform/core/events.h"
#include "platform/core/logical_thread.h"
#include "platform/core/procedures.h"
#include "platform/core/text.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/events.h"
#include "platform/qt/list_view.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm {
namespace {

// The program's strings are not in UTF-8, so they are converted on the way to Qt and back in
// fromQ().
QString qs(const std::string& s) { return QString::fromStdString(toUtf8(s)); }
std::string fromQ(const QString& s) { return fromUtf8(s.toStdString()); }

// Pane geometry limits in dialogue units.
constexpr int kMinListHeight = 33, kMinTextHeight = 30;

// The entry of a view (the views are numbered from 1).
template <class Kind>
const typename Kind::Entry& entryOf(int view) {
  // The clamp keeps a view number out of range inside the table: view 0 gives the first entry.
  constexpr int count = static_cast<int>(std::size(Kind::Entries));
  return Kind::Entries[std::clamp(view, 1, count) - 1];
}

}  // namespace

// Answers the text colour itself and leaves the other roles to the list's model. The page row's
// tag leads to the browse's row and its colour; an empty answer leaves the view its own colour.
template <class Browse>
QVariant BrowseRowColours<Browse>::data(const QModelIndex& index, int role) const {
  if (role == Qt::ForegroundRole && index.isValid()) {
    const auto& page = browse_.list().page();
    // The view may ask for a row beyond those now on the page.
    if (index.row() < static_cast<int>(page.size())) {
      const auto* r = browse_.row(static_cast<uint32_t>(page[index.row()].tag));
      if (r && r->colour >= 0) return colourOf(r->colour);
    }
    return {};
  }
  return QIdentityProxyModel::data(index, role);
}

// Gives the system's key code for type-ahead, or 0 for a key that is none. Shift+A becomes 65 +
// 256 = 321, and 5 on the keypad becomes 96 + 5 = 101, with or without Shift.
int mailListKeyCode(int key, Qt::KeyboardModifiers modifiers) {
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier)) return 0;
  int shift = (modifiers & Qt::ShiftModifier) ? 256 : 0;  // the system's Shift codes 304-346
  if (key >= Qt::Key_0 && key <= Qt::Key_9)
    return (modifiers & Qt::KeypadModifier) ? 96 + (key - Qt::Key_0) : key + shift;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return key + shift;
  if (key == Qt::Key_Space) return 32;
  return 0;
}

// True tells the caller that a browse of this name is already open and has been asked to come
// forward, so none need be started.
bool activateOpenBrowse(const char* registryName) {
  int open = TmGetId(NotToolsGroup, "", registryName);
  if (open == 0) return false;
  qt::post(open, qt::EventActivate);
  return true;
}

template <class Kind>
QString BrowseWindow<Kind>::screenText(const std::string& text) {
  std::string utf8 = toUtf8(text);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

template <class Kind>
BrowseWindow<Kind>::BrowseWindow() : ChildWindow(Kind::RegistryName, NotToolsGroup) {}

template <class Kind>
void BrowseWindow<Kind>::build() {
  setFont(qt::windowFont());
  setWindowTitle(Kind::Title);
  setMinimumSize(qt::dluToPixels(QSize(Kind::MinimumWidth, 153), font()));
  // The storeView hook is left unset, so the browse logic hands its view block over through the
  // kind.
  typename Kind::Hooks hooks;
  hooks.beep = [] { QApplication::beep(); };
  hooks.postFrame = [](int event) { qt::post(1, event); };
  hooks.toolbar = [](int first, int last, bool on) {
    MainFrame::setBrowseButtons(first, last, on);
  };
  hooks.toolbarText = [](int button, const std::string& text) {
    MainFrame::setBrowseButtonText(button, text);
  };
  hooks.currentChanged = [this] { currentChanged(); };
  browse_ = std::make_unique<Browse>(hooks);

  list_ = new qt::ListView(browse_->list(), columns(), this);
  list_->setRowsToFont();
  colours_ = new BrowseRowColours<Browse>(*browse_, this);
  colours_->setSourceModel(&list_->listModel());
  list_->setModel(colours_);
  // Whenever the list needs filling it runs this: the fill under the window's logical thread, then
  // the refresh of everything around the list.
  list_->setFillLoop([this] {
    ScopedLogicalThread on(thread());
    browse_->fill();
    afterFill();
  });
  // Key presses arrive at the list but context menus at its viewport, so the filter sits on both.
  list_->installEventFilter(this);
  list_->viewport()->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    auto inside = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
    // Moving between widgets of this window is no gain of focus; otherwise each such step would
    // post a refill.
    if (inside(now) && !inside(old)) focusGained();
  });
  connect(list_, &QAbstractItemView::clicked, this, [this] {
    ScopedLogicalThread on(thread());
    if constexpr (Kind::ClickClearsEntry) {
      const auto& e = entryOf<Kind>(browse_->view().view);
      // A click in the list drops text typed into an entry that has no look-up button.
      if (e.tip && !e.button) entry_->clear();
    }
    browse_->fill();
    afterFill();
  });

  QWidget* lower = makeLowerPane();
  splitter_ = new QSplitter(Qt::Vertical, this);
  splitter_->addWidget(list_);
  splitter_->addWidget(lower);
  // Otherwise a drag past the minimum height would fold a pane away altogether.
  splitter_->setChildrenCollapsible(false);
  list_->setMinimumHeight(qt::dluToPixels(QSize(0, kMinListHeight), font()).height());
  text_->setMinimumHeight(qt::dluToPixels(QSize(0, kMinTextHeight), font()).height());
  // A lower pane with a header line needs that height on top, or the header would take it from the
  // text's minimum.
  if (lower != text_)
    lower->setMinimumHeight(
        qt::dluToPixels(QSize(0, kMinTextHeight + Kind::HeaderHeight), font()).height());
  // A bar dragged against either limit stops there with a beep.
  connect(splitter_, &QSplitter::splitterMoved, this, [this, lower] {
    QList<int> sizes = splitter_->sizes();
    if (sizes.size() == 2 &&
        (sizes[0] <= list_->minimumHeight() || sizes[1] <= lower->minimumHeight()))
      QApplication::beep();
  });

  tabs_ = new QTabBar(this);
  for (const auto& t : Kind::Tabs) {
    int i = tabs_->addTab(QString::fromLatin1(t.text));
    tabs_->setTabToolTip(i, QString::fromLatin1(t.tip));
    // Tab indexes count from 0 and views from 1, here and wherever tabs and views meet.
    if (!tabShown(i + 1)) tabs_->setTabVisible(i, false);
  }
  // Hidden until a search has hits; refresh() then shows it.
  tabs_->setTabVisible(Kind::SearchTab - 1, false);
  // Connected after the tabs are added, because adding the first one already makes it current and
  // emits this signal, at a time when entry_ does not exist yet.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int i) { tabChosen(i); });

  label_ = new QLabel(this);
  entry_ = new QLineEdit(this);
  lookup_ = new QToolButton(this);
  lookup_->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  bookmark_ = new QToolButton(this);
  bookmark_->setIcon(style()->standardIcon(QStyle::SP_DialogNoButton));
  bookmark_->setToolTip("Set BookMark");
  previousHit_ = new QToolButton(this);
  previousHit_->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  previousHit_->setToolTip("Locate previous search hit instance");
  nextHit_ = new QToolButton(this);
  nextHit_->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  nextHit_->setToolTip("Locate next search hit instance");
  previousPage_ = new QToolButton(this);
  previousPage_->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
  nextPage_ = new QToolButton(this);
  nextPage_->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
  // Makes the slot of a text pane button: it calls the given member on the pane, redraws, and
  // returns the focus to the list where asked.
  auto paneAction = [this](auto action, bool focusList) {
    return [this, action, focusList] {
      ScopedLogicalThread on(thread());
      (browse_->textPane().*action)();
      refresh();
      if (focusList) list_->setFocus();
    };
  };
  constexpr bool hitFocus = Kind::HitButtonsFocusList;
  connect(previousHit_, &QToolButton::clicked, this,
          paneAction(&MailTextPane::previousHit, hitFocus));
  connect(nextHit_, &QToolButton::clicked, this, paneAction(&MailTextPane::nextHit, hitFocus));
  connect(previousPage_, &QToolButton::clicked, this,
          paneAction(&MailTextPane::previousPage, false));
  connect(nextPage_, &QToolButton::clicked, this, paneAction(&MailTextPane::nextPage, false));
  close_ = new QPushButton("Close", this);
  connect(entry_, &QLineEdit::returnPressed, this, [this] { entryAccepted(false); });
  connect(lookup_, &QToolButton::clicked, this, [this] { entryAccepted(true); });
  connect(bookmark_, &QToolButton::clicked, this, [this] {
    ScopedLogicalThread on(thread());
    browse_->toggleBookmark();
    refresh();
  });
  // Posted, so that the button takes the same path through onEvent() as other closes and the find
  // windows go first.
  connect(close_, &QPushButton::clicked, this, [this] { qt::post(thread(), Kind::EventClose); });

  auto* filters = new QHBoxLayout;
  filters->addWidget(label_);
  filters->addWidget(entry_, 1);
  filters->addWidget(lookup_);
  filters->addStretch();
  filters->addWidget(bookmark_);
  filters->addWidget(previousHit_);
  filters->addWidget(nextHit_);
  filters->addWidget(previousPage_);
  filters->addWidget(nextPage_);
  filters->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(splitter_, 1);
  layout->addWidget(tabs_);
  layout->addLayout(filters);
  resize(qt::dluToPixels(QSize(533, 313), font()));
}

template <class Kind>
QPlainTextEdit* BrowseWindow<Kind>::makeText(QWidget* parent) {
  text_ = new QPlainTextEdit(parent);
  text_->setReadOnly(true);
  text_->setFont(QFont("Liberation Mono", 9));  // until the settings are read at open
  // The selection stays visible while the list has the focus.
  QPalette p = text_->palette();
  p.setColor(QPalette::Inactive, QPalette::Highlight,
             p.color(QPalette::Active, QPalette::Highlight));
  p.setColor(QPalette::Inactive, QPalette::HighlightedText,
             p.color(QPalette::Active, QPalette::HighlightedText));
  text_->setPalette(p);
  return text_;
}

template <class Kind>
QWidget* BrowseWindow<Kind>::makeLowerPane() {
  // By default the text is the whole lower pane; build() compares the two to learn whether a
  // header takes extra height.
  return makeText(this);
}

template <class Kind>
BrowseWindow<Kind>::~BrowseWindow() {
  // Reached when the window goes without finish(): the files are still closed, but no layout is
  // saved. browse_ is null if build() never ran.
  if (!finished_ && browse_) {
    ScopedLogicalThread on(thread());
    browse_->close();
  }
}

template <class Kind>
QWidget* BrowseWindow<Kind>::frameWidget() {
  // Position and size belong to the parent that frames this window, when there is one.
  return parentWidget() ? parentWidget() : this;
}

template <class Kind>
void BrowseWindow<Kind>::setEntryFonts() {
  entry_->setFont(settingFont(35, entry_->font()));
}

template <class Kind>
void BrowseWindow<Kind>::openBrowse() {
  list_->setFont(settingFont(33, list_->font()));
  text_->setFont(settingFont(34, text_->font()));
  setEntryFonts();
  open();  // registers and shows; the thread exists from here on
  restoreLayout();
  {
    ScopedLogicalThread on(thread());
    // Must be set before open(), which already runs the first fill.
    browse_->list().setProp(PropVisibleRows, 10);
    browse_->open();
  }
  afterFill();
  list_->setFocus();
  // Posted, so the question about the marked database comes after the opening is complete.
  if (browse_->databaseStatus() == StatusDelete) qt::post(thread(), Kind::EventAskDelete);
  opened();
}

template <class Kind>
void BrowseWindow<Kind>::afterFill() {
  refresh();
  // Several fills may pass before the timer fires; the flag lets them queue one look-up between
  // them.
  if (browse_->lookupPending() && !lookupQueued_) {
    lookupQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      lookupQueued_ = false;
      // The window may have been closed between queueing and firing.
      if (finished_ || closedDown()) return;
      ScopedLogicalThread on(thread());
      browse_->runPendingLookup();
      refresh();
    });
  }
}

template <class Kind>
void BrowseWindow<Kind>::refresh() {
  const auto& v = browse_->view();
  const auto& f = browse_->fields();
  setWindowTitle(qs(browse_->title()));
  // The calls below can emit currentChanged; the flag makes tabChosen() ignore it, so a redraw
  // does not change the view.
  updatingTabs_ = true;
  tabs_->setTabVisible(Kind::SearchTab - 1, browse_->searchTabVisible());
  tabs_->setCurrentIndex(v.view - 1);
  // The current view's tab in the highlight colour of the display settings.
  int32_t highlight = displaySetting(22, 255);
  // An invalid QColor gives a tab its normal text colour back, which undoes the highlight of the
  // view just left.
  for (int i = 0; i < tabs_->count(); ++i)
    tabs_->setTabTextColor(i, i == v.view - 1 ? colourOf(highlight) : QColor());
  updatingTabs_ = false;
  label_->setText(qs(Kind::filterLabel(*browse_)));
  const auto& e = entryOf<Kind>(v.view);
  entry_->setVisible(e.tip != nullptr);
  lookup_->setVisible(e.button != nullptr);
  entry_->setToolTip(e.tip ? QString::fromLatin1(e.tip) : QString());
  if (e.length > 0) entry_->setMaxLength(e.length);
  if (e.button) lookup_->setToolTip(QString::fromLatin1(e.button));
  // Puts the accepted text back, dropping anything typed but not accepted. A date locator has no
  // stored text, so what is being typed there stays.
  if (!e.locator) entry_->setText(qs(e.text ? f.*e.text : std::string()));
  refreshMore();
  bookmark_->setToolTip(browse_->bookmarkSet() ? "Reset to BookMark" : "Set BookMark");
  bookmark_->setIcon(style()->standardIcon(browse_->bookmarkSet() ? QStyle::SP_MessageBoxWarning
                                                                  : QStyle::SP_DialogNoButton));
  const MailTextPane& pane = browse_->textPane();
  previousPage_->setVisible(pane.pages() > 0);
  nextPage_->setVisible(pane.pages() > 0);
  previousPage_->setEnabled(pane.previousPageEnabled());
  nextPage_->setEnabled(pane.nextPageEnabled());
  previousHit_->setVisible(pane.hitButtonsShown());
  nextHit_->setVisible(pane.hitButtonsShown());
  previousHit_->setEnabled(pane.previousHitEnabled());
  nextHit_->setEnabled(pane.nextHitEnabled());
  QString shown = screenText(pane.text());
  // Setting the text rebuilds the whole document, so unchanged text is left in place.
  if (text_->toPlainText() != shown) text_->setPlainText(shown);
  WordSpan sel = pane.pageSelection();
  QTextCursor cursor(text_->document());
  // Positions in the span count from 1, and a start of 0 means no selection; the cursor then goes
  // to the top of the text.
  if (sel.start > 0) {
    cursor.setPosition(MailTextPane::paneIndex(pane.text(), sel.start));
    // The span's end is its last character, while a cursor stands between characters, hence the 1:
    // indexes 4 to 6 select from 4 to 7, three characters.
    cursor.setPosition(MailTextPane::paneIndex(pane.text(), sel.end) + 1, QTextCursor::KeepAnchor);
  }
  text_->setTextCursor(cursor);
  text_->ensureCursorVisible();
  // A changed row colour is not announced by the model, so the repaint is asked for here.
  list_->viewport()->update();
}

template <class Kind>
void BrowseWindow<Kind>::tabChosen(int index) {
  if (updatingTabs_) return;
  ScopedLogicalThread on(thread());
  browse_->changeView(index + 1);
  // refresh() fills in the other entries anew but leaves a date locator alone, which would
  // otherwise keep the text of the view just left.
  entry_->clear();
  afterFill();
  list_->setFocus();
}

template <class Kind>
void BrowseWindow<Kind>::entryAccepted(bool forceList) {
  ScopedLogicalThread on(thread());
  const auto& e = entryOf<Kind>(browse_->view().view);
  // The current view decides what the entry means: a date to locate, a text to accept, or nothing
  // at all.
  if (e.locator) {
    browse_->locateDate(parseLocatorDate(entry_->text()));
    entry_->clear();
  } else if (e.text) {
    // An entry without a look-up button is taken once and cleared.
    browse_->acceptEntry(e.entry, fromQ(entry_->text()), forceList && e.button);
    if (!e.button) entry_->clear();
  } else {
    return;
  }
  afterFill();
  list_->setFocus();
}

template <class Kind>
bool BrowseWindow<Kind>::listKey(int key, Qt::KeyboardModifiers modifiers) {
  ScopedLogicalThread on(thread());
  bool ctrl = modifiers & Qt::ControlModifier;
  if (ctrl && (key == Qt::Key_Up || key == Qt::Key_Down)) {
    // Posted as the same events that onEvent() turns into steps to the previous or next one.
    qt::post(thread(), key == Qt::Key_Up ? Kind::EventPreviousStep : Kind::EventNextStep);
    return true;
  }
  if (ctrl && key == Qt::Key_F) return filterKey();
  if (key == Qt::Key_Delete) {
    statusPopup(Kind::DeletePreset);
  } else {
    int code = mailListKeyCode(key, modifiers);
    // False hands the key back to the list, whose own handling of the arrow and page keys depends
    // on it.
    if (code == 0 || !browse_->typeAhead(code)) return false;
  }
  afterFill();
  return true;
}

// The status popup for the selected row and the rows around it; a preset
// choice (the Delete key's) is used without the menu.
template <class Kind>
void BrowseWindow<Kind>::statusPopup(int preset) {
  // The row points into the browse's rows, so it is used before anything here can fill the list
  // again.
  const Row* row = browse_->selectedRow();
  if (!row) return;
  uint8_t status = 0;
  // A result of 0 means that nothing was chosen, and status is then not used.
  int choice = Kind::statusPopup(preset, *row, status);
  if (choice != 0) browse_->statusChanged(choice, status);
  refresh();
  // The question about the database follows the menu, not the Delete key, whose preset is not 0.
  if ((choice != 0 || Kind::AskDeleteWithoutChoice) && browse_->databaseStatus() == StatusDelete &&
      preset == 0)
    qt::post(thread(), Kind::EventAskDelete);
}

template <class Kind>
bool BrowseWindow<Kind>::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::ContextMenu) {
    ScopedLogicalThread on(thread());
    statusPopup(0);
    return true;
  }
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    // A key taken here is kept from the list; the others go on to it.
    if (listKey(k->key(), k->modifiers())) return true;
  }
  return ChildWindow::eventFilter(watched, event);
}

template <class Kind>
void BrowseWindow<Kind>::askDeleteDatabase() {
  // Cancel is the default, and the answer when nobody can be asked.
  if (!ConfirmDatabaseDeletion()) return;
  // The deletion is left to thread 1; this window just closes, which releases its files.
  qt::post(1, ev::DeleteMarkedDatabase);
  qt::post(thread(), Kind::EventClose);
}

// The frame's toolbar buttons for the list, re-posted to this window.
template <class Kind>
bool BrowseWindow<Kind>::toolbarButton(int use) {
  switch (use) {
    case PreviousPerson:
    case NextPerson:
      Kind::step(*browse_, use);
      break;
    case FilterPerson:
      // False means that there is nothing to redraw, but the button still counts as handled.
      if (!filterButton()) return true;
      break;
    case LastRowButton:
      browse_->lastRow();
      break;
    case FirstRowButton:
      browse_->firstRow();
      break;
    case PageDownButton:
    case PageUpButton:
    case ScrollDownButton:
    case ScrollUpButton: {
      // The page and row buttons, in the order of the buttons.
      static constexpr int moves[] = {PageDown, PageUp, ScrollDown, ScrollUp};
      // moves is indexed by the distance from PageDownButton, so a distance of 2 gives ScrollDown.
      // The assertion compares the count alone; the order has to follow the buttons by hand.
      static_assert(ScrollUpButton - PageDownButton + 1 == std::size(moves));
      // The move is just noted in the list engine, and the fill carries it out.
      browse_->list().post(moves[use - PageDownButton]);
      browse_->fill();
      break;
    }
    default:
      return false;
  }
  afterFill();
  list_->setFocus();
  return true;
}

template <class Kind>
void BrowseWindow<Kind>::focusGained() {
  if (finished_ || closedDown()) return;
  if (!focusSeen_) {
    // The list was filled at the opening.
    focusSeen_ = true;
    list_->setFocus();
    return;
  }
  // Posted, so the refill waits until Qt has finished moving the focus.
  qt::post(thread(), Kind::EventRefill);
}

template <class Kind>
void BrowseWindow<Kind>::currentChanged() {
  // Without an open topic tree there is nobody to tell about the new message.
  if (topicTreeOpen_) qt::post(thread(), Kind::EventTellTopicTree);
}

// The message a find window (or the thread tree) asks for, in the current
// view.
template <class Kind>
void BrowseWindow<Kind>::showFound() {
  // The current view is copied, because showRequest() overwrites the browse's own block while it
  // still works with the request.
  typename Kind::Request v = browse_->view();
  browse_->showRequest(v, ShowMsgId, false);
  // A search in a find window locks the tabs and the entry; showing its result unlocks them.
  tabs_->setEnabled(true);
  entry_->setEnabled(true);
  afterFill();
  toFront();
}

template <class Kind>
bool BrowseWindow<Kind>::onEvent(int event, int control) {
  switch (event) {
    case qt::EventAccepted:
      return toolbarButton(control);
    case Kind::EventRefill: {
      // The guarded pointer turns null if the widget is destroyed during the refill, so the focus
      // is not given to a dead widget.
      QPointer<QWidget> focused = QApplication::focusWidget();
      // The selection must be set up before the restart, so that the refill ends on the row the
      // user was on.
      browse_->list().setProp(PropSelectRow, browse_->list().prop(PropCurrentRow));
      browse_->list().setProp(PropKeepSelected, 1);
      browse_->list().setProp(PropState, ListRestart);
      browse_->fill();
      afterFill();
      if (focused && isAncestorOf(focused)) focused->setFocus();
      return true;
    }
    case Kind::EventClose: {
      // The find windows (and the trees) close first.
      std::vector<RegistryEntry> finders;
      // While find windows are open the close is put off: they are told to end, and this event
      // comes again when the registry changes, until the query finds none.
      if (TmQuery(FindGroup, finders)) {
        TmDestroyGroup(FindGroup);
        qt::postWhenRegistryChanges(thread(), Kind::EventClose);
        return true;
      }
      finish();
      closeDown();
      return true;
    }
    case qt::EventCloseDown:
      // Unlike EventClose, this one does not wait for the find windows.
      finish();
      closeDown();
      return true;
    case Kind::EventAskDelete:
      askDeleteDatabase();
      return true;
    case Kind::EventFocusList:
      list_->setFocus();
      return true;
    case Kind::EventRecount:
      // The counts alone change here; the list is not filled again.
      browse_->recount();
      refresh();
      return true;
    case Kind::EventPreviousStep:
    case Kind::EventNextStep:
      Kind::step(*browse_, event == Kind::EventNextStep ? NextPerson : PreviousPerson);
      afterFill();
      list_->setFocus();
      return true;
    case Kind::EventFindStarted:
      tabs_->setEnabled(false);
      entry_->setEnabled(false);
      return true;
    case Kind::EventFindDone:
      tabs_->setEnabled(true);
      entry_->setEnabled(true);
      return true;
    case Kind::EventFindShow:
    case Kind::EventFindShowToo:
      showFound();
      return true;
    case Kind::EventShowRequest: {
      typename Kind::Request v;
      Kind::fetchView(v);
      // The view block comes from fetchView() and the message id from ShowMsgId. The true sets a
      // bookmark at the place being left, so the user can return to it.
      browse_->showRequest(v, ShowMsgId, true);
      afterFill();
      return true;
    }
    case ev::CopyMessage:
    case ev::CopyMessageToFile:
    case ev::AppendMessageToFile:
    case ev::CopyThreadToFile:
    case ev::AppendThreadToFile:
    case ev::PrintMessage:
    case ev::PrintThread:
      if (const Row* row = browse_->selectedRow())
        CopyPrintEvent(Kind::MessagesKind, Kind::rowId(*row), event);
      return true;
    case ev::CopyPrintMenu:
      list_->setFocus();
      if (const Row* row = browse_->selectedRow())
        CopyPrintPopup(Kind::rowId(*row), Kind::MessagesKind);
      return true;
    case Kind::EventStandardSearch:
      startFinder(Kind::FindName, Kind::FindProcedure);
      return true;
    case Kind::EventAttachTopics:
      // Set when the tree is started; a tree that is already open is just brought forward and
      // leaves the flag alone.
      if (startFinder("Classify", "CLASSIFY")) topicTreeOpen_ = true;
      return true;
    case Kind::EventTopicTreeClosed:
      topicTreeOpen_ = false;
      return true;
    case Kind::EventTellTopicTree:
      // The tree is looked up at delivery, as it may have closed after this event was posted.
      if (int tree = TmGetId(FindGroup, "", "Classify")) qt::post(tree, Kind::EventAttachTopics);
      return true;
    case Kind::EventProfessionalSearch: {
      if (Mem.IndexType != 1) return true;
      SearchLists& l = search_;
      // search_ belongs to the window, so the terms and the phrase stay for the next search; the
      // hits and words of the last one are dropped.
      l.results.clear();
      l.words.clear();
      ui::BUILDSEARCH(l.results, l.words, l.orTerms, l.andTerms, l.phrase, Kind::MessagesKind,
                      l.found, l.state);
      std::vector<uint32_t> ids;
      for (const auto& hit : l.results) ids.push_back(hit.id);
      // Called without hits too: an empty list hides the search tab.
      browse_->fillSearch(ids, l.words, l.phrase);
      afterFill();
      return true;
    }
    default:
      return kindEvent(event);
  }
}

// A find window or the topic tree: brought to the front when open, else
// started on a thread of its own; true when it was started.
template <class Kind>
bool BrowseWindow<Kind>::startFinder(const char* registryName, const char* procedure) {
  if (int open = TmGetId(FindGroup, "", registryName)) {
    qt::post(open, qt::EventActivate);
    return false;
  }
  return startProcedure(procedure);
}

template <class Kind>
bool BrowseWindow<Kind>::closeRequested() {
  std::vector<RegistryEntry> finders;
  // With find windows open, false holds the close back; the posted event closes them first and
  // then this window.
  if (TmQuery(FindGroup, finders)) {
    saveLayout();
    qt::post(thread(), Kind::EventClose);
    return false;
  }
  finish();
  return true;
}

template <class Kind>
void BrowseWindow<Kind>::finish() {
  if (finished_) return;
  // Set before the work starts, so that neither a second call nor the destructor closes the browse
  // again.
  finished_ = true;
  saveLayout();
  ScopedLogicalThread on(thread());
  browse_->close();
  // The list's buttons have nothing left to move.
  MainFrame::setBrowseButtons(PreviousPersonButton, LastBrowseButton, false);
  // Posted directly and not through the browse's tellFrame(), so the frame hears it whatever it
  // was told last.
  qt::post(1, EventNoRows);
}

template <class Kind>
void BrowseWindow<Kind>::restoreLayout() {
  WindowRect r;
  int slot = Mem.ScrRes == 1 ? Kind::PositionSlot : Kind::SmallScreenSlot;
  // Without a stored rectangle, or with one that has no size, the window keeps the size given in
  // build().
  if (WindowPos(3, slot, r) && r.width > 0 && r.height > 0)
    frameWidget()->setGeometry(qt::dluToPixels(QRect(r.x, r.y, r.width, r.height), font()));
  int16_t widths[5] = {};
  HeaderWidths columns(list_->horizontalHeader(), font());
  // Lists that cannot be read keep the list's own widths.
  static_cast<void>(ListCol(3, &columns, Kind::ColumnList, Kind::SavedColumns, widths));
  if (!ListCol(3, nullptr, Kind::PaneList, 5, widths)) return;
  if (paneGeometryAtDefaults(widths)) {
    splitter_->setSizes({1, 1});  // shared out in proportion
  } else if (widths[0] > 0 && widths[2] > 0) {
    qt::BaseUnits u = qt::baseUnits(font());
    // Value 0 is the list's height and value 2 the text's without its header, which is added back
    // here because saveLayout() takes it off. Both are raised to their minimum first.
    splitter_->setSizes(
        {qt::dluToPixelsY(std::max<int>(widths[0], kMinListHeight), u),
         qt::dluToPixelsY(std::max<int>(widths[2], kMinTextHeight) + Kind::HeaderHeight, u)});
  }
}

template <class Kind>
void BrowseWindow<Kind>::saveLayout() {
  QWidget* w = frameWidget();
  // The geometry of a minimised window is not worth restoring, so the stored layout stays as it
  // was.
  if (w->isMinimized()) return;
  qt::BaseUnits u = qt::baseUnits(font());
  QRect g = w->geometry();
  WindowRect r;
  // Kept in dialogue units, which follow the font, so restoreLayout() can turn them back into
  // pixels under another font size.
  r.x = static_cast<int16_t>(qt::pixelsToDluX(g.x(), u));
  r.y = static_cast<int16_t>(qt::pixelsToDluY(g.y(), u));
  r.width = static_cast<int16_t>(qt::pixelsToDluX(g.width(), u));
  r.height = static_cast<int16_t>(qt::pixelsToDluY(g.height(), u));
  // Into the settings image, saved with the program's settings; a value
  // out of range is left as it was.
  static_cast<void>(WindowPos(2, Mem.ScrRes == 1 ? Kind::PositionSlot : Kind::SmallScreenSlot, r));
  int16_t widths[5] = {};
  HeaderWidths columns(list_->horizontalHeader(), font());
  static_cast<void>(ListCol(2, &columns, Kind::ColumnList, Kind::SavedColumns, widths));
  QList<int> sizes = splitter_->sizes();
  if (sizes.size() == 2) {
    int list = qt::pixelsToDluY(sizes[0], u), text = qt::pixelsToDluY(sizes[1], u);
    // A header line above the text takes its share of the lower pane.
    if constexpr (Kind::HeaderHeight > 0)
      text = std::max(kMinTextHeight, text - Kind::HeaderHeight);
    int bar = 23 + list;
    // A list of 100 and a text of 80 without a header give a bar at 123 and the values 100, 123,
    // 80, 127 and 83. restoreLayout() sizes the panes from the first and the third.
    int16_t pane[5] = {static_cast<int16_t>(list), static_cast<int16_t>(bar),
                       static_cast<int16_t>(text), static_cast<int16_t>(bar + 4),
                       static_cast<int16_t>(text + Kind::HeaderHeight + 3)};
    static_cast<void>(ListCol(2, nullptr, Kind::PaneList, 5, pane));
  }
}

// The template members are defined in this .cpp file, so each kind of browse has to be
// instantiated here for other units to link to it.
template class BrowseRowColours<MailBrowse>;
template class BrowseRowColours<ForumBrowse>;
template class BrowseWindow<MailBrowseKind>;
template class BrowseWindow<ForumBrowseKind>;

}  // namespace vm

#include "app/browse/mail_browse_window.h"

#include <QApplication>
#include <QDate>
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

#include "app/browse/copy_print_menu.h"
#include "app/browse/find_window.h"
#include "app/browse/pick_list_window.h"
#include "app/browse/status_popups.h"
#include "app/browse/window_display.h"
#include "app/frame/dispatcher.h"
#include "app/frame/main_frame.h"
#include "lib/files/globals.h"
#include "lib/files/settings.h"
#include "lib/wordindex/ui/build_search.h"
#include "platform/core/clock.h"
#include "platform/core/logical_thread.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/events.h"
#include "platform/qt/list_view.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(toUtf8(s)); }
std::string fromQ(const QString& s) { return fromUtf8(s.toStdString()); }

struct TabText {
  const char* text;
  const char* tip;
};
constexpr TabText kTabs[] = {
    {"&Date", "Sort by mail date"},         {"Su&bject", "Sort by mail subject"},
    {"&Partner", "Sort by mail partner"},   {"&Sender", "Sort by mail sender"},
    {"&Receiver", "Sort by mail receiver"}, {"&KeyWord", "Filter by key word string"},
    {"&Topic", "Filter by topic"},          {"Sear&ch", "Show search result set"},
};

// Tips of the entry and its look-up button per view (3 to 7).
struct EntryTips {
  const char* entry;
  const char* button;
};
constexpr EntryTips kEntryTips[] = {
    {"Limit view to chosen mail partner", "Look up mail partner"},
    {"Limit view to chosen sender", "Look up sender"},
    {"Limit view to chosen receiver", "Look up receiver"},
    {"View mail messages containing this key word", "Look up keyword"},
    {"View mail messages associated with this topic", "Look up topic"},
};

// Pane geometry limits in dialogue units.
constexpr int kMinListHeight = 33, kMinTextHeight = 30;

}  // namespace

QVariant MailRowColours::data(const QModelIndex& index, int role) const {
  if (role == Qt::ForegroundRole && index.isValid()) {
    const auto& page = browse_.list().page();
    if (index.row() < static_cast<int>(page.size())) {
      const MailListRow* r = browse_.row(static_cast<uint32_t>(page[index.row()].tag));
      if (r && r->colour >= 0) return colourOf(r->colour);
    }
    return {};
  }
  return QIdentityProxyModel::data(index, role);
}

int mailListKeyCode(int key, Qt::KeyboardModifiers modifiers) {
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier)) return 0;
  int shift = (modifiers & Qt::ShiftModifier) ? 256 : 0;  // the system's Shift codes 304-346
  if (key >= Qt::Key_0 && key <= Qt::Key_9)
    return (modifiers & Qt::KeypadModifier) ? 96 + (key - Qt::Key_0) : key + shift;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return key + shift;
  if (key == Qt::Key_Space) return 32;
  return 0;
}

QString MailBrowseWindow::screenText(const std::string& text) {
  std::string utf8 = toUtf8(text);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

MailBrowseWindow::MailBrowseWindow() : ChildWindow(RegistryName, NotToolsGroup) {
  setFont(qt::windowFont());
  setWindowTitle("Mail Messages []");
  setMinimumSize(qt::dluToPixels(QSize(350, 153), font()));
  MailBrowseHooks hooks;
  hooks.beep = [] { QApplication::beep(); };
  hooks.postFrame = [](int event) { qt::post(1, event); };
  hooks.toolbar = [](int first, int last, bool on) {
    MainFrame::setBrowseButtons(first, last, on);
  };
  hooks.toolbarText = [](int button, const std::string& text) {
    MainFrame::setBrowseButtonText(button, text);
  };
  hooks.currentChanged = [this] {
    if (topicTreeOpen_) qt::post(thread(), EventTellTopicTree);
  };
  browse_ = std::make_unique<MailBrowse>(hooks);

  list_ =
      new qt::ListView(browse_->list(), {"Date", "Time", "Subject", "Sender", "Receiver"}, this);
  list_->setRowsToFont();
  colours_ = new MailRowColours(*browse_, this);
  colours_->setSourceModel(&list_->listModel());
  list_->setModel(colours_);
  list_->setFillLoop([this] {
    ScopedLogicalThread on(thread());
    browse_->fill();
    afterFill();
  });
  list_->installEventFilter(this);
  list_->viewport()->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    auto inside = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
    if (inside(now) && !inside(old)) focusGained();
  });
  connect(list_, &QAbstractItemView::clicked, this, [this] {
    ScopedLogicalThread on(thread());
    browse_->fill();
    afterFill();
  });

  text_ = new QPlainTextEdit(this);
  text_->setReadOnly(true);
  text_->setFont(QFont("Liberation Mono", 9));  // until the settings are read at open
  // The selection stays visible while the list has the focus.
  QPalette p = text_->palette();
  p.setColor(QPalette::Inactive, QPalette::Highlight,
             p.color(QPalette::Active, QPalette::Highlight));
  p.setColor(QPalette::Inactive, QPalette::HighlightedText,
             p.color(QPalette::Active, QPalette::HighlightedText));
  text_->setPalette(p);

  splitter_ = new QSplitter(Qt::Vertical, this);
  splitter_->addWidget(list_);
  splitter_->addWidget(text_);
  splitter_->setChildrenCollapsible(false);
  list_->setMinimumHeight(qt::dluToPixels(QSize(0, kMinListHeight), font()).height());
  text_->setMinimumHeight(qt::dluToPixels(QSize(0, kMinTextHeight), font()).height());
  // A bar dragged against either limit stops there with a beep.
  connect(splitter_, &QSplitter::splitterMoved, this, [this] {
    QList<int> sizes = splitter_->sizes();
    if (sizes.size() == 2 &&
        (sizes[0] <= list_->minimumHeight() || sizes[1] <= text_->minimumHeight()))
      QApplication::beep();
  });

  tabs_ = new QTabBar(this);
  for (const auto& t : kTabs) {
    int i = tabs_->addTab(QString::fromLatin1(t.text));
    tabs_->setTabToolTip(i, QString::fromLatin1(t.tip));
  }
  tabs_->setTabVisible(SearchView - 1, false);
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
  connect(previousHit_, &QToolButton::clicked, this, [this] {
    ScopedLogicalThread on(thread());
    browse_->textPane().previousHit();
    refresh();
    list_->setFocus();
  });
  connect(nextHit_, &QToolButton::clicked, this, [this] {
    ScopedLogicalThread on(thread());
    browse_->textPane().nextHit();
    refresh();
    list_->setFocus();
  });
  previousPage_ = new QToolButton(this);
  previousPage_->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
  nextPage_ = new QToolButton(this);
  nextPage_->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
  connect(previousPage_, &QToolButton::clicked, this, [this] {
    ScopedLogicalThread on(thread());
    browse_->textPane().previousPage();
    refresh();
  });
  connect(nextPage_, &QToolButton::clicked, this, [this] {
    ScopedLogicalThread on(thread());
    browse_->textPane().nextPage();
    refresh();
  });
  close_ = new QPushButton("Close", this);
  connect(entry_, &QLineEdit::returnPressed, this, [this] { entryAccepted(false); });
  connect(lookup_, &QToolButton::clicked, this, [this] { entryAccepted(true); });
  connect(bookmark_, &QToolButton::clicked, this, [this] {
    ScopedLogicalThread on(thread());
    browse_->toggleBookmark();
    refresh();
  });
  connect(close_, &QPushButton::clicked, this, [this] { qt::post(thread(), EventClose); });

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

MailBrowseWindow::~MailBrowseWindow() {
  if (!finished_ && browse_) {
    ScopedLogicalThread on(thread());
    browse_->close();
  }
}

QWidget* MailBrowseWindow::frameWidget() { return parentWidget() ? parentWidget() : this; }

void MailBrowseWindow::openBrowse() {
  list_->setFont(settingFont(33, list_->font()));
  text_->setFont(settingFont(34, text_->font()));
  entry_->setFont(settingFont(35, entry_->font()));
  open();  // registers and shows; the thread exists from here on
  restoreLayout();
  {
    ScopedLogicalThread on(thread());
    browse_->list().setProp(PropVisibleRows, 10);
    browse_->open();
  }
  afterFill();
  list_->setFocus();
  if (browse_->databaseStatus() == StatusDelete) qt::post(thread(), EventAskDelete);
}

void MailBrowseWindow::afterFill() {
  refresh();
  if (browse_->lookupPending() && !lookupQueued_) {
    lookupQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      lookupQueued_ = false;
      if (finished_ || closedDown()) return;
      ScopedLogicalThread on(thread());
      browse_->runPendingLookup();
      refresh();
    });
  }
}

void MailBrowseWindow::refresh() {
  const MailViewRequest& v = browse_->view();
  const MailFilterFields& f = browse_->fields();
  setWindowTitle(qs(browse_->title()));
  updatingTabs_ = true;
  tabs_->setTabVisible(SearchView - 1, browse_->searchTabVisible());
  tabs_->setCurrentIndex(v.view - 1);
  // The current view's tab in the highlight colour of the display settings.
  int32_t highlight = 255;
  std::string unused;
  if (!Konfig(8, 22, highlight, unused)) highlight = 255;
  for (int i = 0; i < tabs_->count(); ++i)
    tabs_->setTabTextColor(i, i == v.view - 1 ? colourOf(highlight) : QColor());
  updatingTabs_ = false;
  label_->setText(qs(mailFilterLabel(v.view)));
  std::string entry;
  switch (v.view) {
    case PartnerView:
      entry = f.partnerEntry;
      break;
    case SenderView:
      entry = f.senderEntry;
      break;
    case ReceiverView:
      entry = f.receiverEntry;
      break;
    case KeyWordView:
      entry = f.keyWordEntry;
      break;
    case TopicView:
      entry = f.topicEntry;
      break;
    default:
      break;
  }
  bool hasEntry = v.view == DateView || (v.view >= PartnerView && v.view <= TopicView);
  entry_->setVisible(hasEntry);
  lookup_->setVisible(v.view >= PartnerView && v.view <= TopicView);
  if (v.view != DateView) entry_->setText(qs(entry));
  if (v.view >= PartnerView && v.view <= TopicView) {
    entry_->setToolTip(QString::fromLatin1(kEntryTips[v.view - PartnerView].entry));
    lookup_->setToolTip(QString::fromLatin1(kEntryTips[v.view - PartnerView].button));
  } else {
    entry_->setToolTip({});
  }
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
  if (text_->toPlainText() != shown) text_->setPlainText(shown);
  WordSpan sel = pane.pageSelection();
  QTextCursor cursor(text_->document());
  if (sel.start > 0) {
    cursor.setPosition(MailTextPane::paneIndex(pane.text(), sel.start));
    cursor.setPosition(MailTextPane::paneIndex(pane.text(), sel.end) + 1, QTextCursor::KeepAnchor);
  }
  text_->setTextCursor(cursor);
  text_->ensureCursorVisible();
  list_->viewport()->update();
}

void MailBrowseWindow::tabChosen(int index) {
  if (updatingTabs_) return;
  ScopedLogicalThread on(thread());
  browse_->changeView(index + 1);
  entry_->clear();
  afterFill();
  list_->setFocus();
}

void MailBrowseWindow::entryAccepted(bool forceList) {
  ScopedLogicalThread on(thread());
  const auto view = browse_->view().view;
  std::string text = fromQ(entry_->text());
  switch (view) {
    case DateView:
      browse_->locateDate(parseLocatorDate(entry_->text()));
      entry_->clear();
      break;
    case PartnerView:
      browse_->acceptEntry(MailEntry::Partner, text, forceList);
      break;
    case SenderView:
      browse_->acceptEntry(MailEntry::Sender, text, forceList);
      break;
    case ReceiverView:
      browse_->acceptEntry(MailEntry::Receiver, text, forceList);
      break;
    case KeyWordView:
      browse_->acceptEntry(MailEntry::KeyWord, text, forceList);
      break;
    case TopicView:
      browse_->acceptEntry(MailEntry::Topic, text, forceList);
      break;
    default:
      return;
  }
  afterFill();
  list_->setFocus();
}

bool MailBrowseWindow::listKey(int key, Qt::KeyboardModifiers modifiers) {
  ScopedLogicalThread on(thread());
  bool ctrl = modifiers & Qt::ControlModifier;
  if (ctrl && (key == Qt::Key_Up || key == Qt::Key_Down)) {
    qt::post(thread(), key == Qt::Key_Up ? EventPreviousPerson : EventNextPerson);
    return true;
  }
  if (ctrl && key == Qt::Key_F) {
    browse_->filterByRowPerson();
  } else if (key == Qt::Key_Delete) {
    statusPopup(9);
  } else {
    int code = mailListKeyCode(key, modifiers);
    if (code == 0 || !browse_->typeAhead(code)) return false;
  }
  afterFill();
  return true;
}

// The status popup for the selected mail, its partner and the mailbox; a
// preset choice (the Delete key's 9) is used without the menu.
void MailBrowseWindow::statusPopup(int preset) {
  const MailListRow* row = browse_->selectedRow();
  if (!row) return;
  uint8_t status = 0;
  int choice = MailStatusPopup(preset, row->mailId, row->pairId, status);
  if (choice != 0) browse_->statusChanged(choice, status);
  refresh();
  if (browse_->databaseStatus() == StatusDelete && preset == 0) qt::post(thread(), EventAskDelete);
}

bool MailBrowseWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::ContextMenu) {
    ScopedLogicalThread on(thread());
    statusPopup(0);
    return true;
  }
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    if (listKey(k->key(), k->modifiers())) return true;
  }
  return ChildWindow::eventFilter(watched, event);
}

void MailBrowseWindow::askDeleteDatabase() {
  // Cancel is the default, and the answer when nobody can be asked.
  if (!ConfirmDatabaseDeletion()) return;
  qt::post(1, EventDeleteDatabase);
  qt::post(thread(), EventClose);
}

// The frame's toolbar buttons for the list, re-posted to this window.
bool MailBrowseWindow::toolbarButton(int use) {
  switch (use) {
    case PreviousPerson:
    case NextPerson:
      browse_->stepPerson(use);
      break;
    case FilterPerson:
      if (browse_->view().view == DateView)
        entry_->setFocus();
      else
        browse_->filterByRowPerson();
      break;
    case LastRowButton:
      browse_->lastRow();
      break;
    case FirstRowButton:
      browse_->firstRow();
      break;
    case PageDownButton:
      browse_->list().post(PageDown);
      browse_->fill();
      break;
    case PageUpButton:
      browse_->list().post(PageUp);
      browse_->fill();
      break;
    case ScrollDownButton:
      browse_->list().post(ScrollDown);
      browse_->fill();
      break;
    case ScrollUpButton:
      browse_->list().post(ScrollUp);
      browse_->fill();
      break;
    default:
      return false;
  }
  afterFill();
  list_->setFocus();
  return true;
}

void MailBrowseWindow::focusGained() {
  if (finished_ || closedDown()) return;
  if (!focusSeen_) {
    // The list was filled at the opening.
    focusSeen_ = true;
    list_->setFocus();
    return;
  }
  qt::post(thread(), EventRefill);
}

bool MailBrowseWindow::onEvent(int event, int control) {
  switch (event) {
    case qt::EventAccepted:
      return toolbarButton(control);
    case EventRefill: {
      QPointer<QWidget> focused = QApplication::focusWidget();
      browse_->list().setProp(PropSelectRow, browse_->list().prop(PropCurrentRow));
      browse_->list().setProp(PropKeepSelected, 1);
      browse_->list().setProp(PropState, ListRestart);
      browse_->fill();
      afterFill();
      if (focused && isAncestorOf(focused)) focused->setFocus();
      return true;
    }
    case EventClose: {
      std::vector<RegistryEntry> finders;
      if (TmQuery(FindGroup, finders)) {
        TmDestroyGroup(FindGroup);
        qt::postWhenRegistryChanges(thread(), EventClose);
        return true;
      }
      finish();
      closeDown();
      return true;
    }
    case qt::EventCloseDown:
      finish();
      closeDown();
      return true;
    case EventAskDelete:
      askDeleteDatabase();
      return true;
    case EventFocusList:
      list_->setFocus();
      return true;
    case EventRecount:
      browse_->recount();
      refresh();
      return true;
    case EventPreviousPerson:
    case EventNextPerson:
      browse_->stepPerson(event == EventNextPerson ? NextPerson : PreviousPerson);
      afterFill();
      list_->setFocus();
      return true;
    case EventFindStarted:
      tabs_->setEnabled(false);
      entry_->setEnabled(false);
      return true;
    case EventFindDone:
      tabs_->setEnabled(true);
      entry_->setEnabled(true);
      return true;
    case EventFindShow:
    case EventFindShowToo: {
      MailViewRequest v = browse_->view();
      browse_->showRequest(v, ShowMsgId, false);
      tabs_->setEnabled(true);
      entry_->setEnabled(true);
      afterFill();
      qt::post(thread(), qt::EventActivate);  // to the front, over its find
      return true;
    }
    case EventShowRequest: {
      MailViewRequest v;
      MailViewHandOver(FetchView, v);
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
      if (const MailListRow* row = browse_->selectedRow()) CopyPrintEvent(2, row->mailId, event);
      return true;
    case ev::CopyPrintMenu:
      list_->setFocus();
      if (const MailListRow* row = browse_->selectedRow()) CopyPrintPopup(row->mailId, 2);
      return true;
    case EventStandardSearch:
      startFinder("MailFind", "MAILFIND");
      return true;
    case EventAttachTopics:
      startFinder("Classify", "CLASSIFY");
      return true;
    case EventTopicTreeClosed:
      topicTreeOpen_ = false;
      return true;
    case EventTellTopicTree:
      if (int tree = TmGetId(FindGroup, "", "Classify")) qt::post(tree, EventAttachTopics);
      return true;
    case EventProfessionalSearch: {
      if (Mem.IndexType != 1) return true;
      SearchLists& l = search_;
      l.results.clear();
      l.words.clear();
      ui::BUILDSEARCH(l.results, l.words, l.orTerms, l.andTerms, l.phrase, 2, l.found, l.state);
      std::vector<uint32_t> ids;
      for (const auto& hit : l.results) ids.push_back(hit.id);
      browse_->fillSearch(ids, l.words, l.phrase);
      afterFill();
      return true;
    }
    default:
      return false;
  }
}

// The find window or the topic tree: brought to the front when open, else
// started on a thread of its own.
void MailBrowseWindow::startFinder(const char* registryName, const char* procedure) {
  if (int open = TmGetId(FindGroup, "", registryName)) {
    qt::post(open, qt::EventActivate);
    return;
  }
  if (startProcedure(procedure) && std::string(procedure) == "CLASSIFY") topicTreeOpen_ = true;
}

bool MailBrowseWindow::closeRequested() {
  std::vector<RegistryEntry> finders;
  if (TmQuery(FindGroup, finders)) {
    saveLayout();
    qt::post(thread(), EventClose);
    return false;
  }
  finish();
  return true;
}

void MailBrowseWindow::finish() {
  if (finished_) return;
  finished_ = true;
  saveLayout();
  ScopedLogicalThread on(thread());
  browse_->close();
  // The list's buttons have nothing left to move.
  MainFrame::setBrowseButtons(PreviousPersonButton, LastBrowseButton, false);
  qt::post(1, EventNoRows);
}

void MailBrowseWindow::restoreLayout() {
  WindowRect r;
  int slot = Mem.ScrRes == 1 ? PositionSlot : SmallScreenSlot;
  if (WindowPos(3, slot, r) && r.width > 0 && r.height > 0)
    frameWidget()->setGeometry(qt::dluToPixels(QRect(r.x, r.y, r.width, r.height), font()));
  int16_t widths[5] = {};
  HeaderWidths columns(list_->horizontalHeader(), font());
  // Lists that cannot be read keep the list's own widths.
  static_cast<void>(ListCol(3, &columns, ColumnList, 5, widths));
  if (!ListCol(3, nullptr, PaneList, 5, widths)) return;
  if (paneGeometryAtDefaults(widths)) {
    splitter_->setSizes({1, 1});  // shared out in proportion
  } else if (widths[0] > 0 && widths[2] > 0) {
    qt::BaseUnits u = qt::baseUnits(font());
    splitter_->setSizes({qt::dluToPixelsY(std::max<int>(widths[0], kMinListHeight), u),
                         qt::dluToPixelsY(std::max<int>(widths[2], kMinTextHeight), u)});
  }
}

void MailBrowseWindow::saveLayout() {
  QWidget* w = frameWidget();
  if (w->isMinimized()) return;
  qt::BaseUnits u = qt::baseUnits(font());
  QRect g = w->geometry();
  WindowRect r;
  r.x = static_cast<int16_t>(qt::pixelsToDluX(g.x(), u));
  r.y = static_cast<int16_t>(qt::pixelsToDluY(g.y(), u));
  r.width = static_cast<int16_t>(qt::pixelsToDluX(g.width(), u));
  r.height = static_cast<int16_t>(qt::pixelsToDluY(g.height(), u));
  // Into the settings image, saved with the program's settings; a value
  // out of range is left as it was.
  static_cast<void>(WindowPos(2, Mem.ScrRes == 1 ? PositionSlot : SmallScreenSlot, r));
  int16_t widths[5] = {};
  HeaderWidths columns(list_->horizontalHeader(), font());
  static_cast<void>(ListCol(2, &columns, ColumnList, 5, widths));
  QList<int> sizes = splitter_->sizes();
  if (sizes.size() == 2) {
    int list = qt::pixelsToDluY(sizes[0], u), text = qt::pixelsToDluY(sizes[1], u);
    int bar = 23 + list;
    int16_t pane[5] = {static_cast<int16_t>(list), static_cast<int16_t>(bar),
                       static_cast<int16_t>(text), static_cast<int16_t>(bar + 4),
                       static_cast<int16_t>(text + 3)};
    static_cast<void>(ListCol(2, nullptr, PaneList, 5, pane));
  }
}

MailBrowseWindow* openMailBrowse() {
  int open = TmGetId(NotToolsGroup, "", MailBrowseWindow::RegistryName);
  if (open != 0) {
    qt::post(open, qt::EventActivate);
    return nullptr;
  }
  auto* w = new MailBrowseWindow;
  w->openBrowse();
  return w;
}

void BROWSEMAIL() { openMailBrowse(); }

void registerMailBrowse() {
  installMailPickers();
  registerFindWindows();
  registerProcedure("BROWSEMAIL", [] { BROWSEMAIL(); });
}

}  // namespace vm

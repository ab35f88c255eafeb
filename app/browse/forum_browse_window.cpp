#include "app/browse/forum_browse_window.h"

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

#include "app/browse/browse_list.h"
#include "app/browse/copy_print_menu.h"
#include "app/browse/forum_lookups.h"
#include "app/browse/mail_browse_window.h"
#include "app/browse/pick_list_window.h"
#include "app/browse/status_popups.h"
#include "app/browse/window_display.h"
#include "app/frame/current_db.h"
#include "app/frame/dispatcher.h"
#include "app/frame/main_frame.h"
#include "lib/files/globals.h"
#include "lib/files/message_text.h"
#include "lib/files/records.h"
#include "lib/files/settings.h"
#include "lib/wordindex/ui/build_search.h"
#include "platform/core/clock.h"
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

QString qs(const std::string& s) { return QString::fromStdString(toUtf8(s)); }
std::string fromQ(const QString& s) { return fromUtf8(s.toStdString()); }

struct Texts {
  const char* text;
  const char* tip;
};
constexpr Texts kTabs[] = {
    {"Msg&No", "Sort by message number"},      {"&Thread", "Sort by message thread"},
    {"S&ection", "Sort by message section"},   {"&Sender", "Sort by message sender"},
    {"&Receiver", "Sort by message receiver"}, {"&Date", "Sort by message date"},
    {"&KeyWord", "Filter by key word"},        {"T&opic", "Filter by topic"},
    {"Sear&ch", "Show search result set"},
};

// The entry of each view: its tip, its look-up button's tip (none without
// a button) and its length; view 6's is the date locator, view 9 has none.
struct EntryOf {
  const char* tip;
  const char* button;
  int length;
};
constexpr EntryOf kEntries[] = {
    {"Enter message number to look up", nullptr, 7},
    {"Limit view to chosen thread", "Look up thread", 50},
    {"Limit view to chosen section", "Look up section", 35},
    {"Limit view to chosen sender", "Look up sender", 25},
    {"Limit view to chosen receiver", "Look up receiver", 25},
    {"", nullptr, 10},
    {"View messages containing this key word", "Look up keyword", 40},
    {"View messages associated with this topic", "Look up topic", 40},
    {nullptr, nullptr, 0},
};

// Pane limits in dialogue units; the lower pane's header line takes 22.
constexpr int kMinListHeight = 33, kMinTextHeight = 30, kHeaderHeight = 22;

QLineEdit* headerField(QWidget* parent, const char* tip) {
  auto* e = new QLineEdit(parent);
  e->setReadOnly(true);
  e->setFocusPolicy(Qt::NoFocus);
  e->setToolTip(QString::fromLatin1(tip));
  return e;
}

}  // namespace

QVariant ForumRowColours::data(const QModelIndex& index, int role) const {
  if (role == Qt::ForegroundRole && index.isValid()) {
    const auto& page = browse_.list().page();
    if (index.row() < static_cast<int>(page.size())) {
      const MsgListRow* r = browse_.row(static_cast<uint32_t>(page[index.row()].tag));
      if (r && r->colour >= 0) return colourOf(r->colour);
    }
    return {};
  }
  return QIdentityProxyModel::data(index, role);
}

ForumBrowseWindow::ForumBrowseWindow() : ChildWindow(RegistryName, NotToolsGroup) {
  newsgroup_ = Mem.ForumType == 3;
  setFont(qt::windowFont());
  setWindowTitle("Forum Messages []");
  setMinimumSize(qt::dluToPixels(QSize(330, 153), font()));
  ForumBrowseHooks hooks;
  hooks.beep = [] { QApplication::beep(); };
  hooks.postFrame = [](int event) { qt::post(1, event); };
  hooks.toolbar = [](int first, int last, bool on) {
    MainFrame::setBrowseButtons(first, last, on);
  };
  hooks.toolbarText = [](int button, const std::string& text) {
    MainFrame::setBrowseButtonText(button, text);
  };
  hooks.currentChanged = [this] {
    // The thread tree and the topic tree this window started follow it.
    if (treeOpen_) qt::post(thread(), EventTellThreadTree);
    if (topicTreeOpen_) qt::post(thread(), EventTellTopicTree);
  };
  browse_ = std::make_unique<ForumBrowse>(hooks);

  QStringList headers = {"Thread", "Sender", "Receiver"};
  if (!newsgroup_) headers.push_back("Section");
  list_ = new qt::ListView(browse_->list(), headers, this);
  list_->setRowsToFont();
  colours_ = new ForumRowColours(*browse_, this);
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
    // A click on the list forgets a half-typed number or date.
    int v = browse_->view().view;
    if (v == MsgNoView || v == MsgDateView) entry_->clear();
    browse_->fill();
    afterFill();
  });

  // The header line: date, number and replied-to number of the message.
  auto* lower = new QWidget(this);
  headerDate_ = headerField(lower, "Message date");
  headerNumber_ = headerField(lower, "Message number");
  headerReply_ = headerField(lower, "Reply to this message number");
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->addWidget(new QLabel("Date:", lower));
  header->addWidget(headerDate_);
  header->addWidget(new QLabel("Msg:", lower));
  header->addWidget(headerNumber_);
  header->addWidget(new QLabel("Ref.Msg:", lower));
  header->addWidget(headerReply_);
  header->addStretch();
  text_ = new QPlainTextEdit(lower);
  text_->setReadOnly(true);
  text_->setFont(QFont("Liberation Mono", 9));
  QPalette p = text_->palette();
  p.setColor(QPalette::Inactive, QPalette::Highlight,
             p.color(QPalette::Active, QPalette::Highlight));
  p.setColor(QPalette::Inactive, QPalette::HighlightedText,
             p.color(QPalette::Active, QPalette::HighlightedText));
  text_->setPalette(p);
  auto* lowerLayout = new QVBoxLayout(lower);
  lowerLayout->setContentsMargins(0, 0, 0, 0);
  lowerLayout->addLayout(header);
  lowerLayout->addWidget(text_, 1);

  splitter_ = new QSplitter(Qt::Vertical, this);
  splitter_->addWidget(list_);
  splitter_->addWidget(lower);
  splitter_->setChildrenCollapsible(false);
  list_->setMinimumHeight(qt::dluToPixels(QSize(0, kMinListHeight), font()).height());
  text_->setMinimumHeight(qt::dluToPixels(QSize(0, kMinTextHeight), font()).height());
  lower->setMinimumHeight(
      qt::dluToPixels(QSize(0, kMinTextHeight + kHeaderHeight), font()).height());
  connect(splitter_, &QSplitter::splitterMoved, this, [this, lower] {
    QList<int> sizes = splitter_->sizes();
    if (sizes.size() == 2 &&
        (sizes[0] <= list_->minimumHeight() || sizes[1] <= lower->minimumHeight()))
      QApplication::beep();
  });

  tabs_ = new QTabBar(this);
  for (const auto& t : kTabs) {
    int i = tabs_->addTab(QString::fromLatin1(t.text));
    tabs_->setTabToolTip(i, QString::fromLatin1(t.tip));
  }
  tabs_->setTabVisible(SectionView - 1, !newsgroup_);
  tabs_->setTabVisible(MsgSearchView - 1, false);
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
  auto paneAction = [this](auto action) {
    return [this, action] {
      ScopedLogicalThread on(thread());
      (browse_->textPane().*action)();
      refresh();
    };
  };
  connect(previousHit_, &QToolButton::clicked, this, paneAction(&MailTextPane::previousHit));
  connect(nextHit_, &QToolButton::clicked, this, paneAction(&MailTextPane::nextHit));
  connect(previousPage_, &QToolButton::clicked, this, paneAction(&MailTextPane::previousPage));
  connect(nextPage_, &QToolButton::clicked, this, paneAction(&MailTextPane::nextPage));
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

ForumBrowseWindow::~ForumBrowseWindow() {
  if (!finished_ && browse_) {
    ScopedLogicalThread on(thread());
    browse_->close();
  }
}

QWidget* ForumBrowseWindow::frameWidget() { return parentWidget() ? parentWidget() : this; }

void ForumBrowseWindow::openBrowse() {
  list_->setFont(settingFont(33, list_->font()));
  text_->setFont(settingFont(34, text_->font()));
  QFont entries = settingFont(35, entry_->font());
  for (QLineEdit* e : {entry_, headerDate_, headerNumber_, headerReply_}) e->setFont(entries);
  // The header's values in the colour of display setting 23.
  int32_t colour = displaySetting(23, -1);
  if (colour >= 0)
    for (QLineEdit* e : {headerDate_, headerNumber_, headerReply_}) {
      QPalette p = e->palette();
      p.setColor(QPalette::Text, colourOf(colour));
      e->setPalette(p);
    }
  std::string description;
  SetDate(description, datePicture_);
  open();
  restoreLayout();
  {
    ScopedLogicalThread on(thread());
    browse_->list().setProp(PropVisibleRows, 10);
    browse_->open();
  }
  afterFill();
  list_->setFocus();
  if (browse_->databaseStatus() == StatusDelete) qt::post(thread(), EventAskDelete);
  // The thread tree opens with the browse unless display setting 40 says
  // otherwise.
  if (displaySetting(40, 0) == 0) qt::post(thread(), EventThreadTree);
}

void ForumBrowseWindow::afterFill() {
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

void ForumBrowseWindow::refresh() {
  const MsgViewRequest& v = browse_->view();
  const MsgFilterFields& f = browse_->fields();
  setWindowTitle(qs(browse_->title()));
  updatingTabs_ = true;
  tabs_->setTabVisible(MsgSearchView - 1, browse_->searchTabVisible());
  tabs_->setCurrentIndex(v.view - 1);
  int32_t highlight = displaySetting(22, 255);
  for (int i = 0; i < tabs_->count(); ++i)
    tabs_->setTabTextColor(i, i == v.view - 1 ? colourOf(highlight) : QColor());
  updatingTabs_ = false;
  label_->setText(qs(browse_->filterLabel()));
  const EntryOf& e = kEntries[std::clamp<int>(v.view, 1, MsgViewCount) - 1];
  entry_->setVisible(e.tip != nullptr);
  lookup_->setVisible(e.button != nullptr);
  if (e.tip) {
    entry_->setToolTip(QString::fromLatin1(e.tip));
    entry_->setMaxLength(e.length);
  }
  if (e.button) lookup_->setToolTip(QString::fromLatin1(e.button));
  std::string text;
  switch (v.view) {
    case MsgNoView:
      text = f.numberEntry;
      break;
    case ThreadView:
      text = f.threadEntry;
      break;
    case SectionView:
      text = f.sectionEntry;
      break;
    case MsgSenderView:
      text = f.senderEntry;
      break;
    case MsgReceiverView:
      text = f.receiverEntry;
      break;
    case MsgKeyWordView:
      text = f.keyWordEntry;
      break;
    case MsgTopicView:
      text = f.topicEntry;
      break;
    default:
      break;
  }
  if (v.view != MsgDateView) entry_->setText(qs(text));
  headerNumber_->setText(qs(f.headerNumber));
  headerReply_->setText(qs(f.headerReply));
  headerDate_->setText(qs(f.headerDate ? formatDate(f.headerDate, datePicture_) : std::string()));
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
  QString shown = MailBrowseWindow::screenText(pane.text());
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

void ForumBrowseWindow::tabChosen(int index) {
  if (updatingTabs_) return;
  ScopedLogicalThread on(thread());
  browse_->changeView(index + 1);
  entry_->clear();
  afterFill();
  list_->setFocus();
}

void ForumBrowseWindow::entryAccepted(bool forceList) {
  ScopedLogicalThread on(thread());
  std::string text = fromQ(entry_->text());
  switch (browse_->view().view) {
    case MsgNoView:
      browse_->acceptEntry(MsgEntry::Number, text, false);
      entry_->clear();
      break;
    case ThreadView:
      browse_->acceptEntry(MsgEntry::Thread, text, forceList);
      break;
    case SectionView:
      browse_->acceptEntry(MsgEntry::Section, text, forceList);
      break;
    case MsgSenderView:
      browse_->acceptEntry(MsgEntry::Sender, text, forceList);
      break;
    case MsgReceiverView:
      browse_->acceptEntry(MsgEntry::Receiver, text, forceList);
      break;
    case MsgDateView:
      browse_->locateDate(parseLocatorDate(entry_->text()));
      entry_->clear();
      break;
    case MsgKeyWordView:
      browse_->acceptEntry(MsgEntry::KeyWord, text, forceList);
      break;
    case MsgTopicView:
      browse_->acceptEntry(MsgEntry::Topic, text, forceList);
      break;
    default:
      return;
  }
  afterFill();
  list_->setFocus();
}

bool ForumBrowseWindow::listKey(int key, Qt::KeyboardModifiers modifiers) {
  ScopedLogicalThread on(thread());
  bool ctrl = modifiers & Qt::ControlModifier;
  if (ctrl && (key == Qt::Key_Up || key == Qt::Key_Down)) {
    qt::post(thread(), key == Qt::Key_Up ? EventPreviousStep : EventNextStep);
    return true;
  }
  if (ctrl && key == Qt::Key_F) {
    return toolbarButton(2001);
  } else if (key == Qt::Key_Delete) {
    statusPopup(12);
  } else {
    int code = mailListKeyCode(key, modifiers);
    if (code == 0 || !browse_->typeAhead(code)) return false;
  }
  afterFill();
  return true;
}

// The status popup for the database, the row's section, its thread and the
// message; a preset choice (the Delete key's 12) is used without the menu.
void ForumBrowseWindow::statusPopup(int preset) {
  const MsgListRow* row = browse_->selectedRow();
  if (!row) return;
  uint8_t status = 0;
  int choice = ForumStatusPopup(preset, row->msgNumber, row->threadNumber, row->sectionId, status);
  if (choice != 0) browse_->statusChanged(choice, status);
  refresh();
  if (choice != 0 && browse_->databaseStatus() == StatusDelete && preset == 0)
    qt::post(thread(), EventAskDelete);
}

bool ForumBrowseWindow::eventFilter(QObject* watched, QEvent* event) {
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

void ForumBrowseWindow::askDeleteDatabase() {
  if (!ConfirmDatabaseDeletion()) return;
  qt::post(1, ev::DeleteMarkedDatabase);
  qt::post(thread(), EventClose);
}

bool ForumBrowseWindow::toolbarButton(int use) {
  switch (use) {
    case 2000:
    case 2002:
      browse_->step(use);
      break;
    case 2001:
      if (!browse_->filterByRow()) {
        // The number entry (view 1) or the date locator (view 6) takes the
        // focus; other views have nothing to filter by.
        int v = browse_->view().view;
        if (v == MsgNoView || v == MsgDateView) entry_->setFocus();
        return true;
      }
      break;
    case 2004:
      browse_->lastRow();
      break;
    case 2005:
      browse_->firstRow();
      break;
    case 2006:
      browse_->list().post(PageDown);
      browse_->fill();
      break;
    case 2007:
      browse_->list().post(PageUp);
      browse_->fill();
      break;
    case 2008:
      browse_->list().post(ScrollDown);
      browse_->fill();
      break;
    case 2009:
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

void ForumBrowseWindow::focusGained() {
  if (finished_ || closedDown()) return;
  if (!focusSeen_) {
    focusSeen_ = true;
    list_->setFocus();
    return;
  }
  qt::post(thread(), EventRefill);
}

bool ForumBrowseWindow::onEvent(int event, int control) {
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
      // The find windows and the thread tree close first.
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
    case EventPreviousStep:
    case EventNextStep:
      browse_->step(event == EventNextStep ? 2002 : 2000);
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
    case EventFindShowToo:
    case EventThreadTreeShow: {
      MsgViewRequest v = browse_->view();
      browse_->showRequest(v, ShowMsgId, false);
      tabs_->setEnabled(true);
      entry_->setEnabled(true);
      afterFill();
      if (QWidget* w = frameWidget()) w->raise();
      return true;
    }
    case EventShowRequest: {
      MsgViewRequest v;
      MsgViewHandOver(FetchView, v);
      browse_->showRequest(v, ShowMsgId, true);
      afterFill();
      return true;
    }
    case EventThreadTree:
      openThreadTree();
      return true;
    case EventThreadTreeClosed:
      treeOpen_ = false;
      return true;
    case EventTellThreadTree:
      if (int tree = TmGetId(FindGroup, "", ThreadTreeName)) qt::post(tree, EventThreadTree);
      return true;
    case ev::CopyMessage:
    case ev::CopyMessageToFile:
    case ev::AppendMessageToFile:
    case ev::CopyThreadToFile:
    case ev::AppendThreadToFile:
    case ev::PrintMessage:
    case ev::PrintThread:
      if (const MsgListRow* row = browse_->selectedRow())
        CopyPrintEvent(ForumMessageKind, row->msgNumber, event);
      return true;
    case ev::CopyPrintMenu:
      list_->setFocus();
      if (const MsgListRow* row = browse_->selectedRow())
        CopyPrintPopup(row->msgNumber, ForumMessageKind);
      return true;
    case EventStandardSearch:
      startFinder(TextFindName, TextFindProcedure);
      return true;
    case EventAttachTopics:
      if (int open = TmGetId(FindGroup, "", "Classify")) {
        qt::post(open, qt::EventActivate);
        return true;
      }
      if (startProcedure("CLASSIFY")) topicTreeOpen_ = true;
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
      ui::BUILDSEARCH(l.results, l.words, l.orTerms, l.andTerms, l.phrase, 1, l.found, l.state);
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

// The thread tree: brought to the front when open, else started on a
// thread of its own (nothing happens while it is not part of the program).
void ForumBrowseWindow::openThreadTree() {
  if (int open = TmGetId(FindGroup, "", ThreadTreeName)) {
    qt::post(open, qt::EventActivate);
    treeOpen_ = true;
    return;
  }
  if (startProcedure(ThreadTreeProcedure)) treeOpen_ = true;
}

void ForumBrowseWindow::startFinder(const char* registryName, const char* procedure) {
  if (int open = TmGetId(FindGroup, "", registryName)) {
    qt::post(open, qt::EventActivate);
    return;
  }
  static_cast<void>(startProcedure(procedure));
}

bool ForumBrowseWindow::closeRequested() {
  std::vector<RegistryEntry> finders;
  if (TmQuery(FindGroup, finders)) {
    saveLayout();
    qt::post(thread(), EventClose);
    return false;
  }
  finish();
  return true;
}

void ForumBrowseWindow::finish() {
  if (finished_) return;
  finished_ = true;
  saveLayout();
  ScopedLogicalThread on(thread());
  browse_->close();
  MainFrame::setBrowseButtons(2000, LastForumButton, false);
  qt::post(1, ForumNoRows);
}

void ForumBrowseWindow::restoreLayout() {
  WindowRect r;
  int slot = Mem.ScrRes == 1 ? PositionSlot : SmallScreenSlot;
  if (WindowPos(3, slot, r) && r.width > 0 && r.height > 0)
    frameWidget()->setGeometry(qt::dluToPixels(QRect(r.x, r.y, r.width, r.height), font()));
  int16_t widths[5] = {};
  HeaderWidths columns(list_->horizontalHeader(), font());
  static_cast<void>(ListCol(3, &columns, ColumnList, 4, widths));
  if (!ListCol(3, nullptr, PaneList, 5, widths)) return;
  if (paneGeometryAtDefaults(widths)) {
    splitter_->setSizes({1, 1});  // shared out in proportion
  } else if (widths[0] > 0 && widths[2] > 0) {
    qt::BaseUnits u = qt::baseUnits(font());
    splitter_->setSizes(
        {qt::dluToPixelsY(std::max<int>(widths[0], kMinListHeight), u),
         qt::dluToPixelsY(std::max<int>(widths[2], kMinTextHeight) + kHeaderHeight, u)});
  }
}

void ForumBrowseWindow::saveLayout() {
  QWidget* w = frameWidget();
  if (w->isMinimized()) return;
  qt::BaseUnits u = qt::baseUnits(font());
  QRect g = w->geometry();
  WindowRect r;
  r.x = static_cast<int16_t>(qt::pixelsToDluX(g.x(), u));
  r.y = static_cast<int16_t>(qt::pixelsToDluY(g.y(), u));
  r.width = static_cast<int16_t>(qt::pixelsToDluX(g.width(), u));
  r.height = static_cast<int16_t>(qt::pixelsToDluY(g.height(), u));
  static_cast<void>(WindowPos(2, Mem.ScrRes == 1 ? PositionSlot : SmallScreenSlot, r));
  int16_t widths[5] = {};
  HeaderWidths columns(list_->horizontalHeader(), font());
  static_cast<void>(ListCol(2, &columns, ColumnList, 4, widths));
  QList<int> sizes = splitter_->sizes();
  if (sizes.size() == 2) {
    // The lower pane holds the 22 of the header line above the text.
    int list = qt::pixelsToDluY(sizes[0], u);
    int text = std::max(kMinTextHeight, qt::pixelsToDluY(sizes[1], u) - kHeaderHeight);
    int bar = 23 + list;
    int16_t pane[5] = {static_cast<int16_t>(list), static_cast<int16_t>(bar),
                       static_cast<int16_t>(text), static_cast<int16_t>(bar + 4),
                       static_cast<int16_t>(text + kHeaderHeight + 3)};
    static_cast<void>(ListCol(2, nullptr, PaneList, 5, pane));
  }
}

ForumBrowseWindow* openForumBrowse() {
  int open = TmGetId(NotToolsGroup, "", ForumBrowseWindow::RegistryName);
  if (open != 0) {
    qt::post(open, qt::EventActivate);
    return nullptr;
  }
  auto* w = new ForumBrowseWindow;
  w->openBrowse();
  return w;
}

void BROWSEMSGNMBR() { openForumBrowse(); }

void installForumPickers() {
  auto common = [](PickListDialog::Layout& s) {
    s.highlightColour = displaySetting(22, 255);
    s.minimumWidth = 128;
    s.minimumHeight = 68;
  };
  setSectionPicker([common](uint32_t& id, int32_t length, std::string& text, int32_t& count) {
    PickListDialog::Layout s;
    s.title = SectionsPickTitle(Sections().records());
    s.headers = {"Section", "Messages"};
    s.file = &Sections();
    s.key = SEC::SectionKey;
    s.format = [] {
      const auto& r = Sections().rec();
      std::string n = std::to_string(r.MSGCOUNT);
      return std::vector<std::string>{SectionDisplayText(r),
                                      std::string(n.size() < 6 ? 6 - n.size() : 0, ' ') + n};
    };
    s.seek = [](const std::string& typed, int) {
      Sections().clear();
      int n = 0;
      for (char c : typed)
        if (c >= '0' && c <= '9') n = std::min(255, n * 10 + (c - '0'));
      Sections().rec().SECTIONNUMBER = static_cast<uint8_t>(n);
    };
    common(s);
    PickListDialog d(std::move(s));
    if (!d.choose()) return false;
    const auto& r = Sections().rec();
    id = r.SECSYSID;
    text = SectionDisplayText(r).substr(0, static_cast<std::size_t>(std::max(0, length)));
    count = static_cast<int32_t>(r.MSGCOUNT);
    return true;
  });
  setThreadPicker([common](uint32_t& id, int32_t length, std::string& text, int32_t& count) {
    PickListDialog::Layout s;
    s.title = ThreadsPickTitle(Threads().records());
    s.headers = {"Thread", "Messages"};
    s.file = &Threads();
    s.key = THR::AlphaKey;
    s.format = [] {
      const auto& r = Threads().rec();
      std::string n = std::to_string(r.MSGCOUNT);
      return std::vector<std::string>{threadHeading(r),
                                      std::string(n.size() < 6 ? 6 - n.size() : 0, ' ') + n};
    };
    s.seek = [](const std::string& typed, int) {
      Threads().clear();
      setField(Threads().rec().ALPHA, typed);
    };
    common(s);
    PickListDialog d(std::move(s));
    if (!d.choose()) return false;
    const auto& r = Threads().rec();
    id = r.THREADNUMBER;
    text = threadHeading(r).substr(0, static_cast<std::size_t>(std::max(0, length)));
    count = static_cast<int32_t>(r.MSGCOUNT);
    return true;
  });
}

void registerForumBrowse() {
  installMailPickers();
  installForumPickers();
  registerProcedure("BROWSEMSGNMBR", [] { BROWSEMSGNMBR(); });
}

}  // namespace vm

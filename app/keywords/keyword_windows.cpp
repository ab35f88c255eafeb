/*
 * Shows the key word, topic, stop word and indexed word lists and the topic tree as Qt windows,
 * and registers how each is started. The three plain lists share one base: a traits table gives
 * their headers and buttons, the derived class supplies title and rows, and an accepted form
 * adjusts the count and refills the list. The word list instead pulls pages from a browse engine
 * in a loop, and the tree draws the marks that TopicTree computes for the browse's current
 * message. Files must be opened in a constructor before its first fill, and record positions kept
 * with the rows lead back to the records.
 */
#include "app/keywords/keyword_windows.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/browse/thread_tree_window.h"
#include "app/browse/view_handover.h"
#include "app/keywords/keyword_indexing.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/keyword_codes.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "lib/files/ui/codes_pick_window.h"
#include "lib/files/ui/display_settings.h"
#include "lib/files/ui/window_place.h"
#include "platform/core/clock.h"
#include "platform/core/logical_thread.h"
#include "platform/core/messages.h"
#include "platform/core/procedures.h"
#include "platform/core/text.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/events.h"
#include "platform/qt/help_window.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm::keywords {
namespace {

// The record position travels with the item, so a row is read again directly and not looked up by
// its shown text, which may be shortened or formatted.
constexpr int kPositionRole = Qt::UserRole;
constexpr int kIdRole = Qt::UserRole + 1;
// Events of the topic tree.
constexpr int EventViewChanged = 1315, EventAttachTopics = 1365, EventTreeClosed = 1366,
              EventCodesChanged = 1367, EventBrowseToFront = 1328;
constexpr int kThreadTreeFont = 36;  // display setting of the thread tree

// One byte becomes one character, so lengths and positions agree between record fields and
// widgets. The length is passed explicitly, which also carries zero bytes across.
QString q(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<int>(s.size()));
}

// The way back from a widget to a field. Latin-1 holds one byte per character, so characters
// outside it do not survive the conversion.
std::string latin(const QString& s) { return s.toLatin1().toStdString(); }

QPushButton* button(const char* text, const char* tip, QWidget* parent, QHBoxLayout* row) {
  // The parent owns the button; the layout row only places it, so callers may keep the pointer as
  // long as the window lives.
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  if (tip) b->setToolTip(QString::fromLatin1(tip));
  row->addWidget(b);
  return b;
}

QTreeWidget* newList(QWidget* parent, const QStringList& headers) {
  auto* list = new QTreeWidget(parent);
  list->setRootIsDecorated(false);
  list->setHeaderLabels(headers);
  applyFont(list, kListFont);
  return list;
}

// The key codes the type-ahead takes: letters, digits and the blank.
int typedKeyCode(int key, Qt::KeyboardModifiers modifiers) {
  // Control and Alt combinations are left to shortcuts and button mnemonics. The answer 0 means
  // that the key is no type-ahead key, and eventFilter then passes it on.
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier)) return 0;
  // Shift is coded by adding 256: A alone gives 65, Shift+A gives 321. A digit from the keypad has
  // its own range from 96, so keypad 5 gives 101, and there Shift is not added.
  const int shift = (modifiers & Qt::ShiftModifier) ? 256 : 0;
  if (key >= Qt::Key_0 && key <= Qt::Key_9)
    return (modifiers & Qt::KeypadModifier) ? 96 + (key - Qt::Key_0) : key + shift;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return key + shift;
  if (key == Qt::Key_Space) return 32;
  return 0;
}

// F1 shows the window's help topic.
void helpOn(QWidget* window, const char* topic) {
  // The shortcut belongs to the window and goes with it. The handler holds the bare topic pointer,
  // so topic must outlive the window; the callers here pass string literals.
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), window);
  window->setProperty("helpTopic", QString::fromLatin1(topic));
  QObject::connect(help, &QShortcut::activated, window,
                   [topic] { HelpWindow::showTopic(QString::fromLatin1(topic)); });
}

// The window, or its MDI frame, is minimised.
bool minimised(QWidget* window) {
  // Inside an MDI area the frame carries the minimised state and the child does not, so the frame
  // is asked first.
  if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
    return frame->isMinimized();
  return window->isMinimized();
}

// The column widths of a table's header, in dialogue units, for ListCol.
class ColumnsOf : public ColumnWidths {
 public:
  ColumnsOf(QHeaderView* header, const QFont& font)
      : header_(header), units_(qt::baseUnits(font)) {}
  int width(int column) const override {
    // ListCol counts columns from 1 and the header counts sections from 0: column 1 is section 0.
    // With two sections, column 3 fails the test 2 < 2 and answers 0.
    return column - 1 < header_->count()
               ? qt::pixelsToDluX(header_->sectionSize(column - 1), units_)
               : 0;
  }
  void setWidth(int column, int width) override {
    // A width of 0 or less leaves the section as it is, so defaults set before a restore stay when
    // no width was kept.
    if (width > 0 && column - 1 < header_->count())
      header_->resizeSection(column - 1, qt::dluToPixelsX(width, units_));
  }

 private:
  QHeaderView* header_;
  qt::BaseUnits units_;
};

}  // namespace

// ---- list windows ----------------------------------------------------------------------

ListWindow::ListWindow(std::string registryName, std::string group, PlaceTable table, int slot)
    : ChildWindow(std::move(registryName), std::move(group)), table_(table), slot_(slot) {}

void ListWindow::locateOn(QWidget* list) {
  located_ = list;
  // Key presses go to the focused list and not to the window, so the window must filter the list's
  // events to see typed letters.
  list->installEventFilter(this);
}

void ListWindow::showEvent(QShowEvent* event) {
  qt::ChildWindow::showEvent(event);
  // Show events come again whenever the window reappears. Restoring just the first time keeps a
  // later move or resize by the user.
  if (placed_) return;
  placed_ = true;
  restorePlace(this, table_, slot_);
}

void ListWindow::keepLayout() {
  // Both the close events and closeRequested come through here, and the first successful pass
  // settles it. A minimised window is passed over without setting kept_, because its size is not
  // the one to restore.
  if (kept_ || thread() == 0 || minimised(this)) return;
  kept_ = true;
  keepPlace(this, table_, slot_);
  keepColumns();
}

bool ListWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == located_ && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    // The key is swallowed when it has a code and typeAhead takes it. In all other cases, such as
    // the arrow keys, the list handles it in its usual way.
    if (const int code = typedKeyCode(k->key(), k->modifiers()); code && typeAhead(code))
      return true;
  }
  return qt::ChildWindow::eventFilter(watched, event);
}

bool ListWindow::closeRequested() {
  keepLayout();
  return true;
}

bool ListWindow::onEvent(int event, int) {
  // The layout is taken while the window still has its thread and size. The answer stays false, as
  // keeping the layout does not use up the event.
  if (event == ev::CloseWindow || event == ev::CloseDown) keepLayout();
  return false;
}

// What one list of rows differs by, declared once per list.
struct RowListTraits {
  struct Button {
    int request;  // 1 insert, 2 change, 3 delete
    const char* text;
    const char* tip;
    bool needsRow;  // enabled only while the list has rows
  };
  const char* registryName;
  PlaceTable table;
  int slot;
  std::vector<const char*> headers;
  std::vector<Button> buttons;
  const char* helpTopic;
  int columnList = 0;        // ListCol list of the kept column widths; 0: not kept
  int firstColumnDlu = 0;    // the first column's width; 0: as the list sets it
  bool keepCurrent = false;  // a refill keeps the highlighted row (else the first)
  bool lastOnMiss = false;   // a locator past every row highlights the last
  bool pickAnswers = false;  // a double click answers 1 to the caller
};

namespace {

// The header order here must match the column order that CodeListWindow::rows builds. There is no
// button with request 2, so edit_ is not set from this table.
const RowListTraits kKeyWordList{
    .registryName = "BrowseCodes",
    .table = PlaceTable::First,
    .slot = 9,
    .headers = {"Search string", "Match case", "Match word", "Indexes", "Updated"},
    .buttons = {{1, "&Insert", "Add a new key word", false},
                {3, "&Delete", "Delete highlighted key word", true}},
    .helpTopic = "~Standard_Word_Indexing",
    .columnList = 9};

const RowListTraits kTopicList{.registryName = "BrowseTopics",
                               .table = PlaceTable::Second,
                               .slot = 4,
                               .headers = {"Topic", "Indexes"},
                               .buttons = {{1, "&Insert", nullptr, false},
                                           {2, "&Update", nullptr, true},
                                           {3, "&Delete", nullptr, true}},
                               .helpTopic = "~Message_classification",
                               .columnList = 18};

// Change stays enabled even on an empty list; runForm then finds no current item and returns
// without opening the form.
const RowListTraits kStopList{
    .registryName = "StopList",
    .table = PlaceTable::Second,
    .slot = 12,
    .headers = {" Non Index Words"},
    .buttons = {{1, "&Insert", "Add a new non index word", false},
                {2, "&Change", "Update highlighted non index word", false},
                {3, "&Delete", "Delete highlighted non index word", true}},
    .helpTopic = "~Professional_Word_indexing",
    .firstColumnDlu = 80,
    .keepCurrent = true,
    .lastOnMiss = true,
    .pickAnswers = true};

}  // namespace

// The list is built but not filled here. title() and rows() belong to the derived class, which
// does not exist yet while this constructor runs; its own constructor opens the files and then
// fills.
RowListWindow::RowListWindow(const RowListTraits& traits)
    : ListWindow(traits.registryName, NotToolsGroup, traits.table, traits.slot), traits_(traits) {
  ScopedLogicalThread on(thread());
  auto* layout = new QVBoxLayout(this);
  QStringList headers;
  for (const char* h : traits.headers) headers << QString::fromLatin1(h);
  list = newList(this, headers);
  // The width comes after newList has set the font, because dialogue units are converted with the
  // list's own font.
  if (traits.firstColumnDlu)
    list->setColumnWidth(0, qt::dluToPixelsX(traits.firstColumnDlu, qt::baseUnits(list->font())));
  layout->addWidget(list);
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (const RowListTraits::Button& b : traits.buttons) {
    // The request number decides which member keeps the button: 1 insert, 2 edit_, otherwise
    // remove. fill() uses the same rule to find the button it enables.
    QPushButton* made = button(b.text, b.tip, this, row);
    (b.request == 1 ? insert : b.request == 2 ? edit_ : remove) = made;
    // The request is copied into the handler; a reference to the loop's button entry would tie the
    // handler to the traits table's lifetime.
    connect(made, &QPushButton::clicked, this,
            [this, request = b.request] { formRequest(request); });
  }
  layout->addLayout(row);
  // Activation also covers the Enter key. The answer is stored before the close is posted, so it
  // is in place when the window ends; posting lets this handler finish before the list goes away.
  connect(list, &QTreeWidget::itemActivated, this, [this] {
    if (traits_.pickAnswers) GlobalResponse = 1;
    qt::post(thread(), ev::CloseWindow);
  });
  helpOn(this, traits.helpTopic);
  setMinimumSize(qt::dluToPixels(QSize(189, 66), font()));
  resize(qt::dluToPixels(QSize(272, 124), font()));
  if (traits.columnList)
    restoreColumns(list, traits.columnList, static_cast<int>(traits.headers.size()));
  locateOn(list);
}

void RowListWindow::showTitle() { setWindowTitle(q(title())); }

void RowListWindow::fill() {
  ScopedLogicalThread on(thread());
  const QTreeWidgetItem* current = list->currentItem();
  // The text is copied before clear() deletes the items. A text is kept and not a position, so
  // after a changed or removed word the old text may match no row.
  const QString keep = current && traits_.keepCurrent ? current->text(0) : QString();
  list->clear();
  for (Row& r : rows()) {
    auto* item = new QTreeWidgetItem(list, r.columns);
    item->setData(0, kPositionRole, static_cast<qulonglong>(r.position));
    if (traits_.keepCurrent && item->text(0) == keep) list->setCurrentItem(item);
  }
  // Reached with no current row when the kept text is gone, for instance after a delete, or when
  // the list does not keep its row. An empty list stays without one.
  if (!list->currentItem() && list->topLevelItemCount())
    list->setCurrentItem(list->topLevelItem(0));
  const bool any = ListButtonsEnabled(static_cast<std::size_t>(list->topLevelItemCount()));
  // Going through the declared buttons avoids touching a member that this list has no button for,
  // such as edit_ in the key word list.
  for (const RowListTraits::Button& b : traits_.buttons)
    if (b.needsRow) (b.request == 2 ? edit_ : remove)->setEnabled(any);
}

uint64_t RowListWindow::currentPosition() const {
  const QTreeWidgetItem* item = list->currentItem();
  // 0 stands for no row, so callers test currentItem() before they use the position.
  return item ? item->data(0, kPositionRole).toULongLong() : 0;
}

void RowListWindow::changed(int request) {
  // The title's count is adjusted and not read again: 5 becomes 6 after an insert, 4 after a
  // delete, and stays 5 after a change. The test before the decrement keeps the unsigned counter
  // from wrapping below 0.
  if (request == 1) ++counter_;
  if (request == 3 && counter_ > 0) --counter_;
  showTitle();
  fill();
}

void RowListWindow::keepColumns() {
  // The qualifier is needed: inside the class the plain name would find this method and not the
  // free function that stores the widths.
  if (traits_.columnList)
    vm::keepColumns(list, traits_.columnList, static_cast<int>(traits_.headers.size()));
}

bool RowListWindow::typeAhead(int keyCode) {
  ScopedLogicalThread on(thread());
  // A key that IncrementStep refuses answers false, and eventFilter then lets the list have it.
  if (!IncrementStep(keyCode, locator_, 40)) return false;
  // The first row at or after the typed text, as the key orders them.
  const std::string typed = upper(locator_);
  // The scan stops at the first row not below the typed text, so the rows must be in ascending
  // order without regard to case. With Bus, Cat and Dog, typing "car" passes BUS and stops at CAT;
  // "dz" passes them all.
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    if (upper(latin(list->topLevelItem(i)->text(0))) >= typed) {
      list->setCurrentItem(list->topLevelItem(i));
      return true;
    }
  }
  // Past the last row the stop list goes to its end, while the code lists leave the highlight
  // where it was. The key counts as taken either way, since locator_ has already changed.
  if (traits_.lastOnMiss && list->topLevelItemCount())
    list->setCurrentItem(list->topLevelItem(list->topLevelItemCount() - 1));
  return true;
}

// ---- key word and topic lists -------------------------------------------------------

CodeListWindow::CodeListWindow(uint8_t type)
    : RowListWindow(type == KeyWordCode ? kKeyWordList : kTopicList), type_(type) {
  update = edit_;
  ScopedLogicalThread on(thread());
  // The files must be open before the recount, the count and the fill below, all of which work on
  // them.
  OP_CLOSE(OpenShared, {FileNo::Codes, FileNo::SIndex});
  // Corrected counts have to be stored before rows() reads them. The answer is not needed: when
  // the recount fails, the list still opens and shows the counts as stored.
  if (type == TopicCode) RecountTopics();
  counter_ = CountCodes(type);
  showTitle();
  fill();
}

std::string CodeListWindow::title() const {
  return type_ == KeyWordCode ? KeyWordListTitle(counter_) : TopicListTitle(counter_);
}

std::vector<RowListWindow::Row> CodeListWindow::rows() {
  std::vector<Row> out;
  const std::string picture = CodesDatePicture();
  for (const CodeRow& r : CodeRows(type_)) {
    // One cell per header, in the order of the traits table. A date of 0 means never indexed and
    // is shown as an empty cell.
    QStringList columns{q(r.text)};
    if (type_ == KeyWordCode)
      columns << q(r.matchCase) << q(r.matchWord) << QString::number(r.count)
              << (r.date ? q(formatDate(r.date, picture)) : QString());
    else
      columns << QString::number(r.count);
    out.push_back({columns, static_cast<uint64_t>(r.position)});
  }
  return out;
}

// The code form on the highlighted row (1 insert, 2 change, 3 delete).
void CodeListWindow::runForm(int request) {
  ScopedLogicalThread on(thread());
  auto& codes = Codes();
  // The form works on the record buffer prepared here. An insert starts from a cleared record with
  // just the type set, because key words and topics share the one file; a change or delete starts
  // from the highlighted record.
  codes.clear();
  if (request == 1) {
    codes.rec().TYPE = type_;
  } else {
    if (!list->currentItem()) return;
    // The row may have been deleted elsewhere since the list was filled. Then no form opens and
    // the list stays as it is.
    if (codes.getByPosition(currentPosition()) != store::Ok) return;
  }
  GlobalRequest = request;
  UPDATECODES();
  // An answer of 1 means that the form was accepted. Otherwise the count, the title and the rows
  // still hold, and the refill is spared.
  if (GlobalResponse != 1) return;
  changed(request);
}

bool CodeListWindow::onEvent(int event, int control) {
  // The base keeps the layout on the close events; its answer is always false, so it need not be
  // looked at.
  ListWindow::onEvent(event, control);
  if (event == ev::Activate) {
    // Restoring comes before activating, because a minimised window would otherwise stay
    // minimised. This also ends a maximised state.
    showNormal();
    activateWindow();
    return true;
  }
  return false;
}

// ---- topic tree -------------------------------------------------------------------------

TopicTreeWindow::TopicTreeWindow() : ChildWindow("Classify", FindGroup) {
  ScopedLogicalThread on(thread());
  setWindowTitle(QStringLiteral(" Topics"));
  OP_CLOSE(OpenShared, {FileNo::Codes, FileNo::SIndex});
  auto* layout = new QVBoxLayout(this);
  list = newList(this, {" Topics"});
  list->header()->hide();
  layout->addWidget(list);
  // Two filters are needed: Qt sends key presses to the tree widget itself, but mouse events to
  // its viewport.
  list->installEventFilter(this);
  list->viewport()->installEventFilter(this);
  helpOn(this, "~Message_classification");
  // This replaces the list font that newList has set, so the topics look like the thread tree. The
  // sizes below use the window's font and not this one.
  applyFont(list, kThreadTreeFont);
  setMinimumSize(qt::dluToPixels(QSize(100, 60), font()));
  resize(qt::dluToPixels(QSize(120, 80), font()));
  // The topics must be loaded first, since the marks built for the browse's message are laid over
  // them.
  tree_.load();
  followBrowse();
}

void TopicTreeWindow::followBrowse() {
  ScopedLogicalThread on(thread());
  // The raw bytes of the view request serve as the view's identity, so a difference in any field
  // makes a new block. The explicit length matters, as the bytes may contain zeros.
  std::string block;
  uint32_t current = 0;
  if (Mem.ForumType == 2) {
    MailViewRequest v;
    MailViewHandOver(FetchView, v);
    block.assign(reinterpret_cast<const char*>(&v), sizeof v);
    current = v.mailId;
  } else {
    MsgViewRequest v;
    MsgViewHandOver(FetchView, v);
    block.assign(reinterpret_cast<const char*>(&v), sizeof v);
    current = v.msgNumber;
  }
  // The list is redrawn when follow() answers true, so repeated events for one view need not
  // disturb the highlight.
  if (tree_.follow(block, current)) show();
}

void TopicTreeWindow::show() {
  // This refills the list and does not make the window visible: it hides QWidget::show of the same
  // name. The row number is taken before clear() drops the current item.
  const int keep = list->currentItem() ? list->indexOfTopLevelItem(list->currentItem()) : 0;
  list->clear();
  // Items are added in the order of tree_.rows(), so an item's index is also the topic's row
  // there. toggle and hideRow depend on this; sorting or skipping items here would make them act
  // on the wrong topic.
  for (const TopicMark& m : tree_.rows()) {
    auto* item = new QTreeWidgetItem(list, {q(m.name)});
    item->setData(0, kIdRole, m.id);
    if (m.linked) item->setIcon(0, style()->standardIcon(QStyle::SP_DialogApplyButton));
  }
  // The same row number is highlighted again, limited to the last row. If row 4 of five was
  // hidden, four rows remain and min(4, 3) selects row 3.
  if (list->topLevelItemCount())
    list->setCurrentItem(list->topLevelItem(std::min(keep, list->topLevelItemCount() - 1)));
}

void TopicTreeWindow::toggle(int row) {
  ScopedLogicalThread on(thread());
  // Row -1 comes from a click beside the rows and must not reach the cast, which would turn it
  // into a huge index. The refill draws what the tree holds, so a link that was not committed
  // shows no changed mark.
  if (row >= 0) tree_.toggle(static_cast<std::size_t>(row));
  show();
}

void TopicTreeWindow::hideRow(int row) {
  ScopedLogicalThread on(thread());
  if (row >= 0) tree_.hide(static_cast<std::size_t>(row));
  show();
}

void TopicTreeWindow::reload() {
  ScopedLogicalThread on(thread());
  tree_.load();
  // load() brings the hidden topics back, and the marks must then be rebuilt directly:
  // followBrowse would see the same view block and change nothing.
  tree_.rebuild();
  show();
}

int TopicTreeWindow::browseButton(int key, Qt::KeyboardModifiers modifiers) {
  return threadTreeKeyButton(key, modifiers);  // the keys the thread tree passes on
}

// After every event on the tree the browse comes to the front with its list.
void TopicTreeWindow::browseToFront() {
  const char* browse = Mem.ForumType == 2 ? "BrowseMail" : "BrowseMsgNmbr";
  // A thread number of 0 means that no such browse is open, and nothing is posted.
  if (int t = TmGetId("", "", browse)) qt::post(t, EventBrowseToFront);
}

bool TopicTreeWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    // 0 means that the key is not one the thread tree passes on; such keys stay with this list.
    if (const int button = browseButton(k->key(), k->modifiers())) {
      qt::post(1, qt::EventAccepted, button);  // the main window passes it to the browse
      browseToFront();
      return true;
    }
  }
  if (watched == list->viewport() &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
    auto* m = static_cast<QMouseEvent*>(event);
    QTreeWidgetItem* item = list->itemAt(m->pos());
    // The mouse position is relative to the viewport, which is what itemAt expects. Empty space
    // gives row -1.
    const int row = item ? list->indexOfTopLevelItem(item) : -1;
    const bool twice = event->type() == QEvent::MouseButtonDblClick;
    if (m->button() == Qt::RightButton) {
      // Qt sends a plain press before the double click, so a right double click has already hidden
      // the row under the mouse. The reload brings it back together with the other hidden topics.
      if (twice)
        reload();
      else
        hideRow(row);
      browseToFront();
      return true;
    }
    if (m->button() == Qt::LeftButton && twice) {
      // The event is swallowed here, so the list does not set the highlight itself; show() then
      // keeps this row. A single left press is not swallowed and selects as usual.
      if (item) list->setCurrentItem(item);
      toggle(row);
      browseToFront();
      return true;
    }
  }
  return qt::ChildWindow::eventFilter(watched, event);
}

void TopicTreeWindow::showEvent(QShowEvent* event) {
  qt::ChildWindow::showEvent(event);
  if (placed_) return;
  placed_ = true;
  restorePlace(this, PlaceTable::Second, 6);
}

bool TopicTreeWindow::onEvent(int event, int) {
  switch (event) {
    case EventViewChanged:
    case EventAttachTopics:
      followBrowse();
      return true;
    // A changed code can alter the topics themselves, so they are read again; a changed view needs
    // at most new marks for the topics already loaded.
    case EventCodesChanged:
      reload();
      return true;
    // This event runs both ways: received, it closes the tree; closeRequested posts the same event
    // to the browse if one is open.
    case EventTreeClosed:
      qt::post(thread(), ev::CloseWindow);
      return true;
    default:
      return false;
  }
}

bool TopicTreeWindow::closeRequested() {
  // The same table and slot as in showEvent, so that the next tree opens where this one closed.
  if (thread() != 0 && !minimised(this)) keepPlace(this, PlaceTable::Second, 6);
  const char* browse = Mem.ForumType == 2 ? "BrowseMail" : "BrowseMsgNmbr";
  if (int t = TmGetId("", "", browse)) qt::post(t, EventTreeClosed);
  ScopedLogicalThread on(thread());
  // Releases the files that the constructor opened; the counted close pairs with that one open.
  OP_CLOSE(CloseCounted, {FileNo::Codes, FileNo::SIndex});
  return true;
}

// ---- word list ---------------------------------------------------------------------------

namespace {

// Marked words are drawn in the deletion colour (display setting 25).
class MarkDelegate : public QStyledItemDelegate {
 public:
  MarkDelegate(WordListWindow* window, QObject* parent)
      : QStyledItemDelegate(parent), window_(window) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    // The base fills in the option from the model first; setting the colours before this call
    // would have them overwritten.
    QStyledItemDelegate::initStyleOption(option, index);
    if (!window_->rowMarked(index.row())) return;
    // Red is the fallback when the display setting supplies no colour. The highlight is coloured
    // too, so that a marked word can still be told apart while it is selected.
    QColor colour(Qt::red);
    (void)displayColour(kDeleteColour, colour);
    option->palette.setColor(QPalette::Text, colour);
    option->palette.setColor(QPalette::Highlight, colour);
  }

 private:
  WordListWindow* window_;
};

}  // namespace

WordListWindow::WordListWindow()
    : ListWindow("WordList", NotToolsGroup, PlaceTable::Second, kPositionSlot) {
  GlobalRequest = 0;
  GlobalResponse = 0;
  ScopedLogicalThread on(thread());
  OP_CLOSE(OpenShared, {FileNo::WordList, FileNo::StopWords, FileNo::MasIdx, FileNo::Forums});
  // The destructor closes the files only when this is set, whichever way the window ends.
  filesOpen_ = true;
  setMinimumSize(qt::dluToPixels(QSize(189, 66), font()));
  auto* layout = new QVBoxLayout(this);
  auto* sort = new QHBoxLayout;
  byCount = new QRadioButton(QStringLiteral("By &Count"), this);
  byCount->setToolTip(QStringLiteral("Sort by number of related messages"));
  byWord = new QRadioButton(QStringLiteral("By &Word"), this);
  byWord->setToolTip(QStringLiteral("Sort alphabetically by word"));
  // Checked before the signal is connected, so this first choice does not run sortBy on an engine
  // that is not bound yet.
  byCount->setChecked(true);
  sort->addWidget(byCount);
  sort->addWidget(byWord);
  layout->addLayout(sort);
  list =
      new qt::ListView(engine_, {QStringLiteral(" Indexed Word"), QStringLiteral(" Count")}, this);
  list->setItemDelegate(new MarkDelegate(this, list));
  list->setFillLoop([this] { fill(); });
  locateOn(list);
  applyFont(list, kListFont);
  {
    // The default widths are 40 * 4 = 160 and 8 * 4 + 8 = 40 dialogue units. They are set before
    // ListCol, so that kept widths replace them and a missing one leaves the default.
    const qt::BaseUnits u = qt::baseUnits(list->font());
    list->setColumnWidth(0, qt::dluToPixelsX(40 * 4, u));
    list->setColumnWidth(1, qt::dluToPixelsX(8 * 4 + 8, u));
    ColumnsOf columns(list->horizontalHeader(), list->font());
    int16_t unused[5] = {};
    (void)ListCol(3, &columns, kColumnList, 2, unused);  // a list 1-20: never refused
  }
  layout->addWidget(list);
  auto* row = new QHBoxLayout;
  row->addStretch();
  remove = button("&Delete", "Mark highlighted word for deletion", this, row);
  layout->addLayout(row);
  // One connection serves both buttons: choosing By Word switches By Count off, which arrives here
  // as false and gives choice 2.
  connect(byCount, &QRadioButton::toggled, this, [this](bool on) { sortBy(on ? 1 : 2); });
  connect(remove, &QPushButton::clicked, this, [this] {
    // The button switches a mark and deletes no record. The focus then goes back to the list,
    // where type-ahead listens.
    toggleCurrent();
    list->setFocus();
  });
  setWindowTitle(q(WordListTitle(WordList().records())));
  {
    // The count key is refreshed and the marks are loaded before the first fill, which reads in
    // count order and draws the marked words. Each override cursor needs its own restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    (void)RefreshWordCountKey();  // left as it is: shown in the existing key order
    marks_.load();
    QApplication::restoreOverrideCursor();
  }
  colourCurrentChoice(byCount, nullptr);
  (void)TC_INITBROWSE(engine_, thread(), 0, 1);  // binds; never refused
  engine_.setProp(PropVisibleRows, 12);
  // The engine must be bound and told to restart before fill() runs, which acts on the state it
  // finds.
  engine_.setProp(PropState, ListRestart);
  list->setFocus();
  fill();
}

WordListWindow::~WordListWindow() {
  if (filesOpen_)
    OP_CLOSE(CloseCounted, {FileNo::WordList, FileNo::StopWords, FileNo::MasIdx, FileNo::Forums});
}

void WordListWindow::fill() {
  ScopedLogicalThread on(thread());
  const int key = sort_ == 1 ? WOR::by_WordCount : WOR::by_theWord;
  // Each pass lets the engine do one step, and its state then says what it wants: a record
  // formatted, the button updated, or the end. The limit of a million passes keeps a run that does
  // not reach ListDone from holding the window forever.
  for (int guard = 0; guard < 1'000'000; ++guard) {
    TC_BROWSE(engine_, WordList(), key);
    switch (engine_.prop(PropState)) {
      case ListRecord: {
        const auto& r = WordList().rec();
        engine_.row().cells = {std::string(clipped(fieldView(r.THEWORD))),
                               std::to_string(r.WORDCOUNT)};
        // The word's id rides along with the page row, so that rowMarked can look up the mark
        // while painting without reading the file.
        engine_.row().tag = r.WORDID;
        continue;
      }
      case ListActive:
        remove->setEnabled(!engine_.page().empty());
        continue;
      case ListDone:
        remove->setEnabled(!engine_.page().empty());
        list->viewport()->update();
        return;
      default:
        continue;
    }
  }
}

bool WordListWindow::rowMarked(int row) const {
  const auto& page = engine_.page();
  // The view may ask about a row outside the engine's current page, or about -1 for an invalid
  // index; both count as not marked.
  return row >= 0 && static_cast<std::size_t>(row) < page.size() &&
         marks_.marked(static_cast<int32_t>(page[static_cast<std::size_t>(row)].tag));
}

void WordListWindow::toggleCurrent() {
  ScopedLogicalThread on(thread());
  const ListRow* row = engine_.selected();
  if (!row) return;
  auto& words = WordList();
  words.clear();
  // The row holds formatted text only, so the record is read again for its id. A word deleted
  // meanwhile, or an empty one, cannot be marked.
  if (words.getByPosition(row->position) != store::Ok) return;
  if (clipped(fieldView(words.rec().THEWORD)).empty()) return;
  // The mark changes in memory and reaches storage when closeRequested saves. A second press takes
  // it off again.
  marks_.toggle(words.rec().WORDID);
  list->viewport()->update();
}

void WordListWindow::sortBy(int choice) {
  if (choice == sort_) return;
  // The old choice is still in sort_ here; assigning first would lose which button has to give up
  // its colour.
  colourCurrentChoice(choice == 1 ? static_cast<QWidget*>(byCount) : byWord,
                      sort_ == 1 ? static_cast<QWidget*>(byCount) : byWord);
  sort_ = choice;
  ScopedLogicalThread on(thread());
  // The selected word is loaded into the record buffer, so that the restart below can locate it
  // under the new key and the user stays on the same word. Without a selection the buffer stays
  // cleared.
  WordList().clear();
  if (const ListRow* row = engine_.selected()) (void)WordList().getByPosition(row->position);
  engine_.setProp(PropState, ListRestart);
  engine_.setProp(PropLocate, 1);
  fill();
}

bool WordListWindow::typeAhead(int keyCode) {
  ScopedLogicalThread on(thread());
  if (!IncrementStep(keyCode, locator_, 10)) return false;
  auto& words = WordList();
  words.clear();
  // The locator fills the field of the key in use. In count order the digits become a number: "12"
  // looks for 12, and text that starts with a letter gives 0.
  if (sort_ == 1)
    words.rec().WORDCOUNT = std::atoi(locator_.c_str());
  else
    setField(words.rec().THEWORD, locator_);
  engine_.setProp(PropState, ListRestart);
  engine_.setProp(PropLocate, 1);
  fill();
  return true;
}

void WordListWindow::keepColumns() {
  // Mode 2 stores the widths, where the constructor's mode 3 restores them. The list number and
  // the column count must be the same in both calls.
  ColumnsOf columns(list->horizontalHeader(), list->font());
  int16_t unused[5] = {};
  (void)ListCol(2, &columns, kColumnList, 2, unused);  // a list 1-20: never refused
}

bool WordListWindow::closeRequested() {
  ListWindow::closeRequested();
  ScopedLogicalThread on(thread());
  std::string error;
  // Unchanged marks are not written. A failed save is reported, but it does not hold the window
  // open.
  if (marks_.changed() && !marks_.save(error))
    message("The word marks could not be saved; the marks saved before are kept.|" + error,
            " Word List", Icon::Exclamation);
  GlobalResponse = 2;
  return true;
}

// ---- stop list ---------------------------------------------------------------------------

StopWordForm::StopWordForm(int request, const std::string& word, uint64_t position, QWidget* parent)
    : QDialog(parent), request_(request), snapshot_(word), position_(position) {
  static const char* const titles[][2] = {
      {" Add New Non Index Word", " Accept New Non Index Word"},
      {" Update Non Index Word", " Accept update of Non Index Word"},
      {" Delete Non Index Word", " Confirm deletion of Non Index Word"}};
  // Requests 1, 2 and 3 pick title rows 0, 1 and 2; the clamp keeps any other number inside the
  // table.
  const int r = std::clamp(request, 1, 3) - 1;
  helpOn(this, "~Professional_Word_Indexing");
  setWindowTitle(QString::fromLatin1(titles[r][0]));
  auto* layout = new QVBoxLayout(this);
  auto* box = new QGroupBox(QStringLiteral(" Non Index Word "), this);
  auto* inBox = new QVBoxLayout(box);
  entry = new QLineEdit(q(word), box);
  entry->setMaxLength(40);
  entry->setToolTip(QStringLiteral("Non Index Word"));
  entry->setEnabled(request != 3);  // a delete shows the word only
  applyFont(entry, kEntryFont);
  inBox->addWidget(entry);
  layout->addWidget(box);
  auto* row = new QHBoxLayout;
  row->addStretch();
  acceptButton = new QPushButton(QStringLiteral("&OK"), this);
  acceptButton->setToolTip(QString::fromLatin1(titles[r][1]));
  acceptButton->setDefault(true);
  row->addWidget(acceptButton);
  layout->addLayout(row);
  connect(acceptButton, &QPushButton::clicked, this, [this] {
    // The dialog closes only after the write has succeeded. A blank or duplicate word leaves it
    // open with the text still there to correct.
    if (complete()) accept();
  });
  entry->setFocus();
}

void StopWordForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (placed_) return;
  placed_ = true;
  restorePlace(this, PlaceTable::Second, kPositionSlot);
}

namespace {

// A stop-list write's answer: true when it was done; a word that is in the
// list already is reported under the error's title.
template <class Answer>
bool written(Answer answer, Answer done, Answer duplicate, const std::string& error) {
  // A template, because adding and changing answer with different enum types. Failures other than
  // a duplicate give false without a message from here.
  if (answer == duplicate)
    message(error + "|The word is in the list already.", error, Icon::Exclamation);
  return answer == done;
}

}  // namespace

bool StopWordForm::complete() {
  const std::string word = latin(entry->text());
  // Blanks alone count as no word. A delete skips this test, because it works from snapshot_ and
  // position_ and not from the entry's text.
  if (request_ != 3 && clipped(word).empty()) {
    QApplication::beep();
    entry->setFocus();
    return false;
  }
  bool done = false;
  if (request_ == 1)
    done =
        written(AddStopWord(word), StopWordAdd::Added, StopWordAdd::Duplicate, "Record add error!");
  else if (request_ == 2)
    done = written(ChangeStopWord(position_, snapshot_, word), StopWordEdit::Done,
                   StopWordEdit::Duplicate, "Record change error!");
  else
    done = DeleteStopWord(position_, snapshot_) == StopWordEdit::Done;
  if (!done) {
    entry->setFocus();
    return false;
  }
  // Set here and not left to accept(), because insertWord and removeCurrent complete the form
  // without running the dialog.
  result_ = 1;
  return true;
}

void StopWordForm::done(int r) {
  // QDialog comes through here for accept and reject alike, so the place is kept after a cancel
  // too. A form completed without being run does not pass this way.
  if (!isMinimized()) keepPlace(this, PlaceTable::Second, kPositionSlot);
  QDialog::done(r);
}

StopListWindow::StopListWindow() : RowListWindow(kStopList) {
  change = edit_;
  // Cleared at the start, so that a later 1 can only mean that something was answered while this
  // window was open.
  GlobalRequest = 0;
  GlobalResponse = 0;
  ScopedLogicalThread on(thread());
  OP_CLOSE(OpenShared, {FileNo::StopWords});
  counter_ = static_cast<uint32_t>(StopWords().records());
  showTitle();
  fill();
  list->setFocus();
}

std::string StopListWindow::title() const { return StopListTitle(counter_); }

std::vector<RowListWindow::Row> StopListWindow::rows() {
  std::vector<Row> out;
  auto& stop = StopWords();
  // Reading in word order gives typeAhead the ascending rows that its scan depends on.
  stop.set(STO::BY_THEWORD);
  while (stop.next() == store::Ok)
    out.push_back({{q(fieldText(stop.rec().THEWORD))}, static_cast<uint64_t>(stop.position())});
  return out;
}

bool StopListWindow::insertWord(const std::string& word) {
  // The handler stands in for the user: it types the word and completes the form without the modal
  // loop. If the word is refused, the form's result is not 1 and the answer is false.
  return runForm(1, [&](StopWordForm& form) {
    form.entry->setText(q(word));
    form.complete();
  });
}

void StopListWindow::removeCurrent() {
  (void)runForm(3, [](StopWordForm& form) { form.complete(); });
}

bool StopListWindow::runForm(int request, const std::function<void(StopWordForm&)>& drive) {
  ScopedLogicalThread on(thread());
  std::string word;
  uint64_t position = 0;
  if (request != 1) {
    QTreeWidgetItem* item = list->currentItem();
    if (!item) return false;
    // The word and its position are copied now, because the refill after the write deletes the
    // item.
    word = latin(item->text(0));
    position = currentPosition();
  }
  GlobalRequest = 0;
  GlobalResponse = 0;
  StopWordForm form(request, word, position, this);
  // With a handler the form is never shown; without one it runs modally. Either way the result is
  // read from the form afterwards.
  if (drive)
    drive(form);
  else
    (void)qt::execModal(form);
  GlobalResponse = form.result();
  if (form.result() != 1) return false;
  // Must come before the search below: it adjusts the title's count and builds the items that the
  // search goes through.
  changed(request);
  if (request != 3) {
    const QString shown = form.entry->text();
    // The refill looks for the old text, so the highlight has to be moved to the new word here.
    // Trimming both sides lets a word typed with outer blanks match its row.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (list->topLevelItem(i)->text(0).trimmed() == shown.trimmed())
        list->setCurrentItem(list->topLevelItem(i));
  }
  list->setFocus();
  return true;
}

bool StopListWindow::closeRequested() {
  ListWindow::closeRequested();
  ScopedLogicalThread on(thread());
  OP_CLOSE(CloseCounted, {FileNo::StopWords});
  return true;
}

// ---- registration -------------------------------------------------------------------------

void registerKeyWordWindows() {
  registerBuildBatch();
  // Registering stores the functions and nothing more. A window is built, and its files opened,
  // when the procedure is called by name.
  registerProcedure("BROWSECODES", [] { (new CodeListWindow(KeyWordCode))->open(); });
  registerProcedure("BROWSETOPICS", [] { (new CodeListWindow(TopicCode))->open(); });
  registerProcedure("CLASSIFY", [] { (new TopicTreeWindow)->open(); });
  // A topic added, changed or deleted on the code form: the open topic
  // tree reads the topics again.
  setCodesChangedNotifier([] {
    // With no topic tree open the lookup gives 0 and nothing is posted; a tree opened later loads
    // the topics itself.
    if (int tree = TmGetId(FindGroup, "", "Classify")) qt::post(tree, EventCodesChanged);
  });
  registerStarter(StartWordList, [] {
    (new WordListWindow)->open();
    return 0;
  });
  registerStarter(StartStopWordList, [] {
    (new StopListWindow)->open();
    return 0;
  });
}

}  // namespace vm::keywords

/*
 * Puts the person list, the person form, the alias window, the manual merge and the duplicate
 * merge on the screen and registers the procedures that open them. A button click is posted as
 * EventAccepted with a control number and carried out in the window's onEvent; the list engine's
 * request to change a person takes the same way. Windows reach each other through the global
 * record buffers, the alias hand-over and events posted to a window looked up by its registry
 * name. Work with the list engine runs under the window's own logical thread. The files a window
 * opens in its constructor are closed in its destructor.
 */
#include "app/persons/person_windows.h"

#include <QApplication>
#include <QDialog>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>
#include <type_traits>

#include "app/browse/mail_browse_window.h"
#include "app/browse/window_display.h"
#include "app/persons/aliases.h"
#include "app/persons/duplicate_merge.h"
#include "app/persons/manual_merge.h"
#include "app/persons/person_edit.h"
#include "app/persons/person_list.h"
#include "app/upkeep/upkeep_window.h"
#include "lib/files/busy.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "lib/files/ui/display_settings.h"
#include "lib/files/ui/window_place.h"
#include "platform/core/logical_thread.h"
#include "platform/core/procedures.h"
#include "platform/core/text.h"
#include "platform/qt/child_window.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/events.h"
#include "platform/qt/help_window.h"
#include "platform/qt/list_view.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm::persons {
namespace {

// Sent by the merge window to the person list, which then renews its title and its rows.
constexpr int kMergedEvent = 1351;
// Sent to the message or mail browse once showNewestSent has stored what it should show.
constexpr int kShowViewEvent = 1368;
// The one format the merge list accepts. Its data is the person id as decimal text, so person 1234
// travels as "1234".
constexpr const char* kPersonMime = "application/x-vellumar-person";

// QString::fromStdString expects UTF-8, so texts from the records pass through toUtf8 first.
QString q(const std::string& text) { return QString::fromStdString(toUtf8(text)); }

// Without an open window of that name the id is 0 and nothing is posted.
void postNamed(const char* name, int event) {
  if (int t = TmGetId("", "", name)) qt::post(t, event);
}

// F1 shows the window's help topic.
void helpOn(QWidget* window, const std::string& topic) {
  const QString t = QString::fromStdString(topic);
  window->setProperty("helpTopic", t);
  // The shortcut is a child of the window and ends with it. The handler keeps its own copy of the
  // topic, since the caller's string may be gone when F1 is pressed.
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), window);
  QObject::connect(help, &QShortcut::activated, window, [t] { HelpWindow::showTopic(t); });
}

// A list column of so many characters, four dialogue units each.
void setColumnChars(QTreeWidget* list, int column, int characters) {
  // The width depends on the list's font, so the font must be set before this is called. 60
  // characters ask for 240 units.
  list->setColumnWidth(column, qt::dluToPixelsX(characters * 4, qt::baseUnits(list->font())));
}

// A group box of the window with the layout of its controls.
template <class Layout>
Layout* group(QWidget* parent, QBoxLayout* into, const char* title, int stretch = 0) {
  auto* box = new QGroupBox(QString::fromLatin1(title), parent);
  into->addWidget(box, stretch);
  // The layout sits on the box, so controls added to it become children of the box even when they
  // were created with the window as parent.
  auto* layout = new Layout(box);
  layout->setContentsMargins(6, 4, 6, 4);
  layout->setSpacing(4);
  return layout;
}

// Called once to open and once to close, and the answer depends on Mem.ForumType. The kind must
// therefore be the same at both times, or other files would be closed than were opened.
std::vector<int> listFiles() {
  if (Mem.ForumType == 2)
    return {FileNo::Person, FileNo::Mail, FileNo::PLINK, FileNo::DbIdent, FileNo::Forums};
  return {FileNo::Person, FileNo::MsgNmbr, FileNo::PLINK};
}

// ---- the person form ----------------------------------------------------------

constexpr int kPersonFormSlot = 20;  // of the first position table

// An entry of the person form in the entry-field font; a read-only one on
// the read-only background.
QLineEdit* formEntry(QWidget* parent, const char* tip, bool readOnly) {
  auto* e = new QLineEdit(parent);
  e->setToolTip(QString::fromLatin1(tip));
  applyFont(e, kEntryFont);
  if (readOnly) {
    e->setReadOnly(true);
    applyReadOnlyColour(e);
  }
  return e;
}

// Runs on the caller's thread with the person in the Person buffer; true
// when it was saved. The form holds the busy count while it is open.
bool UPDATEPERSON() {
  GlobalRequest = 0;
  GlobalResponse = 0;
  // Declared before the dialog, so that it outlives the dialog, whose handlers refer to it.
  PersonEdit edit;
  QDialog dialog;
  dialog.setObjectName(QStringLiteral("UpdatePerson"));
  dialog.setFont(qt::windowFont());
  dialog.setWindowTitle(q(edit.title()));
  helpOn(&dialog, personHelpTopic());
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(4);
  auto* personString = formEntry(&dialog, "Full address - cannot be changed", true);
  group<QVBoxLayout>(&dialog, layout, " Address string ")->addWidget(personString);
  auto* names = group<QFormLayout>(&dialog, layout, " Name and address ");
  auto* last = formEntry(&dialog, "Lastname - can be changed", false);
  auto* first = formEntry(&dialog, "Firstname - can be changed", false);
  auto* address = formEntry(&dialog, "Address - cannot be changed", true);
  // Each name is limited to 25 characters, as many as the widest sort name keeps of a last name.
  last->setMaxLength(25);
  first->setMaxLength(25);
  names->addRow(QStringLiteral("Lastname:"), last);
  names->addRow(QStringLiteral("Firstname:"), first);
  names->addRow(QStringLiteral("Address:"), address);
  // The counts side by side, the Save button beside them.
  auto* bottom = new QHBoxLayout;
  layout->addLayout(bottom);
  auto* counts = group<QHBoxLayout>(&dialog, bottom, " Messages ", 1);
  auto* sent = formEntry(&dialog, "Messages sent - cannot be changed", true);
  auto* received = formEntry(&dialog, "Messages received - cannot be changed", true);
  counts->addWidget(new QLabel(QStringLiteral("Sent:"), &dialog));
  counts->addWidget(sent);
  counts->addWidget(new QLabel(QStringLiteral("Received:"), &dialog));
  counts->addWidget(received);
  auto* save = new QPushButton(QStringLiteral("Save"), &dialog);
  save->setToolTip(QStringLiteral("Save changes"));
  save->setDefault(true);
  bottom->addWidget(save, 0, Qt::AlignBottom);
  // Fills every entry from the working record. It runs at opening and again after a change by
  // another user, when that record holds the other user's values.
  auto show = [&] {
    const PersonRecord& r = edit.working();
    personString->setText(q(clipped(fieldView(r.PERSONSTRING))));
    last->setText(q(clipped(fieldView(r.LASTNAME))));
    first->setText(q(clipped(fieldView(r.FIRSTNAME))));
    address->setText(q(clipped(fieldView(r.ADDRESS))));
    sent->setText(QString::number(r.FROMCOUNT));
    received->setText(QString::number(r.TOCOUNT));
  };
  show();
  last->setFocus();
  // Stays false for every way out but a successful save, closing the dialog without saving
  // included.
  bool saved = false;
  // The handler captures local variables by reference. That holds because execModal below does not
  // return before the dialog has ended.
  QObject::connect(save, &QPushButton::clicked, &dialog, [&] {
    // save() works on the record and does not know the entries, so the typed names must be copied
    // into it first.
    setField(edit.working().LASTNAME, last->text().toStdString());
    setField(edit.working().FIRSTNAME, first->text().toStdString());
    switch (edit.save()) {
      case PersonEdit::Save::Saved:
        saved = true;
        dialog.accept();
        break;
      // Trying again in this form is not offered; the dialog ends as unsaved and the response
      // becomes 2.
      case PersonEdit::Save::NotBegun:
        dialog.reject();
        break;
      case PersonEdit::Save::ChangedByOther:
        // The names typed here are replaced by those of the other user, and the next Save starts
        // from them.
        show();
        last->setFocus();
        break;
      case PersonEdit::Save::WriteFailed:
        // The typed names stay in the entries, so the user can press Save again.
        last->setFocus();
        break;
    }
  });
  restorePlace(&dialog, PlaceTable::First, kPersonFormSlot);
  qt::execModal(dialog);
  // The place is kept whether the person was saved or not.
  keepPlace(&dialog, PlaceTable::First, kPersonFormSlot);
  GlobalResponse = saved ? 1 : 2;
  return saved;
}

// A button of the row that posts its control to the window's thread.
QPushButton* postingButton(qt::ChildWindow* window, QHBoxLayout* row, const char* text,
                           const char* tip, int control) {
  auto* b = new QPushButton(QString::fromUtf8(text), window);
  b->setToolTip(QString::fromUtf8(tip));
  row->addWidget(b);
  // The click itself does no work: it queues the control number, and onEvent of the window acts on
  // it. The thread number is asked for at the click, not when the button is made.
  QObject::connect(b, &QPushButton::clicked, window,
                   [window, control] { qt::post(window->thread(), qt::EventAccepted, control); });
  return b;
}

// ---- the person list ------------------------------------------------------------

// The window as placed on the screen: its MDI frame when it has one.
QWidget* frameOf(QWidget* window) {
  // Being minimised, raised or kept on top concerns the frame, not the window inside it, so
  // callers must ask the frame. The class is recognised by its name; with any other parent, or
  // none, the window itself is the answer.
  QWidget* parent = window->parentWidget();
  return parent && parent->inherits("QMdiSubWindow") ? parent : window;
}

// Six digits, right-aligned; a larger count keeps every digit.
std::string sixDigits(uint32_t n) {
  // The blanks in front line up the digits: 42 becomes four blanks and "42", while 1234567 is
  // returned as it is.
  std::string s = std::to_string(n);
  return s.size() < 6 ? std::string(6 - s.size(), ' ') + s : s;
}

// The list control over the list engine: a double click asks for a change
// (the engine answers with state 4); a row dragged out carries its person
// id while the manual merge is open.
class PersonListView : public qt::ListView {
 public:
  using qt::ListView::ListView;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    const QModelIndex index = indexAt(event->position().toPoint());
    // A double click below the last row asks for nothing.
    if (!index.isValid()) return;
    // The row is selected before the request is sent, because the change applies to the selected
    // row.
    selectRow(index.row());
    send(ListRequestChange);
  }
  void startDrag(Qt::DropActions) override {
    const ListRow* row = engineSelected ? engineSelected() : nullptr;
    // No drag starts without a selected row, nor while no merge window is there to take it.
    if (!row || TmGetId("", "", "MergePersons") == 0) return;
    auto* data = new QMimeData;
    // The tag was set to the PERSONID by fill().
    data->setData(kPersonMime, QByteArray::number(static_cast<qlonglong>(row->tag)));
    auto* drag = new QDrag(this);
    // Qt's drag object takes over the mime data, so it is not deleted here.
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
  }

 public:
  // Gives the view the engine's selected row. It is set by the window after construction; until
  // then startDrag does nothing.
  std::function<const ListRow*()> engineSelected;
};

class PersonListWindow : public qt::ChildWindow {
 public:
  // Numbers that arrive in onEvent as the control. kEditPerson goes through the same switch and
  // must stay different from them.
  enum Control { ShowAlias = 5, Merge = 6, ShowMsg = 7, Update = 8 };
  static constexpr int kPositionSlot = 8;
  static constexpr int kColumnList = 8;
  static constexpr int kEditPerson = 1027;  // the engine's change request, handled after the fill

  PersonListWindow() : qt::ChildWindow("BrowsePerson", NotToolsGroup) {
    GlobalRequest = 0;
    GlobalResponse = 0;
    // The files must be open before personListTitle counts the persons and before the first fill
    // reads them.
    OP_CLOSE(OpenShared, listFiles());
    setFont(qt::windowFont());
    setMinimumSize(qt::dluToPixels(QSize(152, 86), font()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    tabs_ = new QTabBar(this);
    tabs_->addTab(QStringLiteral("By Last&Name"));
    tabs_->addTab(QStringLiteral("By &Address"));
    tabs_->setTabToolTip(0, QStringLiteral("Sort by lastname"));
    tabs_->setTabToolTip(1, QStringLiteral("Sort by CIS adress"));
    layout->addWidget(tabs_);
    list_ = new PersonListView(engine_,
                               {QStringLiteral("Name"), QStringLiteral("Address"),
                                QStringLiteral("Msg Sent"), QStringLiteral("Msg Rec.")},
                               this);
    list_->engineSelected = [this] { return engine_.selected(); };
    list_->setDragEnabled(true);
    // Lets the view run this window's fill loop, so that requests sent through the view are worked
    // off there as well.
    list_->setFillLoop([this] { fill(); });
    // Key presses pass through eventFilter first, where typed characters move the list.
    list_->installEventFilter(this);
    applyFont(list_, kListFont);
    // Rows and headings as high as the list font needs, so that the list
    // shows its rows from the window's first size on.
    const int textHeight = QFontMetrics(list_->font()).height();
    // The least section height is lowered first, as the style's own minimum could be higher than a
    // row of a small font.
    list_->verticalHeader()->setMinimumSectionSize(1);
    list_->verticalHeader()->setDefaultSectionSize(textHeight + 4);
    list_->horizontalHeader()->setFixedHeight(textHeight + 8);
    {
      const qt::BaseUnits u = qt::baseUnits(list_->font());
      // Each count column gets 32 units: six digits of 4 and 8 to spare.
      const int widths[] = {35 * 4, 60 * 4, 6 * 4 + 8, 6 * 4 + 8};  // characters: 4 units each
      for (int c = 0; c < 4; ++c) list_->setColumnWidth(c, qt::dluToPixelsX(widths[c], u));
    }
    layout->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto button = [&](const char* text, const char* tip, int control) {
      return postingButton(this, buttons, text, tip, control);
    };
    button("Show &Alias", "Show related alias addresses", ShowAlias);
    button("&Merge", "Open merge duplicates window", Merge);
    button("&Show msg", "Show messages for this sender", ShowMsg);
    update_ = button("&Update", "Change first and last name", Update);
    layout->addLayout(buttons);
    // Connected only after both tabs were added. The first tab added becomes the current one, and
    // the signal would make sortBy fill the list before the engine is bound.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) { sortBy(tab); });
    resize(qt::dluToPixels(QSize(332, 158), font()));
    {
      // The widths set above are the defaults; widths stored by keepLayout take their place here.
      HeaderWidths columns(list_->horizontalHeader(), list_->font());
      int16_t unused[5] = {};
      (void)ListCol(3, &columns, kColumnList, 4, unused);  // a list 1-20: never refused
    }
    setTitle();
    helpOn(this, personHelpTopic());
    // There is no tab to leave yet, hence -1; sortBy passes the tab it comes from.
    colourCurrentTab(tabs_, -1);
    list_->setFocus();
    // Holds to the end of the constructor, so that binding the engine and the first fill both run
    // under this window's thread.
    ScopedLogicalThread on(thread());
    (void)TC_INITBROWSE(engine_, thread(), 0, 1);  // binds; never refused
    engine_.setProp(PropVisibleRows, 12);
    // The engine is bound first, then told to start over, and only then does fill() begin to step
    // it.
    engine_.setProp(PropState, ListRestart);
    fill();
  }
  ~PersonListWindow() override { OP_CLOSE(CloseCounted, listFiles()); }

  // The window is shown: its place from the settings (the MDI frame exists now).
  void showEvent(QShowEvent* event) override {
    qt::ChildWindow::showEvent(event);
    // Qt can send further show events, for instance after floatOnTop. Restoring the place each
    // time would undo the user's own moves.
    if (placed_) return;
    placed_ = true;
    restorePlace(this, PlaceTable::First, kPositionSlot);
  }

 protected:
  bool onEvent(int event, int control) override {
    if (event == ev::CloseWindow || event == ev::CloseDown) {
      // Stored at the closing event, before the window is taken down.
      keepLayout();
      return false;
    }
    if (event == kMergedEvent) {
      // A merge deletes persons, so the number in the title is renewed along with the rows.
      setTitle();
      refill();
      return true;
    }
    if (event != qt::EventAccepted) return false;
    if (control == Update) {  // the engine answers with state 4
      // The person is not read here. The request makes fill() meet ListChange, which posts
      // kEditPerson, and that brings control back to the switch below.
      list_->send(ListRequestChange);
      return true;
    }
    // All controls below work on the Person buffer, so the highlighted person is read afresh. With
    // no row, or when the read fails, nothing is done apart from the beep for Show Alias.
    if (!readCurrent()) {
      if (control == ShowAlias) QApplication_beep();
      return true;
    }
    switch (control) {
      case ShowAlias: {
        // Filled before the window opens, because AliasWindowQt takes its data from the hand-over
        // in its constructor or when it is activated.
        fillAliasHandOver(AliasHandOver());
        if (AliasHandOver().AliasList.empty()) {
          QApplication_beep();
        } else {
          openAliasWindow();
        }
        break;
      }
      case Merge:
        openMergeWindow();
        break;
      case ShowMsg:
        // The callback runs after the request was stored. A false result means that the user was
        // already told there are no messages.
        if (showNewestSent(
                [](const std::string& browse) { postNamed(browse.c_str(), kShowViewEvent); }))
          floatOnTop(true);
        break;
      case kEditPerson:
        GlobalRequest = 2;
        // The form takes its snapshot from the Person buffer that readCurrent has just filled.
        // Only a saved change calls for a refill, since a new name can move the row.
        if (UPDATEPERSON()) refill();
        floatOnTop(false);
        break;
      default:
        break;
    }
    return true;
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == list_ && event->type() == QEvent::MouseButtonPress) floatOnTop(false);
    if (watched == list_ && event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(event);
      // A key code of 0 marks a key that plays no part in the typed search; it goes on to the
      // list.
      const int code = mailListKeyCode(k->key(), k->modifiers());
      if (code != 0) {
        ScopedLogicalThread on(thread());
        // IncrementStep works the key into locator_. When it takes the key, the list moves to the
        // new text and true keeps the key from the list's own handling.
        if (IncrementStep(code, locator_, 10)) {
          locate(locator_);
          return true;
        }
      }
    }
    return qt::ChildWindow::eventFilter(watched, event);
  }

 private:
  static void QApplication_beep();
  // Defined after the alias and merge windows, since openOnce needs their complete types.
  void openAliasWindow();
  void openMergeWindow();

  void setTitle() { setWindowTitle(q(personListTitle())); }
  // Must match sortOrder_ at every engine step, because fill() passes this key each time.
  int key() const { return sortOrder_ == 2 ? PER::AddressKey : PER::NameKey; }

  // The highlighted person read again by its position.
  bool readCurrent() {
    auto& p = Person();
    // Cleared first, so that after a failed read the buffer does not still hold an earlier person.
    p.clear();
    const ListRow* row = engine_.selected();
    return row && p.getByPosition(row->position) == store::Ok;
  }

  // The fill loop: one engine step at a time until the pass is over.
  void fill() {
    ScopedLogicalThread on(thread());
    // The bound makes sure the loop ends even if the engine never reports ListDone.
    for (int guard = 0; guard < 1'000'000; ++guard) {
      TC_BROWSE(engine_, Person(), key());
      const int state = engine_.prop(PropState);
      // ListRecord only asks for one row's contents, so the selection is looked up in the other
      // states.
      if (state != ListRecord) {
        if (const ListRow* row = engine_.selected()) highlighted_ = row->position;
      }
      switch (state) {
        // The engine has put a person into the buffer and expects the cells and tag of its row.
        // Each continue in this switch goes on with the loop, to the next engine step.
        case ListRecord: {
          const PersonRecord& r = Person().rec();
          std::string name =
              rowName(std::string(fieldView(r.LASTNAME)), std::string(fieldView(r.FIRSTNAME)));
          // Two names of 25 characters and the comma make 51, more than the column's 35.
          if (name.size() > 35) name.resize(35);
          engine_.row().cells = {name, clipped(fieldView(r.ADDRESS)), sixDigits(r.FROMCOUNT),
                                 sixDigits(r.TOCOUNT)};
          // startDrag sends this tag as the id of the person dragged.
          engine_.row().tag = r.PERSONID;
          continue;
        }
        case ListChange:
        case ListChosen:
          // The form is posted rather than opened here, because a saved change calls refill(), and
          // that would start a second fill inside this one.
          qt::post(thread(), qt::EventAccepted, kEditPerson);
          continue;
        case ListActive:
          // Update makes sense only while the page has a row.
          update_->setEnabled(!engine_.page().empty());
          continue;
        case ListDone:
          update_->setEnabled(!engine_.page().empty());
          // ListDone alone ends the pass in the normal way.
          return;
        default:
          continue;
      }
    }
  }

  // Filled again from the page's first row, keeping the position.
  void refill() {
    engine_.setProp(PropState, ListRestart);
    fill();
  }

  // Filled again along the key at the person in the Person buffer.
  void locateAtBuffer() {
    engine_.setProp(PropState, ListRestart);
    // With PropLocate the engine starts at the key values in the Person buffer, so the caller must
    // set them and nothing may read a person in between.
    engine_.setProp(PropLocate, 1);
    fill();
  }

  // The first row at or after the typed text in the current order.
  void locate(const std::string& typed) {
    auto& p = Person();
    // After clearing, only the field of the current order carries a value, and the search starts
    // at the typed text alone.
    p.clear();
    if (sortOrder_ == 2)
      setField(p.rec().ADDRESS, typed);
    else
      setField(p.rec().LASTNAME, typed);
    locateAtBuffer();
  }

  // Another tab: the list in the new order at the highlighted person.
  void sortBy(int tab) {
    list_->setFocus();
    // sortOrder_ still holds the old order here, so less one it is the tab being left. Going from
    // last name to address passes 0 and then sets the order to 2.
    colourCurrentTab(tabs_, sortOrder_ - 1);
    sortOrder_ = tab + 1;
    ScopedLogicalThread on(thread());
    // Without a highlighted row the buffer stays empty, and the new order is located from an empty
    // record.
    Person().clear();
    if (const ListRow* row = engine_.selected()) (void)Person().getByPosition(row->position);
    locateAtBuffer();
  }

  // Show msg lets the list float on top until its list is clicked again.
  void floatOnTop(bool on) {
    // Changing a window flag hides a top-level window in Qt, so nothing is touched when the state
    // is already right.
    if (onTop_ == on) return;
    onTop_ = on;
    QWidget* w = frameOf(this);
    w->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Brings back the window that the flag change has hidden.
    if (w->isWindow()) w->show();
    if (on) w->raise();
  }

  // Position, size and column widths kept when the window closes (not minimised).
  void keepLayout() {
    // The layout is stored once, even when both closing events arrive. A minimised frame is passed
    // over because its size and place are not those to return to.
    if (kept_ || thread() == 0 || frameOf(this)->isMinimized()) return;
    kept_ = true;
    keepPlace(this, PlaceTable::First, kPositionSlot);
    HeaderWidths columns(list_->horizontalHeader(), list_->font());
    int16_t unused[5] = {};
    (void)ListCol(2, &columns, kColumnList, 4, unused);  // a list 1-20: never refused
  }

  // Holds the page, the selection and the state of the list; list_ works on it by reference, and
  // fill() steps it.
  ListEngine engine_;
  QTabBar* tabs_ = nullptr;
  PersonListView* list_ = nullptr;
  QPushButton* update_ = nullptr;
  // 1 is by last name and 2 by address: the tab's index plus one.
  int sortOrder_ = 1;
  // The text typed so far, kept between key presses and changed by IncrementStep.
  std::string locator_;
  store::Position highlighted_ = 0;
  bool placed_ = false, kept_ = false, onTop_ = false;
};

// ---- the alias window and the manual merge ------------------------------------------

// A window of the person list whose place is kept in a slot of the second
// position table: taken when it opens, kept when it closes (not minimised).
class PlacedWindow : public qt::ChildWindow {
 public:
  PlacedWindow(const char* name, int slot) : qt::ChildWindow(name, NotToolsGroup), slot_(slot) {
    setFont(qt::windowFont());
    setMinimumSize(qt::dluToPixels(QSize(158, 86), font()));
  }
  // openOnce calls this after open(), so the place is set on a window already opened and not in
  // the constructor.
  void restoreLayout() { restorePlace(this, PlaceTable::Second, slot_); }

 protected:
  bool onEvent(int event, int) override {
    // Derived windows must pass on the events they do not handle, or their place would not be
    // kept.
    if (event == ev::CloseWindow || event == ev::CloseDown) keepLayout();
    return false;
  }
  // The buttons' row below the window's groups, at the right.
  QPushButton* button(QHBoxLayout* row, const char* text, const char* tip, int control) {
    return postingButton(this, row, text, tip, control);
  }

 private:
  void keepLayout() {
    // Once kept, a second closing event changes nothing.
    if (kept_ || thread() == 0) return;
    kept_ = true;
    keepPlace(this, PlaceTable::Second, slot_);
  }
  int slot_;
  bool kept_ = false;
};

class AliasWindowQt : public PlacedWindow {
 public:
  enum Control { Swap = 8, Ok = 9 };
  static constexpr int kPositionSlot = 19;

  // The logic starts from the hand-over at this moment, so the person list must have filled it
  // before the window is made.
  AliasWindowQt() : PlacedWindow("ShowAlias", kPositionSlot), logic_(AliasHandOver()) {
    GlobalRequest = 0;
    GlobalResponse = 0;
    // Remembered so that a later activation can tell whether the hand-over now belongs to another
    // person.
    personId_ = AliasHandOver().PersonId;
    OP_CLOSE(OpenShared, {FileNo::Person, FileNo::PLINK});
    setWindowTitle(QStringLiteral(" Show Alias Address Strings"));
    auto* layout = new QVBoxLayout(this);
    auto* person = group<QVBoxLayout>(this, layout, " Person ");
    prompt_ = new QLabel(this);
    person->addWidget(prompt_);
    current_ = new QLineEdit(this);
    current_->setReadOnly(true);
    applyFont(current_, kEntryFont);
    person->addWidget(current_);
    list_ = new QTreeWidget(this);
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    applyFont(list_, kListFont);
    setColumnChars(list_, 0, 60);
    group<QVBoxLayout>(this, layout, " Alias addresses ", 1)->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    swap_ = button(buttons, "Swap", "Swap highlighted address with the current one", Swap);
    ok_ = button(buttons, "OK", "Save address change", Ok);
    layout->addLayout(buttons);
    redisplay();
  }
  ~AliasWindowQt() override {
    OP_CLOSE(CloseCounted, {FileNo::Person, FileNo::PLINK});
    // Emptied with the window, so that no person stays behind in it; a PersonId of 0 is ignored on
    // activation.
    AliasHandOver() = AliasHandOverBlock{};
    GlobalResponse = 2;
  }

 protected:
  bool onEvent(int event, int control) override {
    if (event == qt::EventActivate) {
      // Brought to the front after the person list filled the hand-over
      // for another person: the window takes that person (its unsaved
      // swaps are dropped), so that OK only ever saves what it shows.
      const AliasHandOverBlock& handOver = AliasHandOver();
      // Activated again for the same person, the window keeps its unsaved swaps.
      if (handOver.PersonId != 0 && handOver.PersonId != personId_) {
        personId_ = handOver.PersonId;
        logic_ = AliasWindow(handOver);
        // Dropped before redisplay(), which would otherwise carry the highlight over to the same
        // line of the other person's list.
        list_->setCurrentItem(nullptr);
        redisplay();
      }
      return false;
    }
    if (event != qt::EventAccepted) return PlacedWindow::onEvent(event, control);
    if (control == Swap) {
      // Without a highlighted alias the index is -1 and nothing is swapped.
      const int row = list_->indexOfTopLevelItem(list_->currentItem());
      if (row >= 0) logic_.swap(static_cast<size_t>(row));
      redisplay();
    } else if (control == Ok && logic_.ok()) {
      // The window closes only when ok() reports success; otherwise it stays open with its swaps.
      qt::post(thread(), ev::CloseWindow);
    }
    return true;
  }

 private:
  void redisplay() {
    prompt_->setText(q(logic_.prompt()));
    current_->setText(q(logic_.shownAddress()));
    // clear() deletes the items, so the highlight is remembered as a line number and set again if
    // the new list is long enough. After a swap the same line is highlighted.
    const int row = list_->indexOfTopLevelItem(list_->currentItem());
    list_->clear();
    for (const AliasEntry& e : logic_.aliases())
      new QTreeWidgetItem(list_, QStringList{q(e.AliasAddress)});
    if (row >= 0 && row < list_->topLevelItemCount())
      list_->setCurrentItem(list_->topLevelItem(row));
    swap_->setEnabled(logic_.swapEnabled());
    ok_->setEnabled(logic_.swapEnabled());
  }

  AliasWindow logic_;
  uint32_t personId_ = 0;
  QLabel* prompt_ = nullptr;
  QLineEdit* current_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QPushButton *swap_ = nullptr, *ok_ = nullptr;
};

// The colour a merge row's cell is drawn in also fills it when selected.
constexpr int kSelectedBackgroundRole = Qt::UserRole + 1;

// A selected cell is filled with the palette's highlight colour, whatever its own colour is. This
// delegate puts the row's colour there; rows without one keep the usual highlight.
class RowColourDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    // The base class fills in the option first, and the highlight is changed afterwards.
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant selected = index.data(kSelectedBackgroundRole);
    if (selected.isValid()) option->palette.setColor(QPalette::Highlight, selected.value<QColor>());
  }
};

// Takes persons dragged out of the person list and hands their id to dropped; it adds no row
// itself, as the rows come from the merge logic.
class MergeList : public QTreeWidget {
 public:
  std::function<void(uint32_t)> dropped;
  explicit MergeList(QWidget* parent) : QTreeWidget(parent) { setAcceptDrops(true); }

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override {
    // Entering and moving must both accept the person format, which the tree's own handling does
    // not know.
    if (e->mimeData()->hasFormat(kPersonMime)) e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (e->mimeData()->hasFormat(kPersonMime)) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    if (!e->mimeData()->hasFormat(kPersonMime)) return;
    e->acceptProposedAction();
    // Text that is no number would give id 0.
    if (dropped) dropped(QString::fromUtf8(e->mimeData()->data(kPersonMime)).toUInt());
  }
};

// Shows the rows of ManualMerge and passes drops and buttons on to it. Whatever the logic changed
// is shown by redisplay(), so the list never has a state of its own.
class MergeWindow : public PlacedWindow {
 public:
  // Drop belongs to no button; it is posted when a person lands on the list.
  enum Control { Keep = 5, Remove = 6, MergeButton = 7, Drop = 100 };
  static constexpr int kPositionSlot = 18;

  MergeWindow() : PlacedWindow("MergePersons", kPositionSlot) {
    GlobalRequest = 0;
    GlobalResponse = 0;
    OP_CLOSE(OpenShared, files());
    setWindowTitle(QStringLiteral(" Merge duplicate persons"));
    auto* layout = new QVBoxLayout(this);
    list_ = new MergeList(this);
    list_->setHeaderLabels(
        {QStringLiteral("Status"), QStringLiteral("Name"), QStringLiteral("Address")});
    list_->setRootIsDecorated(false);
    list_->setItemDelegate(new RowColourDelegate(list_));
    applyFont(list_, kListFont);
    const int chars[] = {6, 40, 50};
    for (int c = 0; c < 3; ++c) setColumnChars(list_, c, chars[c]);
    list_->dropped = [this](uint32_t id) {
      // The id is put aside and handled from the event queue, after Qt's drop event has returned.
      pendingDrop_ = id;
      qt::post(thread(), qt::EventAccepted, Drop);
    };
    group<QVBoxLayout>(this, layout, " Duplicate persons that should be merged ", 1)
        ->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    remove_ = button(buttons, "&Remove", "Remove highlighted person fron merge", Remove);
    keep_ = button(buttons, "&Keep", "Keep highlighted person", Keep);
    merge_ = button(buttons, "&Merge", "Merge selected persons", MergeButton);
    layout->addLayout(buttons);
    // A colour that is not available leaves its flag false, and the rows concerned keep the list's
    // normal colours.
    haveKeepColour_ = displayColour(kKeepColour, keepColour_);
    haveMergeColour_ = displayColour(kDeleteColour, mergeColour_);
    // Set before any merge can run. If the person list has been closed meanwhile, postNamed finds
    // no window and posts nothing.
    logic_.tellPersonList = [] { postNamed("BrowsePerson", kMergedEvent); };
    redisplay();
    list_->setFocus();
  }
  ~MergeWindow() override {
    OP_CLOSE(CloseCounted, files());
    GlobalResponse = 2;
  }

 protected:
  bool onEvent(int event, int control) override {
    if (event != qt::EventAccepted) return PlacedWindow::onEvent(event, control);
    // Taken before the switch, since redisplay() rebuilds the items. It is -1 without a
    // highlighted row, and Keep and Remove then do nothing.
    const int row = list_->indexOfTopLevelItem(list_->currentItem());
    switch (control) {
      case Drop:
        logic_.drop(pendingDrop_);
        break;
      case Keep:
        if (row >= 0) logic_.keep(static_cast<size_t>(row));
        break;
      case Remove:
        if (row >= 0) logic_.remove(static_cast<size_t>(row));
        break;
      case MergeButton:
        // A successful merge closes the window without drawing the rows again; otherwise the
        // window stays and shows what the logic holds now.
        if (logic_.merge()) {
          qt::post(thread(), ev::CloseWindow);
          return true;
        }
        break;
      default:
        break;
    }
    redisplay();
    // After a drop the focus is left where it was, so that the next person can be dragged at once.
    if (control != Drop) list_->setFocus();
    return true;
  }

 private:
  static std::vector<int> files() {
    // The same three files that a merge transaction covers. As with listFiles(), the kind must not
    // change between opening and closing.
    return {FileNo::Person, FileNo::PLINK, Mem.ForumType == 2 ? FileNo::Mail : FileNo::MsgNmbr};
  }
  // The rows as the logic lists them, a "Keep" row in the keep colour
  // (display setting 24), a "Merge" row in the delete colour (25), as the
  // text and as the selected background of its cells.
  void redisplay() {
    const int row = list_->indexOfTopLevelItem(list_->currentItem());
    list_->clear();
    for (const MergeEntry& e : logic_.entries()) {
      auto* item = new QTreeWidgetItem(list_, QStringList{q(e.Status), q(e.Name), q(e.Address)});
      const bool kept = e.Status == "Keep";
      // Skips only the colouring; the row itself is already in the list.
      if (kept ? !haveKeepColour_ : !haveMergeColour_) continue;
      const QColor colour = kept ? keepColour_ : mergeColour_;
      for (int c = 0; c < 3; ++c) {
        item->setForeground(c, colour);
        // Read by RowColourDelegate when the row is selected.
        item->setData(c, kSelectedBackgroundRole, colour);
      }
    }
    // Removing the last row leaves the remembered line past the end, and then nothing is
    // highlighted.
    if (row >= 0 && row < list_->topLevelItemCount())
      list_->setCurrentItem(list_->topLevelItem(row));
    keep_->setEnabled(logic_.keepEnabled());
    remove_->setEnabled(logic_.removeEnabled());
    merge_->setEnabled(logic_.mergeEnabled());
  }

  ManualMerge logic_;
  MergeList* list_ = nullptr;
  QPushButton *keep_ = nullptr, *remove_ = nullptr, *merge_ = nullptr;
  QColor keepColour_, mergeColour_;
  bool haveKeepColour_ = false, haveMergeColour_ = false;
  // The id of the latest drop, held until the posted Drop is handled.
  uint32_t pendingDrop_ = 0;
};

template <class W>
void openOnce(const char* name) {
  // A window already open is brought forward instead of opened twice. The alias window uses this
  // event to take over a newly filled hand-over.
  if (int open = TmGetId("", "", name)) {
    qt::post(open, qt::EventActivate);
    return;
  }
  auto* w = new W;
  w->open();
  // Only the alias and merge windows are placed here; the person list restores its place at its
  // first show event.
  if constexpr (std::is_base_of_v<PlacedWindow, W>) w->restoreLayout();
}

void PersonListWindow::QApplication_beep() { QApplication::beep(); }
void PersonListWindow::openAliasWindow() { openOnce<AliasWindowQt>("ShowAlias"); }
void PersonListWindow::openMergeWindow() { openOnce<MergeWindow>("MergePersons"); }

// ---- the duplicate merge ----------------------------------------------------------

// The upkeep window whose Abort asks first in the writing steps.
class DuplicateWindow : public upkeep::UpkeepWindow {
 public:
  using UpkeepWindow::UpkeepWindow;

 protected:
  bool onEvent(int event, int control) override {
    if (event == qt::EventAccepted && control == AbortControl) {
      // The question is asked only when the frame is a DuplicateMerge; a refusal returns true, and
      // the Abort goes no further.
      auto* d = dynamic_cast<DuplicateMerge*>(&frame());
      if (d && !d->confirmAbort()) return true;
    }
    return UpkeepWindow::onEvent(event, control);
  }
};

void DUPLICATEMERGE(const char* registryName) {
  // The function given here builds the frame for the view it receives: the texts go to the view
  // first, then the counters are connected.
  auto* w = new DuplicateWindow(registryName, 11, [](upkeep::UpkeepView& v) {
    auto frame = std::make_unique<DuplicateMerge>(v);
    const DupTexts t = dupTexts(Mem.ForumType);
    upkeep::WindowTexts texts;
    texts.titleLine = t.titleLine;
    texts.labels[0] = t.labelBefore;
    texts.labels[1] = t.labelMerged;
    texts.labels[2] = t.labelLeft;
    texts.valueTips[0] = "Number of Forum members before duplicate elimination";
    texts.valueTips[1] = "Number of duplicate Forum members";
    texts.valueTips[2] = "Number of remaining Forum members";
    texts.startTip = "Start the duplicate elimination process";
    v.setTexts(texts);
    // The view is captured by reference, so it must live as long as the frame. The counters go out
    // in the order of the three labels: before, merged, left.
    frame->showCounters = [&v](const DupCounters& c) {
      v.showCounters(c.PersonsBefore, c.PersonsMerged, c.PersonsLeft);
    };
    // The frame is handed over as its base type, and with it the duty to delete it.
    return std::unique_ptr<upkeep::UpkeepFrame>(std::move(frame));
  });
  (void)w->openWindow();
}

}  // namespace

// Makes the windows available by procedure name, so it has to run before any of these names is
// called. DUPMAIL and DUPLICATES differ only in the registry name; their texts follow the database
// kind found when the window opens.
void registerPersonWindows() {
  registerProcedure("BROWSEPERSON", [] { openOnce<PersonListWindow>("BrowsePerson"); });
  registerProcedure("DUPMAIL", [] { DUPLICATEMERGE("DupMail"); });
  registerProcedure("DUPLICATES", [] { DUPLICATEMERGE("Duplicates"); });
}

}  // namespace vm::persons

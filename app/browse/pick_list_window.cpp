/*
 * Shows a record file as a modal list and installs such lists as the pickers for persons and
 * words. The list engine asks for work through its state: fill() steps it, formats each record it
 * delivers and closes the dialog on a choice. To move the list, the code first puts a record or
 * key fields in the file's buffer, then sets ListRestart and PropLocate, then calls fill(); this
 * order matters, since the engine locates from the buffer. The chosen record travels back the same
 * way, in the buffer, from which the picker copies it.
 */
#include "app/browse/pick_list_window.h"

#include <QKeyEvent>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/browse/mail_browse_window.h"
#include "app/browse/pick_list.h"
#include "lib/files/globals.h"
#include "lib/files/keyword_codes.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "lib/files/ui/codes_pick_window.h"
#include "platform/core/logical_thread.h"
#include "platform/core/text.h"
#include "platform/qt/child_window.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/list_view.h"

namespace vm {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(toUtf8(s)); }

// Six digits, right-aligned; a larger count keeps every digit.
std::string sixDigits(int64_t n) {
  std::string s = std::to_string(n);
  return s.size() < 6 ? std::string(6 - s.size(), ' ') + s : s;
}

std::string title(const std::string& what, int64_t count) {
  return " " + std::string(clip(Mem.Description)) + " " + what + " [" + std::to_string(count) + "]";
}

// The key-word or topic pick list (below).

}  // namespace

PickListDialog::PickListDialog(Layout l, QWidget* parent)
    : QDialog(parent), layout_(std::move(l)), thread_(currentLogicalThread()) {
  setFont(qt::windowFont());
  setWindowTitle(qs(layout_.title));
  if (layout_.minimumWidth > 0)
    setMinimumSize(qt::dluToPixels(QSize(layout_.minimumWidth, layout_.minimumHeight), font()));
  QStringList headers;
  for (const auto& h : layout_.headers) headers << qs(h);
  view_ = new qt::ListView(engine_, headers, this);
  // The list has the keyboard focus in normal use, so type-ahead keys are taken from it before it
  // handles them itself.
  view_->installEventFilter(this);
  view_->setFillLoop([this] { fill(); });
  auto* layout = new QVBoxLayout(this);
  if (!layout_.tabs.empty()) {
    tabs_ = new QTabBar(this);
    for (const auto& t : layout_.tabs) {
      int i = tabs_->addTab(qs(t.text));
      tabs_->setTabToolTip(i, qs(t.tip));
    }
    // With the key already that of the first tab, sortBy(0) below just colours the tab and returns
    // before its refill, as the engine is not bound yet.
    layout_.key = layout_.tabs.front().key;
    // Connected after the tabs are added, because QTabBar reports a current change when it gets
    // its first tab.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int i) { sortBy(i); });
    layout->addWidget(tabs_);
    sortBy(0);
  }
  layout->addWidget(view_);
  // Both pickers ask for less than 200 units (132 and 189), so both open 200 wide and can be
  // narrowed to their minimum.
  resize(qt::dluToPixels(QSize(std::max(layout_.minimumWidth, 200), 120), font()));
  // Selection mode: Enter and a double click answer state 6.
  static_cast<void>(TC_INITBROWSE(engine_, thread_, 0, 2));  // binds; never refused
  // A provisional row count for the fill that choose() makes before the window is shown.
  engine_.setProp(PropVisibleRows, 12);
  engine_.setProp(PropState, ListRestart);
  engine_.setProp(PropLocate, 1);  // at the record in the buffer
}

// Runs the engine until it reports that it is done or that a row was chosen. It is called directly
// and by the list view, so it selects the dialog's logical thread itself.
void PickListDialog::fill() {
  ScopedLogicalThread on(thread_);
  // The bound ends the loop should the engine never reach a final state, which would otherwise
  // freeze the window.
  for (int guard = 0; guard < 1'000'000; ++guard) {
    TC_BROWSE(engine_, *layout_.file, layout_.key, layout_.range);
    int state = engine_.prop(PropState);
    if (state == ListRecord) {
      // The engine has just read this record, so format() can take the cells straight from the
      // file's buffer.
      engine_.row().cells = layout_.format();
      continue;
    }
    if (state == ListChosen) {
      const ListRow* row = engine_.selected();
      // The buffer may hold another row's record, so the chosen one is read again. If that read
      // fails, the dialog stays open.
      if (row && layout_.file->getByPosition(row->position) == 0) {
        chosen_ = true;
        accept();
      }
      return;
    }
    if (state == ListDone) return;
  }
}

// Another sort order: the list opens along its key at the row on show.
void PickListDialog::sortBy(int tab) {
  if (tab < 0 || tab >= static_cast<int>(layout_.tabs.size())) return;
  tab_ = tab;
  for (int i = 0; i < tabs_->count(); ++i) {
    bool lit = i == tab && layout_.highlightColour >= 0;
    int c = layout_.highlightColour;
    // The lowest byte is red, the next green, the third blue: 255 gives (255, 0, 0), pure red. An
    // invalid QColor gives a tab its normal colour back.
    tabs_->setTabTextColor(i, lit ? QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF) : QColor());
  }
  // Nothing to refill when the order stays the same.
  if (layout_.key == layout_.tabs[tab].key) return;
  layout_.key = layout_.tabs[tab].key;
  ScopedLogicalThread on(thread_);
  // Reads the highlighted row into the buffer so that the list in the new order opens at the same
  // record.
  if (const ListRow* row = engine_.selected()) layout_.file->getByPosition(row->position);
  engine_.setProp(PropState, ListRestart);
  engine_.setProp(PropLocate, 1);
  fill();
}

bool PickListDialog::choose() {
  fill();
  // Remembered before the window appears, because showEvent fills a second time and must return to
  // this row.
  if (const ListRow* row = engine_.selected()) start_ = row->position;
  chosen_ = false;
  qt::execModal(*this);
  return chosen_;
}

bool PickListDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_ && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    int code = mailListKeyCode(k->key(), k->modifiers());
    if (code != 0 && layout_.seek) {
      ScopedLogicalThread on(thread_);
      std::string typed;
      // A key that IncrementStep does not take falls through to the normal handling.
      if (IncrementStep(code, typed, layout_.typeAheadSize)) {
        layout_.seek(typed, tab_);
        engine_.setProp(PropState, ListRestart);
        engine_.setProp(PropLocate, 1);
        fill();
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Shown, the list knows how many rows fit and fills again: it opens at the
// row it was opened at.
void PickListDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shown_) return;
  shown_ = true;
  // Delayed until control is back in the event loop, when the layout has given the list its real
  // height. The dialog as context cancels the call if it is destroyed first.
  QTimer::singleShot(0, this, [this] {
    ScopedLogicalThread on(thread_);
    // 0 means that no row was highlighted; then, or when the record can no longer be read, the
    // first fill stands.
    if (start_ == 0 || layout_.file->getByPosition(start_) != 0) return;
    engine_.setProp(PropState, ListRestart);
    engine_.setProp(PropLocate, 1);
    fill();
  });
}

void PickListDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Enter goes to the list as a choice and not to QDialog, whose own handling looks for a
    // default button.
    view_->send(ListChoose);
    return;
  }
  QDialog::keyPressEvent(event);  // Esc rejects
}

void installMailPickers() {
  setPersonPicker([](PersonChoice& choice) {
    PickListDialog::Layout s;
    const char* who = Mem.ForumType == 1   ? "Forum Members"
                      : Mem.ForumType == 3 ? "Newsgroup Participants"
                                           : "Mail Partners";
    s.title = title(who, Person().records());
    s.headers = {"Name", "Address", "Msg Sent", "Msg Rec."};
    s.file = &Person();
    s.key = PER::NameKey;
    s.format = [] {
      const auto& r = Person().rec();
      std::string last = fieldText(r.LASTNAME);
      // A blank last name leaves the whole cell empty, even if there is a first name. Otherwise
      // both are joined by a comma and cut to 35 characters.
      std::string name = last.empty() ? "" : last + "," + fieldText(r.FIRSTNAME);
      return std::vector<std::string>{name.substr(0, 35), fieldText(r.ADDRESS),
                                      sixDigits(r.FROMCOUNT), sixDigits(r.TOCOUNT)};
    };
    s.seek = [](const std::string& typed, int tab) {
      // The key field to fill follows the tab: address on tab 1, last name otherwise. Clearing
      // first keeps the previous record's other fields out of the search.
      Person().clear();
      if (tab == 1)
        setField(Person().rec().ADDRESS, typed);
      else
        setField(Person().rec().LASTNAME, typed);
    };
    s.tabs = {{"By Last&Name", "Sort by LastName", PER::NameKey},
              {"By &Address", "Sort by Address", PER::AddressKey}};
    int32_t highlight = 255;
    std::string unused;
    // The fallback is set again because the failed call had the variable to write to.
    if (!Konfig(8, 22, highlight, unused)) highlight = 255;
    s.highlightColour = highlight;
    s.minimumWidth = 132;
    s.minimumHeight = 86;
    PickListDialog d(std::move(s));
    if (!d.choose()) return false;
    const auto& r = Person().rec();
    // choose() returned true, so fill() has read the chosen person into the buffer. The counts go
    // in the struct's order, sent before received.
    choice = {r.PERSONID, fieldText(r.LASTNAME), fieldText(r.FIRSTNAME),
              static_cast<int32_t>(r.FROMCOUNT), static_cast<int32_t>(r.TOCOUNT)};
    return true;
  });
  setWordPicker([](WordChoice& choice) {
    PickListDialog::Layout s;
    s.title = title("Indexed Words", WordList().records());
    s.headers = {"Word", "Indexes"};
    s.file = &WordList();
    s.key = WOR::by_theWord;
    s.format = [] {
      const auto& r = WordList().rec();
      return std::vector<std::string>{fieldText(r.THEWORD), sixDigits(r.WORDCOUNT)};
    };
    s.seek = [](const std::string& typed, int) {
      WordList().clear();
      setField(WordList().rec().THEWORD, typed);
    };
    // Allows a longer typed text than the default of 10.
    s.typeAheadSize = 40;
    s.minimumWidth = 189;
    s.minimumHeight = 66;
    PickListDialog d(std::move(s));
    if (!d.choose()) return false;
    const auto& r = WordList().rec();
    choice = {static_cast<uint32_t>(r.WORDID), fieldText(r.THEWORD), r.WORDCOUNT};
    return true;
  });
  // Key words and topics: the library's pick list, with its Insert.
  registerCodesPickWindow();
}

}  // namespace vm

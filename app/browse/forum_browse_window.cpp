/*
 * Adds a header line above the message text to the browse window and ties the thread tree and the
 * pick lists to it. The constructor fixes newsgroup_ and builds; makeLowerPane() creates the
 * fields that setEntryFonts() styles and refreshMore() fills from the browse logic. Thread tree
 * work travels as posted events: opened() and currentChanged() post to the window's own thread,
 * kindEvent() receives them, and treeOpen_ says whether moves are passed on. The pick lists read
 * the chosen row from the same file buffers the look-ups position.
 */
#include "app/browse/forum_browse_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/browse/browse_list.h"
#include "app/browse/forum_lookups.h"
#include "app/browse/pick_list_window.h"
#include "app/browse/window_display.h"
#include "app/frame/dispatcher.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "platform/core/clock.h"
#include "platform/core/procedures.h"
#include "platform/core/text.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm {
namespace {

// QString::fromStdString() expects UTF-8, so the program's text is converted first.
QString qs(const std::string& s) { return QString::fromStdString(toUtf8(s)); }

// NoFocus keeps the read-only fields out of the Tab order, so the keyboard stays with the list and
// the entry. The parent owns the field.
QLineEdit* headerField(QWidget* parent, const char* tip) {
  auto* e = new QLineEdit(parent);
  e->setReadOnly(true);
  e->setFocusPolicy(Qt::NoFocus);
  e->setToolTip(QString::fromLatin1(tip));
  return e;
}

}  // namespace

ForumBrowseWindow::ForumBrowseWindow() {
  // columns() and tabShown() read newsgroup_, so it is set before build(). Virtual calls made from
  // this body reach this class's overrides, which they would not from the base constructor.
  newsgroup_ = Mem.ForumType == 3;
  build();
}

// The headings must match msgRowCells() in number and order; both leave the section out for a
// newsgroup.
QStringList ForumBrowseWindow::columns() const {
  QStringList headers = {"Thread", "Sender", "Receiver"};
  if (!newsgroup_) headers.push_back("Section");
  return headers;
}

bool ForumBrowseWindow::tabShown(int view) const { return view != SectionView || !newsgroup_; }

// The header line: date, number and replied-to number of the message,
// above the text.
QWidget* ForumBrowseWindow::makeLowerPane() {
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
  QPlainTextEdit* text = makeText(lower);
  auto* lowerLayout = new QVBoxLayout(lower);
  lowerLayout->setContentsMargins(0, 0, 0, 0);
  lowerLayout->addLayout(header);
  // The stretch of 1 gives the spare height to the text, and the header line keeps its own.
  lowerLayout->addWidget(text, 1);
  return lower;
}

// Needs the fields of makeLowerPane() to exist, since it uses them unchecked.
void ForumBrowseWindow::setEntryFonts() {
  QFont entries = settingFont(35, entry()->font());
  for (QLineEdit* e : {entry(), headerDate_, headerNumber_, headerReply_}) e->setFont(entries);
  // The header's values in the colour of display setting 23.
  int32_t colour = displaySetting(23, -1);
  // Without a setting the default -1 comes back and the palette stays as it is.
  if (colour >= 0)
    for (QLineEdit* e : {headerDate_, headerNumber_, headerReply_}) {
      QPalette p = e->palette();
      p.setColor(QPalette::Text, colourOf(colour));
      e->setPalette(p);
    }
  std::string description;
  // Only the picture is kept, for refreshMore(); the description is dropped.
  SetDate(description, datePicture_);
}

void ForumBrowseWindow::opened() {
  // A missing setting reads as 0, so the tree opens by default. kindEvent() takes the event and
  // calls openThreadTree().
  if (displaySetting(40, 0) == 0) qt::post(thread(), EventThreadTree);
}

void ForumBrowseWindow::refreshMore() {
  const MsgFilterFields& f = browse().fields();
  headerNumber_->setText(qs(f.headerNumber));
  headerReply_->setText(qs(f.headerReply));
  // A date of 0 leaves the field blank instead of being formatted as a date.
  headerDate_->setText(qs(f.headerDate ? formatDate(f.headerDate, datePicture_) : std::string()));
}

void ForumBrowseWindow::currentChanged() {
  // treeOpen_ saves a post and a registry search on each move while no tree is open.
  if (treeOpen_) qt::post(thread(), EventTellThreadTree);
  BrowseWindow::currentChanged();
}

// Ctrl+F takes the same path as toolbar button FilterPerson, so both behave alike.
bool ForumBrowseWindow::filterKey() { return toolbarButton(FilterPerson); }

bool ForumBrowseWindow::filterButton() {
  if (browse().filterByRow()) return true;
  // The number entry (view 1) or the date locator (view 6) takes the
  // focus; other views have nothing to filter by.
  int v = browse().view().view;
  if (v == MsgNoView || v == MsgDateView) entry()->setFocus();
  return false;
}

void ForumBrowseWindow::toFront() {
  if (QWidget* w = frameWidget()) w->raise();
}

// Returns true for the events handled here and false for the others, so that the caller can tell
// them apart.
bool ForumBrowseWindow::kindEvent(int event) {
  switch (event) {
    case EventThreadTreeShow:
      showFound();
      return true;
    case EventThreadTree:
      openThreadTree();
      return true;
    case EventThreadTreeClosed:
      treeOpen_ = false;
      return true;
    case EventTellThreadTree:
      // The tree is looked up by name at each move, so nothing is posted once it has left the
      // registry. EventThreadTree sent to the tree's thread reports the move; on this window's own
      // thread the same event opens the tree.
      if (int tree = TmGetId(FindGroup, "", ThreadTreeName)) qt::post(tree, EventThreadTree);
      return true;
    default:
      return false;
  }
}

// The thread tree: brought to the front when open, else started on a
// thread of its own (nothing happens while it is not part of the program).
void ForumBrowseWindow::openThreadTree() {
  if (int open = TmGetId(FindGroup, "", ThreadTreeName)) {
    qt::post(open, qt::EventActivate);
    // A tree that was already running is followed too, from now until EventThreadTreeClosed
    // arrives.
    treeOpen_ = true;
    return;
  }
  // A failed start leaves treeOpen_ as it was, so no moves are reported to a tree that never
  // opened.
  if (startProcedure(ThreadTreeProcedure)) treeOpen_ = true;
}

ForumBrowseWindow* openForumBrowse() { return openBrowseWindow<ForumBrowseWindow>(); }

void BROWSEMSGNMBR() { openForumBrowse(); }

void installForumPickers() {
  // Captured by value in both pickers, because they are called long after this function has
  // returned.
  auto common = [](PickListDialog::Layout& s) {
    s.highlightColour = displaySetting(22, 255);
    s.minimumWidth = 128;
    s.minimumHeight = 68;
  };
  setSectionPicker([common](uint32_t& id, int32_t length, std::string& text, int32_t& count) {
    PickListDialog::Layout s;
    // Built anew at each opening, so the title shows the current record count.
    s.title = SectionsPickTitle(Sections().records());
    s.headers = {"Section", "Messages"};
    s.file = &Sections();
    s.key = SEC::SectionKey;
    s.format = [] {
      const auto& r = Sections().rec();
      std::string n = std::to_string(r.MSGCOUNT);
      // Pads the count on the left to six characters so the figures line up: 42 gets four blanks.
      // The size test keeps the unsigned subtraction from wrapping for longer counts.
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
    // On cancel the caller's id, text and count stay untouched.
    if (!d.choose()) return false;
    const auto& r = Sections().rec();
    id = r.SECSYSID;
    // A negative length becomes 0 and gives an empty text.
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
    // Typed text is sought in ALPHA, the sort field, which holds only the beginning of the
    // heading.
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
  // The pickers are in place before the procedure can be started by name.
  installMailPickers();
  installForumPickers();
  registerProcedure("BROWSEMSGNMBR", [] { BROWSEMSGNMBR(); });
}

}  // namespace vm

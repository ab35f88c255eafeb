/*
 * Builds the controls of a find window and carries state between them and a StandardFind, which
 * holds the source and does the searching. The wired controls do no work in their Qt signals: they
 * post an accepted event to the window's logical thread, and onEvent() handles it there later. A
 * typical round is takeFields(), a call into the logic, then refresh(), which writes the logic's
 * state back over the controls. A timer event advances the search by one tick in the same way. The
 * openers at the end let one window exist per registry name.
 */
#include "app/browse/find_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>

#include "app/browse/find_walk.h"
#include "lib/files/settings.h"
#include "lib/files/ui/display_settings.h"
#include "platform/core/clock.h"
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

QString qs(const std::string& s) {
  std::string utf8 = toUtf8(s);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
std::string latin(const QString& s) { return fromUtf8(s.toStdString()); }

// A date typed into a date entry, read in the picture's order first; 0
// when it is none.
int32_t parseDate(const QString& text, const std::string& picture) {
  // The picture settles which reading of a dashed date wins: 03-04-2024 is March 4 under "@D2" and
  // 3 April under "@D6". With another picture the ISO order is simply tried twice.
  const char* first = "yyyy-MM-dd";
  if (picture.rfind("@D2", 0) == 0) first = "MM-dd-yyyy";
  if (picture.rfind("@D6", 0) == 0) first = "dd-MM-yyyy";
  // The first format that fits decides, so 03/04/2024 is March 4 whatever the picture. 13/04/2024
  // fits none of these and is left to the locale's short format below.
  for (const char* format : {first, "yyyy-MM-dd", "MM/dd/yyyy", "dd.MM.yyyy", "M/d/yyyy"}) {
    QDate d = QDate::fromString(text.trimmed(), QString::fromLatin1(format));
    if (d.isValid()) return dayNumber(d.year(), d.month(), d.day());
  }
  QDate d = QLocale().toDate(text.trimmed(), QLocale::ShortFormat);
  return d.isValid() ? dayNumber(d.year(), d.month(), d.day()) : 0;
}

// Places a widget at a rectangle of dialogue units.
void place(QWidget* w, int x, int y, int width, int height, const QFont& font) {
  w->setGeometry(qt::dluToPixels(QRect(x, y, width, height), font));
}

// The browse the find reports to.
void postBrowse(const char* browse, int event) {
  // The browse is looked up at each post, not once at the start, because it may close while the
  // find stays open; then the id is 0 and nothing is posted.
  if (int t = TmGetId(NotToolsGroup, "", browse)) qt::post(t, event);
}

}  // namespace

FindWindow::FindWindow(std::unique_ptr<FindSource> source)
    : ChildWindow(source->kind().registryName, FindGroup) {
  setFont(qt::windowFont());
  setWindowTitle(QString::fromLatin1(FindTitle));
  // Must be read before the source is moved into StandardFind below. The hooks capture this
  // pointer and the thread number by value, so they don't depend on the moved source.
  const char* browse = source->kind().browseName;
  FindHooks hooks;
  hooks.postBrowse = [browse](int event) { postBrowse(browse, event); };
  hooks.postSelf = [t = thread()](int event) { qt::post(t, event); };
  hooks.setTimer = [t = thread()](int hundredths) { qt::setTimer(t, hundredths); };
  hooks.asterisk = [] { QApplication::beep(); };
  find_ = std::make_unique<StandardFind>(std::move(source), std::move(hooks));
  // build() asks find_ for its texts, so find_ has to exist by now.
  build();
}

FindWindow::~FindWindow() {
  // The logic closes its files on this window's own logical thread, whichever thread is current
  // when the object is destroyed. closeRequested() may have called close() before, so this can be
  // the second call.
  ScopedLogicalThread on(thread());
  find_->close();
}

void FindWindow::build() {
  const QFont& f = font();
  const FindKind& kind = find_->kind();
  // Makes a slot that only posts the control's number. Thread and number are captured by value
  // because the slot outlives this call.
  auto accept = [this](int control) {
    return [t = thread(), control] { qt::post(t, qt::EventAccepted, control); };
  };

  entry_ = new QLineEdit(this);
  entry_->setMaxLength(static_cast<int>(StandardFind::TextLength));
  entry_->setToolTip(QStringLiteral("Text string to find"));
  place(entry_, 5, 7, 104, 12, f);
  connect(entry_, &QLineEdit::returnPressed, this, accept(NextControl));

  next_ = new QPushButton(QStringLiteral("Next"), this);
  next_->setDefault(true);
  next_->setToolTip(QStringLiteral("Find next occurance of text"));
  place(next_, 114, 4, 48, 14, f);
  connect(next_, &QPushButton::clicked, this, accept(NextControl));

  options_ = new QPushButton(QStringLiteral("Options"), this);
  options_->setToolTip(QStringLiteral("Show search options"));
  place(options_, 114, 21, 48, 14, f);
  connect(options_, &QPushButton::clicked, this, accept(OptionsControl));

  progress_ = new QProgressBar(this);
  progress_->setTextVisible(false);
  place(progress_, 5, 28, 104, 7, f);
  progress_->hide();

  // The panel begins at unit 40, just below the closed window's height, so it comes into sight
  // only when the window grows to 98. The sheet sits in it with a margin of 4 units left, right
  // and below.
  panel_ = new QWidget(this);
  place(panel_, 0, 40, Width, OptionsHeight - 40, f);
  sheet_ = new QTabWidget(panel_);
  place(sheet_, 4, 0, Width - 8, OptionsHeight - 44, f);

  // The radio pairs sit on pages of their own: Qt makes radio buttons exclusive among siblings, so
  // on one common page the search-in and start-at choices would switch each other off.
  auto* search = new QWidget;
  searchAll_ = new QRadioButton(QString::fromLatin1(kind.searchAll), search);
  subjectOnly_ = new QRadioButton(QString::fromLatin1(kind.subjectOnly), search);
  place(searchAll_, 8, 8, 140, 10, f);
  place(subjectOnly_, 8, 22, 140, 10, f);
  sheet_->addTab(search, QStringLiteral("Search"));

  auto* start = new QWidget;
  newest_ = new QRadioButton(QString::fromLatin1(kind.newest), start);
  oldest_ = new QRadioButton(QString::fromLatin1(kind.oldest), start);
  newest_->setToolTip(QString::fromLatin1(kind.newestTip));
  oldest_->setToolTip(QString::fromLatin1(kind.oldestTip));
  place(newest_, 8, 8, 140, 10, f);
  place(oldest_, 8, 22, 140, 10, f);
  // clicked() is not sent by setChecked(), so refresh() can set these buttons without posting a
  // new StartAtControl.
  connect(newest_, &QRadioButton::clicked, this, accept(StartAtControl));
  connect(oldest_, &QRadioButton::clicked, this, accept(StartAtControl));
  sheet_->addTab(start, QStringLiteral("Start at"));

  auto* match = new QWidget;
  case_ = new QCheckBox(QStringLiteral("Case"), match);
  word_ = new QCheckBox(QStringLiteral("Word"), match);
  case_->setToolTip(QStringLiteral("Text with matching character case only"));
  word_->setToolTip(QStringLiteral("Matching words only"));
  place(case_, 8, 8, 100, 10, f);
  place(word_, 8, 22, 100, 10, f);
  sheet_->addTab(match, QStringLiteral("Match"));

  auto* dates = new QWidget;
  auto* fromLabel = new QLabel(QStringLiteral("From:"), dates);
  auto* toLabel = new QLabel(QStringLiteral("To:"), dates);
  from_ = new QLineEdit(dates);
  to_ = new QLineEdit(dates);
  place(fromLabel, 8, 8, 28, 10, f);
  place(from_, 38, 7, 60, 12, f);
  place(toLabel, 8, 24, 28, 10, f);
  place(to_, 38, 23, 60, 12, f);
  // editingFinished() comes on Enter and when the entry loses the focus, but not from setText(),
  // so showDates() does not set off another round.
  connect(from_, &QLineEdit::editingFinished, this, accept(DateFromControl));
  connect(to_, &QLineEdit::editingFinished, this, accept(DateToControl));
  sheet_->addTab(dates, QStringLiteral("Date range"));
  // Connected after the pages are added, as the first addTab() already changes the current index.
  // Unlike the signals above, this one also fires when the code itself moves the sheet to another
  // tab.
  connect(sheet_, &QTabWidget::currentChanged, this, accept(TabControl));
  panel_->hide();

  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated,
          [] { HelpWindow::showTopic(QString::fromLatin1(FindHelpKeyword)); });
}

void FindWindow::openFind() {
  ScopedLogicalThread on(thread());
  find_->open();
  std::string description;
  // The picture has to be known before refresh(), which formats both dates with it; parseDate()
  // uses it later too. The description is not needed here.
  SetDate(description, datePicture_);
  applyFont(entry_, kEntryFont);
  applyFont(from_, kEntryFont);
  applyFont(to_, kEntryFont);
  colourCurrentTab(sheet_->tabBar(), -1);
  resizeTo(Height);
  open();
  // A kept position of 0,0 counts as none and leaves the window where it opened. Only the corner
  // of the rectangle is used; its size of 1 by 1 is filler.
  WindowRect r;
  if (WindowPos(3, PositionSlot, r) && (r.x > 0 || r.y > 0))
    frameWidget()->move(qt::dluToPixels(QRect(r.x, r.y, 1, 1), font()).topLeft());
  keepInside();
  refresh();
  entry_->setFocus();
}

QWidget* FindWindow::frameWidget() {
  auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  return sub ? static_cast<QWidget*>(sub) : this;
}

void FindWindow::resizeTo(int height) {
  setFixedSize(qt::dluToPixels(QSize(Width, height), font()));
  // The fixed size applies to the contents only; the surrounding sub window has to be told to
  // follow it.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->adjustSize();
}

// The window, with its options shown, lies inside the area it opens in
// (the frame's client area, or the screen): a position kept from a larger
// screen, or one near the bottom edge, is moved up and left until the
// options panel fits.
void FindWindow::keepInside() {
  QWidget* w = frameWidget();
  QRect area;
  if (QWidget* host = w->parentWidget())
    area = host->rect();
  else if (QScreen* s = w->screen())
    area = s->availableGeometry();
  if (area.isEmpty()) return;
  // What the borders and title bar add to the contents. This relies on the window having its
  // present size already, so refresh() calls resizeTo() first.
  QSize frame = w->frameGeometry().size() - size();
  QSize full = qt::dluToPixels(QSize(Width, OptionsHeight), font()) + frame;
  QPoint at = w->pos();
  // In an area 800 pixels wide, a window of 340 at x 600 moves to 460. If the area is only 300
  // wide, the inner result is -40 and the outer max puts it back to 0, so the left edge stays in
  // sight.
  at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - full.width())));
  at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - full.height())));
  if (at != w->pos()) w->move(at);
}

// The user's choices into the logic.
void FindWindow::takeFields() {
  // The dates are not taken here: they reach the fields only through their own accepted events,
  // once parseDate() could read them.
  FindFields& f = find_->fields();
  f.text = latin(entry_->text());
  f.searchIn = subjectOnly_->isChecked() ? 2 : 1;
  f.startAt = oldest_->isChecked() ? 2 : 1;
  f.matchCase = case_->isChecked();
  f.wholeWord = word_->isChecked();
}

// The logic's state on the screen.
void FindWindow::refresh() {
  const FindFields& f = find_->fields();
  // Set only when different, because setText() moves the cursor to the end and would disturb
  // typing during a running search.
  if (latin(entry_->text()) != f.text) entry_->setText(qs(f.text));
  (f.searchIn == 2 ? subjectOnly_ : searchAll_)->setChecked(true);
  (f.startAt == 2 ? oldest_ : newest_)->setChecked(true);
  case_->setChecked(f.matchCase);
  word_->setChecked(f.wholeWord);
  showDates();
  bool on = find_->controlsEnabled();
  next_->setEnabled(on);
  options_->setEnabled(on);
  searchAll_->setEnabled(on);
  subjectOnly_->setEnabled(on);
  // Comparing first keeps the timer rounds from resizing the window. The window is pulled inside
  // again only when the options open, since the user may have moved it meanwhile.
  if (find_->optionsShown() != panel_->isVisible()) {
    panel_->setVisible(find_->optionsShown());
    resizeTo(find_->optionsShown() ? OptionsHeight : Height);
    if (find_->optionsShown()) keepInside();
  }
  progress_->setVisible(find_->progressShown());
  if (find_->progressShown()) {
    // The range goes first: a progress bar ignores a value outside its current range.
    progress_->setRange(0, find_->progressMaximum());
    progress_->setValue(find_->progressValue());
  }
}

void FindWindow::showDates() {
  const FindFields& f = find_->fields();
  from_->setText(qs(formatDate(f.dateFrom, datePicture_)));
  to_->setText(qs(formatDate(f.dateTo, datePicture_)));
}

void FindWindow::accepted(int control) {
  switch (control) {
    case NextControl:
      takeFields();
      if (find_->next()) {
        // The sheet closes on its first tab.
        sheet_->setCurrentIndex(0);
      }
      refresh();
      // While the controls are off, Next is disabled and can't take the focus; the timer branch of
      // onEvent() gives it back when the search stops.
      if (!find_->controlsEnabled()) return;
      next_->setFocus();
      return;
    case OptionsControl:
      find_->showOptions();
      sheet_->setCurrentIndex(0);
      refresh();
      return;
    case StartAtControl:
      takeFields();
      find_->startAtChanged();
      refresh();
      return;
    case DateFromControl:
    case DateToControl: {
      QLineEdit* e = control == DateFromControl ? from_ : to_;
      int32_t day = parseDate(e->text(), datePicture_);
      int32_t& field =
          control == DateFromControl ? find_->fields().dateFrom : find_->fields().dateTo;
      // An unreadable entry gives day 0 and leaves the field as it was, so showDates() then
      // replaces what was typed with a valid date again.
      if (day != 0) field = day;
      find_->datesAccepted();
      showDates();
      return;
    }
    case TabControl:
      // currentTab_ still holds the tab that was left, which the colouring needs beside the new
      // one; it may be updated only afterwards.
      colourCurrentTab(sheet_->tabBar(), currentTab_);
      currentTab_ = sheet_->currentIndex();
      return;
    default:
      return;
  }
}

bool FindWindow::onEvent(int event, int control) {
  switch (event) {
    case qt::EventAccepted:
      accepted(control);
      return true;
    case ev::Timer: {
      bool wasRunning = find_->running();
      // Taken before the tick so that options changed during the search count from this slice on,
      // and so that refresh() does not put the old ones back.
      takeFields();
      find_->tick();
      refresh();
      if (wasRunning && !find_->running()) next_->setFocus();
      return true;
    }
    case FindEnded:
      find_->reportEnd();
      return true;
    default:
      return false;
  }
}

void FindWindow::storePosition() {
  QWidget* w = frameWidget();
  // A minimized window's place is that of its icon, so the position kept earlier stays.
  if (w->isMinimized()) return;
  qt::BaseUnits u = qt::baseUnits(font());
  WindowRect r;
  r.x = static_cast<int16_t>(qt::pixelsToDluX(w->x(), u));
  r.y = static_cast<int16_t>(qt::pixelsToDluY(w->y(), u));
  // The closed size is stored even with the options showing, matching openFind(), which starts at
  // that height.
  r.width = Width;
  r.height = Height;
  // Into the settings image, saved with the program's settings.
  static_cast<void>(WindowPos(2, PositionSlot, r));
}

bool FindWindow::closeRequested() {
  // The position is stored and the logic closed on the first request only; later requests are just
  // agreed to.
  if (!closed_) {
    closed_ = true;
    storePosition();
    find_->close();
  }
  return true;
}

void FindWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    qt::post(thread(), qt::EventCloseWindow);
    return;
  }
  ChildWindow::keyPressEvent(event);
}

namespace {

FindWindow* openFind(const FindKind& kind, std::unique_ptr<FindSource> (*make)()) {
  // A null result means the find was already open and has been asked to come forward, not that
  // opening failed. The source is made only after this check.
  if (int open = TmGetId(FindGroup, "", kind.registryName)) {
    qt::post(open, FindActivate);
    return nullptr;
  }
  auto* w = new FindWindow(make());
  w->openFind();
  return w;
}

}  // namespace

FindWindow* openMailFind() { return openFind(kMailFindKind, &makeMailFindSource); }
FindWindow* openTextFind() { return openFind(kTextFindKind, &makeTextFindSource); }

void MAILFIND() { openMailFind(); }
void TEXTFIND() { openTextFind(); }

void registerFindWindows() {
  registerProcedure("MAILFIND", [] { MAILFIND(); });
  registerProcedure("TEXTFIND", [] { TEXTFIND(); });
}

}  // namespace vm

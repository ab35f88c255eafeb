/*
 * Runs a database merge through two windows: a menu that takes the source and target names, and a
 * worker window that advances a MergeWorker one step per timer tick and shows its figures. Start
 * lets MergeMenu accept or refuse the request, then hides the menu and opens the worker window
 * through MERGEIT. Start and Abort clicks are posted as events to the window's logical thread, and
 * windows find each other by registry name. Closing the menu first destroys the import group and
 * waits until the registry holds no member of it.
 */
#include "lib/import/ui/merge_window.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "lib/files/globals.h"
#include "lib/files/help_texts.h"
#include "lib/files/services.h"
#include "lib/files/ui/window_place.h"
#include "platform/core/logical_thread.h"
#include "platform/core/procedures.h"
#include "platform/core/text.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm {
namespace {

// Both windows handle this number: the menu runs closingStep, the worker window treats it as a
// close request.
constexpr int kEventClosing = 1280;
constexpr int kEventForgetDatabase = 1299;
constexpr int kEventStoppedEarly = 1313;
// Control numbers sent along with EventAccepted; onEvent compares them to tell the buttons apart.
constexpr int kStartButton = 9;
constexpr int kAbortButton = 10;
constexpr int kWorkerAbort = 19;

// QString::fromStdString expects UTF-8, so program text is converted first; choose converts the
// other way with fromUtf8.
QString text(const std::string& s) { return QString::fromStdString(toUtf8(s)); }

}  // namespace

// ---- MERGEMENY --------------------------------------------------------------

MergeMenuWindow::MergeMenuWindow()
    : qt::ChildWindow(kRegistryName, MergeMenu::kRegistryGroup),
      logic_(std::make_unique<MergeMenu>()) {
  setWindowTitle(merge_text::MenuTitle);
  auto* layout = new QVBoxLayout(this);
  auto* help = new QGroupBox(" Instructions for database merging ", this);
  auto* helpLayout = new QVBoxLayout(help);
  auto* instructions = new QLabel(text(GetMenuText(8)), help);
  instructions->setWordWrap(true);
  helpLayout->addWidget(instructions);
  layout->addWidget(help);
  // The entry and button are passed as references to the member pointers, so each call both builds
  // one side and fills the members used by choose.
  auto side = [this, layout](const char* title, QLineEdit*& entry, QPushButton*& lookup,
                             const char* tip) {
    auto* group = new QGroupBox(title, this);
    auto* row = new QGridLayout(group);
    entry = new QLineEdit(group);
    entry->setMaxLength(100);
    entry->setToolTip(tip);
    lookup = new QPushButton("...", group);
    lookup->setToolTip("Look up Forum name");
    row->addWidget(entry, 0, 0);
    row->addWidget(lookup, 0, 1);
    layout->addWidget(group);
  };
  side(" Merge this database ... ", source, sourceLookup, "Enter name of Source Forum");
  side(" ... into this database:", target, targetLookup, "Enter name of Target Forum");
  auto* buttons = new QHBoxLayout;
  start = new QPushButton("S&tart", this);
  abort = new QPushButton("Abort", this);
  abort->setToolTip("Quit the Import Wizard");
  buttons->addWidget(start);
  buttons->addWidget(abort);
  layout->addLayout(buttons);
  // The button connections below hold only this number and never touch the window object itself.
  const int t = thread();
  // editingFinished also fires when focus leaves an unchanged entry; the modified flag keeps that
  // from starting another look-up.
  QObject::connect(source, &QLineEdit::editingFinished, this, [this] {
    if (source->isModified()) choose(true, false);
  });
  QObject::connect(target, &QLineEdit::editingFinished, this, [this] {
    if (target->isModified()) choose(false, false);
  });
  QObject::connect(sourceLookup, &QPushButton::clicked, this, [this] { choose(true, true); });
  QObject::connect(targetLookup, &QPushButton::clicked, this, [this] { choose(false, true); });
  QObject::connect(start, &QPushButton::clicked,
                   [t] { qt::post(t, qt::EventAccepted, kStartButton); });
  QObject::connect(abort, &QPushButton::clicked,
                   [t] { qt::post(t, qt::EventAccepted, kAbortButton); });
}

MergeMenuWindow::~MergeMenuWindow() {
  // The logic is released here, in the body, while the logical thread is still set; as a plain
  // member it would be destroyed after that scope had ended.
  ScopedLogicalThread on(thread());
  logic_.reset();
}

// A look-up of one side; the entry shows what was chosen (blank when
// nothing was).
void MergeMenuWindow::choose(bool isSource, bool force) {
  // Qt signals call this directly, so it sets the logical thread itself.
  ScopedLogicalThread on(thread());
  QLineEdit* entry = isSource ? source : target;
  const std::string typed = fromUtf8(entry->text().toStdString());
  if (isSource)
    logic_->chooseSource(typed, force);
  else
    logic_->chooseTarget(typed, force);
  const MergeRequest& r = logic_->request();
  // The entry takes the name held in the request, which may differ from what was typed. An
  // unmodified entry counts as looked up, so neither leaving it nor Start repeats the look-up.
  entry->setText(text(isSource ? r.sourceName : r.targetName));
  entry->setModified(false);
  if (logic_->focus() == MergeMenu::SourceEntry) source->setFocus();
  if (logic_->focus() == MergeMenu::TargetEntry) target->setFocus();
}

void MergeMenuWindow::startPressed() {
  ScopedLogicalThread on(thread());
  // Start can arrive while an edit is still pending, so changed names are looked up before the
  // logic judges the request.
  if (source->isModified()) choose(true, false);
  if (target->isModified()) choose(false, false);
  if (logic_->start() == MergeMenu::Start::Refused) {
    QApplication::beep();
    return;
  }
  // A worker that is already registered is brought forward instead of a second one being started,
  // and the menu stays as it is.
  if (int worker = TmGetId("", "", MergeWorker::kRegistryName)) {
    qt::post(worker, qt::EventActivate);
    return;
  }
  // The menu is hidden, not closed, so that kEventStoppedEarly can enable and show it again.
  setEnabled(false);
  placedWidget(this)->hide();
  start->hide();
  abort->show();
  MERGEIT();
}

bool MergeMenuWindow::onEvent(int event, int control) {
  switch (event) {
    case qt::EventAccepted:
      if (control == kStartButton) startPressed();
      if (control == kAbortButton) closeRequested();
      return true;
    case kEventStoppedEarly:
      setEnabled(true);
      placedWidget(this)->show();
      return true;
    case kEventClosing:
      closingStep();
      return true;
    case qt::EventCloseDown:
      logic_->end();
      closeDown();
      return true;
    default:
      return false;
  }
}

// Abort, a close request or the worker's completion: the main window
// re-activates its database; the window closes once the worker is gone.
bool MergeMenuWindow::closeRequested() {
  // The flag makes repeated abort or close requests harmless: the two events are posted once.
  if (!closing_) {
    closing_ = true;
    qt::post(thread(), kEventClosing);
    qt::post(MainWindowThread, kEventForgetDatabase);
  }
  return false;
}

// Runs again on each registry change until the import group is empty. With one worker registered,
// the first pass destroys the group and returns; a later pass finds no members, keeps the window's
// place and closes it. Returning instead of looping leaves the event loop free to handle other
// windows in between.
void MergeMenuWindow::closingStep() {
  std::vector<RegistryEntry> members;
  if (TmQuery(ImportGroup, members) > 0) {
    TmDestroyGroup(ImportGroup);
    qt::postWhenRegistryChanges(thread(), kEventClosing);
    return;
  }
  keepPlace(this, PlaceTable::Second, PositionSlot);
  logic_->end();
  closeDown();
}

void MERGEMENY() {
  if (int open = TmGetId("", "", MergeMenuWindow::kRegistryName)) {
    qt::post(open, qt::EventActivate);
    return;
  }
  auto* w = new MergeMenuWindow;
  w->open();
  restorePlace(w, PlaceTable::Second, MergeMenuWindow::PositionSlot);
}

// ---- MERGEIT ----------------------------------------------------------------

MergeWorkerWindow::MergeWorkerWindow()
    : qt::ChildWindow(kRegistryName, MergeWorker::kRegistryGroup) {
  ScopedLogicalThread on(thread());
  worker_ = std::make_unique<MergeWorker>();
  // An empty target means this window; any other is looked up by registry name, and the event is
  // dropped when no such window is registered.
  worker_->onPost = [t = thread()](const MergePost& p) {
    if (p.target.empty()) {
      qt::post(t, p.event);
      return;
    }
    if (int to = TmGetId("", "", p.target)) qt::post(to, p.event);
  };
  setWindowTitle(merge_text::WorkerTitle);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(merge_text::Heading, this));
  fromGroup_ = new QGroupBox(this);
  values_[0] = new QLabel(fromGroup_);
  (new QVBoxLayout(fromGroup_))->addWidget(values_[0]);
  toGroup_ = new QGroupBox(this);
  values_[1] = new QLabel(toGroup_);
  (new QVBoxLayout(toGroup_))->addWidget(values_[1]);
  layout->addWidget(fromGroup_);
  layout->addWidget(toGroup_);
  auto* grid = new QGridLayout;
  const char* labels[4] = {"Existing messages in database:", "Messages skipped:",
                           "Messages converted:", "New messages imported:"};
  // Row i belongs to values_[2 + i], so existing is 2 and imported is 5; refresh writes by the
  // same indexes, and a reordered label needs a matching change there.
  for (int i = 0; i < 4; ++i) {
    grid->addWidget(new QLabel(labels[i], this), i, 0);
    values_[2 + i] = new QLabel(this);
    grid->addWidget(values_[2 + i], i, 1);
  }
  layout->addLayout(grid);
  status_ = new QLabel(this);
  layout->addWidget(status_);
  bar_ = new QProgressBar(this);
  layout->addWidget(bar_);
  abort_ = new QPushButton("Abort", this);
  layout->addWidget(abort_);
  QObject::connect(abort_, &QPushButton::clicked,
                   [t = thread()] { qt::post(t, qt::EventAccepted, kWorkerAbort); });
  refresh();
}

MergeWorkerWindow::~MergeWorkerWindow() {
  ScopedLogicalThread on(thread());
  worker_.reset();
}

bool MergeWorkerWindow::onEvent(int event, int control) {
  switch (event) {
    case qt::EventOpenWindow:
    case qt::EventGainFocus:
      // Whichever event comes first, opening or focus, starts the run; while the timer runs,
      // further ones only redisplay. The worker may close during opened, and then the window
      // finishes without starting a timer.
      if (!finished_ && !worker_->timerRunning() && !worker_->closed()) {
        worker_->opened();
        if (worker_->closed())
          finish();
        else if (worker_->timerRunning())
          qt::setTimer(thread(), 1);
      }
      if (!finished_) refresh();
      return true;
    case qt::EventTimer:
      tick();
      return true;
    case qt::EventAccepted:
      // The timer stops only when the worker agrees to abort; otherwise the run goes on.
      if (control == kWorkerAbort && !finished_ && worker_->abort()) qt::setTimer(thread(), 0);
      return true;
    case kEventClosing:
      closeRequested();
      return true;
    case qt::EventCloseDown:
      finish();
      return true;
    default:
      return false;
  }
}

bool MergeWorkerWindow::closeRequested() {
  // True when nothing is left to end. Otherwise stepping stops and the worker is asked to close,
  // and the window stays until a close-down event reaches finish.
  if (finished_ || worker_->closed()) return true;
  qt::setTimer(thread(), 0);
  worker_->closeRequest();
  return false;
}

void MergeWorkerWindow::tick() {
  // A tick already queued may arrive after the end, so it must not step a closed worker.
  if (finished_ || worker_->closed()) return;
  worker_->step();
  // Checked before the refresh, because a step can end the run.
  if (worker_->closed()) {
    finish();
    return;
  }
  if (!worker_->timerRunning()) qt::setTimer(thread(), 0);
  refresh();
}

void MergeWorkerWindow::refresh() {
  const MergeWorker& w = *worker_;
  fromGroup_->setTitle(text(w.fromCaption()));
  toGroup_->setTitle(text(w.toCaption()));
  const MergeFigures& f = w.figures();
  values_[0]->setText(text(f.fromText));
  values_[1]->setText(text(f.toText));
  values_[2]->setText(QString::number(f.existing));
  values_[3]->setText(QString::number(f.skipped));
  values_[4]->setText(QString::number(f.converted));
  values_[5]->setText(QString::number(f.imported));
  values_[5]->setEnabled(w.storingControlsEnabled());
  status_->setText(text(w.status()));
  // At least 1, since a maximum of 0 would show a busy indicator; it is set before the value,
  // which the bar ignores when out of range.
  bar_->setMaximum(std::max<int>(1, w.progressMaximum()));
  bar_->setValue(w.progressValue());
}

void MergeWorkerWindow::finish() {
  // A tick, the opening or a close-down event can each lead here; the flag lets the steps run
  // once. The place is kept before the window closes.
  if (finished_) return;
  finished_ = true;
  qt::setTimer(thread(), 0);
  keepPlace(this, PlaceTable::Second, PositionSlot);
  {
    ScopedLogicalThread on(thread());
    worker_->closeDown();
  }
  closeDown();
}

void MERGEIT() {
  if (int open = TmGetId("", "", MergeWorkerWindow::kRegistryName)) {
    qt::post(open, qt::EventActivate);
    return;
  }
  auto* w = new MergeWorkerWindow;
  w->open();
  restorePlace(w, PlaceTable::Second, MergeWorkerWindow::PositionSlot);
  // Posted, so the run begins from the event handler, after the window is open and its place
  // restored.
  qt::post(w->thread(), qt::EventOpenWindow);
}

void registerMergeWindows() {
  registerStarter(StartMerge, [] {
    MERGEMENY();
    return 0;
  });
  registerProcedure("MERGEIT", [] { MERGEIT(); });
}

namespace {
// Initialising this constant performs the registration at program start; the comma expression then
// yields true.
[[maybe_unused]] const bool registered = (registerMergeWindows(), true);
}  // namespace

}  // namespace vm

// The task start window and the task log window.
#include "lib/import/ui/task_windows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDate>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QEventLoop>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <iostream>

#include "lib/files/busy.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/help_texts.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "lib/files/ui/display_settings.h"
#include "lib/files/ui/window_place.h"
#include "lib/import/task_records.h"
#include "lib/import/task_runner.h"
#include "lib/import/task_schedule.h"
#include "lib/import/ui/batch_windows.h"
#include "platform/core/clock.h"
#include "platform/core/events.h"
#include "platform/core/text.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm {
namespace {

// The number qt::post() takes for the main window's queue. The task poster, the form's Select
// button and the closing task list post to it.
constexpr int kMainThread = 1;
// Turned into milliseconds for the check timer: 15 * 1000 = 15000.
constexpr int kCheckSeconds = 15;
constexpr int kEventDefaultDatabase = 1299;
constexpr int kLogFont = 34;  // the display setting of the task log's text

// Reads the bytes as UTF-8 and keeps embedded NULs, so text from a record field has to be cut
// before it gets here.
QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ---- the task start window ---------------------------------------------------

StartTaskWindow::StartTaskWindow() : qt::ChildWindow(kRegistryName, NotToolsGroup) {
  setWindowTitle(q(" Task processing"));
  auto* layout = new QVBoxLayout(this);
  auto* info = new QGroupBox(q(" Instructions "), this);
  auto* infoLayout = new QVBoxLayout(info);
  auto* text = new QLabel(
      q("It is time to start task processing! \r\nYou cannot do other work in Vellumar during "
        "task processing. If you do not want to run the task now, select an appropriate option "
        "and click on the OK button. \r\n\r\nOtherwise task processing will commence within a "
        "minute with the task below and all open windows will close."),
      info);
  text->setWordWrap(true);
  text->setAutoFillBackground(true);
  applyReadOnlyColour(text);
  infoLayout->addWidget(text);
  layout->addWidget(info);
  taskRow_ = new QLabel(this);
  applyFont(taskRow_, kListFont);
  layout->addWidget(taskRow_);
  auto* group = new QGroupBox(q(" Processing options "), this);
  auto* grid = new QGridLayout(group);
  options = new QButtonGroup(this);
  const char* labels[] = {" Run now ", " Postpone", " Skip this time", " Deactivate task",
                          " Deactivate task manager"};
  // The loop index becomes the button id, and the click handler passes that id to the model as the
  // option number. The order of the labels is therefore tied to the model's option values. The
  // hour box sits in grid row 1, next to "Postpone".
  for (int i = 0; i < 5; ++i) {
    auto* b = new QRadioButton(q(labels[i]), group);
    options->addButton(b, i);
    grid->addWidget(b, i, 0);
  }
  options->button(0)->setChecked(true);
  hours = new QSpinBox(group);
  hours->setRange(1, 24);
  hours->setEnabled(false);
  grid->addWidget(hours, 1, 1);
  grid->addWidget(new QLabel(q("hour(s)"), group), 1, 2);
  layout->addWidget(group);
  auto* buttons = new QHBoxLayout;
  ok = new QPushButton(q("OK"), this);
  abort = new QPushButton(q("Abort"), this);
  buttons->addWidget(ok);
  buttons->addWidget(abort);
  layout->addLayout(buttons);
  // Created here but not running yet: start() sets it going once the model has found a task.
  timer_ = new QTimer(this);
  timer_->setInterval(10);
  connect(timer_, &QTimer::timeout, this, [this] { tick(); });
  // The model learns of the choice before the hour box is filled, because setValue() can fire
  // valueChanged at once and that handler ignores the hours unless Postpone is already the chosen
  // option.
  connect(options, &QButtonGroup::idClicked, this, [this](int id) {
    model_.choose(id);
    hours->setEnabled(id == OptionPostpone);
    if (id == OptionPostpone) {
      hours->setValue(model_.hours());
      hours->setFocus();
    }
    refresh();
  });
  connect(hours, &QSpinBox::valueChanged, this, [this](int h) {
    if (model_.option() != OptionPostpone) return;
    model_.setHours(h);
    refresh();
  });
  // When the model does not accept, the window stays open and just the title is brought up to
  // date.
  connect(ok, &QPushButton::clicked, this, [this] {
    if (model_.ok()) finish();
    refresh();
  });
  connect(abort, &QPushButton::clicked, this, [this] {
    model_.abort();
    finish();
  });
}

// Call it once the window is open. model_.open() has to succeed before task(), shownDate() and
// shownTime() are read. When it fails, the window finishes itself and the timer is not started.
bool StartTaskWindow::start() {
  if (!model_.open()) {
    finish();
    return false;
  }
  const TasksRecord& t = model_.task();
  taskRow_->setText(q(clipped(fieldText(t.DESCRIPTION)) + "   " +
                      formatDate(model_.shownDate(), "@D17") + "   " +
                      formatTime(model_.shownTime(), "@T7")));
  refresh();
  timer_->start();
  return true;
}

void StartTaskWindow::refresh() { setWindowTitle(q(model_.title())); }

// Runs every 10 ms. The model decides when the time is up, and the title is refreshed before a
// possible finish() so that it shows the last state.
void StartTaskWindow::tick() {
  const bool done = model_.tick();
  refresh();
  if (done) finish();
}

// OK, Abort, the timer, a close request and a failed start() all end here. The flag is set before
// anything else, so a second arrival returns at once and the model is told closed() a single time.
// The place is stored while the window is still there.
void StartTaskWindow::finish() {
  if (finished_) return;
  finished_ = true;
  keepPlace(this, PlaceTable::Second, PositionSlot);
  timer_->stop();
  model_.closed();
  closeDown();
}

// Closing the window counts as Abort. finish() calls closeDown() itself, which is why the request
// is answered with false.
bool StartTaskWindow::closeRequested() {
  model_.abort();
  finish();
  return false;
}

// ---- the task log window -----------------------------------------------------

TaskLogWindow::TaskLogWindow() : qt::ChildWindow(kRegistryName, NotToolsGroup) {
  setWindowTitle(q(" Task Log"));
  setMinimumSize(189 * 2, 66 * 2);
  auto* layout = new QVBoxLayout(this);
  text = new QPlainTextEdit(this);
  text->setReadOnly(true);
  applyFont(text, kLogFont);
  layout->addWidget(text);
  deleteButton = new QPushButton(q("&Delete"), this);
  layout->addWidget(deleteButton, 0, Qt::AlignRight);
  std::string log;
  // A failed read does not stop the window from opening: whatever readTaskLog() left in the string
  // goes to the error stream and is shown as the text too.
  if (!readTaskLog(log)) std::cerr << log << '\n';
  std::string shown;
  shown.reserve(log.size());
  // Drops the carriage returns, so "a\r\nb" is shown from "a\nb".
  for (char c : log)
    if (c != '\r') shown += c;
  text->setPlainText(q(shown));
  // Brings the end of the log into view instead of its beginning.
  text->moveCursor(QTextCursor::End);
  text->setFocus();
  // The window closes whether or not the file could be removed; a failure is reported on the error
  // stream alone.
  connect(deleteButton, &QPushButton::clicked, this, [this] {
    deleteOnClose_ = true;
    if (!deleteTaskLog()) std::cerr << "TaskLog.Txt could not be removed\n";
    closeDown();
  });
}

bool TaskLogWindow::closeRequested() {
  keepPlace(this, PlaceTable::Second, PositionSlot);
  return true;
}

// ---- plugging in -------------------------------------------------------------

void registerTaskWindows() {
  installTaskRunner();
  registerBatchWindows();
  // Gives the task code a way to post events without knowing the window layer: whatever it posts
  // lands in the main window's queue.
  setTaskPoster([](int event) { qt::post(kMainThread, event); });
  // The variable is looked up again for each line, and being set is enough, even to an empty
  // value.
  setTaskTrace([](const std::string& line) {
    if (qEnvironmentVariableIsSet("VELLUMAR_TASK_TRACE")) std::cerr << "task: " << line << '\n';
  });
  // The first call creates the timer and later calls find it and do nothing, so repeated starts do
  // not multiply the checks. It has no parent and lives until the process ends. It belongs to the
  // thread of the first caller, which needs a running event loop for it to fire.
  registerStarter(InstallTaskCheck, [] {
    static QTimer* check = nullptr;
    if (!check) {
      check = new QTimer;
      check->setInterval(kCheckSeconds * 1000);
      QObject::connect(check, &QTimer::timeout, [] { CheckTasks(); });
      check->start();
    }
    return 0;
  });
  registerStarter(StartTaskStart, [] {
    // A window that is already registered is activated instead of opening a second one; the list
    // and log starters below do the same.
    if (int open = TmGetId("", "", StartTaskWindow::kRegistryName)) {
      qt::post(open, qt::EventActivate);
      return 0;
    }
    // start() comes last because it may finish the window at once when no task is due. finish()
    // stores the window's place, so calling it before restorePlace() would overwrite the saved
    // place with the initial one.
    auto* w = new StartTaskWindow;
    w->open();
    restorePlace(w, PlaceTable::Second, StartTaskWindow::PositionSlot);
    growToFit(w);
    w->start();
    return 0;
  });
  registerStarter(StartTaskList, [] {
    if (int open = TmGetId("", "", TaskListWindow::kRegistryName)) {
      qt::post(open, qt::EventActivate);
      return 0;
    }
    auto* w = new TaskListWindow;
    w->open();
    restorePlace(w, PlaceTable::Second, TaskListWindow::PositionSlot);
    return 0;
  });
  registerStarter(RunNextBatchCode, [] {
    RunNextBatch();
    return 0;
  });
  registerStarter(StartTaskLog, [] {
    if (int open = TmGetId("", "", TaskLogWindow::kRegistryName)) {
      qt::post(open, qt::EventActivate);
      return 0;
    }
    auto* w = new TaskLogWindow;
    w->open();
    restorePlace(w, PlaceTable::Second, TaskLogWindow::PositionSlot);
    return 0;
  });
}

}  // namespace vm

// ---- the task list and the task form -----------------------------------------

namespace vm {
namespace {

// Zero means "no date" and gives an empty cell instead of a formatted day 0; timeText() treats
// times the same way.
std::string dateText(int32_t d) { return d == 0 ? "" : formatDate(d, "@D17"); }
std::string timeText(int32_t t) { return t == 0 ? "" : formatTime(t, "@T7"); }

// Falls back to "@D10-" when the settings give no picture. typedDate() has no special case for
// that one and so reads it as year, month, day.
std::string datePicture() {
  std::string description, picture;
  SetDate(description, picture);
  return picture.empty() ? "@D10-" : picture;
}
std::string timePicture() {
  std::string description, picture;
  SetTime(description, picture);
  return picture.empty() ? "@T1" : picture;
}

// Collects the runs of digits and treats any other character as a separator, a minus sign
// included: "12/05/2024" gives 12, 5, 2024. The value -1 means that no number is open. Capping at
// 99999 keeps the next step at 999999 or less, so a long digit string cannot overflow the int.
std::vector<int> numbersIn(const std::string& text) {
  std::vector<int> out;
  int value = -1;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
      if (value > 99999) value = 99999;
    } else if (value >= 0) {
      out.push_back(value);
      value = -1;
    }
  }
  // A number that reaches the end of the text has no separator after it and is stored here.
  if (value >= 0) out.push_back(value);
  return out;
}

// A date typed in the order of the date picture (0 when it names none).
int32_t typedDate(const std::string& text, const std::string& picture) {
  if (trim(text).empty()) return 0;
  std::vector<int> n = numbersIn(text);
  // For this picture the system's own short format is tried first. If that fails, the text falls
  // through to the plain number reading, where it is taken as year, month, day.
  if (picture.rfind("@D17", 0) == 0) {
    QDate d = QLocale::system().toDate(q(std::string(trim(text))), QLocale::ShortFormat);
    if (d.isValid()) return dayNumber(d.year(), d.month(), d.day());
  }
  if (n.size() != 3) return 0;
  int y = 0, m = 0, d = 0;
  // The picture decides what the same digits mean: "3/4/25" is 4 March 2025 under "@D2" and 3
  // April 2025 under "@D6". Other pictures take the year first.
  if (picture.rfind("@D2", 0) == 0) {
    m = n[0], d = n[1], y = n[2];
  } else if (picture.rfind("@D6", 0) == 0) {
    d = n[0], m = n[1], y = n[2];
  } else {
    y = n[0], m = n[1], d = n[2];
  }
  // Two-digit years are placed in this century: 25 becomes 2025.
  if (y < 100) y += 2000;
  return dayNumber(y, m, d);
}

// A time typed as hours and minutes (AM/PM understood); 0 when none.
int32_t typedTime(const std::string& text) {
  std::vector<int> n = numbersIn(text);
  // Hours and minutes are both required, so "14" alone gives 0, as does an hour over 23 or a
  // minute over 59.
  if (n.size() < 2 || n[0] > 23 || n[1] > 59) return 0;
  int h = n[0];
  std::string u = upper(text);
  // "2:30 pm" becomes 14:30 and "12:05 am" becomes 0:05, while "12:05 pm" stays as it is because
  // the hour is not below 12.
  if (u.find("PM") != std::string::npos && h < 12) h += 12;
  if (u.find("AM") != std::string::npos && h == 12) h = 0;
  // A third number counts as seconds when it is below 60; otherwise the seconds are 0.
  return clockValue(h, n[1], n.size() > 2 && n[2] < 60 ? n[2] : 0);
}

// Looks the record up by its ID and accepts it just when its TYPE is 1. The name is copied out
// before the file is closed again, and an empty string comes back when there is no such procedure.
// The open and the close form a pair and must both run, so do not return between them.
std::string procedureName(uint32_t id) {
  OP_CLOSE(OpenShared, {FileNo::Batch});
  auto& b = Batch();
  b.clear();
  b.rec().ID = id;
  std::string name;
  bool ok = b.get(BAT::IDKEY) == store::Ok && b.rec().TYPE == 1;
  if (ok) name = clipped(fieldText(b.rec().DESCRIPTION));
  OP_CLOSE(CloseCounted, {FileNo::Batch});
  return ok ? name : std::string();
}

// The same lookup as procedureName(), but it can hand out the whole record. The copy is made while
// the file is still open; on failure the caller's record is left as it was.
bool procedureExists(uint32_t id, BatchRecord* record = nullptr) {
  OP_CLOSE(OpenShared, {FileNo::Batch});
  auto& b = Batch();
  b.clear();
  b.rec().ID = id;
  bool ok = b.get(BAT::IDKEY) == store::Ok && b.rec().TYPE == 1;
  if (ok && record) *record = b.rec();
  OP_CLOSE(CloseCounted, {FileNo::Batch});
  return ok;
}

// The form's item list: a drop target of predefined imports.
class ItemList : public QListWidget {
 public:
  ItemList(QWidget* parent, TaskForm* form) : QListWidget(parent), form_(form) {
    setAcceptDrops(true);
    // A drop is appended at the end of the list wherever it lands, so no insert position is shown.
    setDropIndicatorShown(false);
  }

 protected:
  bool acceptable(const QMimeData* data) const {
    return data && data->hasFormat(QString::fromLatin1(BatchDragKind));
  }
  // Qt delivers the move and drop events just when the drag was accepted on entering, so the data
  // format is tested here as well as during the move.
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (acceptable(e->mimeData())) e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (acceptable(e->mimeData())) e->acceptProposedAction();
  }
  // The base class is not called: the form adds the row itself, together with its entry in
  // edit_->items.
  void dropEvent(QDropEvent* e) override {
    if (form_->dropProcedure(e->mimeData())) e->acceptProposedAction();
  }

 private:
  // Not owned; the form is the owner of this list and outlives it.
  TaskForm* form_;
};

QLineEdit* readOnlyEntry(QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setReadOnly(true);
  applyReadOnlyColour(e);
  return e;
}

}  // namespace

TaskForm::TaskForm(QWidget* parent, int request, const TasksRecord& task)
    : QDialog(parent), request_(request), original_(task), edit_(std::make_unique<TaskEdit>()) {
  int32_t all = 0;
  std::string unused;
  (void)Konfig(8, TasksSwitchedOffSetting, all, unused);
  model_ = std::make_unique<TaskFormModel>(request, task, all);
  edit_->request = request;
  edit_->original = task;
  // loadedItems keeps the stored procedures as they were when the form opened, while edit_->items
  // follows the list on screen. saveTask() gets both. For a new task there is nothing to load.
  if (request != FormInsert) edit_->loadedItems = loadTaskItems(task.ID);
  datePicture_ = datePicture();
  timePicture_ = timePicture();
  const TasksRecord& t = model_->task();
  // Indexed by the request number, 1 to 3; entry 0 is a blank filler.
  const char* titles[] = {"", " Add New Task", " Update Task", " Delete Task"};
  const char* tips[] = {"", " Accept new Task", " Accept update of Task",
                        " Confirm deletion of Task"};
  setWindowTitle(q(titles[request]));
  auto* outer = new QVBoxLayout(this);
  tabs = new QTabWidget(this);
  // Tabs that do not fit side by side scroll, whatever the style prefers.
  tabs->setUsesScrollButtons(true);
  outer->addWidget(tabs);

  // Basics
  auto* basics = new QWidget;
  auto* bf = new QFormLayout(basics);
  // A description stored by an earlier version may be NULs: they show as
  // nothing, so that what is typed is kept.
  std::string shown = clipped(fieldText(t.DESCRIPTION));
  // Without a NUL, find() gives npos and substr() keeps the whole text. Cutting at a NUL can leave
  // blanks at the new end, hence the second clipped().
  shown = clipped(shown.substr(0, shown.find('\0')));
  description = new QLineEdit(q(shown), basics);
  description->setMaxLength(50);
  bf->addRow(q("Task description"), description);
  deactivate = new QCheckBox(q(" Deactivate this task "), basics);
  allOff = new QCheckBox(q(" Deactivate all tasks "), basics);
  runOnExit = new QCheckBox(q(" Run task when exiting the Task Manager "), basics);
  bf->addRow(deactivate);
  bf->addRow(allOff);
  bf->addRow(runOnExit);
  std::string dateHint, timeHint, pic;
  SetDate(dateHint, pic);
  SetTime(timeHint, pic);
  // Shown in the same picture that readNext() later uses to parse the field. With two different
  // pictures, day and month could change places on a mere OK.
  nextDate = new QLineEdit(q(t.RUNNEXTDATE ? formatDate(t.RUNNEXTDATE, datePicture_) : ""), basics);
  nextDate->setPlaceholderText(q(dateHint.empty() ? "yyyy-mm-dd" : dateHint));
  nextTime = new QLineEdit(q(t.RUNNEXTTIME ? formatTime(t.RUNNEXTTIME, timePicture_) : ""), basics);
  nextTime->setPlaceholderText(q(timeHint.empty() ? "hh:mm" : timeHint));
  auto* nextRow = new QHBoxLayout;
  nextRow->addWidget(nextDate);
  nextRow->addWidget(nextTime);
  bf->addRow(q("Run next date and time:"), nextRow);
  // For display: these two fields are not read back, and the values stay in the model's record.
  lastDate = readOnlyEntry(basics);
  lastTime = readOnlyEntry(basics);
  lastDate->setText(q(t.LASTRUNDATE ? formatDate(t.LASTRUNDATE, datePicture_) : ""));
  lastTime->setText(q(t.LASTRUNTIME ? formatTime(t.LASTRUNTIME, timePicture_) : ""));
  auto* lastRow = new QHBoxLayout;
  lastRow->addWidget(lastDate);
  lastRow->addWidget(lastTime);
  bf->addRow(q(" Last ran date and time: "), lastRow);
  tabs->addTab(basics, q(" Basics "));

  // Repeat schedule
  auto* repeat = new QWidget;
  auto* rl = new QVBoxLayout(repeat);
  auto* daily = new QGroupBox(q("Repeat daily at"), repeat);
  auto* dl = new QGridLayout(daily);
  const char* names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                         "Thursday", "Friday", "Saturday"};
  // Four boxes to a row: Thursday, i = 4, lands in row 1, column 0. The record counts the days
  // from 0 but setWeekday() from 1, so Saturday is DAYS[6] and weekday 7.
  for (int i = 0; i < 7; ++i) {
    days[i] = new QCheckBox(q(names[i]), daily);
    days[i]->setChecked(t.DAYS[i] != 0);
    dl->addWidget(days[i], i / 4, i % 4);
    // clicked comes from the user, not from setChecked(), so showState() can set the boxes without
    // calling this handler again. With toggled it would.
    connect(days[i], &QCheckBox::clicked, this, [this, i](bool on) {
      model_->setWeekday(i + 1, on);
      showState();
    });
  }
  rl->addWidget(daily);
  auto* monthly = new QGroupBox(q("Repeat monthly at"), repeat);
  auto* ml = new QHBoxLayout(monthly);
  for (int i = 0; i < 5; ++i) {
    monthDays[i] = new QLineEdit(monthly);
    monthDays[i]->setMaxLength(2);
    // Zero stands for "no day": a typed 0 is stored as 0, and showState() then shows the field
    // blank.
    monthDays[i]->setValidator(new QIntValidator(0, 31, monthDays[i]));
    monthDays[i]->setToolTip(q("Day of month"));
    if (t.MONTHDAYS[i]) monthDays[i]->setText(QString::number(t.MONTHDAYS[i]));
    ml->addWidget(monthDays[i]);
    connect(monthDays[i], &QLineEdit::editingFinished, this, [this, i] {
      model_->setMonthDay(i, monthDays[i]->text().toInt());
      showState();
    });
  }
  rl->addWidget(monthly);
  tabs->addTab(repeat, q(" Repeat schedule "));

  // Import procedures
  auto* imports = new QWidget;
  auto* il = new QVBoxLayout(imports);
  il->addWidget(new QLabel(q(" Import procedures that run in this task "), imports));
  items = new ItemList(imports, this);
  items->setToolTip(q("Description"));
  il->addWidget(items);
  auto* ib = new QHBoxLayout;
  insertItem = new QPushButton(q("&Insert"), imports);
  updateItem = new QPushButton(q("&Update"), imports);
  selectItems = new QPushButton(q("&Select"), imports);
  removeItem = new QPushButton(q("&Remove"), imports);
  for (auto* b : {insertItem, updateItem, selectItems, removeItem}) ib->addWidget(b);
  il->addLayout(ib);
  tabs->addTab(imports, q(" Import procedures "));
  // Needs the list widget and edit_ to exist already. addItem() leaves out procedures that are no
  // longer there, so edit_->items can end up shorter than loadedItems.
  for (uint32_t id : edit_->loadedItems) addItem(id);

  // Cleanup procedures
  auto* cleanup = new QWidget;
  auto* cl = new QVBoxLayout(cleanup);
  dupes = new QCheckBox(q(" Merge duplicate persons "), cleanup);
  purge = new QCheckBox(q(" Purge deleted messages "), cleanup);
  count = new QCheckBox(q(" Count messages, persons etc "), cleanup);
  index = new QCheckBox(q(" Index words "), cleanup);
  // These four boxes have no handlers; okPressed() reads them when the form is accepted.
  dupes->setChecked(t.DODUPELIM);
  purge->setChecked(t.DOPURGE);
  count->setChecked(t.DOCOUNT);
  index->setChecked(t.DOINDEX);
  for (auto* b : {dupes, purge, count, index}) cl->addWidget(b);
  cl->addStretch();
  tabs->addTab(cleanup, q(" Cleanup procedures "));

  // Also sets instructions and ok, which are null until now, so it has to run before the help text
  // is filled in below.
  QDialogButtonBox* buttons = addFormFoot(this, outer, instructions, ok, tips[request]);

  for (QWidget* w : {static_cast<QWidget*>(description), static_cast<QWidget*>(nextDate),
                     static_cast<QWidget*>(nextTime), static_cast<QWidget*>(lastDate),
                     static_cast<QWidget*>(lastTime)})
    applyFont(w, kEntryFont);
  for (QLineEdit* m : monthDays) applyFont(m, kEntryFont);
  applyFont(items, kListFont);
  // The second argument is the tab that was current before; -1 says there was none.
  colourCurrentTab(tabs->tabBar(), -1);
  instructions->setPlainText(q(GetMenuText(helpNumber())));
  showState();

  // Connected after the tabs were added, because adding the first tab already fires
  // currentChanged, at a time when instructions was still null. Inside the handler the old index
  // must be used for the colouring before it is replaced. Tab 2 holds the imports, and selecting
  // its first row gives Update and Remove something to work on.
  connect(tabs, &QTabWidget::currentChanged, this, [this](int) {
    colourCurrentTab(tabs->tabBar(), currentTab_);
    currentTab_ = tabs->currentIndex();
    instructions->setPlainText(q(GetMenuText(helpNumber())));
    if (currentTab_ == 2 && items->count() > 0) items->setCurrentRow(0);
  });
  // The typed date and time go into the model first, so that it decides on the switch with what is
  // on screen and not with older values.
  connect(deactivate, &QCheckBox::clicked, this, [this](bool on) {
    readNext();
    model_->setDeactivated(on);
    showState();
  });
  connect(allOff, &QCheckBox::clicked, this, [this](bool on) {
    model_->setAllOff(on);
    showState();
  });
  connect(runOnExit, &QCheckBox::clicked, this, [this](bool on) {
    model_->setRunOnExit(on);
    showState();
  });
  connect(nextDate, &QLineEdit::editingFinished, this, [this] {
    readNext();
    showState();
  });
  connect(nextTime, &QLineEdit::editingFinished, this, [this] {
    readNext();
    showState();
  });
  connect(insertItem, &QPushButton::clicked, this, [this] {
    BatchForm f(this, FormInsert, BatchRecord{});
    qt::execModal(f);
    if (f.saved()) addItem(f.record().ID);
  });
  // The current row serves as index into edit_->items, which works because both lists are kept in
  // the same order. If the procedure has since been deleted, nothing happens. After a save the
  // name is read again from the file.
  connect(updateItem, &QPushButton::clicked, this, [this] {
    const int r = items->currentRow();
    if (r < 0) return;
    BatchRecord b{};
    if (!procedureExists(edit_->items[static_cast<std::size_t>(r)], &b)) return;
    BatchForm f(this, FormChange, b);
    qt::execModal(f);
    if (f.saved()) items->item(r)->setText(q(procedureName(b.ID)));
  });
  connect(selectItems, &QPushButton::clicked, this,
          [] { qt::post(kMainThread, ev::OpenBatchList); });
  // Removes the entry from both lists to keep the rows and the IDs in step. takeItem() gives up
  // ownership, so the row must be deleted here.
  connect(removeItem, &QPushButton::clicked, this, [this] {
    const int r = items->currentRow();
    if (r < 0) return;
    edit_->items.erase(edit_->items.begin() + r);
    delete items->takeItem(r);
  });
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { okPressed(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // A deletion shows the task for confirmation, so its inputs are locked while the tabs can still
  // be looked through. dropProcedure() refuses drops for this request on its own.
  if (request == FormDelete)
    for (QWidget* w :
         {static_cast<QWidget*>(description), static_cast<QWidget*>(deactivate),
          static_cast<QWidget*>(allOff), static_cast<QWidget*>(runOnExit),
          static_cast<QWidget*>(nextDate), static_cast<QWidget*>(nextTime),
          static_cast<QWidget*>(daily), static_cast<QWidget*>(monthly),
          static_cast<QWidget*>(items), static_cast<QWidget*>(insertItem),
          static_cast<QWidget*>(updateItem), static_cast<QWidget*>(selectItems),
          static_cast<QWidget*>(removeItem), static_cast<QWidget*>(dupes),
          static_cast<QWidget*>(purge), static_cast<QWidget*>(count), static_cast<QWidget*>(index)})
      w->setEnabled(false);
  restorePlace(this, PlaceTable::Second, PositionSlot);
}

// Defined here because the header just forward-declares TaskFormModel and TaskEdit, and the
// unique_ptr members need the full types to destroy them.
TaskForm::~TaskForm() = default;

// The help texts 16 to 19 belong to the tabs in order: the imports tab, index 2, gives 18. The
// clamp turns Qt's -1 for "no tab" into the first text.
int TaskForm::helpNumber() const { return 16 + std::clamp(tabs->currentIndex(), 0, 3); }

// Inserted, dropped and loaded procedures all pass through here. ID 0, an ID already in the list
// and one without a matching record are silently ignored. The ID and its row are appended
// together, which keeps row r and items[r] the same procedure.
void TaskForm::addItem(uint32_t batchId) {
  if (batchId == 0 ||
      std::find(edit_->items.begin(), edit_->items.end(), batchId) != edit_->items.end())
    return;
  if (!procedureExists(batchId)) return;
  edit_->items.push_back(batchId);
  items->addItem(q(procedureName(batchId)));
}

bool TaskForm::dropProcedure(const QMimeData* data) {
  if (!data || !data->hasFormat(QString::fromLatin1(BatchDragKind)) || request_ == FormDelete)
    return false;
  bool ok = false;
  // The ID travels as decimal text. True means that the data was readable, not that a row was
  // added: dropping a procedure that is already listed also gives true.
  const uint32_t id = data->data(QString::fromLatin1(BatchDragKind)).toUInt(&ok);
  if (!ok) return false;
  addItem(id);
  return true;
}

void TaskForm::readNext() {
  model_->setNextRun(typedDate(nextDate->text().toStdString(), datePicture_),
                     typedTime(nextTime->text().toStdString()));
}

// Copies the model back into the widgets after a change, as one setting in the model may affect
// others. setText() does not fire editingFinished, so the month day fields do not call back. The
// repeat fields are open just while the model allows repeats and the request is not a deletion.
void TaskForm::showState() {
  const TasksRecord& t = model_->task();
  deactivate->setChecked(model_->deactivated());
  allOff->setChecked(model_->allOff() != 0);
  runOnExit->setChecked(model_->runOnExit());
  const bool repeats = model_->repeatsEnabled() && request_ != FormDelete;
  for (int i = 0; i < 7; ++i) {
    days[i]->setEnabled(repeats);
    days[i]->setChecked(t.DAYS[i] != 0);
  }
  for (int i = 0; i < 5; ++i) {
    monthDays[i]->setEnabled(repeats);
    monthDays[i]->setText(t.MONTHDAYS[i] ? QString::number(t.MONTHDAYS[i]) : QString());
  }
  // Repeats have no time field of their own, so the next run time appears in both group titles.
  const QString at = q(t.RUNNEXTTIME ? formatTime(t.RUNNEXTTIME, timePicture_) : "");
  // The cast relies on the boxes having been created with their group box as parent. Putting
  // another widget in between would break it.
  static_cast<QGroupBox*>(days[0]->parentWidget())->setTitle(q("Repeat daily at ") + at);
  static_cast<QGroupBox*>(monthDays[0]->parentWidget())->setTitle(q("Repeat monthly at ") + at);
}

void TaskForm::okPressed() {
  if (request_ != FormDelete) {
    // OK can be pressed with the Enter key while a field still has the focus, so the date and time
    // are read once more here.
    readNext();
    // Picks up fields whose editingFinished did not fire. Qt holds that signal back while the
    // validator does not accept the text, and an emptied field counts as such: its "" becomes 0
    // and clears the stored day.
    for (int i = 0; i < 5; ++i) {
      const int d = monthDays[i]->text().toInt();
      if (d != model_->task().MONTHDAYS[i]) model_->setMonthDay(i, d);
    }
    setField(model_->task().DESCRIPTION, description->text().toStdString());
    model_->task().DODUPELIM = dupes->isChecked();
    model_->task().DOPURGE = purge->isChecked();
    model_->task().DOCOUNT = count->isChecked();
    model_->task().DOINDEX = index->isChecked();
    // When the model finds the entries incomplete, nothing is saved and the form stays open on the
    // first tab, at the time field.
    if (!model_->complete(today(), clockNow())) {
      tabs->setCurrentIndex(0);
      nextTime->setFocus();
      return;
    }
    TasksRecord t = model_->task();
    // The ID comes from the record the form was opened with, so an update goes to the same task.
    t.ID = original_.ID;
    edit_->record = t;
  } else {
    // A deletion passes the record on exactly as it was loaded, ignoring the widgets.
    edit_->record = original_;
  }
  FormOutcome out = saveTask(*edit_);
  // The form stays open after a failed save, with saved() still false, so the entries are not
  // lost.
  if (!out.saved) {
    tabs->setCurrentIndex(0);
    description->setFocus();
    return;
  }
  // The task manager's switch as chosen in the form, in memory.
  int32_t off = model_->allOff();
  std::string text;
  (void)Konfig(7, TasksSwitchedOffSetting, off, text);
  saved_ = true;
  accept();
}

// accept() and reject() both end in done(), so the place is stored however the form is left.
void TaskForm::done(int result) {
  keepPlace(this, PlaceTable::Second, PositionSlot);
  QDialog::done(result);
}

TaskListWindow::TaskListWindow() : qt::ChildWindow(kRegistryName, NotToolsGroup) {
  // The busy count is raised for as long as the list is open, and held_ remembers that one
  // lowering is still owed.
  NextTask(BusyRaise);
  held_ = true;
  setMinimumSize(186 * 2, 70 * 2);
  auto* layout = new QVBoxLayout(this);
  list = new QTreeWidget(this);
  list->setColumnCount(6);
  list->setHeaderLabels(
      {"Description", "Active", "Next date", "Next time", "Last date", "Last time"});
  list->setRootIsDecorated(false);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  applyFont(list, kListFont);
  restoreColumns(list, ColumnSlot, 6);
  layout->addWidget(list);
  auto* row = new QHBoxLayout;
  auto* ins = new QPushButton(q("&Insert"), this);
  auto* upd = new QPushButton(q("&Update"), this);
  auto* del = new QPushButton(q("&Delete"), this);
  ins->setToolTip(q("Add a new task"));
  upd->setToolTip(q("Update highlighted task"));
  del->setToolTip(q("Delete highlighted task"));
  row->addWidget(ins);
  row->addWidget(upd);
  row->addWidget(del);
  layout->addLayout(row);
  connect(ins, &QPushButton::clicked, this, [this] { edit(FormInsert); });
  connect(upd, &QPushButton::clicked, this, [this] { edit(FormChange); });
  connect(del, &QPushButton::clicked, this, [this] { edit(FormDelete); });
  connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { edit(FormChange); });
  reload();
}

// Covers a window destroyed without a close request; otherwise held_ is already false and the
// count is not lowered twice.
TaskListWindow::~TaskListWindow() {
  if (held_) NextTask(BusyLower);
}

// Closing: the main window activates the default database again (unless
// the list of predefined imports still needs it), the busy count goes back.
bool TaskListWindow::closeRequested() {
  // An open form is rejected first, which ends the event loop that edit() is waiting in.
  if (form_) form_->reject();
  keepPlace(this, PlaceTable::Second, PositionSlot);
  keepColumns(list, ColumnSlot, 6);
  if (TmGetId("", "", "BrowseBatch") == 0) qt::post(kMainThread, kEventDefaultDatabase);
  if (held_) NextTask(BusyLower);
  held_ = false;
  return true;
}

// Reads the tasks in ID order until next() reports something other than Ok. The rows are then
// built in the order of tasks_, and edit() depends on that when it uses the row number as index.
void TaskListWindow::reload() {
  tasks_.clear();
  OP_CLOSE(OpenShared, {FileNo::Tasks});
  auto& f = Tasks();
  f.set(TAS::IDKEY);
  while (f.next() == store::Ok) tasks_.push_back(f.rec());
  OP_CLOSE(CloseCounted, {FileNo::Tasks});
  setWindowTitle(q(" Scheduled Tasks [" + std::to_string(tasks_.size()) + "]"));
  // Taken before clear(), which would lose the current row. With five tasks and the last one
  // deleted, row 4 is clamped to 3. An empty list skips the selection, since clamp() must not get
  // an upper bound of -1.
  const int current = list->currentItem() ? list->indexOfTopLevelItem(list->currentItem()) : 0;
  list->clear();
  for (const TasksRecord& t : tasks_) {
    auto* item = new QTreeWidgetItem(list);
    // The cells follow the order of the header labels set in the constructor.
    const std::string cells[] = {clipped(fieldText(t.DESCRIPTION)), t.ACTIVE ? " Yes  " : "  No  ",
                                 dateText(t.RUNNEXTDATE),           timeText(t.RUNNEXTTIME),
                                 dateText(t.LASTRUNDATE),           timeText(t.LASTRUNTIME)};
    for (int c = 0; c < 6; ++c) item->setText(c, q(cells[c]));
  }
  if (!tasks_.empty())
    list->setCurrentItem(
        list->topLevelItem(std::clamp(current, 0, static_cast<int>(tasks_.size()) - 1)));
}

// A new task starts from a zeroed record. Otherwise the highlighted row's copy from the last
// reload() is used, and without a highlighted row nothing opens.
void TaskListWindow::edit(int request) {
  TasksRecord t{};
  if (request != FormInsert) {
    QTreeWidgetItem* item = list->currentItem();
    const int r = item ? list->indexOfTopLevelItem(item) : -1;
    if (r < 0 || r >= static_cast<int>(tasks_.size())) return;
    t = tasks_[r];
  }
  // The form leaves the list of predefined imports usable, to drag from:
  // it holds the list's thread, and the list itself waits.
  TaskForm f(this, request, t);
  form_ = &f;
  // (The form is a child of the list: the list's own controls wait.)
  const auto controls = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* w : controls)
    if (w != &f) w->setEnabled(false);
  {
    qt::ModalScope modal([&f] { f.reject(); });
    // A loop of its own instead of exec(), which would make the dialog modal and block dragging
    // from the other list. finished fires for OK and Cancel alike and ends the wait.
    QEventLoop loop;
    connect(&f, &QDialog::finished, &loop, &QEventLoop::quit);
    f.setWindowModality(Qt::NonModal);
    f.show();
    loop.exec();
  }
  for (QWidget* w : controls)
    if (w != &f) w->setEnabled(true);
  form_ = nullptr;
  // Reports the outcome to the callers: 1 when the form saved, 2 when it was left without saving.
  // The list is read again just after a save.
  GlobalResponse = f.saved() ? 1 : 2;
  if (f.saved()) reload();
}

}  // namespace vm

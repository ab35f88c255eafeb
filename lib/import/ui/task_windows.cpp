// The task start window and the task log window.
#include "lib/import/ui/task_windows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "lib/files/busy.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "lib/import/task_records.h"
#include "lib/import/task_runner.h"
#include "lib/import/task_schedule.h"
#include "lib/import/ui/batch_windows.h"
#include "platform/core/clock.h"
#include "platform/core/text.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm {
namespace {

constexpr int kMainThread = 1;
constexpr int kCheckSeconds = 15;
constexpr int kEventDefaultDatabase = 1299;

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
  infoLayout->addWidget(text);
  layout->addWidget(info);
  taskRow_ = new QLabel(this);
  layout->addWidget(taskRow_);
  auto* group = new QGroupBox(q(" Processing options "), this);
  auto* grid = new QGridLayout(group);
  options = new QButtonGroup(this);
  const char* labels[] = {" Run now ", " Postpone", " Skip this time", " Deactivate task",
                          " Deactivate task manager"};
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
  timer_ = new QTimer(this);
  timer_->setInterval(10);
  connect(timer_, &QTimer::timeout, this, [this] { tick(); });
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
  connect(ok, &QPushButton::clicked, this, [this] {
    if (model_.ok()) finish();
    refresh();
  });
  connect(abort, &QPushButton::clicked, this, [this] {
    model_.abort();
    finish();
  });
}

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

void StartTaskWindow::tick() {
  const bool done = model_.tick();
  refresh();
  if (done) finish();
}

void StartTaskWindow::finish() {
  if (finished_) return;
  finished_ = true;
  timer_->stop();
  model_.closed();
  closeDown();
}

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
  layout->addWidget(text);
  deleteButton = new QPushButton(q("&Delete"), this);
  layout->addWidget(deleteButton, 0, Qt::AlignRight);
  std::string log;
  if (!readTaskLog(log)) std::cerr << log << '\n';
  std::string shown;
  shown.reserve(log.size());
  for (char c : log)
    if (c != '\r') shown += c;
  text->setPlainText(q(shown));
  text->moveCursor(QTextCursor::End);
  text->setFocus();
  connect(deleteButton, &QPushButton::clicked, this, [this] {
    deleteOnClose_ = true;
    if (!deleteTaskLog()) std::cerr << "TaskLog.Txt could not be removed\n";
    closeDown();
  });
}

bool TaskLogWindow::closeRequested() { return true; }

// ---- plugging in -------------------------------------------------------------

void registerTaskWindows() {
  installTaskRunner();
  registerBatchWindows();
  setTaskPoster([](int event) { qt::post(kMainThread, event); });
  setTaskTrace([](const std::string& line) {
    if (qEnvironmentVariableIsSet("VELLUMAR_TASK_TRACE")) std::cerr << "task: " << line << '\n';
  });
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
    if (int open = TmGetId("", "", StartTaskWindow::kRegistryName)) {
      qt::post(open, qt::EventActivate);
      return 0;
    }
    auto* w = new StartTaskWindow;
    w->open();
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
    return 0;
  });
}

}  // namespace vm

// ---- the task list and the task form -----------------------------------------

namespace vm {
namespace {

std::string dateText(int32_t d) { return d == 0 ? "" : formatDate(d, "@D17"); }
std::string timeText(int32_t t) { return t == 0 ? "" : formatTime(t, "@T7"); }

std::vector<std::pair<uint32_t, std::string>> procedures() {
  std::vector<std::pair<uint32_t, std::string>> out;
  OP_CLOSE(OpenShared, {FileNo::Batch});
  auto& b = Batch();
  b.set(BAT::IDKEY);
  while (b.next() == store::Ok)
    if (b.rec().TYPE == 1) out.emplace_back(b.rec().ID, clipped(fieldText(b.rec().DESCRIPTION)));
  OP_CLOSE(CloseCounted, {FileNo::Batch});
  return out;
}

// The task form UPDATETASK as a modal dialog of the list's thread.
bool runTaskForm(QWidget* parent, int request, const TasksRecord& task) {
  int32_t allOff = 0;
  std::string unused;
  (void)Konfig(8, TasksSwitchedOffSetting, allOff, unused);
  TaskFormModel m(request, task, allOff);
  TaskEdit edit;
  edit.request = request;
  edit.original = task;
  if (request != FormInsert) edit.loadedItems = loadTaskItems(task.ID);
  edit.items = edit.loadedItems;
  const char* titles[] = {"", " Add New Task", " Update Task", " Delete Task"};
  QDialog d(parent);
  d.setWindowTitle(q(titles[request]));
  auto* form = new QFormLayout(&d);
  auto* description = new QLineEdit(q(clipped(fieldText(m.task().DESCRIPTION))), &d);
  form->addRow(q("Task description"), description);
  auto* deactivate = new QCheckBox(q(" Deactivate this task "), &d);
  auto* all = new QCheckBox(q(" Deactivate all tasks "), &d);
  auto* runOnExit = new QCheckBox(q(" Run task when exiting the Task Manager "), &d);
  form->addRow(deactivate);
  form->addRow(all);
  form->addRow(runOnExit);
  auto* nextDate = new QLineEdit(
      q(m.task().RUNNEXTDATE ? formatDate(m.task().RUNNEXTDATE, "@D10-") : std::string()), &d);
  nextDate->setPlaceholderText("yyyy-mm-dd");
  auto* nextTime = new QLineEdit(
      q(m.task().RUNNEXTTIME ? formatTime(m.task().RUNNEXTTIME, "@T1") : std::string()), &d);
  nextTime->setPlaceholderText("hh:mm");
  form->addRow(q("Run next date and time:"), nextDate);
  form->addRow(QString(), nextTime);
  auto* days = new QHBoxLayout;
  const char* names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                         "Thursday", "Friday", "Saturday"};
  QCheckBox* dayBoxes[7];
  for (int i = 0; i < 7; ++i) {
    dayBoxes[i] = new QCheckBox(q(names[i]), &d);
    dayBoxes[i]->setChecked(m.task().DAYS[i] != 0);
    days->addWidget(dayBoxes[i]);
  }
  form->addRow(q("Repeat daily at"), days);
  auto* monthDays = new QLineEdit(&d);
  {
    std::string t;
    for (uint8_t md : m.task().MONTHDAYS)
      if (md) t += (t.empty() ? "" : " ") + std::to_string(md);
    monthDays->setText(q(t));
  }
  form->addRow(q("Repeat monthly at"), monthDays);
  auto* items = new QListWidget(&d);
  auto all_procs = procedures();
  auto describe = [&](uint32_t id) {
    for (auto& p : all_procs)
      if (p.first == id) return p.second;
    return std::string();
  };
  for (uint32_t id : edit.items) items->addItem(q(describe(id)));
  form->addRow(q(" Import procedures that run in this task "), items);
  auto* choose = new QComboBox(&d);
  for (auto& p : all_procs) choose->addItem(q(p.second), p.first);
  auto* add = new QPushButton(q("&Select"), &d);
  auto* remove = new QPushButton(q("&Remove"), &d);
  auto* row = new QHBoxLayout;
  row->addWidget(choose);
  row->addWidget(add);
  row->addWidget(remove);
  form->addRow(row);
  QObject::connect(add, &QPushButton::clicked, [&] {
    uint32_t id = choose->currentData().toUInt();
    if (id == 0 || std::find(edit.items.begin(), edit.items.end(), id) != edit.items.end()) return;
    edit.items.push_back(id);
    items->addItem(choose->currentText());
  });
  QObject::connect(remove, &QPushButton::clicked, [&] {
    int r = items->currentRow();
    if (r < 0) return;
    edit.items.erase(edit.items.begin() + r);
    delete items->takeItem(r);
  });
  auto* dupes = new QCheckBox(q(" Merge duplicate persons "), &d);
  auto* purge = new QCheckBox(q(" Purge deleted messages "), &d);
  auto* count = new QCheckBox(q(" Count messages, persons etc "), &d);
  auto* index = new QCheckBox(q(" Index words "), &d);
  dupes->setChecked(m.task().DODUPELIM);
  purge->setChecked(m.task().DOPURGE);
  count->setChecked(m.task().DOCOUNT);
  index->setChecked(m.task().DOINDEX);
  for (auto* b : {dupes, purge, count, index}) form->addRow(b);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
  form->addRow(buttons);
  auto show = [&] {
    deactivate->setChecked(m.deactivated());
    all->setChecked(m.allOff() != 0);
    runOnExit->setChecked(m.runOnExit());
  };
  show();
  // The next run as entered: date yyyy-mm-dd and time hh:mm (0 when empty).
  auto readNext = [&] {
    int y = 0, mo = 0, da = 0, h = 0, mi = 0;
    int32_t date = 0, time = 0;
    if (std::sscanf(nextDate->text().toStdString().c_str(), "%d-%d-%d", &y, &mo, &da) == 3)
      date = dayNumber(y, mo, da);
    if (std::sscanf(nextTime->text().toStdString().c_str(), "%d:%d", &h, &mi) == 2)
      time = clockValue(h, mi, 0);
    m.setNextRun(date, time);
  };
  QObject::connect(deactivate, &QCheckBox::clicked, [&](bool on) {
    readNext();
    m.setDeactivated(on);
    show();
  });
  QObject::connect(all, &QCheckBox::clicked, [&](bool on) {
    m.setAllOff(on);
    show();
  });
  QObject::connect(runOnExit, &QCheckBox::clicked, [&](bool on) {
    m.setRunOnExit(on);
    show();
  });
  QObject::connect(nextDate, &QLineEdit::editingFinished, [&] {
    readNext();
    show();
  });
  QObject::connect(nextTime, &QLineEdit::editingFinished, [&] {
    readNext();
    show();
  });
  if (request == FormDelete)
    for (auto* w : d.findChildren<QWidget*>())
      if (w != buttons && !buttons->isAncestorOf(w)) w->setEnabled(false);
  bool saved = false;
  QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  QObject::connect(buttons, &QDialogButtonBox::accepted, [&] {
    if (request != FormDelete) {
      readNext();
      for (int i = 0; i < 7; ++i) m.setWeekday(i + 1, dayBoxes[i]->isChecked());
      int entry = 0;
      std::istringstream in(monthDays->text().toStdString());
      int md;
      while (entry < 5 && in >> md)
        if (md >= 1 && md <= 31) m.setMonthDay(entry++, md);
      while (entry < 5) m.task().MONTHDAYS[entry++] = 0;
      setField(m.task().DESCRIPTION, description->text().toStdString());
      m.task().DODUPELIM = dupes->isChecked();
      m.task().DOPURGE = purge->isChecked();
      m.task().DOCOUNT = count->isChecked();
      m.task().DOINDEX = index->isChecked();
      if (!m.complete(today(), clockNow())) {
        nextTime->setFocus();
        return;
      }
      TasksRecord t = m.task();
      t.ID = task.ID;
      edit.record = t;
    } else {
      edit.record = task;
    }
    FormOutcome out = saveTask(edit);
    if (!out.saved) {
      description->setFocus();
      return;
    }
    // The task manager's switch as chosen in the form.
    int32_t off = m.allOff();
    std::string text;
    if (Konfig(7, TasksSwitchedOffSetting, off, text)) (void)Konfig(9, 0, off, text);
    saved = true;
    d.accept();
  });
  qt::execModal(d);
  return saved;
}

}  // namespace

TaskListWindow::TaskListWindow() : qt::ChildWindow(kRegistryName, NotToolsGroup) {
  NextTask(BusyRaise);
  held_ = true;
  setMinimumSize(186 * 2, 70 * 2);
  auto* layout = new QVBoxLayout(this);
  list = new QTableWidget(0, 6, this);
  list->setHorizontalHeaderLabels(
      {"Description", "Active", "Next date", "Next time", "Last date", "Last time"});
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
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
  connect(list, &QTableWidget::cellDoubleClicked, this, [this] { edit(FormChange); });
  reload();
}

TaskListWindow::~TaskListWindow() {
  if (held_) NextTask(BusyLower);
}

// Closing: the main window activates the default database again (unless
// the list of predefined imports still needs it), the busy count goes back.
bool TaskListWindow::closeRequested() {
  if (TmGetId("", "", "BrowseBatch") == 0) qt::post(kMainThread, kEventDefaultDatabase);
  if (held_) NextTask(BusyLower);
  held_ = false;
  return true;
}

void TaskListWindow::reload() {
  tasks_.clear();
  OP_CLOSE(OpenShared, {FileNo::Tasks});
  auto& f = Tasks();
  f.set(TAS::IDKEY);
  while (f.next() == store::Ok) tasks_.push_back(f.rec());
  OP_CLOSE(CloseCounted, {FileNo::Tasks});
  setWindowTitle(q(" Scheduled Tasks [" + std::to_string(tasks_.size()) + "]"));
  list->setRowCount(static_cast<int>(tasks_.size()));
  for (int r = 0; r < static_cast<int>(tasks_.size()); ++r) {
    const TasksRecord& t = tasks_[r];
    const std::string cells[] = {clipped(fieldText(t.DESCRIPTION)), t.ACTIVE ? " Yes  " : "  No  ",
                                 dateText(t.RUNNEXTDATE),           timeText(t.RUNNEXTTIME),
                                 dateText(t.LASTRUNDATE),           timeText(t.LASTRUNTIME)};
    for (int c = 0; c < 6; ++c) list->setItem(r, c, new QTableWidgetItem(q(cells[c])));
  }
}

void TaskListWindow::edit(int request) {
  TasksRecord t{};
  if (request != FormInsert) {
    int r = list->currentRow();
    if (r < 0 || r >= static_cast<int>(tasks_.size())) return;
    t = tasks_[r];
  }
  if (runTaskForm(this, request, t)) reload();
}

}  // namespace vm

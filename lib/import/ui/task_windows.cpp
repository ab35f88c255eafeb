// The task start window and the task log window.
#include "lib/import/ui/task_windows.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <iostream>

#include "lib/files/busy.h"
#include "lib/files/globals.h"
#include "lib/files/services.h"
#include "lib/import/task_runner.h"
#include "lib/import/task_schedule.h"
#include "platform/core/clock.h"
#include "platform/core/text.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm {
namespace {

constexpr int kMainThread = 1;
constexpr int kCheckSeconds = 15;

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
    closeDown();
  });
}

bool TaskLogWindow::closeRequested() {
  if (deleteOnClose_) (void)deleteTaskLog();
  return true;
}

// ---- plugging in -------------------------------------------------------------

void registerTaskWindows() {
  installTaskRunner();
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

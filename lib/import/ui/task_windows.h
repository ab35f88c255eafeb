#pragma once
// The windows of the task scheduler: the task start window (its countdown
// and processing options) and the task log window; and the plugging of the
// task runner, the task check and both windows into the procedure starter.
#include <QWidget>
#include <memory>
#include <vector>

#include "lib/import/task_start.h"
#include "platform/core/export.h"
#include "platform/qt/child_window.h"

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace vm {

class StartTaskWindow : public qt::ChildWindow {
 public:
  static constexpr const char* kRegistryName = "StartTask";
  StartTaskWindow();
  // False when no task is due (the window has closed).
  bool start();
  StartTaskModel& model() { return model_; }
  QButtonGroup* options = nullptr;
  QSpinBox* hours = nullptr;
  QPushButton* ok = nullptr;
  QPushButton* abort = nullptr;

 protected:
  bool closeRequested() override;

 private:
  void tick();
  void refresh();
  void finish();

  StartTaskModel model_;
  QTimer* timer_ = nullptr;
  QLabel* taskRow_ = nullptr;
  bool finished_ = false;
};

class TaskLogWindow : public qt::ChildWindow {
 public:
  static constexpr const char* kRegistryName = "ShowLog";
  TaskLogWindow();
  QPlainTextEdit* text = nullptr;
  QPushButton* deleteButton = nullptr;

 protected:
  bool closeRequested() override;

 private:
  bool deleteOnClose_ = false;
};

// Installs the task runner and plugs the task check (code 206), the task
// start window (207), the next import (208) and the log window (202) into
// the procedure starter.
VM_API void registerTaskWindows();

}  // namespace vm

namespace vm {

// The task list BROWSETASKS with its task form: the list of tasks with
// Insert, Update and Delete; the form edits one task, its predefined
// imports (chosen from the stored ones) and its clean-up options.
class TaskListWindow : public qt::ChildWindow {
 public:
  static constexpr const char* kRegistryName = "BrowseTasks";
  TaskListWindow();
  ~TaskListWindow() override;
  void reload();
  // Runs the task form on the highlighted task (request 1, 2 or 3).
  void edit(int request);
  QTableWidget* list = nullptr;

 protected:
  bool closeRequested() override;

 private:
  std::vector<TasksRecord> tasks_;
  bool held_ = false;
};

}  // namespace vm

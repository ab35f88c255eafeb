#pragma once
// The windows of the task scheduler: the task start window (its countdown
// and processing options) and the task log window; and the plugging of the
// task runner, the task check and both windows into the procedure starter.
#include <QDialog>
#include <QWidget>
#include <memory>
#include <vector>

#include "lib/import/task_start.h"
#include "platform/core/export.h"
#include "platform/qt/child_window.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QMimeData;
class QTabWidget;
class QTextEdit;
class QTreeWidget;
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
  static constexpr int PositionSlot = 9;  // of the second table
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
  static constexpr int PositionSlot = 17;  // of the second table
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

class TaskFormModel;
struct TaskEdit;

// The task form UPDATETASK: the task's run information, repeats, its
// predefined imports (dropped from the list of predefined imports, or
// inserted) and its clean-up options, on four tabs.
class TaskForm : public QDialog {
 public:
  static constexpr int PositionSlot = 7;  // of the second table
  TaskForm(QWidget* parent, int request, const TasksRecord& task);
  ~TaskForm() override;
  bool saved() const { return saved_; }

  QTabWidget* tabs = nullptr;
  QTextEdit* instructions = nullptr;
  QLineEdit* description = nullptr;
  QCheckBox* deactivate = nullptr;
  QCheckBox* allOff = nullptr;
  QCheckBox* runOnExit = nullptr;
  QLineEdit* nextDate = nullptr;
  QLineEdit* nextTime = nullptr;
  QLineEdit* lastDate = nullptr;
  QLineEdit* lastTime = nullptr;
  QCheckBox* days[7] = {};
  QLineEdit* monthDays[5] = {};
  QListWidget* items = nullptr;
  QPushButton* insertItem = nullptr;
  QPushButton* updateItem = nullptr;
  QPushButton* selectItems = nullptr;
  QPushButton* removeItem = nullptr;
  QCheckBox* dupes = nullptr;
  QCheckBox* purge = nullptr;
  QCheckBox* count = nullptr;
  QCheckBox* index = nullptr;
  QPushButton* ok = nullptr;

  // A predefined import dropped on the item list (as the list of
  // predefined imports hands it over); false when the data is none.
  bool dropProcedure(const QMimeData* data);
  int helpNumber() const;

 private:
  void addItem(uint32_t batchId);
  void showState();
  void readNext();
  void okPressed();
  void done(int result) override;

  int request_;
  TasksRecord original_;
  std::unique_ptr<TaskFormModel> model_;
  std::unique_ptr<TaskEdit> edit_;
  std::string datePicture_, timePicture_;
  int currentTab_ = 0;
  bool saved_ = false;
};

// The task list BROWSETASKS: the list of tasks with Insert, Update and
// Delete, each through the task form.
class TaskListWindow : public qt::ChildWindow {
 public:
  static constexpr const char* kRegistryName = "BrowseTasks";
  static constexpr int PositionSlot = 8;  // of the second table
  static constexpr int ColumnSlot = 19;
  TaskListWindow();
  ~TaskListWindow() override;
  void reload();
  // Runs the task form on the highlighted task (request 1, 2 or 3); the
  // form is form() while it is open.
  void edit(int request);
  TaskForm* form() const { return form_; }
  QTreeWidget* list = nullptr;

 protected:
  bool closeRequested() override;

 private:
  std::vector<TasksRecord> tasks_;
  TaskForm* form_ = nullptr;
  bool held_ = false;
};

}  // namespace vm

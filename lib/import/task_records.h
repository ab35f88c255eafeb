#pragma once
// Saving and deleting predefined import procedures and tasks, each in one
// transaction, and the rules of the task form that decide whether a task
// may be active. The windows show these; the rules and the stored result
// are here so that they can be tested without a screen.
#include <cstdint>
#include <string>
#include <vector>

#include "lib/files/records.h"
#include "platform/core/export.h"

namespace vm {

enum FormRequest : int { FormInsert = 1, FormChange = 2, FormDelete = 3 };

// What the save of a form ended with; the control to focus on a refusal.
enum class FormFocus { None, Ok, Description, Directory, NextTime };
struct FormOutcome {
  bool saved = false;
  FormFocus focus = FormFocus::None;
};

// ---- predefined import procedures ----

struct ProcedureEdit {
  int request = FormInsert;
  BatchRecord original{};  // the record as the form read it (change, delete)
  BatchRecord record{};    // the record as edited
  bool selected = false;   // the selection dialog was confirmed
  // The masks (methods 0 and 1) or the chosen file names (method 2).
  std::vector<std::string> filePieces;
};

// The title of the box that refuses a procedure without files to import
// (the program's own wording).
inline constexpr char FileChoiceErrorTitle[] = " File specification error!";

// The form's OK: the definition check, the checks of which files to import and
// then, in one transaction over Batch, FileList and TaskItem, the record and
// its file list; a delete removes the file list and the procedure's items
// from every task with it. On success record.ID holds the procedure's id.
VM_API FormOutcome saveProcedure(ProcedureEdit& edit);

// ---- tasks ----

// The task form's state that the run-information rule works on.
class TaskFormModel {
 public:
  TaskFormModel(int request, const TasksRecord& task, int32_t allOff);

  const TasksRecord& task() const { return task_; }
  TasksRecord& task() { return task_; }
  bool runOnExit() const { return runOnExit_; }
  bool deactivated() const { return task_.ACTIVE == 0; }
  int32_t allOff() const { return allOff_; }
  bool repeatsEnabled() const { return repeats_; }

  // The controls. setDeactivated answers false when the rule ticked it
  // again (after the warning box).
  bool setDeactivated(bool ticked);
  void setAllOff(bool ticked);
  void setRunOnExit(bool ticked);
  void setNextRun(int32_t date, int32_t time);
  void setWeekday(int position, bool ticked);  // 1 Sunday .. 7 Saturday
  void setMonthDay(int entry, int day);        // entry 0-4, day 0-31

  // The OK's own steps before storing (stamp, the next-time check);
  // false when the next time must be entered first.
  bool complete(int32_t today, int32_t clock);

 private:
  void applyRule();
  bool hasStamp() const;

  TasksRecord task_;
  bool runOnExit_ = false;
  int32_t allOff_ = 0;
  bool repeats_ = false;
};

struct TaskEdit {
  int request = FormInsert;
  TasksRecord original{};
  TasksRecord record{};
  std::vector<uint32_t> loadedItems;  // batch ids as loaded at opening
  std::vector<uint32_t> items;        // batch ids as listed at OK
};

// Stores a task and its items in one transaction over Tasks and TaskItem.
VM_API FormOutcome saveTask(TaskEdit& edit);

// The batch ids of a task's items whose procedure exists (as the form lists
// them).
VM_API std::vector<uint32_t> loadTaskItems(uint32_t taskId);

}  // namespace vm

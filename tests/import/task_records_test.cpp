// The saves of the predefined import form and the task form: each in one
// transaction, with the form's checks and messages.
#include "lib/import/task_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "platform/core/clock.h"
#include "platform/core/text.h"
#include "tests/support/program_dir.h"

namespace vm::test {
namespace {

// Each test fills a ProcedureEdit or TaskEdit, saves it and counts the rows left in the files. The
// request selects insert, change or delete; original is the record as it was read, and record is
// what to store. An insert puts the new id into record, which later edits are built from. Message
// boxes are collected by the program directory, so a refusal can be checked by its text.
class TaskRecords : public ::testing::Test {
 protected:
  void TearDown() override { resetGlobals(); }

  // A forum-message procedure of type 16 over a directory (method 1).
  ProcedureEdit newProcedure(const std::string& name) {
    ProcedureEdit e;
    e.request = FormInsert;
    setField(e.record.DESCRIPTION, name);
    e.record.FILETYPE = 16;
    e.record.FORUMMSG = 1;
    e.record.SELMETHOD = 1;
    setField(e.record.IMPPATH, "/srv/mail");
    // A new procedure must carry a file selection; with selected false the insert is refused.
    e.selected = true;
    e.filePieces = {"*.mbx", "*.MBX", "*.txt"};
    return e;
  }

  // Opens the file, reads it from the start until next no longer returns Ok, and counts the
  // records the predicate accepts. It closes what it opened, so callers need no file open. The
  // scan overwrites the file's record buffer, which is why the tests work with the copies in their
  // edits.
  template <class F, class M>
  int count(F& file, int number, M m) {
    OP_CLOSE(OpenShared, {number});
    int n = 0;
    file.set();
    while (file.next() == store::Ok) n += m(file.rec()) ? 1 : 0;
    OP_CLOSE(CloseCounted, {number});
    return n;
  }
  int fileListRows(uint32_t id) {
    return count(FileList(), FileNo::FileList,
                 [id](const FileListRecord& r) { return r.ID == id; });
  }
  // An item row joins a task to a procedure; this counts the tasks' uses of one procedure,
  // itemsOfTask the procedures of one task.
  int itemsOfBatch(uint32_t id) {
    return count(TaskItem(), FileNo::TaskItem,
                 [id](const TaskItemRecord& r) { return r.BATCHID == id; });
  }
  int itemsOfTask(uint32_t id) {
    return count(TaskItem(), FileNo::TaskItem,
                 [id](const TaskItemRecord& r) { return r.TASKID == id; });
  }
  int taskCount() {
    return count(Tasks(), FileNo::Tasks, [](const TasksRecord&) { return true; });
  }

  ProgramDir dir_;
};

TEST_F(TaskRecords, AProcedureIsStoredWithItsFileListOnceEach) {
  ProcedureEdit e = newProcedure("Mail of the day");
  ASSERT_TRUE(saveProcedure(e).saved);
  EXPECT_NE(e.record.ID, 0u);
  EXPECT_EQ(fileListRows(e.record.ID), 2);  // "*.MBX" repeats "*.mbx"
  EXPECT_TRUE(dir_.boxes().shown.empty());
}

// Both cases are refused before anything is written and send the focus to the directory field,
// also when the file method is the one chosen.
TEST_F(TaskRecords, TheChecksOfWhichFilesToImportRefuseWithTheFormsMessages) {
  struct Case {
    const char* what;
    bool selected;
    int method;
    std::vector<std::string> pieces;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"no selection", false, 1, {"*.mbx"}, "You must specify which files to import!"},
      {"file method without files",
       true,
       2,
       {},
       "When using the file selection method \r\nyou must select which file(s) to import!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one list of boxes, so it is emptied to let each case find exactly its own.
    dir_.boxes().clear();
    ProcedureEdit e = newProcedure("x");
    e.selected = c.selected;
    e.record.SELMETHOD = static_cast<uint8_t>(c.method);
    e.filePieces = c.pieces;
    FormOutcome out = saveProcedure(e);
    EXPECT_FALSE(out.saved);
    EXPECT_EQ(out.focus, FormFocus::Directory);
    ASSERT_EQ(dir_.boxes().shown.size(), 1u);
    EXPECT_EQ(dir_.boxes().shown[0].title, std::string(FileChoiceErrorTitle));
    EXPECT_EQ(dir_.boxes().shown[0].text, std::string("\r\n") + c.text);
  }
  // None of the refused saves may have left a procedure behind.
  EXPECT_EQ(count(Batch(), FileNo::Batch, [](const BatchRecord&) { return true; }), 0);
}

// The file selection is valid here, so the refusal comes from the later check of what to import
// and where to. No mailbox has been set up.
TEST_F(TaskRecords, MailWithoutAMailboxIsRefusedByTheDefinitionCheck) {
  ProcedureEdit e = newProcedure("mail");
  e.record.FILETYPE = 6;
  e.record.FORUMMSG = 0;
  e.record.MAILMSG = 1;
  EXPECT_FALSE(saveProcedure(e).saved);
  ASSERT_EQ(dir_.boxes().shown.size(), 1u);
  EXPECT_EQ(dir_.boxes().shown[0].title, "No MailBox available!");
}

TEST_F(TaskRecords, DeletingAProcedureRemovesItsFileListAndItsItemsFromEveryTask) {
  ProcedureEdit keep = newProcedure("keep");
  ProcedureEdit gone = newProcedure("gone");
  ASSERT_TRUE(saveProcedure(keep).saved);
  ASSERT_TRUE(saveProcedure(gone).saved);
  // Two tasks that each hold both procedures give every procedure two items, so the delete has to
  // reach beyond one task.
  for (int i = 0; i < 2; ++i) {
    TaskEdit t;
    t.request = FormInsert;
    setField(t.record.DESCRIPTION, "task " + std::to_string(i));
    t.items = {keep.record.ID, gone.record.ID};
    ASSERT_TRUE(saveTask(t).saved);
  }
  ASSERT_EQ(itemsOfBatch(gone.record.ID), 2);
  ProcedureEdit del;
  del.request = FormDelete;
  del.original = del.record = gone.record;
  ASSERT_TRUE(saveProcedure(del).saved);
  EXPECT_EQ(fileListRows(gone.record.ID), 0);
  EXPECT_EQ(itemsOfBatch(gone.record.ID), 0);
  // The other procedure keeps its own file rows and its place in both tasks, which shows that the
  // delete goes by id.
  EXPECT_EQ(fileListRows(keep.record.ID), 2);
  EXPECT_EQ(itemsOfBatch(keep.record.ID), 2);
}

// A change is accepted only while the stored record still equals original. Two edits start from
// the same copy, and the second to be saved must lose.
TEST_F(TaskRecords, AChangeOfAProcedureChangedMeanwhileKeepsItsFileList) {
  ProcedureEdit e = newProcedure("first");
  ASSERT_TRUE(saveProcedure(e).saved);
  ProcedureEdit other;
  other.request = FormChange;
  other.original = e.record;
  other.record = e.record;
  setField(other.record.DESCRIPTION, "someone else");
  ASSERT_TRUE(saveProcedure(other).saved);  // no new selection: the file list stays
  ProcedureEdit late;
  late.request = FormChange;
  // The first edit worked on its own copy, so e.record still has the description "first" while the
  // stored one now says "someone else".
  late.original = e.record;  // read before the other change
  late.record = e.record;
  late.selected = true;
  late.filePieces = {"*.new"};
  dir_.boxes().clear();
  EXPECT_FALSE(saveProcedure(late).saved);
  EXPECT_TRUE(dir_.boxes().sawText("changed by another user"));
  EXPECT_EQ(fileListRows(e.record.ID), 2);  // nothing deleted before the check
}

// Walks one form model through its states; each step builds on the one before, so the order of the
// lines matters.
TEST_F(TaskRecords, TheRunInformationRuleOfTheTaskForm) {
  TaskFormModel m(FormInsert, TasksRecord{}, 0);
  EXPECT_TRUE(m.deactivated());  // no next run, not run on exit
  // Refused because there is neither a next run nor a run on exit. The model says so in a box and
  // stays deactivated.
  EXPECT_FALSE(m.setDeactivated(false));
  ASSERT_EQ(dir_.boxes().shown.size(), 1u);
  EXPECT_EQ(dir_.boxes().shown[0].title, " Warning! ");
  EXPECT_EQ(dir_.boxes().shown[0].text, " A Task without run information cannot be active!");
  EXPECT_TRUE(m.deactivated());
  m.setNextRun(0, clockValue(9, 0, 0));  // a time without a date: still inactive
  EXPECT_TRUE(m.deactivated());
  // A time without a date counts as no run information at all, so the form may be completed; a
  // date without a time is half an entry and may not.
  EXPECT_TRUE(m.complete(80000, 1));
  m.setNextRun(80001, 0);  // a date without a time refuses OK
  EXPECT_FALSE(m.complete(80000, 1));
  m.setNextRun(80001, clockValue(9, 0, 0));
  EXPECT_TRUE(m.setDeactivated(false));
  EXPECT_TRUE(m.repeatsEnabled());
  // Month days and weekdays exclude each other: choosing a weekday clears the month days, and
  // choosing a month day afterwards clears the weekdays.
  m.setMonthDay(0, 15);
  m.setWeekday(2, true);
  EXPECT_EQ(m.task().MONTHDAYS[0], 0);
  m.setMonthDay(1, 3);
  EXPECT_EQ(m.task().DAYS[1], 0);
  m.setRunOnExit(true);
  // Switching everything off also takes back the run on exit set just before.
  m.setAllOff(true);
  EXPECT_FALSE(m.runOnExit());
}

TEST_F(TaskRecords, TaskItemsAreAddedAndRemovedInOneSaveAndDeletedWithTheTask) {
  TaskEdit t;
  t.request = FormInsert;
  // A procedure listed twice is stored once, giving two rows. The ids need no stored procedure
  // behind them.
  t.items = {301, 302, 302};
  ASSERT_TRUE(saveTask(t).saved);
  EXPECT_EQ(itemsOfTask(t.record.ID), 2);
  TaskEdit c;
  c.request = FormChange;
  c.original = c.record = t.record;
  // The save works from the difference between loadedItems and items: 301 is removed, 303 added
  // and 302 kept, so the count stays at two.
  c.loadedItems = {301, 302};
  c.items = {302, 303};
  ASSERT_TRUE(saveTask(c).saved);
  EXPECT_EQ(itemsOfTask(t.record.ID), 2);
  EXPECT_EQ(itemsOfBatch(301), 0);
  EXPECT_EQ(itemsOfBatch(303), 1);
  TaskEdit d;
  d.request = FormDelete;
  // The delete starts from the record of the last save, since its original has to match what is
  // stored now.
  d.original = d.record = c.record;
  ASSERT_TRUE(saveTask(d).saved);
  EXPECT_EQ(itemsOfTask(t.record.ID), 0);
  EXPECT_EQ(taskCount(), 0);
}

}  // namespace
}  // namespace vm::test

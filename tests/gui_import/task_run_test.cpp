// A scheduled task end to end with the real wizard and import window: a
// saved procedure over a directory holding a real mailbox, a task due now,
// the runner's events relayed as the main window relays them; no box may
// be shown. The clean-up windows are stood in for by their reports.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <deque>
#include <memory>

#include "lib/files/busy.h"
#include "lib/files/database_list.h"
#include "lib/files/ui/database_list_window.h"
#include "lib/import/task_runner.h"
#include "lib/import/task_schedule.h"
#include "lib/import/ui/batch_windows.h"
#include "lib/import/ui/directory_dialog.h"
#include "lib/import/ui/task_windows.h"
#include "lib/import/ui/wizard_window.h"
#include "platform/core/clock.h"
#include "platform/core/text.h"
#include "tests/gui_import/import_window_fixture.h"

namespace vm::test {
namespace {

class TaskEndToEnd : public ImportWindowTest {
 protected:
  void SetUp() override {
    ImportWindowTest::SetUp();
    TmDestroy(TmGetId(ImportGroup, "", "ImportMeny"));  // the real wizard this time
    setClockSource({[this] { return today_; }, [this] { return clock_; }});
    installTaskRunner();
    setTaskPoster([this](int e) { events_.push_back(e); });
    setTaskTrace([this](const std::string& l) { trace_.push_back(l); });
    registerImportWindow();
  }
  void TearDown() override {
    setTaskPoster({});
    setTaskTrace({});
    setCleanUpHandler({});
    setNextTaskHandler({});
    setClockSource({});
    ImportWindowTest::TearDown();
  }
  void addProcedure(uint32_t id, uint32_t mailbox, const std::string& fileName = "Inbox") {
    OP_CLOSE(OpenShared, {FileNo::Batch, FileNo::FileList});
    auto& b = Batch();
    b.clear();
    b.rec().ID = id;
    b.rec().TYPE = 1;
    setField(b.rec().DESCRIPTION, "Kent's inbox");
    b.rec().FILETYPE = 22;  // Netscape Mail
    setField(b.rec().IMPPATH, sources.string());
    b.rec().SELMETHOD = 2;
    b.rec().MAILBOX = mailbox;
    b.rec().MAILMSG = 1;
    ASSERT_EQ(b.add(), store::Ok);
    auto& f = FileList();
    f.clear();
    f.rec().ID = id;
    setField(f.rec().FILESPEC, fileName);
    ASSERT_EQ(f.add(), store::Ok);
    OP_CLOSE(CloseCounted, {FileNo::FileList, FileNo::Batch});
  }
  TasksRecord addTask(std::vector<uint32_t> batches) {
    TasksRecord t{};
    t.ID = 900;
    setField(t.DESCRIPTION, "Morning mail");
    t.ACTIVE = 1;
    t.RUNNEXTDATE = today_;
    t.RUNNEXTTIME = clock_;
    t.DAYS[3] = 1;
    t.DODUPELIM = t.DOPURGE = t.DOINDEX = 1;
    OP_CLOSE(OpenShared, {FileNo::Tasks, FileNo::TaskItem});
    Tasks().rec() = t;
    EXPECT_EQ(Tasks().add(), store::Ok);
    for (uint32_t b : batches) {
      TaskItem().clear();
      TaskItem().rec().TASKID = t.ID;
      TaskItem().rec().BATCHID = b;
      EXPECT_EQ(TaskItem().add(), store::Ok);
    }
    OP_CLOSE(CloseCounted, {FileNo::Tasks, FileNo::TaskItem});
    return t;
  }
  // The main window's relays; the imports run on the event loop.
  void relay() {
    for (int n = 0; !over_ && n < kTurnBound; ++n) {
      if (events_.empty()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        continue;
      }
      int e = events_.front();
      events_.pop_front();
      switch (e) {
        case task_event::NextBatch:
          RunNextBatch();
          break;
        case task_event::RunImport:
          IMPORTMENY();
          break;
        case task_event::StartCleanUp:
          CleanUp(CleanUpBuild, 0, 0, 0, 0);
          break;
        case task_event::StepPurge:
        case task_event::StepKeyWords:
        case task_event::StepWordIndex:
        case task_event::StepCount:
        case task_event::StepDuplicates: {
          const BatchRecord& step = runningTask().batch;
          steps_.push_back(e);
          CleanUp(CleanUpReport, 2, 1, static_cast<int>(step.TYPE), step.DATABASE);
          break;
        }
        case task_event::RunEndedEarly:
          CleanUp(CleanUpAbort, 0, 0, 0, 0);
          break;
        case task_event::RunOver:
          Mem.DoTask = TaskMode::Interactive;
          over_ = true;
          break;
      }
    }
  }
  // The scheduler's check finds the task due and it runs unattended.
  void runDueTask(uint32_t id) {
    TasksRecord due;
    ASSERT_TRUE(FindDueTask(due));
    EXPECT_EQ(due.ID, id);
    Mem.DoTask = TaskMode::Unattended;  // as the start window leaves it
    startTask(due);
    relay();
    ASSERT_TRUE(over_);
    EXPECT_TRUE(dir.boxes().shown.empty());
  }
  std::vector<std::string> logLines() {
    std::ifstream in(taskLogPath(), std::ios::binary);
    std::vector<std::string> lines;
    std::string l;
    while (std::getline(in, l)) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines.push_back(l);
    }
    return lines;
  }

  int32_t today_ = dayNumber(2026, 12, 16);
  int32_t clock_ = clockValue(6, 30, 0);
  std::deque<int> events_;
  std::vector<std::string> trace_;
  std::vector<int> steps_;
  bool over_ = false;
};

TEST_F(TaskEndToEnd, ADueTaskImportsTheMailboxCleansUpAndLogs) {
  copySample();
  addProcedure(800, kMailboxId);
  TasksRecord t = addTask({800});
  TasksRecord due;
  ASSERT_TRUE(FindDueTask(due));
  EXPECT_EQ(due.ID, t.ID);
  Mem.DoTask = TaskMode::Unattended;  // as the start window leaves it
  startTask(due);
  relay();
  ASSERT_TRUE(over_);
  EXPECT_TRUE(dir.boxes().shown.empty());
  EXPECT_GT(mailCount(), 0);
  EXPECT_EQ(steps_, (std::vector<int>{task_event::StepDuplicates, task_event::StepPurge,
                                      task_event::StepKeyWords}));
  std::vector<std::string> lines = logLines();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[2], "Import procedures:");
  EXPECT_EQ(lines[3].rfind(" Kent's inbox Result: No errors Time: ", 0), 0u);
  // The log keeps what the import did (the run closed without a box).
  const std::string imported = "New messages imported: " + std::to_string(mailCount());
  EXPECT_NE(lines[3].find(" s - Messages converted: "), std::string::npos) << lines[3];
  EXPECT_EQ(lines[3].substr(lines[3].size() - std::min(lines[3].size(), imported.size())),
            imported);
  EXPECT_EQ(lines[4], "Cleanup procedures:");
  EXPECT_EQ(lines[5], " Kent/Merging Duplicates Result: No errors Time: 2 s");
  EXPECT_EQ(lines[6], " Kent/Purging Messages Result: No errors Time: 2 s");
  EXPECT_EQ(lines[7], " Kent/Indexing Words Result: No errors Time: 2 s");
  OP_CLOSE(OpenShared, {FileNo::Tasks});
  Tasks().clear();
  Tasks().rec().ID = t.ID;
  ASSERT_EQ(Tasks().get(TAS::IDKEY), store::Ok);
  EXPECT_EQ(Tasks().rec().RESULTCODE, 1);
  EXPECT_EQ(Tasks().rec().RUNNEXTDATE, today_ + 7);
  OP_CLOSE(CloseCounted, {FileNo::Tasks});
  auto at = [&](const std::string& l) {
    return std::find(trace_.begin(), trace_.end(), l) - trace_.begin();
  };
  EXPECT_LT(at("start task 900"), at("import procedure 800"));
  EXPECT_LT(at("import procedure 800"), at("import result 1"));
  EXPECT_LT(at("import result 1"), at("imports done"));
  EXPECT_LT(at("imports done"), at("log entry written"));
  EXPECT_LT(at("log entry written"), static_cast<long>(trace_.size()));
}

TEST_F(TaskEndToEnd, MailWithoutAMailboxFailsItsItemSilentlyAndTheRunGoesOn) {
  copySample();
  addProcedure(801, 0);  // no mailbox: the definition check refuses it
  addTask({801});
  TasksRecord due;
  ASSERT_TRUE(FindDueTask(due));
  Mem.DoTask = TaskMode::Unattended;
  startTask(due);
  relay();
  ASSERT_TRUE(over_);
  EXPECT_TRUE(dir.boxes().shown.empty());
  EXPECT_EQ(mailCount(), 0);
  std::vector<std::string> lines = logLines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[3], " Kent's inbox Result: Errors reported");
  EXPECT_EQ(lines[4], "Cleanup procedures:");
}

// A procedure of an earlier version kept its chosen file by its whole
// path: it still finds the file.
TEST_F(TaskEndToEnd, AnEarlierProcedureWithAWholePathStillFindsItsFile) {
  copySample();
  addProcedure(802, kMailboxId, (sources / "Inbox").string());
  runDueTask(addTask({802}).ID);
  EXPECT_EQ(mailCount(), 2);
  std::vector<std::string> lines = logLines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3].rfind(" Kent's inbox Result: No errors Time: ", 0), 0u);
  // The log keeps what the import did (the run closed without a box).
  const std::string imported = "New messages imported: " + std::to_string(mailCount());
  EXPECT_NE(lines[3].find(" s - Messages converted: "), std::string::npos) << lines[3];
  EXPECT_EQ(lines[3].substr(lines[3].size() - std::min(lines[3].size(), imported.size())),
            imported);
}

// The whole road of a scheduled import as a user takes it: the procedure
// built in its form with the selection dialog (a folder of mixed-case
// names, two masks), a task with a description scheduled in the task form
// with the procedure dropped on it, and the scheduler's unattended run.
TEST_F(TaskEndToEnd, AProcedureBuiltInTheFormsRunsAsAScheduledTask) {
  copySample();
  {
    std::ifstream in(dataFile("readers/movemailspool-crlf"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::ofstream(sources / "Work.MBox", std::ios::binary) << marked(text.str(), "w");
    std::ofstream(sources / "notes.txt") << "not mail\n";
    std::ofstream(sources / "Old.msg") << "not chosen\n";
  }
  std::vector<std::string> listed;
  const int busyBefore = busyCount();
  registerDatabaseListWindow();
  struct NoListWindow {
    ~NoListWindow() { setForumListWindow({}); }
  } noListAfter;
  auto* batches = new BatchListWindow;
  batches->open();
  bool formRan = false;
  QTimer::singleShot(0, [&] {
    auto* f = dynamic_cast<BatchForm*>(QApplication::activeModalWidget());
    ASSERT_NE(f, nullptr);
    formRan = true;
    f->description->setText("Mixed mail");
    int at = f->type->findData(22);  // Netscape Mail: files without an extension
    f->type->setCurrentIndex(at);
    emit f->type->activated(at);
    EXPECT_TRUE(f->mail->isChecked());
    EXPECT_TRUE(f->method->button(2)->isChecked());
    // The mailbox through the database look-up's list of mail databases.
    QTimer::singleShot(0, [&] {
      auto* l = dynamic_cast<DatabaseListDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(l, nullptr);
      EXPECT_EQ(l->windowTitle().toStdString(), " Mail Database Selection ");
      ASSERT_EQ(l->list->topLevelItemCount(), 1);
      l->list->setCurrentItem(l->list->topLevelItem(0));
      l->choose();
    });
    f->mailboxLookup->click();
    EXPECT_EQ(f->mailbox->text().toStdString(), "Kent");
    QTimer::singleShot(0, [&] {
      auto* d = dynamic_cast<DirectoryDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->windowTitle().toStdString(),
                " File Selection Dialog - Netscape Mail format file(s)");
      d->openDirectory(sources.string());
      d->masksEntry->setText("*.;*.MBOX");
      emit d->masksEntry->returnPressed();
      for (int r = 0; r < d->files->count(); ++r)
        listed.push_back(d->files->item(r)->text().toStdString());
      d->files->selectAll();
      d->selectButton->click();
    });
    f->lookup->click();
    EXPECT_EQ(f->directory->text().toStdString(), sources.string());
    ASSERT_EQ(f->files->count(), 2);
    f->ok->click();
    EXPECT_TRUE(f->saved());
  });
  batches->insert->click();
  ASSERT_TRUE(formRan);
  EXPECT_EQ(listed, (std::vector<std::string>{"Inbox", "Work.MBox"}));
  EXPECT_TRUE(dir.boxes().shown.empty());
  // The names are kept relative to the import directory.
  uint32_t procedure = 0;
  std::vector<std::string> stored;
  OP_CLOSE(OpenShared, {FileNo::Batch, FileNo::FileList});
  Batch().set();
  ASSERT_EQ(Batch().next(), store::Ok);
  procedure = Batch().rec().ID;
  EXPECT_EQ(clipped(fieldText(Batch().rec().IMPPATH)), sources.string());
  FileList().set();
  while (FileList().next() == store::Ok)
    stored.push_back(clipped(fieldText(FileList().rec().FILESPEC)));
  OP_CLOSE(CloseCounted, {FileNo::FileList, FileNo::Batch});
  EXPECT_EQ(stored, (std::vector<std::string>{"Inbox", "Work.MBox"}));

  // The task: its description, the next run now, the procedure dropped.
  auto* tasks = new TaskListWindow;
  tasks->open();
  batches->list->selectRow(0);
  bool taskRan = false;
  QTimer::singleShot(0, [&] {
    TaskForm* f = tasks->form();
    ASSERT_NE(f, nullptr);
    taskRan = true;
    EXPECT_EQ(f->windowTitle().toStdString(), " Add New Task");
    EXPECT_TRUE(f->deactivate->isChecked());  // no run information yet
    // Typed as a user types: at the end of what the entry holds.
    f->description->end(false);
    f->description->insert("Nightly mail");
    f->nextDate->setText("2026-12-16");
    emit f->nextDate->editingFinished();
    f->nextTime->setText("06:30");
    emit f->nextTime->editingFinished();
    f->deactivate->click();
    EXPECT_FALSE(f->deactivate->isChecked());
    f->tabs->setCurrentIndex(2);
    EXPECT_EQ(f->helpNumber(), 18);
    std::unique_ptr<QMimeData> dragged(batches->dragData());
    EXPECT_TRUE(f->dropProcedure(dragged.get()));
    EXPECT_TRUE(f->dropProcedure(dragged.get()));  // listed once
    ASSERT_EQ(f->items->count(), 1);
    EXPECT_EQ(f->items->item(0)->text().toStdString(), "Mixed mail");
    f->ok->click();
    EXPECT_TRUE(f->saved());
  });
  tasks->edit(FormInsert);
  ASSERT_TRUE(taskRan);
  ASSERT_EQ(tasks->list->topLevelItemCount(), 1);
  EXPECT_EQ(tasks->list->topLevelItem(0)->text(0).toStdString(), "Nightly mail");
  EXPECT_EQ(tasks->list->topLevelItem(0)->text(1).toStdString(), " Yes  ");
  tasks->closeDown();
  batches->closeDown();
  QCoreApplication::processEvents();
  EXPECT_EQ(busyCount(), busyBefore);
  resetBusyCount();  // (as the program's start leaves it)

  // The scheduler finds it due and runs it unattended.
  OP_CLOSE(OpenShared, {FileNo::Tasks});
  Tasks().set();
  ASSERT_EQ(Tasks().next(), store::Ok);
  const uint32_t task = Tasks().rec().ID;
  EXPECT_EQ(clipped(fieldText(Tasks().rec().DESCRIPTION)), "Nightly mail");
  OP_CLOSE(CloseCounted, {FileNo::Tasks});
  runDueTask(task);
  // Both files' mail: the folder's two messages (its third repeats the
  // first) and their marked copies.
  EXPECT_EQ(mailCount(), 4);
  std::vector<std::string> lines = logLines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[1].rfind("Nightly mail ", 0), 0u);
  EXPECT_EQ(lines[3].rfind(" Mixed mail Result: No errors Time: ", 0), 0u);
  EXPECT_NE(procedure, 0u);
}

}  // namespace
}  // namespace vm::test

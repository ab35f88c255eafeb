// The saves of the predefined import form and the task form, and the task
// form's run-information rule.
#include "lib/import/task_records.h"

#include <algorithm>
#include <cstring>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/import/file_lists.h"
#include "lib/import/import_run.h"
#include "lib/import/import_types.h"
#include "platform/core/clock.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"
#include "platform/store/transaction.h"

namespace vm {
namespace {

constexpr int kWaitSeconds = 5;
const char* const kChangedText = "The record has just been changed by another user!\r\nTry again!";

// The comparison covers the record's whole memory, so one differing byte in any field counts as a
// change. Rec has to be a flat record for this to mean anything.
template <class Rec>
bool sameBytes(const Rec& a, const Rec& b) {
  return std::memcmp(&a, &b, sizeof(Rec)) == 0;
}

// Reads the stored record by its key into the buffer and compares it with
// the form's copy; false (after the refusal) when another user changed it.
template <class File, class Rec>
bool unchanged(File& file, int key, const Rec& original) {
  // A record that can no longer be read, for instance because it was deleted meanwhile, is refused
  // like a changed one. On success the stored record stays in the file's buffer, which saveTask
  // relies on for its OpPut.
  if (file.get(key) != store::Ok || !sameBytes(file.rec(), original)) {
    if (!unattended()) message(kChangedText, "Warning!", Icon::Exclamation);
    return false;
  }
  return true;
}

// Reports a failed commit under the file's name. The box is left out when unattended, so the
// caller has only the false result to go by.
bool commit(store::Transaction& tx, store::RecordFile& file) {
  if (tx.commit() == store::Ok) return true;
  if (!unattended())
    message("Record add error!\r\n" + tx.lastErrorText(), clipped(file.openName()),
            Icon::Exclamation);
  return false;
}

// Deletes every record along the key from the buffer's key values while
// match() holds (inside the transaction).
template <class File, class Match>
bool deleteAlong(File& file, int key, Match match) {
  // The caller fills the buffer's key fields first. Records come in key order, so the first one
  // that fails match() ends the group. Finding none at all is a success.
  file.setFrom(key);
  while (file.next() == store::Ok && match(file.rec())) {
    if (!UppDat(file, OpDelete, TransactionMode)) return false;
    file.setFrom(key);  // the scan goes on from the same key values
  }
  return true;
}

bool deleteFileList(uint32_t id) {
  auto& f = FileList();
  f.clear();
  f.rec().ID = id;
  return deleteAlong(f, FLI::IDKEY, [id](const FileListRecord& r) { return r.ID == id; });
}

// Masks repeat without regard to case; file names only as they stand
// ("Inbox" and "INBOX" are two files).
bool writeFileList(uint32_t id, const std::vector<std::string>& pieces, bool names) {
  // Holds the pieces stored by this call, not those already in the file, so a caller replacing a
  // list has to delete the old rows first.
  std::vector<std::string> written;
  for (const auto& s : pieces) {
    std::string piece(clip(s));
    if (piece.empty()) continue;
    // With masks, "*.MSG" followed by "*.msg" stores one row; with file names both are stored.
    if (std::any_of(written.begin(), written.end(), [&](const std::string& w) {
          return names ? w == piece : equalNoCase(w, piece);
        }))
      continue;
    written.push_back(piece);
    auto& f = FileList();
    f.clear();
    f.rec().ID = id;
    setField(f.rec().FILESPEC, piece);
    if (!UppDat(f, OpAdd, TransactionMode)) return false;
  }
  return true;
}

bool fileChoiceError(const std::string& second) {
  if (!unattended()) message("\r\n" + second, FileChoiceErrorTitle, Icon::Exclamation);
  return false;
}

}  // namespace

// The checks come before any file is opened, so a refusal there can return directly. After
// OP_CLOSE every exit has to pass the closing call at the end, which is why the storing sits in a
// lambda that may return at any step.
FormOutcome saveProcedure(ProcedureEdit& edit) {
  BatchRecord& b = edit.record;
  // Type 1 marks an import procedure; loadTaskItems lists no batch of another type.
  b.TYPE = 1;
  if (edit.request != FormDelete) {
    ImportRunContext& d = ImportRun;
    // CheckImpDef is not handed the wanted message kinds, so they are put into the shared run
    // context before the call. A delete needs no valid definition and skips all this.
    d.ImpMailWanted = b.MAILMSG;
    d.ImpForumWanted = b.FORUMMSG;
    d.ImpNewsWanted = b.NEWSGROUPMSG;
    if (!CheckImpDef(b.FILETYPE, b.MAILBOX, b.DATABASE)) return {false, FormFocus::Ok};
    if (edit.request == FormInsert && !edit.selected) {
      fileChoiceError("You must specify which files to import!");
      return {false, FormFocus::Directory};
    }
    // A change without a confirmed selection passes with empty filePieces, because its stored file
    // list is then left as it is.
    if (b.SELMETHOD == 2 && edit.filePieces.empty() &&
        (edit.request == FormInsert || edit.selected)) {
      fileChoiceError(
          "When using the file selection method \r\nyou must select which file(s) to import!");
      return {false, FormFocus::Directory};
    }
  }
  OP_CLOSE(OpenShared, {FileNo::Control, FileNo::Batch, FileNo::FileList, FileNo::TaskItem});
  // Starts as a refusal; only a successful commit at the end of the lambda turns it into a
  // success.
  FormOutcome out{false, FormFocus::Description};
  [&] {
    if (edit.request == FormInsert) {
      // The transaction does not cover Control, so the id is drawn before it begins. An id of 0
      // ends the save with nothing written.
      b.ID = NextNr();
      if (b.ID == 0) return;
    }
    auto& batch = Batch();
    store::Transaction tx;
    tx.begin({&batch, &FileList(), &TaskItem()}, kWaitSeconds);
    if (CheckTransaction(tx)) return;
    // The comparison is made inside the transaction, so that the record cannot change between the
    // check and the write.
    if (edit.request != FormInsert) {
      batch.clear();
      batch.rec().ID = edit.original.ID;
      if (!unchanged(batch, BAT::IDKEY, edit.original)) return;  // rolled back with tx
    }
    if (edit.request == FormInsert) {
      batch.rec() = b;
      if (!UppDat(batch, OpAdd, TransactionMode)) return;
      if (!writeFileList(b.ID, edit.filePieces, b.SELMETHOD == 2)) return;
    } else if (edit.request == FormChange) {
      // A confirmed selection replaces the list as a whole: old rows out, then the new ones in. A
      // failure in either half returns before the commit, so the old list survives.
      if (edit.selected &&
          (!deleteFileList(b.ID) || !writeFileList(b.ID, edit.filePieces, b.SELMETHOD == 2)))
        return;
      batch.clear();
      batch.rec().ID = b.ID;
      if (batch.get(BAT::IDKEY) != store::Ok) return;
      batch.rec() = b;
      if (!UppDat(batch, OpPut, TransactionMode)) return;
    } else {
      // The rows that refer to the procedure go before the procedure itself, all under one commit,
      // so no task is left with an item pointing at a deleted batch.
      if (!deleteFileList(b.ID)) return;
      auto& items = TaskItem();
      items.clear();
      items.rec().BATCHID = b.ID;
      const uint32_t id = b.ID;
      if (!deleteAlong(items, TIM::BATCHKEY,
                       [id](const TaskItemRecord& r) { return r.BATCHID == id; }))
        return;
      batch.clear();
      batch.rec().ID = b.ID;
      if (batch.get(BAT::IDKEY) != store::Ok) return;
      if (!UppDat(batch, OpDelete, TransactionMode)) return;
    }
    if (commit(tx, batch)) out = {true, FormFocus::None};
  }();
  OP_CLOSE(CloseCounted, {FileNo::TaskItem, FileNo::FileList, FileNo::Batch, FileNo::Control});
  return out;
}

// ---- the task form ------------------------------------------------------------

TaskFormModel::TaskFormModel(int request, const TasksRecord& task, int32_t allOff)
    : task_(task), allOff_(allOff) {
  if (request == FormInsert) {
    // A cleared record: its text is blanks, so that a typed description
    // is kept (NULs in front of it would fill the field).
    task_ = TasksRecord{};
    setField(task_.DESCRIPTION, "");
    task_.ACTIVE = 1;
  }
  // Run on exit needs three things: tasks not switched off as a whole, an active task and a
  // complete stamp. Otherwise the stamp is wiped, so that an old one is not carried along. A new
  // task has neither stamp nor next run, so applyRule at once turns its ACTIVE from 1 to 0.
  runOnExit_ = allOff_ == 0 && task_.ACTIVE != 0 && hasStamp();
  if (!runOnExit_) task_.RUNNOWDATE = task_.RUNNOWTIME = 0;
  applyRule();
}

bool TaskFormModel::hasStamp() const { return task_.RUNNOWDATE != 0 && task_.RUNNOWTIME != 0; }

// Works in one direction: it can take ACTIVE away but does not set it. The setters that activate a
// task therefore set ACTIVE first and let this rule take it back. A next run counts only with both
// date and time.
void TaskFormModel::applyRule() {
  repeats_ = task_.RUNNEXTDATE != 0 && task_.RUNNEXTTIME != 0;
  if (!repeats_ && !runOnExit_) task_.ACTIVE = 0;
}

// Ticking also drops run on exit. Unticking sets ACTIVE to 1 on trial; if the rule resets it,
// nothing would start the task, and the refusal is shown.
bool TaskFormModel::setDeactivated(bool ticked) {
  if (ticked) runOnExit_ = false;
  task_.ACTIVE = ticked ? 0 : 1;
  applyRule();
  if (!ticked && task_.ACTIVE == 0) {
    if (!unattended())
      message(" A Task without run information cannot be active!", " Warning! ", Icon::Exclamation);
    return false;
  }
  return true;
}

// Unticking does not bring back a run on exit that ticking removed.
void TaskFormModel::setAllOff(bool ticked) {
  allOff_ = ticked ? 1 : 0;
  if (ticked) runOnExit_ = false;
  applyRule();
}

// Ticking activates the task. Unticking leaves ACTIVE alone while a next run is set and clears it
// otherwise.
void TaskFormModel::setRunOnExit(bool ticked) {
  runOnExit_ = ticked;
  if (ticked) task_.ACTIVE = 1;
  applyRule();
}

void TaskFormModel::setNextRun(int32_t date, int32_t time) {
  task_.RUNNEXTDATE = date;
  task_.RUNNEXTTIME = time;
  applyRule();
}

// Weekdays and month days exclude each other: ticking a weekday empties all month days. Unticking
// leaves them alone, and a position outside 1 to 7 is ignored.
void TaskFormModel::setWeekday(int position, bool ticked) {
  if (position < 1 || position > 7) return;
  task_.DAYS[position - 1] = ticked ? 1 : 0;
  if (ticked) std::fill(std::begin(task_.MONTHDAYS), std::end(task_.MONTHDAYS), 0);
}

// Day 0 empties the entry and leaves the weekdays; any other day clears them.
void TaskFormModel::setMonthDay(int entry, int day) {
  if (entry < 0 || entry > 4 || day < 0 || day > 31) return;
  task_.MONTHDAYS[entry] = static_cast<uint8_t>(day);
  if (day != 0) std::fill(std::begin(task_.DAYS), std::end(task_.DAYS), 0);
}

// The stamp is set even when the answer is false. A next date without a time is refused, while no
// next date at all is accepted.
bool TaskFormModel::complete(int32_t today, int32_t clock) {
  if (runOnExit_) {
    task_.RUNNOWDATE = today;
    task_.RUNNOWTIME = clock;
  } else {
    task_.RUNNOWDATE = task_.RUNNOWTIME = 0;
  }
  return !(task_.RUNNEXTDATE != 0 && task_.RUNNEXTTIME == 0);
}

std::vector<uint32_t> loadTaskItems(uint32_t taskId) {
  std::vector<uint32_t> ids;
  OP_CLOSE(OpenShared, {FileNo::TaskItem, FileNo::Batch});
  auto& items = TaskItem();
  items.clear();
  items.rec().TASKID = taskId;
  items.setFrom(TIM::TASKKEY);
  while (items.next() == store::Ok && items.rec().TASKID == taskId) {
    auto& batch = Batch();
    batch.clear();
    batch.rec().ID = items.rec().BATCHID;
    // An item whose batch is missing or of another type is left out of the list but stays in the
    // file.
    if (batch.get(BAT::IDKEY) == store::Ok && batch.rec().TYPE == 1)
      ids.push_back(items.rec().BATCHID);
  }
  OP_CLOSE(CloseCounted, {FileNo::Batch, FileNo::TaskItem});
  return ids;
}

FormOutcome saveTask(TaskEdit& edit) {
  OP_CLOSE(OpenShared, {FileNo::Control, FileNo::Tasks, FileNo::TaskItem});
  FormOutcome out{false, FormFocus::Description};
  TasksRecord& t = edit.record;
  [&] {
    if (edit.request == FormInsert) {
      t.ID = NextNr();
      if (t.ID == 0) return;
    }
    auto& tasks = Tasks();
    auto& items = TaskItem();
    store::Transaction tx;
    tx.begin({&tasks, &items}, kWaitSeconds);
    if (CheckTransaction(tx)) return;
    auto listed = [](const std::vector<uint32_t>& v, uint32_t id) {
      return std::find(v.begin(), v.end(), id) != v.end();
    };
    // Looks before adding, so an item that is already stored counts as success. The key fields are
    // set again after the failed read, on a cleared buffer.
    auto addItem = [&](uint32_t batchId) {
      items.clear();
      items.rec().TASKID = t.ID;
      items.rec().BATCHID = batchId;
      if (items.get(TIM::TASKKEY) == store::Ok) return true;  // already there
      items.clear();
      items.rec().TASKID = t.ID;
      items.rec().BATCHID = batchId;
      return UppDat(items, OpAdd, TransactionMode);
    };
    if (edit.request != FormInsert) {
      tasks.clear();
      tasks.rec().ID = edit.original.ID;
      if (!unchanged(tasks, TAS::IDKEY, edit.original)) return;
    }
    if (edit.request == FormInsert) {
      tasks.rec() = t;
      if (!UppDat(tasks, OpAdd, TransactionMode)) return;
      for (uint32_t b : edit.items)
        if (!addItem(b)) return;
    } else if (edit.request == FormChange) {
      // unchanged() has just read this record, so the buffer can be overwritten and put without
      // another read.
      tasks.rec() = t;
      if (!UppDat(tasks, OpPut, TransactionMode)) return;
      // Only the differences are written. With 3 and 5 loaded and 5 and 8 listed, 8 is added, 3 is
      // deleted and 5 keeps its record, including its last result.
      for (uint32_t b : edit.items)
        if (!listed(edit.loadedItems, b) && !addItem(b)) return;
      for (uint32_t b : edit.loadedItems) {
        if (listed(edit.items, b)) continue;
        items.clear();
        items.rec().TASKID = t.ID;
        items.rec().BATCHID = b;
        // An item that is already gone needs no delete and is no error.
        if (items.get(TIM::TASKKEY) == store::Ok && !UppDat(items, OpDelete, TransactionMode))
          return;
      }
    } else {
      // Goes by the stored items rather than loadedItems, so items the form did not list are
      // removed too.
      const uint32_t id = edit.original.ID;
      items.clear();
      items.rec().TASKID = id;
      if (!deleteAlong(items, TIM::TASKKEY,
                       [id](const TaskItemRecord& r) { return r.TASKID == id; }))
        return;
      tasks.clear();
      tasks.rec().ID = id;
      if (tasks.get(TAS::IDKEY) != store::Ok || !UppDat(tasks, OpDelete, TransactionMode)) return;
    }
    if (commit(tx, tasks)) out = {true, FormFocus::None};
  }();
  OP_CLOSE(CloseCounted, {FileNo::TaskItem, FileNo::Tasks, FileNo::Control});
  return out;
}

}  // namespace vm

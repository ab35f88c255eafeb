// The list of predefined import procedures and its form on the offscreen
// screen: insert, change and delete through the form, and its refusals.
#include "lib/import/ui/batch_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <memory>

#include "lib/files/busy.h"
#include "lib/files/database_list.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/import/task_records.h"
#include "platform/core/text.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"
#include "tests/qt/qt_app.h"
#include "tests/support/program_dir.h"

namespace vm::test {
namespace {

// Gives each test its own program directory and replaces the directory dialog with a fixed answer,
// so the look-up button of the form can be pressed without a second modal window. Records are
// checked through the file layer, independently of what the windows show.
class BatchWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    qtApp();
    qt::resetThreads();
    clearRegistry();
    // The call is noted before confirm_ is looked at, so cancelled look-ups are recorded too. On a
    // cancel the selection is left as it came in. The answer carries both two masks and two files,
    // and the form picks what its method needs.
    setDirectorySelector([this](int method, const std::string& title, DirectorySelection& s) {
      selections_.push_back({method, title});
      if (!confirm_) return false;
      s.directory = "/srv/news/";
      s.masks = "*.nws;*.txt";
      s.files = {"/srv/news/a.nws", "/srv/news/b.nws"};
      return true;
    });
  }
  // The selector captures this fixture and must be gone before the fixture is. Closed windows wait
  // for a deferred delete, which is delivered by hand here because no event loop runs after the
  // test; the files are closed and the globals reset only after that.
  void TearDown() override {
    setDirectorySelector({});
    qt::resetThreads();
    clearRegistry();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    closeAllFiles();
    resetGlobals();
    resetBusyCount();
  }

  // A forum-message procedure of type 16 over a directory.
  uint32_t storedProcedure(const std::string& name) {
    // The record goes through saveProcedure, as an insert from the form would, and the new id is
    // read back from the edit. The single mask becomes one file list row, which later tests count
    // on.
    ProcedureEdit e;
    e.request = FormInsert;
    setField(e.record.DESCRIPTION, name);
    e.record.FILETYPE = 16;
    e.record.FORUMMSG = 1;
    e.record.SELMETHOD = 1;
    setField(e.record.IMPPATH, "/srv/mail");
    e.selected = true;
    e.filePieces = {"*.mbx"};
    EXPECT_TRUE(saveProcedure(e).saved);
    return e.record.ID;
  }

  // Runs `step` on the form once it is shown; `button` opens it.
  void throughForm(QPushButton* button, std::function<void(BatchForm&)> step) {
    // click() does not return while the modal form is open, so the step is queued beforehand and
    // runs inside the form's own event loop. The captures by reference hold because this function
    // is still waiting in click(). An ASSERT in the lambda leaves only the lambda; ran then stays
    // false and is reported after the click.
    bool ran = false;
    QTimer::singleShot(0, [&] {
      auto* f = dynamic_cast<BatchForm*>(QApplication::activeModalWidget());
      ASSERT_NE(f, nullptr);
      ran = true;
      step(*f);
      // A step that leaves the form open would keep click() from ever returning, so the form is
      // rejected here, which also means that nothing is saved.
      if (f->isVisible()) f->reject();
    });
    button->click();
    EXPECT_TRUE(ran);
  }

  // setCurrentIndex() does not send activated, which Qt keeps for choices made by the user, so the
  // signal is sent by hand to make the form react. An unknown type gives index -1 and ends only
  // this helper, not the calling test.
  void chooseType(BatchForm& f, int t) {
    int i = f.type->findData(t);
    ASSERT_GE(i, 0);
    f.type->setCurrentIndex(i);
    emit f.type->activated(i);
  }

  // Walks the file from before its first record until next() no longer returns Ok, and counts the
  // records for which m holds. The number must belong to the same file as the accessor, since the
  // one opens it and the other reads it. Each open is paired with a counted close.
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
  int itemsOfBatch(uint32_t id) {
    return count(TaskItem(), FileNo::TaskItem,
                 [id](const TaskItemRecord& r) { return r.BATCHID == id; });
  }
  // The records are copied out, so the result stays valid after the file is closed and the record
  // buffer is reused.
  std::vector<BatchRecord> procedures() {
    std::vector<BatchRecord> out;
    OP_CLOSE(OpenShared, {FileNo::Batch});
    Batch().set();
    while (Batch().next() == store::Ok) out.push_back(Batch().rec());
    OP_CLOSE(CloseCounted, {FileNo::Batch});
    return out;
  }

  ProgramDir dir_;
  // Set to false before the look-up is pressed, this makes the directory selector act as if it was
  // cancelled.
  bool confirm_ = true;
  // The selection method and the title of each selector call, in order.
  std::vector<std::pair<int, std::string>> selections_;
};

// The rows follow the order of storing, not the alphabet: Morning comes before Evening. An open
// window counts as one busy holder, and the count is back at 0 once it has closed and the pending
// events have run.
TEST_F(BatchWindows, TheListShowsTheProceduresAndHoldsTheBusyCount) {
  storedProcedure("Morning news");
  storedProcedure("Evening mail");
  auto* w = new BatchListWindow;
  w->open();
  EXPECT_EQ(busyCount(), 1);
  EXPECT_EQ(w->windowTitle().toStdString(), " Predefined Import Procedures [2]");
  ASSERT_EQ(w->list->columnCount(), 1);
  EXPECT_EQ(w->list->horizontalHeaderItem(0)->text().toStdString(), "Description");
  ASSERT_EQ(w->list->rowCount(), 2);
  EXPECT_EQ(w->list->item(0, 0)->text().toStdString(), "Morning news");
  EXPECT_EQ(w->list->item(1, 0)->text().toStdString(), "Evening mail");
  EXPECT_TRUE(w->update->isEnabled());
  EXPECT_TRUE(w->remove->isEnabled());
  EXPECT_EQ(w->insert->toolTip().toStdString(), "Add a new import definition");
  w->closeDown();
  QCoreApplication::processEvents();
  EXPECT_EQ(busyCount(), 0);
}

// Change and delete need a highlighted row, so with no rows both are disabled and only insert is
// left.
TEST_F(BatchWindows, AnEmptyListOffersOnlyInsert) {
  auto* w = new BatchListWindow;
  w->open();
  EXPECT_EQ(w->windowTitle().toStdString(), " Predefined Import Procedures [0]");
  EXPECT_TRUE(w->insert->isEnabled());
  EXPECT_FALSE(w->update->isEnabled());
  EXPECT_FALSE(w->remove->isEnabled());
  w->closeDown();
}

// One pass through the form shows both the refusal and the later success, so the refused OK must
// leave the form open with its entries usable. The procedure is read back from the file
// afterwards, and the list must have gone from 0 to 1 without being reopened.
TEST_F(BatchWindows, InsertRefusesWithoutFilesToImportThenStoresTheProcedure) {
  auto* w = new BatchListWindow;
  w->open();
  throughForm(w->insert, [&](BatchForm& f) {
    EXPECT_EQ(f.windowTitle().toStdString(), " Add New Import definition");
    EXPECT_EQ(f.ok->toolTip().toStdString(), " Accept new Import definition");
    f.description->setText("Newsgroups");
    chooseType(f, 16);
    EXPECT_TRUE(f.mail->isChecked() && f.forum->isChecked() && f.news->isChecked());
    f.mail->setChecked(false);  // no mail database here
    // OK before the directory button: refused, the form stays.
    f.ok->click();
    ASSERT_EQ(dir_.boxes().shown.size(), 1u);
    EXPECT_EQ(dir_.boxes().shown[0].title, std::string(FileChoiceErrorTitle));
    EXPECT_EQ(dir_.boxes().shown[0].text, "\r\nYou must specify which files to import!");
    EXPECT_TRUE(f.isVisible());
    // Method 1 takes a directory with masks. The look-up then fills in the directory and the mask
    // text that the second OK needs.
    f.method->button(1)->click();
    f.lookup->click();
    EXPECT_EQ(f.directory->text().toStdString(), "/srv/news/");
    EXPECT_EQ(f.extensions->text().toStdString(), "*.nws;*.txt");
    f.ok->click();
    EXPECT_TRUE(f.saved());
  });
  // Exactly one call shows that the refused OK did not open the selector on its own; the 1 is the
  // method chosen in the form.
  ASSERT_EQ(selections_.size(), 1u);
  EXPECT_EQ(selections_[0].first, 1);
  auto all = procedures();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(clipped(fieldText(all[0].DESCRIPTION)), "Newsgroups");
  EXPECT_EQ(all[0].FILETYPE, 16);
  EXPECT_EQ(all[0].SELMETHOD, 1);
  EXPECT_EQ(all[0].TYPE, 1);
  // The selector answered with two masks and two files, so 2 fits either source; the count alone
  // does not tell which of them was stored.
  EXPECT_EQ(fileListRows(all[0].ID), 2);
  EXPECT_EQ(w->windowTitle().toStdString(), " Predefined Import Procedures [1]");
  EXPECT_EQ(w->list->rowCount(), 1);
  w->closeDown();
}

TEST_F(BatchWindows, FileSelectionWithoutFilesIsRefused) {
  // Must be set before the look-up is pressed inside the form. The cancelled selection leaves no
  // files, so OK is refused and the form's exit stores no procedure.
  confirm_ = false;
  auto* w = new BatchListWindow;
  w->open();
  throughForm(w->insert, [&](BatchForm& f) {
    chooseType(f, 3);  // chosen file by file
    EXPECT_FALSE(f.method->button(0)->isEnabled());
    EXPECT_TRUE(f.method->button(2)->isChecked());
    f.mail->setChecked(false);
    f.lookup->click();  // cancelled: everything emptied
    EXPECT_TRUE(f.directory->text().isEmpty());
    EXPECT_EQ(f.files->count(), 0);
    f.ok->click();
    EXPECT_FALSE(f.saved());
    ASSERT_FALSE(dir_.boxes().shown.empty());
    EXPECT_EQ(dir_.boxes().shown.back().title, std::string(FileChoiceErrorTitle));
  });
  EXPECT_TRUE(procedures().empty());
  w->closeDown();
}

TEST_F(BatchWindows, ForATargetTypeMailAndForumExcludeEachOther) {
  auto* w = new BatchListWindow;
  w->open();
  throughForm(w->insert, [&](BatchForm& f) {
    chooseType(f, 1);
    EXPECT_EQ(f.forum->text().toStdString(), " Forum message import to:");
    EXPECT_FALSE(f.method->button(0)->isEnabled());
    EXPECT_FALSE(f.mail->isChecked());
    EXPECT_TRUE(f.forum->isChecked());
    // click() sends clicked as a user's press does, while setChecked() would send only toggled.
    // Forum starts checked, so the first press moves the choice to mail and the second moves it
    // back.
    f.mail->click();
    EXPECT_FALSE(f.forum->isChecked());
    f.forum->click();
    EXPECT_FALSE(f.mail->isChecked());
  });
  w->closeDown();
}

// The forum target of a type that names no forum: chosen through the
// database look-up (forum databases only, the list always opened), kept by
// OK, shown again by Update and dropped with a type that takes none.
TEST_F(BatchWindows, TheForumTargetIsChosenThroughTheDatabaseLookUp) {
  // The record is written directly, with the id 11 that the replaced list window hands back below,
  // so that Update can later find the name by the stored id.
  OP_CLOSE(OpenShared, {FileNo::Forums});
  Forums().clear();
  Forums().rec().ID = 11;
  setField(Forums().rec().DESCRIPTION, "Bob's forum");
  Forums().rec().DIRNUMBER = 2;
  Forums().rec().TYPE = 1;
  ASSERT_EQ(Forums().add(), store::Ok);
  OP_CLOSE(CloseCounted, {FileNo::Forums});
  bool choose = false;
  std::vector<std::pair<int, int>> opened;  // mode, type
  // Logs the mode and type of each opening. Returning 0 means closed without a choice and leaves
  // id and name untouched; returning 1 hands over the chosen database.
  setForumListWindow([&](int mode, uint32_t& id, std::string& name, uint8_t& type) {
    opened.emplace_back(mode, type);
    if (!choose) return 0;
    id = 11;
    name = "Bob's forum";
    return 1;
  });
  // The list window function refers to local variables of this test, so it has to be removed on
  // every way out, including an early return from a failed ASSERT. Being declared after those
  // variables, this object is destroyed before them.
  struct NoListWindow {
    ~NoListWindow() { setForumListWindow({}); }
  } noListAfter;
  auto* w = new BatchListWindow;
  w->open();
  throughForm(w->insert, [&](BatchForm& f) {
    f.description->setText("Bob");
    chooseType(f, 1);
    EXPECT_EQ(f.mailboxLookup->toolTip().toStdString(), "Lookup mail database");
    EXPECT_EQ(f.forumLookup->toolTip().toStdString(), "Lookup Forum database");
    EXPECT_FALSE(f.mailboxLookup->isEnabled());  // mail is off for this type
    ASSERT_TRUE(f.forumLookup->isEnabled());
    f.forumLookup->click();  // closed without a choice
    EXPECT_EQ(f.forumTarget->text().toStdString(), "");
    choose = true;
    f.forumLookup->click();
    EXPECT_EQ(f.forumTarget->text().toStdString(), "Bob's forum");
    // The forum target alone is not enough for OK; the files to import must be chosen as well.
    f.lookup->click();
    f.ok->click();
    EXPECT_TRUE(f.saved());
  });
  // Both presses opened the list with mode 1 and forum type 1, the first although it ended without
  // a choice.
  EXPECT_EQ(opened, (std::vector<std::pair<int, int>>{{1, 1}, {1, 1}}));
  auto all = procedures();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].DATABASE, 11u);
  EXPECT_EQ(all[0].FORUMMSG, 1);
  w->list->selectRow(0);
  // The name comes back from the stored id 11. Type 17 then empties the target and hides its
  // look-up, but the form is left without OK, so the stored procedure keeps its forum.
  throughForm(w->update, [&](BatchForm& f) {
    EXPECT_EQ(f.forumTarget->text().toStdString(), "Bob's forum");
    chooseType(f, 17);
    EXPECT_EQ(f.forumTarget->text().toStdString(), "");
    EXPECT_FALSE(f.forumLookup->isVisibleTo(&f));
  });
  w->closeDown();
}

TEST_F(BatchWindows, AMailTypeWithoutAMailDatabaseIsNotTaken) {
  auto* w = new BatchListWindow;
  w->open();
  throughForm(w->insert, [&](BatchForm& f) {
    // Type 16 is chosen first because a new procedure starts with 17. Ending at 16 after the
    // refused type 6 shows that the previous choice returns, not the default. The single box also
    // shows that 16 itself was accepted without complaint.
    chooseType(f, 16);
    chooseType(f, 6);
    ASSERT_EQ(dir_.boxes().shown.size(), 1u);
    EXPECT_EQ(dir_.boxes().shown[0].title, "No MailBox available!");
    EXPECT_EQ(dir_.boxes().shown[0].text, "Set up MailBox before import!");
    EXPECT_EQ(f.type->currentData().toInt(), 16);
  });
  w->closeDown();
}

// Only the description is edited. The id must stay the same, because the file list rows and task
// items refer to it, and the one mask row must be neither lost nor doubled by saving.
TEST_F(BatchWindows, UpdateChangesTheHighlightedProcedure) {
  uint32_t id = storedProcedure("Old name");
  auto* w = new BatchListWindow;
  w->open();
  w->list->selectRow(0);
  throughForm(w->update, [&](BatchForm& f) {
    EXPECT_EQ(f.windowTitle().toStdString(), " Update Import definition");
    EXPECT_EQ(f.extensions->text().toStdString(), "*.mbx");
    EXPECT_EQ(f.directory->text().toStdString(), "/srv/mail");
    f.description->setText("New name");
    f.ok->click();
    EXPECT_TRUE(f.saved());
  });
  auto all = procedures();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].ID, id);
  EXPECT_EQ(clipped(fieldText(all[0].DESCRIPTION)), "New name");
  EXPECT_EQ(fileListRows(id), 1);  // the file list is kept
  EXPECT_EQ(w->list->item(0, 0)->text().toStdString(), "New name");
  w->closeDown();
}

TEST_F(BatchWindows, DeleteRemovesTheProcedureItsFileListAndItsTaskItems) {
  uint32_t keep = storedProcedure("keep");
  uint32_t gone = storedProcedure("gone");
  // One task uses both procedures, so after the delete it can be seen that only the items of the
  // deleted one go.
  TaskEdit t;
  t.request = FormInsert;
  setField(t.record.DESCRIPTION, "Nightly");
  t.items = {keep, gone};
  ASSERT_TRUE(saveTask(t).saved);
  ASSERT_EQ(itemsOfBatch(gone), 1);
  auto* w = new BatchListWindow;
  w->open();
  // Rows follow the order of storing, so row 1 is the procedure to delete.
  w->list->selectRow(1);
  throughForm(w->remove, [&](BatchForm& f) {
    EXPECT_EQ(f.windowTitle().toStdString(), " Delete Import definition");
    EXPECT_EQ(f.ok->toolTip().toStdString(), " Confirm deletion of Import definition");
    EXPECT_FALSE(f.description->isEnabled());
    f.ok->click();
    EXPECT_TRUE(f.saved());
  });
  auto all = procedures();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].ID, keep);
  // Both ids are counted after the delete: a removal that missed the dependent rows fails on the
  // first pair, one that took too many fails on the second.
  EXPECT_EQ(fileListRows(gone), 0);
  EXPECT_EQ(itemsOfBatch(gone), 0);
  EXPECT_EQ(fileListRows(keep), 1);
  EXPECT_EQ(itemsOfBatch(keep), 1);
  EXPECT_EQ(w->windowTitle().toStdString(), " Predefined Import Procedures [1]");
  w->closeDown();
}

TEST_F(BatchWindows, TheFormAppliesTheTypesRulesWhenItOpensAndItsTabsShowTheirHelp) {
  auto* w = new BatchListWindow;
  w->open();
  throughForm(w->insert, [&](BatchForm& f) {
    // A new procedure of the default type 17: mail and forum, the tree.
    EXPECT_EQ(f.type->currentData().toInt(), 17);
    EXPECT_TRUE(f.mail->isChecked() && f.forum->isChecked());
    EXPECT_FALSE(f.news->isEnabled());
    EXPECT_TRUE(f.method->button(0)->isChecked());
    EXPECT_TRUE(f.filter->button(2)->isEnabled());
    EXPECT_TRUE(f.description->text().isEmpty());
    // Pairs of tab and help number while method 0 is chosen. The number of tab 3 depends on the
    // method: 27 for method 0, 25 for method 1 and 23 for method 2, as the clicks below show.
    const std::pair<int, int> help[] = {{0, 20}, {1, 21}, {2, 22}, {3, 27}, {4, 24}};
    for (auto [tab, text] : help) {
      f.tabs->setCurrentIndex(tab);
      EXPECT_EQ(f.helpNumber(), text) << tab;
    }
    // The loop ended on tab 4, whose help number would not show the change of method.
    f.tabs->setCurrentIndex(3);
    f.method->button(1)->click();
    EXPECT_EQ(f.helpNumber(), 25);
    f.method->button(2)->click();
    EXPECT_EQ(f.helpNumber(), 23);
    EXPECT_TRUE(f.filesRow->isVisibleTo(&f));
    EXPECT_FALSE(f.extensionsRow->isVisibleTo(&f));
    // The types of one forum target: no message filter, fixed method.
    chooseType(f, 1);
    EXPECT_FALSE(f.filter->button(0)->isEnabled());
    EXPECT_FALSE(f.method->button(1)->isEnabled());
    EXPECT_FALSE(f.mail->isChecked());
    // News types: the filter again, mail and forum off.
    chooseType(f, 9);
    EXPECT_TRUE(f.filter->button(2)->isEnabled());
    EXPECT_TRUE(f.news->isChecked());
    EXPECT_FALSE(f.mail->isEnabled() || f.forum->isEnabled());
    EXPECT_FALSE(f.attachTopic->isEnabled());  // only with mail
  });
  w->closeDown();
}

// Opening a stored procedure must apply what its type allows without putting the type's default
// ticks over the stored ones. News is therefore enabled but unchecked, and the stored filter value
// 2 selects button 2.
TEST_F(BatchWindows, AStoredProcedureOpensWithItsTypesRulesAndItsFilesByName) {
  ProcedureEdit e;
  e.request = FormInsert;
  setField(e.record.DESCRIPTION, "Old files");
  e.record.FILETYPE = 16;
  e.record.FORUMMSG = 1;
  e.record.SELMETHOD = 2;
  e.record.MSGFILTER = 2;
  setField(e.record.IMPPATH, "/srv/mail");
  e.selected = true;
  // As an earlier version stored them: whole paths; two names by case.
  e.filePieces = {"/srv/mail/Inbox", "/srv/mail/INBOX"};
  ASSERT_TRUE(saveProcedure(e).saved);
  EXPECT_EQ(fileListRows(e.record.ID), 2);
  auto* w = new BatchListWindow;
  w->open();
  w->list->selectRow(0);
  throughForm(w->update, [&](BatchForm& f) {
    EXPECT_TRUE(f.news->isEnabled());   // type 16 takes all three kinds
    EXPECT_FALSE(f.news->isChecked());  // as stored, not the type's defaults
    EXPECT_TRUE(f.filter->button(2)->isChecked());
    ASSERT_EQ(f.files->count(), 2);
    // The paths are cut to their names, and the list is sorted with case counted: INBOX comes
    // before Inbox because N sorts before n, although Inbox was stored first. Names differing only
    // in case stay two entries.
    EXPECT_EQ(f.files->item(0)->text().toStdString(), "INBOX");
    EXPECT_EQ(f.files->item(1)->text().toStdString(), "Inbox");
  });
  w->closeDown();
}

TEST_F(BatchWindows, TheListHandsTheHighlightedProcedureToADrag) {
  uint32_t first = storedProcedure("first");
  uint32_t second = storedProcedure("second");
  auto* w = new BatchListWindow;
  w->open();
  w->list->selectRow(1);
  // The caller owns the returned data, hence the unique_ptr. The payload is the procedure's id as
  // decimal text, which toUInt() parses.
  std::unique_ptr<QMimeData> data(w->dragData());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->data(BatchDragKind).toUInt(), second);
  // The data is asked for again after the highlight moves, so an id kept from the first call would
  // be noticed.
  w->list->selectRow(0);
  data.reset(w->dragData());
  EXPECT_EQ(data->data(BatchDragKind).toUInt(), first);
  w->closeDown();
}

}  // namespace
}  // namespace vm::test

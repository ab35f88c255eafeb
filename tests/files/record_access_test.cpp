// Record access: UppDat's reports, HoldRec, the optimistic check of SaveRec,
// QError and CheckTransaction.
#include "lib/files/record_access.h"

#include <gtest/gtest.h>

#include "lib/files/file_layer.h"
#include "lib/files/records.h"
#include "platform/core/text.h"
#include "tests/files/files_fixture.h"

namespace vm {
namespace {

using test::FilesTest;

// Runs the record helpers on two real files, both opened shared in the constructor, and checks the
// returned value together with the message box and the stored record count. Each file has one
// record buffer, so a test fills the buffer, calls a helper, and has to fill it again before the
// next lookup. Failures leave their text in the fixture's list of shown boxes, which the tests
// read afterwards. File 3 is left closed on purpose, because the last test needs a transaction
// that cannot begin.
class RecordAccess : public FilesTest {
 protected:
  RecordAccess() { OP_CLOSE(OpenShared, {1, 9}); }
  // Adds a key word with the given id and text.
  void addCode(uint32_t id, const char* text) {
    // The buffer still holds whatever the last call left there, so without this clear old fields
    // would be stored with the new record.
    Codes().clear();
    Codes().rec().TYPE = 1;
    Codes().rec().ID = id;
    setField(Codes().rec().INDEX, text);
    // A failed assertion here only leaves this helper; the calling test carries on.
    ASSERT_TRUE(UppDat(Codes(), OpAdd, ReportMode));
  }
  // Needs at least one shown box, since back() on an empty list is undefined.
  const MessageBoxRequest& lastBox() { return dir.boxes().shown.back(); }
};

TEST_F(RecordAccess, DuplicateKeyIsReportedWithTheFileName) {
  addCode(1, "VELLUM");
  addCode(2, "OTHER");
  Codes().clear();
  Codes().rec().TYPE = 1;
  // ID is not set this time, so the clash comes from TYPE 1 with this text, the pair the first
  // addCode stored.
  setField(Codes().rec().INDEX, "VELLUM");
  EXPECT_FALSE(UppDat(Codes(), OpAdd, ReportMode));
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_EQ(lastBox().text, "Record add error!\r\nA record with identical key already exists!");
  EXPECT_EQ(lastBox().title, at("F1/IDX001.TPS"));
  EXPECT_EQ(Codes().records(), 2);
}

TEST_F(RecordAccess, ReportLinesByOperationAndCode) {
  Codes().clear();
  EXPECT_FALSE(UppDat(Codes(), OpPut, ReportMode));  // nothing read
  EXPECT_EQ(lastBox().text, "Record update error!\r\nRecord not available!");
  // The second line stays the same as for the update; only the first line follows the operation.
  EXPECT_FALSE(UppDat(Codes(), OpDelete, ReportMode));
  EXPECT_EQ(lastBox().text, "Record delete error!\r\nRecord not available!");
  OP_CLOSE(ForceClose, {1});
  EXPECT_FALSE(UppDat(Codes(), OpAppend, ReportMode));
  EXPECT_EQ(lastBox().text.rfind("Record add error!\r\n", 0), 0u);
  // The tail comes from the error itself, so only its length is bounded: 19 characters of first
  // line plus at most 50 makes 69.
  EXPECT_LE(lastBox().text.size(), std::string("Record add error!\r\n").size() + 50);
}

TEST_F(RecordAccess, TransactionModeRollsBackBeforeTheBox) {
  addCode(1, "KEPT");
  store::Transaction t;
  ASSERT_EQ(t.begin({&Codes(), &SIndex()}), 0);
  SIndex().clear();
  SIndex().rec().ID = 1;
  // This add succeeds, so the zero count below can only come from the rollback.
  ASSERT_TRUE(UppDat(SIndex(), OpAdd, TransactionMode));
  Codes().clear();
  Codes().rec().TYPE = 1;
  setField(Codes().rec().INDEX, "KEPT");
  EXPECT_FALSE(UppDat(Codes(), OpAdd, TransactionMode));
  // UppDat was never handed t, yet it ended it: in this mode the helper rolls back the running
  // transaction itself.
  EXPECT_FALSE(t.active());
  EXPECT_EQ(SIndex().records(), 0);
  EXPECT_EQ(lastBox().text,
            "Record add error!\r\nA record with identical key already exists!\r\nThe last "
            "transaction is rolled back.");
}

TEST_F(RecordAccess, UnattendedRollsBackWithoutABox) {
  addCode(1, "KEPT");
  // With DoTask at 2 the failure must stay silent, but the rollback still has to happen.
  Mem.DoTask = 2;
  store::Transaction t;
  ASSERT_EQ(t.begin({&Codes(), &SIndex()}), 0);
  SIndex().clear();
  ASSERT_TRUE(UppDat(SIndex(), OpAdd, TransactionMode));
  Codes().clear();
  Codes().rec().TYPE = 1;
  setField(Codes().rec().INDEX, "KEPT");
  EXPECT_FALSE(UppDat(Codes(), OpAdd, TransactionMode));
  EXPECT_FALSE(t.active());
  EXPECT_EQ(SIndex().records(), 0);
  EXPECT_TRUE(dir.boxes().shown.empty());
}

TEST_F(RecordAccess, HoldRecReportsADeletedRecord) {
  addCode(1, "GONE");
  // Taken while the record still exists; the hold by position below needs it after the delete.
  store::Position pos = Codes().position();
  Codes().clear();
  Codes().rec().TYPE = 1;
  setField(Codes().rec().INDEX, "GONE");
  // The hold finds the record by the key fields just set and makes it the current one, which the
  // delete then removes.
  ASSERT_TRUE(HoldRec(Codes(), COD::ClassKey, true));
  ASSERT_TRUE(UppDat(Codes(), OpDelete, ReportMode));
  EXPECT_FALSE(HoldRec(Codes(), 0, false, pos));
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_EQ(lastBox().text,
            "The record has been deleted by another user!\r\n                   Update is "
            "cancelled!");
  EXPECT_EQ(lastBox().title, at("F1/IDX001.TPS"));
  Mem.DoTask = 2;
  // The same loss found by key and with DoTask at 2: still false, but the box count stays at 1
  // from the call before.
  EXPECT_FALSE(HoldRec(Codes(), COD::ClassKey, true));
  EXPECT_EQ(dir.boxes().shown.size(), 1u);
}

TEST_F(RecordAccess, SecondFormSeesTheFirstFormsChange) {
  addCode(1, "FIRST");
  // Each form keeps its own snapshot of the record as it was when the form opened.
  std::vector<std::string> formA, formB;
  // Both forms open on the same record.
  Codes().clear();
  Codes().rec().TYPE = 1;
  setField(Codes().rec().INDEX, "FIRST");
  ASSERT_EQ(Codes().get(COD::ClassKey), 0);
  // With true, SaveRec fills the snapshot and returns the record's position as text, to be handed
  // back on accept.
  std::string posA = SaveRec(Codes(), formA, true, 2, "");
  std::string posB = SaveRec(Codes(), formB, true, 2, "");
  EXPECT_EQ(posA, std::to_string(Codes().position()));
  // Form A accepts a new count.
  Codes().rec().COUNT = 5;
  // The stored record still equals form A's snapshot, so the write goes through.
  EXPECT_EQ(SaveRec(Codes(), formA, false, 2, posA), "OK");
  // Form B accepts its own edit: refused, and it shows form A's version.
  Codes().rec().COUNT = 9;
  int refreshed = 0;
  // Form B's snapshot predates the count of 5, so its 9 is dropped, the stored record is loaded
  // into the buffer and the callback runs once.
  EXPECT_EQ(SaveRec(Codes(), formB, false, 2, posB, [&] { ++refreshed; }), "");
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(Codes().rec().COUNT, 5u);
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_EQ(lastBox().text, "The record has just been changed by another user!\r\nTry again!");
  EXPECT_EQ(lastBox().title, "Warning!");
  // Its next accept writes.
  Codes().rec().COUNT = 11;
  // Passes only because the refusal also renewed form B's snapshot; with the old one it would be
  // refused again.
  EXPECT_EQ(SaveRec(Codes(), formB, false, 2, posB), "OK");
  // Reading back by key shows that 11 was stored and is not just left in the buffer.
  Codes().clear();
  Codes().rec().TYPE = 1;
  setField(Codes().rec().INDEX, "FIRST");
  ASSERT_EQ(Codes().get(COD::ClassKey), 0);
  EXPECT_EQ(Codes().rec().COUNT, 11u);
}

TEST_F(RecordAccess, SaveRecOfADeletedRecord) {
  addCode(1, "FIRST");
  std::vector<std::string> form;
  // Action 1 still takes a snapshot, but returns no position.
  EXPECT_EQ(SaveRec(Codes(), form, true, 1, ""), "");
  ASSERT_EQ(form.size(), 2u);
  std::string pos = SaveRec(Codes(), form, true, 3, "");
  ASSERT_TRUE(UppDat(Codes(), OpDelete, ReportMode));
  EXPECT_EQ(SaveRec(Codes(), form, false, 3, pos), "");
  EXPECT_EQ(lastBox().text.rfind("The record has been deleted by another user!", 0), 0u);
  // The position now points to a deleted record, yet action 1 accepts because it does not compare
  // with a stored one.
  EXPECT_EQ(SaveRec(Codes(), form, false, 1, pos), "OK");
}

TEST_F(RecordAccess, SaveRecDeletes) {
  addCode(1, "FIRST");
  std::vector<std::string> form;
  std::string pos = SaveRec(Codes(), form, true, 3, "");
  // Accepting action 3 on an unchanged record performs the delete itself, as the count of 0 shows.
  EXPECT_EQ(SaveRec(Codes(), form, false, 3, pos), "OK");
  EXPECT_EQ(Codes().records(), 0);
}

TEST_F(RecordAccess, QueueErrors) {
  struct Case {
    int mode, code;
    const char* text;
    bool failed;
    const char* box;
    const char* title;
  };
  // Codes 0 and 30 count as success. Codes 8 and 75 bring their own text, while 33 shows the text
  // passed in. Mode 8 adds the rollback line, and mode 3 reports failure by its result alone.
  const Case cases[] = {
      {7, 0, "", false, nullptr, nullptr},
      {7, 30, "", false, nullptr, nullptr},
      {7, 8, "", true, "Queue access error\r\nInsufficient memory!", "Fatal error!"},
      {7, 75, "", true, "Queue access error\r\nInvalid field type descriptor!", "Fatal error!"},
      {7, 33, "No entry", true, "Queue access error\r\nNo entry", "Warning!"},
      {8, 33, "No entry", true,
       "Queue access error\r\nNo entry\r\nThe last transaction is rolled back.", "Fatal error"},
      {3, 33, "No entry", true, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so a count of 1 means this case showed the box.
    dir.boxes().clear();
    EXPECT_EQ(QError(c.mode, c.code, c.text), c.failed) << c.code;
    if (!c.box) {
      EXPECT_TRUE(dir.boxes().shown.empty()) << c.code;
      continue;
    }
    ASSERT_EQ(dir.boxes().shown.size(), 1u);
    EXPECT_EQ(lastBox().text, c.box);
    EXPECT_EQ(lastBox().title, c.title);
  }
}

TEST_F(RecordAccess, QueueErrorInATransactionRollsBack) {
  store::Transaction t;
  ASSERT_EQ(t.begin({&SIndex()}), 0);
  SIndex().clear();
  ASSERT_TRUE(UppDat(SIndex(), OpAdd, TransactionMode));
  // No file operation failed here; the queue error alone must undo the SIndex add.
  EXPECT_TRUE(QError(TransactionMode, 8, ""));
  EXPECT_FALSE(t.active());
  EXPECT_EQ(SIndex().records(), 0);
}

TEST_F(RecordAccess, CheckTransaction) {
  store::Transaction ok;
  ASSERT_EQ(ok.begin({&SIndex()}), 0);
  // True means failure here, the reverse of UppDat.
  EXPECT_FALSE(CheckTransaction(ok));
  EXPECT_TRUE(dir.boxes().shown.empty());
  // Ended first, so the begin below fails for the closed file and not for a transaction still
  // running.
  ok.rollback();
  store::Transaction failed;
  EXPECT_NE(failed.begin({&MsgNmbr()}), 0);  // not open
  EXPECT_TRUE(CheckTransaction(failed));
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_EQ(lastBox().text.rfind("Transaction Frame Error!\r\n", 0), 0u);
  EXPECT_EQ(lastBox().title, "Warning!");
  EXPECT_FALSE(failed.active());
}

}  // namespace
}  // namespace vm

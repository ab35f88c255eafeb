// The recovery table of the open: scripted driver answers through a fake
// target, and the cases that real files can show.
#include "lib/files/open_recovery.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <deque>
#include <filesystem>

#include "lib/files/file_layer.h"
#include "lib/files/records.h"
#include "platform/core/halt.h"
#include "tests/files/files_fixture.h"

namespace vm {
namespace {

namespace fs = std::filesystem;
using test::FilesTest;

// Answers open() from a script and records every call.
class ScriptedTarget : public OpenTarget {
 public:
  // The answers are handed out in order, one for each open. When they run out, open answers 0, so
  // a case lists only the results that matter to it.
  std::deque<int> opens;
  int createResult = 0;
  int buildResult = 0;
  // No value means that the number of stored records could not be found out, which is not the same
  // as 0.
  std::optional<int64_t> records;
  // Each call adds its name and a space, so a whole sequence can be compared as one string, order
  // included.
  std::string calls;
  int open(store::Access) override {
    calls += "open ";
    int c = opens.empty() ? 0 : opens.front();
    if (!opens.empty()) opens.pop_front();
    return c;
  }
  int create() override {
    calls += "create ";
    return createResult;
  }
  void close() override { calls += "close "; }
  int buildKeys() override {
    calls += "build ";
    return buildResult;
  }
  void remove() override { calls += "remove "; }
  // Asking for the count is not recorded, since it changes nothing in the file and is not a step
  // of the repair.
  std::optional<int64_t> storedRecords() override { return records; }
  // The two spaces at the end are deliberate: the expected boxes have the line break straight
  // after "no", so the recovery has to trim the driver's text.
  std::string errorText() override { return "driver says no  "; }
};

// One row of the table: what the target answers, then the calls, box and halt that must follow.
// The file number is part of the input because the same open error is treated differently for
// different files.
struct RecoveryCase {
  const char* what;
  int number;
  std::vector<int> opens;
  int createResult, buildResult;
  const char* calls;
  const char* text;  // nullptr: no box
  const char* title;
  // A single asterisk means that the halt carries the same text as the box.
  const char* halt;  // nullptr: opened
};

// Given to every case, whatever its file number, as the scripted target touches no disk. The path
// error must cut it down to /data/F1.
const char* kName = "/data/F1/IDX003.TPS";

TEST(OpenRecovery, Table) {
  // Two rows are worth tracing. For file 32, answer 47 removes the file, the next open reports it
  // missing (2), it is created, and the third open succeeds. In the endless repair each open
  // answers 2 although the create succeeds. The recovery gives up before the five scripted answers
  // are used and reports error 2 as an ordinary open failure.
  const RecoveryCase cases[] = {
      {"opened", 3, {0}, 0, 0, "open ", nullptr, nullptr, nullptr},
      {"already open", 3, {52}, 0, 0, "open ", nullptr, nullptr, nullptr},
      {"missing file created",
       3,
       {2, 0},
       0,
       0,
       "open create close open ",
       nullptr,
       nullptr,
       nullptr},
      {"missing file not creatable",
       3,
       {2},
       5,
       0,
       "open create ",
       "The file /data/F1/IDX003.TPS is missing!\r\nThis file cannot be created by the "
       "program\r\nand Vellumar will terminate.",
       "File Open Error",
       "*"},
      {"path",
       3,
       {3},
       0,
       0,
       "open ",
       "The path /data/F1 does not exist.\r\nVellumar will terminate.",
       "Path Not Found",
       "Check your directory setup in Preferences and run File/Rebuild."},
      {"access",
       3,
       {5},
       0,
       0,
       "open ",
       "The file /data/F1/IDX003.TPS cannot be opened!\r\nVellumar will terminate.",
       " File Open Error - Access denied",
       "Check your network access rights or the possible need for SHARE or VSHARE"},
      {"name",
       3,
       {45},
       0,
       0,
       "open ",
       "The file /data/F1/IDX003.TPS cannot be opened.\r\nThe filename is not a valid DOS file "
       "name \r\nVellumar will terminate.",
       "Invalid File Name Error",
       "*"},
      {"keys rebuilt",
       3,
       {46, 0},
       0,
       0,
       "open build close open ",
       "The file /data/F1/IDX003.TPS cannot be opened\r\ndue to corrupted indices.\r\nAutomatic "
       "rebuild will take place.",
       "File Open Error - Bad keys",
       nullptr},
      {"keys not rebuilt",
       3,
       {46},
       0,
       90,
       "open build ",
       "The file /data/F1/IDX003.TPS cannot be rebuilt.\r\nVellumar will terminate.",
       "File Rebuild Error",
       "*"},
      {"layout",
       3,
       {47},
       0,
       0,
       "open ",
       "The file /data/F1/IDX003.TPS cannot be opened\r\nas the file definition is "
       "incorrect.\r\nVellumar will terminate.",
       " File Open Error - Invalid record declaration",
       "*"},
      {"layout of the search file",
       32,
       {47, 2, 0},
       0,
       0,
       "open close remove open create close open ",
       nullptr,
       nullptr,
       nullptr},
      {"other",
       3,
       {57},
       0,
       0,
       "open ",
       "The file /data/F1/IDX003.TPS cannot be opened.\r\nError no 57\r\ndriver says "
       "no\r\nVellumar will terminate.",
       "File Open Error",
       "*"},
      {"missing source file",
       12,
       {2},
       0,
       0,
       "open ",
       "The file /data/F1/IDX003.TPS is missing!\r\nThis file cannot be created by the "
       "program\r\nand Vellumar will terminate.",
       "File Open Error",
       "*"},
      {"endless repair",
       3,
       {2, 2, 2, 2, 2},
       0,
       0,
       "open create close open create close open create close open create close ",
       "The file /data/F1/IDX003.TPS cannot be opened.\r\nError no 2\r\ndriver says "
       "no\r\nVellumar will terminate.",
       "File Open Error",
       "*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new program directory for each case, so that boxes and halts of one row are not counted in
    // the next.
    test::ProgramDir dir;
    ScriptedTarget t;
    t.opens.assign(c.opens.begin(), c.opens.end());
    t.createResult = c.createResult;
    t.buildResult = c.buildResult;
    if (c.halt) {
      // The halt arrives as an exception, so control comes back here and the calls made before it
      // can still be compared below.
      EXPECT_THROW(openWithRecovery(t, c.number, store::Access::Shared, kName), HaltRequested);
      ASSERT_EQ(dir.halts().size(), 1u);
      if (std::string(c.halt) != "*")
        EXPECT_EQ(dir.halts()[0], c.halt);
      else
        EXPECT_EQ(dir.halts()[0], c.text);
    } else {
      openWithRecovery(t, c.number, store::Access::Shared, kName);
      EXPECT_TRUE(dir.halts().empty());
    }
    // Checked for both outcomes: a case that halts must also have made exactly these calls and no
    // more.
    EXPECT_EQ(t.calls, c.calls);
    // Tested apart from the halt, because a rebuild of the keys shows a box and still ends with
    // the file open.
    if (c.text) {
      // The last box is the one that ends the program (the keys notice comes first).
      ASSERT_FALSE(dir.boxes().shown.empty());
      EXPECT_EQ(dir.boxes().shown.back().text, c.text);
      EXPECT_EQ(dir.boxes().shown.back().title, c.title);
    } else {
      EXPECT_TRUE(dir.boxes().shown.empty());
    }
  }
}

TEST(OpenRecovery, KeysNoticeIsLeftOutUnattended) {
  // Both unattended modes are tried. Only the notice is dropped: the rebuild makes the same calls
  // as in the table.
  for (int mode : {2, 6}) {
    test::ProgramDir dir;
    Mem.DoTask = mode;
    ScriptedTarget t;
    t.opens = {46, 0};
    openWithRecovery(t, 3, store::Access::Shared, kName);
    EXPECT_EQ(t.calls, "open build close open ");
    EXPECT_TRUE(dir.boxes().shown.empty());
  }
}

TEST(OpenRecovery, FatalBoxesAreShownUnattended) {
  test::ProgramDir dir;
  // The mode that silences the keys notice does not silence a box that ends the program.
  Mem.DoTask = 2;
  ScriptedTarget t;
  t.opens = {47};
  EXPECT_THROW(openWithRecovery(t, 3, store::Access::Shared, kName), HaltRequested);
  EXPECT_EQ(dir.boxes().shown.size(), 1u);
}

TEST(OpenRecovery, OnlyEmptyFilesAreRecreatedAfterALayoutChange) {
  struct Case {
    int number;
    // No value stands for a count that could not be read.
    std::optional<int64_t> records;
    bool recreate;
  };
  // Three groups. File 32 may be recreated whatever it holds, even with 5000 records. The other
  // files marked true need a count known to be 0, so for file 9 one record or an unknown count
  // refuses it. Files such as 3 or 8 are refused even when empty.
  const Case cases[] = {
      {32, 5000, true},
      {32, std::nullopt, true},
      {9, 0, true},
      {9, 1, false},
      {9, std::nullopt, false},
      {1, 0, true},
      {18, 0, true},
      {22, 0, true},
      {26, 0, true},
      {27, 0, true},
      {33, 0, true},
      {34, 0, true},
      {35, 0, true},
      {3, 0, false},
      {2, 0, false},
      {8, 0, false},
      {13, 0, false},
      {12, 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(mayRecreate(c.number, c.records), c.recreate) << c.number;
}

// ---- real files ---------------------------------------------------------------

// SIndex as an older program version declared it: one field more.
#define VM_OLD_SINDEX_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) U32(ID) U32(MSGNUMBER) U32(EXTRA)
// The additional EXTRA field makes the stored layout differ from the current one, which is what
// the open has to notice.
VM_RECORD(OldSIndexRecord, VM_OLD_SINDEX_FIELDS)

// Writes an IDX009.TPS of the older layout holding the given records.
void writeOldSIndex(const std::string& path, int records) {
  // The file is written through a declaration of its own, since SIndex() would write the current
  // layout. This function and the next return void because the ASSERT macros leave them with a
  // plain return.
  store::TypedFile<OldSIndexRecord> old(store::declFor<OldSIndexRecord>(
      "SIndex", "SIN", store::Driver::Tps, {{"IdKey", "+ID -MSGNUMBER", store::Unique}}));
  old.setName(path);
  ASSERT_EQ(old.create(), 0);
  ASSERT_EQ(old.open(), 0);
  for (int i = 1; i <= records; ++i) {
    old.clear();
    // The key is unique over ID and MSGNUMBER, and MSGNUMBER stays 0 after the clear, so the
    // running ID keeps the records from being refused as duplicates.
    old.rec().ID = i;
    ASSERT_EQ(old.add(), 0);
  }
  old.close();
}

// WordPurge as an older version declared it: a DAT file with one field more.
#define VM_OLD_PURGE_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) I32(SYSID) I32(WORDID) I32(EXTRA)
VM_RECORD(OldPurgeRecord, VM_OLD_PURGE_FIELDS)

void writeOldPurge(const std::string& path, int records) {
  // Declared without keys, so the records below are appended and need no unique values.
  store::TypedFile<OldPurgeRecord> old(
      store::declFor<OldPurgeRecord>("WordPurge", "PUR", store::Driver::Dat, {}));
  old.setName(path);
  ASSERT_EQ(old.create(), 0);
  ASSERT_EQ(old.open(), 0);
  for (int i = 1; i <= records; ++i) {
    old.clear();
    old.rec().SYSID = i;
    ASSERT_EQ(old.append(), 0);
  }
  old.close();
}

using OpenRecoveryFiles = FilesTest;

TEST_F(OpenRecoveryFiles, DatFileOfAnOlderLayout) {
  writeOldPurge(at("F1/IDX033.DAT"), 0);
  OP_CLOSE(OpenShared, {33});
  EXPECT_TRUE(WordPurge().isOpen());
  OP_CLOSE(ForceClose, {33});
  // The first half left a file of the current layout here. It is replaced by an older one that
  // holds two records, which the open must refuse. The forced close above has to come first.
  writeOldPurge(at("F1/IDX033.DAT"), 2);
  // The size is taken before the refused open, to show afterwards that the records were not thrown
  // away.
  auto before = fs::file_size(at("F1/IDX033.DAT"));
  EXPECT_THROW(OP_CLOSE(OpenShared, {33}), HaltRequested);
  EXPECT_EQ(dir.boxes().shown.back().title, " File Open Error - Invalid record declaration");
  EXPECT_EQ(fs::file_size(at("F1/IDX033.DAT")), before);
}

TEST_F(OpenRecoveryFiles, MissingDatabaseFileIsCreatedEmpty) {
  OP_CLOSE(OpenShared, {3});
  EXPECT_TRUE(fs::exists(at("F1/IDX003.TPS")));
  EXPECT_EQ(MsgNmbr().records(), 0);
  // Closed and opened again, so that the second open meets an existing file and not a missing one.
  OP_CLOSE(CloseCounted, {3});
  OP_CLOSE(OpenShared, {3});
  EXPECT_TRUE(MsgNmbr().isOpen());
  EXPECT_TRUE(dir.boxes().shown.empty());
}

TEST_F(OpenRecoveryFiles, EmptyFileOfAnOlderLayoutIsRecreated) {
  writeOldSIndex(at("F1/IDX009.TPS"), 0);
  OP_CLOSE(OpenShared, {9});
  EXPECT_TRUE(SIndex().isOpen());
  // Storing a record shows that the file now has the current layout and can be used, not merely
  // that it opened.
  SIndex().clear();
  EXPECT_EQ(SIndex().add(), 0);
  EXPECT_TRUE(dir.boxes().shown.empty());
}

TEST_F(OpenRecoveryFiles, FileWithRecordsIsNeverEmptiedSilently) {
  // With three records the recovery may not recreate file 9, unlike the empty one in the test
  // above.
  writeOldSIndex(at("F1/IDX009.TPS"), 3);
  auto before = fs::file_size(at("F1/IDX009.TPS"));
  EXPECT_THROW(OP_CLOSE(OpenShared, {9}), HaltRequested);
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_EQ(dir.boxes().shown[0].title, " File Open Error - Invalid record declaration");
  EXPECT_EQ(fs::file_size(at("F1/IDX009.TPS")), before);
  // The failed open must not be counted, or a later counted close would be out of step.
  EXPECT_EQ(openCount(9), 0);
}

TEST_F(OpenRecoveryFiles, TestOpenOfAnOlderLayoutRaisesTheIndexingFlag) {
  writeOldSIndex(at("F1/IDX009.TPS"), 2);
  // A test open meets the same layout error but only raises the flag: no box, no halt, and the
  // file is left closed.
  OP_CLOSE(TestOpen, {9});
  EXPECT_EQ(IndexingInProgress, 1);
  EXPECT_FALSE(SIndex().isOpen());
  EXPECT_TRUE(dir.boxes().shown.empty());
  // Lowered by hand, so that a 1 after the next call could only come from that call.
  IndexingInProgress = 0;
  OP_CLOSE(TestOpen, {3});  // missing: no recovery, no flag
  EXPECT_EQ(IndexingInProgress, 0);
  EXPECT_FALSE(fs::exists(at("F1/IDX003.TPS")));
}

TEST_F(OpenRecoveryFiles, DamagedKeysAreRebuiltAfterTheNotice) {
  OP_CLOSE(OpenShared, {9});
  SIndex().clear();
  // MSGNUMBER stays 0 from the clear, and the lookup at the end uses that value to find this
  // record.
  SIndex().rec().ID = 7;
  ASSERT_EQ(SIndex().add(), 0);
  OP_CLOSE(CloseCounted, {9});
  // The file is an SQLite database in spite of its extension. It is changed behind the library's
  // back, which is why it was closed first.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(at("F1/IDX009.TPS").c_str(), &db), SQLITE_OK);
  // The index of a key is named after the key with k_ in front. Dropping it leaves the records
  // whole but makes the next open report bad keys.
  ASSERT_EQ(sqlite3_exec(db, "DROP INDEX k_MsgKey", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  OP_CLOSE(OpenShared, {9});
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_EQ(dir.boxes().shown[0].title, "File Open Error - Bad keys");
  SIndex().clear();
  SIndex().rec().MSGNUMBER = 0;
  // The lookup goes through the key that was dropped. Finding ID 7, which the clear had set to 0
  // in memory, proves that the index was rebuilt and the record kept.
  EXPECT_EQ(SIndex().get(SIN::MsgKey), 0);
  EXPECT_EQ(SIndex().rec().ID, 7u);
}

TEST_F(OpenRecoveryFiles, MissingDatabaseDirectoryEndsTheProgram) {
  // The fixture makes only F1, so this directory does not exist.
  Mem.Dirnamn = "F9";
  EXPECT_THROW(OP_CLOSE(OpenShared, {3}), HaltRequested);
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_EQ(dir.boxes().shown[0].text,
            "The path " + at("F9") + " does not exist.\r\nVellumar will terminate.");
  EXPECT_EQ(dir.halts().at(0), "Check your directory setup in Preferences and run File/Rebuild.");
  // The recovery creates missing files but not a missing database directory.
  EXPECT_FALSE(fs::exists(at("F9")));
}

TEST_F(OpenRecoveryFiles, EmptyNameEndsTheProgram) {
  // File 12 takes its name from here, so the open gets an empty one. The box therefore has two
  // spaces where the name would stand, and its text is longer than the one for a name the driver
  // rejects.
  FileTmpName.clear();
  EXPECT_THROW(OP_CLOSE(OpenShared, {12}), HaltRequested);
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_EQ(dir.boxes().shown[0].title, "Invalid File Name Error");
  EXPECT_EQ(dir.boxes().shown[0].text,
            "The file  cannot be opened.\r\nThe filename is not a valid DOS file name or the "
            "path does not exist \r\nVellumar will terminate.");
}

}  // namespace
}  // namespace vm

// OP_CLOSE on every numbered file: create, open shared and exclusive, the
// open counter, empty, pack, test open and delete, at the disk names of the
// directory classes.
#include <gtest/gtest.h>

#include <filesystem>

#include "lib/files/file_layer.h"
#include "lib/files/records.h"
#include "platform/core/halt.h"
#include "tests/files/files_fixture.h"

namespace vm {
namespace {

namespace fs = std::filesystem;
using test::FilesTest;

using OpClose = FilesTest;

// The numbers whose disk name is taken from FileTmpName. Opening one never creates it, so the test
// of every action, which begins with a missing file, has to skip them.
bool isSourceNumber(int n) { return n == 11 || n == 12 || n == 20 || n == 21 || n == 31; }

TEST_F(OpClose, DiskNamesFollowTheDirectoryClasses) {
  // File 2 belongs to the CFG directory, file 10 to TEMP and the others here to the current
  // database directory. The extension depends on the file too: 22 and 28 are DAT, the rest TPS.
  EXPECT_EQ(BuildFileName(2), at("CFG/IDX002.TPS"));
  EXPECT_EQ(BuildFileName(10), at("TEMP/IDX010.TPS"));
  EXPECT_EQ(BuildFileName(3), at("F1/IDX003.TPS"));
  EXPECT_EQ(BuildFileName(22), at("F1/IDX022.DAT"));
  EXPECT_EQ(BuildFileName(28), at("F1/IDX028.DAT"));
  EXPECT_EQ(BuildFileName(32), at("F1/IDX032.TPS"));
  // File 12 has no fixed name: whatever FileTmpName holds is used as it stands.
  FileTmpName = at("source.txt");
  EXPECT_EQ(BuildFileName(12), at("source.txt"));
}

TEST_F(OpClose, EveryRecordFileLivesThroughEveryAction) {
  for (int n = 1; n <= LastFileNumber; ++n) {
    store::RecordFile* f = fileByNumber(n);
    // Not every number up to the last has a record file, and OP_CLOSE ends the program on an
    // undefined one.
    if (!f || isSourceNumber(n)) continue;
    SCOPED_TRACE("file " + std::to_string(n));
    std::string name = BuildFileName(n);
    // The file does not exist yet, so this open also creates it.
    OP_CLOSE(OpenShared, {n});
    ASSERT_TRUE(fs::exists(name));
    ASSERT_TRUE(f->isOpen());
    EXPECT_EQ(f->openName(), name);
    // One blank record is stored so that the later counts can tell an action that keeps the
    // contents (1) from one that empties them (0).
    f->clear();
    ASSERT_EQ(f->add(), 0) << f->lastErrorText();
    // The second open raises the counter to 2. The first counted close then leaves the file open,
    // and the second really closes it.
    OP_CLOSE(OpenShared, {n});
    EXPECT_EQ(openCount(n), 2);
    OP_CLOSE(CloseCounted, {n});
    EXPECT_TRUE(f->isOpen());
    OP_CLOSE(CloseCounted, {n});
    EXPECT_FALSE(f->isOpen());
    // One close too many: the counter stops at 0 and does not go negative, which would upset the
    // balance of later opens.
    OP_CLOSE(CloseCounted, {n});
    EXPECT_EQ(openCount(n), 0);

    OP_CLOSE(OpenExclusive, {n});
    EXPECT_EQ(openCount(n), 1);
    EXPECT_EQ(f->records(), 1);
    OP_CLOSE(CloseCounted, {n});

    // Packing starts from a closed file and leaves it closed with a count of 0, so it has to be
    // opened again to see that the record is still there.
    OP_CLOSE(PackFile, {n});
    EXPECT_FALSE(f->isOpen());
    EXPECT_EQ(openCount(n), 0);
    OP_CLOSE(OpenShared, {n});
    EXPECT_EQ(f->records(), 1);
    // Emptying is called while the file is open with a count of 1. It closes the file and resets
    // the counter itself, so no counted close may follow.
    OP_CLOSE(EmptyFile, {n});
    EXPECT_FALSE(f->isOpen());
    EXPECT_EQ(openCount(n), 0);
    OP_CLOSE(OpenShared, {n});
    EXPECT_EQ(f->records(), 0);
    OP_CLOSE(CloseCounted, {n});

    OP_CLOSE(TestOpen, {n});
    EXPECT_EQ(IndexingInProgress, 0);
    EXPECT_FALSE(f->isOpen());
    OP_CLOSE(DeleteFromDisk, {n});
    EXPECT_FALSE(fs::exists(name));
  }
  EXPECT_TRUE(dir.boxes().shown.empty());
  EXPECT_TRUE(dir.halts().empty());
}

TEST_F(OpClose, ForcedCloseDropsEveryCount) {
  for (int i = 0; i < 5; ++i) OP_CLOSE(OpenShared, {3});
  EXPECT_EQ(openCount(3), 5);
  // One forced close takes the counter from 5 to 0, where counted closes would need five calls.
  OP_CLOSE(ForceClose, {3});
  EXPECT_EQ(openCount(3), 0);
  EXPECT_FALSE(MsgNmbr().isOpen());
}

// The word list opened to be read while it was closed calls the hook once,
// after the open; a further open, an exclusive one or another file's does
// not.
TEST_F(OpClose, TheWordListOpenedSharedWhileClosedCallsItsHook) {
  int calls = 0;
  // Set inside the hook, so it shows whether the file was already open at that moment.
  bool openAtCall = false;
  // The hook refers to local variables of this test. Clearing it in a destructor removes it before
  // they go out of scope, even if an exception ends the test early.
  struct Unhook {
    ~Unhook() { setWordListOpened({}); }
  } unhook;
  setWordListOpened([&] {
    ++calls;
    openAtCall = WordList().isOpen();
  });
  OP_CLOSE(OpenShared, {FileNo::MasIdx, FileNo::WordList});
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(openAtCall);
  OP_CLOSE(OpenShared, {FileNo::WordList});
  EXPECT_EQ(calls, 1);
  OP_CLOSE(ForceClose, {FileNo::WordList, FileNo::MasIdx});
  OP_CLOSE(OpenExclusive, {FileNo::WordList});
  // The word list is still open from the exclusive open, so this shared open does not count as one
  // from the closed state and the hook stays silent.
  OP_CLOSE(OpenShared, {FileNo::WordList, FileNo::MasIdx, FileNo::StopWords});
  EXPECT_EQ(calls, 1);
  OP_CLOSE(ForceClose, {FileNo::WordList});
  // The forced close brought the file back to closed, so the hook runs for the second time.
  OP_CLOSE(OpenShared, {FileNo::WordList});
  EXPECT_EQ(calls, 2);
  setWordListOpened({});
  OP_CLOSE(ForceClose, {FileNo::WordList});
  OP_CLOSE(OpenShared, {FileNo::WordList});
  EXPECT_EQ(calls, 2);
}

TEST_F(OpClose, SeveralFilesInOneCall) {
  OP_CLOSE(OpenShared, {3, 4, 5, 7});
  for (int n : {3, 4, 5, 7}) EXPECT_EQ(openCount(n), 1) << n;
  // The file list may also come from a vector, not only from a braced list.
  const std::vector<int> files = {3, 4, 5, 7};
  OP_CLOSE(CloseCounted, files);
  for (int n : files) EXPECT_FALSE(fileByNumber(n)->isOpen()) << n;
}

TEST_F(OpClose, AnOpenFileStaysBoundToItsDirectory) {
  fs::create_directories(dir.path() / "F2");
  OP_CLOSE(OpenShared, {3});
  // F2 exists, so a name built afresh would lead to a new file there. The open file keeps the name
  // it was first opened under.
  Mem.Dirnamn = "F2";
  OP_CLOSE(OpenShared, {3});
  EXPECT_EQ(MsgNmbr().openName(), at("F1/IDX003.TPS"));
  EXPECT_FALSE(fs::exists(dir.path() / "F2/IDX003.TPS"));
  OP_CLOSE(ForceClose, {3});
}

TEST_F(OpClose, UndefinedNumberEndsTheProgram) {
  EXPECT_THROW(OP_CLOSE(OpenShared, {14}), HaltRequested);
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_EQ(dir.boxes().shown[0].text,
            "       File no 14 not defined!\r\n        Vellumar will terminate!");
  EXPECT_EQ(dir.boxes().shown[0].title, "Program Failure!");
  ASSERT_EQ(dir.halts().size(), 1u);
  EXPECT_EQ(dir.halts()[0], "Program Failure!");
  EXPECT_THROW(OP_CLOSE(CloseCounted, {16}), HaltRequested);
  OP_CLOSE(8, {14});  // actions above 7 do nothing
  // One halt came from the open and one from the counted close; action 8 added none, although 14
  // is undefined.
  EXPECT_EQ(dir.halts().size(), 2u);
}

TEST_F(OpClose, WordIndexDirectoryIsMadeForTheWordFilesOnly) {
  // With this path set, the word files move to a database directory below it, here WIX/F1, which
  // does not exist yet.
  MasIdxPath = at("WIX");
  fs::create_directories(MasIdxPath);
  OP_CLOSE(OpenShared, {28, 29, 33});
  EXPECT_TRUE(fs::exists(dir.path() / "WIX/F1/IDX028.DAT"));
  EXPECT_TRUE(fs::exists(dir.path() / "WIX/F1/IDX029.TPS"));
  OP_CLOSE(ForceClose, {28, 29, 33});
  fs::remove_all(dir.path() / "WIX/F1");
  // File 32 is looked for in the same place, but opening it does not make the directory. With
  // WIX/F1 removed it ends in the path error.
  EXPECT_THROW(OP_CLOSE(OpenShared, {32}), HaltRequested);
  EXPECT_FALSE(fs::exists(dir.path() / "WIX/F1"));
  EXPECT_EQ(dir.boxes().shown.back().title, "Path Not Found");
}

TEST_F(OpClose, WordIndexDirectoriesDifferingInCaseAreDifferent) {
  fs::create_directories(dir.path() / "data");
  fs::create_directories(dir.path() / "DATA");
  Mem.FileDir = at("data");
  MasIdxPath = at("DATA");
  // Only data/F1 is made beforehand. If the two roots were compared without regard to case, the
  // file would land there and not in DATA/F1. The test needs a file system that tells the two
  // names apart.
  fs::create_directories(dir.path() / "data/F1");
  OP_CLOSE(OpenShared, {29});
  EXPECT_TRUE(fs::exists(dir.path() / "DATA/F1/IDX029.TPS"));
  OP_CLOSE(ForceClose, {29});
}

TEST_F(OpClose, MissingSourceFileIsAnErrorAndIsNotCreated) {
  for (int n : {11, 12, 20, 21, 31}) {
    SCOPED_TRACE(n);
    // Each round expects exactly one box, so those of the round before are dropped.
    dir.boxes().clear();
    FileTmpName = at("missing.dbf");
    EXPECT_THROW(OP_CLOSE(OpenShared, {n}), HaltRequested);
    EXPECT_FALSE(fs::exists(FileTmpName));
    ASSERT_EQ(dir.boxes().shown.size(), 1u);
    EXPECT_EQ(dir.boxes().shown[0].text, "The file " + FileTmpName +
                                             " is missing!\r\nThis file cannot be created by the "
                                             "program\r\nand Vellumar will terminate.");
    EXPECT_EQ(dir.boxes().shown[0].title, "File Open Error");
    // An open that ended in a halt leaves nothing counted.
    EXPECT_EQ(openCount(n), 0);
  }
}

TEST_F(OpClose, SourceFileIsNeverChanged) {
  const std::string bytes = "From: someone\r\nSubject: kept as it is\r\n\r\nText.\r\n";
  FileTmpName = at("source.txt");
  writeFile(FileTmpName, bytes);
  for (int n : {12, 31}) {
    SCOPED_TRACE(n);
    OP_CLOSE(OpenShared, {n});
    EXPECT_TRUE(fileByNumber(n)->isOpen());
    OP_CLOSE(CloseCounted, {n});
    // Empty, pack, test open and delete are all run on the source. None may remove or shorten it,
    // and none may halt.
    OP_CLOSE(EmptyFile, {n});
    OP_CLOSE(PackFile, {n});
    OP_CLOSE(TestOpen, {n});
    OP_CLOSE(DeleteFromDisk, {n});
    ASSERT_TRUE(fs::exists(FileTmpName));
    EXPECT_EQ(fs::file_size(FileTmpName), bytes.size());
  }
  EXPECT_TRUE(dir.halts().empty());
}

}  // namespace
}  // namespace vm

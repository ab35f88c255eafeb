// The file masks and names of a predefined import.
#include "lib/import/file_lists.h"

#include <gtest/gtest.h>

#include "lib/files/file_layer.h"
#include "lib/import/import_run.h"
#include "tests/databases/databases_fixture.h"

namespace vm {
namespace {

using test::DatabasesTest;

// The import run context is shared state, so it is reset before and after a test; masks left in it
// would otherwise be saved or loaded by the next one.
class FileLists : public DatabasesTest {
 protected:
  FileLists() { resetImportRunContext(); }
  ~FileLists() override { resetImportRunContext(); }
  // SaveFileList runs between the open and the close of file 27, and its result is held back until
  // the file is closed again. LoadFileList is called by the tests without this bracket.
  bool save(int method, uint32_t id) {
    OP_CLOSE(OpenShared, {27});
    bool ok = SaveFileList(method, id);
    OP_CLOSE(CloseCounted, {27});
    return ok;
  }
  int64_t records() {
    OP_CLOSE(OpenShared, {27});
    int64_t n = FileList().records();
    OP_CLOSE(CloseCounted, {27});
    return n;
  }
};

TEST(FileListPieces, BlankAndRepeatedPiecesAreDropped) {
  // Pieces are compared without regard to case and the first spelling wins: "*.MSG" is dropped
  // because "*.msg" came before it.
  auto p = fileListPieces("*.THD;;*.msg; ;*.MSG;*.PLX;");
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0], "*.THD");
  EXPECT_EQ(p[1], "*.msg");
  EXPECT_EQ(p[2], "*.PLX");
  EXPECT_TRUE(fileListPieces("").empty());
  EXPECT_EQ(fileListPieces(std::string(120, 'a'))[0].size(), 100u);
}

TEST_F(FileLists, MasksLoadBackSorted) {
  ImportRun.ImpMasks = "*.THD;*.MSG;*.PLX";
  ASSERT_TRUE(save(0, 42));
  // Cleared so that the masks checked below can come from nowhere but the stored list.
  ImportRun.ImpMasks.clear();
  ASSERT_TRUE(LoadFileList(0, 42));
  EXPECT_EQ(ImportRun.ImpMasks, "*.MSG;*.PLX;*.THD");
  // A load that finds nothing also empties the masks, so those of id 42 do not linger under id 43.
  EXPECT_FALSE(LoadFileList(0, 43));
  EXPECT_EQ(ImportRun.ImpMasks, "");
}

TEST_F(FileLists, BlankAndRepeatedMasksAreNotStored) {
  ImportRun.ImpMasks = "*.MBX;;*.MBX; ;*.TXT";
  ASSERT_TRUE(save(1, 7));
  EXPECT_EQ(records(), 2);
  ASSERT_TRUE(LoadFileList(1, 7));
  EXPECT_EQ(ImportRun.ImpMasks, "*.MBX;*.TXT");
}

TEST_F(FileLists, FileNamesOfMethodTwoAndOtherProcedures) {
  ImportRun.ImpFileList = "/data/b.mbx;/data/a.mbx";
  ASSERT_TRUE(save(2, 9));
  ImportRun.ImpMasks = "*.X";
  ASSERT_TRUE(save(0, 8));
  ASSERT_TRUE(LoadFileList(2, 9));
  EXPECT_EQ(ImportRun.ImpFileList, "/data/a.mbx;/data/b.mbx");
  // Names loaded as masks land in the masks.
  ASSERT_TRUE(LoadFileList(1, 9));
  EXPECT_EQ(ImportRun.ImpMasks, "/data/a.mbx;/data/b.mbx");
}

TEST_F(FileLists, NothingToSaveWritesNothing) {
  ImportRun.ImpFileList = "x";  // one character is no list
  ASSERT_TRUE(save(2, 5));
  EXPECT_EQ(records(), 0);
  EXPECT_FALSE(LoadFileList(2, 5));
  ImportRun.ImpMasks = "*.A";
  ASSERT_TRUE(save(3, 5));  // no such method
  EXPECT_EQ(records(), 0);
}

}  // namespace
}  // namespace vm

// Deleting the active database: its files by pattern, its directory and
// its list entry; and the cases where nothing may be touched.
#include "app/frame/delete_database.h"

#include <fstream>

#include "lib/files/records.h"
#include "platform/store/transaction.h"
#include "tests/gui_frame/frame_fixture.h"

namespace vm::test {
namespace {

class DeleteDatabase : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    ASSERT_EQ(InitProgram(), 1);
    registerStarter(RemoveDatabaseCode, [this] {
      ++removedFromList;
      return 0;
    });
  }
  // A file in the program directory that a wrong pattern base would hit.
  std::filesystem::path touch(const std::filesystem::path& p) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "x";
    return p;
  }
  int removedFromList = 0;
};

TEST_F(DeleteDatabase, RemovesTheFilesTheDirectoryAndTheListEntry) {
  addDatabase(41, 7, 1, "Old Forum");
  auto db = dir.path() / "F7";
  touch(db / "IDX003.TPS");
  touch(db / "IDX022.DAT");
  touch(db / "IDX022.K01");
  touch(db / "IDX022.I01");
  auto word = dir.path() / "wordindex" / "F7" / "IDX026.TPS";
  touch(word);
  Mem.ForumNumber = 41;
  Mem.Dirnamn = "F7";
  MasIdxPath = (dir.path() / "wordindex").string();
  EXPECT_EQ(DeleteActiveDatabase(), DeleteResult::Deleted);
  EXPECT_FALSE(std::filesystem::exists(db));
  EXPECT_TRUE(std::filesystem::exists(word));  // the word index stays
  EXPECT_EQ(removedFromList, 1);
  EXPECT_EQ(Mem.ForumNumber, 0u);
}

TEST_F(DeleteDatabase, RemovesWhatTheStoreLeavesBesideItsFiles) {
  addDatabase(44, 5, 1, "Written");
  Mem.ForumNumber = 44;
  Mem.Dirnamn = "F5";
  auto db = dir.path() / "F5";
  // Files written through the store, one of them locked once.
  OP_CLOSE(OpenShared, {3, 4});
  {
    store::Transaction t;
    ASSERT_EQ(t.begin({&MsgNmbr(), &MsgText()}, 5), 0);
    MsgNmbr().clear();
    MsgNmbr().rec().MSGNUMBER = 1;
    ASSERT_EQ(MsgNmbr().add(), 0);
    MsgText().clear();
    MsgText().rec().MSGNUMBER = 1;
    ASSERT_EQ(MsgText().add(), 0);
    ASSERT_EQ(t.commit(), 0);
  }
  ASSERT_EQ(MsgNmbr().lock(1), 0);
  MsgNmbr().unlock();
  OP_CLOSE(ForceClose, {3, 4});
  // What a killed process leaves: a journal, its hub and super-journal, a
  // file being made.
  for (const char* name : {"IDX004.TPS-journal", ".vmhub-999999-1", ".vmhub-999999-1-mj0A1B2C3D",
                           ".vmnew-IDX009.TPS-999999"})
    touch(db / name);
  EXPECT_EQ(DeleteActiveDatabase(), DeleteResult::Deleted);
  EXPECT_FALSE(std::filesystem::exists(db));
  EXPECT_EQ(removedFromList, 1);
}

// The files kept beside the word list and the stop list (the word scan's,
// the records a session wrote, the stop words' copy) go with the database.
TEST_F(DeleteDatabase, RemovesTheFilesKeptBesideTheLists) {
  addDatabase(46, 8, 1, "Indexed");
  auto db = dir.path() / "F8";
  for (const char* name : {"IDX028.DAT", "IDX028.DAT.vmkeys", "IDX028.DAT.vmscan",
                           "IDX028.DAT.vmtouched", "IDX030.TPS", "IDX030.TPS.vmstop"})
    touch(db / name);
  Mem.ForumNumber = 46;
  Mem.Dirnamn = "F8";
  EXPECT_EQ(DeleteActiveDatabase(), DeleteResult::Deleted);
  EXPECT_FALSE(std::filesystem::exists(db));
}

TEST_F(DeleteDatabase, ADirectoryThatStaysIsNotReportedDeleted) {
  addDatabase(45, 6, 1, "Kept");
  auto db = dir.path() / "F6";
  touch(db / "IDX003.TPS");
  auto foreign = touch(db / "notes.txt");  // no pattern of the database's files
  Mem.ForumNumber = 45;
  Mem.Dirnamn = "F6";
  EXPECT_EQ(DeleteActiveDatabase(), DeleteResult::DirectoryKept);
  EXPECT_TRUE(std::filesystem::exists(foreign));
  EXPECT_FALSE(std::filesystem::exists(db / "IDX003.TPS"));
  EXPECT_EQ(removedFromList, 1);  // its files are gone: the database leaves the list
  EXPECT_EQ(Mem.ForumNumber, 0u);
}

TEST_F(DeleteDatabase, NothingIsTouchedUnlessTheDirectoryIsSurelyTheDatabases) {
  addDatabase(42, 8, 2, "Mail");
  auto control = dir.path() / "CFG" / "IDX008.TPS";
  auto own = touch(dir.path() / "F8" / "IDX009.TPS");
  auto loose = touch(dir.path() / "IDX003.TPS");
  struct Case {
    uint32_t id;
    std::string dirName;
  };
  for (const auto& c :
       {Case{0, "F8"}, Case{42, ""}, Case{42, "CFG"}, Case{42, "F8/.."}, Case{42, "../F8"},
        Case{42, "F"}, Case{42, "F9"}, Case{42, "G8"}, Case{42, " F8"}}) {
    Mem.ForumNumber = c.id;
    Mem.Dirnamn = c.dirName;
    EXPECT_EQ(DeleteActiveDatabase(), DeleteResult::Refused) << "'" << c.dirName << "'";
    EXPECT_EQ(Mem.ForumNumber, 0u);
  }
  EXPECT_TRUE(std::filesystem::exists(control));
  EXPECT_TRUE(std::filesystem::exists(own));
  EXPECT_TRUE(std::filesystem::exists(loose));
  EXPECT_EQ(removedFromList, 0);
}

TEST_F(DeleteDatabase, RelativeBaseDirectoryIsRefused) {
  addDatabase(43, 3, 1, "Forum");
  auto own = touch(dir.path() / "F3" / "IDX003.TPS");
  Mem.ForumNumber = 43;
  Mem.Dirnamn = "F3";
  Mem.FileDir = ".";
  EXPECT_EQ(DeleteActiveDatabase(), DeleteResult::Refused);
  EXPECT_TRUE(std::filesystem::exists(own));
}

}  // namespace
}  // namespace vm::test

// Program start-up: directories, settings version, the "Path not found!"
// boxes and the choice of the active database.
#include "tests/gui_frame/frame_fixture.h"

namespace vm::test {
namespace {

// Reads setting 11 through mode 3 of Konfig, which fills v by reference. A failed read marks the
// test as failed, but the function still returns and the caller then compares whatever v holds, 0
// if nothing was written.
int32_t storedVersion() {
  int32_t v = 0;
  std::string t;
  EXPECT_TRUE(Konfig(3, 11, v, t));
  return v;
}

// Stores a version in the general row as an older program would have.
void storeVersion(int32_t v) {
  std::string t;
  EXPECT_TRUE(Konfig(2, 11, v, t));
  EXPECT_TRUE(Konfig(4, 11, v, t));
}

using StartUp = FrameTest;

TEST_F(StartUp, FirstStartCreatesCfgAndStoresTheVersionWithoutTheUpgradeBox) {
  // The whole directory goes first, so the directory and IDX008.TPS found below can only come from
  // InitProgram itself.
  std::filesystem::remove_all(dir.path() / "CFG");
  EXPECT_EQ(InitProgram(), 1);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "CFG"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "CFG" / "IDX008.TPS"));
  EXPECT_FALSE(dir.boxes().sawText("Upgrading to version 3.4"));
  EXPECT_EQ(storedVersion(), 340);
  EXPECT_EQ(Mem.Net, dir.path().string());
  EXPECT_EQ(Mem.FileDir, dir.path().string());
  EXPECT_EQ(Mem.ForumNumber, 0u);
}

// Each case needs two starts: the first creates the settings files, then the stored version is
// replaced and the second start reacts to it. The bound lies between 329, which brings the box,
// and 330, which does not. All four cases end at 340, even 999, so a higher stored number is
// overwritten too.
TEST_F(StartUp, VersionBelow330ResetsLayoutWithTheBoxOnAnExistingInstallation) {
  struct Case {
    int32_t stored;
    bool box;
  };
  for (auto c : {Case{300, true}, Case{329, true}, Case{330, false}, Case{999, false}}) {
    ASSERT_EQ(InitProgram(), 1);
    storeVersion(c.stored);
    // Files and settings in memory are dropped so that the second InitProgram has to read the
    // version back from disk. The boxes are cleared because sawText would otherwise also find one
    // from the first start.
    closeAllFiles();
    resetSettings();
    dir.boxes().clear();
    ASSERT_EQ(InitProgram(), 1);
    EXPECT_EQ(dir.boxes().sawText("This new version needs new default values!"), c.box) << c.stored;
    EXPECT_EQ(storedVersion(), 340) << c.stored;
    closeAllFiles();
    resetSettings();
  }
}

TEST_F(StartUp, MissingDataDirectoryIsNamedAndTheDefaultStays) {
  ASSERT_EQ(InitProgram(), 1);
  std::string missing = (dir.path() / "gone").string();
  EXPECT_TRUE(AutoPath(2, 18, missing));
  EXPECT_TRUE(AutoPath(4, 18, missing));
  closeAllFiles();
  resetSettings();
  ASSERT_EQ(InitProgram(), 1);
  // back() on an empty list is undefined, so the test stops here if no box was shown.
  ASSERT_FALSE(dir.boxes().shown.empty());
  const auto& box = dir.boxes().shown.back();
  EXPECT_EQ(box.title, "Path not found!");
  EXPECT_EQ(box.text, "The path to the data files cannot be found!\r\n" + missing +
                          "Check data file path in Preferences\r\n");
  EXPECT_EQ(Mem.FileDir, dir.path().string());
  EXPECT_EQ(MasIdxPath, dir.path().string());
}

TEST_F(StartUp, ConfiguredDataDirectoryIsTakenAndARelativeOneCountsAsMissing) {
  ASSERT_EQ(InitProgram(), 1);
  std::filesystem::create_directories(dir.path() / "data");
  std::string data = (dir.path() / "data").string();
  EXPECT_TRUE(AutoPath(2, 18, data));
  EXPECT_TRUE(AutoPath(4, 18, data));
  closeAllFiles();
  resetSettings();
  ASSERT_EQ(InitProgram(), 1);
  EXPECT_EQ(Mem.FileDir, data);
  // A directory called data does exist under the program directory from the first half of the
  // test, yet the relative name still brings the box and FileDir returns to the default.
  std::string relative = "data";
  EXPECT_TRUE(AutoPath(2, 18, relative));
  EXPECT_TRUE(AutoPath(4, 18, relative));
  closeAllFiles();
  resetSettings();
  dir.boxes().clear();
  ASSERT_EQ(InitProgram(), 1);
  EXPECT_TRUE(dir.boxes().sawText("Path not found!"));
  EXPECT_EQ(Mem.FileDir, dir.path().string());
}

// The upper-case spelling need not exist on a file system that keeps case, and still no box
// appears. FileDir keeps the original spelling, not the stored one.
TEST_F(StartUp, DataDirectoryDifferingOnlyInCaseIsNotTested) {
  ASSERT_EQ(InitProgram(), 1);
  std::string shouted = upper(dir.path().string());
  EXPECT_TRUE(AutoPath(2, 18, shouted));
  EXPECT_TRUE(AutoPath(4, 18, shouted));
  closeAllFiles();
  resetSettings();
  dir.boxes().clear();
  ASSERT_EQ(InitProgram(), 1);
  EXPECT_FALSE(dir.boxes().sawText("Path not found!"));
  EXPECT_EQ(Mem.FileDir, dir.path().string());
}

// Where names keep their case, a stored directory differing only in case
// that exists is a directory of its own, and it is the one used.
TEST_F(StartUp, AnExistingDataDirectoryDifferingOnlyInCaseIsTaken) {
  ASSERT_EQ(InitProgram(), 1);
  // Only the last path component is changed, so the new directory becomes a sibling of the program
  // directory under the same parent.
  const std::string other =
      (dir.path().parent_path() / upper(dir.path().filename().string())).string();
  // A directory name without lower-case letters would make both paths equal, and the test would
  // then prove nothing.
  ASSERT_NE(other, dir.path().string());
  std::filesystem::create_directories(other);
  std::string stored = other;
  EXPECT_TRUE(AutoPath(2, 18, stored));
  EXPECT_TRUE(AutoPath(4, 18, stored));
  closeAllFiles();
  resetSettings();
  dir.boxes().clear();
  ASSERT_EQ(InitProgram(), 1);
  EXPECT_FALSE(dir.boxes().sawText("Path not found!"));
  EXPECT_EQ(Mem.FileDir, other);
  // The sibling lies outside the program directory, so the test removes it itself. remove() takes
  // only an empty directory and throws on one with content.
  std::filesystem::remove(other);
}

TEST_F(StartUp, DefaultDatabaseWinsWhenItsDirectoryExists) {
  ASSERT_EQ(InitProgram(), 1);
  addDatabase(11, 1, 1, "Forum One");
  addDatabase(12, 2, 2, "Mail Two");
  // Setting 6 holds the id of the default database. 12 is the second record added, so opening it
  // shows that the setting was followed and not the record order; its directory number 2 gives the
  // name F2.
  int32_t def = 12;
  std::string t;
  EXPECT_TRUE(Konfig(2, 6, def, t));
  EXPECT_EQ(OpenLastDatabase(), 0);
  EXPECT_EQ(Mem.ForumNumber, 12u);
  EXPECT_EQ(Mem.Dirnamn, "F2");
  EXPECT_EQ(Mem.Description, "Mail Two");
  EXPECT_EQ(Mem.ForumType, 2);
  EXPECT_EQ(std::filesystem::current_path(), dir.path());
}

// The default 21 has no directory, so the search goes on to 22, which was added before 20 although
// its id is higher. The setting still reads 21 afterwards: the fallback is not written back as the
// new default.
TEST_F(StartUp, DefaultWithoutDirectoryFallsBackToTheFirstUsableInRecordOrder) {
  ASSERT_EQ(InitProgram(), 1);
  addDatabase(21, 5, 1, "No Dir", false);
  addDatabase(22, 3, 3, "News Three");
  addDatabase(20, 4, 1, "Forum Four");
  int32_t def = 21;
  std::string t;
  EXPECT_TRUE(Konfig(2, 6, def, t));
  EXPECT_EQ(OpenLastDatabase(), 0);
  EXPECT_EQ(Mem.ForumNumber, 22u);
  int32_t still = 0;
  EXPECT_TRUE(Konfig(3, 6, still, t));
  EXPECT_EQ(still, 21);
}

// The result is 1 both with no database at all and with one whose directory does not exist. In the
// second case Dirnamn keeps F9 from the failed try while ForumNumber stays 0, so Dirnamn alone
// does not tell that a database is open.
TEST_F(StartUp, NoUsableDatabaseLeavesTheLastTriedNames) {
  ASSERT_EQ(InitProgram(), 1);
  EXPECT_EQ(OpenLastDatabase(), 1);
  addDatabase(31, 9, 1, "Vanished", false);
  EXPECT_EQ(OpenLastDatabase(), 1);
  EXPECT_EQ(Mem.ForumNumber, 0u);
  EXPECT_EQ(Mem.Dirnamn, "F9");
}

}  // namespace
}  // namespace vm::test

// The file-system services: removal, removal by pattern, existence, sizes,
// the directory test and the free space.
#include <gtest/gtest.h>

#include <filesystem>

#include "lib/files/file_layer.h"
#include "platform/core/halt.h"
#include "tests/files/files_fixture.h"

namespace vm {
namespace {

namespace fs = std::filesystem;
using test::FilesTest;
using FileSystem = FilesTest;

// The expected totals follow from the file lengths: 5 bytes in a.txt, 3 in b.TXT and 1 in c.dat.
// The directory d.txt is there to match by name without adding to a sum.
TEST_F(FileSystem, SizesOfMatchingFiles) {
  writeFile(at("F1/a.txt"), "12345");
  writeFile(at("F1/b.TXT"), "123");
  writeFile(at("F1/c.dat"), "1");
  fs::create_directories(at("F1/d.txt"));
  // 5 + 3 = 8: b.TXT counts as well, so the match ignores case.
  EXPECT_EQ(GetFSize(at("F1/*.txt")), 8);
  EXPECT_EQ(GetFSize(at("F1/a.txt")), 5);
  EXPECT_EQ(GetFSize(at("F1/*.*")), 9);
  EXPECT_EQ(GetFSize(at("F1/d.*")), 0);  // only a directory matches
  // No match gives 0, the same answer as a match on a directory alone, so the size cannot tell a
  // caller whether something exists.
  EXPECT_EQ(GetFSize(at("F1/none*")), 0);
}

TEST_F(FileSystem, ExistenceIncludesDirectoriesAndWildcards) {
  writeFile(at("F1/IDX003.TPS"), "x");
  EXPECT_TRUE(FileExists(at("F1/IDX003.TPS")));
  EXPECT_TRUE(FileExists(at("F1/IDX0??.TPS")));
  EXPECT_TRUE(FileExists(at("F1")));
  EXPECT_FALSE(FileExists(at("F1/IDX004.TPS")));
  // The first argument selects the action. Action 5 is the existence test and gives its answer as
  // 1 or 0.
  EXPECT_EQ(DOSFunc(5, "", at("F1/*.TPS")), 1);
  // The same pattern still matches a file, so this 0 comes from the action number.
  EXPECT_EQ(DOSFunc(9, "", at("F1/*.TPS")), 0);
}

TEST_F(FileSystem, DeleteFileReportsWhatItCannotRemove) {
  writeFile(at("F1/x.tmp"), "x");
  EXPECT_TRUE(DeleteFile(at("F1/x.tmp")));
  EXPECT_FALSE(fs::exists(at("F1/x.tmp")));
  // The file is already gone, so this second removal fails and puts up the box checked below.
  EXPECT_FALSE(DeleteFile(at("F1/x.tmp")));
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_EQ(dir.boxes().shown[0].text, "The file " + at("F1/x.tmp") + " cannot be removed");
  EXPECT_EQ(dir.boxes().shown[0].title, "File Deletion Error!");
  // In this mode a failure is still returned but adds no box, which is why the count stays at 1.
  Mem.DoTask = 2;
  EXPECT_FALSE(DeleteFile(at("F1")));  // a directory is not a file
  EXPECT_TRUE(fs::exists(at("F1")));
  EXPECT_EQ(dir.boxes().shown.size(), 1u);
}

TEST_F(FileSystem, DeleteMatchingRemovesTheFilesOfThePattern) {
  for (const char* n : {"IDX001.TPS", "IDX003.TPS", "keep.txt"}) writeFile(at("F1/") + n, "x");
  // A directory whose name fits the pattern. It has to survive, since only files are removed.
  fs::create_directories(at("F1/SUB.TPS"));
  EXPECT_TRUE(DeleteMatching(at("F1"), at("F1/*.TPS")));
  EXPECT_FALSE(fs::exists(at("F1/IDX001.TPS")));
  EXPECT_FALSE(fs::exists(at("F1/IDX003.TPS")));
  EXPECT_TRUE(fs::exists(at("F1/keep.txt")));
  EXPECT_TRUE(fs::exists(at("F1/SUB.TPS")));
  // Passing over the directory is not a failure: the call returned true and showed nothing.
  EXPECT_TRUE(dir.boxes().shown.empty());
  // Action 4 reaches the removal by pattern with the directory and the full pattern as its two
  // texts, and 1 means success.
  EXPECT_EQ(DOSFunc(4, at("F1"), at("F1/*.*")), 1);
  EXPECT_FALSE(fs::exists(at("F1/keep.txt")));
}

TEST_F(FileSystem, DeleteMatchingRefusesUnsafePatterns) {
  writeFile(at("F1/a.txt"), "x");
  // A second file one level above F1, where the step up and the pattern of another directory would
  // reach if they were accepted.
  writeFile(at("a.txt"), "x");
  struct Case {
    std::string directory, pattern;
  };
  const Case cases[] = {
      {"", ""},
      {at("F1"), ""},
      {at("F1"), "   "},
      {"", "*.*"},
      {"   ", at("F1/*.*")},
      {"F1", "F1/*.*"},                // relative
      {"/", "/*.*"},                   // the root
      {at("F1/.."), at("F1/../*.*")},  // a step up
      {at("F1"), at("*.*")},           // pattern of another directory
      {at("F1"), at("F1/")},           // no name
      {at("F1"), at("F1/..")},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(DeleteMatching(c.directory, c.pattern)) << c.directory << " | " << c.pattern;
  }
  // The false results alone would not prove that nothing was removed before the refusal, so both
  // files are looked for.
  EXPECT_TRUE(fs::exists(at("F1/a.txt")));
  EXPECT_TRUE(fs::exists(at("a.txt")));
}

TEST_F(FileSystem, ExistPathTestsAndCreatesWithoutChangingDirectory) {
  auto cwd = fs::current_path();
  EXPECT_EQ(ExistPath(1, 0, false, at("F1"), "tail"), 1);
  EXPECT_TRUE(dir.boxes().shown.empty());
  EXPECT_EQ(ExistPath(1, 0, false, at("NEW"), "Check the settings."), 0);
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_EQ(dir.boxes().shown[0].text,
            "The specified path " + at("NEW") + " does not exist.\r\nCheck the settings.");
  EXPECT_EQ(dir.boxes().shown[0].title, " Path Not Found");
  EXPECT_FALSE(fs::exists(at("NEW")));
  // The result tells whether the directory was there before the call. Creating it therefore gives
  // 0, and only the repeated call gives 1.
  EXPECT_EQ(ExistPath(3, 0, true, at("NEW"), ""), 0);
  EXPECT_TRUE(fs::is_directory(at("NEW")));
  EXPECT_EQ(ExistPath(3, 0, true, at("NEW"), ""), 1);
  EXPECT_EQ(dir.boxes().shown.size(), 1u);
  // Types 2 and 4: the directory of a numbered file.
  Mem.Dirnamn = "F7";
  // No path is passed: it is worked out from file number 3, which lies in the directory named by
  // Mem.Dirnamn, here F7.
  EXPECT_EQ(ExistPath(4, 3, true, "", ""), 0);
  EXPECT_TRUE(fs::is_directory(at("F7")));
  EXPECT_EQ(ExistPath(2, 3, true, "", ""), 1);
  // Paths that are not absolute are not tested.
  EXPECT_EQ(ExistPath(1, 0, false, "F1", ""), 0);
  // Backslashes are ordinary characters in a POSIX path, so this is a relative name and could
  // otherwise turn up in the current directory.
  EXPECT_EQ(ExistPath(3, 0, false, "\\\\server\\share", ""), 0);
  EXPECT_FALSE(fs::exists("\\\\server\\share"));
  EXPECT_EQ(fs::current_path(), cwd);
}

TEST_F(FileSystem, ExistPathHaltsWhenItCannotCreate) {
  // A plain file stands where a parent directory is needed, so the creation fails whatever rights
  // the test runs with.
  writeFile(at("plain"), "x");
  EXPECT_THROW((void)ExistPath(3, 0, true, at("plain/sub"), ""), HaltRequested);
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_EQ(dir.boxes().shown[0].text, "The specified directory " + at("plain/sub") +
                                           " could not be created.\r\nVellumar will be halted.");
  EXPECT_EQ(dir.boxes().shown[0].title, " Directory Creation Error");
  EXPECT_EQ(dir.halts().at(0), "Probable access rights violation");
}

TEST_F(FileSystem, ExistPathIsQuietUnattended) {
  Mem.DoTask = 6;
  EXPECT_EQ(ExistPath(1, 0, false, at("NEW"), ""), 0);
  EXPECT_TRUE(dir.boxes().shown.empty());
}

TEST_F(FileSystem, DiskFree) {
  // Starting at -1 makes the check on total fail if the call succeeds without filling it in.
  int64_t freeBytes = -1, total = -1;
  EXPECT_TRUE(GetDiskFree(at("F1"), freeBytes, total));
  EXPECT_GT(total, 0);
  EXPECT_LE(freeBytes, total);
  // Directories that do not exist yet do not prevent an answer.
  EXPECT_TRUE(GetDiskFree(at("F1/not/yet/there"), freeBytes, total));
  EXPECT_FALSE(GetDiskFree("relative", freeBytes, total));
  // A failed call overwrites the figures of the earlier success with 0, so a caller never goes on
  // with old values.
  EXPECT_EQ(freeBytes, 0);
  EXPECT_EQ(total, 0);
  setDiskFreeSource([](const std::string& path, int64_t& f, int64_t& t) {
    f = 4999999;
    t = 10000000;
    // Searching backwards from position 0 can match only at the start, so this accepts just the
    // paths that begin with a slash.
    return path.rfind("/", 0) == 0;
  });
  EXPECT_TRUE(GetDiskFree(at("F1"), freeBytes, total));
  EXPECT_EQ(freeBytes, 4999999);
  // The source above fills in its figures even when it returns false, so the 0 below cannot have
  // come from it.
  EXPECT_FALSE(GetDiskFree("x", freeBytes, total));
  EXPECT_EQ(freeBytes, 0);
}

}  // namespace
}  // namespace vm

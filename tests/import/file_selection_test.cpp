// Listing source files, walking a tree, the file queue, the disk check, and
// the run's ends without storing.
#include "lib/import/file_selection.h"

#include <sys/stat.h>

#include <algorithm>

#include "lib/import/disk_space.h"
#include "platform/core/join_path.h"
#include "tests/import/import_fixture.h"

namespace vm::test {
namespace {

class FileSelection : public ImportFixture {
 protected:
  // Parent directories are made first because ofstream does not create them. The exact size
  // matters, as the tests check byte totals.
  void touch(const std::filesystem::path& p, std::size_t bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << std::string(bytes, 'x');
  }
};

TEST_F(FileSelection, BuildFileQueueWalksTheListFromItsEnd) {
  // Sizes 1, 20 and 300 each fill a different digit of the total, so a wrong sum shows which file
  // was left out or counted twice: 321 means each of them once.
  touch(sources / "A.MSG", 1);
  touch(sources / "B.MSG", 20);
  touch(sources / "C.MSG", 300);
  ImportRun.ImpFileList = "A.MSG;B.MSG;C.MSG";
  std::vector<QueuedSource> q;
  EXPECT_EQ(BuildFileQueue(q, sources.string()), 321);
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0].name, "C.MSG");
  EXPECT_EQ(q[2].name, "A.MSG");
  // The queue still holds three entries from the call above. It must come back empty, so the
  // function replaces the contents and does not append.
  ImportRun.ImpFileList = "A";
  EXPECT_EQ(BuildFileQueue(q, sources.string()), 0);
  EXPECT_TRUE(q.empty());
}

TEST_F(FileSelection, ScanDirTreeIsBreadthFirstAndTotalsMatchingFiles) {
  touch(sources / "X" / "X1" / "deep.mbx", 5);
  touch(sources / "Y" / "y.MBX", 7);
  touch(sources / "Y" / "skip.txt", 100);
  ImportRun.ImpPath = sources.string();
  ImportRun.ImpMasks = "*.MBX";
  // The caller seeds the list with the starting directory, and the walk appends the directories it
  // finds. The seed stays at index 0.
  std::vector<WalkedDir> dirs = {{sources.string(), true}};
  // 5 bytes of deep.mbx and 7 of y.MBX make 12, the mask ignoring case; the 100 bytes of skip.txt
  // would stand out. Breadth first means X and Y both come before X1, which lies one level deeper.
  EXPECT_EQ(ScanDirTree(dirs), 12);
  ASSERT_EQ(dirs.size(), 4u);
  EXPECT_EQ(std::filesystem::path(dirs[1].path).filename(), "X");
  EXPECT_EQ(std::filesystem::path(dirs[2].path).filename(), "Y");
  EXPECT_EQ(std::filesystem::path(dirs[3].path).filename(), "X1");
  ImportRun.ImpMasks = "*";
  dirs = {{sources.string(), true}};
  EXPECT_EQ(ScanDirTree(dirs), 0);  // one character counts as no masks
}

TEST_F(FileSelection, MasksPathPartsAndListing) {
  // "*." matches a name without an extension and no other, "*.*" also matches a name without a
  // dot, and case is ignored.
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {{"INBOX", "*.", true},        {"INBOX.SNM", "*.", false},
               {"a.mbx", "*.MBX", true},     {"FCABINET.DAT", "FCABINET.DAT", true},
               {"x.dbf", "RECV.DBF", false}, {"anything", "*.*", true}};
  for (const Case& c : cases) EXPECT_EQ(matchesMask(c.name, c.mask), c.match) << c.name;
  // A mask is cut to 12 characters: the 16 letters given here come back as the first 12.
  EXPECT_EQ(splitMasks("*.THD;*.MSG;ABCDEFGHIJKLMNOP"),
            (std::vector<std::string>{"*.THD", "*.MSG", "ABCDEFGHIJKL"}));
  // A part number takes that many pieces of the path, the root being the first, and returns them
  // in capitals. Asking for more pieces than the path has gives an empty string.
  EXPECT_EQ(PathPart(2, "/a/b"), "/A");
  EXPECT_EQ(PathPart(3, "/a/b"), "/A/B");
  EXPECT_EQ(PathPart(4, "/a/b"), "");
  // The root already ends in a slash, so no second one is added.
  EXPECT_EQ(joinPath("/", "f"), "/f");
  EXPECT_EQ(joinPath("/d", "f"), "/d/f");
  touch(sources / "b.mbx", 1);
  touch(sources / "a.mbx", 1);
  ImportRun.ImpPath = sources.string();
  // Since masks ignore case, both of these match both files, which is what produces the doubled
  // names.
  ASSERT_EQ(ScanDir(false, "*.MBX;*.mbx"), 1);
  EXPECT_EQ(ImportRun.ImpFileList, "a.mbx;a.mbx;b.mbx;b.mbx");  // two masks, listed twice
}

// Links back up the tree (X/loop -> .., and a second one deeper down) are
// not followed: every real directory is walked once and every file counted
// once, in the walk's total and in the run.
TEST_F(FileSelection, TheTreeWalkFollowsNoLinkIntoALoop) {
  namespace fs = std::filesystem;
  touch(sources / "X" / "a.mbx", 3);
  touch(sources / "X" / "Y" / "b.mbx", 4);
  // A link's relative target counts from the directory the link is in, so both links lead back to
  // the sources directory.
  fs::create_directory_symlink("..", sources / "X" / "loop");
  fs::create_directory_symlink("../..", sources / "X" / "Y" / "up");
  ImportRun.ImpPath = sources.string();
  ImportRun.ImpMasks = "*.mbx";
  std::vector<WalkedDir> dirs = {{sources.string(), true}};
  EXPECT_EQ(ScanDirTree(dirs), 7);
  ASSERT_EQ(dirs.size(), 3u);
  EXPECT_EQ(fs::path(dirs[1].path).filename(), "X");
  EXPECT_EQ(fs::path(dirs[2].path).filename(), "Y");

  ImportRun.ImpMethod = 0;
  run();
  std::vector<std::string> read = readers.opened;
  std::sort(read.begin(), read.end());
  ASSERT_EQ(read.size(), 2u);
  // "Y/b.mbx" sorts before "a.mbx" because a capital Y precedes a small a in byte order.
  EXPECT_EQ(read[0], (sources / "X" / "Y" / "b.mbx").string());
  EXPECT_EQ(read[1], (sources / "X" / "a.mbx").string());
}

// A chosen file that is there but is no plain readable file cannot be
// opened; it is never opened to find out (a FIFO would block the run).
TEST_F(FileSelection, AFifoOrALinkLoopChosenCannotBeOpened) {
  namespace fs = std::filesystem;
  ASSERT_EQ(mkfifo((sources / "PIPE").c_str(), 0600), 0);
  // The link points at itself, so resolving it fails, yet the entry is there. DANGLING below names
  // a target that does not exist and counts as a missing file. The two cases get different
  // warnings.
  fs::create_symlink("LOOP", sources / "LOOP");
  fs::create_symlink("nowhere", sources / "DANGLING");
  ImportRun.ImpFileList = "INBOX;PIPE;LOOP;DANGLING";
  int calls = 0;
  readers.stage = [&](ReaderServices&) { ++calls; };
  run();
  // Just INBOX reaches a reader; the other three are turned away before one stages anything.
  EXPECT_EQ(calls, 1);
  struct Case {
    const char* name;
    bool exists;
  };
  for (Case c : {Case{"PIPE", true}, Case{"LOOP", true}, Case{"DANGLING", false}}) {
    std::string path = (sources / c.name).string();
    bool cannotOpen = false, missing = false;
    for (const auto& b : dir.boxes().shown) {
      // The first test means "starts with". In the second, rfind gives the largest size_t when the
      // line is absent, so the size exceeds it only if the skip line is present. What stands
      // between the two lines, the system's reason for instance, is left open.
      if (b.text.rfind(path + " cannot be opened\r\n", 0) == 0 &&
          b.text.size() > b.text.rfind("\r\nThis file will be skipped!") && b.title == "Warning!")
        cannotOpen = true;
      if (b.text == "The file " + path + " does not exist and will be skipped!") missing = true;
    }
    // Exactly one of the two warnings is expected per file, so a file reported both ways fails as
    // well.
    EXPECT_EQ(cannotOpen, c.exists) << c.name;
    EXPECT_EQ(missing, !c.exists) << c.name;
  }
}

// Entries of a scanned directory that match but are no plain readable
// files are passed over and counted in the run's report.
TEST_F(FileSelection, FilesPassedOverInADirectoryScanAreCounted) {
  namespace fs = std::filesystem;
  ASSERT_EQ(mkfifo((sources / "PIPE").c_str(), 0600), 0);
  fs::create_symlink("LOOP", sources / "LOOP");
  fs::create_symlink("nowhere", sources / "DANGLING");
  fs::create_directory(sources / "SUB");  // a directory is no file passed over
  ImportRun.ImpMethod = 1;
  ImportRun.ImpMasks = "*.*";
  int calls = 0;
  readers.stage = [&](ReaderServices&) { ++calls; };
  run();
  EXPECT_EQ(calls, 1);
  // PIPE, LOOP and DANGLING make 3. In a scan the dangling link counts as passed over, although it
  // is reported as missing when chosen by name.
  EXPECT_EQ(filesPassedOver(), 3);
  EXPECT_TRUE(dir.boxes().sawText(
      "3 files in the chosen directories could not be read and were passed over!"));
}

TEST_F(FileSelection, CheckDiskSpaceAsksOrStopsUnattended) {
  setDiskFreeSource([](const std::string&, int64_t& f, int64_t& t) {
    f = 1234567;
    t = 0;
    return true;
  });
  EXPECT_EQ(CheckDiskSpace(1000, "/x"), 0);
  dir.boxes().answers = {BtnCancel};
  EXPECT_EQ(CheckDiskSpace(2000000, "/x"), 1);
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_EQ(dir.boxes().shown[0].text.substr(0, 41), "You have only 1,234,567 bytes free on dis");
  // With DoTask at 2 nobody is there to answer: the check stops the run with 1 and shows no box.
  Mem.DoTask = 2;
  dir.boxes().clear();
  EXPECT_EQ(CheckDiskSpace(2000000, "/x"), 1);
  EXPECT_TRUE(dir.boxes().shown.empty());
  // The comma expression sets both figures to 0 and then returns false. When the free space cannot
  // be found out, the check lets the run go on.
  setDiskFreeSource([](const std::string&, int64_t& f, int64_t& t) { return f = t = 0, false; });
  EXPECT_EQ(CheckDiskSpace(2000000, "/x"), 0);
  // The number is padded with blanks on the left to 13 characters: 9 for "5,000,000" and 4 blanks.
  EXPECT_EQ(formatNumberN13(5000000), "    5,000,000");
}

TEST_F(FileSelection, ARunWithoutMatchingFilesFindsNoMessages) {
  ImportRun.ImpMethod = 1;
  ImportRun.ImpMasks = "*.NOPE";
  EXPECT_EQ(run(), ImportWorker::End);
  EXPECT_TRUE(
      dir.boxes().sawText("No messages found in selected file(s)!\r\nImport unsuccessful!"));
  EXPECT_EQ(lastStatus, "No messages to import!");
  // A run that finds nothing must leave neither its work file nor a new database behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "TEMP" / "IDX010.TPS"));
  ForumsRecord rec;
  EXPECT_FALSE(findDatabase("Test Forum", rec));
}

TEST_F(FileSelection, AMissingFileIsReportedAndTheNextOneConverted) {
  // The queue is built from the end of the list, so GONE comes up before INBOX. The test thus
  // shows that the run goes on after a missing file.
  ImportRun.ImpFileList = "INBOX;GONE";
  int calls = 0;
  readers.stage = [&](ReaderServices&) { ++calls; };
  run();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(dir.boxes().sawText("The file " + (sources / "GONE").string() +
                                  " does not exist and will be skipped!"));
}

// Every source file gets a reader of its own, made when the file is opened
// and dropped when it is done.
TEST_F(FileSelection, EachFileIsReadByAReaderOfItsOwn) {
  std::ofstream(sources / "OUTBOX") << "y";
  ImportRun.ImpFileList = "INBOX;OUTBOX";
  int calls = 0;
  readers.stage = [&](ReaderServices&) { ++calls; };
  run();
  EXPECT_EQ(readers.made, 2);
  EXPECT_EQ(calls, 2);
}

// A reader with a scan pass: the status line tells the two passes apart.
TEST_F(FileSelection, TheScanPassShowsItsOwnStatus) {
  ImportRun.ImpTypeName = "CompuServe 3.x";
  readers.scanSteps = 2;
  int calls = 0;
  readers.stage = [&](ReaderServices&) { ++calls; };
  ImportWorker w(readers.factory());
  w.start();
  w.opened();
  std::vector<std::string> seen;
  // Keeps a status only when it differs from the last one kept, so the number of steps spent in a
  // pass does not matter.
  while (w.step() && w.state() != ImportWorker::NextTarget)
    if (seen.empty() || seen.back() != w.status()) seen.push_back(w.status());
  w.closeDown();
  EXPECT_EQ(calls, 1);
  std::vector<std::string> expected = {"Pre-import message conversion", "Pre-import first pass",
                                       "Pre-import message conversion"};
  // Only the first three changes are compared. The min() keeps the end iterator within the vector
  // when fewer were seen, so that case fails as a comparison instead of reading past the end.
  EXPECT_EQ(
      std::vector<std::string>(seen.begin(), seen.begin() + std::min<std::size_t>(3, seen.size())),
      expected);
}

TEST_F(FileSelection, AbortAsksOnlyOnceStoringHasBegun) {
  readers.stage = [](ReaderServices& s) {
    // Enough messages that storing is still under way after the single storing step below, when
    // the abort is tried.
    for (int i = 0; i < 120; ++i) {
      Staged m;
      m.number = 1000 + i;
      m.database = "Abort Forum";
      m.heading = "T";
      m.fromAddress = "70000,1";
      stage(s, m, 1);
    }
  };
  ImportRun.ImpForumWanted = 1;
  {
    // Aborted before anything is stored: abort() agrees at once, and any box shown is reported as
    // a failure with its text. The block ends this worker's life before the next one is made.
    ImportWorker w(readers.factory());
    w.start();
    w.opened();
    w.step();
    EXPECT_TRUE(w.abort());
    for (const auto& b : dir.boxes().shown) ADD_FAILURE() << b.title << ": " << b.text;
    w.closeDown();
  }
  ImportWorker w(readers.factory());
  w.start();
  w.opened();
  while (w.step() && w.state() != ImportWorker::Store) {
  }
  w.step();  // one storing batch
  // Answering No makes abort() return false and leaves the worker able to be asked again; Yes then
  // makes it return true.
  dir.boxes().answers = {BtnNo};
  EXPECT_FALSE(w.abort());
  EXPECT_EQ(dir.boxes().shown.back().title, "Import process interrupted");
  dir.boxes().answers = {BtnYes};
  EXPECT_TRUE(w.abort());
  EXPECT_EQ(w.posted().back().event, 1280);
  w.closeRequest();
  w.closeDown();
  // Closing after an abort in the middle of storing must also remove the work file.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "TEMP" / "IDX010.TPS"));
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

// Files a type's reader cannot take are skipped with their warning.
TEST_F(FileSelection, FilesOfTheWrongFormatAreSkippedWithTheirWarning) {
  struct Case {
    const char* type;
    std::string text;
  } cases[] = {
      {"TAPCIS 5.x", "Not a Forum message or mail file!\r\nMessages will not be imported!"},
      {"CompuServe 3.x", (sources / "INBOX").string() +
                             " is not a CompuServe 3.x file!\r\nThis file will be skipped!"},
  };
  readers.openAnswer = StepResult::Skipped;  // the reader's answer: not its format
  for (const Case& c : cases) {
    // Cleared for each type, so a warning from the round before cannot satisfy this one.
    dir.boxes().clear();
    ImportRun.ImpTypeName = c.type;
    ImportRun.ImpPath = sources.string();
    run();
    EXPECT_TRUE(dir.boxes().sawText(c.text)) << c.type;
    EXPECT_TRUE(
        dir.boxes().sawText("No messages found in selected file(s)!\r\nImport unsuccessful!"));
  }
}

TEST_F(FileSelection, TheFifthBadTableRecordEndsANavCisFile) {
  ImportRun.ImpTypeName = "NavCIS 1.7x-";
  int bad = 0;
  const std::string type = "NavCIS 1.7x-";
  EXPECT_EQ(CheckBadRecs(bad, type, 0, 0, 0, ""), 1);
  // A return of 1 means carry on. The call above passes 0 as its third argument and is not
  // counted; otherwise the fourth bad record here would already be the fifth. The count has to
  // live in one variable for the whole file.
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(CheckBadRecs(bad, type, 1, i * 10, 200, "Record bad"), 1);
  EXPECT_TRUE(dir.boxes().shown.empty());
  // The fifth bad record returns 0, which ends the file, and shows the box. Record 50 of 200 gives
  // the 25 % in its text, and the title loses the trailing blanks of the message passed in.
  EXPECT_EQ(CheckBadRecs(bad, type, 1, 50, 200, "Record bad  "), 0);
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_EQ(dir.boxes().shown[0].title, "Record bad");
  EXPECT_EQ(dir.boxes().shown[0].text.substr(0, 52),
            "Vellumar has processed 25 % of this NavCIS file and ");
}

}  // namespace
}  // namespace vm::test

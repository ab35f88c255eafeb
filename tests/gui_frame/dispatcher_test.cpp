// StartCommand and CloseWindowGroups.
#include "tests/gui_frame/frame_fixture.h"

namespace vm::test {
namespace {

using Dispatcher = FrameTest;

// The registered procedure only counts its starts and opens nothing, so the test opens the
// BrowseMail window itself between the two commands. The second command finds it by name and posts
// an activation, which arrives when run() turns the loop.
TEST_F(Dispatcher, OpenWindowGetsActivateInsteadOfASecondStart) {
  int starts = 0;
  registerProcedure("BROWSEMAIL", [&] { ++starts; });
  Mem.ForumType = 2;
  StartCommand(7);
  EXPECT_EQ(starts, 1);
  int t = openWindow(NotToolsGroup, "BrowseMail");
  StartCommand(7);
  run();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(windowEvents["BrowseMail"], std::vector<int>{qt::EventActivate});
  (void)t;
}

TEST_F(Dispatcher, BrowseCommandsFollowTheDatabaseType) {
  std::vector<std::string> started;
  for (const char* p : {"BROWSEMAIL", "BROWSEMSGNMBR", "DUPMAIL", "DUPLICATES"})
    registerProcedure(p, [&started, p] { started.push_back(p); });
  struct Case {
    int type;
    int code;
    std::vector<std::string> want;
  };
  // Each case is type, code and expected procedures. Types 1 and 3 share the message windows and
  // type 2 has its own, so code 10 gives DUPMAIL for type 2 but DUPLICATES for type 3. Types 0 and
  // 4 start nothing.
  for (const auto& c : {Case{0, 7, {}}, Case{2, 7, {"BROWSEMAIL"}}, Case{1, 7, {"BROWSEMSGNMBR"}},
                        Case{3, 7, {"BROWSEMSGNMBR"}}, Case{2, 10, {"DUPMAIL"}},
                        Case{3, 10, {"DUPLICATES"}}, Case{4, 7, {}}}) {
    started.clear();
    Mem.ForumType = c.type;
    StartCommand(c.code);
    EXPECT_EQ(started, c.want) << c.type << "/" << c.code;
  }
}

TEST_F(Dispatcher, ForwardedEventsReachTheOpenBrowseOnly) {
  Mem.ForumType = 2;
  // Had this event been kept for later, 1332 would appear twice in the list below.
  StartCommand(13);  // no browse: dropped
  openWindow(NotToolsGroup, "BrowseMail");
  // Twelve codes go out and eleven events arrive, in the order sent.
  for (int code : {13, 14, 15, 16, 17, 18, 19, 23, 24, 25, 27, 37}) StartCommand(code);
  run();
  // Code 24 (thread tree) does nothing for a mail database.
  EXPECT_EQ(windowEvents["BrowseMail"],
            (std::vector<int>{1332, 1333, 1334, 1335, 1336, 1337, 1344, 1349, 1364, 1365, 1395}));
  Mem.ForumType = 1;
  // Both browses are open now. The database type decides which one gets the event.
  openWindow(NotToolsGroup, "BrowseMsgNmbr");
  StartCommand(24);
  run();
  EXPECT_EQ(windowEvents["BrowseMsgNmbr"], std::vector<int>{1315});
}

// The procedure is empty, so no window stays open and both codes start it, 12 with request 1 and
// 11 with request 2. Once PurgeMess is open the request must stay 0, or a running window would
// find it changed.
TEST_F(Dispatcher, PurgeRequestIsSetOnlyWhenThePurgeWindowStarts) {
  registerProcedure("PURGEMESS", [] {});
  Mem.ForumType = 1;
  GlobalRequest = 0;
  StartCommand(12);
  EXPECT_EQ(GlobalRequest, 1);
  StartCommand(11);
  EXPECT_EQ(GlobalRequest, 2);
  openWindow(NotToolsGroup, "PurgeMess");
  GlobalRequest = 0;
  StartCommand(12);
  EXPECT_EQ(GlobalRequest, 0);
}

TEST_F(Dispatcher, ChangeDatabaseAndPreferencesTurnTheToolbarOffFirst) {
  std::vector<int> main;
  qt::startMainThread([&](int e, int) { main.push_back(e); });
  openWindow(NotToolsGroup, "ChangeForum");
  StartCommand(2);
  int preferences = 0;
  registerStarter(StartPreferences, [&] { return ++preferences, 0; });
  StartCommand(3);
  run();
  EXPECT_EQ(main, (std::vector<int>{1288, 1288}));
  EXPECT_EQ(preferences, 1);
  EXPECT_EQ(windowEvents["ChangeForum"], std::vector<int>{qt::EventActivate});
}

// Tells two outcomes apart: NotAvailable for a command that finds nothing to start or reach, and
// Done for a code that has nothing to do.
TEST_F(Dispatcher, UnwiredAndUnknownCodesDoNothing) {
  Mem.ForumType = 1;
  // Windows not plugged in, library windows without a starter, events for
  // a browse that is not open: not available.
  for (int code : {5, 6, 8, 9, 20, 22, 26, 33, 1, 3, 21, 30, 31, 13, 37})
    EXPECT_EQ(StartCommand(code), CommandStart::NotAvailable) << code;
  // Codes that do nothing by design.
  for (int code : {0, 4, 34, 38, 255}) EXPECT_EQ(StartCommand(code), CommandStart::Done) << code;
  run();
  EXPECT_EQ(registryEntries().size(), 0u);
}

TEST_F(Dispatcher, ACommandThatCannotStartPostsNothing) {
  std::vector<int> main;
  qt::startMainThread([&](int e, int) { main.push_back(e); });
  bool wait = false;
  setCursorHook([&](bool on) { wait = on; });
  EXPECT_EQ(StartCommand(2), CommandStart::NotAvailable);   // no toolbar off
  EXPECT_EQ(StartCommand(31), CommandStart::NotAvailable);  // no wait cursor
  run();
  EXPECT_TRUE(main.empty());
  EXPECT_FALSE(wait);
  // The hook refers to the local variable wait, so it must be gone before the test returns.
  setCursorHook({});
}

// A return of 1 means that a group was asked to close and the caller must call again once its
// windows are gone; 0 means nothing is left to wait for. Three groups therefore need three calls
// with run() between them, and the fourth gives 0.
TEST_F(Dispatcher, ExitClosesOneGroupPerCallImportBeforeNotTools) {
  int find = openWindow(FindGroup, "MailFind");
  openWindow(ImportGroup, "ImportIt");
  openWindow(NotToolsGroup, "BrowseMail");
  EXPECT_EQ(CloseWindowGroups(1), 1);
  run();
  EXPECT_FALSE(qt::threadAlive(find));
  EXPECT_EQ(CloseWindowGroups(1), 1);
  run();
  EXPECT_EQ(TmGetId("", "", "ImportIt"), 0);
  EXPECT_NE(TmGetId("", "", "BrowseMail"), 0);
  EXPECT_EQ(CloseWindowGroups(1), 1);
  run();
  EXPECT_EQ(CloseWindowGroups(1), 0);
}

// Here 0 comes back although a window is open, so while indexing runs the result doesn't mean that
// the windows are gone.
TEST_F(Dispatcher, ExitWhileIndexingAsksNoGroup) {
  openWindow(FindGroup, "FindText");
  IndexingInProgress = 1;
  EXPECT_EQ(CloseWindowGroups(1), 0);
  run();
  EXPECT_TRUE(windowEvents["FindText"].empty());
}

TEST_F(Dispatcher, DatabaseCommandsLeaveTheImportWorkersAlone) {
  openWindow(ImportGroup, "ImportIt");
  openWindow(NotToolsGroup, "BrowseBox");
  for (int code : {0, 3, 4, 5, 7, 8, 10, 11, 12, 13}) {
    // The code before has closed the window, so each round needs a new one for its first call to
    // return 1.
    if (TmGetId("", "", "BrowseBox") == 0) openWindow(NotToolsGroup, "BrowseBox");
    EXPECT_EQ(CloseWindowGroups(code), 1) << code;
    run();
    EXPECT_EQ(CloseWindowGroups(code), 0) << code;
  }
  EXPECT_NE(TmGetId("", "", "ImportIt"), 0);
  // Only ImportIt is still open at this point, and these codes don't ask it to close.
  for (int code : {2, 9, 14, 99}) EXPECT_EQ(CloseWindowGroups(code), 0);
}

TEST_F(Dispatcher, ClosingEveryFileLeavesNoFileOpen) {
  ASSERT_EQ(InitProgram(), 1);
  OP_CLOSE(OpenShared, {2, 8});
  // File 2 is opened a second time, so a single counted close would not bring it to 0.
  OP_CLOSE(OpenShared, {2});
  EXPECT_EQ(CloseWindowGroups(0), 0);
  EXPECT_EQ(openCount(2), 0);
  EXPECT_EQ(openCount(8), 0);
}

}  // namespace
}  // namespace vm::test

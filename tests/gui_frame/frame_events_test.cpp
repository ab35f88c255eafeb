// The main window's events, two-step commands and shut-down, driven through
// thread 1 as the other windows drive it.
#include <fstream>

#include "platform/qt/event_trace.h"
#include "tests/gui_frame/frame_fixture.h"

namespace vm::test {
namespace {

using FrameEvents = FrameTest;

// The space at the end separates the caption from the bracketed database name.
const std::string Caption = " Vellumar Message Archiver for Windows ";

// Collects every enabled command from -1 down to -68 and compares the whole list, so a command
// enabled by mistake fails the test as surely as one missing. The record buttons 2000 to 2009 are
// off because no child window is active.
TEST_F(FrameEvents, WithoutADatabaseOnlyTheIndependentCommandsAreEnabled) {
  openFrame();
  EXPECT_EQ(view.shownTitle, Caption + "[No Active Database]");
  EXPECT_TRUE(frame->noDatabase());
  std::vector<int> on;
  for (int use = -1; use >= -68; --use)
    if (frame->enabled(use)) on.push_back(use);
  EXPECT_EQ(on, (std::vector<int>{-2,  -3,  -4,  -5,  -6,  -7,  -8,  -10, -20, -43,
                                  -44, -45, -46, -47, -48, -49, -50, -52, -53, -64}));
  for (int use = 2000; use <= 2009; ++use) EXPECT_FALSE(frame->enabled(use)) << use;
}

TEST_F(FrameEvents, ActivatingAMailDatabaseOpensItsBrowseWithMailTexts) {
  int browses = 0;
  registerProcedure("BROWSEMAIL", [&] { ++browses; });
  // The arguments are id 51, directory number 1 (F1), type 2 for mail and the description.
  addDatabase(51, 1, 2, "My Mail");
  openFrame();
  EXPECT_EQ(view.shownTitle, Caption + "[My Mail]");
  EXPECT_EQ(browses, 1);
  EXPECT_TRUE(sawMain(1289));
  EXPECT_EQ(frame->text(-25), "Mail &Partners");
  EXPECT_EQ(frame->text(-15), "Copy Partner Mail to SaveMsg.Txt");
  EXPECT_EQ(frame->tip(-55), "Browse mail partners");
  EXPECT_TRUE(frame->enabled(-50));
  // No real browse runs here, only a counter, so the test posts the browse's own messages: 1345
  // enables the commands that need it and 1346 disables them again.
  qt::post(1, 1345);
  run();
  EXPECT_TRUE(frame->enabled(-11));
  EXPECT_TRUE(frame->enabled(-65));
  EXPECT_FALSE(frame->enabled(-66));  // no thread tree for mail
  qt::post(1, 1346);
  run();
  EXPECT_FALSE(frame->enabled(-11));
  EXPECT_FALSE(frame->enabled(-65));
  EXPECT_FALSE(frame->enabled(-32));
}

// "Copy Msg to Clipboard", "Attach Topics" and the like are carried out by
// the browse: they follow it, and with no browse open the event is dropped.
TEST_F(FrameEvents, ForwardedCommandsFollowTheBrowse) {
  registerProcedure("BROWSEMSGNMBR", [] {});
  addDatabase(58, 8, 1, "Forum");
  openFrame();
  int browse = openWindow(NotToolsGroup, "BrowseMsgNmbr");
  qt::post(1, 1345);
  run();
  for (int use : {-12, -13, -18, -35, -61}) EXPECT_TRUE(frame->enabled(use)) << use;
  // The browse closes: it posts 1346 at its end.
  qt::post(browse, qt::EventCloseWindow);
  qt::post(1, 1346);
  run();
  for (int use : {-12, -13, -18, -35, -61}) EXPECT_FALSE(frame->enabled(use)) << use;
  // Commands sent although they are disabled must pass silently, without a message box.
  for (int use : {-12, -35, -61}) qt::post(1, qt::EventAccepted, use);
  run();
  EXPECT_TRUE(dir.boxes().shown.empty());
}

// 1288 disables the database commands but leaves Exit (-64) usable, and 1289 brings them back
// according to the current database and engine, which is why -68 stays off.
TEST_F(FrameEvents, ToolbarOffAndOn) {
  addDatabase(52, 2, 1, "Forum");
  openFrame();
  qt::post(1, 1288);
  run();
  for (int use : {-50, -57, -63, -65, -68, -32, -33}) EXPECT_FALSE(frame->enabled(use)) << use;
  EXPECT_TRUE(frame->enabled(-64));
  qt::post(1, 1289);
  run();
  for (int use : {-50, -57, -63, -65, -67}) EXPECT_TRUE(frame->enabled(use)) << use;
  EXPECT_FALSE(frame->enabled(-68));  // key-word engine
}

TEST_F(FrameEvents, ChosenDatabaseIsShownAndForgottenOneComesBack) {
  int browses = 0;
  registerProcedure("BROWSEMSGNMBR", [&] { ++browses; });
  addDatabase(53, 3, 1, "First Forum");
  addDatabase(54, 4, 3, "News");
  openFrame();
  EXPECT_EQ(view.shownTitle, Caption + "[First Forum]");
  // The selection window activated another database and closed (1298).
  Mem.ForumNumber = 54;
  Mem.Description = "News";
  Mem.ForumType = 3;
  qt::post(1, 1298);
  run();
  EXPECT_EQ(view.shownTitle, Caption + "[News]");
  EXPECT_EQ(frame->text(-25), "Newsgroup &Participants");
  for (int event : {1299, 1331}) {
    // Set again in each round, because the event before has already put First Forum back into the
    // globals.
    Mem.ForumNumber = 54;
    Mem.Description = "News";
    qt::post(1, event);
    run();
    EXPECT_EQ(view.shownTitle, Caption + "[First Forum]") << event;
    EXPECT_EQ(Mem.ForumNumber, 53u);
  }
  // One start each for opening the frame, 1298, 1299 and 1331. Types 1 and 3 use the same browse,
  // so one counter sees them all.
  EXPECT_EQ(browses, 4);
}

// One close request is enough: the frame closes one group, comes back to the request and goes on
// until no group is left, and only then shuts down. Each window is asked just once.
TEST_F(FrameEvents, ExitClosesFindThenNotToolsThenShutsDown) {
  openFrame();
  openWindow(FindGroup, "MailFind");
  openWindow(NotToolsGroup, "BrowseMail");
  qt::post(1, qt::EventCloseWindow);
  run();
  EXPECT_EQ(windowEvents["MailFind"], std::vector<int>{qt::EventCloseWindow});
  EXPECT_EQ(windowEvents["BrowseMail"], std::vector<int>{qt::EventCloseWindow});
  EXPECT_TRUE(sawMain(qt::EventCloseDown));
  EXPECT_TRUE(view.closedWindow);
  EXPECT_TRUE(frame->closed());
  // The window's position was stored in slot 2.
  resetSettings();
  WindowRect r;
  ASSERT_TRUE(WindowPos(1, 2, r));
  ASSERT_TRUE(WindowPos(3, 2, r));
  EXPECT_EQ(r.x, 10);
  EXPECT_EQ(r.width, 479);
  EXPECT_EQ(openCount(8), 0);
}

// Both ways out, the close request and the shut-down event, are refused with a box of their own,
// hence two boxes. After indexing ends, the same frame can be closed normally.
TEST_F(FrameEvents, ExitIsRefusedWhileIndexing) {
  openFrame();
  IndexingInProgress = 1;
  qt::post(1, qt::EventCloseWindow);
  qt::post(1, qt::EventCloseDown);
  run();
  ASSERT_EQ(dir.boxes().shown.size(), 2u);
  EXPECT_EQ(dir.boxes().shown[0].title, "Exit Not Allowed");
  EXPECT_EQ(dir.boxes().shown[0].text,
            "You May NOT Exit until Indexing Is Done.|This is to Avoid Corruption.");
  EXPECT_FALSE(view.closedWindow);
  IndexingInProgress = 0;
  qt::post(1, qt::EventAccepted, -64);  // the Exit button
  run();
  EXPECT_TRUE(view.closedWindow);
}

// The wizard must not start beside an open finder. The command closes the finder and returns
// through the event loop, yet starts the wizard exactly once. Meanwhile the frame shows no
// database although the globals still hold 55.
TEST_F(FrameEvents, ImportComesBackUntilTheFindersAreGoneThenStarts) {
  int wizards = 0;
  registerStarter(StartImportWizard, [&] { return ++wizards, 0; });
  addDatabase(55, 5, 1, "Forum");
  openFrame();
  int finder = openWindow(FindGroup, "FindText");
  qt::post(1, qt::EventAccepted, -50);
  run();
  EXPECT_FALSE(qt::threadAlive(finder));
  EXPECT_EQ(wizards, 1);
  EXPECT_EQ(view.shownTitle, Caption + "[No Active Database]");
  EXPECT_FALSE(frame->enabled(-1));
  EXPECT_FALSE(frame->enabled(-50));
  EXPECT_TRUE(frame->enabled(-20));
  EXPECT_EQ(Mem.ForumNumber, 55u);  // the globals stay until 1299
}

// With Mem.DoTask at 1 the command is not even posted as its second step, 1280 with the code -2,
// so no wizard starts.
TEST_F(FrameEvents, TwoStepCommandsWaitInDueMode) {
  int wizards = 0;
  registerStarter(StartImportWizard, [&] { return ++wizards, 0; });
  openFrame();
  Mem.DoTask = 1;
  qt::post(1, qt::EventAccepted, -2);
  run();
  EXPECT_EQ(wizards, 0);
  EXPECT_FALSE(sawMain(1280, -2));
}

TEST_F(FrameEvents, ScheduleTasksBesideAnOpenImportListClosesNothing) {
  int tasks = 0;
  registerStarter(StartTaskList, [&] { return ++tasks, 0; });
  openFrame();
  openWindow(NotToolsGroup, "BrowseBatch");
  openWindow(FindGroup, "MailFind");
  qt::post(1, qt::EventAccepted, -5);
  run();
  EXPECT_EQ(tasks, 1);
  EXPECT_TRUE(windowEvents["MailFind"].empty());
}

TEST_F(FrameEvents, RecordButtonsGoToTheActiveChild) {
  openFrame();
  int child = openWindow(NotToolsGroup, "BrowseMsgNmbr");
  // Record buttons carry no target of their own; the frame passes them to the child the view names
  // as active. The window log keeps event numbers only, so this shows two deliveries but not which
  // buttons they were.
  view.activeChild = child;
  qt::post(1, qt::EventAccepted, 2005);
  qt::post(1, qt::EventAccepted, 2001);
  run();
  EXPECT_EQ(windowEvents["BrowseMsgNmbr"],
            (std::vector<int>{qt::EventAccepted, qt::EventAccepted}));
}

// The files may go only after the browse has closed, so the frame asks it to close and posts the
// deletion again until it is gone. A second 1318 in the queue must neither delete twice nor switch
// the toolbar off twice.
TEST_F(FrameEvents, DeletingTheActiveDatabaseWaitsForItsWindowsThenForgetsIt) {
  auto trace = dir.path() / "trace.jsonl";
  qt::setTraceFile(trace.string());
  registerProcedure("BROWSEMSGNMBR", [] {});
  int removed = 0;
  registerStarter(RemoveDatabaseCode, [&] {
    ++removed;
    return 0;
  });
  addDatabase(56, 6, 1, "Doomed");
  std::ofstream(dir.path() / "F6" / "IDX003.TPS") << "x";
  openFrame();
  ASSERT_EQ(Mem.ForumNumber, 56u);
  openWindow(NotToolsGroup, "BrowseMsgNmbr");
  qt::post(1, 1318);
  qt::post(1, 1318);  // twice in a row: the menus are disabled once
  run();
  // The trace is ended before it is read back, so that the file is complete.
  qt::setTraceFile({});
  EXPECT_EQ(windowEvents["BrowseMsgNmbr"], std::vector<int>{qt::EventCloseWindow});
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "F6"));
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(view.shownTitle, Caption + "[No Active Database]");
  int toolbarOff = 0;
  // The comparison counts as 1 or 0, so this adds up the 1288 events.
  for (auto [e, c] : mainEvents) toolbarOff += e == 1288;
  EXPECT_EQ(toolbarOff, 1);
  // The trace tells the story: 1318, 1319, the close request, the re-post.
  std::ifstream in(trace);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  for (const char* part : {"\"event\":1318", "\"event\":1319", "\"kind\":\"defer\"",
                           "\"kind\":\"close-request\"", "\"kind\":\"unregister\""})
    EXPECT_NE(all.find(part), std::string::npos) << part;
}

TEST_F(FrameEvents, TraceShowsEveryEventOfTheFrame) {
  auto trace = dir.path() / "events.jsonl";
  qt::setTraceFile(trace.string());
  registerProcedure("BROWSEMSGNMBR", [] {});
  addDatabase(57, 7, 1, "Traced");
  openFrame();
  openWindow(NotToolsGroup, "BrowseMsgNmbr");
  StartCommand(7);  // the open browse gets 546
  for (int e : {1288, 1289, 1345, 1346, 1298, 1299, 1331}) qt::post(1, e);
  qt::post(1, qt::EventAccepted, -7);  // preferences: a two-step command (1280)
  run();
  qt::setTraceFile({});
  std::ifstream in(trace);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  auto delivered = [&](int event) {
    // The comma after the number keeps a short number from matching the start of a longer one, as
    // 128 would match 1288.
    std::string number = "\"event\":" + std::to_string(event) + ",";
    // Kind and number must stand on the same line: an event that was posted but not delivered
    // doesn't count.
    for (const auto& l : lines)
      if (l.find("\"kind\":\"deliver\"") != std::string::npos &&
          l.find(number) != std::string::npos)
        return true;
    return false;
  };
  for (int e : {546, 1280, 1288, 1289, 1298, 1299, 1331, 1345, 1346})
    EXPECT_TRUE(delivered(e)) << e;
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  // Thread 1 is the main window, so the browse, the first window opened after it, is thread 2.
  EXPECT_NE(all.find("\"kind\":\"register\",\"thread\":2,\"group\":\"NotToolsGroup\""),
            std::string::npos);
}

TEST_F(FrameEvents, DisplaySetting42AloneDecidesMaximizedOrStoredPosition) {
  ASSERT_EQ(InitProgram(), 1);
  WindowRect stored{30, 40, 400, 200};
  EXPECT_TRUE(WindowPos(2, 2, stored));
  // Setting 0 maximizes and applies no rectangle, while 1 applies the stored one. Each round
  // builds a new view and frame, because the setting takes effect when the frame opens.
  for (int32_t setting : {0, 1}) {
    std::string t;
    int32_t v = setting;
    EXPECT_TRUE(Konfig(7, 42, v, t));
    RecordingView v2;
    MainFrame f(v2);
    f.open();
    EXPECT_EQ(f.maximizeSetting(), setting == 0);
    // Must stop the test on a wrong size, as applied[0] is read next.
    ASSERT_EQ(v2.applied.size(), setting == 0 ? 0u : 1u);
    if (setting) {
      EXPECT_EQ(v2.applied[0].x, 30);
      EXPECT_EQ(v2.applied[0].width, 400);
    }
  }
}

// On 1383 the frame takes the engine from Mem.IndexType and changes texts and enabled commands
// together. A number without an engine leaves the last valid texts in place.
TEST_F(FrameEvents, EngineChangeSetsTheKeyWordButtonTexts) {
  addDatabase(58, 8, 1, "Forum");
  openFrame();
  EXPECT_EQ(frame->message(-62), "Key Words");
  Mem.IndexType = 1;
  qt::post(1, 1383);
  run();
  EXPECT_EQ(frame->message(-62), "Indexed Words");
  EXPECT_EQ(frame->tip(-62), "Indexed Words");
  EXPECT_FALSE(frame->enabled(-37));
  EXPECT_TRUE(frame->enabled(-41));
  Mem.IndexType = 7;  // no engine of that number: nothing changes
  qt::post(1, 1383);
  run();
  EXPECT_EQ(frame->message(-62), "Indexed Words");
}

TEST_F(FrameEvents, TaskRelaysTurnIntoCommands) {
  int taskStart = 0, nextBatch = 0;
  registerStarter(StartTaskStart, [&] { return ++taskStart, 0; });
  registerStarter(RunNextBatchCode, [&] { return ++nextBatch, 0; });
  openFrame();
  qt::post(1, 1369);
  qt::post(1, 1385);
  // Set after two posts but before run(), so the queued events are all handled with this value.
  Mem.DoTask = 2;
  qt::post(1, 1394);
  run();
  EXPECT_EQ(taskStart, 1);
  EXPECT_EQ(nextBatch, 1);
  EXPECT_EQ(Mem.DoTask, 0);
  EXPECT_TRUE(sawMain(1299));
}

}  // namespace
}  // namespace vm::test
